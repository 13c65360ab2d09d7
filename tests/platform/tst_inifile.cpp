// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "fusecard.h"
#include "testfiles.h"

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// A file system that renames only to a free name, as FAT served by fusefat
// 0.3 does, played by the test's own rename and renameat2, which stand before
// the C library's. Renames made while it is on are counted from 1; one of
// them can fail, or end the process as a crash would.
struct FreeNamesOnly {
    // While this is off, rename() goes straight to the kernel and neither failAt nor crashAt has
    // an effect.
    bool on = false;
    // Looked at by renameat2() alone: when false, a call with flags gets EINVAL, and the code
    // under test has to do without a swap.
    bool exchange = false;   // whether the two files may swap places
    // Compared with a count that starts at 1, so 0 matches no rename. It matches a single call,
    // and the renames after that one work again.
    int failAt = 0;          // this rename fails with EIO
    int crashAt = 0;         // the process ends at this rename...
    bool crashAfter = false; // ...once it is done, or before
    // Counts calls to rename(), refused ones too, but not renameat2(). failAt and crashAt are
    // positions in this count.
    int renames = 0;
};
// One object for the whole process, because rename() has no parameter to pass it in. Assigning a
// new value also sets the count back to 0. A forked child has its own copy, so rules set there do
// not touch the parent.
FreeNamesOnly freeNamesOnly;
// Not set back between tests, so a test takes the difference of two readings. Renames made in a
// forked child do not show in the parent's count.
int renamesMade = 0; // every rename, the file system's rules on or off

// Goes to the kernel by system call, since calling rename() or renameat2() by name would land in
// the replacements below and recurse. Like them it returns -1 with errno set on failure.
int kernelRename(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags)
{
    return int(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

} // namespace

// Stands in for the C library's rename() throughout the test program. With the rules on, the order
// of the steps matters: count, end before the rename, fail on demand, refuse a taken name, rename,
// end after it. A call chosen by crashAt or failAt is thus caught even if its target name is
// taken.
extern "C" int rename(const char *from, const char *to) noexcept
{
    ++renamesMade;
    FreeNamesOnly &fs = freeNamesOnly;
    if (!fs.on)
        return kernelRename(AT_FDCWD, from, AT_FDCWD, to, 0);
    // Replacing an existing file without a swap takes three counted calls: 1 is refused because
    // the name is taken, 2 sets the old file aside, 3 gives the new file its name. The rows of the
    // tests below rely on these numbers.
    const int call = ++fs.renames;
    // _exit() runs no destructors and no exit handlers, so the code under test gets no chance to
    // tidy up, just as in a crash. Status 0 tells the waiting parent that the chosen step was
    // reached.
    if (call == fs.crashAt && !fs.crashAfter)
        _exit(0);
    // Fails before anything is touched, so both names are as they were when the caller sees EIO.
    if (call == fs.failAt) {
        errno = EIO;
        return -1;
    }
    struct stat st;
    // lstat() does not follow links, so a link whose target is gone still counts as a taken name.
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    const int result = kernelRename(AT_FDCWD, from, AT_FDCWD, to, 0);
    // Only the crashAfter case gets this far; the other one ended the process above.
    if (call == fs.crashAt)
        _exit(0);
    return result;
}

// Stands in for the C library's renameat2(). It adds to renamesMade but not to the count that
// failAt and crashAt go by, so a successful swap does not shift the numbers of the plain renames.
extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned flags) noexcept
{
    ++renamesMade;
    // What the kernel answers for a FUSE server that takes no flags.
    if (freeNamesOnly.on && flags != 0 && !freeNamesOnly.exchange) {
        // A call without flags is not refused here; it goes on to the kernel even while the rules
        // are on.
        errno = EINVAL;
        return -1;
    }
    return kernelRename(fromFolder, from, toFolder, to, flags);
}

namespace
{

// `text` as a Windows editor saves it: in `encoding`, after its byte-order mark.
QByteArray saved(const QString &text, QStringConverter::Encoding encoding, bool mark)
{
    // Utf16LE and Utf16BE fix the byte order, so the flag alone decides whether a mark is written.
    // Without it the result can also be appended to text that is already encoded.
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom
                                          : QStringConverter::Flag::Default);
    // The call gives a light object that refers to the encoder; the conversion to QByteArray
    // happens in this return, while the encoder still exists.
    return encoder(text);
}

// The settings file and whatever was made beside it; a FAT stick shows its
// label as a file too.
QStringList settingsFilesIn(const QString &folder)
{
    // The trailing * also finds the lock file and a set-aside copy such as Vantorel.ini.replacing,
    // so a comparison with the exact list shows up leftovers. System adds entries that are neither
    // files nor folders, such as broken links.
    QStringList names =
        QDir(folder).entryList({"Vantorel.ini*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// True only if the program started, ended by itself within 30 seconds and returned 0. exitStatus()
// is asked first because the exit code means nothing after a crash.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Fills a file system until only `leftFree` bytes are left.
void fill(const QString &path, int leftFree)
{
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'f');
    // Goes on after a short write, which still returns more than 0, and stops at the first error.
    // The single bytes that follow use up what is too small for a block of 4096.
    while (write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    // Cutting the end off the filler gives the space back: if it had grown to 60000 bytes, a
    // leftFree of 4096 would cut it to 55904.
    if (leftFree > 0)
        QVERIFY(ftruncate(fd, lseek(fd, 0, SEEK_END) - leftFree) == 0);
    close(fd);
}

} // namespace

// Drives IniFile and the choice of the settings file through real files, one fresh folder per test
// or data row. Each slot ending in _data fills the table for the slot of the same name, which Qt
// Test runs once per row. Tests of failure follow one pattern: provoke it, check the problem,
// errno or path that PlatformError carries, then check that the file still holds its old bytes.
// Where a process must die, lose its rights or compete with another, the test forks and the child
// reports through its exit status.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void read_data();
    void read();
    void write_data();
    void write();
    void encodings_data();
    void encodings();
    void copiedInItsEncoding_data();
    void copiedInItsEncoding();
    void firstWriteCreatesTheFile();
    void replacesOnlyWhatChanges_data();
    void replacesOnlyWhatChanges();
    void refusedWrite_data();
    void refusedWrite();
    void handEditCountsAtOnce();
    void lineBreakInAValueIsRefused();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void notARegularFile_data();
    void notARegularFile();
    void unreadableFileIsNeverReplaced();
    void linkIsWrittenThrough();
    void twoWritersLoseNothing();
    void anotherUsersLinkIsNeverFollowed();
    void renamesOnlyToAFreeName_data();
    void renamesOnlyToAFreeName();
    void replaceCutShort_data();
    void replaceCutShort();
    void onAFatStick();

private:
    // Deletes the folder with all its files when it is replaced or destroyed, so settings and lock
    // files do not pass from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Only names the settings file and does not create it; a test that needs one writes it first, and
// firstWriteCreatesTheFile() depends on its absence.
void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("Vantorel.ini");
}

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QByteArray plain = "[Setting]\npath1=/photos\nFileType1=CR2\n";
    QTest::newRow("plain") << plain << "Setting"
                           << "path1"
                           << "/photos";
    QTest::newRow("section case") << plain << "SETTING"
                                  << "FileType1"
                                  << "CR2";
    QTest::newRow("key case") << plain << "Setting"
                              << "FILETYPE1"
                              << "CR2";
    QTest::newRow("missing key") << plain << "Setting"
                                 << "other"
                                 << "";
    QTest::newRow("missing section") << plain << "Other"
                                     << "path1"
                                     << "";
    // Blanks go inside the section's brackets, around the key and around the value; the one within
    // "/a b" stays.
    QTest::newRow("blanks dropped") << QByteArray("[ Setting ]\n  path1 =  /a b  \n") << "Setting"
                                    << "path1"
                                    << "/a b";
    QTest::newRow("crlf") << QByteArray("[Setting]\r\npath1=/p\r\nFileType1=NEF\r\n") << "Setting"
                          << "FileType1"
                          << "NEF";
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[Setting]\npath1=/p\n") << "Setting"
                         << "path1"
                         << "/p";
    QTest::newRow("utf-8 value") << QByteArray("[Setting]\npath1=/照片/婚礼\n") << "Setting"
                                 << "path1"
                                 << "/照片/婚礼";
    // Setting exists but holds only x, so the path1 of the section before it must not be found in
    // its place.
    QTest::newRow("key of another section")
        << QByteArray("[Other]\npath1=/no\n[Setting]\nx=1\n") << "Setting"
        << "path1"
        << "";
    QTest::newRow("comment is no key") << QByteArray("[Setting]\n;path1=/no\n") << "Setting"
                                       << "path1"
                                       << "";
    // The value in the file has 3001 characters, the slash and 3000 x. The read returns the first
    // 2047: the slash and 2046 x.
    QTest::newRow("2047 characters at most")
        << QByteArray("[Setting]\npath1=/" + QByteArray(3000, 'x') + "\n") << "Setting"
        << "path1" << QString("/" + QString(2046, 'x'));
    // The blanks outside the quotes go first, then the pair of quotes; the blank inside them is
    // part of the value and stays.
    QTest::newRow("quotes dropped") << QByteArray("[Setting]\npath1 = \"/a b \"  \n") << "Setting"
                                    << "path1"
                                    << "/a b ";
    // Only a pair is taken off. With one quote missing, the other is an ordinary character of the
    // value.
    QTest::newRow("a quote on one side is kept")
        << QByteArray("[Setting]\npath1=\"/a\n") << "Setting"
        << "path1"
        << "\"/a";
    // For empty content read() writes no file at all, so this row reads a path that does not exist
    // and must get the default, without an exception.
    QTest::newRow("no file") << QByteArray() << "Setting"
                             << "path1"
                             << "";
}

void TestIniFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    if (!content.isEmpty())
        writeAll(m_path, content);
    // The default is a null string, which compares equal to the "" that the rows expect for a
    // missing key.
    QCOMPARE(IniFile(m_path).ReadString(section, key, QString()), value);
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("replace in place")
        << QByteArray("[Setting]\npath1=/a\nFileType1=CR2\n") << "Setting"
        << "path1"
        << "/b" << QByteArray("[Setting]\npath1=/b\nFileType1=CR2\n");
    // The matched line is written anew with the caller's spelling and without blanks around '=',
    // so "PATH1 = /a" becomes "path1=/b". The section line is not touched.
    QTest::newRow("replace ignoring case") << QByteArray("[SETTING]\nPATH1 = /a\n") << "Setting"
                                           << "path1"
                                           << "/b" << QByteArray("[SETTING]\npath1=/b\n");
    // The new key goes after the last key of its section, before the blank line that sets off the
    // next one.
    QTest::newRow("append at the end of its section")
        << QByteArray("[Setting]\npath1=/a\n\n[Other]\nk=v\n") << "Setting"
        << "FileType1"
        << "PEF" << QByteArray("[Setting]\npath1=/a\nFileType1=PEF\n\n[Other]\nk=v\n");
    QTest::newRow("new section at the end")
        << QByteArray("; my notes\n[Other]\nk=v\n") << "Setting"
        << "path1"
        << "/" << QByteArray("; my notes\n[Other]\nk=v\n[Setting]\npath1=/\n");
    QTest::newRow("foreign lines kept byte for byte")
        << QByteArray("garbage line\n[Setting]\n; comment = x\n  odd  \npath1=/a\nzz\n")
        << "Setting"
        << "path1"
        << "/c" << QByteArray("garbage line\n[Setting]\n; comment = x\n  odd  \npath1=/c\nzz\n");
    // The added line takes the line end that the file already uses.
    QTest::newRow("crlf kept") << QByteArray("[Setting]\r\npath1=/a\r\n") << "Setting"
                               << "FileType1"
                               << "ARW" << QByteArray("[Setting]\r\npath1=/a\r\nFileType1=ARW\r\n");
    QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBF[Setting]\npath1=/a\n") << "Setting"
                              << "path1"
                              << "/b" << QByteArray("\xEF\xBB\xBF[Setting]\npath1=/b\n");
    // The old last line must first get a line end, or the new key would run on in the same line as
    // "path1=/aFileType1=NEF".
    QTest::newRow("no final line end")
        << QByteArray("[Setting]\npath1=/a") << "Setting"
        << "FileType1"
        << "NEF" << QByteArray("[Setting]\npath1=/a\nFileType1=NEF\n");
    QTest::newRow("utf-8 written") << QByteArray("[Setting]\n") << "Setting"
                                   << "path1"
                                   << "/照片" << QByteArray("[Setting]\npath1=/照片\n");
    // What blanks and quotes at a value's edges need to come back exactly.
    QTest::newRow("a folder ending in a blank")
        << QByteArray("[Setting]\npath1=/a\n") << "Setting"
        << "path1"
        << "/photos/shoot " << QByteArray("[Setting]\npath1=\"/photos/shoot \"\n");
    QTest::newRow("a folder ending in an ideographic space")
        << QByteArray("[Setting]\npath1=/a\n") << "Setting"
        << "path1"
        << "/照片/婚礼\u3000" << QByteArray("[Setting]\npath1=\"/照片/婚礼\u3000\"\n");
    QTest::newRow("a relative folder starting with a tab")
        << QByteArray("[Setting]\n") << "Setting"
        << "path1"
        << "\tshoot" << QByteArray("[Setting]\npath1=\"\tshoot\"\n");
    // A read takes one pair of quotes off, so a value that has its own needs a second pair around
    // it: ""x"" comes back as "x".
    QTest::newRow("a folder named in quotes")
        << QByteArray("[Setting]\n") << "Setting"
        << "path1"
        << "\"x\"" << QByteArray("[Setting]\npath1=\"\"x\"\"\n");
    // Quotes are added only for what stands at the edges. This value starts with a slash and ends
    // in a letter, so a read gives it back as it is.
    QTest::newRow("inner blanks and a lone quote stay bare")
        << QByteArray("[Setting]\n") << "Setting"
        << "path1"
        << "/my \"best\" shoot" << QByteArray("[Setting]\npath1=/my \"best\" shoot\n");
    // An older program's settings in its code page (GBK: "D:\照片", "; 备注").
    QTest::newRow("bytes that are no UTF-8 kept without a mark")
        << QByteArray("[Setting]\r\npath1=D:\\\xD5\xD5\xC6\xAC\r\n; \xB1\xB8\xD7\xA2\r\n")
        << "Setting"
        << "FileType1"
        << "CR2"
        << QByteArray("[Setting]\r\npath1=D:\\\xD5\xD5\xC6\xAC\r\n; "
                      "\xB1\xB8\xD7\xA2\r\nFileType1=CR2\r\n");
    // The CR with no LF behind it belongs to the last line and must neither be dropped nor
    // completed when another line changes.
    QTest::newRow("a last line ending in CR keeps it")
        << QByteArray("[Setting]\r\npath1=/a\r\nx=1\r") << "Setting"
        << "path1"
        << "/b" << QByteArray("[Setting]\r\npath1=/b\r\nx=1\r");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeAll(m_path, before);
    IniFile(m_path).WriteString(section, key, value);
    QCOMPARE(readAll(m_path), after);
    // A new object reads the value back, which shows that what write() put in the file, added
    // quotes included, undoes itself on reading.
    QCOMPARE(IniFile(m_path).ReadString(section, key, QString()), value);
}

void TestIniFile::encodings_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("stored"); // null: the file reads as holding nothing
    QTest::addColumn<QByteArray>("after");
    // As Notepad keeps them: the mark right before the first section, CR LF,
    // a picture in a comment that needs a surrogate pair in UTF-16.
    const QString text = "[Setting]\r\npath1=D:\\照片\\婚礼\r\nFileType1=NEF\r\n\r\n"
                         "[Other]\r\n; 📷 备注, kept\r\nk=v\r\n";
    // The state after both writes of encodings(): path1 replaced in its line, and Extra1 added as
    // the last key of its section, ahead of the blank line.
    const QString written =
        "[Setting]\r\npath1=/media/card/照片\r\nFileType1=NEF\r\nExtra1=√\r\n\r\n"
        "[Other]\r\n; 📷 备注, kept\r\nk=v\r\n";
    const struct {
        const char *name;
        QStringConverter::Encoding encoding;
        bool mark;
        QByteArray markBytes;
    } encodings[] = {
        {"UTF-16LE with its mark", QStringConverter::Utf16LE, true, "\xFF\xFE"},
        {"UTF-16BE with its mark", QStringConverter::Utf16BE, true, "\xFE\xFF"},
        {"UTF-8 with its mark", QStringConverter::Utf8, true, "\xEF\xBB\xBF"},
        {"UTF-8", QStringConverter::Utf8, false, "[S"},
    };
    for (const auto &e : encodings) {
        // The mark column is what the file must still start with afterwards. For UTF-8 without a
        // mark it is the first two characters of the text, so a mark added by the write would fail
        // the test.
        QTest::newRow(e.name) << saved(text, e.encoding, e.mark) << e.markBytes
                              << QString("D:\\照片\\婚礼") << saved(written, e.encoding, e.mark);
    }
    // A second mark after the file's own is a character of its text, kept.
    const QString note = QChar(0xFEFF) + QString("; notes\r\n");
    // Only the first mark belongs to the encoding. The expected start is the mark twice, so a
    // write that drops or doubles one is noticed.
    QTest::newRow("UTF-16BE with a mark in its text")
        << saved(note + text, QStringConverter::Utf16BE, true) << QByteArray("\xFE\xFF\xFE\xFF")
        << QString("D:\\照片\\婚礼") << saved(note + written, QStringConverter::Utf16BE, true);

    // Files that are no text: read as holding nothing, left exactly as they are.
    const QByteArray utf16 = saved(text, QStringConverter::Utf16LE, true);
    // Each entry is broken in one way. The UTF-16 ones build on the valid bytes above: without the
    // first two the mark is gone, and with one byte more the length is no longer a multiple of
    // two.
    const QList<std::pair<const char *, QByteArray>> noText = {
        {"NUL bytes", "[Setting]\npath1=/a\n" + QByteArray("\0\x01\x9C\xFF\0\0\x7F", 7)},
        {"UTF-16 that lost its mark", utf16.sliced(2)},
        {"UTF-16 of an odd length", utf16 + '\n'},
        {"UTF-16 with half a surrogate pair",
         saved("[Setting]\r\npath1=/a", QStringConverter::Utf16LE, true) + "\x3D\xD8" +
             saved("\r\n", QStringConverter::Utf16LE, false)},
        {"bytes that are no UTF-8 after its mark", "\xEF\xBB\xBF[Setting]\npath1=/a\xC3\x28\n"},
        {"UTF-8 cut off after its mark", "\xEF\xBB\xBF[Setting]\npath1=/a\xE5\xA9"},
    };
    // The null QString() marks the row as no text, and the same bytes stand for before and after,
    // as a refused write must change nothing.
    for (const auto &[name, bytes] : noText)
        QTest::newRow(name) << bytes << bytes.left(2) << QString() << bytes;
}

void TestIniFile::encodings()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, mark);
    QFETCH(QString, stored);
    QFETCH(QByteArray, after);
    writeAll(m_path, before);
    const IniFile ini(m_path);
    // The default "none" tells a key that was not found from one stored empty. A file that is no
    // text gives the default here and throws only when it is written.
    QCOMPARE(ini.ReadString("Setting", "path1", "none"), stored.isNull() ? "none" : stored);

    // A changed key and a new one.
    for (const auto &[key, value] : {std::pair<QString, QString>{"path1", "/media/card/照片"},
                                     std::pair<QString, QString>{"Extra1", "√"}}) {
        try {
            ini.WriteString("Setting", key, value);
            // Reached only if the write went through, which is right for a text file alone; the
            // catch checks the opposite case. Each row thus passes by exactly one of the two ways.
            QVERIFY2(!stored.isNull(), "a file that is no text was written");
        } catch (const PlatformError &refused) {
            QVERIFY2(stored.isNull(), "a text file was not written");
            QCOMPARE(refused.failure().problem, Problem::SettingsNotWritten);
            // No text in the file's encoding is reported as EILSEQ, the errno for an invalid byte
            // sequence.
            QCOMPARE(refused.failure().error, EILSEQ);
            QCOMPARE(refused.failure().path, QFile::encodeName(m_path));
        }
    }
    const QByteArray onDisk = readAll(m_path);
    QVERIFY(onDisk.startsWith(mark));
    QCOMPARE(onDisk, after);
    // The lock file stays after a write, and also after a refused one; any other name beside it
    // would be a leftover.
    QCOMPARE(settingsFilesIn(m_dir->path()), (QStringList{"Vantorel.ini", "Vantorel.ini.lock"}));
    if (!stored.isNull()) {
        QCOMPARE(ini.ReadString("Setting", "path1", "none"), QString("/media/card/照片"));
        // Section and key are asked for in another case than they were written in, and must be
        // found in each encoding.
        QCOMPARE(ini.ReadString("setting", "EXTRA1", "none"), QString("√"));
        QCOMPARE(ini.ReadString("Other", "k", "none"), QString("v"));
    }
}

// The per-user file starts as a copy of the one beside the program, in its
// encoding; one that is no text is not copied, and stays as it is.
void TestIniFile::copiedInItsEncoding_data()
{
    QTest::addColumn<QByteArray>("beside");
    QTest::addColumn<QByteArray>("copy");
    const QString text = "[Setting]\r\npath1=/照片\r\n";
    QTest::newRow("UTF-16BE") << saved(text, QStringConverter::Utf16BE, true)
                              << saved(text + "FileType1=CR2\r\n", QStringConverter::Utf16BE, true);
    // The length is given because the text holds NUL bytes, at which a plain C string would end:
    // 19 bytes of text and two NULs make 21. The expected copy has nothing of it, only the new key
    // in a file with plain line ends.
    QTest::newRow("no text") << QByteArray("[Setting]\npath1=/a\n\0\0", 21)
                             << QByteArray("[Setting]\nFileType1=CR2\n");
}

void TestIniFile::copiedInItsEncoding()
{
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, copy);
    writeAll(m_path, beside);
    const QString user = m_dir->filePath("user.ini");
    // The last argument names the file to start from. user.ini does not exist yet, so this write
    // both copies and adds the key.
    IniFile(user).WriteString("Setting", "FileType1", "CR2", m_path);
    QCOMPARE(readAll(user), copy);
    QCOMPARE(readAll(m_path), beside);
}

void TestIniFile::firstWriteCreatesTheFile()
{
    const IniFile ini(m_path);
    ini.WriteString("Setting", "path1", "/");
    ini.WriteString("Setting", "FileType1", "CR2");
    // The first write makes the section along with its key; the second must find that section and
    // add to it, not start another.
    QCOMPARE(readAll(m_path), QByteArray("[Setting]\npath1=/\nFileType1=CR2\n"));
}

void TestIniFile::replacesOnlyWhatChanges_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("written"); // key=value, in one write
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("replaces");
    const QByteArray window = "[Setting]\npath1=/a\n[Window]\nSize=1200x760\nPosition=40,30\n"
                              "Maximized=0\n";
    QTest::newRow("the value already there")
        << QByteArray("[Setting]\npath1=/a\nFileType1=CR2\n") << "Setting"
        << QStringList{"FileType1=CR2"} << QByteArray("[Setting]\npath1=/a\nFileType1=CR2\n") << 0;
    // If nothing changes, nothing is tidied either: the missing last line end stays missing.
    QTest::newRow("already there, CRLF and no last line end")
        << QByteArray("[Setting]\r\npath1=/a") << "Setting" << QStringList{"path1=/a"}
        << QByteArray("[Setting]\r\npath1=/a") << 0;
    // The value is compared as a read would return it, without the quotes, so " /a " counts as
    // already there.
    QTest::newRow("already there, between quotes")
        << QByteArray("[Setting]\npath1=\" /a \"\n") << "Setting" << QStringList{"path1= /a "}
        << QByteArray("[Setting]\npath1=\" /a \"\n") << 0;
    QTest::newRow("a new value") << QByteArray("[Setting]\npath1=/a\n") << "Setting"
                                 << QStringList{"path1=/b"} << QByteArray("[Setting]\npath1=/b\n")
                                 << 1;
    // Three new keys and a new section in a single replace: written one by one they would make
    // three, with a half-saved window in between.
    QTest::newRow("the window's keys, new")
        << QByteArray("[Setting]\npath1=/a\n") << "Window"
        << QStringList{"Size=1200x760", "Position=40,30", "Maximized=0"} << window << 1;
    // replace() changes the array it is called on, so it works on a copy and the rows that use
    // window keep the original.
    QTest::newRow("the window's keys, one changed")
        << window << "Window" << QStringList{"Size=1200x760", "Position=40,30", "Maximized=1"}
        << QByteArray(window).replace("Maximized=0", "Maximized=1") << 1;
    QTest::newRow("the window's keys, as they were")
        << window << "Window" << QStringList{"Size=1200x760", "Position=40,30", "Maximized=0"}
        << window << 0;
}

// A start or a close that changes nothing must not replace the file, nor
// sync it: on a card that is slow, and a file that is not ours to replace
// stays as it is. Several keys are one replace.
void TestIniFile::replacesOnlyWhatChanges()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QStringList, written);
    QFETCH(QByteArray, after);
    QFETCH(int, replaces);
    writeAll(m_path, before);
    const QByteArray path = QFile::encodeName(m_path);
    // The first entry sets the access time, the second the modification time. Both lie far in the
    // past, so a file written now cannot have the same second by chance.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(utimensat(AT_FDCWD, path.constData(), old, 0) == 0);
    IniFile::KeyValues values;
    // The first call takes the part before the first '=', the second all that follows it, so a
    // value may itself hold a '='. "Size=1200x760" gives Size and 1200x760.
    for (const QString &pair : written)
        values.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    const int renamesBefore = renamesMade;
    IniFile(m_path).WriteStrings(section, values);
    // Replacing goes by rename, so the difference in the count is the number of times the file was
    // replaced.
    QCOMPARE(renamesMade - renamesBefore, replaces);
    QCOMPARE(readAll(m_path), after);
    struct stat st;
    QVERIFY(stat(path.constData(), &st) == 0);
    // True must meet true: the old time stays exactly when no replace was expected. This would
    // also show a write made into the file in place, which the rename count misses.
    QCOMPARE(st.st_mtim.tv_sec == old[1].tv_sec, replaces == 0);
}

void TestIniFile::refusedWrite_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("error");
    // The error is 0 because the path is refused for what it is, not because of a system call that
    // failed.
    QTest::newRow("path is a folder") << "folder" << int(Problem::SettingsNotAFile) << 0;
    QTest::newRow("folder is a file") << "file" << int(Problem::SettingsNotWritten) << ENOTDIR;
}

void TestIniFile::refusedWrite()
{
    QFETCH(QString, setup);
    QFETCH(int, problem);
    QFETCH(int, error);
    // Tests run as root, where permission bits stop nothing: make the write impossible instead.
    QString path = m_path;
    if (setup == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else {
        // The path then leads through a regular file, which the system refuses with ENOTDIR for
        // root as well.
        writeAll(m_dir->filePath("notafolder"), "x");
        path = m_dir->filePath("notafolder/Vantorel.ini");
    }
    try {
        IniFile(path).WriteString("Setting", "path1", "/");
        QFAIL("the write was not refused");
    } catch (const PlatformError &refused) {
        // Each its own kind, with the errno of the call that failed.
        QCOMPARE(int(refused.failure().problem), problem);
        QCOMPARE(refused.failure().error, error);
        QCOMPARE(refused.failure().path, QFile::encodeName(path));
    }
}

void TestIniFile::handEditCountsAtOnce()
{
    const IniFile ini(m_path);
    ini.WriteString("Setting", "FileType1", "CR2");
    writeAll(m_path, "[Setting]\nFileType1=DNG\n");
    // The object that wrote CR2 must now return DNG, so it may not answer from values it kept in
    // memory.
    QCOMPARE(ini.ReadString("Setting", "FileType1", QString()), QString("DNG"));
}

void TestIniFile::lineBreakInAValueIsRefused()
{
    const QByteArray before = "[Setting]\npath1=/a\nFileType1=CR2\n";
    writeAll(m_path, before);
    try {
        // Written as it is, this value would become two lines, and the second would set FileType1
        // as a key of its own. The last check makes sure that it still reads CR2.
        IniFile(m_path).WriteString("Setting", "path1", "/tmp/a\nFileType1=DNG");
        QFAIL("a value with a line break was written");
    } catch (const PlatformError &error) {
        QCOMPARE(error.failure().problem, Problem::SettingsLineBreak);
    }
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(IniFile(m_path).ReadString("Setting", "FileType1", QString()), QString("CR2"));
}

void TestIniFile::fullDiskKeepsTheOldFile_data()
{
    // A small volume needs root to mount; a file size limit (EFBIG, as FAT's
    // 4 GB one) fails the same writes for any user.
    QTest::addColumn<bool>("volume");
    QTest::addColumn<int>("leftFree");
    QTest::addColumn<int>("error");
    QTest::newRow("full") << true << 0 << int(ENOSPC);
    // Part of the new content fits here, so the write fails midway and there is an unfinished copy
    // to clear away.
    QTest::newRow("4 KB free, 10 KB to write") << true << 4096 << int(ENOSPC);
    QTest::newRow("a file size limit of 4 KB, 10 KB to write") << false << 4096 << int(EFBIG);
}

void TestIniFile::fullDiskKeepsTheOldFile()
{
    QFETCH(bool, volume);
    QFETCH(int, leftFree);
    QFETCH(int, error);
    const QString disk = m_dir->filePath("disk");
    QVERIFY(QDir().mkdir(disk));
    // Only the volume rows mount something, so without the rights for it just those are skipped
    // and the size limit row still runs.
    if (volume && !run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk}))
        QSKIP("mounting a tmpfs is not allowed here");
    // Covers each way out of the test, as a failed check returns early. -l detaches the volume
    // even if a file on it is still open; left mounted, it would stand in the way of deleting the
    // temporary folder.
    auto unmount = qScopeGuard([&] {
        if (volume)
            run("umount", {"-l", disk});
    });
    const QString path = disk + "/Vantorel.ini";
    const QByteArray before = "[Setting]\npath1=/photos\nFileType1=CR2\n";
    // Must come before the filling, as there would be no room for the old settings afterwards.
    writeAll(path, before);
    QStringList left{"Vantorel.ini", "Vantorel.ini.lock"};
    if (volume) {
        fill(disk + "/filler", leftFree);
        // The list is compared in the order entryList() gives, by name without regard to case,
        // where filler comes before Vantorel.ini.
        left.prepend("filler");
    }

    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    const auto ignored = signal(SIGXFSZ, SIG_IGN); // the limit's signal would end the test
    if (!volume) {
        // Lowers the soft limit only. The hard limit stays, so that a user without special rights
        // can raise the soft one again.
        limit.rlim_cur = rlim_t(leftFree);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    auto lift = [&] {
        setrlimit(RLIMIT_FSIZE, &unlimited);
        signal(SIGXFSZ, ignored);
    };
    // Lifts the limit if a check below returns early; on the normal way lift() is called by hand
    // and the guard dismissed, so it does not run twice.
    auto restore = qScopeGuard(lift);
    try {
        // 10240 characters against at most 4096 bytes, so the new file cannot be finished in any
        // of the rows.
        IniFile(path).WriteString("Setting", "path1", QString(10 * 1024, 'x'));
        QFAIL("the write on a full disk was not refused");
    } catch (const PlatformError &failure) {
        QCOMPARE(failure.failure().problem, Problem::SettingsNotWritten);
        QCOMPARE(failure.failure().error, error);
        QCOMPARE(failure.failure().path, QFile::encodeName(path));
    }
    // Lifted before the last checks, so the test writes its own output without the limit and with
    // the signal as it was.
    lift();
    restore.dismiss();
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), left); // no half-written copy left
}

void TestIniFile::notARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("problem");
    QTest::newRow("a FIFO") << "fifo" << int(Problem::SettingsNotAFile);
    // The device gives bytes without end, so a read that waits for the end of the file would not
    // come back.
    QTest::newRow("a link to /dev/zero") << "zero" << int(Problem::SettingsNotAFile);
    QTest::newRow("a folder") << "folder" << int(Problem::SettingsNotAFile);
    QTest::newRow("2 MB") << "large" << int(Problem::SettingsTooLarge);
}

void TestIniFile::notARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, problem);
    const QByteArray path = QFile::encodeName(m_path);
    // 2 << 20 is 2097152 semicolons. The file starts as valid settings, so only its size can be
    // the reason to refuse it.
    const QByteArray large = "[Setting]\npath1=/a\n" + QByteArray(2 << 20, ';');
    // Nothing has the FIFO open for writing, so an ordinary blocking open for reading would hang
    // the test here.
    if (kind == "fifo")
        QVERIFY(mkfifo(path.constData(), 0644) == 0);
    else if (kind == "zero")
        QVERIFY(symlink("/dev/zero", path.constData()) == 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(m_path));
    else
        writeAll(m_path, large);

    // Neither read nor write waits or reads without end.
    try {
        IniFile(m_path).ReadString("Setting", "path1", QString());
        QFAIL("read without a word");
    } catch (const PlatformError &error) {
        QCOMPARE(int(error.failure().problem), problem);
    }
    // The write must be refused as well; a replace by rename would put a plain file in the place
    // of the FIFO or the link.
    QVERIFY_THROWS_EXCEPTION(PlatformError, IniFile(m_path).WriteString("Setting", "path1", "/b"));
    struct stat st;
    // lstat() looks at the entry itself. stat() would follow the link to /dev/zero and could not
    // show whether the link is still there.
    QVERIFY(lstat(path.constData(), &st) == 0);
    if (kind == "fifo")
        QVERIFY(S_ISFIFO(st.st_mode));
    else if (kind == "zero")
        QVERIFY(S_ISLNK(st.st_mode));
    else if (kind == "large")
        QCOMPARE(readAll(m_path), large);
}

void TestIniFile::unreadableFileIsNeverReplaced()
{
    // Root reads everything: the writer here is "nobody", whose file it is
    // to write but not to read.
    const passwd *nobody = getpwnam("nobody");
    if (!nobody || getuid() != 0)
        QSKIP("needs root and the user nobody");
    // The folder goes to nobody as well, so the child may make files in it and the only obstacle
    // is that the settings cannot be read.
    QVERIFY(chown(QFile::encodeName(m_dir->path()).constData(), nobody->pw_uid, nobody->pw_gid) ==
            0);
    const QByteArray before = "[Setting]\npath1=/a\nFileType1=CR2\n; notes\n";
    writeAll(m_path, before);
    const QByteArray path = QFile::encodeName(m_path);
    QVERIFY(chown(path.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    // 0200 lets the owner write and nothing else. A writer that took the failed read for an empty
    // file could go on and lose the other keys and the notes.
    QVERIFY(chmod(path.constData(), 0200) == 0);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The group must change first: once the user is nobody, the process may no longer change
        // its group. Status 3 keeps a failed setup apart from a write that went through (1).
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(3);
        try {
            IniFile(m_path).WriteString("Setting", "path1", "/b");
        } catch (const PlatformError &) {
            // Being refused is the success of this test. _exit() also keeps the child from going
            // on with the remaining tests and from deleting the parent's folder.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // refused
    // The parent is still root, which may read the file in spite of its mode.
    QCOMPARE(readAll(m_path), before);
}

void TestIniFile::linkIsWrittenThrough()
{
    // Settings kept elsewhere and linked in: the target is updated, keeping
    // its mode and owner, and the link stays a link.
    const QString target = m_dir->filePath("kept/settings.ini");
    QVERIFY(QDir().mkpath(m_dir->filePath("kept")));
    writeAll(target, "[Setting]\npath1=/a\n");
    const QByteArray targetPath = QFile::encodeName(target);
    QVERIFY(chmod(targetPath.constData(), 0640) == 0);
    // The call is tried for each user, but its failure counts only for root, as others may not
    // give a file away.
    QVERIFY(chown(targetPath.constData(), 65534, 65534) == 0 || getuid() != 0);
    struct stat before;
    // Taken after chmod() and chown(), so it holds the values that the write has to keep.
    QVERIFY(stat(targetPath.constData(), &before) == 0);
    QVERIFY(QFile::link(target, m_path));

    IniFile(m_path).WriteString("Setting", "path1", "/b");
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(readAll(target), QByteArray("[Setting]\npath1=/b\n"));
    struct stat after;
    QVERIFY(stat(targetPath.constData(), &after) == 0);
    // A new file renamed into place has the mode and owner it was made with, so keeping the old
    // ones takes a step of its own. st_mode covers the kind of file too.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
}

// The program's folder is writable by anyone, sticky as /tmp is; another
// user put Vantorel.ini there as a link to a file of ours. Run by us (root
// in the test), the program neither reads, copies nor writes that file, nor
// makes a lock beside it: the per-user settings are used instead.
void TestIniFile::anotherUsersLinkIsNeverFollowed()
{
    if (geteuid() != 0)
        QSKIP("the link must belong to another user: run as root");
    const QString shared = m_dir->filePath("shared");
    const QString victimFolder = m_dir->filePath("etc");
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(QDir().mkpath(victimFolder));
    // Set with chmod() because the mode of a folder made by mkpath() is cut by the umask, which
    // would take away the write bit for others.
    QVERIFY(chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString victim = victimFolder + "/victim.conf";
    writeAll(victim, "[Setting]\npath1=/secret\nFileType1=NEF\n");
    const QString beside = shared + "/Vantorel.ini";
    QVERIFY(QFile::link(victim, beside));
    // lchown() gives away the link itself; chown() would follow it and change the owner of the
    // target, which must stay ours.
    QVERIFY(lchown(QFile::encodeName(beside).constData(), 65534, 65534) == 0);
    const QString config = m_dir->filePath("config");
    // Must be set before settingsPlace() is asked, and moves the per-user settings into the test's
    // folder, away from the real ones of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });

    const SettingsPlace place = settingsPlace(beside);
    QCOMPARE(place.writePath, config + "/Vantorel/Vantorel.ini");
    QCOMPARE(place.readPath, place.writePath);
    // Reading through the link gives the default and not /secret, and does so without an
    // exception; writing through it, below, throws.
    QCOMPARE(IniFile(beside).ReadString("Setting", "path1", "none"), QString("none"));
    // Goes to the per-user file, whose folder does not exist yet and has to be made along the way.
    writeSetting(place, "Setting", "FileType1", "CR2");
    QVERIFY_THROWS_EXCEPTION(PlatformError, IniFile(beside).WriteString("Setting", "a", "b"));

    QCOMPARE(readAll(victim), QByteArray("[Setting]\npath1=/secret\nFileType1=NEF\n"));
    QVERIFY(!QFileInfo::exists(victim + ".lock"));
    QCOMPARE(QDir(victimFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"victim.conf"});
    // Nothing of the file was copied into the user's own.
    QCOMPARE(readAll(place.writePath), QByteArray("[Setting]\nFileType1=CR2\n"));
    QVERIFY(QFileInfo(beside).isSymLink());
}

void TestIniFile::twoWritersLoseNothing()
{
    // Two programs, each writing its own key over and over: both last values stay.
    writeAll(m_path, "[Setting]\n");
    constexpr int Writes = 250;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Both children run side by side. A write reads the whole file, changes one key and puts
        // the whole file back, so without a lock held over all of that, one child would put back
        // an old value of the other's key.
        children[c] = fork();
        QVERIFY(children[c] >= 0);
        if (children[c] == 0) {
            const QString key = c == 0 ? "path1" : "FileType1";
            try {
                for (int i = 1; i <= Writes; ++i)
                    IniFile(m_path).WriteString("Setting", key, QString::number(i));
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
    }
    // Both must have ended before the file is read, or the values could be ones from halfway.
    for (const pid_t child : children) {
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile ini(m_path);
    // Each key must hold its writer's last value, 250. A smaller number would mean that the other
    // writer undid a later write.
    QCOMPARE(ini.ReadString("Setting", "path1", QString()), QString::number(Writes));
    QCOMPARE(ini.ReadString("Setting", "FileType1", QString()), QString::number(Writes));
}

void TestIniFile::renamesOnlyToAFreeName_data()
{
    QTest::addColumn<bool>("exchange");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("error");
    // The first rename, over the old file, is refused (EEXIST) in every row.
    QTest::newRow("the two swap places") << true << 0 << 0;
    QTest::newRow("the old one set aside") << false << 0 << 0;
    // The second rename fails while the old file still has its name, so only the new file has to
    // be cleared away.
    QTest::newRow("setting the old one aside fails") << false << 2 << EIO;
    // By the third rename the old file has already left its name, so it must be put back before
    // the error is reported. That works because failAt matches the third call only.
    QTest::newRow("the new one cannot take its name") << false << 3 << EIO;
}

void TestIniFile::renamesOnlyToAFreeName()
{
    QFETCH(bool, exchange);
    QFETCH(int, failAt);
    QFETCH(int, error);
    const QByteArray before = "[Setting]\npath1=/a\nFileType1=CR2\n";
    writeAll(m_path, before);
    // The members left out keep their defaults, so no crash is set and the count starts at 0.
    freeNamesOnly = FreeNamesOnly{true, exchange, failAt};
    auto off = qScopeGuard([] { freeNamesOnly = FreeNamesOnly(); });
    try {
        IniFile(m_path).WriteString("Setting", "path1", "/b");
        // In a row that expects EIO, a write that goes through fails here; in the others the next
        // line checks the new content.
        QCOMPARE(error, 0);
        QCOMPARE(readAll(m_path), QByteArray("[Setting]\npath1=/b\nFileType1=CR2\n"));
    } catch (const PlatformError &refused) {
        QCOMPARE(refused.failure().problem, Problem::SettingsNotWritten);
        QCOMPARE(refused.failure().error, error);
        QCOMPARE(readAll(m_path), before);
    }
    // Shows that the write did go through the replaced rename(). Otherwise the rows would pass
    // without having met the rules they are about.
    QVERIFY(freeNamesOnly.renames >= 1);
    // Neither the new file nor the old one is left beside it.
    QCOMPARE(settingsFilesIn(m_dir->path()), (QStringList{"Vantorel.ini", "Vantorel.ini.lock"}));
}

// A program ended at each step of a replace on such a file system: the
// settings are still there, whole, for a read, for the question whether the
// file exists (a first start otherwise), and for the next write.
void TestIniFile::replaceCutShort_data()
{
    QTest::addColumn<int>("crashAt");
    QTest::addColumn<bool>("crashAfter");
    QTest::addColumn<QString>("stored");
    QTest::newRow("before the old file is set aside") << 2 << false << "/a";
    // The process ends between renames 2 and 3, when no file has the name Vantorel.ini: the old
    // content stands under another name and the next reader has to find it.
    QTest::newRow("with the old file set aside") << 3 << false << "/a";
    // Rename 3 is done but the cleaning up after it is not, so the old file still lies beside the
    // new one. The new value must win.
    QTest::newRow("with the new file in its place") << 3 << true << "/b";
}

void TestIniFile::replaceCutShort()
{
    QFETCH(int, crashAt);
    QFETCH(bool, crashAfter);
    QFETCH(QString, stored);
    writeAll(m_path, "[Setting]\npath1=/a\nFileType1=CR2\n; notes\n");
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Set in the child alone, so the parent reads with ordinary renames. exchange is false and
        // failAt 0, which forces the way over a set-aside file and leaves the crash as the only
        // disturbance.
        freeNamesOnly = FreeNamesOnly{true, false, 0, crashAt, crashAfter};
        try {
            IniFile(m_path).WriteString("Setting", "path1", "/b");
        } catch (const PlatformError &) {
            _exit(2);
        }
        _exit(1); // never reached the step
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    // 0 comes only from the _exit() inside rename(). 2 would mean that the write was refused, 1
    // that it ended without reaching the chosen step.
    QCOMPARE(WEXITSTATUS(status), 0);

    // Comes before the checks that look at the path directly. In the middle row the name is free
    // after the crash, so for exists() below to hold, this read or settingsPlace() must have put
    // the file back.
    QCOMPARE(IniFile(m_path).ReadString("Setting", "path1", "none"), stored);
    QCOMPARE(settingsPlace(m_path).readPath, m_path);
    QVERIFY(QFileInfo::exists(m_path));
    QCOMPARE(readAll(m_path), "[Setting]\npath1=" + stored.toUtf8() + "\nFileType1=CR2\n; notes\n");

    // Now the parent renames by the same rules. A file left over from the crash may hold the very
    // name the next replace needs, and must not block it.
    freeNamesOnly = FreeNamesOnly{true};
    auto off = qScopeGuard([] { freeNamesOnly = FreeNamesOnly(); });
    IniFile(m_path).WriteString("Setting", "FileType1", "NEF");
    QCOMPARE(readAll(m_path), "[Setting]\npath1=" + stored.toUtf8() + "\nFileType1=NEF\n; notes\n");
    // Whatever the crash left under this name must be gone after one full write, or a later start
    // could take the old settings for the current ones.
    QVERIFY(!QFileInfo::exists(m_path + ".replacing"));
}

// The program run from a FAT stick through FUSE, which keeps no modes, and
// whose fusefat renames only to a free name since Debian 13: its settings are
// written all the same, again and again, with nothing left beside them.
void TestIniFile::onAFatStick()
{
    const QString stick = m_dir->filePath("stick");
    FuseFatCard server;
    // mount() returns the reason for a failure and an empty string for success, so the test skips
    // with that reason where no FUSE card can be served.
    if (const QString why = server.mount(m_dir->filePath("stick.img"), stick, 8, "STICK");
        !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString path = stick + "/Vantorel.ini";
    writeAll(path, "[Setting]\npath1=/photos\nFileType1=CR2\n");
    const IniFile ini(path);
    ini.WriteString("Setting", "path1", "/media/card/DCIM");
    QCOMPARE(readAll(path), QByteArray("[Setting]\npath1=/media/card/DCIM\nFileType1=CR2\n"));
    // Three writes in a row on one object: a file left behind by one replace would occupy a name
    // that the next needs free.
    ini.WriteString("Setting", "FileType1", "NEF");
    ini.WriteString("Setting", "Extra1", "x");
    QCOMPARE(readAll(path),
             QByteArray("[Setting]\npath1=/media/card/DCIM\nFileType1=NEF\nExtra1=x\n"));
    QCOMPARE(ini.ReadString("Setting", "FileType1", QString()), QString("NEF"));
    QCOMPARE(ini.ReadString("Setting", "path1", QString()), QString("/media/card/DCIM"));
    // After all three writes only the settings and their lock remain on the stick.
    QCOMPARE(settingsFilesIn(stick), (QStringList{"Vantorel.ini", "Vantorel.ini.lock"}));
}

// No application object is made, so there is no event loop; run() manages because
// waitForFinished() blocks by itself. The .moc include below belongs to the Q_OBJECT class in this
// .cpp file.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
