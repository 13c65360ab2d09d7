// The removal request on its own, as it runs on a camera card, where inode
// numbers are made up anew and only a file's size and time tell it apart.
#include "removal.h"
#include "shootscan.h"

#include <QDir>
#include <QFile>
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
    QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                      AT_SYMLINK_NOFOLLOW) == 0);
}

} // namespace

class TestRemovalRequest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void asOnACard_data();
    void asOnACard();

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
    QVERIFY(!scan.raw.lastingInodes);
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

QTEST_GUILESS_MAIN(TestRemovalRequest)
#include "tst_removalrequest.moc"
