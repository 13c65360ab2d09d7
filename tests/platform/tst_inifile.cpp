// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "fusecard.h"
#include "testfiles.h"

#include <QProcess>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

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
    while (write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    if (leftFree > 0)
        QVERIFY(ftruncate(fd, lseek(fd, 0, SEEK_END) - leftFree) == 0);
    close(fd);
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void read_data();
    void read();
    void write_data();
    void write();
    void firstWriteCreatesTheFile();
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
    void onAFatStick();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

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
    QTest::newRow("key of another section")
        << QByteArray("[Other]\npath1=/no\n[Setting]\nx=1\n") << "Setting"
        << "path1"
        << "";
    QTest::newRow("comment is no key") << QByteArray("[Setting]\n;path1=/no\n") << "Setting"
                                       << "path1"
                                       << "";
    QTest::newRow("2047 characters at most")
        << QByteArray("[Setting]\npath1=/" + QByteArray(3000, 'x') + "\n") << "Setting"
        << "path1" << QString("/" + QString(2046, 'x'));
    QTest::newRow("quotes dropped") << QByteArray("[Setting]\npath1 = \"/a b \"  \n") << "Setting"
                                    << "path1"
                                    << "/a b ";
    QTest::newRow("a quote on one side is kept")
        << QByteArray("[Setting]\npath1=\"/a\n") << "Setting"
        << "path1"
        << "\"/a";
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
    QTest::newRow("replace ignoring case") << QByteArray("[SETTING]\nPATH1 = /a\n") << "Setting"
                                           << "path1"
                                           << "/b" << QByteArray("[SETTING]\npath1=/b\n");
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
    QTest::newRow("crlf kept") << QByteArray("[Setting]\r\npath1=/a\r\n") << "Setting"
                               << "FileType1"
                               << "ARW" << QByteArray("[Setting]\r\npath1=/a\r\nFileType1=ARW\r\n");
    QTest::newRow("bom kept") << QByteArray("\xEF\xBB\xBF[Setting]\npath1=/a\n") << "Setting"
                              << "path1"
                              << "/b" << QByteArray("\xEF\xBB\xBF[Setting]\npath1=/b\n");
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
    QTest::newRow("a folder named in quotes")
        << QByteArray("[Setting]\n") << "Setting"
        << "path1"
        << "\"x\"" << QByteArray("[Setting]\npath1=\"\"x\"\"\n");
    QTest::newRow("inner blanks and a lone quote stay bare")
        << QByteArray("[Setting]\n") << "Setting"
        << "path1"
        << "/my \"best\" shoot" << QByteArray("[Setting]\npath1=/my \"best\" shoot\n");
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
    QCOMPARE(IniFile(m_path).ReadString(section, key, QString()), value);
}

void TestIniFile::firstWriteCreatesTheFile()
{
    const IniFile ini(m_path);
    ini.WriteString("Setting", "path1", "/");
    ini.WriteString("Setting", "FileType1", "CR2");
    QCOMPARE(readAll(m_path), QByteArray("[Setting]\npath1=/\nFileType1=CR2\n"));
}

void TestIniFile::refusedWrite_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("error");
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
    QCOMPARE(ini.ReadString("Setting", "FileType1", QString()), QString("DNG"));
}

void TestIniFile::lineBreakInAValueIsRefused()
{
    const QByteArray before = "[Setting]\npath1=/a\nFileType1=CR2\n";
    writeAll(m_path, before);
    try {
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
    QTest::addColumn<int>("leftFree");
    QTest::newRow("full") << 0;
    QTest::newRow("4 KB free, 10 KB to write") << 4096;
}

void TestIniFile::fullDiskKeepsTheOldFile()
{
    QFETCH(int, leftFree);
    const QString disk = m_dir->filePath("disk");
    QVERIFY(QDir().mkdir(disk));
    if (!run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk}))
        QSKIP("mounting a tmpfs is not allowed here");
    auto unmount = qScopeGuard([&] { run("umount", {"-l", disk}); });
    const QString path = disk + "/Vantorel.ini";
    const QByteArray before = "[Setting]\npath1=/photos\nFileType1=CR2\n";
    writeAll(path, before);
    fill(disk + "/filler", leftFree);

    try {
        IniFile(path).WriteString("Setting", "path1", QString(10 * 1024, 'x'));
        QFAIL("the write on a full disk was not refused");
    } catch (const PlatformError &error) {
        QCOMPARE(error.failure().problem, Problem::SettingsNotWritten);
        QCOMPARE(error.failure().error, ENOSPC);
        QCOMPARE(error.failure().path, QFile::encodeName(path));
    }
    QCOMPARE(readAll(path), before);
    QCOMPARE(
        QDir(disk).entryList(QDir::Files | QDir::Hidden),
        (QStringList{"filler", "Vantorel.ini", "Vantorel.ini.lock"})); // no half-written copy left
}

void TestIniFile::notARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("problem");
    QTest::newRow("a FIFO") << "fifo" << int(Problem::SettingsNotAFile);
    QTest::newRow("a link to /dev/zero") << "zero" << int(Problem::SettingsNotAFile);
    QTest::newRow("a folder") << "folder" << int(Problem::SettingsNotAFile);
    QTest::newRow("2 MB") << "large" << int(Problem::SettingsTooLarge);
}

void TestIniFile::notARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(int, problem);
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray large = "[Setting]\npath1=/a\n" + QByteArray(2 << 20, ';');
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
    QVERIFY_THROWS_EXCEPTION(PlatformError, IniFile(m_path).WriteString("Setting", "path1", "/b"));
    struct stat st;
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
    QVERIFY(chown(QFile::encodeName(m_dir->path()).constData(), nobody->pw_uid, nobody->pw_gid) ==
            0);
    const QByteArray before = "[Setting]\npath1=/a\nFileType1=CR2\n; notes\n";
    writeAll(m_path, before);
    const QByteArray path = QFile::encodeName(m_path);
    QVERIFY(chown(path.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QVERIFY(chmod(path.constData(), 0200) == 0);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(3);
        try {
            IniFile(m_path).WriteString("Setting", "path1", "/b");
        } catch (const PlatformError &) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // refused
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
    QVERIFY(chown(targetPath.constData(), 65534, 65534) == 0 || getuid() != 0);
    struct stat before;
    QVERIFY(stat(targetPath.constData(), &before) == 0);
    QVERIFY(QFile::link(target, m_path));

    IniFile(m_path).WriteString("Setting", "path1", "/b");
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(readAll(target), QByteArray("[Setting]\npath1=/b\n"));
    struct stat after;
    QVERIFY(stat(targetPath.constData(), &after) == 0);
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
    QVERIFY(chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const QString victim = victimFolder + "/victim.conf";
    writeAll(victim, "[Setting]\npath1=/secret\nFileType1=NEF\n");
    const QString beside = shared + "/Vantorel.ini";
    QVERIFY(QFile::link(victim, beside));
    QVERIFY(lchown(QFile::encodeName(beside).constData(), 65534, 65534) == 0);
    const QString config = m_dir->filePath("config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });

    const SettingsPlace place = settingsPlace(beside);
    QCOMPARE(place.writePath, config + "/Vantorel/Vantorel.ini");
    QCOMPARE(place.readPath, place.writePath);
    QCOMPARE(IniFile(beside).ReadString("Setting", "path1", "none"), QString("none"));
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
    for (const pid_t child : children) {
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile ini(m_path);
    QCOMPARE(ini.ReadString("Setting", "path1", QString()), QString::number(Writes));
    QCOMPARE(ini.ReadString("Setting", "FileType1", QString()), QString::number(Writes));
}

// The program run from a FAT stick through FUSE, which keeps no modes: its
// settings are written all the same.
void TestIniFile::onAFatStick()
{
    const QString stick = m_dir->filePath("stick");
    FuseFatCard server;
    if (const QString why = server.mount(m_dir->filePath("stick.img"), stick, 8, "STICK");
        !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString path = stick + "/Vantorel.ini";
    writeAll(path, "[Setting]\npath1=/photos\nFileType1=CR2\n");
    IniFile(path).WriteString("Setting", "path1", "/media/card/DCIM");
    QCOMPARE(readAll(path), QByteArray("[Setting]\npath1=/media/card/DCIM\nFileType1=CR2\n"));
    QCOMPARE(IniFile(path).ReadString("Setting", "FileType1", QString()), QString("CR2"));
}

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
