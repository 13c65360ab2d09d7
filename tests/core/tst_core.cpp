#include "basename.h"
#include "namelist.h"
#include "orphans.h"
#include "pendinglines.h"
#include "wildcard.h"

#include <QRandomGenerator>
#include <QTest>

class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void baseName_data();
    void baseName();
    void orphans_data();
    void orphans();
    void orphansMatchTheNestedRule();
    void folderOrder_data();
    void folderOrder();
    void folderOrderMatchesTheRule();
    void wildcard_data();
    void wildcard();
    void classifyLine_data();
    void classifyLine();
    void resolveName_data();
    void resolveName();
};

void TestCore::baseName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("base");
    QTest::newRow("raw") << "IMG_0107.CR2"
                         << "IMG_0107";
    QTest::newRow("lower ext") << "IMG_0107.jpg"
                               << "IMG_0107";
    QTest::newRow("two dots") << "a.b.CR2"
                              << "a.b";
    QTest::newRow("only ext") << ".CR2"
                              << "";
    QTest::newRow("trailing dot") << "name."
                                  << "name";
    QTest::newRow("no ext") << "README"
                            << "README";
    QTest::newRow("empty") << ""
                           << "";
    // On Linux ':' and '\' are parts of a name; only '/' separates.
    QTest::newRow("colon") << "a:b.CR2"
                           << "a:b";
    QTest::newRow("backslash") << "a\\b.CR2"
                               << "a\\b";
    QTest::newRow("folder") << "/x.y/IMG_1.CR2"
                            << "IMG_1";
    QTest::newRow("dot folder, no ext") << "/x.y/README"
                                        << "README";
    QTest::newRow("chinese") << "婚礼_01.CR2"
                             << "婚礼_01";
}

void TestCore::baseName()
{
    QFETCH(QString, input);
    QFETCH(QString, base);
    QCOMPARE(ExtractFileNameNoExt(input), base);
}

void TestCore::orphans_data()
{
    QTest::addColumn<QStringList>("jpg");
    QTest::addColumn<QStringList>("raw");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("pending");
    QTest::newRow("one orphan") << QStringList{"IMG_1.JPG", "IMG_3.jpg"}
                                << QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"} << "CR2"
                                << QStringList{"IMG_2.CR2"};
    QTest::newRow("base case counts") << QStringList{"img_4.JPG"} << QStringList{"IMG_4.CR2"}
                                      << "CR2" << QStringList{"IMG_4.CR2"};
    QTest::newRow("a.b matched") << QStringList{"a.b.JPG"} << QStringList{"a.b.CR2"} << "CR2"
                                 << QStringList{};
    QTest::newRow("a.b not matched by a")
        << QStringList{"a.JPG"} << QStringList{"a.b.CR2"} << "CR2" << QStringList{"a.b.CR2"};
    QTest::newRow("empty base pending")
        << QStringList{"x.JPG"} << QStringList{".CR2"} << "CR2" << QStringList{".CR2"};
    QTest::newRow("empty base matched")
        << QStringList{".JPG"} << QStringList{".CR2"} << "CR2" << QStringList{};
    QTest::newRow("rebuilt with token case")
        << QStringList{} << QStringList{"img_0107.cr2"} << "CR2" << QStringList{"img_0107.CR2"};
    QTest::newRow("order and duplicates kept")
        << QStringList{"b.JPG"} << QStringList{"c.CR2", "a.CR2", "b.CR2", "c.cr2"} << "CR2"
        << QStringList{"c.CR2", "a.CR2", "c.CR2"};
    QTest::newRow("no jpg lists every raw")
        << QStringList{} << QStringList{"a.NEF", "b.NEF"} << "NEF" << QStringList{"a.NEF", "b.NEF"};
    QTest::newRow("empty token") << QStringList{} << QStringList{"README"} << ""
                                 << QStringList{"README."};
}

void TestCore::orphans()
{
    QFETCH(QStringList, jpg);
    QFETCH(QStringList, raw);
    QFETCH(QString, type);
    QFETCH(QStringList, pending);
    QCOMPARE(findOrphans(jpg, raw, type), pending);
}

// The scan's plain rule: every RAW name against every JPG name.
static QStringList nestedOrphans(const QStringList &jpg, const QStringList &raw,
                                 const QString &type)
{
    QStringList pending;
    for (const QString &r : raw) {
        const QString strRaw = ExtractFileNameNoExt(r);
        bool isSame = false;
        for (const QString &j : jpg) {
            if (ExtractFileNameNoExt(j) == strRaw)
                isSame = true;
        }
        if (!isSame)
            pending.append(strRaw + "." + type);
    }
    return pending;
}

void TestCore::orphansMatchTheNestedRule()
{
    // Names from a small alphabet, so that case clashes, dots and duplicates are common.
    QRandomGenerator random(20261215);
    const QString letters = QStringLiteral("aAbB._");
    auto name = [&](const QString &ext) {
        QString n;
        const int length = random.bounded(0, 4);
        for (int i = 0; i < length; ++i)
            n += letters[random.bounded(letters.size())];
        return n + "." + ext;
    };
    for (int round = 0; round < 50; ++round) {
        QStringList jpg, raw;
        for (int i = random.bounded(0, 30); i > 0; --i)
            jpg.append(name(random.bounded(2) ? "JPG" : "jpg"));
        for (int i = random.bounded(0, 30); i > 0; --i)
            raw.append(name(random.bounded(2) ? "CR2" : "cr2"));
        QCOMPARE(findOrphans(jpg, raw, "CR2"), nestedOrphans(jpg, raw, "CR2"));
    }
}

void TestCore::folderOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("case ignored, exact breaks ties")
        << QStringList{"b.CR2", "a.CR2", "A.CR2", "B.cr2"}
        << QStringList{"A.CR2", "a.CR2", "B.cr2", "b.CR2"};
    QTest::newRow("shorter first") << QStringList{"IMG_1.CR2", "IMG_1", "IMG_", ""}
                                   << QStringList{"", "IMG_", "IMG_1", "IMG_1.CR2"};
    QTest::newRow("past twelve characters")
        << QStringList{"wedding_day_2.CR2", "Wedding_day_10.CR2", "wedding_day_1.CR2"}
        << QStringList{"wedding_day_1.CR2", "Wedding_day_10.CR2", "wedding_day_2.CR2"};
    QTest::newRow("non-latin letters fold") << QStringList{"Ö.NEF", "ö.NEF", "Ä.NEF", "婚礼.NEF"}
                                            << QStringList{"Ä.NEF", "Ö.NEF", "ö.NEF", "婚礼.NEF"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestCore::folderOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    const NameList list = NameList::fromStringList(names);
    QCOMPARE(toStringListInFolderOrder(list), sorted);
    QCOMPARE(joinInFolderOrder(list), sorted.join('\n'));
}

void TestCore::folderOrderMatchesTheRule()
{
    // Long shared prefixes, case variants, non-latin and high code units, so
    // that the packed keys and the fall-back both decide.
    QRandomGenerator random(7);
    const QString letters = QStringLiteral("aAbB_.0ÄäΩω\uFFFF");
    for (int round = 0; round < 40; ++round) {
        QStringList names;
        for (int i = random.bounded(0, 60); i > 0; --i) {
            QString name = random.bounded(2) ? QStringLiteral("IMG_2026_12_") : QString();
            for (int c = random.bounded(0, 6); c > 0; --c)
                name += letters[random.bounded(letters.size())];
            names.append(name);
        }
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            const int c = QString::compare(a.toCaseFolded(), b.toCaseFolded(), Qt::CaseSensitive);
            return c != 0 ? c < 0 : a < b;
        });
        QCOMPARE(toStringListInFolderOrder(NameList::fromStringList(names)), expected);
    }
}

void TestCore::wildcard_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("upper") << "*.JPG"
                           << "a.JPG" << true;
    QTest::newRow("lower") << "*.JPG"
                           << "a.jpg" << true;
    QTest::newRow("mixed") << "*.CR2"
                           << "b.Cr2" << true;
    QTest::newRow("other ext") << "*.CR2"
                               << "b.NEF" << false;
    QTest::newRow("ext inside name") << "*.JPG"
                                     << "a.JPG.txt" << false;
    QTest::newRow("only ext") << "*.CR2"
                              << ".CR2" << true;
    QTest::newRow("no ext mask, none") << "*."
                                       << "README" << true;
    QTest::newRow("no ext mask, has ext") << "*."
                                          << "a.CR2" << false;
    QTest::newRow("no ext mask, hidden") << "*."
                                         << ".hidden" << false;
    QTest::newRow("question") << "IMG_?.CR2"
                              << "img_7.cr2" << true;
    QTest::newRow("question needs one") << "IMG_?.CR2"
                                        << "IMG_.CR2" << false;
    QTest::newRow("star middle") << "I*7.*"
                                 << "IMG_0107.ARW" << true;
    QTest::newRow("star all") << "*"
                              << "anything" << true;
    QTest::newRow("non-latin") << "*.ÄRW"
                               << "x.ärw" << true;
}

void TestCore::wildcard()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(WildcardMask(mask).matches(name), matches);
}

void TestCore::classifyLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    QTest::newRow("name") << "IMG_2.CR2" << int(LineKind::Name);
    QTest::newRow("name with blank") << "IMG 2.CR2" << int(LineKind::Name);
    QTest::newRow("empty") << "" << int(LineKind::Blank);
    QTest::newRow("blanks") << "  \t" << int(LineKind::Blank);
    QTest::newRow("dot") << "." << int(LineKind::Refused);
    QTest::newRow("dotdot") << ".." << int(LineKind::Refused);
    QTest::newRow("parent") << "../x" << int(LineKind::Refused);
    QTest::newRow("absolute") << "/etc/passwd" << int(LineKind::Refused);
    QTest::newRow("subfolder") << "a/b" << int(LineKind::Refused);
    QTest::newRow("nul") << QString("a") + QChar(0) + "b" << int(LineKind::Refused);
    QTest::newRow("three dots is a name") << "..." << int(LineKind::Name);
}

void TestCore::classifyLine()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QCOMPARE(int(classifyPendingLine(line)), kind);
}

void TestCore::resolveName_data()
{
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");
    const int none = PendingNameResolver::NotFound;
    const int several = PendingNameResolver::Ambiguous;
    QTest::newRow("exact") << QStringList{"a.cr2", "a.CR2"} << "a.CR2" << 1;
    QTest::newRow("ext case") << QStringList{"x.JPG", "img_0107.cr2"} << "img_0107.CR2" << 1;
    QTest::newRow("base case must match") << QStringList{"IMG_0107.cr2"} << "img_0107.CR2" << none;
    QTest::newRow("two by ext case") << QStringList{"a.cr2", "a.Cr2"} << "a.CR2" << several;
    QTest::newRow("twice the same decoded name")
        << QStringList{"a\uFFFD.CR2", "a\uFFFD.CR2"} << "a\uFFFD.CR2" << several;
    QTest::newRow("other ext") << QStringList{"a.NEF"} << "a.CR2" << none;
    QTest::newRow("empty token line") << QStringList{"README"} << "README." << 0;
    QTest::newRow("missing") << QStringList{} << "a.CR2" << none;
}

void TestCore::resolveName()
{
    QFETCH(QStringList, folder);
    QFETCH(QString, line);
    QFETCH(int, index);
    QCOMPARE(PendingNameResolver(folder).resolve(line), index);
}

QTEST_APPLESS_MAIN(TestCore)
#include "tst_core.moc"
