// SPDX-License-Identifier: GPL-3.0-or-later
// The removal as the window does it: what the scan listed, what the user
// edited, what happens between the scan and the click, and what the user is
// told. Every file lives in a temporary folder and a temporary home.
#include "displayname.h"
#include "fakes.h"
#include "filecontrols.h"
#include "windowfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "testfiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Takes the path as bytes, because several tests need names that are not valid UTF-8. An existing
// file is truncated in place and keeps its inode, so a test that wants a different file under the
// same name writes a spare one and renames it over. A failed check here returns from this helper
// only; the calling test is marked failed but goes on.
void writeBytes(const QByteArray &path, const QByteArray &data)
{
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    close(fd);
}

QByteArray readBytes(const QByteArray &path)
{
    // The QFile takes over the descriptor and closes it when it goes out of scope. The marker text
    // keeps a missing or unreadable file from comparing equal to an empty one.
    QFile file;
    const int fd = open(path.constData(), O_RDONLY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        return "<unreadable>";
    return file.readAll();
}

// A folder's entries as bytes, sorted; none for a missing folder.
QByteArrayList entriesOf(const QByteArray &folder)
{
    QByteArrayList names;
    if (DIR *dir = opendir(folder.constData())) {
        while (const dirent *entry = readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order, so the names are sorted by byte value to compare with literal
    // lists. Capitals come first: IMG_1.CR2 sorts before IMG_1.cr2.
    std::sort(names.begin(), names.end());
    return names;
}

// Everything under a folder, with each file's bytes and each link's target.
QStringList treeOf(const QString &root)
{
    QStringList tree;
    // Hidden brings in dot folders such as .Trash-1000, and System brings in FIFOs and dangling
    // links. Links to folders are not followed, so the walk stays under the root.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString line = info.filePath() + " " + QString::number(info.size());
        // Links are tested first because isFile() looks through a link at its target. The contents
        // go in as hex, so that no byte in a file can break the line.
        if (info.isSymLink())
            line += " -> " + info.symLinkTarget();
        else if (info.isFile())
            line += " " + QString::fromLatin1(readAll(info.filePath()).toHex());
        tree.append(line);
    }
    tree.sort();
    return tree;
}

// True only for a program that started, ended within 30 seconds and returned 0. A missing or
// forbidden mount command therefore reads as false, and the caller can skip.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

// A typical test calls makeShoot, makeForm and scan, perhaps edits the list or disturbs the
// folder, then calls removeNow and compares the folder, the trash, the pending lines and the
// recorded dialogs. The order matters: makeForm writes the shoot's path into the settings, so a
// test that moves m_shoot elsewhere does it before both helpers. Slots ending in _data supply the
// rows for the test of the same name.
class TestRemoval : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shownNamesSurviveTheTextBox();
    void identity_data();
    void identity();
    void editedLines();
    void noLineIsAnotherEntrysName();
    void rawFolderInsideTheTrash();
    void sidecarsGoWithTheirFiles();
    void sharedSidecarGoesLast_data();
    void sharedSidecarGoesLast();
    void noTwinAtAllWarns();
    void linksMoveAsLinks();
    void pathsOutsideTheScannedFolder();
    void races_data();
    void races();
    void refusalChangesNothing_data();
    void refusalChangesNothing();
    void troubledVolumes_data();
    void troubledVolumes();
    void linesLeftAfterRemoval();
    void undoFromTheWindow_data();
    void undoFromTheWindow();
    void undoKeysInThePendingList();

private:
    void makeForm();
    void makeShoot(const QByteArrayList &jpgs, const QByteArrayList &raws,
                   const QByteArray &rawFolder = "RAW");
    // Converted afresh at each call, so a test that points m_shoot at another volume gets the new
    // path here too.
    QByteArray shoot() const { return QFile::encodeName(m_shoot); }
    QByteArray trashFiles() const { return QFile::encodeName(trashFilesPath()); }
    QString status() { return child<TLabel>("Label1")->caption(); }
    // Flattens the recorded reports, in order, into one string an item, the line and its reason
    // joined by a full-width colon. An empty list means that no item was reported.
    QStringList reasons()
    {
        QStringList list;
        for (const auto &report : m_dialogs.reports) {
            for (const NotMoved &item : report)
                list.append(item.line + "：" + item.reason);
        }
        return list;
    }
};

// Qt Test runs this before every test function and again for every data row, so rows share no
// files and no window.
void TestRemoval::init()
{
    setUpWindowTest();
}

// Runs after failed and skipped tests as well, so a check that returns early needs no clean-up of
// its own for what the fixture holds.
void TestRemoval::cleanup()
{
    tearDownWindowTest();
}

void TestRemoval::makeForm()
{
    // The settings are written before the window opens, with CR2 as the file type: that is why a
    // NEF in the RAW folder is not listed by the scan.
    writeAll(m_ini, "[Setting]\npath1=" + shoot() + "\nFileType1=CR2\n");
    QVERIFY(QTest::qWaitForWindowExposed(openForm()));
}

// Each RAW file holds its own name as its contents, so a test can tell after a move that the right
// file arrived under the right name. The pictures go in the shoot folder itself, the RAW files in
// the folder below it.
void TestRemoval::makeShoot(const QByteArrayList &jpgs, const QByteArrayList &raws,
                            const QByteArray &rawFolder)
{
    // Creates the shoot folder along with the RAW folder, so even a call with two empty lists
    // leaves a folder that can be scanned.
    QVERIFY(QDir().mkpath(m_shoot + "/" + QFile::decodeName(rawFolder)));
    for (const QByteArray &name : jpgs)
        writeBytes(shoot() + "/" + name, "jpg");
    for (const QByteArray &name : raws)
        writeBytes(shoot() + "/" + rawFolder + "/" + name, name);
}

// ------------------------------------------------------------------ identity

void TestRemoval::shownNamesSurviveTheTextBox()
{
    // Every UTF-16 unit inside a name, and bytes that are no UTF-8: what the
    // list shows comes back from the text box unchanged, one line a name.
    QByteArrayList names;
    // Starts at 1 because no file name can hold a NUL. The slash is skipped for the same reason,
    // and the surrogates because one alone has no UTF-8 form.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c == u'/' || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        names.append("a" + QString::fromUcs4(&c, 1).toUtf8() + ".CR2");
    }
    // A lone byte from 0x80 up, followed by the dot, is never valid UTF-8: 0xFF gives "a\xFF.CR2",
    // which must still come back byte for byte.
    for (int b = 0x80; b < 0x100; ++b)
        names.append("a" + QByteArray(1, char(b)) + ".CR2");
    QStringList shown;
    for (const QByteArray &name : names)
        shown.append(displayName(name));
    QPlainTextEdit box;
    // The names are joined by line breaks, so a shown name that held a break of its own, or a
    // character the box turns into one, would come back as two lines and make the counts differ.
    box.setPlainText(shown.join(u'\n'));
    const QStringList back = LineList::fromText(box.toPlainText()).toStringList();
    // The sizes are compared before the loop, which pairs the two lists by position.
    QCOMPARE(back.size(), shown.size());
    for (qsizetype i = 0; i < back.size(); ++i) {
        QCOMPARE(back[i], shown[i]);
        // The way back to bytes is checked too: a shown form that survived the box but led to
        // another name would name the wrong file.
        QCOMPARE(nameFromDisplay(back[i]), names[i]);
    }
}

void TestRemoval::identity_data()
{
    // The rows give the pictures, the RAW files and those of the RAW files that must be listed and
    // moved. What is in raws but not in moved has to stay.
    QTest::addColumn<QByteArrayList>("jpgs");
    QTest::addColumn<QByteArrayList>("raws");
    QTest::addColumn<QByteArrayList>("moved");
    // Only the plain IMG_5.CR2 has a picture. If the break inside the other name split its line,
    // the second half would read IMG_5.CR2 and name the very file that must stay.
    QTest::newRow("a line break inside a name")
        << QByteArrayList{"IMG_5.JPG"} << QByteArrayList{"junk\nIMG_5.CR2", "IMG_5.CR2"}
        << QByteArrayList{"junk\nIMG_5.CR2"};
    // C2 A0 is the no-break space. A text box that hands it back as a plain space would turn this
    // line into "IMG 6.CR2", which has its picture and stays. The literal is split because the
    // digit 6 would otherwise be read as part of the hex escape.
    QTest::newRow("a no-break space") << QByteArrayList{"IMG 6.JPG"}
                                      << QByteArrayList{"IMG\xC2\xA0"
                                                        "6.CR2",
                                                        "IMG 6.CR2"}
                                      << QByteArrayList{"IMG\xC2\xA0"
                                                        "6.CR2"};
    // The characters are a carriage return, U+2028, U+2029, U+FDD0 and U+FDD1; QPlainTextEdit
    // gives such characters back as line breaks. Each odd name has a plain neighbour with a
    // picture, which must not go in its place.
    QTest::newRow("the units a text box changes")
        << QByteArrayList{"a.JPG", "b.JPG", "c.JPG", "d.JPG", "e.JPG"}
        << QByteArrayList{"a\r.CR2",           "a.CR2", "b\xE2\x80\xA8.CR2", "b.CR2",
                          "c\xE2\x80\xA9.CR2", "c.CR2", "d\xEF\xB7\x90.CR2", "d.CR2",
                          "e\xEF\xB7\x91.CR2", "e.CR2"}
        << QByteArrayList{"a\r.CR2", "b\xE2\x80\xA8.CR2", "c\xE2\x80\xA9.CR2", "d\xEF\xB7\x90.CR2",
                          "e\xEF\xB7\x91.CR2"};
    // EF BF BD is U+FFFD, the character a lossy decoder also puts for the byte FF. Compared after
    // such decoding, both RAW files would seem to match the picture; by their bytes only the
    // second does.
    QTest::newRow("names that are no UTF-8")
        << QByteArrayList{"a\xEF\xBF\xBD.JPG"} << QByteArrayList{"a\xFF.CR2", "a\xEF\xBF\xBD.CR2"}
        << QByteArrayList{"a\xFF.CR2"};
    // Decoded with losses, both bases would be the same "a" and U+FFFD, and the RAW file would
    // wrongly seem to have its picture.
    QTest::newRow("bases that differ only in bytes that are no UTF-8")
        << QByteArrayList{"a\xFE.JPG"} << QByteArrayList{"a\xFF.CR2"}
        << QByteArrayList{"a\xFF.CR2"};
    // Without a picture both files go, so they need two different lines even though they differ
    // only in the case of the extension.
    QTest::newRow("case twins") << QByteArrayList{} << QByteArrayList{"IMG_5.CR2", "IMG_5.cr2"}
                                << QByteArrayList{"IMG_5.CR2", "IMG_5.cr2"};
    // One picture covers both spellings of the extension, so nothing is listed and the trash stays
    // empty.
    QTest::newRow("case twins with their JPG")
        << QByteArrayList{"IMG_5.JPG"} << QByteArrayList{"IMG_5.CR2", "IMG_5.cr2"}
        << QByteArrayList{};
    // The first name really contains a backslash, an x and 41. Read as an escape, \x41 would be
    // the letter A and the line would name the other file.
    QTest::newRow("a backslash") << QByteArrayList{"a\\x41.JPG"}
                                 << QByteArrayList{"a\\x41.CR2", "aA.CR2"}
                                 << QByteArrayList{"aA.CR2"};
}

void TestRemoval::identity()
{
    QFETCH(QByteArrayList, jpgs);
    QFETCH(QByteArrayList, raws);
    QFETCH(QByteArrayList, moved);
    makeShoot(jpgs, raws);
    makeForm();
    scan();
    // One line a listed file, no two alike.
    const QStringList lines = pending();
    QCOMPARE(lines.size(), moved.size());
    // Two equal lines could not tell their files apart, so the set of lines must be as large as
    // the list.
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    removeNow();

    QVERIFY2(m_dialogs.reports.isEmpty(), qPrintable(reasons().join('\n')));
    QByteArrayList kept;
    for (const QByteArray &raw : raws) {
        if (!moved.contains(raw))
            kept.append(raw);
    }
    // Both lists are sorted to match entriesOf. Fetched data is a local copy, so sorting moved
    // leaves the row itself alone.
    std::sort(kept.begin(), kept.end());
    std::sort(moved.begin(), moved.end());
    QCOMPARE(entriesOf(shoot() + "/RAW"), kept);
    QCOMPARE(entriesOf(trashFiles()), moved);
    // Every file was filled with its own name, so this catches two files that changed places on
    // the way to the trash.
    for (const QByteArray &name : moved)
        QCOMPARE(readBytes(trashFiles() + "/" + name), name);
    QCOMPARE(pending(), QStringList{});
}

void TestRemoval::editedLines()
{
    // Two files differ only by a blank at the end, so trimming every line without looking would
    // pick the wrong one of them.
    makeShoot({}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2", "IMG_3.CR2 ", "IMG_4.CR2"});
    makeForm();
    scan();
    // Pasted with blanks and tabs, typed twice, a real name with a blank, a
    // line typed in another case of extension; IMG_4 is left out.
    memo()->setPlainText("IMG_1.CR2 \n\tIMG_2.CR2\nIMG_2.CR2\nIMG_3.CR2 \nimg_9.CR2\nIMG_1.cr2");
    removeNow();
    QCOMPARE(m_dialogs.summaries.size(), 1);
    QCOMPARE(m_dialogs.summaries[0].fileCount, 3); // each file once
    // Of the six lines, "IMG_1.CR2 " and "IMG_1.cr2" both lead to IMG_1.CR2, and the two IMG_2
    // lines to one file. "IMG_3.CR2 " is a real name as it stands, so it takes that file and
    // leaves the one without the blank. That makes three files, and img_9.CR2 matches nothing.
    QCOMPARE(entriesOf(trashFiles()), (QByteArrayList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2 "}));
    QCOMPARE(entriesOf(shoot() + "/RAW"), (QByteArrayList{"IMG_3.CR2", "IMG_4.CR2"}));
    // A line whose file was not found stays in the list, while the repeated lines of files that
    // went are gone with them.
    QCOMPARE(pending(), QStringList{"img_9.CR2"});
    QCOMPARE(reasons(), QStringList{"img_9.CR2：在RAW目录中找不到这个文件"});
    QVERIFY(status().startsWith("3个CR2文件删除完成，"));
}

void TestRemoval::noLineIsAnotherEntrysName()
{
    // The rebuilt line "IMG_5.CR2" would be the name of the folder beside the
    // file: the file shows under its own name, as the FIFO's neighbour does.
    makeShoot({}, {"IMG_5.cr2", "P.cr2"});
    // The folder and the FIFO are made before the scan, so the listing already has to cope with
    // them.
    QVERIFY(mkdir((shoot() + "/RAW/IMG_5.CR2").constData(), 0755) == 0);
    QVERIFY(mkfifo((shoot() + "/RAW/P.CR2").constData(), 0644) == 0);
    makeForm();
    scan();
    QCOMPARE(pending(), (QStringList{"IMG_5.cr2", "P.cr2"}));
    removeNow();
    QCOMPARE(entriesOf(trashFiles()), (QByteArrayList{"IMG_5.cr2", "P.cr2"}));
    // What stays differs from what went only in the case of the extension; neither the folder nor
    // the FIFO may be taken for the listed file.
    QCOMPARE(entriesOf(shoot() + "/RAW"), (QByteArrayList{"IMG_5.CR2", "P.CR2"}));
}

void TestRemoval::rawFolderInsideTheTrash()
{
    // A RAW folder that leads into the trash: moving its files again would
    // part them from their records.
    const QString trash = m_home->path() + "/.local/share/Trash";
    QVERIFY(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));
    writeAll(trash + "/files/a.CR2", "trashed before");
    writeAll(trash + "/info/a.CR2.trashinfo", "[Trash Info]\nPath=/photos/a.CR2\n");
    QVERIFY(QDir().mkpath(m_shoot));
    // The link is called RAW and points at the trash's files folder, so the scan finds the file
    // trashed before and lists it like any other.
    QVERIFY(QFile::link(trash + "/files", m_shoot + "/RAW"));
    makeForm();
    scan();
    QCOMPARE(pending(), QStringList{"a.CR2"});
    // The snapshot covers both files and info, so a renamed record, or a second one for the same
    // file, would show up as well.
    const QStringList before = treeOf(trash);
    removeNow();
    QCOMPARE(treeOf(trash), before);
    QCOMPARE(reasons().size(), 1);
    QVERIFY2(reasons()[0].contains("在回收站里面"), qPrintable(reasons()[0]));
}

void TestRemoval::sidecarsGoWithTheirFiles()
{
    // Only IMG_1 has a picture, so its RAW file and its sidecar stay. IMG_7.NEF has none either,
    // but it is not of the chosen type and is not listed.
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_4.CR2", "IMG_6.CR2", "IMG_7.CR2", "IMG_7.NEF"});
    // A sidecar may be named after the whole file, as IMG_4.CR2.xmp is, or after the base alone,
    // as IMG_6.xmp is. The first kind belongs to one file; the second may belong to any file with
    // that base.
    for (const char *sidecar : {"IMG_1.CR2.xmp", "IMG_4.CR2.xmp", "IMG_4.CR2.pp3", "IMG_6.xmp",
                                "IMG_7.xmp", "IMG_7.CR2.dop"})
        writeBytes(shoot() + "/RAW/" + sidecar, sidecar);
    makeForm();
    scan();
    QCOMPARE(pending(), (QStringList{"IMG_4.CR2", "IMG_6.CR2", "IMG_7.CR2"}));
    // One sidecar changes after the scan: it stays and is reported; its file still goes.
    writeBytes(shoot() + "/RAW/spare", "rewritten");
    // Renaming a new file over the old name puts another inode there, which rewriting in place
    // would not do.
    QVERIFY(rename((shoot() + "/RAW/spare").constData(),
                   (shoot() + "/RAW/IMG_7.CR2.dop").constData()) == 0);
    removeNow();

    QCOMPARE(m_dialogs.summaries[0].fileCount, 3);
    // Six sidecars exist. IMG_1.CR2.xmp stays with its file, IMG_7.xmp may be the NEF's and
    // IMG_7.CR2.dop was changed, which leaves the two of IMG_4 and IMG_6.xmp.
    QCOMPARE(m_dialogs.summaries[0].sidecarCount, 3); // the changed one is left out
    QVERIFY(confirmationText(m_dialogs.summaries[0]).contains("，另有 3 个附属文件（.xmp 等）"));
    QCOMPARE(entriesOf(trashFiles()), (QByteArrayList{"IMG_4.CR2", "IMG_4.CR2.pp3", "IMG_4.CR2.xmp",
                                                      "IMG_6.CR2", "IMG_6.xmp", "IMG_7.CR2"}));
    // IMG_7.xmp may belong to the IMG_7.NEF that stays.
    QCOMPARE(
        entriesOf(shoot() + "/RAW"),
        (QByteArrayList{"IMG_1.CR2", "IMG_1.CR2.xmp", "IMG_7.CR2.dop", "IMG_7.NEF", "IMG_7.xmp"}));
    QCOMPARE(pending(), QStringList{});
    QCOMPARE(reasons().size(), 1);
    QVERIFY2(reasons()[0].startsWith("IMG_7.CR2.dop：附属文件没有移走："),
             qPrintable(reasons()[0]));
    // The status counts the three RAW files and not the sidecars, and a sidecar left behind does
    // not make the removal a failed one.
    QVERIFY(status().startsWith("3个CR2文件删除完成，"));
}

void TestRemoval::sharedSidecarGoesLast_data()
{
    // The event is what happens between the scan and the end of the removal; xmpGoes tells whether
    // the shared sidecar may follow.
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("xmpGoes");
    QTest::newRow("both files go") << "" << true;
    QTest::newRow("stopped after one") << "stop" << false;
    QTest::newRow("a NEF of that name appears") << "nef" << false;
}

void TestRemoval::sharedSidecarGoesLast()
{
    // IMG_1.xmp may belong to any IMG_1: it goes only once none is left.
    QFETCH(QString, event);
    QFETCH(bool, xmpGoes);
    makeShoot({}, {"IMG_1.CR2", "IMG_1.cr2", "IMG_1.xmp"});
    makeForm();
    scan();
    // The two lines come in the folder's own order, which differs between file systems.
    QStringList lines = pending();
    lines.sort();
    QCOMPARE(lines, (QStringList{"IMG_1.CR2", "IMG_1.cr2"}));
    if (event == "stop")
        m_dialogs.cancelAfter = 1;
    else if (event == "nef")
        m_dialogs.whileAsked = [&] { writeBytes(shoot() + "/RAW/IMG_1.NEF", "kept"); };
    removeNow();
    // The count is 1 in all three rows: the summary is made before the stop or the new NEF can
    // happen. Whether the sidecar really goes is decided later.
    QCOMPARE(m_dialogs.summaries[0].sidecarCount, 1);
    // The sidecar is looked for in both places, so one that vanished or was copied fails as well.
    QCOMPARE(entriesOf(trashFiles()).contains("IMG_1.xmp"), xmpGoes);
    QCOMPARE(entriesOf(shoot() + "/RAW").contains("IMG_1.xmp"), !xmpGoes);
}

void TestRemoval::noTwinAtAllWarns()
{
    // The wrong folder opened: every RAW file looks orphaned. The confirmation says so.
    makeShoot({}, {"IMG_1.CR2", "IMG_2.CR2"});
    makeForm();
    scan();
    QVERIFY(status().contains("JPG或HEIF图片"));
    // The user declines, but the summary put to him is still recorded, and that is all this test
    // needs.
    m_dialogs.answer = false;
    removeNow();
    QVERIFY(m_dialogs.summaries[0].noTwinPictures);
    QVERIFY(confirmationText(m_dialogs.summaries[0]).contains("一张JPG或HEIF图片也没有"));
}

void TestRemoval::linksMoveAsLinks()
{
    makeShoot({}, {});
    // The target is made large so that a size taken through the link stands out. The links
    // themselves are as long as their target paths, 16 and 21 bytes, so the summary must say 37
    // and not some 5000.
    writeBytes(QFile::encodeName(m_dir->path()) + "/target.CR2", QByteArray(5000, 'x'));
    const QByteArray raw = shoot() + "/RAW/";
    QVERIFY(symlink("../../target.CR2", (raw + "link.CR2").constData()) == 0);
    QVERIFY(symlink("/nonexistent/gone.CR2", (raw + "dangling.CR2").constData()) == 0);
    makeForm();
    scan();
    QCOMPARE(pending(), (QStringList{"dangling.CR2", "link.CR2"}));
    removeNow();
    // Their own sizes, not the target's; the target stays.
    QCOMPARE(m_dialogs.summaries[0].totalBytes,
             qint64(strlen("../../target.CR2") + strlen("/nonexistent/gone.CR2")));
    QCOMPARE(entriesOf(trashFiles()), (QByteArrayList{"dangling.CR2", "link.CR2"}));
    // The entry in the trash must still be a link; a copy of the target's contents under the same
    // name would pass the check of the names.
    QVERIFY(QFileInfo(QFile::decodeName(trashFiles() + "/link.CR2")).isSymLink());
    QCOMPARE(readAll(m_dir->path() + "/target.CR2"), QByteArray(5000, 'x'));
    QCOMPARE(pending(), QStringList{});
}

void TestRemoval::pathsOutsideTheScannedFolder()
{
    makeShoot({"x.JPG"}, {"keep.CR2", "x.CR2"});
    // This file really exists beside the RAW folder, so the lines that lead to it are refused for
    // where they lead and not because nothing is there.
    writeBytes(shoot() + "/y.CR2", "outside");
    makeForm();
    scan();
    // A line is a name inside the RAW folder: one that leads anywhere else is refused.
    const RemovalResult result =
        removeLines({"../y.CR2", m_shoot + "/y.CR2", "/etc/passwd", "..", "."});
    // With no line that may be moved there is nothing to confirm, so no question is asked.
    QVERIFY(m_dialogs.summaries.isEmpty());
    QCOMPARE(result.moved, 0);
    // The result keeps one item a line, refused lines included, which lets a reason be matched to
    // its line by position.
    QCOMPARE(result.lines.size(), 5);
    for (const RemovalItem &item : result.lines)
        QCOMPARE(item.failure.problem, Problem::Refused);
    QCOMPARE(readAll(m_shoot + "/y.CR2"), QByteArray("outside"));
    // A removal that moves nothing must not create the trash folders in the home either.
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
}

// --------------------------------------------------------------------- races

void TestRemoval::races_data()
{
    QTest::addColumn<QString>("race");
    QTest::addColumn<bool>("whileAsked");
    QTest::addColumn<bool>("listedMoves"); // the listed file itself still goes
    // Six races run twice, once between scan and click and once while the question is open. Only
    // two of the later ones still move the listed file: those where the whole folder was renamed
    // and the file inside it was left alone.
    for (const bool asked : {false, true}) {
        const char *when = asked ? ", while asked" : "";
        for (const char *race :
             {"file replaced by a file", "file replaced by a link", "file replaced by a FIFO",
              "file replaced by a folder", "RAW replaced by a link", "another card"})
            // Once agreed, the folder is held open: the file agreed to goes
            // from wherever its folder went, and nothing else does.
            QTest::addRow("%s%s", race, when)
                << QString(race) << asked
                << (asked && (QByteArray(race) == "RAW replaced by a link" ||
                              QByteArray(race) == "another card"));
    }
    // The scanned folder is the lower-case raw; a RAW folder turns up afterwards, holding a file
    // of the listed name that was never listed.
    QTest::newRow("RAW appears beside the raw scanned") << "RAW beside raw" << false << true;
}

void TestRemoval::races()
{
    QFETCH(QString, race);
    QFETCH(bool, whileAsked);
    QFETCH(bool, listedMoves);
    const QByteArray rawName = race == "RAW beside raw" ? "raw" : "RAW";
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2"}, rawName);
    // The folder outside holds the same names as the RAW folder, so a path followed again through
    // a link would find something to take, and the loss would show.
    const QByteArray outside = QFile::encodeName(m_dir->path()) + "/outside";
    QVERIFY(QDir().mkpath(QFile::decodeName(outside)));
    writeBytes(outside + "/IMG_1.CR2", "outside 1");
    writeBytes(outside + "/IMG_2.CR2", "outside 2");
    makeForm();
    scan();
    QCOMPARE(pending(), QStringList{"IMG_2.CR2"});

    const QByteArray raw = shoot() + "/" + rawName;
    // Runs either at once or from inside the dialog during removeNow. It holds its variables by
    // reference, which works because they all live until the end of the test.
    auto swap = [&] {
        const QByteArray file = raw + "/IMG_2.CR2", spare = raw + "/spare";
        if (race == "file replaced by a file") {
            // The spare lies in the same folder, so the rename replaces the file in one step and
            // the name is never missing in between.
            writeBytes(spare, "another file");
            QVERIFY(rename(spare.constData(), file.constData()) == 0);
        } else if (race == "file replaced by a link") {
            QVERIFY(symlink((outside + "/IMG_2.CR2").constData(), spare.constData()) == 0);
            QVERIFY(rename(spare.constData(), file.constData()) == 0);
        } else if (race == "file replaced by a FIFO") {
            QVERIFY(mkfifo(spare.constData(), 0644) == 0);
            QVERIFY(rename(spare.constData(), file.constData()) == 0);
        } else if (race == "file replaced by a folder") {
            // A folder cannot be renamed over a file, so the file is removed first. That frees its
            // inode number, which the new folder may get.
            QVERIFY(unlink(file.constData()) == 0);
            QVERIFY(mkdir(file.constData(), 0755) == 0);
        } else if (race == "RAW replaced by a link") {
            QVERIFY(rename(raw.constData(), (raw + ".old").constData()) == 0);
            QVERIFY(symlink(outside.constData(), raw.constData()) == 0);
        } else if (race == "another card") {
            // The same names at the same place, on another card.
            QVERIFY(rename(raw.constData(), (raw + ".cardA").constData()) == 0);
            QVERIFY(mkdir(raw.constData(), 0755) == 0);
            writeBytes(raw + "/IMG_1.CR2", "card B 1");
            writeBytes(raw + "/IMG_2.CR2", "card B 2");
        } else if (race == "RAW beside raw") {
            // Works only where names that differ in case are different entries; on a file system
            // that ignores case this mkdir fails, and the test with it.
            QVERIFY(mkdir((shoot() + "/RAW").constData(), 0755) == 0);
            writeBytes(shoot() + "/RAW/IMG_2.CR2", "never listed");
            writeBytes(shoot() + "/RAW/IMG_3.CR2", "never listed");
        }
    };
    if (whileAsked)
        m_dialogs.whileAsked = swap;
    else
        swap();
    removeNow();

    // Nothing that was not listed moves.
    QCOMPARE(readAll(QFile::decodeName(outside) + "/IMG_1.CR2"), QByteArray("outside 1"));
    QCOMPARE(readAll(QFile::decodeName(outside) + "/IMG_2.CR2"), QByteArray("outside 2"));
    if (race == "another card") {
        QCOMPARE(entriesOf(raw), (QByteArrayList{"IMG_1.CR2", "IMG_2.CR2"}));
        QCOMPARE(readBytes(raw + "/IMG_2.CR2"), QByteArray("card B 2"));
    }
    if (race == "RAW beside raw")
        QCOMPARE(entriesOf(shoot() + "/RAW"), (QByteArrayList{"IMG_2.CR2", "IMG_3.CR2"}));
    if (listedMoves) {
        QCOMPARE(entriesOf(trashFiles()), QByteArrayList{"IMG_2.CR2"});
        // The contents tell which file went: the one scanned holds its own name, the others "card
        // B 2" or "outside 2".
        QCOMPARE(readAll(QFile::decodeName(trashFiles()) + "/IMG_2.CR2"), QByteArray("IMG_2.CR2"));
        // Restored to where it really was when it went, not where it was scanned.
        const QByteArray info =
            readAll(m_home->path() + "/.local/share/Trash/info/IMG_2.CR2.trashinfo");
        // The record must name the folder as it was called when the file left it, for example
        // RAW.old after the rename, since RAW by then leads elsewhere.
        const QByteArray from = race == "RAW replaced by a link" ? "/RAW.old/"
                                : race == "another card"         ? "/RAW.cardA/"
                                                                 : "/" + rawName + "/";
        QVERIFY2(info.contains("\nPath=" + shoot() + from + "IMG_2.CR2\n"), info.constData());
        QCOMPARE(pending(), QStringList{});
        return;
    }
    // In the other races nothing moves: the trash is empty, the line stays for another try and
    // exactly one reason is given.
    QCOMPARE(entriesOf(trashFiles()), QByteArrayList{});
    QCOMPARE(pending(), QStringList{"IMG_2.CR2"});
    QCOMPARE(reasons().size(), 1);
    // A folder found where the file was is never moved: as a folder, or as
    // changed when it did not take the file's inode number.
    QVERIFY2(reasons()[0].contains("扫描之后") ||
                 (race == "file replaced by a folder" && reasons()[0].contains("文件夹")),
             qPrintable(reasons()[0]));
    // The \r parts the two lines of the caption.
    QCOMPARE(status(), QString("没有文件移到回收站，\r原因见报告。"));
}

// ------------------------------------------------------------ the user says no

void TestRemoval::refusalChangesNothing_data()
{
    QTest::addColumn<QString>("volume"); // where the shoot is; "" for the temporary folder
    QTest::newRow("home trash") << "";
    QTest::newRow("a volume's trash") << "/dev/shm";
}

void TestRemoval::refusalChangesNothing()
{
    QFETCH(QString, volume);
    // Declared outside the block so that the folder on the other volume lasts until the test is
    // over; its destructor then removes it.
    std::unique_ptr<QTemporaryDir> elsewhere;
    if (!volume.isEmpty()) {
        struct stat a, b;
        // Two paths lie on one file system when their device numbers agree. The home trash would
        // then serve both, and this row would only repeat the first.
        if (stat(QFile::encodeName(volume).constData(), &a) != 0 ||
            stat(QFile::encodeName(m_home->path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("/dev/shm is no separate volume here");
        elsewhere = std::make_unique<QTemporaryDir>(volume + "/vantorel-test-XXXXXX");
        m_shoot = elsewhere->path() + "/shoot";
    }
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"});
    makeForm();
    scan();
    memo()->setPlainText("IMG_3.CR2\nIMG_2.CR2 \nnothing.CR2");
    // For the volume the snapshot starts at its root, where a trash folder for this user would be
    // created, and not just at the shoot.
    const QString top = volume.isEmpty() ? m_dir->path() : volume;
    // Taken after the scan and the edit, so any difference can only come from the removal that was
    // declined.
    const QStringList before = treeOf(top) + treeOf(m_home->path());
    const QString statusBefore = status();

    m_dialogs.answer = false;
    removeNow();
    QCOMPARE(m_dialogs.summaries.size(), 1);
    QCOMPARE(treeOf(top) + treeOf(m_home->path()), before);
    // The text is compared as typed, with its blank at the end and the line that matches no file:
    // refusing must not tidy the list.
    QCOMPARE(memo()->toPlainText(), QString("IMG_3.CR2\nIMG_2.CR2 \nnothing.CR2"));
    QCOMPARE(status(), statusBefore);
    // The button has to be usable again, or the user could not change his mind.
    QVERIFY(child<QPushButton>("Button2")->isEnabled());
    QVERIFY(m_dialogs.reports.isEmpty());
}

// ------------------------------------------------------- read-only and full

void TestRemoval::troubledVolumes_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("words");
    QTest::newRow("read-only") << "read-only"
                               << "写保护";
    QTest::newRow("full") << "full"
                          << "空间已满";
    // No mount, so any user: the info file's write fails as on a full disk.
    QTest::newRow("a file size limit") << "limit"
                                       << "文件超出了卷或系统允许的大小";
}

void TestRemoval::troubledVolumes()
{
    QFETCH(QString, trouble);
    QFETCH(QString, words);
    QTemporaryDir mountPoint;
    const QString card = mountPoint.path();
    const bool limit = trouble == "limit";
    // Mounting usually needs privileges, so a refusal skips the row. The small size lets the full
    // card be filled quickly.
    if (!limit && !run("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", card}))
        QSKIP("mounting a tmpfs is not allowed here");
    // Declared after the temporary folder and so run before that folder is deleted. The lazy
    // unmount works even while something on the card is still open.
    auto unmount = qScopeGuard([&] {
        if (!limit)
            run("umount", {"-l", card});
    });
    m_shoot = card + "/DCIM";
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"});
    makeForm();
    scan();
    QCOMPARE(pending(), (QStringList{"IMG_2.CR2", "IMG_3.CR2"}));
    rlimit unlimited{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the removal can report.
    const auto ignored = signal(SIGXFSZ, SIG_IGN);
    // Undoes the limit and the signal on every way out, including a check that returns early; a
    // limit left behind would break the writes of the tests that follow.
    auto lift = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &unlimited);
        signal(SIGXFSZ, ignored);
    });
    if (limit) {
        rlimit none = unlimited;
        // Only the soft limit is lowered, so the process may raise it again. At 0, no write can
        // make a regular file grow.
        none.rlim_cur = 0;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &none), 0);
    } else if (trouble == "read-only") {
        // The card turns read-only after the scan, so making the files and listing them still
        // worked.
        QVERIFY(run("mount", {"-o", "remount,ro", card}));
    } else {
        // Fill the card to its last byte.
        const int fd =
            open(QFile::encodeName(card + "/filler").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'f');
        // Whole blocks fill most of the card, and single bytes then take what a block no longer
        // fits into.
        while (write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (write(fd, "f", 1) > 0) {
        }
        // errno still belongs to the last failed write here; it has to be read before close can
        // change it.
        QCOMPARE(errno, ENOSPC);
        close(fd);
    }
    removeNow();
    // Lifted at once and not left to the guard, so the limit does not touch the checks below or
    // what they print.
    setrlimit(RLIMIT_FSIZE, &unlimited);

    QCOMPARE(entriesOf(QFile::encodeName(m_shoot) + "/RAW"),
             (QByteArrayList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"}));
    QCOMPARE(pending(), (QStringList{"IMG_2.CR2", "IMG_3.CR2"}));
    const QStringList why = reasons();
    // One reason for each of the two pending files. IMG_1.CR2 has its picture and was never tried.
    QCOMPARE(why.size(), 2);
    for (const QString &reason : why)
        QVERIFY2(reason.contains(words), qPrintable(reason));
    QCOMPARE(status(), QString("没有文件移到回收站，\r原因见报告。"));
    // Never half a move: no record without its file, no file without its record.
    const QByteArray trash = QFile::encodeName(card) + "/.Trash-" + QByteArray::number(getuid());
    // entriesOf gives an empty list for a missing folder too, so it does not matter whether the
    // trash folders were made before the move failed.
    QCOMPARE(entriesOf(trash + "/files"), QByteArrayList{});
    QCOMPARE(entriesOf(trash + "/info"), QByteArrayList{});
    // The home's trash is checked as well, so a file may not be sent there instead when the card
    // refuses it.
    QVERIFY(entriesOf(trashFiles()).isEmpty());
    QVERIFY(entriesOf(QFile::encodeName(trashFiles()) + "/../info").isEmpty());
}

// ------------------------------------------------------------------ lines left

void TestRemoval::linesLeftAfterRemoval()
{
    // From a removal's result alone, no window: the lines that stay, in their
    // order, and each reason told once.
    // The text is the line's own: an item holds only what became of it.
    auto item = [](const QString &, bool moved, Problem problem, qint32 sameAs = -1) {
        RemovalItem made;
        made.moved = moved;
        made.failure.problem = problem;
        made.sameAs = sameAs;
        return made;
    };
    // The NUL is joined in as a character of its own. It checks that a line is carried by its
    // length and not cut at the first zero.
    const QString withNul = QStringLiteral("e") + QChar(0) + QStringLiteral("x.CR2");
    // Positions count from 0, so "b.CR2" is 2, which is the number that sameAs gives for the two
    // lines after it.
    const QStringList lines{"a.CR2", "",      "b.CR2", "B.CR2", "b.CR2",
                            "c.CR2", withNul, " \t ",  "f.CR2"};
    RemovalResult result;
    result.moved = 2;
    // One item per line, as the request made them.
    result.lines = {item("a.CR2", true, Problem::None), item("", false, Problem::Refused),
                    item("b.CR2", false, Problem::Gone),
                    // Names b.CR2's file: that line says why.
                    item("B.CR2", false, Problem::Gone, 2), item("b.CR2", false, Problem::Gone, 2),
                    // Stayed for a stop, which the status tells.
                    item("c.CR2", false, Problem::None), item(withNul, false, Problem::Refused),
                    item(" \t ", false, Problem::Refused), item("f.CR2", false, Problem::None)};
    result.sidecars = {item("a.xmp", false, Problem::NotMoved), item("a.pp3", true, Problem::None)};
    // Runs parallel to the sidecars above: the item at a position tells what became of the name at
    // the same position.
    result.sidecarNames = {"a.xmp", "a.pp3"};

    const LinesAfterRemoval after = linesAfterRemoval(lines, result);

    // Gone are "a.CR2", which was moved, and the two blank lines at 1 and 7. The other six stay,
    // repeats included, in the order they had.
    QCOMPARE(after.remaining, (QStringList{"b.CR2", "B.CR2", "b.CR2", "c.CR2", withNul, "f.CR2"}));
    QStringList told, why;
    for (const NotMoved &notMoved : after.notMoved) {
        told.append(notMoved.line);
        why.append(notMoved.reason);
    }
    // Silent are the two repeats of b.CR2, the blank lines, the two lines with no problem set and
    // the sidecar that moved. Three reasons are left, the sidecar's last.
    QCOMPARE(told, (QStringList{"b.CR2", withNul, "a.xmp"}));
    // The sidecar's reason is wrapped in a sentence of its own, so that it is not taken for the
    // failure of a RAW file.
    QCOMPARE(why, (QStringList{describeFailure(Failure{Problem::Gone, 0, {}, -1}),
                               describeFailure(Failure{Problem::Refused, 0, {}, -1}),
                               sidecarNotMovedReason(
                                   describeFailure(Failure{Problem::NotMoved, 0, {}, -1}))}));
}

// ------------------------------------------------------------------ undo

void TestRemoval::undoFromTheWindow_data()
{
    QTest::addColumn<bool>("restart");  // the window closed and opened again in between
    QTest::addColumn<bool>("byButton"); // 撤销 pressed from the keyboard, else Ctrl+Z
    QTest::newRow("Ctrl+Z") << false << false;
    QTest::newRow("the button, by Tab and Space") << false << true;
    QTest::newRow("Ctrl+Z after a restart") << true << false;
}

void TestRemoval::undoFromTheWindow()
{
    QFETCH(bool, restart);
    QFETCH(bool, byButton);
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"});
    // The sidecar goes with IMG_2.CR2, which is why two listed files make three restored ones
    // further down.
    writeBytes(shoot() + "/RAW/IMG_2.CR2.xmp", "sidecar");
    makeForm();
    auto *undo = child<QPushButton>("Button_undo");
    QVERIFY(!undo->isVisible()); // nothing to undo yet
    scan();
    removeNow();
    QCOMPARE(entriesOf(shoot() + "/RAW"), QByteArrayList{"IMG_1.CR2"});
    QVERIFY(undo->isVisible());
    // The status's text stops short of the button.
    QVERIFY(!child<TLabel>("Label1")->geometry().intersects(undo->geometry()));
    if (restart) {
        // Destroys the window and its buttons, so the old pointer is dead and the button has to be
        // looked up again in the new window.
        m_form.reset();
        openForm();
        undo = child<QPushButton>("Button_undo");
        // What can be undone has to outlive the window. The button is waited for, as it need not
        // show the moment the window opens.
        QVERIFY(QTest::qWaitFor([&] { return undo->isVisible(); }, 10000));
    }

    if (byButton) {
        undo->setFocus(Qt::TabFocusReason);
        QTest::keyClick(undo, Qt::Key_Space);
    } else {
        // The keys go to another button and not to the list, so the removal is undone even though
        // the list does not have the focus.
        QTest::keyClick(child<QPushButton>("Button1"), Qt::Key_Z, Qt::ControlModifier);
    }
    // The undo ends some time after the key press, so its report is awaited first and then the end
    // of the jobs, before the files are looked at.
    QVERIFY(QTest::qWaitFor([&] { return !m_dialogs.undoReports.isEmpty(); }, 10000));
    QVERIFY(jobsEnded());
    const UndoReport &report = m_dialogs.undoReports.first();
    QCOMPARE(report.outcome, UndoReport::Outcome::Undone);
    QCOMPARE(report.files.size(), 3);
    QCOMPARE(undoHeading(report), QStringLiteral("已从回收站恢复 3 个文件。"));
    // Every file is back under its old name beside IMG_1.CR2, which had never left.
    QCOMPARE(entriesOf(shoot() + "/RAW"),
             (QByteArrayList{"IMG_1.CR2", "IMG_2.CR2", "IMG_2.CR2.xmp", "IMG_3.CR2"}));
    QCOMPARE(readBytes(shoot() + "/RAW/IMG_2.CR2"), QByteArray("IMG_2.CR2"));
    QCOMPARE(entriesOf(trashFiles()), QByteArrayList{});
    // Scanned again: the files back are listed again.
    QCOMPARE(pending(), (QStringList{"IMG_2.CR2", "IMG_3.CR2"}));
    QVERIFY(!undo->isVisible());

    // Nothing more to undo: the keys do nothing, as in any editor.
    QTest::keyClick(child<QPushButton>("Button1"), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(jobsEnded());
    // A second undo, if one had started, gets a moment to report before the count is taken.
    QTest::qWait(50);
    QCOMPARE(m_dialogs.undoReports.size(), 1);
    QCOMPARE(entriesOf(shoot() + "/RAW").size(), 4);
}

void TestRemoval::undoKeysInThePendingList()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"});
    makeForm();
    scan();
    // Only IMG_2.CR2 is handed in. The list afterwards holds what is left of the lines handed in,
    // which is nothing, although IMG_3.CR2 is still in the folder.
    removeLines(LineList::fromText("IMG_2.CR2"));
    QCOMPARE(pending(), QStringList{});
    // An edit of the list is undone first, by the list itself.
    memo()->setFocus();
    // Typed key by key and not set as text, because setting the text would clear the box's undo
    // history and leave nothing for Ctrl+Z to take back.
    QTest::keyClicks(memo(), "IMG_3");
    QCOMPARE(pending(), QStringList{"IMG_3"});
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pending(), QStringList{});
    QVERIFY(m_dialogs.undoReports.isEmpty());
    // The first Ctrl+Z took back the typing alone: IMG_2.CR2 is still in the trash.
    QCOMPARE(entriesOf(shoot() + "/RAW"), (QByteArrayList{"IMG_1.CR2", "IMG_3.CR2"}));
    // Once the list has nothing of its own to undo, the removal is undone.
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return !m_dialogs.undoReports.isEmpty(); }, 10000));
    QVERIFY(jobsEnded());
    QCOMPARE(entriesOf(shoot() + "/RAW"), (QByteArrayList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"}));
}

// Supplies main() with a QApplication and runs the private slots. The moc output has to be
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRemoval)
#include "tst_removal.moc"
