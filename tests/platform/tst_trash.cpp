// SPDX-License-Identifier: GPL-3.0-or-later
#include "trash.h"
#include "trashpath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "testfiles.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Uses stat(), which follows links, so a link gives the device of its target. A path that cannot
// be read gives dev_t(-1), and two such paths compare equal, so check that a path exists before
// relying on a match.
dev_t deviceOf(const QString &path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// What went wrong, for a failed check's message.
QByteArray why(const TrashOutcome &outcome)
{
    // The problem is printed as the number of its enum value, so look it up in Problem when
    // reading a failed run.
    return "problem " + QByteArray::number(int(outcome.failure.problem)) + ", errno " +
           QByteArray::number(outcome.failure.error) + " at " + outcome.failure.path;
}

// The suffix goes after the whole trashed name, extension included: IMG_1.CR2 is recorded in
// info/IMG_1.CR2.trashinfo.
QString infoPath(const QString &trash, const QString &name)
{
    return trash + "/info/" + name + ".trashinfo";
}

} // namespace

// Qt Test calls init() before each test function, and again for each row of its _data() function,
// so no row sees the folders or the trash that another row left behind.
class TestTrash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void percentEncoding_data();
    void percentEncoding();
    void numberedNames_data();
    void numberedNames();
    void homeTrashIsMadeWhenMissing();
    void infoFile_data();
    void infoFile();
    void clashKeepsExtensionAndOverwritesNothing();
    void vanishedFileReportedRestGoOn();
    void otherErrorsFailAtOnce_data();
    void otherErrorsFailAtOnce();
    void volumeTrash_data();
    void volumeTrash();
    void trashSwappedBeforeTheMove_data();
    void trashSwappedBeforeTheMove();
    void trashCliListsAndRestores();
    void findingChangesNothing();
    void homeTrashFaults_data();
    void homeTrashFaults();
    void homeIsALink_data();
    void homeIsALink();
    void homeFromThePasswordDatabase_data();
    void homeFromThePasswordDatabase();
    void bindMountUsesItsOwnTrash();
    void longNamesTakeAShorterTrashName_data();
    void longNamesTakeAShorterTrashName();
    void namesTakenAreNotTriedAgain_data();
    void namesTakenAreNotTriedAgain();

private:
    // Replaced by each init(); dropping the old QTemporaryDir deletes its folder with all that was
    // trashed into it.
    std::unique_ptr<QTemporaryDir> m_home;
    // Holds the files to be trashed. It must share a device with m_home, or they would not belong
    // in the home trash.
    std::unique_ptr<QTemporaryDir> m_shoot;
    // Only a path: init() does not make the folder, and tests that need it there build it
    // themselves.
    QString m_trash;
};

void TestTrash::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_shoot = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_shoot->isValid());
    // Both variables are set before anything looks for a trash, so the user's real one stays out
    // of reach. Tests that change them need no care for later tests, as each init() sets them
    // again.
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + "/.local/share"));
    m_trash = m_home->path() + "/.local/share/Trash";
    // Stops here if the trash would be looked for anywhere but under the temporary home. A failure
    // in init() keeps the test function from running, so nothing is moved by then.
    QCOMPARE(homeTrashPath(), QFile::encodeName(m_trash));
    if (deviceOf(m_home->path()) != deviceOf(m_shoot->path()))
        QSKIP("the temporary folders are not on one device here");
}

void TestTrash::percentEncoding_data()
{
    // Paths are bytes, not QString, because a file name need not be valid text; the "raw byte" row
    // could not be written as a QString.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << QByteArray("/a/B-9._~") << QByteArray("/a/B-9._~");
    QTest::newRow("blank") << QByteArray("/a b") << QByteArray("/a%20b");
    // The input already looks encoded, but its percent sign is an ordinary character of the name.
    // It becomes %25 and the digits after it stay, so "50%25" gives "50%2525" and decoding once
    // returns the true name.
    QTest::newRow("percent") << QByteArray("/50%25") << QByteArray("/50%2525");
    // Each byte is encoded on its own: two characters of three UTF-8 bytes each give six escapes.
    // The slash stays as it is.
    QTest::newRow("utf-8") << QByteArray("/婚礼") << QByteArray("/%E5%A9%9A%E7%A4%BC");
    QTest::newRow("newline") << QByteArray("/a\nb") << QByteArray("/a%0Ab");
    QTest::newRow("raw byte") << QByteArray("/\xff") << QByteArray("/%FF");
}

void TestTrash::percentEncoding()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, encoded);
    QCOMPARE(percentEncodePath(path), encoded);
}

void TestTrash::numberedNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QByteArray>("result");
    // Attempts count from 1, and the first one is the plain name.
    QTest::newRow("first") << QByteArray("IMG_2.CR2") << 1 << QByteArray("IMG_2.CR2");
    QTest::newRow("second") << QByteArray("IMG_2.CR2") << 2 << QByteArray("IMG_2.2.CR2");
    QTest::newRow("third") << QByteArray("IMG_2.CR2") << 3 << QByteArray("IMG_2.3.CR2");
    // The number goes before the last dot only: "a.b" + ".2" + ".NEF".
    QTest::newRow("two dots") << QByteArray("a.b.NEF") << 2 << QByteArray("a.b.2.NEF");
    QTest::newRow("no extension") << QByteArray("README") << 2 << QByteArray("README.2");
    // A dot at the very start does not begin an extension, so the number goes at the end and the
    // name stays hidden: ".CR2.2", not ".2.CR2".
    QTest::newRow("hidden") << QByteArray(".CR2") << 2 << QByteArray(".CR2.2");
}

void TestTrash::numberedNames()
{
    QFETCH(QByteArray, name);
    QFETCH(int, attempt);
    QFETCH(QByteArray, result);
    QCOMPARE(numberedTrashName(name, attempt), result);
}

void TestTrash::homeTrashIsMadeWhenMissing()
{
    // Makes sure the test starts without a trash; otherwise the permissions checked below would be
    // those of folders made by someone else.
    QVERIFY(!QFileInfo::exists(m_trash));
    const QString file = m_shoot->path() + "/IMG_1.CR2";
    writeAll(file, "raw bytes");
    TrashRequest request;
    const TrashOutcome outcome = trashPath(request, QFile::encodeName(file));
    QVERIFY2(outcome.moved, why(outcome).constData());
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(readAll(m_trash + "/files/IMG_1.CR2"), QByteArray("raw bytes"));
    QVERIFY(QFileInfo::exists(infoPath(m_trash, "IMG_1.CR2")));
    for (const QString &folder :
         {m_home->path() + "/.local", m_trash, m_trash + "/files", m_trash + "/info"}) {
        QFileInfo info(folder);
        QVERIFY2(info.isDir(), qPrintable(folder));
        // Qt's permission flags use one hex digit for each class of user, so the mask is hex, not
        // octal: 0x0070 covers the group and 0x0007 the others.
        QCOMPARE(info.permissions() & 0x0077,
                 QFileDevice::Permissions()); // nothing for group or others
    }
}

void TestTrash::infoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encodedName");
    // The first column is the name on disk, which the trash also uses unchanged for its own file;
    // only the Path line in the record is encoded.
    QTest::newRow("blank") << "a b.CR2" << QByteArray("a%20b.CR2");
    QTest::newRow("percent") << "50%25 crop.CR2" << QByteArray("50%2525%20crop.CR2");
    QTest::newRow("chinese") << "婚礼.CR2" << QByteArray("%E5%A9%9A%E7%A4%BC.CR2");
    QTest::newRow("newline") << "a\nb.CR2" << QByteArray("a%0Ab.CR2");
}

void TestTrash::infoFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, encodedName);
    const QString file = m_shoot->path() + "/" + name;
    writeAll(file, "x");
    // One second is taken off because the record holds whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TrashOutcome outcome = trashPath(QFile::encodeName(file));
    QVERIFY2(outcome.moved, why(outcome).constData());

    const QList<QByteArray> lines = readAll(infoPath(m_trash, name)).split('\n');
    // Split at line ends, three ended lines leave an empty fourth part. This also catches a raw
    // line break in Path: "a\nb.CR2" written as it is would make five parts.
    QCOMPARE(lines.size(), 4); // three lines and the final line end
    QCOMPARE(lines[0], QByteArray("[Trash Info]"));
    // The record names the folder with links resolved, so the expected path has to be resolved
    // too, in case the temporary folder is reached through a link.
    const QByteArray folder =
        percentEncodePath(QFile::encodeName(QDir(m_shoot->path()).canonicalPath()));
    QCOMPARE(lines[1], "Path=" + folder + "/" + encodedName);
    QVERIFY(lines[2].startsWith("DeletionDate="));
    // 13 is the length of "DeletionDate=".
    const QByteArray date = lines[2].mid(13);
    // Exactly seconds, with no fraction and no zone suffix; the pattern is tied to both ends so
    // that extra text fails.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                 .match(QString::fromLatin1(date))
                 .hasMatch(),
             date.constData());
    // Local time, now; the clocks of these machines are at times stepped, so
    // "now" is taken loosely.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
    // Five minutes either way still tells local time from UTC where the two differ: one hour off
    // would be 3600 seconds. On a machine running on UTC both look the same.
    QVERIFY2(qAbs(when.secsTo(before)) < 300, date.constData());
}

// Trashes three files of the same name from three folders. The first keeps IMG_2.CR2 and the
// second becomes IMG_2.2.CR2. For the third, number 3 is free in info/ but taken by the stray file
// in files/, so it must end up as IMG_2.4.CR2.
void TestTrash::clashKeepsExtensionAndOverwritesNothing()
{
    // A file left in files/ without its info file must not be overwritten either.
    QVERIFY(QDir().mkpath(m_trash + "/files"));
    QVERIFY(QDir().mkpath(m_trash + "/info"));
    writeAll(m_trash + "/files/IMG_2.3.CR2", "stray");

    // One request serves all three moves, so whatever it keeps between files is tested as well.
    TrashRequest request;
    QStringList trashedAs;
    for (int i = 1; i <= 3; ++i) {
        const QString folder = m_shoot->path() + QString("/day%1").arg(i);
        QVERIFY(QDir().mkpath(folder));
        writeAll(folder + "/IMG_2.CR2", QByteArray::number(i));
        const TrashOutcome outcome = trashPath(request, QFile::encodeName(folder + "/IMG_2.CR2"));
        QVERIFY2(outcome.moved, why(outcome).constData());
        trashedAs.append(QFile::decodeName(outcome.trashedName));
    }
    QCOMPARE(trashedAs, (QStringList{"IMG_2.CR2", "IMG_2.2.CR2", "IMG_2.4.CR2"}));
    QCOMPARE(readAll(m_trash + "/files/IMG_2.CR2"), QByteArray("1"));
    QCOMPARE(readAll(m_trash + "/files/IMG_2.2.CR2"), QByteArray("2"));
    QCOMPARE(readAll(m_trash + "/files/IMG_2.3.CR2"), QByteArray("stray"));
    QCOMPARE(readAll(m_trash + "/files/IMG_2.4.CR2"), QByteArray("3"));
    // Passing over number 3 must not leave a record behind, or the stray file would seem to have
    // come from day3.
    QVERIFY(!QFileInfo::exists(infoPath(m_trash, "IMG_2.3.CR2")));
    // The original folder in the record shows that the entry belongs to the third file and not to
    // one of its namesakes.
    QVERIFY(readAll(infoPath(m_trash, "IMG_2.4.CR2")).contains("/day3/IMG_2.CR2"));
}

void TestTrash::vanishedFileReportedRestGoOn()
{
    // b is never written, which to trashPath() looks the same as a file that was deleted after it
    // was chosen.
    const QString a = m_shoot->path() + "/a.CR2", b = m_shoot->path() + "/b.CR2",
                  c = m_shoot->path() + "/c.CR2";
    writeAll(a, "a");
    writeAll(c, "c");
    TrashRequest request;
    QVERIFY(trashPath(request, QFile::encodeName(a)).moved);
    const TrashOutcome missing = trashPath(request, QFile::encodeName(b));
    QVERIFY(!missing.moved);
    QCOMPARE(missing.failure.problem, Problem::Gone);
    // The same request must still work after a failure: one missing file may not stop the rest of
    // a batch.
    QVERIFY(trashPath(request, QFile::encodeName(c)).moved);
    // entryList() sorts by name, so comparing with a fixed list does not depend on the order of
    // the file system.
    QCOMPARE(QDir(m_trash + "/files").entryList(QDir::Files), (QStringList{"a.CR2", "c.CR2"}));
    // No record for b may remain; it would list an entry with no file behind it.
    QCOMPARE(QDir(m_trash + "/info").entryList(QDir::Files),
             (QStringList{"a.CR2.trashinfo", "c.CR2.trashinfo"}));
}

void TestTrash::otherErrorsFailAtOnce_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("info is a file") << "info file";
    QTest::newRow("info is a link") << "info link";
}

void TestTrash::otherErrorsFailAtOnce()
{
    QFETCH(QString, setup);
    // Tests run as root, where a read-only info/ would not stop a write: these
    // set-ups fail for every user. None may retry without end or lose the file.
    QString name = "IMG_9.CR2";
    if (setup == "info file") {
        // files/ is made in both set-ups, so that info/ is the only thing wrong with the trash.
        QVERIFY(QDir().mkpath(m_trash + "/files"));
        writeAll(m_trash + "/info", "not a folder");
    } else if (setup == "info link") {
        QVERIFY(QDir().mkpath(m_trash + "/files"));
        QVERIFY(QDir().mkpath(m_home->path() + "/elsewhere"));
        // The link leads to a real, empty, writable folder. Following it would work without any
        // error, so only a deliberate refusal passes this row.
        QVERIFY(QFile::link(m_home->path() + "/elsewhere", m_trash + "/info"));
    }
    const QString file = m_shoot->path() + "/" + name;
    writeAll(file, "keep me");

    const TrashOutcome outcome = trashPath(QFile::encodeName(file));
    QVERIFY(!outcome.moved);
    QVERIFY(outcome.failure.problem != Problem::None);
    QCOMPARE(readAll(file), QByteArray("keep me"));
    // Nothing was written through the link. In the "info file" row the folder was never made, and
    // QDir::isEmpty() is true for a folder that does not exist.
    QVERIFY(QDir(m_home->path() + "/elsewhere").isEmpty());
}

// A second volume: /dev/shm is a tmpfs, another device than the temporary home.
void TestTrash::volumeTrash_data()
{
    // Tells volumeTrash() which of its set-up branches to run; an empty text runs none and leaves
    // the volume without a trash.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("used"); // the trash folder under /dev/shm, or "" for none
    const QString uid = QString::number(getuid());
    QTest::newRow("none yet: .Trash-uid made") << ""
                                               << ".Trash-" + uid;
    QTest::newRow("sticky .Trash: .Trash/uid") << "sticky"
                                               << ".Trash/" + uid;
    // A shared .Trash that does not qualify is passed over, not an error: the file still goes to
    // the user's own folder beside it.
    QTest::newRow(".Trash not sticky: refused") << "not sticky"
                                                << ".Trash-" + uid;
    QTest::newRow(".Trash a link: refused") << "link"
                                            << ".Trash-" + uid;
    // There is nothing further to fall back on after .Trash-uid, so here the file has to stay
    // where it is.
    QTest::newRow(".Trash-uid a link: no trash") << "own link"
                                                 << "";
}

void TestTrash::volumeTrash()
{
    QFETCH(QString, setup);
    QFETCH(QString, used);
    const QString volume = "/dev/shm";
    const QString uid = QString::number(getuid());
    // Three things are needed: the folder exists, it is on another device than the home (else the
    // home trash would be right), and it differs from its parent, which makes it the top of a
    // volume, where volume trashes live.
    if (!QFileInfo(volume).isDir() || deviceOf(volume) == deviceOf(m_home->path()) ||
        deviceOf(volume) == deviceOf(volume + "/.."))
        QSKIP("/dev/shm is no separate volume here");
    const QStringList ours{volume + "/.Trash", volume + "/.Trash-" + uid};
    // exists() follows links and is false for one that leads nowhere, so links are asked about
    // separately.
    for (const QString &path : ours) {
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            QSKIP("/dev/shm already holds a trash; not touching it");
    }
    // Set up only after the check above has found both paths free, so it removes nothing but what
    // this test made. A link is removed as a link, since going through it would empty the folder
    // it leads to.
    auto cleanUp = qScopeGuard([&] {
        for (const QString &path : ours) {
            if (QFileInfo(path).isSymLink())
                QFile::remove(path);
            else
                QDir(path).removeRecursively();
        }
    });
    QTemporaryDir shoot(volume + "/vantorel-test-XXXXXX");
    QTemporaryDir target(volume + "/vantorel-target-XXXXXX");
    QVERIFY(shoot.isValid() && target.isValid());

    if (setup == "sticky" || setup == "not sticky") {
        QVERIFY(QDir().mkdir(volume + "/.Trash"));
        // The mode is set with chmod() after the folder is made, because the umask can take bits
        // from a mode given at creation but not from chmod().
        QVERIFY(chmod(QFile::encodeName(volume + "/.Trash").constData(),
                      setup == "sticky" ? 01777 : 0777) == 0);
    } else if (setup == "link") {
        // The target has the very mode a shared trash needs, so being a link is the only ground
        // left for refusing it.
        QVERIFY(chmod(QFile::encodeName(target.path()).constData(), 01777) == 0);
        QVERIFY(QFile::link(target.path(), volume + "/.Trash"));
    } else if (setup == "own link") {
        QVERIFY(QFile::link(target.path(), volume + "/.Trash-" + uid));
    }

    const QString file = shoot.path() + "/婚礼 1.CR2";
    writeAll(file, "card data");
    const TrashOutcome outcome = trashPath(QFile::encodeName(file));
    QVERIFY(QDir(target.path()).isEmpty());                     // nothing ever goes through a link
    QVERIFY(!QFileInfo::exists(m_trash + "/files/婚礼 1.CR2")); // never the home trash
    if (used.isEmpty()) {
        QVERIFY(!outcome.moved);
        QVERIFY2(outcome.failure.problem == Problem::NoVolumeTrash, why(outcome).constData());
        // A refused move must leave the file whole in its place.
        QCOMPARE(readAll(file), QByteArray("card data"));
        return;
    }
    QVERIFY2(outcome.moved, why(outcome).constData());
    const QString trash = volume + "/" + used;
    QCOMPARE(readAll(trash + "/files/婚礼 1.CR2"), QByteArray("card data"));
    // On a volume, Path is relative to the volume's top, not a full path, so that the record still
    // holds when the card is mounted elsewhere. Here it is the temporary folder's own name, then
    // the encoded file name.
    const QByteArray relative =
        percentEncodePath(QFile::encodeName(QDir(shoot.path()).dirName() + "/婚礼 1.CR2"));
    QVERIFY(readAll(infoPath(trash, "婚礼 1.CR2")).contains("\nPath=" + relative + "\n"));
    // When the file went to .Trash-uid, the shared folder that was passed over must not have
    // gained a subfolder on the way.
    if (used.startsWith(".Trash-"))
        QVERIFY(!QFileInfo::exists(volume + "/.Trash/" + uid));
}

void TestTrash::trashSwappedBeforeTheMove_data()
{
    // The two "left alone" rows are the control: they show that the set-up itself allows a move,
    // so the refusals in the other rows come from the swap.
    QTest::addColumn<QString>("found"); // the trash when it was located: "shared" or "own"
    QTest::addColumn<QString>("swap");  // what takes its place before the move
    QTest::addColumn<bool>("moved");
    QTest::newRow("shared, left alone") << "shared"
                                        << "" << true;
    QTest::newRow("own, left alone") << "own"
                                     << "" << true;
    QTest::newRow(".Trash: a link on the volume") << "shared"
                                                  << "link on the volume" << false;
    QTest::newRow(".Trash: a link to another volume") << "shared"
                                                      << "link elsewhere" << false;
    QTest::newRow(".Trash: a folder without the sticky bit") << "shared"
                                                             << "not sticky" << false;
    QTest::newRow(".Trash/uid: a link on the volume") << "shared"
                                                      << "uid link" << false;
    QTest::newRow(".Trash-uid: a link on the volume") << "own"
                                                      << "link on the volume" << false;
    QTest::newRow(".Trash-uid: a link to another volume") << "own"
                                                          << "link elsewhere" << false;
}

// Between finding a card's trash and the move (while the confirmation is
// open), another user swaps the trash for a link or another folder. The
// file moves only into the trash as found; nothing is made or moved
// through the swap, on the volume or outside it.
void TestTrash::trashSwappedBeforeTheMove()
{
    QFETCH(QString, found);
    QFETCH(QString, swap);
    QFETCH(bool, moved);
    // The tmpfs gets mounted on this folder, while "elsewhere" stays outside it. That gives one
    // link target on the card's own device and one on another.
    const QString volume = m_shoot->path() + "/card";
    const QString elsewhere = m_shoot->path() + "/elsewhere";
    QVERIFY(QDir().mkpath(volume) && QDir().mkpath(elsewhere));
    // Mounting usually needs root. execute() returns a negative number when the program cannot be
    // started, so a missing mount command also skips the test.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "card", volume}) != 0)
        QSKIP("mounting a tmpfs was refused here");
    // The lazy unmount detaches the card even if something still has it open, so that the
    // temporary folder around it can be deleted later.
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", volume}); });
    const QString uid = QString::number(getuid());
    const QString evil = volume + "/evil";
    QVERIFY(QDir().mkpath(volume + "/DCIM") && QDir().mkpath(evil));
    // Both link targets are writable and sticky, like a proper shared trash, so their mode gives
    // no reason to refuse them.
    QVERIFY(chmod(QFile::encodeName(evil).constData(), 01777) == 0);
    QVERIFY(chmod(QFile::encodeName(elsewhere).constData(), 01777) == 0);
    const QString shared = volume + "/.Trash";
    if (found == "shared") {
        QVERIFY(QDir().mkdir(shared));
        QVERIFY(chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    }
    writeAll(volume + "/DCIM/IMG_1.CR2", "card data");

    const QByteArray folder = QFile::encodeName(volume + "/DCIM");
    // The folder stays open from locate() to move(), and both calls get the same descriptor; only
    // the trash changes in between.
    const int folderFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folderFd >= 0);
    auto closeFolder = qScopeGuard([&] { close(folderFd); });
    TrashRequest request;
    // The first half of what trashPath() does in one go. Taking it apart leaves room for the swap
    // between finding the place and using it.
    const TrashPlace place = request.locate(folderFd, folder);
    QVERIFY(place.usable);
    QCOMPARE(place.shared, found == "shared");

    const QString trash = found == "shared" ? shared : volume + "/.Trash-" + uid;
    auto replaceWithLink = [&](const QString &path, const QString &target) {
        // No link can be made where something already stands, so an existing folder is renamed
        // first. The user's own trash need not exist yet, and then the link simply takes the free
        // name.
        if (QFileInfo(path).isDir())
            QVERIFY(QDir().rename(path, path + ".old"));
        QVERIFY(QFile::link(target, path));
    };
    if (swap == "link on the volume") {
        // The target is on the card itself, so a rename into it would succeed; comparing devices
        // would not reveal this swap.
        replaceWithLink(trash, evil);
    } else if (swap == "link elsewhere") {
        replaceWithLink(trash, elsewhere);
    } else if (swap == "not sticky") {
        // The folder is still the very same one and only its mode has changed, so recognizing it
        // is not enough: the sticky bit has to be looked at again at the time of the move.
        QVERIFY(chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    } else if (swap == "uid link") {
        // Here .Trash itself stays good and the link is one level further down. Making it works
        // only if locate() has not already made the uid folder.
        QVERIFY(QFile::link(evil, shared + "/" + uid));
    }

    const TrashOutcome outcome = request.move(place, folderFd, folder, "IMG_1.CR2");
    QCOMPARE(outcome.moved, moved);
    QVERIFY(QDir(evil).isEmpty());
    QVERIFY(QDir(elsewhere).isEmpty());
    if (moved) {
        // The user's folder is .Trash/uid in a shared trash, but .Trash-uid itself otherwise;
        // files/ is directly below either one.
        const QString files = found == "shared" ? shared + "/" + uid : trash;
        QCOMPARE(readAll(files + "/files/IMG_1.CR2"), QByteArray("card data"));
    } else {
        QVERIFY2(outcome.failure.problem == Problem::NoVolumeTrash, why(outcome).constData());
        QCOMPARE(readAll(volume + "/DCIM/IMG_1.CR2"), QByteArray("card data"));
    }
}

void TestTrash::trashCliListsAndRestores()
{
    const QString list = QStandardPaths::findExecutable("trash-list");
    const QString restore = QStandardPaths::findExecutable("trash-restore");
    if (list.isEmpty() || restore.isEmpty())
        QSKIP("trash-cli is not installed (scripts/setup.sh test installs it)");
    const QStringList names{"a b.CR2", "50%25 crop.CR2", "婚礼.CR2"};
    // The names are compared with what trash-list prints from the records, and those hold the
    // resolved folder.
    const QString folder = QDir(m_shoot->path()).canonicalPath();
    TrashRequest request;
    for (const QString &name : names) {
        // The content begins with the file's own name, so a restore that mixed up the files would
        // show, and the bytes after it are not valid UTF-8.
        writeAll(folder + "/" + name, name.toUtf8() + QByteArray(4096, '\xAB'));
        QVERIFY(trashPath(request, QFile::encodeName(folder + "/" + name)).moved);
    }

    QProcess process;
    // Reads the environment as it is now, with the HOME and XDG_DATA_HOME set by init(), so the
    // tools look into the temporary trash.
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(list, {});
    QVERIFY(process.waitForFinished(30000));
    const QString listed = QString::fromUtf8(process.readAllStandardOutput());
    // The blank before and the line end after tie down the whole path, so a name that was cut
    // short or left encoded does not match.
    for (const QString &name : names)
        QVERIFY2(listed.contains(" " + folder + "/" + name + "\n"), qPrintable(listed));

    for (const QString &name : names) {
        process.setWorkingDirectory(folder);
        process.start(restore, {folder + "/" + name});
        // trash-restore asks for the number of the entry to restore; each path was trashed once,
        // so its entry is number 0. Closing the channel ends the input, so a further question
        // cannot wait for an answer.
        process.write("0\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(readAll(folder + "/" + name), name.toUtf8() + QByteArray(4096, '\xAB'));
    }
    // Restoring moves the files back rather than copying them, so none may be left in the trash.
    QVERIFY(QDir(m_trash + "/files").isEmpty());
}

void TestTrash::findingChangesNothing()
{
    const QByteArray folder = QFile::encodeName(QDir(m_shoot->path()).canonicalPath());
    writeAll(m_shoot->path() + "/IMG_1.CR2", "1");
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    auto closeFd = qScopeGuard([fd] { close(fd); });
    TrashRequest request;
    const TrashPlace place = request.locate(fd, folder);
    // The folder is on the home's device, so the place found is the home trash, reported as usable
    // although it does not exist yet.
    QVERIFY(place.usable && place.home);
    QCOMPARE(place.trashDir, QFile::encodeName(m_trash));
    // Found, not made: that waits for the first move.
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
    const TrashOutcome outcome = request.move(place, fd, folder, "IMG_1.CR2");
    QVERIFY2(outcome.moved, why(outcome).constData());
    QCOMPARE(readAll(m_trash + "/files/IMG_1.CR2"), QByteArray("1"));
    QCOMPARE(QFileInfo(m_trash).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
}

void TestTrash::homeTrashFaults_data()
{
    // Each row breaks one step of the path to the trash. The error and the place are both checked,
    // since they are what a message to the user has to go on.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("at"); // under the trash folder
    QTest::newRow("the trash is a file") << "trash file" << int(ENOTDIR) << "";
    // A link gives a different errno here than in the last row: ELOOP for files/, ENOTDIR for the
    // trash folder itself.
    QTest::newRow("files/ is a link") << "files link" << int(ELOOP) << "/files";
    QTest::newRow("info/ is a file") << "info file" << int(ENOTDIR) << "/info";
    // Appended without a slash, this makes ".local/share/Trash../../..". "Trash.." is an ordinary
    // name, so the first ".." after it leads to share and the second to .local, the path that is
    // expected.
    QTest::newRow(".local is a file") << "local file" << int(ENOTDIR) << "../../..";
    // A home that is a link is fine; a trash that is one never is.
    QTest::newRow("the trash is a link") << "trash link" << int(ENOTDIR) << "";
}

void TestTrash::homeTrashFaults()
{
    QFETCH(QString, setup);
    QFETCH(int, error);
    QFETCH(QString, at);
    // Made for every row, so the last check looks at a real folder even where no link leads to it.
    QVERIFY(QDir().mkpath(m_home->path() + "/elsewhere"));
    if (setup == "trash file") {
        QVERIFY(QDir().mkpath(m_home->path() + "/.local/share"));
        writeAll(m_trash, "not a folder");
    } else if (setup == "files link") {
        QVERIFY(QDir().mkpath(m_trash));
        QVERIFY(QFile::link(m_home->path() + "/elsewhere", m_trash + "/files"));
    } else if (setup == "info file") {
        // files/ is in order, so the fault is met at info/ and reported there.
        QVERIFY(QDir().mkpath(m_trash + "/files"));
        writeAll(m_trash + "/info", "not a folder");
    } else if (setup == "local file") {
        writeAll(m_home->path() + "/.local", "not a folder");
    } else if (setup == "trash link") {
        QVERIFY(QDir().mkpath(m_home->path() + "/.local/share"));
        QVERIFY(QFile::link(m_home->path() + "/elsewhere", m_trash));
    }
    const QString file = m_shoot->path() + "/IMG_1.CR2";
    writeAll(file, "keep me");
    const TrashOutcome outcome = trashPath(QFile::encodeName(file));
    QVERIFY(!outcome.moved);
    // The errno of the call that failed, on the path it failed on.
    QCOMPARE(outcome.failure.problem, Problem::HomeTrashUnusable);
    QCOMPARE(outcome.failure.error, error);
    // Both sides are cleaned before comparing, so "..", doubled slashes and trailing ones make no
    // difference.
    QCOMPARE(QDir::cleanPath(QFile::decodeName(outcome.failure.path)),
             QDir::cleanPath(m_trash + at));
    QCOMPARE(readAll(file), QByteArray("keep me"));
    QVERIFY(QDir(m_home->path() + "/elsewhere").isEmpty());
}

void TestTrash::homeIsALink_data()
{
    QTest::addColumn<bool>("dataHomeSet");
    QTest::addColumn<bool>("trashThere");
    QTest::newRow("HOME a link, trash to be made") << false << false;
    QTest::newRow("HOME a link, trash there") << false << true;
    QTest::newRow("XDG_DATA_HOME inside a linked home") << true << false;
}

// Homes on another disk are often reached through a link (/home/u -> /data/u).
void TestTrash::homeIsALink()
{
    QFETCH(bool, dataHomeSet);
    QFETCH(bool, trashThere);
    // The real home is a folder inside the temporary one. m_trash still names the place set by
    // init(), which is not used here, so the checks below go through this path instead.
    const QString real = QDir(m_home->path()).canonicalPath() + "/real";
    const QString link = m_home->path() + "/link";
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QFile::link(real, link));
    // Only files/ is there; info/ is still missing and has to be added to the existing trash.
    if (trashThere)
        QVERIFY(QDir().mkpath(real + "/.local/share/Trash/files"));
    qputenv("HOME", QFile::encodeName(link));
    if (dataHomeSet)
        qputenv("XDG_DATA_HOME", QFile::encodeName(link + "/.local/share"));
    else
        qunsetenv("XDG_DATA_HOME");
    const QString file = m_shoot->path() + "/IMG_1.CR2";
    writeAll(file, "goes");
    const TrashOutcome outcome = trashPath(QFile::encodeName(file));
    QVERIFY2(outcome.moved, qPrintable(QString::number(outcome.failure.error)));
    QCOMPARE(readAll(real + "/.local/share/Trash/files/IMG_1.CR2"), QByteArray("goes"));
    QVERIFY(readAll(real + "/.local/share/Trash/info/IMG_1.CR2.trashinfo")
                .contains("\nPath=" + percentEncodePath(QFile::encodeName(
                                          QDir(m_shoot->path()).canonicalPath() + "/IMG_1.CR2"))));
    // The link must still be a link, not replaced by a folder while the path below it was being
    // made.
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestTrash::homeFromThePasswordDatabase_data()
{
    // QByteArray() is null while QByteArray("") is empty but not null; that difference is what
    // tells "unset" from "set to nothing" below.
    QTest::addColumn<QByteArray>("value"); // null: HOME unset
    QTest::newRow("HOME unset") << QByteArray();
    QTest::newRow("HOME empty") << QByteArray("");
    QTest::newRow("HOME an unexpanded ~") << QByteArray("~");
    QTest::newRow("HOME not a full path") << QByteArray("home/user");
}

void TestTrash::homeFromThePasswordDatabase()
{
    QFETCH(QByteArray, value);
    const passwd *entry = getpwuid(getuid());
    if (!entry)
        QSKIP("this user is not in the password database");
    const QByteArray home = qgetenv("HOME");
    // Puts back the HOME from init() however the test ends, as a real home directory is involved
    // here. For the same reason only the path is computed and no file is moved.
    auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    qunsetenv("XDG_DATA_HOME");
    if (value.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", value);
    // Copied before homeTrashPath() is called, because the entry from getpwuid() is in static
    // storage that a later lookup may overwrite.
    QByteArray expected = entry->pw_dir;
    // Adds the slash only where it is missing: "/root" becomes "/root/", while a home of "/" stays
    // as it is and gives "/.local/share/Trash".
    if (!expected.endsWith('/'))
        expected += '/';
    QCOMPARE(homeTrashPath(), expected + ".local/share/Trash");
}

void TestTrash::bindMountUsesItsOwnTrash()
{
    // A bind mount of the home's own file system: the same device, but a
    // rename into the home trash would fail across the mounts.
    QTemporaryDir mountPoint;
    // The source is on the same device as the home trash, so comparing device numbers alone would
    // choose the home trash for this file.
    const QString source = m_shoot->path() + "/card";
    QVERIFY(QDir().mkpath(source));
    QProcess mount;
    mount.start("mount", {"--bind", source, mountPoint.path()});
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
        QSKIP("bind mounts are not allowed here");
    // Declared after mountPoint, so it runs first. If the folder were removed while still mounted,
    // its contents would be deleted through the mount.
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", mountPoint.path()}); });
    const QString file = mountPoint.path() + "/IMG_1.CR2";
    writeAll(file, "bound");
    const TrashOutcome outcome = trashPath(QFile::encodeName(file));
    QVERIFY2(outcome.moved, why(outcome).constData());
    const QString trash = mountPoint.path() + "/.Trash-" + QString::number(getuid());
    QCOMPARE(readAll(trash + "/files/IMG_1.CR2"), QByteArray("bound"));
    // The file is at the top of the mount, so its path relative to that top is the bare name.
    QVERIFY(readAll(infoPath(trash, "IMG_1.CR2")).contains("\nPath=IMG_1.CR2\n"));
    QVERIFY(!QFileInfo::exists(m_trash));
}

void TestTrash::longNamesTakeAShorterTrashName_data()
{
    QTest::addColumn<QByteArray>("name");
    // 242 + 4 = 246 bytes, the shortest name that cannot be kept: with the 10 bytes of
    // ".trashinfo" it makes 256, one more than a file name may have.
    QTest::newRow("246 bytes") << QByteArray(242, 'n') + ".CR2";
    // 251 + 4 = 255 bytes, the longest name a file can have.
    QTest::newRow("255 bytes") << QByteArray(251, 'n') + ".CR2";
    // 1 + 82 * 3 + 4 = 251 bytes. Behind the one-byte "x" the characters end at 1, 4, 7 and so on,
    // so a cut at just any byte count can fall inside one.
    QTest::newRow("Chinese, cut between characters") << "x" + QString(82, u'婚').toUtf8() + ".CR2";
}

void TestTrash::longNamesTakeAShorterTrashName()
{
    QFETCH(QByteArray, name);
    const QString folder = QDir(m_shoot->path()).canonicalPath();
    const QByteArray path = QFile::encodeName(folder) + "/" + name;
    TrashRequest request;
    // Twice the same name: the second takes a number, and still fits.
    for (const char *content : {"first", "second"}) {
        writeAll(QFile::decodeName(path), content);
        const TrashOutcome outcome = trashPath(request, path);
        QVERIFY2(outcome.moved, why(outcome).constData());
        // 10 is the length of ".trashinfo": the record's name is the longer of the two and has to
        // fit into 255 bytes.
        QVERIFY(outcome.trashedName.size() + 10 <= 255);
        QVERIFY(outcome.trashedName.endsWith(".CR2"));
        // Half a character would be decoded to a replacement character and encoded again to other
        // bytes, so only a name cut between characters survives the round trip.
        QVERIFY(QString::fromUtf8(outcome.trashedName).toUtf8() == outcome.trashedName);
        const QByteArray info =
            readAll(m_trash + "/info/" + QFile::decodeName(outcome.trashedName) + ".trashinfo");
        // Only the name inside the trash is shortened; the record keeps the full one, without
        // which the file could not get its own name back.
        QVERIFY(info.contains("\nPath=" + percentEncodePath(path) + "\n"));
    }

    // trash-cli puts it back under its own name.
    const QString restore = QStandardPaths::findExecutable("trash-restore");
    if (restore.isEmpty())
        QSKIP("trash-cli is not installed (scripts/setup.sh test installs it)");
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(restore, {QFile::decodeName(path)});
    // Two entries now have the same original path, and 0 picks one of them. Either may come back,
    // so the check below asks only whether the file exists and not what it contains.
    process.write("0\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(QFileInfo::exists(QFile::decodeName(path)),
             process.readAllStandardError().constData());
}

void TestTrash::namesTakenAreNotTriedAgain_data()
{
    QTest::addColumn<bool>("longNames");
    QTest::addColumn<int>("inTheTrash"); // records of "IMG_1.CR2" there already
    QTest::addColumn<int>("files");
    // 248 bytes each, alike in their first 240: one trash name for all.
    QTest::newRow("long names cut to one start") << true << 0 << 200;
    QTest::newRow("one name from many folders") << false << 0 << 60;
    QTest::newRow("a name the trash holds many times") << false << 300 << 3;
}

void TestTrash::namesTakenAreNotTriedAgain()
{
    QFETCH(bool, longNames);
    QFETCH(int, inTheTrash);
    QFETCH(int, files);
    QVERIFY(QDir().mkpath(m_trash + "/files"));
    QVERIFY(QDir().mkpath(m_trash + "/info"));
    // Fills the numbers without a gap: IMG_1.CR2, IMG_1.2.CR2 and so on. With 300 of them the
    // lowest free name is IMG_1.301.CR2.
    for (int k = 1; k <= inTheTrash; ++k) {
        const QString taken = QFile::decodeName(numberedTrashName("IMG_1.CR2", k));
        writeAll(infoPath(m_trash, taken), "[Trash Info]\nPath=/old/IMG_1.CR2\n");
        writeAll(m_trash + "/files/" + taken, "old");
    }

    TrashRequest request;
    int told = 0; // names the journal would be told of
    // Counts the names that are tried, which the result alone does not show: a slow search from 1
    // would end at a free name just as well.
    request.setAboutToMove([&](const TrashEntryPlan &) { ++told; });
    QSet<QByteArray> trashedAs;
    for (int i = 0; i < files; ++i) {
        QString path;
        if (longNames) {
            path = m_shoot->path() + "/" + QString(240, u'n') + QString::asprintf("_%03d.CR2", i);
        } else {
            const QString folder = m_shoot->path() + QString("/day%1").arg(i);
            QVERIFY(QDir().mkpath(folder));
            path = folder + "/IMG_1.CR2";
        }
        // Each file contains its own path, so the check after the move shows that this very file
        // is under the name reported, not another one.
        writeAll(path, QFile::encodeName(path));
        const TrashOutcome outcome = trashPath(request, QFile::encodeName(path));
        QVERIFY2(outcome.moved, why(outcome).constData());
        trashedAs.insert(outcome.trashedName);
        const QString trashed = QFile::decodeName(outcome.trashedName);
        QCOMPARE(readAll(m_trash + "/files/" + trashed), QFile::encodeName(path));
        // The folder is resolved instead of the file, because the file has already left and a
        // missing file has no canonical path.
        const QByteArray canonical = QFile::encodeName(QFileInfo(path).dir().canonicalPath() + "/" +
                                                       QFileInfo(path).fileName());
        QVERIFY(readAll(infoPath(m_trash, trashed))
                    .contains("\nPath=" + percentEncodePath(canonical) + "\n"));
    }
    // A name given out twice would be in the set only once and make it smaller than the number of
    // files.
    QCOMPARE(trashedAs.size(), files);
    // Each file is told of the name it takes, and one file at most also of
    // a first name it found taken; trying every number from 1 for each file
    // would tell of every one.
    QVERIFY2(told <= files + 1, QByteArray::number(told).constData());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
