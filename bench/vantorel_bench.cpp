// SPDX-License-Identifier: GPL-3.0-or-later
// One case of the benchmark per call; bench/run.sh runs them and takes medians.
// Each prints "name: value" lines.
#include "Unit1.h"
#include "firstpaint.h"
#include "folderlisting.h"
#include "rawfixture.h"
#include "rawpreview.h"
#include "removal.h"
#include "shootcontroller.h"
#include "shootscan.h"
#include "trash.h"
#include "trashpath.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

int usage()
{
    std::fprintf(stderr,
                 "usage: vantorel_bench make-shoot DIR N | make-files DIR N | listing DIR | "
                 "folder-listing DIR |\n"
                 "       scan DIR | window-scan DIR INI [cold] | text-floor DIR | trash PATH... |\n"
                 "       startup INI | preview DIR [MB] | window-confirm DIR INI [READ_MS] |\n"
                 "       preview-cold DIR [FILES] [MB] | make-cr3s DIR N SAMPLE |\n"
                 "       looks DIR TYPE [cold]\n");
    return 2;
}

void makeFiles(const QString &folder, const QString &prefix, const QString &ext, int from, int to)
{
    QDir().mkpath(folder);
    for (int i = from; i < to; ++i) {
        const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2%3.%4")
                                                      .arg(folder, prefix)
                                                      .arg(i, 6, 10, QLatin1Char('0'))
                                                      .arg(ext));
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, "raw", 3) != 3)
            std::perror(path.constData());
        if (fd >= 0)
            close(fd);
    }
}

// The baseline: what the kernel hands over, names only.
qint64 bareListing(const QByteArray &folder)
{
    qint64 count = 0;
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return 0;
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count;
}

// Waits for the picture panel to be drawn with a picture it did not show before.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    bool waitForNewPicture(int timeoutMs)
    {
        m_before = m_label->pixmap().cacheKey();
        m_drawn = false;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        m_loop.exec();
        return m_drawn;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Checked as it is drawn: the picture being painted is the new one.
        if (watched == m_label && event->type() == QEvent::Paint && m_loop.isRunning() &&
            m_label->pixmap().cacheKey() != m_before) {
            m_drawn = true;
            // Once this paint is done: the loop quits when control returns to it.
            m_loop.quit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel *m_label;
    QEventLoop m_loop;
    qint64 m_before = 0;
    bool m_drawn = false;
};

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

// What the process holds in memory now (VmRSS), in megabytes.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? -1 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Empties the page cache, so that the next read comes from the disk or the
// card, and with `names` the kernel's names and inodes too (through FUSE,
// each then asked of the server again); false where the process may not
// (not root).
bool dropCaches(bool names = false)
{
    sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write(names ? "3\n" : "1\n") == 2;
}

// The files this process has mapped (its program, libraries, fonts), read
// whole into the page cache again after dropCaches(): that drops every page
// of them not mapped yet, so that code first run after it (the scan's, the
// text box's) would come from the disk, as it does not on a user's desktop,
// where only a card just put in is cold.
void readMappedFilesBack()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    QSet<QByteArray> read;
    static char buffer[1 << 20];
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0 || line.endsWith(" (deleted)"))
            continue;
        const QByteArray path = line.mid(slash + 1);
        if (read.contains(path))
            continue;
        read.insert(path);
        // Files only: a mapped device could block a read, or never end one.
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        }
        close(fd);
    }
}

// Major page faults of this process so far: pages read from the disk.
long majorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_majflt;
}

// Bytes this process has read through read and pread calls so far.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Counts the new pictures the panel draws.
class PictureCount : public QObject
{
public:
    explicit PictureCount(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint &&
            m_label->pixmap().cacheKey() != m_last) {
            m_last = m_label->pixmap().cacheKey();
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel *m_label;
    qint64 m_last = 0;
};

// Until the window's jobs have ended.
void waitIdle(TForm1 &form)
{
    ShootController *jobs = form.controller();
    QEventLoop loop;
    QObject::connect(jobs, &ShootController::stateChanged, &loop, [&] {
        if (!jobs->busy())
            loop.quit();
    });
    if (jobs->busy())
        loop.exec();
}

// A press of one of the window's buttons, and the job it started, to its end
// (the lists filled, the question asked).
void pressAndWait(TForm1 &form, const char *button)
{
    // The remembered folder first: a press while it opens would stop that.
    waitIdle(form);
    form.findChild<QPushButton *>(QString::fromLatin1(button))->click();
    waitIdle(form);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return usage();
    const QByteArray command = argv[1];
    const QString dir = QFile::decodeName(argv[2]);

    if (command == "make-shoot" && argc == 4) {
        // N RAW files, half with a JPG twin; N JPGs, the other half JPG-only names.
        const int n = QByteArray(argv[3]).toInt();
        makeFiles(dir + QStringLiteral("/RAW"), QStringLiteral("IMG_"), QStringLiteral("CR2"), 0,
                  n);
        makeFiles(dir, QStringLiteral("IMG_"), QStringLiteral("JPG"), 0, n / 2);
        makeFiles(dir, QStringLiteral("DSC_"), QStringLiteral("JPG"), n / 2, n);
        return 0;
    }
    if (command == "make-files" && argc == 4) {
        makeFiles(dir, QStringLiteral("IMG_"), QStringLiteral("CR2"), 0,
                  QByteArray(argv[3]).toInt());
        return 0;
    }
    if (command == "listing" || command == "folder-listing") {
        // Both folders of a shoot, or (folder-listing) the one folder, as
        // `ls -f` of a camera's folder: on a card a name that is not there
        // costs a walk of the folder it was asked in.
        QElapsedTimer timer;
        timer.start();
        const qint64 n =
            bareListing(QFile::encodeName(dir)) +
            (command == "listing" ? bareListing(QFile::encodeName(dir + QStringLiteral("/RAW")))
                                  : 0);
        print("listing_ms", ms(timer));
        print("entries", double(n));
        return 0;
    }
    if (command == "scan") {
        QElapsedTimer timer;
        timer.start();
        const ShootScan scan = scanShoot(dir, QStringLiteral("CR2"));
        const QString text = scan.pendingLines.shownJoined(u'\n');
        print("scan_ms", ms(timer));
        print("pending", double(scan.pendingLines.size()));
        return text.isEmpty() && !scan.pendingLines.isEmpty();
    }
    if (command == "make-cr3s" && argc == 5) {
        // N copies of a CR3's metadata: its boxes up to the media data, which
        // hold every note the looks read (the sensor data is never read).
        QFile sample(QFile::decodeName(argv[4]));
        if (!sample.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = sample.readAll();
        qsizetype end = 0;
        for (int box = 0; box < 2 && end + 8 <= bytes.size(); ++box)
            end += qFromBigEndian<quint32>(bytes.constData() + end);
        const QByteArray head = bytes.left(end);
        QDir().mkpath(dir);
        const int n = QByteArray(argv[3]).toInt();
        for (int i = 0; i < n; ++i) {
            QFile file(QStringLiteral("%1/IMG_%2.CR3").arg(dir).arg(i, 6, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
                return 1;
        }
        return 0;
    }
    if (command == "looks" && (argc == 4 || argc == 5)) {
        // How each listed file was shot, read behind the list as the window
        // does after a scan; cold: the page cache emptied first (as root).
        const auto scan = std::make_shared<ShootScan>(scanShoot(dir, QString::fromLatin1(argv[3])));
        if (argc == 5 && !dropCaches())
            std::fprintf(stderr, "not root: the page cache stays; the figures are warm ones\n");
        ListedLooks looks(scan);
        QElapsedTimer timer;
        timer.start();
        looks.run();
        print("looks_ms", ms(timer));
        int rawOnly = 0;
        for (const FileLook &look : looks.notes())
            rawOnly += look.origin == ShotOrigin::RawOnly ? 1 : 0;
        print("looks_files", double(scan->pendingLines.size()));
        print("looks_raw_only", double(rawOnly));
        print("looks_kb_per_file",
              double(looks.noteBytes()) / 1024 / qMax<qsizetype>(1, scan->pendingLines.size()));
        return looks.noted() ? 0 : 1;
    }
    if (command == "trash") {
        // Timed as a whole process by the caller, as `gio trash` is.
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            return 1;
        TrashRequest request;
        int failed = 0;
        for (int i = 2; i < argc; ++i) {
            const QByteArray name(argv[i]);
            const QByteArray path = name.startsWith('/') ? name : here + ('/' + name);
            failed += trashPath(request, path).moved ? 0 : 1;
        }
        return failed ? 1 : 0;
    }

    QApplication application(argc, argv);
    if (command == "startup") {
        TForm1 form(TForm1Services{nullptr, nullptr, dir});
        QuitAfterFirstPaint quit;
        form.installEventFilter(&quit);
        form.show();
        return quit.painted() ? 0 : QApplication::exec();
    }
    if (command == "text-floor") {
        // What a bare text box costs to take the scan's text in one go: the
        // part of a scan in the window that is the text box's own.
        const QString text = scanShoot(dir, QStringLiteral("CR2")).pendingLines.shownJoined(u'\n');
        QPlainTextEdit memo;
        memo.resize(400, 500);
        memo.show();
        QElapsedTimer timer;
        timer.start();
        memo.setPlainText(text);
        const int lines = memo.document()->blockCount();
        print("text_floor_ms", ms(timer));
        print("memo_lines", lines);
        return 0;
    }
    if (command == "preview") {
        // The panel's preview of 21 RAW files of MB megabytes (default 25)
        // with a 1,600-pixel preview each: from the cursor reaching a line to
        // the panel drawn.
        constexpr int Files = 21; // 20 moves after the first line
        const qint64 megabytes = argc > 3 ? QByteArray(argv[3]).toLongLong() : 25;
        QDir().mkpath(dir + QStringLiteral("/RAW"));
        for (int i = 0; i < Files; ++i) {
            RawFixture fixture;
            fixture.colour = i % 2 ? Qt::green : Qt::red;
            fixture.previewSize = QSize(1600, 1067);
            fixture.padTo = megabytes << 20;
            QFile file(dir + QStringLiteral("/RAW/P_%1.CR2").arg(i, 2, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly) || file.write(makeRawWithPreview(fixture)) < 0)
                return 1;
        }
        const QString ini = dir + QStringLiteral("/preview.ini");
        QFile settings(ini);
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        settings.write("[Setting]\npath1=" + QFile::encodeName(dir) + "\nFileType1=CR2\n");
        settings.close();
        TForm1 form(TForm1Services{nullptr, nullptr, ini});
        form.show();
        pressAndWait(form, "Button1");
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo_del"));
        auto *image = form.findChild<QLabel *>(QStringLiteral("Image1"));
        if (memo->document()->blockCount() != Files)
            return 1;
        PaintWatch watch(image);
        // The scan previews the first line; the moves start from there.
        watch.waitForNewPicture(5000);
        QList<double> times;
        for (int line = 1; line < Files; ++line) {
            QElapsedTimer timer;
            timer.start();
            memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(line)));
            if (!watch.waitForNewPicture(5000))
                return 1;
            times.append(ms(timer));
        }
        std::sort(times.begin(), times.end());
        print("preview_ms", (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2);
        return 0;
    }
    if (command == "preview-cold") {
        // Previews read cold: FILES RAW files of MB megabytes (default 100 of
        // 25) with a 1,600-pixel preview each, the page cache emptied first.
        const int files = argc > 3 ? QByteArray(argv[3]).toInt() : 100;
        const qint64 megabytes = argc > 4 ? QByteArray(argv[4]).toLongLong() : 25;
        if (files < 12)
            return usage();
        QDir().mkpath(dir + QStringLiteral("/RAW"));
        RawFixture fixture;
        fixture.previewSize = QSize(1600, 1067);
        fixture.padTo = megabytes << 20;
        const QByteArray bytes = makeRawWithPreview(fixture);
        const double jpeg = double(fixturePreviewJpeg(fixture).size());
        QStringList paths;
        for (int i = 0; i < files; ++i) {
            paths.append(dir + QStringLiteral("/RAW/C_%1.CR2").arg(i, 3, 10, QLatin1Char('0')));
            QFile file(paths.last());
            if (!file.exists() &&
                (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()))
                return 1;
        }
        // The settings where a program's are, not on the card the files may be on.
        QTemporaryDir home;
        const QString ini = home.filePath(QStringLiteral("preview.ini"));
        QFile settings(ini);
        if (!settings.open(QIODevice::WriteOnly))
            return 1;
        settings.write("[Setting]\npath1=" + QFile::encodeName(dir) + "\nFileType1=CR2\n");
        settings.close();
        const bool cold = dropCaches();
        if (!cold)
            std::fprintf(stderr, "not root: the page cache stays; the figures are warm ones\n");

        // What one preview reads, against the preview's own size.
        QList<double> ratios;
        for (int i = 0; i < 5; ++i) {
            const RawPreview preview = readRawPreview(QFile::encodeName(paths[i]), QSize(265, 265));
            if (preview.picture.isNull())
                return 1;
            ratios.append(double(preview.bytesRead) / jpeg);
        }
        print("preview_read_ratio", median(ratios));

        TForm1 form(TForm1Services{nullptr, nullptr, ini});
        form.show();
        pressAndWait(form, "Button1");
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo_del"));
        auto *image = form.findChild<QLabel *>(QStringLiteral("Image1"));
        if (memo->document()->blockCount() != files)
            return 1;
        PaintWatch watch(image);
        watch.waitForNewPicture(5000);
        auto moveTo = [&](int line) {
            memo->setTextCursor(QTextCursor(memo->document()->findBlockByNumber(line)));
        };

        // From the cursor's move to the panel drawn, each file cold; and
        // exiv2 taking out the same file's preview, as a process, cold too.
        QList<double> ours, theirs;
        const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
        QTemporaryDir out;
        for (int line = 6; line < 11; ++line) {
            dropCaches();
            QElapsedTimer timer;
            timer.start();
            moveTo(line);
            if (!watch.waitForNewPicture(10000))
                return 1;
            ours.append(ms(timer));
            if (exiv2.isEmpty())
                continue;
            dropCaches();
            timer.restart();
            if (QProcess::execute(exiv2, {QStringLiteral("-f"), QStringLiteral("-ep1"),
                                          QStringLiteral("-l"), out.path(), paths[line]}) != 0)
                return 1;
            theirs.append(ms(timer));
        }
        print("preview_cold_ms", median(ours));
        if (!theirs.isEmpty()) {
            print("exiv2_cold_ms", median(theirs));
            print("preview_cold_vs_exiv2", median(ours) / median(theirs));
        } else {
            std::fprintf(stderr, "no exiv2 command: preview_cold_vs_exiv2 not measured\n");
        }

        // Down held from line 11 to the last (X repeats a key 30 times a
        // second): what was read for lines never shown.
        moveTo(11);
        watch.waitForNewPicture(10000);
        dropCaches();
        PictureCount shown(image);
        const qint64 before = bytesReadSoFar();
        for (int line = 12; line < files; ++line) {
            moveTo(line);
            QEventLoop repeat;
            QTimer::singleShot(33, &repeat, &QEventLoop::quit);
            repeat.exec();
        }
        watch.waitForNewPicture(10000);
        const double read = double(bytesReadSoFar() - before);
        const double perPreview = median(ratios) * jpeg;
        print("holddown_lines", files - 12);
        print("holddown_shown", shown.count);
        print("holddown_read_mb", read / 1e6);
        print("holddown_wasted_mb", qMax(0.0, read - shown.count * perPreview) / 1e6);
        return 0;
    }
    if (command == "window-scan" && (argc == 4 || (argc == 5 && argv[4] == QByteArray("cold")))) {
        TForm1 form(TForm1Services{nullptr, nullptr, QFile::decodeName(argv[3])});
        form.show();
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo_del"));
        // From the press: the window's opening of its remembered folder is
        // the start-up's, not the scan's. Cold: the caches that opening
        // filled are emptied before the press (root only).
        waitIdle(form);
        if (argc == 5) {
            if (!dropCaches(true))
                return 1;
            readMappedFilesBack();
        }
        const long faultsBefore = majorFaults();
        QElapsedTimer timer;
        timer.start();
        pressAndWait(form, "Button1");
        const int lines = memo->document()->blockCount();
        print("window_scan_ms", ms(timer));
        print("major_faults", double(majorFaults() - faultsBefore));
        print("pending", BufferFileCount);
        print("memo_lines", lines);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        print("peak_rss_mb", double(usage.ru_maxrss) / 1024.0);
        return 0;
    }
    if (command == "window-confirm" && (argc == 4 || argc == 5)) {
        // From a click on the removal button to the question, for every
        // listed line; answered no, so nothing moves.
        struct Refuse : RemovalDialogs {
            QElapsedTimer *timer = nullptr;
            double askedMs = -1;
            double askedRssMb = -1;
            int files = 0;
            void confirmRemoval(const RemovalSummary &summary,
                                std::function<void(RemovalAnswer)> answered) override
            {
                askedMs = ms(*timer);
                askedRssMb = residentMb();
                files = summary.fileCount;
                answered(RemovalAnswer::No);
            }
            void progress(int, int, bool) override {}
            void stopping() override {}
            void progressEnded() override {}
            void reportNotMoved(int, const QList<NotMoved> &, std::function<void()>) override {}
            void reportUndo(const UndoReport &) override {}
        } refuse;
        QElapsedTimer timer;
        refuse.timer = &timer;
        TForm1 form(TForm1Services{nullptr, &refuse, QFile::decodeName(argv[3])});
        form.show();
        pressAndWait(form, "Button1");
        // The user reads the list before pressing the button.
        const int readMs = argc == 5 ? QByteArray(argv[4]).toInt() : 3000;
        QEventLoop reading;
        QTimer::singleShot(readMs, &reading, &QEventLoop::quit);
        reading.exec();
        timer.start();
        pressAndWait(form, "Button2");
        print("confirm_ms", refuse.askedMs);
        print("confirm_files", refuse.files);
        print("rss_at_question_mb", refuse.askedRssMb);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        print("peak_rss_mb", double(usage.ru_maxrss) / 1024.0);
        return refuse.files > 0 ? 0 : 1;
    }
    return usage();
}
