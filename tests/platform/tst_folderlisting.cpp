// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderlisting.h"
#include "shootscan.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include "errors.h"
#include "fileidentity.h"
#include "fusecard.h"
#include "namelists.h"
#include "readdirfault.h"
#include "testfiles.h"

#include <functional>

#include <fcntl.h>
#include <unistd.h>

// Checks the folder listing functions against real folders, and checks that a listing which breaks
// off is reported and not passed on as a short one. Before each test init() lays out one shoot
// folder with mixed-case names, a hidden file, folders named like files and links of both kinds.
// File lists are put in folder order before they are compared, so the order in which the file
// system returns names does not matter. The failure tests need a preloaded fault injector and the
// mount test a FUSE card; they skip where these cannot be had.
class TestFolderListing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pattern_data();
    void pattern();
    void missingFolderListsNothing();
    void rootPatternListsTheRoot();
    void sortedIgnoringCase();
    void rawFolder_data();
    void rawFolder();
    void subfoldersIncludeLinksToFolders();
    void contentsAsBothListingsGiveThem_data();
    void contentsAsBothListingsGiveThem();
    void contentsOfAFolderNotOpened();
    void partialListingFails_data();
    void partialListingFails();
    void mountTypeOfAFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void TestFolderListing::init()
{
    // Replacing the pointer deletes the folder of the test before, so nothing a test adds, such as
    // the RAW subfolder, reaches the next test or data row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
    // A shoot folder with the usual oddities.
    for (const char *name :
         {"a.JPG", "b.jpg", "c.Jpg", ".hidden.JPG", "d.jpeg", "README", "e.CR2", "f.cr2", "g.NEF"})
        writeAll(m_root + "/" + name, {});
    QVERIFY(QDir(m_root).mkdir("x.CR2"));                          // a folder named like a RAW file
    QVERIFY(QDir(m_root).mkdir("noext"));                          // a folder without extension
    QVERIFY(QFile::link(m_root + "/x.CR2", m_root + "/link.CR2")); // a link to a folder
    QVERIFY(QFile::link(m_root + "/e.CR2", m_root + "/alias.CR2")); // a link to a file
}

void TestFolderListing::pattern_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("jpg any case, hidden too")
        << "*.JPG" << QStringList{".hidden.JPG", "a.JPG", "b.jpg", "c.Jpg"};
    QTest::newRow("raw: files and links to files, never folders")
        << "*.CR2" << QStringList{"alias.CR2", "e.CR2", "f.cr2"};
    QTest::newRow("other type") << "*.NEF" << QStringList{"g.NEF"};
    QTest::newRow("absent type") << "*.PEF" << QStringList{};
    // README is the one file here without a dot; noext has none either, but it is a folder.
    QTest::newRow("empty token: names without extension") << "*." << QStringList{"README"};
}

void TestFolderListing::pattern()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, names);
    QCOMPARE(shownInFolderOrder(listFilesByPattern(m_root + "/" + mask)), names);
    // The same mask through the second entry point, which takes the folder as encoded bytes and
    // the mask apart from it.
    QCOMPARE(shownInFolderOrder(listFiles(QFile::encodeName(m_root), mask)), names);
}

void TestFolderListing::missingFolderListsNothing()
{
    QVERIFY(listFilesByPattern(m_root + "/nothere/*.JPG").isEmpty());
    QVERIFY(listSubfolders(m_root + "/nothere").isEmpty());
    // A file in place of a folder is no folder either.
    QVERIFY(listFilesByPattern(m_root + "/README/*").isEmpty());
}

void TestFolderListing::rootPatternListsTheRoot()
{
    // Plain joining at the root gives "//*": it must list the root's own entries.
    QStringList expected =
        QDir("/").entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both sides must stand in one order to be compared: entryList() sorts by Qt's rules,
    // shownInFolderOrder() by folderOrder().
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return lessIgnoringCaseThenExact(a, b); });
    QCOMPARE(shownInFolderOrder(listFilesByPattern("//*")), expected);
    QVERIFY(listSubfolders("/").contains("tmp"));
}

void TestFolderListing::sortedIgnoringCase()
{
    QTemporaryDir dir;
    for (const char *name : {"b.JPG", "A.JPG", "a.JPG", "C.jpg"})
        writeAll(dir.path() + "/" + name, {});
    // Names that differ only in case are ordered by an exact comparison, so A.JPG (65) comes
    // before a.JPG (97). Plain byte order would put C.jpg ahead of a.JPG.
    QCOMPARE(shownInFolderOrder(listFilesByPattern(dir.path() + "/*.JPG")),
             (QStringList{"A.JPG", "a.JPG", "b.JPG", "C.jpg"}));
}

void TestFolderListing::rawFolder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("RAW") << QStringList{"RAW", "raw"} << "RAW";
    QTest::newRow("raw") << QStringList{"raw"} << "raw";
    // The two names are equal but for case, so the exact order decides: 'R' (82) comes before 'r'
    // (114), although rAw is created first.
    QTest::newRow("first in name order") << QStringList{"rAw", "Raw"} << "Raw";
    // RAWS does not match, and the answer is then the plain name RAW, a path at which no folder
    // exists.
    QTest::newRow("none") << QStringList{"RAWS"} << "RAW";
}

void TestFolderListing::rawFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const QString &folder : folders)
        QVERIFY(QDir(dir.path()).mkdir(folder));
    QCOMPARE(resolveRawFolder(dir.path()), dir.path() + "/" + chosen);
    QCOMPARE(rawFolderOf(QFile::encodeName(dir.path())),
             QFile::encodeName(dir.path() + "/" + chosen));
}

void TestFolderListing::subfoldersIncludeLinksToFolders()
{
    // alias.CR2 is absent because it links to a file; link.CR2 counts because its target is a
    // folder.
    QCOMPARE(listSubfolders(m_root), (QStringList{"link.CR2", "noext", "x.CR2"}));
    // The root already ends in a slash, so joining must not add a second one.
    QCOMPARE(joinPath("/", "RAW"), QString("/RAW"));
    QCOMPARE(joinPath("/a", "RAW"), QString("/a/RAW"));
}

void TestFolderListing::contentsAsBothListingsGiveThem_data()
{
    QTest::addColumn<QString>("masks");
    QTest::newRow("pictures") << "*.JPG;*.JPEG";
    QTest::newRow("raw: links to files, not to folders") << "*.CR2";
    QTest::newRow("names without extension") << "*.";
}

// The file controls' one read gives what the two listings of the folder give.
void TestFolderListing::contentsAsBothListingsGiveThem()
{
    QFETCH(QString, masks);
    const FolderContents contents = listFolderContents(m_root, masks);
    QCOMPARE(contents.subfolders, listSubfolders(m_root));
    QCOMPARE(shownInFolderOrder(contents.files),
             shownInFolderOrder(listFiles(QFile::encodeName(m_root), masks)));
    // Without this, two listings that both wrongly found nothing would agree and pass.
    QVERIFY(!contents.files.isEmpty());
}

void TestFolderListing::contentsOfAFolderNotOpened()
{
    for (const QString &folder : {m_root + "/nothere", m_root + "/README"}) {
        try {
            listFolderContents(folder, "*");
            QFAIL("a folder not opened passed for an empty one");
        } catch (const PlatformError &error) {
            QCOMPARE(error.failure().problem, Problem::FolderNotOpened);
            // README exists but is a file, so opening it as a folder gives ENOTDIR; the other path
            // does not exist at all.
            QCOMPARE(error.failure().error, folder.endsWith("README") ? ENOTDIR : ENOENT);
            QCOMPARE(error.failure().path, QFile::encodeName(folder));
        }
    }
}

using Listing = std::function<void(const QString &folder)>;
// Lets a std::function be a Qt Test column, so each row carries the call it tests and one test
// body serves them all.
Q_DECLARE_METATYPE(Listing)

void TestFolderListing::partialListingFails_data()
{
    QTest::addColumn<Listing>("listing");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("failing"); // the folder that fails, below the shoot's
    const Listing files = [](const QString &folder) { listFilesByPattern(folder + "/*.JPG"); };
    const Listing subfolders = [](const QString &folder) { listSubfolders(folder); };
    const Listing snapshot = [](const QString &folder) { readFolder(QFile::encodeName(folder)); };
    const Listing rawFolder = [](const QString &folder) {
        rawFolderOf(QFile::encodeName(folder), "CR2");
    };
    const Listing scan = [](const QString &folder) { scanShoot(folder, "CR2"); };
    const Listing contents = [](const QString &folder) { listFolderContents(folder, "*.JPG"); };
    // At once, and after a first batch as a card or share that fails part-way.
    for (const int after : {0, 3}) {
        // The null QString() leaves the shoot without a RAW subfolder and aims the fault at the
        // shoot folder itself.
        QTest::addRow("files, after %d", after) << files << after << QString();
        QTest::addRow("subfolders, after %d", after) << subfolders << after << QString();
        QTest::addRow("both lists, after %d", after) << contents << after << QString();
        QTest::addRow("snapshot, after %d", after) << snapshot << after << QString();
        QTest::addRow("RAW folder, after %d", after) << rawFolder << after << QString();
        // The RAW files beside the JPGs: one read serves both lists.
        QTest::addRow("scan of a camera folder, after %d", after) << scan << after << QString();
        // Off FUSE the subfolder is read while the JPG folder is: its
        // failure must still reach the scan.
        QTest::addRow("scan's RAW subfolder, after %d", after) << scan << after << "RAW";
        // "" is empty but not null: partialListingFails() then makes the RAW subfolder, yet aims
        // the fault at the shoot folder.
        QTest::addRow("scan's JPG folder with a RAW subfolder, after %d", after)
            << scan << after << "";
    }
}

void TestFolderListing::partialListingFails()
{
    QFETCH(Listing, listing);
    QFETCH(int, after);
    QFETCH(QString, failing);
    if (!ReaddirFault::available())
        QSKIP("the fault injector is not preloaded (run through CTest)");
    // A null string: no subfolder; else a RAW subfolder of more than a batch.
    const QString folder = failing.isEmpty() ? m_root : m_root + "/" + failing;
    if (!failing.isNull()) {
        QVERIFY(QDir(m_root).mkdir("RAW"));
        for (int i = 0; i < 20; ++i)
            writeAll(m_root + QStringLiteral("/RAW/r%1.CR2").arg(i), {});
    }
    // The folder lists whole without the fault: only the fault makes it fail.
    listing(m_root);
    // Built after the run above, which must meet no fault. The error has to name the folder that
    // failed, so in the "RAW" row the subfolder and not the shoot.
    const ReaddirFault fault(folder, after);
    try {
        listing(m_root);
        // QFAIL records the failure and returns from the test; it throws nothing that the catch
        // below could take for the expected error.
        QFAIL("a listing that failed part-way passed for a whole one");
    } catch (const PlatformError &error) {
        QCOMPARE(error.failure().problem, Problem::ListingFailed);
        QCOMPARE(error.failure().error, EIO);
        QCOMPARE(error.failure().path, QFile::encodeName(folder));
    }
}

// The mount type a scan goes by, against Qt's own reading of the mount
// table: the test's folder (a disk or tmpfs) reads a shoot's two folders at
// once, a FAT card through FUSE in turn.
void TestFolderListing::mountTypeOfAFolder()
{
    const auto typeOf = [](const QString &folder) {
        const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        const auto closing = qScopeGuard([fd] { fd < 0 || close(fd); });
        // The result is worked out before the guard closes the descriptor, so mountTypeOf() gets
        // an open one. A failed open gives a text that equals no file system type, and the
        // comparisons fail.
        return fd < 0 ? QByteArray("(not opened)") : mountTypeOf(fd);
    };
    const QByteArray type = typeOf(m_root);
    QVERIFY(!type.isEmpty());
    QCOMPARE(type, QStorageInfo(m_root).fileSystemType());
    // The temporary folder may itself lie on a FUSE mount, and then reading both folders at once
    // is not expected of it.
    if (!type.startsWith("fuse"))
        QVERIFY(readsFoldersAtOnce(type));

    // Resolves links in the temporary path, so the card is mounted and looked up under its real
    // path.
    const QString base = QDir(m_root).canonicalPath();
    FuseFatCard card;
    if (const QString why = card.mount(base + "/card.img", base + "/card", 16, "CARD");
        !why.isEmpty())
        QSKIP(qPrintable(why));
    const QByteArray cardType = typeOf(base + "/card");
    QCOMPARE(cardType, QStorageInfo(base + "/card").fileSystemType());
    // The check after this says something about FUSE only if the card really reads as one; on
    // failure the type found is printed.
    QVERIFY2(cardType.startsWith("fuse"), cardType.constData());
    QVERIFY(!readsFoldersAtOnce(cardType));
}

// Makes a main() without an application object. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
