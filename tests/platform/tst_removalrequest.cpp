// The removal request on its own, as it runs on a camera card, where inode
// numbers are made up anew and only a file's size and time tell it apart.
#include "removal.h"
#include "shootscan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "testfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void setTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
            0);
}

} // namespace

class TestRemovalRequest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void asOnACard_data();
    void asOnACard();
    void cardNumbersComeAndGo_data();
    void cardNumbersComeAndGo();
    void rawFilesBesideTheJpgs_data();
    void rawFilesBesideTheJpgs();
    void volumePulledAfterTheScan();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRemovalRequest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + "/.local/share"));
}

void TestRemovalRequest::asOnACard_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("moves");
    QTest::newRow("unchanged") << "" << true;
    QTest::newRow("rewritten, other size") << "size" << false;
    QTest::newRow("rewritten, same size, other time") << "time" << false;
    QTest::newRow("another card, same names and sizes") << "card" << false;
    QTest::newRow("another card, copied with its times") << "copy" << false;
    // A card's folder that changed at all is no longer trusted.
    QTest::newRow("another file gone") << "gone" << false;
}

void TestRemovalRequest::asOnACard()
{
    QFETCH(QString, change);
    QFETCH(bool, moves);
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    const QString raw = shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    writeAll(raw + "/IMG_1.CR2", "card A 1");
    setTime(raw + "/IMG_1.CR2", 1700000000);
    writeAll(raw + "/IMG_2.JPG.txt", "a file of another kind");
    writeAll(raw + "/IMG_2.CR2", "kept by its JPG");
    writeAll(shoot + "/IMG_2.JPG", "twin");

    const ShootScan scan = scanShoot(shoot, "CR2", false);
    QVERIFY(!scan.raw.rules.lastingInodes);
    QCOMPARE(scan.pendingLines.toStringList(), QStringList{"IMG_1.CR2"});

    if (change == "size") {
        writeAll(raw + "/IMG_1.CR2", "card A 1, rewritten");
        setTime(raw + "/IMG_1.CR2", 1700000000);
    } else if (change == "time") {
        writeAll(raw + "/IMG_1.CR2", "card A 2");
        setTime(raw + "/IMG_1.CR2", 1700000001);
    } else if (change == "copy") {
        // Only the folder's own time tells this copy from the card scanned.
        QVERIFY(QDir().rename(raw, shoot + "/RAW.A"));
        QVERIFY(QDir().mkpath(raw));
        for (const char *name : {"IMG_1.CR2", "IMG_2.CR2", "IMG_2.JPG.txt"}) {
            QVERIFY(QFile::copy(shoot + "/RAW.A/" + name, raw + "/" + name));
            struct stat st;
            QVERIFY(stat(QFile::encodeName(shoot + "/RAW.A/" + name).constData(), &st) == 0);
            setTime(raw + "/" + name, st.st_mtim.tv_sec);
        }
        setTime(raw, 1700000900);
    } else if (change == "card") {
        QVERIFY(QDir().rename(raw, shoot + "/RAW.A"));
        QVERIFY(QDir().mkpath(raw));
        writeAll(raw + "/IMG_1.CR2", "card B 1");
        setTime(raw + "/IMG_1.CR2", 1700000500);
    } else if (change == "gone") {
        QVERIFY(QFile::remove(raw + "/IMG_2.CR2"));
    }

    RemovalRequest request(scan);
    request.plan({"IMG_1.CR2"});
    const RemovalSummary summary = request.summary();
    QCOMPARE(summary.fileCount, moves ? 1 : 0);
    if (moves) {
        QVERIFY(request.execute([](int, int) { return true; }));
        QCOMPARE(request.movedCount(), 1);
        QCOMPARE(readAll(m_home->path() + "/.local/share/Trash/files/IMG_1.CR2"),
                 QByteArray("card A 1"));
        return;
    }
    QCOMPARE(request.items()[0].failure.problem, Problem::Changed);
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
}

void TestRemovalRequest::cardNumbersComeAndGo_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("between the scan and the check") << "check";
    QTest::newRow("between the check and the move") << "move";
    QTest::newRow("both") << "both";
}

// A card's file system hands out a new inode number for a file the kernel
// forgot: the file itself, same name, size and time, must still move.
void TestRemovalRequest::cardNumbersComeAndGo()
{
    QFETCH(QString, when);
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    const QString raw = shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    for (const char *name : {"IMG_1.CR2", "IMG_2.CR2", "IMG_1.CR2.xmp"}) {
        writeAll(raw + "/" + name, QByteArray("card A ") + name);
        setTime(raw + "/" + name, 1700000000);
    }
    setTime(raw, 1700000000);
    // A new number for the same file: a copy put in its place, times and all.
    auto renumber = [&] {
        for (const char *name : {"IMG_1.CR2", "IMG_2.CR2", "IMG_1.CR2.xmp"}) {
            struct stat before;
            const QByteArray path = QFile::encodeName(raw + "/" + name);
            QVERIFY(stat(path.constData(), &before) == 0);
            QVERIFY(QFile::copy(raw + "/" + name, raw + "/renumbered"));
            QVERIFY(::rename(QFile::encodeName(raw + "/renumbered").constData(),
                             path.constData()) == 0);
            setTime(raw + "/" + name, 1700000000);
            struct stat after;
            QVERIFY(stat(path.constData(), &after) == 0);
            QVERIFY(after.st_ino != before.st_ino);
        }
        setTime(raw, 1700000000);
    };

    const ShootScan scan = scanShoot(shoot, "CR2", false);
    QCOMPARE(scan.pendingLines.toStringList(), (QStringList{"IMG_1.CR2", "IMG_2.CR2"}));
    if (when != "move")
        renumber();
    RemovalRequest request(scan);
    request.plan({"IMG_1.CR2", "IMG_2.CR2"});
    QCOMPARE(request.summary().fileCount, 2);
    QCOMPARE(request.summary().sidecarCount, 1);
    if (when != "check")
        renumber();
    QVERIFY(request.execute([](int, int) { return true; }));
    QCOMPARE(request.movedCount(), 2);
    const QString trash = m_home->path() + "/.local/share/Trash";
    for (const char *name : {"IMG_1.CR2", "IMG_2.CR2", "IMG_1.CR2.xmp"}) {
        QCOMPARE(readAll(trash + "/files/" + name), QByteArray("card A ") + name);
        QVERIFY(QFileInfo::exists(trash + "/info/" + name + QString(".trashinfo")));
    }
    QVERIFY(QDir(raw).isEmpty());
}

void TestRemovalRequest::rawFilesBesideTheJpgs_data()
{
    QTest::addColumn<QString>("rawSubfolder"); // "" for none
    QTest::addColumn<QStringList>("pending");
    QTest::newRow("a camera's folder") << "" << QStringList{"IMG_0002.CR2", "IMG_0004.CR2"};
    // A RAW subfolder wins over RAW files beside the JPGs.
    QTest::newRow("and a RAW subfolder") << "RAW" << QStringList{"IMG_0009.CR2"};
    QTest::newRow("and a raw subfolder") << "raw" << QStringList{"IMG_0009.CR2"};
}

void TestRemovalRequest::rawFilesBesideTheJpgs()
{
    QFETCH(QString, rawSubfolder);
    QFETCH(QStringList, pending);
    const QString card = QDir(m_dir->path()).canonicalPath() + "/DCIM/100CANON";
    QVERIFY(QDir().mkpath(card));
    for (const char *name : {"IMG_0001.JPG", "IMG_0001.CR2", "IMG_0002.CR2", "IMG_0002.CR2.xmp",
                             "IMG_0003.jpg", "IMG_0003.CR2", "IMG_0004.cr2", "IMG_0005.NEF"})
        writeAll(card + "/" + name, name);
    if (!rawSubfolder.isEmpty()) {
        QVERIFY(QDir().mkpath(card + "/" + rawSubfolder));
        writeAll(card + "/" + rawSubfolder + "/IMG_0001.CR2", "in the subfolder");
        writeAll(card + "/" + rawSubfolder + "/IMG_0009.CR2", "in the subfolder");
    }

    const ShootScan scan = scanShoot(card, "CR2");
    QCOMPARE(scan.rawBesideJpg, rawSubfolder.isEmpty());
    QCOMPARE(scan.rawFolder, rawSubfolder.isEmpty() ? card : card + "/" + rawSubfolder);
    QStringList lines = scan.pendingLines.toStringList();
    lines.sort();
    QCOMPARE(lines, pending);

    RemovalRequest request(scan);
    request.plan(lines);
    QVERIFY(request.execute([](int, int) { return true; }));
    QCOMPARE(request.movedCount(), int(pending.size()));
    const QString trash = m_home->path() + "/.local/share/Trash/files/";
    if (rawSubfolder.isEmpty()) {
        // The orphans and the sidecar went; the twins, the JPGs and the other type stayed.
        QCOMPARE(readAll(trash + "IMG_0002.CR2.xmp"), QByteArray("IMG_0002.CR2.xmp"));
        QCOMPARE(readAll(trash + "IMG_0004.cr2"), QByteArray("IMG_0004.cr2"));
        QStringList left = QDir(card).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, (QStringList{"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0003.CR2", "IMG_0003.jpg",
                                    "IMG_0005.NEF"}));
    } else {
        QCOMPARE(readAll(trash + "IMG_0009.CR2"), QByteArray("in the subfolder"));
        QCOMPARE(QDir(card).entryList(QDir::Files).size(), 8);
    }
}

// The card is pulled between the scan and the click: nothing moves, and
// the reason says so rather than "changed".
void TestRemovalRequest::volumePulledAfterTheScan()
{
    const QString mountPoint = QDir(m_dir->path()).canonicalPath() + "/card";
    QVERIFY(QDir().mkpath(mountPoint));
    const QByteArray point = QFile::encodeName(mountPoint);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "card", mountPoint}) != 0)
        QSKIP("mounting a tmpfs was refused here");
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", mountPoint}); });
    QVERIFY(QDir().mkpath(mountPoint + "/shoot/RAW"));
    writeAll(mountPoint + "/shoot/RAW/IMG_1.CR2", "on the card");
    const ShootScan scan = scanShoot(mountPoint + "/shoot", "CR2");
    QCOMPARE(scan.pendingLines.toStringList(), QStringList{"IMG_1.CR2"});
    QVERIFY(scan.raw.mountId != 0);
    QVERIFY(isMounted(scan.raw.mountId));

    QCOMPARE(QProcess::execute("umount", {mountPoint}), 0);
    unmount.dismiss();
    QVERIFY(!isMounted(scan.raw.mountId));
    RemovalRequest request(scan);
    request.plan({"IMG_1.CR2"});
    QCOMPARE(request.summary().fileCount, 0);
    QCOMPARE(request.items()[0].failure.problem, Problem::VolumeGone);

    QVERIFY(QFileInfo::exists(QDir(m_dir->path()).canonicalPath() + "/card"));
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
}

QTEST_GUILESS_MAIN(TestRemovalRequest)
#include "tst_removalrequest.moc"
