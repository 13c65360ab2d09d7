#include "errors.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "testfiles.h"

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
    QTest::newRow("path is a folder") << "folder";
    QTest::newRow("folder is a file") << "file";
}

void TestIniFile::refusedWrite()
{
    QFETCH(QString, setup);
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
    } catch (const PlatformError &error) {
        QCOMPARE(error.message(), "Unable to write to " + path);
    }
}

void TestIniFile::handEditCountsAtOnce()
{
    const IniFile ini(m_path);
    ini.WriteString("Setting", "FileType1", "CR2");
    writeAll(m_path, "[Setting]\nFileType1=DNG\n");
    QCOMPARE(ini.ReadString("Setting", "FileType1", QString()), QString("DNG"));
}

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
