// One case of the benchmark per call; bench/run.sh runs them and takes medians.
// Each prints "name: value" lines.
#include "Unit1.h"
#include "folderlisting.h"
#include "heapsetup.h"
#include "shootscan.h"
#include "trash.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

int usage()
{
    std::fprintf(stderr,
                 "usage: vantorel_bench make-shoot DIR N | make-files DIR N | listing DIR |\n"
                 "       scan DIR | window-scan DIR INI | trash DIR | startup INI\n");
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

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return usage();
    prepareHeapForLargeLists();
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
    if (command == "listing") {
        QElapsedTimer timer;
        timer.start();
        const qint64 n = bareListing(QFile::encodeName(dir)) +
                         bareListing(QFile::encodeName(dir + QStringLiteral("/RAW")));
        print("listing_ms", ms(timer));
        print("entries", double(n));
        return 0;
    }
    if (command == "scan") {
        QElapsedTimer timer;
        timer.start();
        const ShootScan scan = scanShoot(dir, QStringLiteral("CR2"));
        const QString text = scan.pendingLines.joined(u'\n');
        print("scan_ms", ms(timer));
        print("pending", double(scan.pendingLines.size()));
        return text.isEmpty() && !scan.pendingLines.isEmpty();
    }
    if (command == "trash") {
        QStringList names;
        forEachEntry(QFile::encodeName(dir), [&](const FolderEntry &entry) {
            names.append(QFile::decodeName(entry.name));
        });
        QElapsedTimer timer;
        timer.start();
        TrashRequest request;
        int moved = 0;
        for (const QString &name : names)
            moved += request.moveToTrash(QFile::encodeName(dir + u'/' + name)).moved ? 1 : 0;
        print("trash_ms", ms(timer));
        print("moved", moved);
        return moved == names.size() ? 0 : 1;
    }

    QApplication application(argc, argv);
    if (command == "startup") {
        // Process start to the end of FormShow, which runs inside show().
        TForm1 form(TForm1Services{nullptr, nullptr, dir});
        form.show();
        return 0;
    }
    if (command == "window-scan" && argc == 4) {
        TForm1 form(TForm1Services{nullptr, nullptr, QFile::decodeName(argv[3])});
        form.show();
        auto *button = form.findChild<QPushButton *>(QStringLiteral("Button1"));
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo_del"));
        QElapsedTimer timer;
        timer.start();
        button->click();
        const int lines = memo->document()->blockCount();
        print("window_scan_ms", ms(timer));
        print("pending", BufferFileCount);
        print("memo_lines", lines);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        print("peak_rss_mb", double(usage.ru_maxrss) / 1024.0);
        return 0;
    }
    return usage();
}
