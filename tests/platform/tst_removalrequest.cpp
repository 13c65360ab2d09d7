// SPDX-License-Identifier: GPL-3.0-or-later
// The removal request on its own, as it runs on a camera card, where inode
// numbers are made up anew and only a file's size and time tell it apart.
#include "removal.h"
#include "shootscan.h"
#include "shotnote.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "fusecard.h"
#include "makernotes.h"
#include "namelists.h"
#include "readdirfault.h"
#include "testfiles.h"

#include <cstdio>
#include <fcntl.h>
#include <optional>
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

// How the looks behind the list found each listed file shot, in list order.
QList<int> originsOf(const ListedLooks &looks)
{
    QList<int> origins;
    for (const FileLook &look : looks.notes())
        origins.append(int(look.origin));
    return origins;
}

// Runs a tool whose chatter says nothing the test needs; its exit code.
int quietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

} // namespace

class TestRemovalRequest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void asOnACard_data();
    void asOnACard();
    void cardCameraFolderHeldToTheLooks_data();
    void cardCameraFolderHeldToTheLooks();
    void cardNumbersComeAndGo_data();
    void cardNumbersComeAndGo();
    void rawFilesBesideTheJpgs_data();
    void rawFilesBesideTheJpgs();
    void eachFolderReadOnce_data();
    void eachFolderReadOnce();
    void volumePulledAfterTheScan();
    void twinBack_data();
    void twinBack();
    void cardUnderMemoryPressure_data();
    void cardUnderMemoryPressure();
    void serialOfRealFileSystems_data();
    void serialOfRealFileSystems();
    void longListLookedAtInHalves();
    void anotherCardInTheReader_data();
    void anotherCardInTheReader();
    void looksBehindTheList_data();
    void looksBehindTheList();
    void cardServerDiesDuringTheMoves();
    void partialListingMovesNothing_data();
    void partialListingMovesNothing();
    void shotWithoutAJpg_data();
    void shotWithoutAJpg();
    void shotWithoutAJpgOnACardThatForgets_data();
    void shotWithoutAJpgOnACardThatForgets();
    void rewrittenInPlaceAfterTheQuestion_data();
    void rewrittenInPlaceAfterTheQuestion();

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

    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR2", false));
    QVERIFY(!scan->raw.rules.lastingInodes);
    QCOMPARE(shownNames(scan->pendingLines), QStringList{"IMG_1.CR2"});
    // As the window does once the list is shown: what each listed file is
    // now is what it is held to.
    const auto looks = std::make_shared<ListedLooks>(scan);
    looks->run();
    QVERIFY(looks->noted());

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

    RemovalRequest request(*scan);
    request.useLooks(looks);
    request.plan({"IMG_1.CR2"});
    // A file changed in place may still be counted as the looks saw it; the
    // move's own last look refuses it.
    QVERIFY(request.execute([](int, int) { return true; }));
    if (moves) {
        QCOMPARE(request.movedCount(), 1);
        QCOMPARE(readAll(m_home->path() + "/.local/share/Trash/files/IMG_1.CR2"),
                 QByteArray("card A 1"));
        return;
    }
    QCOMPARE(request.movedCount(), 0);
    QCOMPARE(request.items()[0].failure.problem, Problem::Changed);
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
}

void TestRemovalRequest::cardCameraFolderHeldToTheLooks_data()
{
    QTest::addColumn<QString>("change"); // to the listed file, beside a JPG culled
    QTest::addColumn<bool>("moves");
    QTest::newRow("unchanged") << "" << true;
    QTest::newRow("rewritten, other size") << "size" << false;
    QTest::newRow("rewritten, same size, other time") << "time" << false;
    QTest::newRow("gone and back") << "back" << false;
}

// A camera's folder on a card: culling a JPG changes the folder, so the
// click looks at each file again, and holds each listed file to what the
// looks behind the list found, as only its size and time tell it.
void TestRemovalRequest::cardCameraFolderHeldToTheLooks()
{
    QFETCH(QString, change);
    QFETCH(bool, moves);
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/DCIM/100CANON";
    QVERIFY(QDir().mkpath(shoot));
    writeAll(shoot + "/IMG_1.CR2", "card A 1");
    setTime(shoot + "/IMG_1.CR2", 1700000000);
    writeAll(shoot + "/IMG_2.CR2", "card A 2");
    writeAll(shoot + "/IMG_2.JPG", "twin");
    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR2", false));
    QVERIFY(scan->rawBesideJpg);
    QVERIFY(!scan->raw.rules.lastingInodes);
    // Put back as it was, times and all: it was not there when looked at.
    if (change == "back")
        QVERIFY(QFile::remove(shoot + "/IMG_1.CR2"));
    const auto looks = std::make_shared<ListedLooks>(scan);
    looks->run();
    QVERIFY(looks->noted());

    QVERIFY(QFile::remove(shoot + "/IMG_2.JPG"));
    if (change == "size") {
        writeAll(shoot + "/IMG_1.CR2", "card B 1, longer");
        setTime(shoot + "/IMG_1.CR2", 1700000000);
    } else if (change == "time") {
        writeAll(shoot + "/IMG_1.CR2", "card B 1");
        setTime(shoot + "/IMG_1.CR2", 1700000002);
    } else if (change == "back") {
        writeAll(shoot + "/IMG_1.CR2", "card A 1");
        setTime(shoot + "/IMG_1.CR2", 1700000000);
    }
    RemovalRequest request(*scan);
    request.useLooks(looks);
    request.plan({"IMG_1.CR2"});
    QCOMPARE(request.summary().fileCount, moves ? 1 : 0);
    QVERIFY(request.execute([](int, int) { return true; }));
    QCOMPARE(request.movedCount(), moves ? 1 : 0);
    if (!moves)
        QCOMPARE(request.items()[0].failure.problem, Problem::Changed);
    QCOMPARE(QFileInfo::exists(shoot + "/IMG_1.CR2"), !moves);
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

    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR2", false));
    QCOMPARE(shownNames(scan->pendingLines), (QStringList{"IMG_1.CR2", "IMG_2.CR2"}));
    const auto looks = std::make_shared<ListedLooks>(scan);
    looks->run();
    if (when != "move")
        renumber();
    RemovalRequest request(*scan);
    request.useLooks(looks);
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
    QStringList lines = shownNames(scan.pendingLines);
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

void TestRemovalRequest::eachFolderReadOnce_data()
{
    QTest::addColumn<QString>("rawSubfolder"); // "": the RAW files beside the JPGs
    QTest::addColumn<bool>("cardRules");       // inode numbers not trusted, as on a card
    QTest::addColumn<bool>("noRawFiles");      // JPGs only
    for (const bool cardRules : {false, true}) {
        const char *rules = cardRules ? "card" : "disk";
        QTest::addRow("%s, RAW subfolder", rules) << "RAW" << cardRules << false;
        QTest::addRow("%s, RAW files beside the JPGs", rules) << "" << cardRules << false;
        QTest::addRow("%s, RAW subfolder in another case", rules) << "Raw" << cardRules << false;
        QTest::addRow("%s, no RAW folder", rules) << "" << cardRules << true;
    }
}

// A card is slow to list: the scan reads each folder once, and the check at
// the click and the one before the moves each read the JPG folder once.
void TestRemovalRequest::eachFolderReadOnce()
{
    QFETCH(QString, rawSubfolder);
    QFETCH(bool, cardRules);
    QFETCH(bool, noRawFiles);
    if (!ListingCount::available())
        QSKIP("the listing counter is not preloaded (run through CTest)");
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/DCIM/100CANON";
    const QString raw = rawSubfolder.isEmpty() ? shoot : shoot + "/" + rawSubfolder;
    QVERIFY(QDir().mkpath(raw));
    QVERIFY(QDir().mkpath(shoot + "/MISC")); // a subfolder of no interest
    for (int i = 1; i <= 40; ++i) {
        const QString base = QStringLiteral("/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
        if (i % 4 != 0)
            writeAll(shoot + base + ".JPG", "jpg");
        if (!noRawFiles)
            writeAll(raw + base + ".CR2", "raw");
    }

    std::optional<ListingCount> count(std::in_place);
    const ShootScan scan = scanShoot(shoot, "CR2", !cardRules);
    QCOMPARE(scan.rawFolder, noRawFiles ? shoot + "/RAW" : raw);
    QCOMPARE(count->of(shoot), 1);
    if (raw != shoot)
        QCOMPARE(count->of(raw), 1);
    QCOMPARE(count->of(shoot + "/MISC"), 0);
    if (noRawFiles) {
        QVERIFY(scan.pendingLines.isEmpty());
        return;
    }
    QCOMPARE(scan.pendingLines.size(), 10);

    RemovalRequest request(scan);
    count.emplace();
    request.plan(shownNames(scan.pendingLines));
    QCOMPARE(request.summary().fileCount, 10);
    QCOMPARE(count->of(shoot), 1);
    // Where numbers last the RAW folder is read again to tell each file is
    // still the one listed; on a card each file is looked at instead.
    if (raw != shoot)
        QCOMPARE(count->of(raw), cardRules ? 0 : 1);

    count.emplace();
    QVERIFY(request.execute([](int, int) { return true; }));
    QCOMPARE(request.movedCount(), 10);
    QCOMPARE(count->of(shoot), 1);
    if (raw != shoot)
        QCOMPARE(count->of(raw), 0);
}

void TestRemovalRequest::twinBack_data()
{
    QTest::addColumn<QString>("twin");      // the picture that appears
    QTest::addColumn<QString>("when");      // "plan": before the confirmation; "move": during it
    QTest::addColumn<QStringList>("moved"); // of IMG_1 (listed), IMG_2 (listed), IMG_9 (typed)
    QTest::addColumn<int>("withTwin");      // what the confirmation warns of
    QTest::newRow("none") << ""
                          << "plan" << QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_9.CR2"} << 1;
    QTest::newRow("restored before the click")
        << "IMG_1.JPG"
        << "plan" << QStringList{"IMG_2.CR2", "IMG_9.CR2"} << 1;
    QTest::newRow("restored while the confirmation is open")
        << "IMG_2.jpeg"
        << "move" << QStringList{"IMG_1.CR2", "IMG_9.CR2"} << 1;
    // Another rule's name is no twin: the base name counts with its case.
    QTest::newRow("img_1.JPG is not IMG_1's twin")
        << "img_1.JPG"
        << "move" << QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_9.CR2"} << 1;
}

// A RAW file listed because its JPG was gone is never moved once the JPG is
// back; a typed line's file with its JPG there goes, and the user is told.
void TestRemovalRequest::twinBack()
{
    QFETCH(QString, twin);
    QFETCH(QString, when);
    QFETCH(QStringList, moved);
    QFETCH(int, withTwin);
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    QVERIFY(QDir().mkpath(shoot + "/RAW"));
    for (const char *name : {"IMG_1.CR2", "IMG_2.CR2", "IMG_9.CR2"})
        writeAll(shoot + "/RAW/" + name, name);
    writeAll(shoot + "/IMG_9.JPG", "kept");
    const ShootScan scan = scanShoot(shoot, "CR2");
    QCOMPARE(shownNames(scan.pendingLines), (QStringList{"IMG_1.CR2", "IMG_2.CR2"}));

    if (!twin.isEmpty() && when == "plan")
        writeAll(shoot + "/" + twin, "restored");
    RemovalRequest request(scan);
    request.plan({"IMG_1.CR2", "IMG_2.CR2", "IMG_9.CR2"});
    QCOMPARE(request.summary().withTwin, withTwin);
    if (!twin.isEmpty() && when == "move")
        writeAll(shoot + "/" + twin, "restored");
    QVERIFY(request.execute([](int, int) { return true; }));

    QStringList trashed = QDir(m_home->path() + "/.local/share/Trash/files").entryList(QDir::Files);
    trashed.sort();
    QCOMPARE(trashed, moved);
    for (const RemovalItem &item : request.items()) {
        if (!item.moved)
            QCOMPARE(item.failure.problem, Problem::TwinBack);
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
    QCOMPARE(shownNames(scan.pendingLines), QStringList{"IMG_1.CR2"});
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

void TestRemovalRequest::cardUnderMemoryPressure_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::newRow("FAT through FUSE") << "fusefat";
    QTest::newRow("tmpfs, the control") << "tmpfs";
}

// A shoot on a card, moved while the kernel keeps forgetting the card's
// files (as on a laptop short of memory): every listed file reaches the
// card's own trash, with its record.
void TestRemovalRequest::cardUnderMemoryPressure()
{
    QFETCH(QString, fileSystem);
    QFile dropCaches("/proc/sys/vm/drop_caches");
    if (!dropCaches.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("the page cache cannot be dropped here (not root)");
    const QString base = QDir(m_dir->path()).canonicalPath();
    const QString card = base + "/card";
    QVERIFY(QDir().mkpath(card));
    if (fileSystem == "fusefat") {
        const QString image = base + "/card.img";
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly));
        QVERIFY(img.resize(32 << 20));
        img.close();
        if (QProcess::execute("mkfs.vfat", {"-n", "EOS_DIGITAL", image}) != 0)
            QSKIP("mkfs.vfat is missing (dosfstools)");
        if (QProcess::execute("fusefat", {"-o", "rw+", image, card}) != 0)
            QSKIP("FUSE is refused here, or fusefat is missing");
    } else if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=32m", "card", card}) != 0) {
        QSKIP("mounting a tmpfs was refused here");
    }
    auto unmount = qScopeGuard([&] {
        if (QProcess::execute("umount", {card}) != 0)
            QProcess::execute("umount", {"-l", card});
    });

    const QString shoot = card + "/DCIM/100CANON";
    QVERIFY(QDir().mkpath(shoot));
    QStringList orphans;
    for (int i = 1; i <= 200; ++i) {
        const QString name = QString("IMG_%1").arg(i, 4, 10, QChar('0'));
        writeAll(shoot + "/" + name + ".CR2", name.toUtf8());
        if (i % 10 == 0)
            writeAll(shoot + "/" + name + ".JPG", "twin");
        else
            orphans.append(name + ".CR2");
    }
    const ShootScan scan = scanShoot(shoot, "CR2");
    QCOMPARE(scan.raw.rules.lastingInodes, fileSystem == "tmpfs");
    QStringList lines = shownNames(scan.pendingLines);
    lines.sort();
    QCOMPARE(lines, orphans);

    auto forget = [&] { QVERIFY(dropCaches.write("2") == 1 || fileSystem == "tmpfs"); };
    forget();
    RemovalRequest request(scan);
    request.plan(lines);
    QCOMPARE(request.summary().fileCount, 180);
    QVERIFY(!request.summary().destinations.first().home);
    forget();
    QVERIFY(request.execute([&](int done, int) {
        if (done % 5 == 0)
            forget();
        return true;
    }));
    for (qsizetype i = 0; i < request.items().size(); ++i)
        QVERIFY2(request.items()[i].moved,
                 qPrintable(request.lineOf(i) + ": " +
                            QString::number(int(request.items()[i].failure.problem))));
    QCOMPARE(request.movedCount(), 180);

    const QString trash = card + "/.Trash-" + QString::number(getuid());
    QStringList trashed = QDir(trash + "/files").entryList(QDir::Files);
    trashed.sort();
    QCOMPARE(trashed, orphans);
    for (const QString &name : orphans) {
        const QByteArray info = readAll(trash + "/info/" + name + ".trashinfo");
        QVERIFY2(info.contains("\nPath=DCIM/100CANON/" + name.toUtf8() + "\n"), info.constData());
    }
    QCOMPARE(QDir(shoot).entryList({"*.CR2"}, QDir::Files).size(), 20);
}

void TestRemovalRequest::serialOfRealFileSystems_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // the image's path follows
    QTest::newRow("FAT12") << "mkfs.vfat" << QStringList{"-F", "12", "-i", "0A1B2C3D"};
    QTest::newRow("FAT16") << "mkfs.vfat" << QStringList{"-F", "16", "-i", "1234ABCD"};
    QTest::newRow("FAT32") << "mkfs.vfat" << QStringList{"-F", "32", "-i", "00C0FFEE"};
    QTest::newRow("exFAT") << "mkfs.exfat" << QStringList{};
}

// The serial read from a boot sector is the one blkid, and so
// /dev/disk/by-uuid, gives the same file system.
void TestRemovalRequest::serialOfRealFileSystems()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const QString image = m_dir->path() + "/card.img";
    QFile img(image);
    QVERIFY(img.open(QIODevice::WriteOnly));
    QVERIFY(img.resize(64 << 20));
    img.close();
    if (quietly(program, arguments << image) != 0)
        QSKIP(qPrintable(program + " is missing (dosfstools, exfatprogs)"));
    QProcess blkid;
    blkid.start("blkid", {"-o", "value", "-s", "UUID", image});
    if (!blkid.waitForFinished() || blkid.exitCode() != 0)
        QSKIP("blkid is missing or does not know this file system");
    const QByteArray expected = blkid.readAllStandardOutput().trimmed();
    QVERIFY(!expected.isEmpty());
    QVERIFY(img.open(QIODevice::ReadOnly));
    QCOMPARE(volumeSerial(img.read(512)), expected);
}

// A list long enough to be looked at by two threads: each file is judged
// on its own, wherever it falls, and the folder read again is matched by
// name when its order changed.
void TestRemovalRequest::longListLookedAtInHalves()
{
    const QString raw = m_dir->path() + "/shoot/RAW";
    QVERIFY(QDir().mkpath(raw));
    const int n = 45000;
    auto name = [](int i) { return QString("IMG_%1.CR2").arg(i, 5, 10, QChar('0')); };
    for (int i = 0; i < n; ++i) {
        QFile file(raw + "/" + name(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const ShootScan scan = scanShoot(m_dir->path() + "/shoot", "CR2");
    QCOMPARE(scan.pendingLines.size(), n);
    // One gone from each half, one replaced by another file of its name, one
    // grown, and a new file that changes the folder's order.
    QVERIFY(QFile::remove(raw + "/" + name(10)));
    QVERIFY(QFile::remove(raw + "/" + name(44000)));
    // Made before the old one goes, so it cannot be given the old number.
    writeAll(raw + "/replacement", "another file");
    QVERIFY(::rename(QFile::encodeName(raw + "/replacement").constData(),
                     QFile::encodeName(raw + "/" + name(30000)).constData()) == 0);
    writeAll(raw + "/" + name(20000), "grown");
    writeAll(raw + "/IMG_new.CR2", "new");

    RemovalRequest request(scan);
    request.plan(shownNames(scan.pendingLines));
    QCOMPARE(request.summary().fileCount, n - 3);
    QCOMPARE(request.summary().totalBytes, qint64(5));
    QHash<QString, Problem> failed;
    for (qsizetype i = 0; i < request.items().size(); ++i) {
        const RemovalItem &item = request.items()[i];
        if (item.failure.problem != Problem::None)
            failed.insert(request.lineOf(i), item.failure.problem);
        else
            QVERIFY(item.checked.kind == EntryKind::File);
    }
    const QHash<QString, Problem> expected{
        {name(10), Problem::Gone}, {name(44000), Problem::Gone}, {name(30000), Problem::Changed}};
    QCOMPARE(failed, expected);
}

void TestRemovalRequest::anotherCardInTheReader_data()
{
    QTest::addColumn<bool>("otherCard");
    QTest::addColumn<bool>("whileAsked"); // swapped after the click, during the confirmation
    QTest::newRow("a backup card with the same files") << true << false;
    QTest::newRow("the same card put back") << false << false;
    QTest::newRow("a backup card during the confirmation") << true << true;
}

// Card A is scanned; the user swaps it for a backup card B with the same
// names, sizes and times in the same reader: the same device, the same
// mount point, often the same mount id. Nothing on B moves. The same card
// put back is still the card that was scanned.
void TestRemovalRequest::anotherCardInTheReader()
{
    QFETCH(bool, otherCard);
    QFETCH(bool, whileAsked);
    const QString base = QDir(m_dir->path()).canonicalPath();
    const QString card = base + "/card";
    QVERIFY(QDir().mkpath(card));
    auto makeCard = [&](const QString &image, const QString &serial) {
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly));
        QVERIFY(img.resize(32 << 20));
        img.close();
        if (quietly("mkfs.exfat", {"-q", image}) != 0 && quietly("mkfs.exfat", {image}) != 0)
            QSKIP("mkfs.exfat is missing (exfatprogs)");
        if (quietly("tune.exfat", {"-I", serial, image}) != 0)
            QSKIP("tune.exfat cannot set a serial here");
    };
    makeCard(base + "/a.img", "0x1111AAAA");
    makeCard(base + "/b.img", "0x2222BBBB");
    QProcess attach;
    attach.start("losetup", {"-f", "--show", base + "/a.img"});
    if (!attach.waitForFinished() || attach.exitCode() != 0)
        QSKIP("no loop device here (not root, or none left)");
    const QString reader = QString::fromUtf8(attach.readAllStandardOutput().trimmed());
    auto detach = qScopeGuard([&] {
        if (quietly("umount", {card}) != 0)
            quietly("umount", {"-l", card});
        quietly("losetup", {"-d", reader});
    });
    if (quietly("mount.exfat-fuse", {reader, card}) != 0)
        QSKIP("FUSE is refused here, or exfat-fuse is missing");

    // The same shoot on both cards, B a copy of A made before the cull.
    const QString shoot = card + "/DCIM/100CANON";
    auto fill = [&](bool culled) {
        QVERIFY(QDir().mkpath(shoot));
        for (int i = 1; i <= 6; ++i) {
            const QString name = QString("IMG_%1").arg(i);
            writeAll(shoot + "/" + name + ".CR2", name.toUtf8());
            setTime(shoot + "/" + name + ".CR2", 1700000000);
            if (!culled || i < 5)
                writeAll(shoot + "/" + name + ".JPG", "twin");
        }
    };
    auto swapTo = [&](const QString &image) {
        QCOMPARE(quietly("umount", {card}), 0);
        QCOMPARE(quietly("losetup", {"-d", reader}), 0);
        QCOMPARE(quietly("losetup", {reader, image}), 0);
        QCOMPARE(quietly("mount.exfat-fuse", {reader, card}), 0);
    };
    swapTo(base + "/b.img");
    fill(false);
    swapTo(base + "/a.img");
    fill(true);
    const ShootScan scan = scanShoot(shoot, "CR2");
    QStringList lines = shownNames(scan.pendingLines);
    lines.sort();
    QCOMPARE(lines, (QStringList{"IMG_5.CR2", "IMG_6.CR2"}));
    QCOMPARE(scan.raw.volume, QByteArray("serial 1111-AAAA"));

    // While asked, the request holds the card's folder open: the card is
    // pulled as a desktop unmounts it then (lazily), and the next one comes
    // up in a reader of its own at the same place.
    QString secondReader;
    auto detachSecond = qScopeGuard([&] {
        if (!secondReader.isEmpty()) {
            if (quietly("umount", {card}) != 0)
                quietly("umount", {"-l", card});
            quietly("losetup", {"-d", secondReader});
        }
    });
    auto pullAndInsert = [&](const QString &image) {
        QCOMPARE(quietly("umount", {"-l", card}), 0);
        QProcess next;
        next.start("losetup", {"-f", "--show", image});
        QVERIFY(next.waitForFinished() && next.exitCode() == 0);
        secondReader = QString::fromUtf8(next.readAllStandardOutput().trimmed());
        QCOMPARE(quietly("mount.exfat-fuse", {secondReader, card}), 0);
    };
    auto swap = [&] {
        if (whileAsked) {
            pullAndInsert(base + (otherCard ? "/b.img" : "/a.img"));
            if (QTest::currentTestFailed())
                return;
            if (otherCard) {
                for (const char *name : {"IMG_5.JPG", "IMG_6.JPG"})
                    QVERIFY(QFile::remove(shoot + "/" + name));
            }
        } else if (otherCard) {
            swapTo(base + "/b.img");
            for (const char *name : {"IMG_5.JPG", "IMG_6.JPG"})
                QVERIFY(QFile::remove(shoot + "/" + name));
        } else {
            swapTo(base + "/a.img");
        }
    };
    if (!whileAsked)
        swap();
    // A card not swapped as asked is no test of anything: stop before moving.
    if (QTest::currentTestFailed())
        return;
    RemovalRequest request(scan);
    request.plan(lines);
    if (whileAsked) {
        QCOMPARE(request.summary().fileCount, 2);
        swap();
        if (QTest::currentTestFailed())
            return;
        const bool ended = request.execute([](int, int) { return true; });
        QVERIFY(ended);
        QCOMPARE(request.movedCount(), 0);
        for (const RemovalItem &item : request.items())
            QCOMPARE(item.failure.problem, Problem::OtherVolume);
        QCOMPARE(QDir(shoot).entryList({"*.CR2"}, QDir::Files).size(), 6);
        return;
    }
    if (otherCard) {
        QCOMPARE(request.summary().fileCount, 0);
        for (const RemovalItem &item : request.items())
            QCOMPARE(item.failure.problem, Problem::OtherVolume);
        QVERIFY(!QFileInfo::exists(card + "/.Trash-" + QString::number(getuid())));
        QCOMPARE(QDir(shoot).entryList({"*.CR2"}, QDir::Files).size(), 6);
    } else {
        QCOMPARE(request.summary().fileCount, 2);
        QVERIFY(request.execute([](int, int) { return true; }));
        QCOMPARE(request.movedCount(), 2);
    }
}

void TestRemovalRequest::looksBehindTheList_data()
{
    QTest::addColumn<bool>("card");           // a card's rules: no lasting inode numbers
    QTest::addColumn<QString>("change");      // what happens after the looks
    QTest::addColumn<bool>("taken");          // the looks count at the click
    QTest::addColumn<QList<int>>("problems"); // of IMG_1.CR2 and IMG_2.CR2 at the click
    QTest::addColumn<qint64>("bytes");        // the confirmation's total
    QTest::addColumn<QStringList>("moved");
    const QStringList both{"IMG_1.CR2", "IMG_2.CR2"}, second{"IMG_2.CR2"};
    const int none = int(Problem::None), changed = int(Problem::Changed);
    const QList<int> fine{none, none};
    for (const bool card : {false, true}) {
        const char *rules = card ? " (card)" : "";
        QTest::addRow("unchanged%s", rules) << card << "" << true << fine << 15ll << both;
        // Looked at behind the list, counted as it was then; where only the
        // file's size and time tell it, the move's own last look refuses it.
        QTest::addRow("written to in place%s", rules)
            << card << "grow" << true << fine << 15ll << (card ? second : both);
        // A card's RAW folder that changed is not trusted at all.
        const QList<int> folderChanged{changed, changed};
        QTest::addRow("replaced under its name%s", rules)
            << card << "replace" << false << (card ? folderChanged : QList<int>{changed, none})
            << (card ? 0ll : 5ll) << (card ? QStringList() : second);
        QTest::addRow("removed%s", rules)
            << card << "remove" << false
            << (card ? folderChanged : QList<int>{int(Problem::Gone), none}) << (card ? 0ll : 5ll)
            << (card ? QStringList() : second);
        QTest::addRow("another file added%s", rules)
            << card << "add" << false << (card ? folderChanged : fine) << (card ? 0ll : 15ll)
            << (card ? QStringList() : both);
        // A change within the folder time's resolution would not show.
        QTest::addRow("folder changed just before the looks%s", rules)
            << card << "recent" << false << fine << 15ll << both;
        QTest::addRow("looks stopped%s", rules) << card << "stop" << false << fine << 15ll << both;
    }
}

// The files a scan listed are looked at while the user reads the list; the
// click takes those looks only while the RAW folder is as it was then.
void TestRemovalRequest::looksBehindTheList()
{
    QFETCH(bool, card);
    QFETCH(QString, change);
    QFETCH(bool, taken);
    QFETCH(QList<int>, problems);
    QFETCH(qint64, bytes);
    QFETCH(QStringList, moved);
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    const QString raw = shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    writeAll(raw + "/IMG_1.CR2", "0123456789");
    writeAll(raw + "/IMG_2.CR2", "01234");
    writeAll(shoot + "/IMG_3.JPG", "kept");
    if (change != "recent")
        setTime(raw, time(nullptr) - 60);
    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR2", !card));
    QCOMPARE(shownNames(scan->pendingLines), (QStringList{"IMG_1.CR2", "IMG_2.CR2"}));

    const auto looks = std::make_shared<ListedLooks>(scan);
    if (change == "stop")
        looks->stop();
    looks->run();
    QVERIFY(looks->waitEnded(std::chrono::milliseconds(0)));
    if (change == "grow") {
        QFile file(raw + "/IMG_1.CR2");
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("more bytes") == 10);
    } else if (change == "replace") {
        writeAll(raw + "/new", "another picture");
        QVERIFY(rename(QFile::encodeName(raw + "/new").constData(),
                       QFile::encodeName(raw + "/IMG_1.CR2").constData()) == 0);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(raw + "/IMG_1.CR2"));
    } else if (change == "add") {
        writeAll(raw + "/IMG_4.CR2", "new");
    }
    struct stat folder;
    QVERIFY(stat(QFile::encodeName(raw).constData(), &folder) == 0);
    QCOMPARE(looks->valid(folder) != nullptr, taken);

    RemovalRequest request(*scan);
    request.useLooks(looks);
    request.plan({"IMG_1.CR2", "IMG_2.CR2"});
    QCOMPARE(request.items().size(), 2);
    QCOMPARE((QList<int>{int(request.items()[0].failure.problem),
                         int(request.items()[1].failure.problem)}),
             problems);
    QCOMPARE(request.summary().totalBytes, bytes);
    QVERIFY(request.execute([](int, int) { return true; }));
    QStringList trashed = QDir(m_home->path() + "/.local/share/Trash/files").entryList(QDir::Files);
    trashed.sort();
    QCOMPARE(trashed, moved);
}

// A FAT card through FUSE whose server dies after three moves: the three are
// in the card's trash, every other file is told as on a card gone, and none
// is tried once the card stopped answering.
void TestRemovalRequest::cardServerDiesDuringTheMoves()
{
    const QString base = QDir(m_dir->path()).canonicalPath();
    FuseFatCard card;
    if (const QString why = card.mount(base + "/card.img", base + "/card", 16, "CARD");
        !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString shoot = base + "/card/DCIM/100CANON";
    QVERIFY(QDir().mkpath(shoot));
    QStringList lines;
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("IMG_%1.CR2").arg(i, 2, 10, QChar(u'0'));
        writeAll(shoot + "/" + name, name.toUtf8());
        lines.append(name);
    }
    const ShootScan scan = scanShoot(shoot, "CR2");
    QCOMPARE(scan.pendingLines.size(), 10);
    RemovalRequest request(scan);
    request.plan(lines);
    QCOMPARE(request.summary().fileCount, 10);
    int asked = 0;
    request.execute([&](int done, int) {
        ++asked;
        if (done == 3) {
            ::kill(card.serverPid(), SIGKILL);
            QTest::qWait(300);
        }
        return true;
    });
    QCOMPARE(request.movedCount(), 3);
    int gone = 0;
    for (const RemovalItem &item : request.items()) {
        if (!item.moved) {
            QCOMPARE(item.failure.problem, Problem::VolumeGone);
            ++gone;
        }
    }
    QCOMPARE(gone, 7);
    // Asked before each of the four files tried and once at the end; not for the other six.
    QCOMPARE(asked, 5);
}

void TestRemovalRequest::partialListingMovesNothing_data()
{
    QTest::addColumn<bool>("beside");     // the RAW files share the JPG folder
    QTest::addColumn<bool>("cardRules");  // inode numbers not trusted, as on a card
    QTest::addColumn<QString>("failing"); // "jpg" or "raw": the folder whose reading fails
    QTest::addColumn<QString>("when");    // "plan" (at the click) or "execute" (before the moves)
    for (const bool cardRules : {false, true}) {
        const char *rules = cardRules ? "card" : "disk";
        for (const char *when : {"plan", "execute"}) {
            QTest::addRow("%s, RAW subfolder, JPG folder fails at %s", rules, when)
                << false << cardRules << "jpg" << when;
            QTest::addRow("%s, camera folder fails at %s", rules, when)
                << true << cardRules << "jpg" << when;
        }
    }
    // Where numbers last, the click reads the RAW folder again.
    QTest::addRow("disk, RAW folder fails at plan") << false << false << "raw"
                                                    << "plan";
}

// A folder read that fails part-way lists fewer JPGs: their RAW files would
// look culled. Nothing may move on such a read, whichever read it is.
void TestRemovalRequest::partialListingMovesNothing()
{
    QFETCH(bool, beside);
    QFETCH(bool, cardRules);
    QFETCH(QString, failing);
    QFETCH(QString, when);
    if (!ReaddirFault::available())
        QSKIP("the fault injector is not preloaded (run through CTest)");
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    const QString raw = beside ? shoot : shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    for (int i = 1; i <= 6; ++i) {
        writeAll(raw + QStringLiteral("/IMG_%1.CR2").arg(i), "raw");
        if (i > 2)
            writeAll(shoot + QStringLiteral("/IMG_%1.JPG").arg(i), "jpg");
    }
    const ShootScan scan = scanShoot(shoot, "CR2", !cardRules);
    QCOMPARE(shownNames(scan.pendingLines), (QStringList{"IMG_1.CR2", "IMG_2.CR2"}));

    // A typed line for a kept file too: with its JPG unread it would go unasked.
    const QStringList lines{"IMG_1.CR2", "IMG_2.CR2", "IMG_5.CR2"};
    const QString failingFolder = failing == "jpg" ? shoot : raw;
    RemovalRequest request(scan);
    std::optional<ReaddirFault> fault;
    if (when == "plan")
        fault.emplace(failingFolder, 3);
    request.plan(lines);
    if (when == "plan") {
        QCOMPARE(request.summary().fileCount, 0);
        for (const RemovalItem &item : request.items()) {
            QCOMPARE(item.failure.problem, Problem::ListingFailed);
            QCOMPARE(item.failure.error, EIO);
        }
    } else {
        QCOMPARE(request.summary().fileCount, 3);
        fault.emplace(failingFolder, 3);
    }
    request.execute([](int, int) { return true; });
    fault.reset();
    QCOMPARE(request.movedCount(), 0);
    for (const RemovalItem &item : request.items())
        QCOMPARE(item.failure.problem, Problem::ListingFailed);
    for (int i = 1; i <= 6; ++i)
        QVERIFY(QFileInfo::exists(raw + QStringLiteral("/IMG_%1.CR2").arg(i)));
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
}

void TestRemovalRequest::shotWithoutAJpg_data()
{
    QTest::addColumn<bool>("looks");     // the looks behind the list ran first
    QTest::addColumn<QString>("change"); // after the looks
    QTest::addColumn<bool>("keep");      // the user did not ask for the RAW-only ones
    QTest::addColumn<QStringList>("rawOnly");
    QTest::addColumn<QStringList>("moved");
    const QStringList c{"C.CR3"}, bcd{"B.CR3", "C.CR3", "C.xmp", "D.CR3"};
    for (const bool looks : {false, true}) {
        const char *how = looks ? ", from the looks" : ", read at the click";
        QTest::addRow("kept unless asked%s", how)
            << looks << "" << true << c << QStringList{"B.CR3", "D.CR3"};
        QTest::addRow("asked for too%s", how) << looks << "" << false << c << bcd;
    }
    // A file rewritten since the looks is read again. (The looks themselves
    // are not taken: the folder had changed just before them.)
    QTest::newRow("rewritten since the looks") << true << "rewrite" << true << QStringList{"D.CR3"}
                                               << QStringList{"B.CR3", "C.CR3", "C.xmp"};
}

// B was shot as CR3+JPEG and its JPG culled, C as CR3 alone (with its .xmp),
// D's note cannot be read: B and D go; C stays with its sidecar unless asked for.
void TestRemovalRequest::shotWithoutAJpg()
{
    QFETCH(bool, looks);
    QFETCH(QString, change);
    QFETCH(bool, keep);
    QFETCH(QStringList, rawOnly);
    QFETCH(QStringList, moved);
    const QByteArray cr3 = readAll(QFINDTESTDATA("data/Canon-R6-pruned.CR3"));
    const QByteArray withJpg = withCanonRecordMode(cr3, 13);
    QVERIFY(!withJpg.isEmpty());
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    const QString raw = shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    writeAll(shoot + "/A.JPG", "twin");
    writeAll(raw + "/A.CR3", withJpg);
    writeAll(raw + "/B.CR3", withJpg);
    writeAll(raw + "/C.CR3", cr3);
    writeAll(raw + "/C.xmp", "<x:xmpmeta/>");
    writeAll(raw + "/D.CR3", "no note to read");
    if (change.isEmpty())
        setTime(raw, time(nullptr) - 60);
    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR3"));
    QCOMPARE(shownNames(scan->pendingLines), (QStringList{"B.CR3", "C.CR3", "D.CR3"}));

    RemovalRequest request(*scan);
    if (looks) {
        const auto listed = std::make_shared<ListedLooks>(scan);
        listed->run();
        QVERIFY(listed->noted());
        QCOMPARE(originsOf(*listed), (QList<int>{int(ShotOrigin::WithJpg), int(ShotOrigin::RawOnly),
                                                 int(ShotOrigin::Unknown)}));
        request.useLooks(listed);
    }
    if (change == "rewrite") {
        writeAll(raw + "/C.CR3", withJpg);
        writeAll(raw + "/D.CR3", cr3);
        // Later than any time the looks saw, whatever the clock's grain.
        setTime(raw + "/C.CR3", time(nullptr) + 5);
        setTime(raw + "/D.CR3", time(nullptr) + 5);
    }
    request.plan({"B.CR3", "C.CR3", "D.CR3"});
    QStringList saidRawOnly;
    for (qsizetype i = 0; i < 3; ++i) {
        if (request.items()[i].rawOnly)
            saidRawOnly.append(request.lineOf(i));
    }
    QCOMPARE(saidRawOnly, rawOnly);
    const RemovalSummary summary = request.summary();
    QCOMPARE(summary.fileCount, 3);
    QCOMPARE(summary.rawOnlyCount, 1);
    QCOMPARE(summary.rawOnlySidecarCount, change.isEmpty() ? 1 : 0);
    if (keep)
        request.keepRawOnly();
    QVERIFY(request.execute([](int, int) { return true; }));
    QStringList trashed = QDir(m_home->path() + "/.local/share/Trash/files").entryList(QDir::Files);
    trashed.sort();
    QCOMPARE(trashed, moved);
    for (qsizetype i = 0; i < 3; ++i) {
        const bool kept = keep && rawOnly.contains(request.lineOf(i));
        QCOMPARE(request.items()[i].failure.problem == Problem::ShotRawOnly, kept);
        QCOMPARE(QFile::exists(raw + '/' + request.lineOf(i)), kept);
    }
}

void TestRemovalRequest::shotWithoutAJpgOnACardThatForgets_data()
{
    QTest::addColumn<QString>("first"); // what read the notes before the click
    QTest::newRow("read at the click") << "";
    QTest::newRow("from the looks") << "looks";
    QTest::newRow("as typed lines are looked at") << "typed";
}

// On a FAT card through FUSE, the kernel forgets each file just before it is
// opened to read how it was shot, and forgets them all once more between the
// question and the moves: each comes back with another inode number every
// time. Still B (shot with a JPG, culled) goes and C (shot alone) is kept, as
// asked: a file read just after it was looked at is the one looked at.
void TestRemovalRequest::shotWithoutAJpgOnACardThatForgets()
{
    QFETCH(QString, first);
    if (!ForgetBeforeOpen::available())
        QSKIP("the fault injector is not preloaded (run through CTest)");
    QFile dropCaches("/proc/sys/vm/drop_caches");
    if (!dropCaches.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("the kernel's caches cannot be dropped here (not root)");
    const QByteArray cr3 = readAll(QFINDTESTDATA("data/Canon-R6-pruned.CR3"));
    const QByteArray withJpg = withCanonRecordMode(cr3, 13);
    QVERIFY(!withJpg.isEmpty());
    const QString base = QDir(m_dir->path()).canonicalPath();
    FuseFatCard card;
    if (const QString why = card.mount(base + "/card.img", base + "/card", 16, "EOS_DIGITAL");
        !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString shoot = base + "/card/DCIM/100CANON";
    QVERIFY(QDir().mkpath(shoot));
    writeAll(shoot + "/A.JPG", "twin");
    writeAll(shoot + "/A.CR3", withJpg);
    writeAll(shoot + "/B.CR3", withJpg);
    writeAll(shoot + "/C.CR3", cr3);
    setTime(shoot, time(nullptr) - 60);
    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR3"));
    QVERIFY(!scan->raw.rules.lastingInodes);
    QCOMPARE(shownNames(scan->pendingLines), (QStringList{"B.CR3", "C.CR3"}));

    const ForgetBeforeOpen forgetting(shoot);
    RemovalRequest request(*scan);
    if (first == "looks") {
        const auto listed = std::make_shared<ListedLooks>(scan);
        listed->run();
        QVERIFY(listed->noted());
        QCOMPARE(originsOf(*listed),
                 (QList<int>{int(ShotOrigin::WithJpg), int(ShotOrigin::RawOnly)}));
        request.useLooks(listed);
    } else if (first == "typed") {
        QCOMPARE(readShotOriginsNow(QFile::encodeName(shoot), {"B.CR3", "C.CR3"}),
                 (QList<ShotOrigin>{ShotOrigin::WithJpg, ShotOrigin::RawOnly}));
    }
    request.plan({"B.CR3", "C.CR3"});
    QCOMPARE(request.summary().fileCount, 2);
    QCOMPARE(request.summary().rawOnlyCount, 1);
    QVERIFY(request.items()[1].rawOnly);
    request.keepRawOnly();
    QCOMPARE(dropCaches.write("2"), 1);
    QVERIFY(request.execute([](int, int) { return true; }));
    QVERIFY2(request.items()[0].moved,
             qPrintable(QString::number(int(request.items()[0].failure.problem))));
    QCOMPARE(request.items()[1].failure.problem, Problem::ShotRawOnly);
    QCOMPARE(
        QDir(base + "/card/.Trash-" + QString::number(getuid()) + "/files").entryList(QDir::Files),
        QStringList{"B.CR3"});
    QVERIFY(QFile::exists(shoot + "/C.CR3"));
}

void TestRemovalRequest::rewrittenInPlaceAfterTheQuestion_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("moved");
    QTest::newRow("the RAW-only ones kept: read again, kept") << true << false;
    QTest::newRow("asked for: it goes") << false << true;
}

// A file shot with a JPG, copied over in place (same inode) by one shot
// without, between the question and the move: read again before it goes.
void TestRemovalRequest::rewrittenInPlaceAfterTheQuestion()
{
    QFETCH(bool, keep);
    QFETCH(bool, moved);
    const QByteArray cr3 = readAll(QFINDTESTDATA("data/Canon-R6-pruned.CR3"));
    const QByteArray withJpg = withCanonRecordMode(cr3, 13);
    const QString shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
    const QString raw = shoot + "/RAW";
    QVERIFY(QDir().mkpath(raw));
    writeAll(shoot + "/A.JPG", "twin");
    writeAll(raw + "/C.CR3", withJpg);
    setTime(raw + "/C.CR3", time(nullptr) - 60);
    setTime(raw, time(nullptr) - 60);
    const auto scan = std::make_shared<ShootScan>(scanShoot(shoot, "CR3"));
    const auto looks = std::make_shared<ListedLooks>(scan);
    looks->run();
    RemovalRequest request(*scan);
    request.useLooks(looks);
    request.plan({"C.CR3"});
    QCOMPARE(request.summary().rawOnlyCount, 0);
    QFile file(raw + "/C.CR3");
    QVERIFY(file.open(QIODevice::ReadWrite)); // in place: no new inode, the folder unchanged
    QCOMPARE(file.write(cr3), cr3.size());
    file.close();
    if (keep)
        request.keepRawOnly();
    QVERIFY(request.execute([](int, int) { return true; }));
    QCOMPARE(request.items()[0].moved, moved);
    QCOMPARE(request.items()[0].failure.problem, moved ? Problem::None : Problem::ShotRawOnly);
    QCOMPARE(QFile::exists(raw + "/C.CR3"), !moved);
}

QTEST_GUILESS_MAIN(TestRemovalRequest)
#include "tst_removalrequest.moc"
