// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing removals from their journal, in the home trash and on a FAT card
// served through FUSE: what comes back, what never is overwritten, and the
// trash left tidy after a removal killed half-way.
#include "removal.h"
#include "shootscan.h"
#include "undo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "fusecard.h"
#include "testfiles.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct Seen {
    QByteArray sha256;
    qint64 modifiedNs = 0;
    mode_t mode = 0;
    bool operator==(const Seen &) const = default;
};

// Every file under a folder, by its path below it: contents, time and mode.
QMap<QString, Seen> filesUnder(const QString &folder)
{
    QMap<QString, Seen> files;
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st;
        const QByteArray path = QFile::encodeName(folder + '/' + name);
        if (lstat(path.constData(), &st) != 0)
            continue;
        files.insert(
            name,
            Seen{QCryptographicHash::hash(readAll(folder + '/' + name), QCryptographicHash::Sha256),
                 qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_mode});
    }
    return files;
}

QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Counted as the removal runs, without sorting or copying names.
int entriesIn(const QString &folder)
{
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int count = 0;
    while (readdir(dir))
        ++count;
    closedir(dir);
    return count - 2;
}

void setTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// A shoot whose RAW folder holds `count` orphans (four with sidecars of
// their own, one with a "NAME.xmp" too) and one RAW file whose JPG is there.
void makeShoot(const QString &shoot, int count, bool setTimes = true)
{
    const QString raw = shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
        writeAll(raw + '/' + name, "raw " + QByteArray::number(i));
        if (setTimes)
            setTime(raw + '/' + name, 1700000000 + i * 2);
    }
    writeAll(raw + "/IMG_0001.CR2.xmp", "<x:xmpmeta/> 1");
    writeAll(raw + "/IMG_0002.CR2.pp3", "[Version] 2");
    writeAll(raw + "/IMG_0002.xmp", "<x:xmpmeta/> 2");
    writeAll(raw + "/IMG_0003.CR2.dop", "dop 3");
    writeAll(raw + "/IMG_0004.CR2.xmp", "<x:xmpmeta/> 4");
    writeAll(raw + "/KEPT.CR2", "kept");
    writeAll(shoot + "/KEPT.JPG", "twin");
}

// Moves every orphan of the shoot to the trash, written down in `journal`.
int removeOrphans(const QString &shoot, const QByteArray &journal)
{
    const ShootScan scan = scanShoot(shoot, "CR2");
    RemovalRequest request(scan);
    request.keepJournal(journal);
    request.plan(LineList::fromText(scan.pendingLines.shownJoined(u'\n')));
    request.execute([](int, int) { return true; });
    return request.movedCount();
}

QList<UndoFate> fatesOf(const UndoReport &report, const QByteArray &suffix)
{
    QList<UndoFate> fates;
    for (const UndoneFile &file : report.files) {
        if (file.path.endsWith(suffix))
            fates.append(file.fate);
    }
    return fates;
}

// Each record in info/ has its file in files/, and each file its record.
void checkTrashTidy(const QString &trash)
{
    QStringList infos;
    for (const QString &info : namesIn(trash + "/info")) {
        // fusefat leaves an entry such as "~21" behind once many long names
        // are gone; a trash reads only its .trashinfo files.
        if (info.endsWith(".trashinfo"))
            infos.append(info.chopped(qsizetype(sizeof ".trashinfo" - 1)));
    }
    infos.sort();
    QStringList files =
        QDir(trash + "/files")
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    files.sort();
    QCOMPARE(infos, files);
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void journalText_data();
    void journalText();
    void undoBringsBack_data();
    void undoBringsBack();
    void cardNotInTheReader_data();
    void cardNotInTheReader();
    void onlyTheLastTwentyKept();
    void cutShortAtEachStep_data();
    void cutShortAtEachStep();
    void killedDuringTheMoves();
    void killedDuringTheUndo();
    void undoKilledAfterItsLastFile();
    void journalNotWritable();

private:
    // The shoot's parent: the temporary folder, or a card.
    QString base(const QString &where);
    // The card out of the reader and in again: what it holds is read from
    // the card, not from what the kernel kept of the writes.
    void reinsertCard();
    QString trashOf(const QString &where);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FuseFatCard> m_card;
    QByteArray m_journal;
};

void TestUndo::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + "/.local/share"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_home->path() + "/.local/state"));
    m_journal = journalFolder();
}

void TestUndo::cleanup()
{
    m_card.reset();
    qunsetenv("XDG_STATE_HOME");
}

QString TestUndo::base(const QString &where)
{
    if (where == "home")
        return QDir(m_dir->path()).canonicalPath();
    if (!m_card) {
        m_card = std::make_unique<FuseFatCard>();
        // Where a desktop mounts it: a folder named by its label.
        const QString why = m_card->mount(m_dir->path() + "/card.img",
                                          m_dir->path() + "/EOS_DIGITAL", 32, "EOS_DIGITAL");
        if (!why.isEmpty()) {
            m_card.reset();
            return QString();
        }
    }
    return QDir(m_dir->path() + "/EOS_DIGITAL").canonicalPath();
}

void TestUndo::reinsertCard()
{
    m_card.reset();
    m_card = std::make_unique<FuseFatCard>();
    const QString why = m_card->serve(m_dir->path() + "/card.img", m_dir->path() + "/EOS_DIGITAL");
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

QString TestUndo::trashOf(const QString &where)
{
    return where == "home" ? QFile::decodeName(homeTrashPath())
                           : base(where) + "/.Trash-" + QString::number(getuid());
}

void TestUndo::journalText_data()
{
    QTest::addColumn<QByteArray>("cut");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("undoable");
    // Records as a removal of two files leaves them, cut at each step.
    QTest::newRow("whole") << QByteArray() << 2 << true;
    QTest::newRow("cut inside the last record") << QByteArray("moved 1") << 2 << true;
    QTest::newRow("cut before the second file's record") << QByteArray("go 1") << 1 << true;
    QTest::newRow("cut inside the first file's record") << QByteArray("go 0 -1 1 7") << 0 << false;
}

void TestUndo::journalText()
{
    QFETCH(QByteArray, cut);
    QFETCH(int, entries);
    QFETCH(bool, undoable);
    JournalPlace place;
    place.trashDir = "/media/u/EOS DIGITAL/.Trash-1000";
    place.topdir = "/media/u/EOS DIGITAL";
    place.volume = "uuid:1234-ABCD";
    place.label = "EOS DIGITAL";
    place.rules = {false, 2000000000};
    JournalEntry first;
    first.seq = 0;
    // Inode numbers take all 64 bits (NFS, overlays).
    first.identity =
        FileIdentity{7, 0xFFFFFFFFFFFFFFF0, 9, 1700000000000000000, EntryKind::File, 5};
    // Names are bytes: a blank, a percent sign, a byte that is no UTF-8, a line break.
    first.trashName = QByteArray("IMG 1%\xff\n.CR2");
    first.pathValue = "DCIM/100CANON/IMG%201%25%FF%0A.CR2";
    first.date = "2026-12-16T10:00:00";
    JournalEntry second = first;
    second.seq = 1;
    second.of = 0;
    second.trashName = "IMG 1.CR2.xmp";
    QByteArray text = journalHeader(place) + goingRecord(first) + movedRecord(0) +
                      goingRecord(second) + movedRecord(1) + endedRecord();
    if (!cut.isEmpty())
        text = text.left(text.indexOf(cut) + cut.size() - 1);
    const Journal journal = parseJournal(text);
    QVERIFY(journal.valid);
    QCOMPARE(journal.place, place);
    QCOMPARE(journal.entries.size(), entries);
    QCOMPARE(journal.undoable(), undoable);
    QCOMPARE(journal.ended, cut.isEmpty());
    if (entries > 0) {
        first.state = JournalEntry::State::Moved;
        QCOMPARE(journal.entries[0], first);
        QCOMPARE(trashInfoOf(journal.entries[0]),
                 "[Trash Info]\nPath=DCIM/100CANON/IMG%201%25%FF%0A.CR2\n"
                 "DeletionDate=2026-12-16T10:00:00\n");
    }
    QVERIFY(!parseJournal("[Trash Info]\n").valid);
}

void TestUndo::undoBringsBack_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("back");
    for (const char *where : {"home", "card"}) {
        const QString w = where;
        QTest::addRow("%s: as they were", where) << w << "" << 25;
        // IMG_0002 goes back to neither name: its two sidecars stay with it.
        QTest::addRow("%s: a name taken again", where) << w << "name taken" << 22;
        QTest::addRow("%s: one file emptied from the trash", where) << w << "emptied" << 24;
        QTest::addRow("%s: the RAW folder gone", where) << w << "folder gone" << 25;
        QTest::addRow("%s: the whole shoot gone", where) << w << "shoot gone" << 25;
    }
}

void TestUndo::undoBringsBack()
{
    QFETCH(QString, where);
    QFETCH(QString, meanwhile);
    QFETCH(int, back);
    const QString top = base(where);
    if (top.isEmpty())
        QSKIP("no FUSE card can be mounted here");
    const QString shoot = top + "/DCIM/100CANON";
    const QString raw = shoot + "/RAW";
    // fusefat keeps no time set on a file, only when it was written.
    makeShoot(shoot, 20, where == "home");
    if (where == "card")
        reinsertCard();
    const QMap<QString, Seen> before = filesUnder(raw);
    QCOMPARE(removeOrphans(shoot, m_journal), 20);
    QCOMPARE(namesIn(raw), QStringList{"KEPT.CR2"});
    const QString trash = trashOf(where);
    QCOMPARE(namesIn(trash + "/files").size(), 25);
    QVERIFY(hasUndoableRemoval(m_journal));

    if (meanwhile == "name taken") {
        writeAll(raw + "/IMG_0002.CR2", "another picture");
    } else if (meanwhile == "emptied") {
        QVERIFY(QFile::remove(trash + "/files/IMG_0003.CR2"));
        QVERIFY(QFile::remove(trash + "/info/IMG_0003.CR2.trashinfo"));
    } else if (meanwhile == "folder gone") {
        QVERIFY(QFile::remove(raw + "/KEPT.CR2"));
        QVERIFY(QDir(raw).removeRecursively());
    } else if (meanwhile == "shoot gone") {
        QVERIFY(QDir(top + "/DCIM").removeRecursively());
    }

    const UndoReport report = undoLastRemoval(m_journal);
    QCOMPARE(report.outcome, UndoReport::Outcome::Undone);
    QCOMPARE(report.files.size(), 25);
    QCOMPARE(fatesOf(report, "").count(UndoFate::Back), back);
    QMap<QString, Seen> expected = before;
    if (meanwhile == "name taken") {
        QCOMPARE(fatesOf(report, "/IMG_0002.CR2"), QList{UndoFate::NameTaken});
        QCOMPARE(fatesOf(report, "/IMG_0002.CR2.pp3"), QList{UndoFate::WithItsFile});
        QCOMPARE(fatesOf(report, "/IMG_0002.xmp"), QList{UndoFate::WithItsFile});
        // The file made meanwhile is untouched; its namesake and sidecars stay in the trash.
        QCOMPARE(readAll(raw + "/IMG_0002.CR2"), QByteArray("another picture"));
        QCOMPARE(namesIn(trash + "/files"),
                 (QStringList{"IMG_0002.CR2", "IMG_0002.CR2.pp3", "IMG_0002.xmp"}));
        QCOMPARE(readAll(trash + "/files/IMG_0002.CR2"), QByteArray("raw 2"));
        expected.remove("IMG_0002.CR2.pp3");
        expected.remove("IMG_0002.xmp");
        expected["IMG_0002.CR2"] = filesUnder(raw).value("IMG_0002.CR2");
    } else if (meanwhile == "emptied") {
        QCOMPARE(fatesOf(report, "/IMG_0003.CR2"), QList{UndoFate::NotInTrash});
        expected.remove("IMG_0003.CR2");
    } else if (meanwhile == "folder gone" || meanwhile == "shoot gone") {
        expected.remove("KEPT.CR2");
    }
    if (meanwhile != "name taken")
        QCOMPARE(namesIn(trash + "/files"), QStringList());
    // Contents, times and modes as they were (FAT has no modes of its own to lose).
    // fusefat gives a file moved to another folder the time of the move:
    // on the card the times are not the program's to keep.
    QMap<QString, Seen> after = filesUnder(raw);
    if (where == "card") {
        for (auto it = after.begin(); it != after.end(); ++it)
            it.value().modifiedNs = expected.value(it.key()).modifiedNs;
    }
    QCOMPARE(after, expected);
    checkTrashTidy(trash);
    QVERIFY(!hasUndoableRemoval(m_journal));
    QCOMPARE(undoLastRemoval(m_journal).outcome, UndoReport::Outcome::Nothing);
}

void TestUndo::cardNotInTheReader_data()
{
    QTest::addColumn<bool>("sameCard");
    QTest::newRow("the card pulled, then put back") << true;
    QTest::newRow("another card with the same label in its place") << false;
}

void TestUndo::cardNotInTheReader()
{
    QFETCH(bool, sameCard);
    const QString top = base("card");
    if (top.isEmpty())
        QSKIP("no FUSE card can be mounted here");
    const QString shoot = top + "/DCIM/100CANON";
    makeShoot(shoot, 3, false);
    reinsertCard();
    QCOMPARE(removeOrphans(shoot, m_journal), 3);
    m_card.reset(); // pulled

    UndoReport report = undoLastRemoval(m_journal);
    QCOMPARE(report.outcome, UndoReport::Outcome::CardAbsent);
    QCOMPARE(report.label, QByteArray("EOS_DIGITAL"));
    QCOMPARE(report.topdir, QFile::encodeName(top));
    QVERIFY(report.files.isEmpty());
    QVERIFY(namesIn(top).isEmpty()); // nothing was made in the empty mount point
    QVERIFY(hasUndoableRemoval(m_journal));

    // The same image again, or a card made anew with the same label.
    m_card = std::make_unique<FuseFatCard>();
    const QString image = m_dir->path() + (sameCard ? "/card.img" : "/other.img");
    // FUSE keeps which image it serves to itself: what tells two cards of
    // one kind apart there is their size.
    const QString why =
        sameCard ? m_card->serve(image, top) : m_card->mount(image, top, 64, "EOS_DIGITAL");
    QVERIFY2(why.isEmpty(), qPrintable(why));
    if (!sameCard)
        QVERIFY(QDir().mkpath(shoot + "/RAW"));
    report = undoLastRemoval(m_journal);
    QCOMPARE(report.outcome,
             sameCard ? UndoReport::Outcome::Undone : UndoReport::Outcome::OtherCard);
    if (sameCard) {
        QCOMPARE(fatesOf(report, "").count(UndoFate::Back), 7);
        QCOMPARE(namesIn(shoot + "/RAW").size(), 9);
    } else {
        QCOMPARE(namesIn(shoot + "/RAW"), QStringList());
        QVERIFY(hasUndoableRemoval(m_journal));
    }
}

void TestUndo::onlyTheLastTwentyKept()
{
    const QString top = base("home");
    for (int i = 0; i < KeptRemovals + 2; ++i) {
        const QString shoot = top + "/shoot" + QString::number(i);
        QVERIFY(QDir().mkpath(shoot + "/RAW"));
        writeAll(shoot + "/RAW/IMG_1.CR2", QByteArray::number(i));
        QCOMPARE(removeOrphans(shoot, m_journal), 1);
    }
    QCOMPARE(QDir(QFile::decodeName(m_journal)).entryList(QDir::Files).size(), KeptRemovals);
    // Newest first, one per undo, down to the oldest kept.
    for (int i = KeptRemovals + 1; i >= 2; --i) {
        const UndoReport report = undoLastRemoval(m_journal);
        QCOMPARE(report.files.size(), 1);
        QVERIFY(report.files[0].path.endsWith("/shoot" + QByteArray::number(i) + "/RAW/IMG_1.CR2"));
        QCOMPARE(report.more, i > 2);
    }
    QCOMPARE(undoLastRemoval(m_journal).outcome, UndoReport::Outcome::Nothing);
    QVERIFY(QFile::exists(top + "/shoot1/RAW/IMG_1.CR2") == false);
    // A removal that moved nothing leaves no journal.
    QVERIFY(QDir().mkpath(top + "/empty/RAW"));
    QCOMPARE(removeOrphans(top + "/empty", m_journal), 0);
    QCOMPARE(QDir(QFile::decodeName(m_journal)).entryList(QDir::Files).size(), KeptRemovals);
}

void TestUndo::cutShortAtEachStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("moved");
    QTest::newRow("after the journal's note") << "noted" << false;
    QTest::newRow("after the trash record was made, before it was written") << "made" << false;
    QTest::newRow("after the trash record") << "recorded" << false;
    QTest::newRow("after the move") << "moved" << true;
}

// A removal killed at each step of one file's move, as the kill leaves the
// journal and the trash: the next removal into that trash tidies up first.
void TestUndo::cutShortAtEachStep()
{
    QFETCH(QString, step);
    QFETCH(bool, moved);
    const QString top = base("home");
    const QString shoot = top + "/shoot";
    makeShoot(shoot, 1);
    QVERIFY(QDir().mkpath(shoot + "/RAW2"));
    const QString trash = trashOf("home");
    QVERIFY(QDir().mkpath(trash + "/files"));
    QVERIFY(QDir().mkpath(trash + "/info"));
    // Another program's record of the same name, left alone whatever happens.
    writeAll(trash + "/info/OTHER.CR2.trashinfo", "[Trash Info]\nPath=/elsewhere/OTHER.CR2\n");
    writeAll(trash + "/files/OTHER.CR2", "other");

    const QString file = shoot + "/RAW/IMG_0001.CR2";
    struct stat st;
    QVERIFY(lstat(QFile::encodeName(file).constData(), &st) == 0);
    JournalPlace place;
    place.home = true;
    place.trashDir = homeTrashPath();
    JournalEntry entry;
    entry.seq = 0;
    entry.identity = identityOf(st);
    entry.trashName = "IMG_0001.CR2";
    entry.pathValue = percentEncodePath(QFile::encodeName(file));
    entry.date = "2026-12-16T10:00:00";
    // What a kill at that step leaves: the journal without its end, and the trash.
    QVERIFY(QDir().mkpath(QFile::decodeName(m_journal)));
    writeAll(QFile::decodeName(m_journal) + "/00000000000000000001-1.removal",
             journalHeader(place) + goingRecord(entry));
    if (step != "noted")
        writeAll(trash + "/info/IMG_0001.CR2.trashinfo", step == "made" ? "" : trashInfoOf(entry));
    if (step == "moved")
        QVERIFY(QFile::rename(file, trash + "/files/IMG_0001.CR2"));

    // Only a removal cut short is tidied; this one is, by the next removal into the trash.
    QCOMPARE(removeOrphans(shoot, m_journal), moved ? 0 : 1);
    checkTrashTidy(trash);
    QVERIFY(QFile::exists(trash + "/info/OTHER.CR2.trashinfo"));
    const UndoReport report = undoLastRemoval(m_journal);
    QCOMPARE(report.outcome, UndoReport::Outcome::Undone);
    QCOMPARE(fatesOf(report, "/IMG_0001.CR2"), QList{UndoFate::Back});
    QCOMPARE(readAll(file), QByteArray("raw 1"));
    // Where the file had moved, that was the removal cut short; else the
    // one after it, and the one cut short has nothing to undo.
    QCOMPARE(undoLastRemoval(m_journal).outcome, UndoReport::Outcome::Nothing);
    checkTrashTidy(trash);
}

void TestUndo::killedDuringTheMoves()
{
    const QString top = base("home");
    const QString trash = trashOf("home");
    constexpr int Files = 2000;
    // Killed at a point drawn anew each time, somewhere between the first
    // files and the last.
    int kills = 0;
    for (int round = 0; kills < 3 && round < 10; ++round) {
        const QString shoot = top + "/shoot" + QString::number(round);
        makeShoot(shoot, Files);
        const QMap<QString, Seen> before = filesUnder(shoot + "/RAW");
        const int killAt = 50 + int(QRandomGenerator::global()->bounded(Files / 2));
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            removeOrphans(shoot, m_journal);
            _exit(0);
        }
        for (int i = 0; i < 3000 && entriesIn(trash + "/files") < killAt; ++i)
            usleep(1000);
        kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // A removal that ended before the kill landed proves nothing here.
        kills += WIFSIGNALED(status) ? 1 : 0;
        const int inTrash = int(namesIn(trash + "/files").size());

        // The next start tidies up: each file in the trash has its record, and
        // no record is left without its file.
        tidyInterrupted(m_journal);
        checkTrashTidy(trash);
        QCOMPARE(int(namesIn(shoot + "/RAW").size()) + inTrash, Files + 6);
        const UndoReport report = undoLastRemoval(m_journal);
        QCOMPARE(report.outcome, UndoReport::Outcome::Undone);
        QCOMPARE(int(report.files.size()), inTrash);
        QCOMPARE(fatesOf(report, "").count(UndoFate::Back), inTrash);
        QCOMPARE(filesUnder(shoot + "/RAW"), before);
        QCOMPARE(namesIn(trash + "/files"), QStringList());
        checkTrashTidy(trash);
    }
    QCOMPARE(kills, 3);
}

// An undo killed half-way: the next one goes on from there, and no record
// is left in the trash without its file.
void TestUndo::killedDuringTheUndo()
{
    const QString top = base("home");
    const QString trash = trashOf("home");
    constexpr int Files = 2000;
    int kills = 0;
    for (int round = 0; kills < 2 && round < 10; ++round) {
        const QString shoot = top + "/shoot" + QString::number(round);
        makeShoot(shoot, Files);
        const QMap<QString, Seen> before = filesUnder(shoot + "/RAW");
        QCOMPARE(removeOrphans(shoot, m_journal), Files);
        const int killAt = 20 + int(QRandomGenerator::global()->bounded(Files / 2));
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            undoLastRemoval(m_journal);
            _exit(0);
        }
        while (entriesIn(shoot + "/RAW") < killAt + 1 && waitpid(child, nullptr, WNOHANG) == 0) {
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        kills += WIFSIGNALED(status) ? 1 : 0;

        // Killed after the last file came back, there is nothing to undo,
        // and the next start tidies up.
        if (undoLastRemoval(m_journal).outcome == UndoReport::Outcome::Nothing)
            tidyInterrupted(m_journal);
        QCOMPARE(filesUnder(shoot + "/RAW"), before);
        QCOMPARE(namesIn(trash + "/files"), QStringList());
        checkTrashTidy(trash);
        QCOMPARE(undoLastRemoval(m_journal).outcome, UndoReport::Outcome::Nothing);
    }
    QCOMPARE(kills, 2);
}

// Killed between its last file's return and the removal of that file's
// record: the next start removes the record, and the removal is undone.
void TestUndo::undoKilledAfterItsLastFile()
{
    const QString top = base("home");
    const QString trash = trashOf("home");
    const QString shoot = top + "/shoot";
    QVERIFY(QDir().mkpath(shoot + "/RAW"));
    writeAll(shoot + "/RAW/IMG_1.CR2", "raw");
    QCOMPARE(removeOrphans(shoot, m_journal), 1);
    // What such a kill leaves: the file back, its fate written down, its record still there.
    const QString record = trash + "/info/IMG_1.CR2.trashinfo";
    const QByteArray info = readAll(record);
    QVERIFY(QFile::rename(trash + "/files/IMG_1.CR2", shoot + "/RAW/IMG_1.CR2"));
    const QStringList journals = QDir(QFile::decodeName(m_journal)).entryList(QDir::Files);
    QCOMPARE(journals.size(), 1);
    QFile journal(QFile::decodeName(m_journal) + '/' + journals[0]);
    QVERIFY(journal.open(QIODevice::Append));
    journal.write(backRecord(0));
    journal.close();
    QVERIFY(!hasUndoableRemoval(m_journal));
    QCOMPARE(readAll(record), info);

    tidyInterrupted(m_journal);
    QVERIFY(!QFile::exists(record));
    QCOMPARE(readAll(shoot + "/RAW/IMG_1.CR2"), QByteArray("raw"));
    QVERIFY(parseJournal(readAll(journal.fileName())).undone);
}

void TestUndo::journalNotWritable()
{
    // The state folder is a file: the removal goes on, and says it cannot be undone.
    const QString top = base("home");
    QVERIFY(QDir().mkpath(m_home->path() + "/.local"));
    writeAll(m_home->path() + "/.local/state", "not a folder");
    const QString shoot = top + "/shoot";
    makeShoot(shoot, 2);
    const ShootScan scan = scanShoot(shoot, "CR2");
    RemovalRequest request(scan);
    request.keepJournal(journalFolder());
    request.plan(LineList::fromText(scan.pendingLines.shownJoined(u'\n')));
    QVERIFY(request.execute([](int, int) { return true; }));
    QCOMPARE(request.movedCount(), 2);
    QCOMPARE(request.journalFailure().problem, Problem::JournalNotWritten);
    QCOMPARE(request.journalFailure().error, ENOTDIR);
    QVERIFY(!hasUndoableRemoval(journalFolder()));
}

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
