// SPDX-License-Identifier: GPL-3.0-or-later
#include "basename.h"
#include "displayname.h"
#include "fileidentity.h"
#include "givenpath.h"
#include "namelist.h"
#include "orientation.h"
#include "orphans.h"
#include "readablecolour.h"
#include "removalplan.h"
#include "shootrules.h"
#include "shotorigin.h"
#include "tiffstrip.h"
#include "wildcard.h"

#include "namelists.h"

#include <QHash>
#include <QPoint>
#include <QRandomGenerator>
#include <QSet>
#include <QSize>
#include <QTest>
#include <QtEndian>

// Checks the rules for names, lists, pictures, file identity and colours on values made up in
// memory. Where a test has a partner ending in _data, Qt Test calls that one first to fill a
// table, then runs the test once for each row. QFETCH finds a column by its name and type, so a
// change to an addColumn() has to be made in the test as well. Tests with random input use fixed
// seeds and compare with a slow plain rule or with properties that must hold. The class has no
// fields, so no test depends on another.
class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void readableColours_data();
    void readableColours();
    void paledText_data();
    void paledText();
    void shotOrigin_data();
    void shotOrigin();
    void givenPaths_data();
    void givenPaths();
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
    void wildcardMasks_data();
    void wildcardMasks();
    void pendingLines_data();
    void pendingLines();
    void pendingLinesAreUniqueAndLeadBack();
    void displayNames_data();
    void displayNames();
    void displayNamesLeadBackToTheirBytes();
    void typedEscapes_data();
    void typedEscapes();
    void removalPlan_data();
    void removalPlan();
    // Uses the planner's table again, so that a row added there also checks the short way. The
    // "fates" column stays unread in this test, which compares with the planner's own answer.
    void resolveInPlace_data() { removalPlan_data(); }
    void resolveInPlace();
    void typeTokens_data();
    void typeTokens();
    void otherTypes();
    void sidecars_data();
    void sidecars();
    void orientation_data();
    void orientation();
    void fileSystems_data();
    void fileSystems();
    void foldersReadAtOnce_data();
    void foldersReadAtOnce();
    void sameFile_data();
    void sameFile();
    void bootSectorSerial_data();
    void bootSectorSerial();
    void jpegInsideTiff_data();
    void jpegInsideTiff();
    void linesOfTheList_data();
    void linesOfTheList();
};

void TestCore::givenPaths_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("path"); // or the host
    using Kind = GivenPath::Kind;
    // The kinds go through the table as plain int, which Qt Test stores and prints by itself;
    // givenPaths() casts the result the same way before it compares.
    const int path = int(Kind::Path), other = int(Kind::OtherHost), bad = int(Kind::BadAddress);
    QTest::newRow("a path") << QByteArray("/photos/shoot") << path << QByteArray("/photos/shoot");
    QTest::newRow("relative") << QByteArray("shoot") << path << QByteArray("shoot");
    QTest::newRow("a colon is a name's") << QByteArray("a:b") << path << QByteArray("a:b");
    QTest::newRow("a percent is a name's")
        << QByteArray("/p/100%25") << path << QByteArray("/p/100%25");
    QTest::newRow("no UTF-8") << QByteArray("/p/\xff") << path << QByteArray("/p/\xff");
    QTest::newRow("file:///") << QByteArray("file:///p/a%20b") << path << QByteArray("/p/a b");
    QTest::newRow("scheme in capitals") << QByteArray("FILE:///p") << path << QByteArray("/p");
    QTest::newRow("localhost") << QByteArray("file://LocalHost/p") << path << QByteArray("/p");
    // givenPaths() passes "studio" as this computer's name. The capital here asks for a comparison
    // that ignores case, and "NAS" further down is expected back as "nas".
    QTest::newRow("this computer") << QByteArray("file://Studio/p") << path << QByteArray("/p");
    QTest::newRow("one slash") << QByteArray("file:/p") << path << QByteArray("/p");
    // The path is expected as bytes: %FF and %fe, in either case of the digits, become 0xFF and
    // 0xFE. A detour through text would replace them, since they are no UTF-8, and the folder
    // would not be found.
    QTest::newRow("escapes of no UTF-8")
        << QByteArray("file:///p/%FF%fe") << path << QByteArray("/p/\xff\xfe");
    QTest::newRow("bytes of no UTF-8")
        << QByteArray("file:///p/\xff") << path << QByteArray("/p/\xff");
    QTest::newRow("escaped UTF-8")
        << QByteArray("file:///p/%E5%A9%9A") << path << QByteArray("/p/婚");
    // "%zz" has no hex digits and "%4" has one too few, so both stay as typed and the address is
    // still accepted.
    QTest::newRow("a % that escapes nothing")
        << QByteArray("file:///p/5%zz%4") << path << QByteArray("/p/5%zz%4");
    // In a web address "#" would start a fragment and "?" a query. Here they are parts of the
    // file's name, and cutting at them would lead to "/p/".
    QTest::newRow("a hash and a question mark")
        << QByteArray("file:///p/#1?") << path << QByteArray("/p/#1?");
    QTest::newRow("another computer") << QByteArray("file://NAS/p") << other << QByteArray("nas");
    QTest::newRow("another computer, no path")
        << QByteArray("file://nas") << other << QByteArray("nas");
    QTest::newRow("smb") << QByteArray("smb://nas/photos") << other << QByteArray("nas");
    // With no host to name, the scheme and its colon are expected in the host's place, so that
    // there is still something to tell the user.
    QTest::newRow("sftp without a host") << QByteArray("sftp:///p") << other << QByteArray("sftp:");
    // A NUL ends a path in a system call: "/p\0q" would open "/p", another folder than the one
    // given. The address is refused and the path stays empty.
    QTest::newRow("a NUL") << QByteArray("file:///p%00q") << bad << QByteArray();
    QTest::newRow("relative address") << QByteArray("file:photos") << bad << QByteArray();
    QTest::newRow("no path") << QByteArray("file://") << bad << QByteArray();
    QTest::newRow("localhost, no path") << QByteArray("file://localhost") << bad << QByteArray();
}

// A folder named on the command line, as a terminal or a file manager names it.
void TestCore::givenPaths()
{
    QFETCH(QByteArray, argument);
    QFETCH(int, kind);
    QFETCH(QByteArray, path);
    const GivenPath given = givenPath(argument, "studio");
    QCOMPARE(int(given.kind), kind);
    // The third column holds the host for an address elsewhere and the path otherwise. Which field
    // is read depends on the kind returned; that is sound because the line above has already
    // stopped the test where the kind is wrong.
    QCOMPARE(given.kind == GivenPath::Kind::OtherHost ? given.host : given.path, path);
}

void TestCore::baseName_data()
{
    // The base ends before the last dot that follows the last slash. So "a.b.CR2" gives "a.b",
    // ".CR2" gives an empty base, and "/x.y/README" keeps "README" whole because its dot belongs
    // to the folder.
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
    QCOMPARE(baseNameView(QStringView(input)).toString(), base);
    // The overload for bytes has to cut at the same place as the one for text. In UTF-8 the bytes
    // of '.' and '/' do not occur inside a longer character, so a cut at them leaves whole
    // characters, as the Chinese name shows.
    const QByteArray bytes = input.toUtf8();
    QCOMPARE(QString::fromUtf8(baseNameView(QByteArrayView(bytes))), base);
}

void TestCore::orphans_data()
{
    // A RAW name is pending where no JPG has the same base. Its line is that base, a dot and the
    // type token, not the file's own name: "img_0107.cr2" with the token "CR2" is listed as
    // "img_0107.CR2", and "README" with an empty token as "README.".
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
    // An empty base counts like any other. ".CR2" is pending beside "x.JPG", and has a twin as
    // soon as ".JPG" is there.
    QTest::newRow("empty base pending")
        << QStringList{"x.JPG"} << QStringList{".CR2"} << "CR2" << QStringList{".CR2"};
    QTest::newRow("empty base matched")
        << QStringList{".JPG"} << QStringList{".CR2"} << "CR2" << QStringList{};
    QTest::newRow("rebuilt with token case")
        << QStringList{} << QStringList{"img_0107.cr2"} << "CR2" << QStringList{"img_0107.CR2"};
    // "c.CR2" and "c.cr2" share the base "c" and give the same line twice. findOrphans() neither
    // merges nor sorts them: the lines come in the order of the RAW list, one for each name.
    // Making them unique is the work of pendingList(), tested further down.
    QTest::newRow("order and duplicates kept")
        << QStringList{"b.JPG"} << QStringList{"c.CR2", "a.CR2", "b.CR2", "c.cr2"} << "CR2"
        << QStringList{"c.CR2", "a.CR2", "c.CR2"};
    QTest::newRow("no jpg lists every raw")
        << QStringList{} << QStringList{"a.NEF", "b.NEF"} << "NEF" << QStringList{"a.NEF", "b.NEF"};
    QTest::newRow("empty token") << QStringList{} << QStringList{"README"} << ""
                                 << QStringList{"README."};
    // One name in NFC and in NFD (as a Mac writes it) is one name.
    QTest::newRow("RAW in NFD, JPG in NFC")
        << QStringList{"caf\u00E9.JPG"} << QStringList{"cafe\u0301.CR2"} << "CR2" << QStringList{};
    QTest::newRow("RAW in NFC, JPG in NFD")
        << QStringList{"caf\u00E9.JPG"} << QStringList{"caf\u00E9.CR2"} << "CR2" << QStringList{};
    QTest::newRow("JPG in NFD, RAW in NFC")
        << QStringList{"cafe\u0301.JPG"} << QStringList{"caf\u00E9.CR2"} << "CR2" << QStringList{};
    // Three code points against one: U+1112, U+1161 and U+11AB compose to U+D55C. A comparison
    // that only joined letters with accents would miss this pair.
    QTest::newRow("Hangul in NFD") << QStringList{"\u1112\u1161\u11AB.JPG"}
                                   << QStringList{"\uD55C.ARW"} << "ARW" << QStringList{};
    QTest::newRow("another accent is another name")
        << QStringList{"caf\u00E8.JPG"} << QStringList{"cafe\u0301.CR2"} << "CR2"
        << QStringList{"cafe\u0301.CR2"};
    // NFC only: a compatibility form (the ligature "ﬁ") is not the letters.
    QTest::newRow("a ligature is not its letters")
        << QStringList{"\uFB01le.JPG"} << QStringList{"file.CR2"} << "CR2"
        << QStringList{"file.CR2"};
    // Each decomposed JPG name is looked up in both forms, twice the names
    // the JPG list counts: an absent name must still be told absent.
    for (const int count : {8, 16, 64}) {
        QStringList jpg;
        for (int i = 0; i < count; ++i)
            jpg.append(QStringLiteral("cafe\u0301%1.JPG").arg(i));
        QTest::addRow("%d JPGs written on a Mac", count)
            << jpg << QStringList{"caf\u00E93.CR2", "other.CR2", "cafe\u03010.CR2"} << "CR2"
            << QStringList{"other.CR2"};
    }
}

static QString baseNameOf(const QString &name)
{
    return baseNameView(QStringView(name)).toString();
}

void TestCore::orphans()
{
    QFETCH(QStringList, jpg);
    QFETCH(QStringList, raw);
    QFETCH(QString, type);
    QFETCH(QStringList, pending);
    QCOMPARE(shownNames(findOrphans(nameListOf(jpg), nameListOf(raw), type)), pending);

    // Asked name by name, in another order: the same rule.
    QList<qsizetype> backwards;
    // For three RAW names this is {2, 1, 0}. The order differs from the list's on purpose: an
    // answer given by position in the RAW list, and not by position in the question, would show up
    // here.
    for (qsizetype i = raw.size() - 1; i >= 0; --i)
        backwards.append(i);
    const QList<bool> twinned = haveTwins(nameListOf(jpg), nameListOf(raw), backwards);
    QStringList untwinned;
    // haveTwins() answers in the order asked: twinned[k] is about raw[backwards[k]]. Walking k
    // from the end brings back the order of the RAW list, so that the result can be compared with
    // the same expected lines. With three names, k = 2 stands for raw[0].
    for (qsizetype k = backwards.size() - 1; k >= 0; --k) {
        if (!twinned[k])
            untwinned.append(baseNameOf(raw[backwards[k]]) + "." + type);
    }
    QCOMPARE(untwinned, pending);
}

// The scan's plain rule: every RAW name against every JPG name.
static QStringList nestedOrphans(const QStringList &jpg, const QStringList &raw,
                                 const QString &type)
{
    QStringList pending;
    for (const QString &r : raw) {
        const QString strRaw = baseNameOf(r);
        bool isSame = false;
        for (const QString &j : jpg) {
            // Compares code unit by code unit and composes no accents. That equals the rule of
            // findOrphans() for the plain ASCII names the random test draws; with accented letters
            // added there, this reference would have to compose them too.
            if (baseNameOf(j) == strRaw)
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
        // The upper bound is exclusive, so a base has 0 to 3 characters out of six. That makes 1 +
        // 6 + 36 + 216 = 259 possible bases, few enough for up to 29 names a side to meet often,
        // and it includes the empty one.
        const int length = random.bounded(0, 4);
        for (int i = 0; i < length; ++i)
            n += letters[random.bounded(letters.size())];
        return n + "." + ext;
    };
    for (int round = 0; round < 50; ++round) {
        QStringList jpg, raw;
        // The count is drawn once, in the loop's start, and then counted down. Written as a bound
        // in the condition, it would be drawn afresh at every step and the lists would come out
        // much shorter. Zero is a possible count, so empty lists are tested as well.
        for (int i = random.bounded(0, 30); i > 0; --i)
            jpg.append(name(random.bounded(2) ? "JPG" : "jpg"));
        for (int i = random.bounded(0, 30); i > 0; --i)
            raw.append(name(random.bounded(2) ? "CR2" : "cr2"));
        QCOMPARE(shownNames(findOrphans(nameListOf(jpg), nameListOf(raw), "CR2")),
                 nestedOrphans(jpg, raw, "CR2"));
    }
}

void TestCore::folderOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Folded, the four names are two pairs of equals. Within a pair the exact text decides, and a
    // capital has the lower code: 'A' is 0x41, 'a' is 0x61. So "B.cr2" comes before "b.CR2",
    // although 'c' in its ending is higher than 'C'.
    QTest::newRow("case ignored, exact breaks ties")
        << QStringList{"b.CR2", "a.CR2", "A.CR2", "B.cr2"}
        << QStringList{"A.CR2", "a.CR2", "B.cr2", "b.CR2"};
    QTest::newRow("shorter first") << QStringList{"IMG_1.CR2", "IMG_1", "IMG_", ""}
                                   << QStringList{"", "IMG_", "IMG_1", "IMG_1.CR2"};
    // "wedding_day_" is twelve characters long, so these names differ only after it, apart from a
    // capital that folds away. Digits are compared as characters, not as numbers: "_1." comes
    // before "_10" because '.' is 0x2E and '0' is 0x30, and "_10" before "_2".
    QTest::newRow("past twelve characters")
        << QStringList{"wedding_day_2.CR2", "Wedding_day_10.CR2", "wedding_day_1.CR2"}
        << QStringList{"wedding_day_1.CR2", "Wedding_day_10.CR2", "wedding_day_2.CR2"};
    // Folded letters are ordered by their code, not by any language's alphabet: ä is U+00E4, ö
    // U+00F6 and 婚 U+5A5A.
    QTest::newRow("non-latin letters fold") << QStringList{"Ö.NEF", "ö.NEF", "Ä.NEF", "婚礼.NEF"}
                                            << QStringList{"Ä.NEF", "Ö.NEF", "ö.NEF", "婚礼.NEF"};
    // A backslash is 0x5C, between the capitals and the small letters. Folding puts it before both
    // "a" and "Z", which is compared as 'z', 0x7A. Without folding, "Z.CR2" would have come first.
    QTest::newRow("escaped names sort as shown")
        << QStringList{"\\xFF.CR2", "a.CR2", "\\x01.CR2", "Z.CR2", "\\\\.CR2"}
        << QStringList{"\\\\.CR2", "\\x01.CR2", "\\xFF.CR2", "a.CR2", "Z.CR2"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestCore::folderOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    QCOMPARE(shownInFolderOrder(nameListOf(names)), sorted);
}

void TestCore::folderOrderMatchesTheRule()
{
    // Long shared prefixes, case variants, non-latin and high code units, so
    // that the packed keys and the fall-back both decide.
    QRandomGenerator random(7);
    const QString letters = QStringLiteral("aAbB_.0ÄäΩω\uFFE0");
    for (int round = 0; round < 40; ++round) {
        QStringList names;
        for (int i = random.bounded(0, 60); i > 0; --i) {
            // The prefix is twelve characters long and goes to about half of the names. Those are
            // alike up to there and differ, if at all, in the 0 to 5 letters behind it; the others
            // differ from the start.
            QString name = random.bounded(2) ? QStringLiteral("IMG_2026_12_") : QString();
            for (int c = random.bounded(0, 6); c > 0; --c)
                name += letters[random.bounded(letters.size())];
            names.append(name);
        }
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            // The plain form of the rule: both names folded whole and compared code unit by code
            // unit, the exact text deciding between equals. Since no two different names compare
            // as equal, there is one right order, and an unstable sort cannot blur the expected
            // result.
            const int c = QString::compare(a.toCaseFolded(), b.toCaseFolded(), Qt::CaseSensitive);
            return c != 0 ? c < 0 : a < b;
        });
        QCOMPARE(shownInFolderOrder(nameListOf(names)), expected);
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
    // "*." means a name without a dot, not one that ends in a dot. "README" fits; ".hidden" does
    // not, because its leading dot counts as a dot.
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
    // The first star takes "MG_010", the 7 and the dot stand for themselves, and the last star
    // takes "ARW".
    QTest::newRow("star middle") << "I*7.*"
                                 << "IMG_0107.ARW" << true;
    QTest::newRow("star all") << "*"
                              << "anything" << true;
    // Names whose end does not show as its own bytes are matched as shown.
    QTest::newRow("Kelvin sign folds to k") << "*.KDC"
                                            << "a.\u212ADC" << true;
    QTest::newRow("escaped byte before the suffix") << "*.CR2"
                                                    << "a\\xFF.CR2" << true;
    QTest::newRow("escaped byte in the suffix") << "*.CR2"
                                                << "a.CR\\xFF" << false;
    // The name is the single byte 0xFF, shown as the four characters \xFF. The mask is held
    // against the text the user sees, and that text ends in "FF".
    QTest::newRow("suffix made by an escape's digits") << "*FF"
                                                       << "\\xFF" << true;
    QTest::newRow("non-latin") << "*.ÄRW"
                               << "x.ärw" << true;
}

void TestCore::wildcard()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(WildcardMask(mask).matches(name), matches);
    // A name as the file system gives it matches as the text it shows as.
    QCOMPARE(WildcardMask(mask).matches(QByteArrayView(nameFromDisplay(name))), matches);
}

void TestCore::wildcardMasks_data()
{
    QTest::addColumn<QString>("masks");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("matches");
    // Five masks of the same form, a star and an ending, of different lengths. The rows below try
    // the first, the last and the longer ones, and names that end almost like one of them.
    const QString twins = QStringLiteral("*.JPG;*.JPEG;*.HEIC;*.HEIF;*.HIF");
    QTest::newRow("the first type") << twins << QByteArray("IMG_1.jpg") << true;
    QTest::newRow("the last type") << twins << QByteArray("IMG_1.HiF") << true;
    QTest::newRow("a longer type") << twins << QByteArray("IMG_1.jpeg") << true;
    QTest::newRow("none of them") << twins << QByteArray("IMG_1.CR2") << false;
    // "PEG" is the end of "JPEG", but the mask's ending starts with its dot: ".PEG" is neither
    // ".JPEG" nor ".JPG".
    QTest::newRow("one type's end") << twins << QByteArray("IMG_1.PEG") << false;
    // The shortest ending, such as ".HIF", has four characters and this name has one. A comparison
    // from the back must look at the length first, or it would read from before the name's start.
    QTest::newRow("shorter than every type") << twins << QByteArray("F") << false;
    QTest::newRow("the type alone") << twins << QByteArray(".HEIC") << true;
    QTest::newRow("a byte shown escaped before the type")
        << twins << QByteArray("IMG_\xFF.JPG") << true;
    QTest::newRow("a byte shown escaped in the type")
        << twins << QByteArray("IMG_1.JP\xFF") << false;
    // U+212A, the Kelvin sign, is the three bytes E2 84 AA and folds to "k", so comparing bytes
    // with ".KDC" would miss it. The literal is in two parts because a \x escape takes in every
    // hex digit that follows: "\xAADC" would be read as one number.
    QTest::newRow("a letter that folds to the type's") << QStringLiteral("*.CR2;*.KDC")
                                                       << QByteArray("a.\xE2\x84\xAA"
                                                                     "DC")
                                                       << true;
    QTest::newRow("a type made by an escape's digits")
        << QStringLiteral("*.JPG;*FF") << QByteArray("\xFF") << true;
    // "IMG_?.CR2" is not a star and an ending, so a list cannot be treated as a set of endings as
    // soon as one such mask is in it. The name has to be found by that second mask.
    QTest::newRow("a mask of another form among them")
        << QStringLiteral("*.JPG;IMG_?.CR2") << QByteArray("img_7.cr2") << true;
}

void TestCore::wildcardMasks()
{
    QFETCH(QString, masks);
    QFETCH(QByteArray, name);
    QFETCH(bool, matches);
    QCOMPARE(WildcardMasks(masks).matches(QByteArrayView(name)), matches);
    // As each mask alone says.
    bool any = false;
    // The list must say what its masks say one by one. Checked on every row, this catches a
    // shortcut in WildcardMasks that has drifted from WildcardMask, even where the expected value
    // of the row was written to suit the list.
    for (const QString &mask : masks.split(u';'))
        any = any || WildcardMask(mask).matches(QByteArrayView(name));
    QCOMPARE(any, matches);
}

// ---------------------------------------------------------------- pending lines

void TestCore::pendingLines_data()
{
    QTest::addColumn<QStringList>("raw");
    QTest::addColumn<QStringList>("lines"); // "line>index of its RAW name"
    QTest::newRow("rebuilt with the token's letters")
        << QStringList{"img_0107.cr2", "IMG_1.CR2"} << QStringList{"img_0107.CR2>0", "IMG_1.CR2>1"};
    // Both names would be rebuilt as "IMG_5.CR2", two lines no one could tell apart, so each shows
    // its own name instead. The lines are in folder order: 'C' is 0x43 and 'c' 0x63, so the name
    // at index 1 comes first.
    QTest::newRow("case twins show their own names")
        << QStringList{"IMG_5.cr2", "IMG_5.CR2"} << QStringList{"IMG_5.CR2>1", "IMG_5.cr2>0"};
    QTest::newRow("three alike, one exact")
        << QStringList{"a.Cr2", "a.CR2", "a.cr2"} << QStringList{"a.CR2>1", "a.Cr2>0", "a.cr2>2"};
    // The clash between the two "a" files does not touch "b.cr2": it has no case twin and keeps
    // the rebuilt line "b.CR2". The index still leads to the real file, whose name is spelt
    // otherwise than its line.
    QTest::newRow("others keep the rebuilt line")
        << QStringList{"b.cr2", "a.cr2", "a.CR2"} << QStringList{"a.CR2>2", "a.cr2>1", "b.CR2>0"};
}

void TestCore::pendingLines()
{
    QFETCH(QStringList, raw);
    QFETCH(QStringList, lines);
    // With no JPG names every RAW name is pending, so the test sees only how the lines are spelt
    // and ordered.
    const PendingList pending = pendingList(NameList(), nameListOf(raw), "CR2");
    QStringList got;
    for (qsizetype i = 0; i < pending.lines.size(); ++i)
        got.append(pending.lines.shown(i) + ">" + QString::number(pending.rawIndexes[i]));
    QCOMPARE(got, lines);
}

void TestCore::pendingLinesAreUniqueAndLeadBack()
{
    // Random folders of case variants and odd tokens: no two lines alike, and
    // every RAW name without a twin appears exactly once.
    QRandomGenerator random(4711);
    const QString letters = QStringLiteral("aA.");
    for (int round = 0; round < 300; ++round) {
        // The odd tokens shift where a base ends. "a.tar.gz" has the base "a.tar", not "a", since
        // the last dot decides, and with an empty token a name such as "a." ends in its dot.
        const QString token = QStringList{"CR2", "cr2", "tar.gz", ""}[random.bounded(4)];
        QSet<QString> unique;
        for (int i = random.bounded(0, 12); i > 0; --i) {
            QString n;
            for (int k = random.bounded(0, 4); k > 0; --k)
                n += letters[random.bounded(letters.size())];
            // A folder cannot hold one name twice, so the names go through a set. Up to 11 of them
            // with 0 to 3 letters out of "aA." make names that differ in case alone common.
            unique.insert(n + "." + token);
        }
        // A QSet hands out its items in no promised order. The checks below therefore count lines
        // and indexes and expect no particular sequence.
        const QStringList raw(unique.begin(), unique.end());
        const PendingList pending = pendingList(NameList(), nameListOf(raw), token);
        QCOMPARE(pending.lines.size(), raw.size());
        QSet<QString> lines;
        QSet<qsizetype> indexes;
        for (qsizetype i = 0; i < pending.lines.size(); ++i) {
            lines.insert(pending.lines.shown(i));
            indexes.insert(pending.rawIndexes[i]);
        }
        // A set drops what is already in it. As many different lines as RAW names means no line
        // was shown twice, and as many different indexes means that no file was listed twice or
        // left out.
        QCOMPARE(lines.size(), raw.size());
        QCOMPARE(indexes.size(), raw.size());
    }
}

// ------------------------------------------------------------------ display names

void TestCore::displayNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("IMG_1.CR2") << "IMG_1.CR2";
    QTest::newRow("chinese") << QByteArray("婚礼 1.CR2") << "婚礼 1.CR2";
    QTest::newRow("line break") << QByteArray("junk\nIMG_5.CR2") << "junk\\x0AIMG_5.CR2";
    QTest::newRow("carriage return") << QByteArray("a\r.CR2") << "a\\x0D.CR2";
    QTest::newRow("tab") << QByteArray("a\tb.CR2") << "a\\x09b.CR2";
    // The literal is split after \xA0 because the digit 6 would otherwise be read as part of the
    // escape. The same goes for the "b" in the rows after it, which is a hex digit too.
    QTest::newRow("no-break space") << QByteArray("IMG\xC2\xA0"
                                                  "6.CR2")
                                    << "IMG\\u00A06.CR2";
    QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8"
                                                  "b")
                                    << "a\\u2028b";
    QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9"
                                                       "b")
                                         << "a\\u2029b";
    QTest::newRow("text engine's own")
        << QByteArray("a\xEF\xB7\x90\xEF\xB7\x91") << "a\\uFDD0\\uFDD1";
    QTest::newRow("not utf-8") << QByteArray("a\xFF.CR2") << "a\\xFF.CR2";
    // EF BF BD is the valid UTF-8 of U+FFFD and stays as it is. A stray 0xFF must not be turned
    // into that character, or the file of the row above and this one would show the same name.
    QTest::newRow("replacement character is itself")
        << QByteArray("a\xEF\xBF\xBD.CR2") << "a\uFFFD.CR2";
    // C0 AF spells '/' in two bytes where one is enough, which UTF-8 forbids. It is shown byte by
    // byte and not decoded, for a name cannot hold a slash.
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << "a\\xC0\\xAF";
    // ED A0 80 would be U+D800, half of a surrogate pair and no character by itself; UTF-8 does
    // not allow it.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80";
    // E5 A9 are the first two bytes of 婚, which is E5 A9 9A. Without the third, each byte is shown
    // alone.
    QTest::newRow("cut sequence") << QByteArray("a\xE5\xA9") << "a\\xE5\\xA9";
    // A real backslash is doubled, which keeps escapes unambiguous. The file a\x41 of the next
    // row, shown as it is, would read back as "aA", another file.
    QTest::newRow("backslash") << QByteArray("a\\b.CR2") << "a\\\\b.CR2";
    QTest::newRow("text that looks escaped") << QByteArray("a\\x41") << "a\\\\x41";
    QTest::newRow("supplementary non-character")
        << QByteArray("\xF0\x9F\xBF\xBF") << "\\xF0\\x9F\\xBF\\xBF";
    QTest::newRow("emoji is itself") << QByteArray("\xF0\x9F\x93\xB7") << "\U0001F4F7";
    // Drawn as nothing or as a blank: "IMG_1" with any of them must not read
    // as "IMG_1" or "IMG_1 ".
    QTest::newRow("Arabic letter mark") << QByteArray("IMG_1\xD8\x9C.CR2") << "IMG_1\\u061C.CR2";
    QTest::newRow("zero-width joiner") << QByteArray("IMG_1\xE2\x80\x8D.CR2") << "IMG_1\\u200D.CR2";
    QTest::newRow("ideographic space") << QByteArray("婚礼\xE3\x80\x80") << "婚礼\\u3000";
    QTest::newRow("en quad") << QByteArray("a\xE2\x80\x80"
                                           "b")
                             << "a\\u2000b";
    QTest::newRow("Hangul filler") << QByteArray("IMG_1\xE3\x85\xA4.CR2") << "IMG_1\\u3164.CR2";
    QTest::newRow("object replacement")
        << QByteArray("IMG_1\xEF\xBF\xBC.CR2") << "IMG_1\\uFFFC.CR2";
    QTest::newRow("a language tag, above U+FFFF")
        << QByteArray("a\xF3\xA0\x80\x81") << "a\\xF3\\xA0\\x80\\x81";
    // The accent is neither escaped nor joined with its letter. Composed to U+00E9, the name would
    // read back as C3 A9 instead of 65 CC 81, and the file would not be found.
    QTest::newRow("a combining accent is itself") << QByteArray("cafe\xCC\x81") << "cafe\u0301";
}

void TestCore::displayNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(displayName(name), shown);
    QCOMPARE(nameFromDisplay(shown), name);
}

void TestCore::displayNamesLeadBackToTheirBytes()
{
    // Random byte names, rich in the bytes that make trouble: every one shows
    // as a text that reads back as exactly its bytes, so two names never
    // show alike.
    QRandomGenerator random(20261215);
    // Some of these bytes form whole characters when they happen to meet: C2 A0 is U+00A0, E2 80
    // A8 is U+2028 and EF BF BD is U+FFFD. Apart or in another order they are broken UTF-8. The
    // backslash with x, u and 0 makes texts that look like escapes.
    const QByteArray alphabet("a.\\xu0\n\r\t\x7F\x80\xA0\xC2\xE2\x80\xA8\xEF\xBF\xBD\xFF\xF0\xED",
                              23);
    QHash<QString, QByteArray> seen;
    for (int round = 0; round < 20000; ++round) {
        QByteArray name;
        for (int i = random.bounded(1, 8); i > 0; --i)
            name += alphabet[random.bounded(alphabet.size())];
        const QString shown = displayName(name);
        QCOMPARE(nameFromDisplay(shown), name);
        // Nothing that displayName() is meant to escape may be left in its result. The line break
        // is asked for by name, since one of them would turn one entry of the list into two.
        for (const QChar c : shown)
            QVERIFY2(!isEscapedCharacter(c.unicode()) && c != u'\n', qPrintable(shown));
        // Names have 1 to 7 bytes, so short ones are drawn many times. Meeting a text again is
        // fine where it stands for the same bytes; the same text for other bytes would mean that a
        // line in the window could lead to the wrong file.
        const auto it = seen.constFind(shown);
        QVERIFY(it == seen.constEnd() || it.value() == name);
        seen.insert(shown, name);
    }
}

void TestCore::typedEscapes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("name");
    // These texts are what a user may type, not what displayName() writes, so they are checked in
    // one direction. The display writes \xFF with capitals; small ones have to mean the same byte.
    QTest::newRow("lower-case hex") << "a\\xff" << QByteArray("a\xFF");
    // What is no complete escape stays as typed: a backslash before "b", \x with one digit, a
    // backslash at the end. Such a name is taken literally and not refused.
    QTest::newRow("lone backslash") << "a\\b" << QByteArray("a\\b");
    QTest::newRow("short escape") << "a\\x4" << QByteArray("a\\x4");
    QTest::newRow("trailing backslash") << "a\\" << QByteArray("a\\");
    // An escape is accepted even for a character that displayName() would show plainly: U+5A5A
    // becomes E5 A9 9A, the bytes of 婚.
    QTest::newRow("u escape") << "\\u5A5A" << QByteArray("\xE5\xA9\x9A");
}

void TestCore::typedEscapes()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, name);
    QCOMPARE(nameFromDisplay(typed), name);
}

// ------------------------------------------------------------------- removal plan

namespace
{

// Entries as the tests write them: "name/" a folder, "name|" a FIFO.
struct Folder {
    // Two pairs of lists that run in step. kinds[i] belongs to names[i], and listedEntries[i] is
    // the index in names of the file that the line listed[i] stands for. That line may be spelt
    // otherwise than the file's name.
    NameList names;
    QList<EntryKind> kinds;
    NameList listed;
    QList<qsizetype> listedEntries;
};

Folder folderOf(const QStringList &entries, const QStringList &listed)
{
    Folder folder;
    for (QString entry : entries) {
        EntryKind kind = EntryKind::File;
        if (entry.endsWith(u'/'))
            kind = EntryKind::Folder;
        else if (entry.endsWith(u'|'))
            kind = EntryKind::Other;
        // The mark is no part of the name and has to go before the name is stored. An entry
        // written "IMG_5.CR2/" is thus a folder called "IMG_5.CR2".
        if (kind != EntryKind::File)
            entry.chop(1);
        folder.names.append(nameFromDisplay(entry));
        folder.kinds.append(kind);
    }
    for (const QString &item : listed) {
        // "IMG_5.CR2>1" reads as the line "IMG_5.CR2" for the entry at index 1. The last '>' is
        // taken, so a name may hold one itself.
        const qsizetype at = item.lastIndexOf(u'>');
        folder.listed.append(nameFromDisplay(QStringView(item).left(at)));
        folder.listedEntries.append(item.mid(at + 1).toInt());
    }
    return folder;
}

QString fateText(const LinePlan &plan)
{
    // The fate's number is the index into this array, so the words must stand in the order of
    // LineFate's enumerators. A fate added there needs its word at the same place here.
    static const char *names[] = {"move",      "blank",  "refused",  "notfound",
                                  "ambiguous", "folder", "notafile", "repeated"};
    QString text = QLatin1String(names[int(plan.fate)]);
    // The number after the colon means two things: for a repeated line it is the first line that
    // named the same file, for the others the entry in the folder. A plan with no entry, as for
    // "notfound", has a negative one and shows the word alone.
    if (plan.fate == LineFate::Repeated)
        return text + ":" + QString::number(plan.firstLine);
    if (plan.entry >= 0)
        text += ":" + QString::number(plan.entry);
    return text;
}

} // namespace

void TestCore::removalPlan_data()
{
    // "entries" is the folder as folderOf() reads it, "listed" the pending lines with their
    // entries, "lines" what stands in the text box, and "fates" what fateText() makes of each
    // line, in the same order.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("fates");
    const QStringList none;
    // A name that exists exactly as typed wins over one that differs in the case of its extension.
    // Without that order of checks this row would be ambiguous, like the one with "a.cr2" and
    // "a.Cr2" below.
    QTest::newRow("exact") << QStringList{"a.cr2", "a.CR2"} << none << QStringList{"a.CR2"}
                           << QStringList{"move:1"};
    QTest::newRow("extension case") << QStringList{"x.JPG", "img_0107.cr2"} << none
                                    << QStringList{"img_0107.CR2"} << QStringList{"move:1"};
    QTest::newRow("base case must match") << QStringList{"IMG_0107.cr2"} << none
                                          << QStringList{"img_0107.CR2"} << QStringList{"notfound"};
    // Neither file has the typed name and both differ from it in the extension's case only.
    // Nothing tells which was meant, and a guess could remove the wrong one.
    QTest::newRow("two by extension case") << QStringList{"a.cr2", "a.Cr2"} << none
                                           << QStringList{"a.CR2"} << QStringList{"ambiguous"};
    QTest::newRow("other extension")
        << QStringList{"a.NEF"} << none << QStringList{"a.CR2"} << QStringList{"notfound"};
    // "README." is the line the pending list builds for "README" with an empty token, so it has to
    // lead back to a file that has no dot.
    QTest::newRow("empty token line")
        << QStringList{"README"} << none << QStringList{"README."} << QStringList{"move:0"};
    // The list says that this line stands for entry 1. Looking up the text by itself would find
    // the folder of that very name at entry 0, so the listed lines must be asked first.
    QTest::newRow("listed line wins over a folder of that name")
        << QStringList{"IMG_5.CR2/", "IMG_5.cr2"} << QStringList{"IMG_5.CR2>1"}
        << QStringList{"IMG_5.CR2"} << QStringList{"move:1"};
    QTest::newRow("case twins, two lines, two files")
        << QStringList{"IMG_5.CR2", "IMG_5.cr2"} << QStringList{"IMG_5.CR2>0", "IMG_5.cr2>1"}
        << QStringList{"IMG_5.CR2", "IMG_5.cr2"} << QStringList{"move:0", "move:1"};
    // "IMG_5.Cr2" is neither a listed line nor a file's exact name. Both files fit if the
    // extension's case is ignored, so being listed does not help either of them.
    QTest::newRow("a case variant of a twin is no line of either")
        << QStringList{"IMG_5.CR2", "IMG_5.cr2"} << QStringList{"IMG_5.CR2>0", "IMG_5.cr2>1"}
        << QStringList{"IMG_5.Cr2"} << QStringList{"ambiguous"};
    QTest::newRow("typed twice counts once")
        << QStringList{"a.CR2"} << none << QStringList{"a.CR2", "x", "a.CR2"}
        << QStringList{"move:0", "notfound", "repeated:0"};
    // The texts differ but both lead to entry 0, the first by the extension's case and the second
    // exactly. Repeats are thus told by the file found, not by the text typed, and one file is not
    // moved twice.
    QTest::newRow("exact name and a case variant")
        << QStringList{"a.cr2"} << none << QStringList{"a.CR2", "a.cr2"}
        << QStringList{"move:0", "repeated:0"};
    QTest::newRow("trailing blank")
        << QStringList{"a.CR2"} << none << QStringList{"a.CR2 "} << QStringList{"move:0"};
    QTest::newRow("tab before, CR after")
        << QStringList{"a.CR2"} << none << QStringList{"\ta.CR2\r"} << QStringList{"move:0"};
    QTest::newRow("ideographic and no-break spaces")
        << QStringList{"a.CR2"} << none << QStringList{"\u3000a.CR2\u00A0"}
        << QStringList{"move:0"};
    // Blanks around a line are dropped only where the line as typed names nothing. Here "a.CR2 "
    // exists with its blank, so the first line means entry 1. In the two rows before, where no
    // such file exists, the trimmed text is looked up.
    QTest::newRow("a name that really ends in a blank wins")
        << QStringList{"a.CR2", "a.CR2 "} << none << QStringList{"a.CR2 ", "a.CR2"}
        << QStringList{"move:1", "move:0"};
    QTest::newRow("padded listed line") << QStringList{"IMG_5.cr2"} << QStringList{"IMG_5.CR2>0"}
                                        << QStringList{"  IMG_5.CR2  "} << QStringList{"move:0"};
    QTest::newRow("blank lines") << none << none << QStringList{"", " \t\r"}
                                 << QStringList{"blank", "blank"};
    // A line names one entry of the folder, so a slash, "." and ".." are refused instead of being
    // looked up. The check applies to the decoded and trimmed name: a\x2Fb is "a/b", \x2E\x2E is
    // "..", and " .. " is ".." without its blanks. That "x" exists does not save "../x".
    QTest::newRow("refused lines")
        << QStringList{"x"} << none
        << QStringList{"../x", "/etc/passwd", "a/b",     ".",         "..",
                       " .. ", "a\\x2Fb",     "a\\x00b", "\\x2E\\x2E"}
        << QStringList{"refused", "refused", "refused", "refused", "refused",
                       "refused", "refused", "refused", "refused"};
    // The file with a blank before its dots is really there, so the line as typed finds it before
    // trimming could turn it into "..", which is refused.
    QTest::newRow("a real name of blanks and dots")
        << QStringList{" .."} << none << QStringList{" .."} << QStringList{"move:0"};
    // A lone surrogate has no UTF-8. Converted all the same it would become U+FFFD, and the line
    // would name the file in this folder that really holds that character. Hence it is refused and
    // not merely looked up.
    QTest::newRow("a lone surrogate names nothing")
        << QStringList{"a\uFFFD.CR2"} << none << QStringList{QString("a") + QChar(0xD800) + ".CR2"}
        << QStringList{"refused"};
    QTest::newRow("an escaped surrogate names nothing")
        << QStringList{"s\\xED\\xA0\\x80.CR2"} << none << QStringList{"s\\uD800.CR2"}
        << QStringList{"refused"};
    QTest::newRow("three dots is a name")
        << QStringList{"..."} << none << QStringList{"..."} << QStringList{"move:0"};
    QTest::newRow("a line break inside a name")
        << QStringList{"junk\\x0AIMG_5.CR2", "IMG_5.CR2"} << QStringList{"junk\\x0AIMG_5.CR2>0"}
        << QStringList{"junk\\x0AIMG_5.CR2"} << QStringList{"move:0"};
    // One name has U+00A0 between its letters, the other a plain blank. Trimming deals with the
    // ends of a line alone, so each line finds its own file and neither stands for both.
    QTest::newRow("no-break space is not a blank inside")
        << QStringList{"IMG\\u00A06.CR2", "IMG 6.CR2"} << none
        << QStringList{"IMG\\u00A06.CR2", "IMG 6.CR2"} << QStringList{"move:0", "move:1"};
    QTest::newRow("two names that decode alike")
        << QStringList{"a\\xFF.CR2", "a\uFFFD.CR2"} << none
        << QStringList{"a\\xFF.CR2", "a\uFFFD.CR2", "a\\xff.CR2"}
        << QStringList{"move:0", "move:1", "repeated:0"};
    QTest::newRow("escapes typed differently")
        << QStringList{"AB.CR2"} << none << QStringList{"\\x41B.CR2"} << QStringList{"move:0"};
    QTest::newRow("folder") << QStringList{"x.CR2/"} << none << QStringList{"x.CR2"}
                            << QStringList{"folder:0"};
    QTest::newRow("fifo") << QStringList{"p.CR2|"} << none << QStringList{"p.CR2"}
                          << QStringList{"notafile:0"};
    QTest::newRow("missing") << none << none << QStringList{"a.CR2"} << QStringList{"notfound"};
}

void TestCore::removalPlan()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, fates);
    const Folder folder = folderOf(entries, listed);
    const RemovalPlanner planner(folder.names, folder.kinds, folder.listed, folder.listedEntries);
    QStringList got;
    for (const LinePlan &plan : planner.plan(lines))
        got.append(fateText(plan));
    QCOMPARE(got, fates);
}

void TestCore::resolveInPlace()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, lines);
    const Folder folder = folderOf(entries, listed);
    const RemovalPlanner planner(folder.names, folder.kinds, folder.listed, folder.listedEntries);
    // Every line at every place: the short way answers only where the line
    // is the listed one there, and then as the planner does.
    QStringList candidates = lines + listed;
    candidates.append(QString());
    // The positions run from one before the list to one behind it. Both ends have to give no
    // answer and must not read outside the list.
    for (qsizetype position = -1; position <= folder.listed.size(); ++position) {
        for (const QString &line : candidates) {
            const std::optional<LinePlan> quick = RemovalPlanner::resolveInPlace(
                folder.listed, folder.listedEntries, folder.kinds, position, line);
            const bool inPlace = position >= 0 && position < folder.listed.size() &&
                                 folder.listed.shown(position) == line;
            // The short way answers where the text at the position is exactly the line given. A
            // blank line is excepted even if it matches: the planner has a fate of its own for it.
            QCOMPARE(quick.has_value(), inPlace && !line.trimmed().isEmpty());
            if (!quick)
                continue;
            // Where there is a quick answer it must equal the slow one in fate and entry.
            // fateText() compares what it prints; the entry is compared again below because the
            // text leaves a negative one out.
            const LinePlan full = planner.resolve(line);
            QCOMPARE(fateText(*quick), fateText(full));
            QCOMPARE(quick->entry, full.entry);
        }
    }
}

// ------------------------------------------------------------------ shoot rules

void TestCore::typeTokens_data()
{
    // A token is one to eight ASCII letters and digits in either case. Dots and wildcards are
    // refused along with blanks: a type is put behind "*." in a mask and behind a name's dot,
    // where such a character would change the meaning.
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("valid");
    QTest::newRow("CR3") << "CR3" << true;
    QTest::newRow("3FR") << "3FR" << true;
    QTest::newRow("lower case") << "dng" << true;
    QTest::newRow("eight") << "ABCDEFGH" << true;
    QTest::newRow("nine") << "ABCDEFGHI" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a dot") << ".CR3" << false;
    QTest::newRow("a wildcard") << "C?2" << false;
    QTest::newRow("a blank") << "CR 3" << false;
    // These are full-width forms that look like "CR3" but are other characters; an extension spelt
    // in ASCII would not match them.
    QTest::newRow("not ASCII") << "ＣＲ３" << false;
}

void TestCore::typeTokens()
{
    QFETCH(QString, token);
    QFETCH(bool, valid);
    QCOMPARE(isValidTypeToken(token), valid);
}

void TestCore::otherTypes()
{
    const NameList names = nameListOf(
        {"a.CR3", "b.cr3", "c.CR3", "d.dng", "e.CR2", "f.JPG", "g.xmp", "h.CR3.xmp", "README"});
    // The three CR3 files are counted together whatever their case, and "d.dng" is reported in
    // capitals. "e.CR2" is the type asked about, given here in small letters, so it is left out.
    // "h.CR3.xmp" counts by its last extension and is therefore no CR3.
    const QList<QPair<QString, int>> expected{{"CR3", 3}, {"DNG", 1}};
    QCOMPARE(otherRawTypes(names, "cr2"), expected);
}

void TestCore::sidecars_data()
{
    QTest::addColumn<QStringList>("entries"); // "name/" is a folder
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("sidecars"); // per removed file, ',' apart
    // The suffix follows the whole file name, extension included, and its own case does not
    // matter. The sidecars are expected in the folder's order, and "A.CR2.txt" is not one.
    QTest::newRow("NAME.EXT.xmp, .pp3, .dop, any case of the suffix")
        << QStringList{"A.CR2", "A.CR2.xmp", "A.CR2.PP3", "A.CR2.dop", "A.CR2.txt", "B.CR2"}
        << QStringList{"A.CR2"} << QStringList{"A.CR2.xmp,A.CR2.PP3,A.CR2.dop"};
    QTest::newRow("NAME.xmp when nothing of that name stays")
        << QStringList{"IMG_8.CR2", "IMG_8.xmp"} << QStringList{"IMG_8.CR2"}
        << QStringList{"IMG_8.xmp"};
    // "IMG_8.xmp" does not say which of the two files it describes. As long as "IMG_8.NEF" stays
    // it may still be needed, so it is not taken along.
    QTest::newRow("NAME.xmp stays with a kept NAME.NEF")
        << QStringList{"IMG_8.CR2", "IMG_8.NEF", "IMG_8.xmp"} << QStringList{"IMG_8.CR2"}
        << QStringList{""};
    // With both files going, nothing is left that could need "IMG_8.XMP". It is given to the first
    // of them and not to the second, whose list stays empty; otherwise the same file would be
    // moved twice.
    QTest::newRow("NAME.xmp goes when both files go")
        << QStringList{"IMG_8.CR2", "IMG_8.cr2", "IMG_8.XMP"}
        << QStringList{"IMG_8.CR2", "IMG_8.cr2"} << QStringList{"IMG_8.XMP", ""};
    // Case is ignored in the suffix but not in the name before it: "a.CR2.xmp" and "A.cr2.xmp" may
    // belong to other files of a folder that tells case apart.
    QTest::newRow("the name must match exactly before the suffix")
        << QStringList{"A.CR2", "a.CR2.xmp", "A.cr2.xmp", "A.CR2.xmp.bak"} << QStringList{"A.CR2"}
        << QStringList{""};
    QTest::newRow("a folder is no sidecar")
        << QStringList{"A.CR2", "A.CR2.xmp/", "A.xmp/"} << QStringList{"A.CR2"} << QStringList{""};
    QTest::newRow("another name's sidecar stays")
        << QStringList{"A.CR2", "B.CR2", "B.CR2.xmp", "B.xmp"} << QStringList{"A.CR2"}
        << QStringList{""};
}

void TestCore::sidecars()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, sidecars);
    NameList names;
    QList<bool> isFile;
    for (QString entry : entries) {
        isFile.append(!entry.endsWith(u'/'));
        if (entry.endsWith(u'/'))
            entry.chop(1);
        names.append(nameFromDisplay(entry));
    }
    QList<qsizetype> going;
    // Looks the name up among the entries as written, whose positions are those of the names built
    // above. It works because a removed file is written without the mark of a folder; a name
    // missing from the entries would give -1.
    for (const QString &name : removed)
        going.append(entries.indexOf(name));
    const QList<QList<qsizetype>> found = sidecarsOf(names, isFile, going);
    QStringList got;
    for (const QList<qsizetype> &list : found) {
        QStringList one;
        for (const qsizetype i : list)
            one.append(names.shown(i));
        got.append(one.join(u','));
    }
    QCOMPARE(got, sidecars);
}

void TestCore::orientation_data()
{
    // Where the stored picture's first row and first column are seen, as the
    // Orientation tag is defined: 'T'op, 'B'ottom, 'L'eft or 'R'ight.
    QTest::addColumn<int>("tag");
    // Two sides are enough to tell all eight positions apart. Tag 6 sees the first stored row at
    // the right and the first column at the top, which is a quarter turn clockwise; tag 5 swaps
    // the two and needs a mirroring as well.
    QTest::addColumn<char>("firstRow");
    QTest::addColumn<char>("firstColumn");
    QTest::newRow("1 as stored") << 1 << 'T' << 'L';
    QTest::newRow("2 mirrored") << 2 << 'T' << 'R';
    QTest::newRow("3 upside down") << 3 << 'B' << 'R';
    QTest::newRow("4 mirrored top to bottom") << 4 << 'B' << 'L';
    QTest::newRow("5 transposed") << 5 << 'L' << 'T';
    QTest::newRow("6 grip up") << 6 << 'R' << 'T';
    QTest::newRow("7 transversed") << 7 << 'R' << 'B';
    QTest::newRow("8 grip down") << 8 << 'L' << 'B';
    // Tags outside 1 to 8 are treated as 1, the picture as stored. A file may hold any number
    // here, so no tag may lead to a turn outside 0 to 3.
    QTest::newRow("0 missing") << 0 << 'T' << 'L';
    QTest::newRow("9 out of range") << 9 << 'T' << 'L';
    QTest::newRow("-6 hostile") << -6 << 'T' << 'L';
}

void TestCore::orientation()
{
    QFETCH(int, tag);
    QFETCH(char, firstRow);
    QFETCH(char, firstColumn);
    const PictureTurn turn = turnForOrientation(tag);
    QVERIFY(turn.quarterTurns >= 0 && turn.quarterTurns < 4);

    // A 5 x 3 picture: mirror, then turn clockwise, point by point.
    const int width = 5, height = 3;
    auto seen = [&](QPoint p) {
        int w = width, h = height;
        if (turn.mirror)
            p.setX(w - 1 - p.x());
        for (int i = 0; i < turn.quarterTurns; ++i) {
            // A clockwise quarter turn sends (x, y) to (h - 1 - y, x), with h the height before
            // the turn; hence the swap comes after. With one turn and no mirroring, the corner (0,
            // 0) of the 5 x 3 picture goes to (2, 0) in a 3 x 5 one, and the whole first row to x
            // = 2, the right edge.
            p = QPoint(h - 1 - p.y(), p.x());
            std::swap(w, h);
        }
        return std::make_pair(p, QSize(w, h));
    };
    // Width and height differ, so that a picture whose sides were swapped by mistake, or not
    // swapped, cannot pass.
    QCOMPARE(seen({0, 0}).second.width(), turn.swapsSides() ? height : width);
    // The side a stored line lies on once turned: all its points share an edge.
    auto sideOf = [&](const QList<QPoint> &line) {
        // Starts with all four sides and strikes out those a point does not touch. A corner lies
        // on two sides, but a whole row or column shares one, so a single letter is left to
        // compare.
        QString sides = QStringLiteral("TBLR");
        for (const QPoint &stored : line) {
            const auto [p, size] = seen(stored);
            if (p.y() != 0)
                sides.remove(u'T');
            if (p.y() != size.height() - 1)
                sides.remove(u'B');
            if (p.x() != 0)
                sides.remove(u'L');
            if (p.x() != size.width() - 1)
                sides.remove(u'R');
        }
        return sides;
    };
    QList<QPoint> row, column;
    for (int x = 0; x < width; ++x)
        row.append({x, 0});
    for (int y = 0; y < height; ++y)
        column.append({0, y});
    QCOMPARE(sideOf(row), QString(QChar(firstRow)));
    QCOMPARE(sideOf(column), QString(QChar(firstColumn)));
}

void TestCore::fileSystems_data()
{
    // The type is the number statfs() reports for a file system. "lasting" says whether an inode
    // number can be relied on to mean the same file later, and "resolution" how finely its times
    // are kept, in nanoseconds: two seconds for vfat, a hundredth of a second for exFAT.
    QTest::addColumn<quint64>("type");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("lasting");
    QTest::addColumn<qint64>("resolution");
    const qint64 s = 1000000000;
    QTest::newRow("ext4") << quint64(0xEF53) << QByteArray("rw") << true << qint64(1);
    QTest::newRow("xfs") << quint64(0x58465342) << QByteArray("rw,attr2") << true << qint64(1);
    QTest::newRow("btrfs") << quint64(0x9123683E) << QByteArray("rw") << true << qint64(1);
    QTest::newRow("tmpfs") << quint64(0x01021994) << QByteArray("rw") << true << qint64(1);
    QTest::newRow("vfat") << quint64(0x4d44) << QByteArray("rw,fmask=0022") << false << 2 * s;
    QTest::newRow("exfat") << quint64(0x2011BAB0) << QByteArray("rw") << false << s / 100;
    // This number says FUSE and not what lies behind it. The rules are therefore the careful ones:
    // no trust in inode numbers, and the two seconds that a FAT card needs.
    QTest::newRow("fuse: fusefat, exfat-fuse, ntfs-3g")
        << quint64(0x65735546) << QByteArray("rw,user_id=0") << false << 2 * s;
    QTest::newRow("cifs, server numbers")
        << quint64(0xFF534D42) << QByteArray("rw,vers=3.1.1,serverino") << true << qint64(100);
    QTest::newRow("cifs, noserverino")
        << quint64(0xFF534D42) << QByteArray("rw,vers=3.1.1,noserverino,cache=strict") << false
        << qint64(100);
    QTest::newRow("smb3, noserverino last")
        << quint64(0xFE534D42) << QByteArray("rw,noserverino") << false << qint64(100);
    // The option is looked for as a whole word between commas. A plain search for the text would
    // find it inside "xnoserverino" and give up inode numbers that can be relied on; the two rows
    // above have the real word in the middle and at the end.
    QTest::newRow("cifs, an option that only contains the word")
        << quint64(0xFF534D42) << QByteArray("rw,xnoserverino") << true << qint64(100);
    QTest::newRow("nfs") << quint64(0x6969) << QByteArray("rw,vers=4.2") << false << qint64(1);
}

void TestCore::fileSystems()
{
    QFETCH(quint64, type);
    QFETCH(QByteArray, options);
    QFETCH(bool, lasting);
    QFETCH(qint64, resolution);
    const FileSystemRules rules = fileSystemRules(type, options);
    QCOMPARE(rules.lastingInodes, lasting);
    QCOMPARE(rules.timeResolutionNs, resolution);
}

void TestCore::foldersReadAtOnce_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("atOnce");
    // The type is the name from the mount table, not the number used in the test above. The rows
    // cover local disks, cards and network shares alike.
    for (const char *type : {"ext4", "btrfs", "xfs", "tmpfs", "overlay", "vfat", "exfat", "nfs4",
                             "cifs"})
        QTest::newRow(type) << QByteArray(type) << true;
    // FUSE appears as "fuse", as "fuseblk" and with a subtype after a dot, and all of these are to
    // be answered with no. So is an empty type, where no mount was found and nothing is known.
    for (const char *type : {"fuse", "fuseblk", "fuse.fusefat", "fuse.sshfs"})
        QTest::newRow(type) << QByteArray(type) << false;
    QTest::newRow("no mount found") << QByteArray() << false;
}

void TestCore::foldersReadAtOnce()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, atOnce);
    QCOMPARE(readsFoldersAtOnce(type), atOnce);
}

void TestCore::sameFile_data()
{
    QTest::addColumn<bool>("lasting");
    QTest::addColumn<qint64>("resolution");
    QTest::addColumn<FileIdentity>("now");
    QTest::addColumn<bool>("same");
    const qint64 s = 1000000000;
    // Seen: device 7, inode 100, 25 MB, at 1,700,000,000.5 s, a file.
    const FileIdentity seen{
        7, 100, 25000000, 1700000000 * s + s / 2, EntryKind::File, 1700000000 * s + s / 2};
    // Makes a copy of the seen file and changes it, so that a row names just what differs. The
    // change works on the copy; the rows do not affect one another.
    auto with = [&](auto change) {
        FileIdentity now = seen;
        change(now);
        return now;
    };
    QTest::newRow("lasting: unchanged") << true << qint64(1) << seen << true;
    QTest::newRow("lasting: another number")
        << true << qint64(1) << with([](auto &f) { f.inode = 101; }) << false;
    // Where inode numbers last, device, inode and kind settle it. Another size and time mean that
    // the same file was written to, which is still the same file; isSameVersion() is there to tell
    // that difference.
    QTest::newRow("lasting: rewritten in place")
        << true << qint64(1) << with([](auto &f) { f.size -= 1, f.modifiedNs += 1; }) << true;
    QTest::newRow("lasting: rewritten, its time set back")
        << true << qint64(1) << with([](auto &f) { f.changedNs += 1; }) << true;
    QTest::newRow("lasting: another device")
        << true << qint64(1) << with([](auto &f) { f.device = 8; }) << false;
    QTest::newRow("lasting: now a link")
        << true << qint64(1) << with([](auto &f) { f.kind = EntryKind::Link; }) << false;
    // On a card the inode number is made up by the driver and may change at the next mount, so it
    // is not compared. Device, kind, size and time have to do instead.
    QTest::newRow("card: a new number, nothing else")
        << false << 2 * s << with([](auto &f) { f.inode = 4711; }) << true;
    // Seen at half a second past, read back at the full second: half a second off is within the
    // card's two. The next row is off by exactly two seconds, which is already a different time,
    // so the difference must stay below the resolution.
    QTest::newRow("card: time read back at the card's two seconds")
        << false << 2 * s << with([&](auto &f) { f.modifiedNs = 1700000000 * s; }) << true;
    QTest::newRow("card: two seconds later")
        << false << 2 * s << with([&](auto &f) { f.modifiedNs += 2 * s; }) << false;
    QTest::newRow("card: one byte more")
        << false << 2 * s << with([](auto &f) { f.size += 1; }) << false;
    QTest::newRow("card: now a folder")
        << false << 2 * s << with([](auto &f) { f.kind = EntryKind::Folder; }) << false;
    QTest::newRow("card: another mount's device")
        << false << 2 * s << with([](auto &f) { f.device = 9; }) << false;
    // Here inode numbers do not last but times are exact. With a resolution of one nanosecond no
    // difference is below it except none at all.
    QTest::newRow("exact times: a nanosecond later")
        << false << qint64(1) << with([](auto &f) { f.modifiedNs += 1; }) << false;
}

void TestCore::sameFile()
{
    QFETCH(bool, lasting);
    QFETCH(qint64, resolution);
    QFETCH(FileIdentity, now);
    QFETCH(bool, same);
    const qint64 s = 1000000000;
    // The same values as in sameFile_data(), whose rows are changes to them. The two have to be
    // altered together, or the rows would be compared with a file they were not made from.
    const FileIdentity seen{
        7, 100, 25000000, 1700000000 * s + s / 2, EntryKind::File, 1700000000 * s + s / 2};
    QCOMPARE(isSameFile(seen, now, FileSystemRules{lasting, resolution}), same);
    // The same version only where nothing at all differs: what was read from
    // it still holds. Never more lenient than the same file.
    QCOMPARE(isSameVersion(seen, now), now == seen);
    if (isSameVersion(seen, now))
        QVERIFY(isSameFile(seen, now, FileSystemRules{lasting, resolution}));
    // An identity that was never filled in stands for no file, so it does not even match its own
    // like. Otherwise two files that both could not be read would pass for one.
    QVERIFY(!isSameVersion(FileIdentity{}, FileIdentity{}));
    // Never seen whole: never the same on a card.
    if (!lasting)
        QVERIFY(!isSameFile(FileIdentity{7, 100, -1, -1, EntryKind::File}, now,
                            FileSystemRules{lasting, resolution}));
}

namespace
{

// A boot sector with `name` at 3, `bytes` written at `at` and, unless
// `signed_` is false, the 55 AA that ends every boot sector.
QByteArray bootSector(QByteArray name, qsizetype at, QByteArray bytes, bool signed_ = true)
{
    QByteArray sector(512, '\0');
    // The piece replaced is as long as what takes its place, so this overwrites and the sector
    // remains 512 bytes long. With another length the fields behind would shift, and with them the
    // signature's offsets.
    sector.replace(3, name.size(), name);
    sector.replace(at, bytes.size(), bytes);
    if (signed_) {
        sector[510] = char(0x55);
        sector[511] = char(0xAA);
    }
    return sector;
}

// The bytes of a FAT boot sector: 512-byte sectors, a 16-bit FAT size
// unless `fat32`, the extended signature and the serial where each puts it.
QByteArray fatSector(bool fat32, quint32 serial, char signature = 0x29)
{
    // 00 02 at offset 11 is the sector size, 512, low byte first. The length is given because the
    // literal starts with a NUL, at which QByteArray would otherwise stop.
    QByteArray sector = bootSector("mkfs.fat", 11, QByteArray("\x00\x02", 2));
    // The 16-bit FAT size at 0x16 is zero on FAT32, and that is how the two are told apart. Left
    // at zero it makes the rest be read at FAT32's offsets.
    if (!fat32)
        sector[0x16] = 0x20;
    // The serial follows its signature byte: at 0x27 for FAT16 and at 0x43 for FAT32. It is stored
    // low byte first, so 0x1234ABCD is written CD AB 34 12 and expected back as "1234-ABCD".
    const qsizetype at = fat32 ? 0x42 : 0x26;
    sector[at] = signature;
    for (int i = 0; i < 4; ++i)
        sector[at + 1 + i] = char(serial >> (8 * i));
    return sector;
}

} // namespace

void TestCore::bootSectorSerial_data()
{
    QTest::addColumn<QByteArray>("sector");
    QTest::addColumn<QByteArray>("serial");
    QTest::newRow("FAT16") << fatSector(false, 0x1234ABCD) << QByteArray("1234-ABCD");
    QTest::newRow("FAT32") << fatSector(true, 0x00C0FFEE) << QByteArray("00C0-FFEE");
    // A FAT32 sector read as FAT16 would give the bytes at 0x27.
    QTest::newRow("FAT32 without its signature") << fatSector(true, 0x00C0FFEE, 0) << QByteArray();
    // A serial of zero tells no two cards apart, so it counts as none.
    QTest::newRow("FAT with a zero serial") << fatSector(false, 0) << QByteArray();
    QTest::newRow("exFAT") << bootSector("EXFAT   ", 100, "\xEF\xBE\xAD\xDE")
                           << QByteArray("DEAD-BEEF");
    // NTFS has eight bytes at 0x48, again low byte first: 81 70 ... 1C reads 1C2A3B4D5E6F7081,
    // written without the dash of the shorter serials.
    QTest::newRow("NTFS") << bootSector("NTFS    ", 0x48, "\x81\x70\x6F\x5E\x4D\x3B\x2A\x1C")
                          << QByteArray("1C2A3B4D5E6F7081");
    QTest::newRow("no 55 AA") << bootSector("EXFAT   ", 100, "\xEF\xBE\xAD\xDE", false)
                              << QByteArray();
    QTest::newRow("ext4's first sector") << QByteArray(1024, '\0') << QByteArray();
    // One byte short, the sector has lost the AA at its end. The length must be checked before the
    // bytes at 510 and 511 are read.
    QTest::newRow("too short") << fatSector(false, 0x1234ABCD).left(511) << QByteArray();
    QByteArray oddSectorSize = fatSector(false, 0x1234ABCD);
    oddSectorSize[12] = 0x03; // 768 bytes: no FAT ever had that
    QTest::newRow("not a sector size") << oddSectorSize << QByteArray();
}

// What tells two cards with the same files apart; the real file systems'
// sectors are read back against blkid in the platform tests.
void TestCore::bootSectorSerial()
{
    QFETCH(QByteArray, sector);
    QFETCH(QByteArray, serial);
    QCOMPARE(volumeSerial(sector), serial);
}

namespace
{

// A TIFF of one IFD: each entry (tag, type, count, value) with values of
// more than 4 bytes written after the IFD.
struct TiffEntry {
    // The fields stand in the order in which tiffOf() writes them. The count is the number of
    // values, not of bytes: two LONGs have a count of 2 and eight bytes of value.
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG, 7 UNDEFINED
    quint32 count;
    QByteArray value; // in the byte order of the file
};

QByteArray word(bool little, quint32 v, int width)
{
    QByteArray out(width, '\0');
    // Byte i of the number, counted from the lowest, goes to place i or is mirrored to the other
    // end. 0x1234 in two bytes is 34 12 for "II" and 12 34 for "MM".
    for (int i = 0; i < width; ++i)
        out[little ? i : width - 1 - i] = char((v >> (8 * i)) & 0xff);
    return out;
}

QByteArray tiffOf(bool little, const QList<TiffEntry> &entries)
{
    QByteArray out = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
    out += word(little, 8, 4);
    // Where the IFD ends: the header of 8, the entry count of 2, 12 for each entry and 4 for the
    // link to the next IFD. Three entries end at 50. Long values start there, so whatever a caller
    // appends lies behind them: two values of 8 bytes each move it to 50 + 16 = 66.
    const int ifdEnd = 8 + 2 + 12 * int(entries.size()) + 4;
    QByteArray extra;
    out += word(little, quint32(entries.size()), 2);
    for (const TiffEntry &entry : entries) {
        out +=
            word(little, entry.tag, 2) + word(little, entry.type, 2) + word(little, entry.count, 4);
        // A value of up to four bytes sits in the entry itself, filled up at its end in either
        // byte order. A longer one goes behind the IFD and the entry holds its offset.
        if (entry.value.size() <= 4) {
            out += entry.value + QByteArray(4 - entry.value.size(), '\0');
        } else {
            // The offset has to be taken before the value is appended, for it points to where the
            // extra bytes end at this moment.
            out += word(little, quint32(ifdEnd + extra.size()), 4);
            extra += entry.value;
        }
    }
    // A zero link says that no other IFD follows.
    out += word(little, 0, 4);
    return out + extra;
}

const QByteArray Jpeg = QByteArray::fromHex("ffd8ffdb0004ffc00004ffda00041234ffd9");

} // namespace

void TestCore::jpegInsideTiff_data()
{
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<QByteArray>("jpeg");
    for (const bool little : {true, false}) {
        const char *order = little ? "II" : "MM";
        auto shortOf = [&](quint16 v) { return word(little, v, 2); };
        auto longOf = [&](quint32 v) { return word(little, v, 4); };
        // The strip sits after a 3-entry IFD: 8 + 2 + 36 + 4 = 50.
        auto strip = [&](quint16 compression, quint32 at, quint32 count, quint16 offsetType) {
            // The two kinds of offset differ in width. A SHORT fills two of the entry's four
            // bytes, so in a big-endian file a reader that took all four would get 50 shifted up
            // by 16 bits instead of 50.
            return QList<TiffEntry>{
                {0x0103, 3, 1, shortOf(compression)},
                {0x0111, offsetType, 1, offsetType == 3 ? shortOf(quint16(at)) : longOf(at)},
                {0x0117, 4, 1, longOf(count)}};
        };
        const quint32 size = quint32(Jpeg.size());
        QTest::addRow("%s: one JPEG strip (7)", order)
            << tiffOf(little, strip(7, 50, size, 4)) + Jpeg << Jpeg;
        QTest::addRow("%s: old JPEG (6), offset as SHORT", order)
            << tiffOf(little, strip(6, 50, size, 3)) + Jpeg << Jpeg;
        QTest::addRow("%s: uncompressed", order)
            << tiffOf(little, strip(1, 50, size, 4)) + Jpeg << QByteArray();
        // The file is 50 + 18 = 68 bytes long, and the strip claims 19 bytes from 50. One byte too
        // many is enough to refuse it; nothing may be read past the end, nor a shortened picture
        // handed out.
        QTest::addRow("%s: strip past the end", order)
            << tiffOf(little, strip(7, 50, size + 1, 4)) + Jpeg << QByteArray();
        QTest::addRow("%s: strip not a JPEG", order)
            << tiffOf(little, strip(7, 50, 4, 4)) + QByteArray("\x12\x34\x56\x78", 4)
            << QByteArray();
        // Two strips: the JPEG is in pieces.
        QTest::addRow("%s: two strips", order)
            << tiffOf(little, {{0x0103, 3, 1, shortOf(7)},
                               {0x0111, 4, 2, longOf(66) + longOf(66)},
                               {0x0117, 4, 2, longOf(4) + longOf(4)}}) +
                   Jpeg
            << QByteArray();
        // The tables apart, in JPEGTables: joined into one stream.
        const QByteArray tables = QByteArray::fromHex("ffd8ffdb0004ffd9");
        // The tables lose their closing ffd9 and the scan its opening ffd8 when they are joined: 8
        // - 2 + 14 - 2 = 18 bytes. Simply put end to end, the stream would close before the
        // picture began.
        const QByteArray scan = QByteArray::fromHex("ffd8ffc00004ffda00041234ffd9");
        // An IFD of 4 entries ends at 8 + 2 + 48 + 4 = 62; the tables (8 bytes)
        // follow, then the scan at 70.
        QTest::addRow("%s: tables apart", order)
            << tiffOf(little, {{0x0103, 3, 1, shortOf(7)},
                               {0x0111, 4, 1, longOf(70)},
                               {0x0117, 4, 1, longOf(quint32(scan.size()))},
                               {0x015b, 7, quint32(tables.size()), tables}}) +
                   scan
            << QByteArray::fromHex("ffd8ffdb0004ffc00004ffda00041234ffd9");
    }
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A bare JPEG has no TIFF header. It is not handed back as it came, though its bytes would be
    // a picture.
    QTest::newRow("not a TIFF") << Jpeg << QByteArray();
    // The header is right, but the IFD is said to start at 255 in a file of 8 bytes. Even its
    // entry count must not be read there.
    QTest::newRow("IFD past the end") << QByteArray("II*\0\xff\0\0\0", 8) << QByteArray();
}

void TestCore::jpegInsideTiff()
{
    QFETCH(QByteArray, tiff);
    QFETCH(QByteArray, jpeg);
    // The test has the same name as the function it tests, and inside the class the member hides
    // the free function. The leading :: reaches the latter; shotOrigin() below does the same.
    QCOMPARE(::jpegInsideTiff(tiff), jpeg);
}

void TestCore::linesOfTheList_data()
{
    // The pending list's text as the list box gives it, and its lines: a
    // last line break ends a line, it starts none.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("one line") << "a.CR2" << QStringList{"a.CR2"};
    QTest::newRow("a last line break") << "a.CR2\n" << QStringList{"a.CR2"};
    // The first line break ends "a.CR2", the second ends an empty line. So two breaks make two
    // lines, where one break made one; a plain split would count one more in both cases.
    QTest::newRow("an empty last line") << "a.CR2\n\n" << QStringList{"a.CR2", ""};
    QTest::newRow("only a line break") << "\n" << QStringList{""};
    // Blanks, tabs and carriage returns remain in the lines. Dropping them here would take away
    // what the planner needs to find a name that really ends in a blank.
    QTest::newRow("blanks and CRs kept")
        << " a.CR2\r\n\tb.CR2 " << QStringList{" a.CR2\r", "\tb.CR2 "};
    QTest::newRow("empty lines between") << "a\n\n\nb" << QStringList{"a", "", "", "b"};
}

void TestCore::linesOfTheList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const LineList list = LineList::fromText(text);
    QCOMPARE(list.toStringList(), lines);
    // Made from lines as they are, a line holding a line break stays one line.
    const QStringList odd{"a\nb", "", "c"};
    // A list made from ready lines must not be split again. "a\nb" stays the first line, so the
    // list has to know where its lines end without searching for line breaks.
    QCOMPARE(LineList(odd).toStringList(), odd);
    QCOMPARE(LineList(odd).at(0), QStringView(u"a\nb"));
}

void TestCore::shotOrigin_data()
{
    QTest::addColumn<QByteArray>("make");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("origin");
    const int unknown = int(ShotOrigin::Unknown), withJpg = int(ShotOrigin::WithJpg),
              rawOnly = int(ShotOrigin::RawOnly);
    const QByteArray canon("Canon.RecordMode"), sony("Sony.Quality");
    // One row of the table below: the test's name, the camera's make, the tag and its value as
    // text, and the answer expected. Make and tag have to fit together: Canon's tag under "SONY"
    // tells nothing.
    struct Row {
        const char *name, *make;
        QByteArray key;
        const char *value;
        int origin;
    };
    // An answer is given for modes that recorded a RAW file and say what went with it. For Canon 6
    // and 12 mean RAW alone, and 7, 13 and 15 RAW with a picture beside it, a HIF counting like a
    // JPG. The modes without a RAW of these kinds, and the other makes, remain unknown. Values are
    // compared whole: "12 " is not "12".
    const Row rows[] = {
        {"Canon CR2", "Canon", canon, "6", rawOnly},
        {"Canon CR2+JPEG", "Canon", canon, "7", withJpg},
        {"Canon CR3", "Canon", canon, "12", rawOnly},
        {"Canon CR3+JPEG", "Canon", canon, "13", withJpg},
        {"Canon CR3+HIF", "Canon", canon, "15", withJpg},
        {"Canon JPEG", "Canon", canon, "1", unknown},
        {"Canon CRW+THM", "Canon", canon, "2", unknown},
        {"Canon TIF+JPEG", "Canon", canon, "5", unknown},
        {"Canon HIF", "Canon", canon, "14", unknown},
        {"Canon n/a", "Canon", canon, "65535", unknown},
        {"Sony RAW", "SONY", sony, "0", rawOnly},
        {"Sony Compressed RAW", "SONY", sony, "7", rawOnly},
        {"Sony RAW + JPEG", "SONY", sony, "6", withJpg},
        {"Sony Compressed RAW + JPEG", "SONY", sony, "8", withJpg},
        {"Sony Fine", "SONY", sony, "2", unknown},
        {"Sony Extra Fine", "SONY", sony, "5", unknown},
        {"Nikon RAW", "NIKON CORPORATION", "Nikon.Quality", "RAW", unknown},
        {"Pentax RAW", "PENTAX Corporation", "Pentax.Quality", "4", unknown},
        {"Panasonic Raw", "Panasonic", "Panasonic.Quality", "7", unknown},
        {"Olympus Raw", "OLYMPUS IMAGING CORP.", "Olympus.Quality", "6", unknown},
        {"Fujifilm", "FUJIFILM", "Fujifilm.Quality", "NORMAL", unknown},
        {"Leica DNG", "Leica Camera AG", "", "", unknown},
        {"Hasselblad", "Hasselblad", "", "", unknown},
        {"no make", "", canon, "12", unknown},
        {"Canon's value under another make", "SONY", canon, "12", unknown},
        {"Sony's value under Canon", "Canon", sony, "0", unknown},
        {"a value with its padding left", "Canon", canon, "12 ", unknown},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << QByteArray(row.make) << row.key << QByteArray(row.value)
                                << row.origin;
}

void TestCore::shotOrigin()
{
    QFETCH(QByteArray, make);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(int, origin);
    ShotNote note{make, {}};
    // A row with no key stands for a picture without any such note, so the list of values stays
    // empty and does not hold a pair of empty texts.
    if (!key.isEmpty())
        note.values.append({key, value});
    QCOMPARE(int(::shotOrigin(note)), origin);
}

// Lets Qt Test keep an Rgb in a column. The toString() below is found by QCOMPARE through the type
// of its argument, so that a failure prints the colours' numbers.
Q_DECLARE_METATYPE(Rgb)

char *toString(const Rgb &colour)
{
    // Whoever calls toString() frees the text with delete[], which is what qstrdup() allocates
    // for. A pointer into the temporary QByteArray would be dangling on return.
    return qstrdup(QByteArray::number(colour.red) + "," + QByteArray::number(colour.green) + "," +
                   QByteArray::number(colour.blue));
}

void TestCore::readableColours_data()
{
    QTest::addColumn<Rgb>("wanted");
    QTest::addColumn<QList<Rgb>>("backgrounds");
    QTest::addColumn<Rgb>("fallback");
    QTest::addColumn<QString>("shown"); // as wanted, darker, lighter, or the fallback
    const Rgb blue{0, 0, 255}, red{255, 0, 0}, green{0, 128, 0};
    const Rgb black{0, 0, 0}, white{255, 255, 255}, lightGrey{239, 239, 239}, darkGrey{53, 53, 53},
        midGrey{128, 128, 128}, yellow{255, 255, 0};
    struct Row {
        const char *name;
        Rgb wanted;
        QList<Rgb> backgrounds;
        Rgb fallback;
        const char *shown;
    };
    // The mark to reach is a contrast of 4.5. Green reaches about 5.1 on white and stays as it is,
    // but about 4.47 on the light grey, so there it has to be darker. On mid grey even white gets
    // no more than about 3.9, so nothing lighter reads and the way is down towards black.
    const Row rows[] = {
        {"blue on light grey", blue, {lightGrey}, black, "as wanted"},
        {"red on light grey", red, {lightGrey}, black, "darker"},
        {"green on light grey", green, {lightGrey}, black, "darker"},
        {"red on white", red, {white}, black, "darker"},
        {"green on white", green, {white}, black, "as wanted"},
        {"blue on dark grey", blue, {darkGrey}, white, "lighter"},
        {"red on dark grey", red, {darkGrey}, white, "lighter"},
        {"green on dark grey", green, {darkGrey}, white, "lighter"},
        {"blue on black", blue, {black}, white, "lighter"},
        {"red on black", red, {black}, yellow, "as wanted"},
        {"green on black", green, {black}, yellow, "lighter"},
        {"blue on yellow", blue, {yellow}, black, "as wanted"},
        {"red on yellow", red, {yellow}, black, "darker"},
        // Mid grey: a navy reads, red and green only as near-black.
        {"blue on mid grey", blue, {midGrey}, black, "darker"},
        {"red on mid grey", red, {midGrey}, black, "fallback"},
        {"green on mid grey", green, {midGrey}, black, "fallback"},
        {"grey on a grey", Rgb{100, 100, 100}, {Rgb{150, 150, 150}}, black, "fallback"},
        {"grey that reads", Rgb{90, 90, 90}, {white}, black, "as wanted"},
        {"fallback that does not read either", red, {midGrey}, midGrey, "fallback"},
        // A face drawn lighter and darker than its colour: read on all of it.
        {"blue on a dark gradient",
         blue,
         {darkGrey, Rgb{76, 76, 76}, Rgb{40, 40, 40}},
         white,
         "lighter"},
        {"red on a light gradient", red, {lightGrey, white, Rgb{220, 220, 220}}, black, "darker"},
        {"green on a gradient through mid grey", green, {darkGrey, midGrey}, white, "fallback"},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.wanted << row.backgrounds << row.fallback
                                << QString::fromLatin1(row.shown);
}

void TestCore::readableColours()
{
    QFETCH(Rgb, wanted);
    QFETCH(QList<Rgb>, backgrounds);
    QFETCH(Rgb, fallback);
    QFETCH(QString, shown);
    // One background goes through the overload for a single colour and several through the one for
    // a span, so both are tested from one table.
    const Rgb colour = backgrounds.size() == 1
                           ? readableColour(wanted, backgrounds[0], fallback)
                           : readableColour(wanted, std::span<const Rgb>(backgrounds), fallback);
    // 21 is the highest contrast there is, black on white: 1.05 / 0.05. From there the loop goes
    // down to the worst of the backgrounds, since text on a gradient has to be read on all of it.
    double contrast = 21;
    for (const Rgb &background : backgrounds)
        contrast = qMin(contrast, contrastRatio(colour, background));
    const QByteArray seen = QByteArray(QScopedArrayPointer<char>(toString(colour)).data()) +
                            " at " + QByteArray::number(contrast, 'f', 2);
    // The fallback is returned as given, with no demand on its contrast. One row has mid grey on
    // mid grey, a contrast of 1, so this must be checked before the 4.5 below.
    if (shown == "fallback") {
        QVERIFY2(colour == fallback, seen);
        return;
    }
    QVERIFY2(contrast >= 4.5, seen);
    if (shown == "as wanted") {
        QVERIFY2(colour == wanted, seen);
        return;
    }
    // The same hue, still a colour, on the side of the wanted one away from
    // the background, and no further than it takes.
    QVERIFY2(qAbs(hueOf(colour) - hueOf(wanted)) <= 2, seen);
    // Dark enough, any hue turns into near-black and says nothing as a colour. Below this much
    // chroma the fallback should have been chosen.
    QVERIFY2(chromaOf(colour) >= 0.25, seen);
    const double wantedLight = relativeLuminance(wanted), light = relativeLuminance(colour);
    QVERIFY2(shown == "darker" ? light < wantedLight : light > wantedLight, seen);
    // At most a tenth above the mark, that is below 4.95: the colour is moved just as far as
    // reading needs. A jump straight to a very dark or very light shade would pass the checks
    // above and fail here.
    QVERIFY2(contrast < 4.5 * 1.1, seen);
}

void TestCore::paledText_data()
{
    QTest::addColumn<Rgb>("ink");
    QTest::addColumn<Rgb>("paper");
    QTest::addColumn<Rgb>("shade"); // {-1, -1, -1}: some shade between that reads
    // 45 hundredths of the way from 0 to 255 is 114.75, rounded to 115, and from white down it is
    // 255 - 114.75 = 140.25, rounded to 140. Both still read, at a contrast above 4.5, so the
    // whole share is taken.
    QTest::newRow("black on white") << Rgb{0, 0, 0} << Rgb{255, 255, 255} << Rgb{115, 115, 115};
    QTest::newRow("white on black") << Rgb{255, 255, 255} << Rgb{0, 0, 0} << Rgb{140, 140, 140};
    // Less contrast to begin with: not the whole share, or it would not read.
    QTest::newRow("light grey on black") << Rgb{200, 200, 200} << Rgb{0, 0, 0} << Rgb{-1, -1, -1};
    // The whole share would lead to about 148, with a contrast of some 3.0 on white. The shade
    // must stop earlier; the row does not say where, and paledText() checks the limits instead.
    QTest::newRow("dark grey on white") << Rgb{60, 60, 60} << Rgb{255, 255, 255} << Rgb{-1, -1, -1};
    // Unreadable already: no paler.
    QTest::newRow("grey on grey") << Rgb{90, 90, 90} << Rgb{60, 60, 60} << Rgb{90, 90, 90};
}

void TestCore::paledText()
{
    QFETCH(Rgb, ink);
    QFETCH(Rgb, paper);
    QFETCH(Rgb, shade);
    const Rgb shown = paledTowards(ink, paper, 0.45);
    // A negative red marks a row without an exact shade, since no real colour has one. Such a row
    // goes on to the checks below.
    if (shade.red >= 0) {
        QCOMPARE(shown, shade);
        return;
    }
    QVERIFY(contrastRatio(shown, paper) >= 4.5);
    // Paler than the ink, if less than the share asked.
    QVERIFY(contrastRatio(shown, paper) < contrastRatio(ink, paper));
    // The red value the whole share would give, in whole numbers: 200 + (0 - 200) * 45 / 100 = 110
    // for light grey on black, and 60 + 87 = 147 for dark grey on white. Ink and paper are greys
    // in these rows, so one channel speaks for all three.
    const int full = ink.red + (paper.red - ink.red) * 45 / 100;
    // The shade must stop before that value, coming from the ink's side: below it where the paper
    // is lighter, above it where the paper is darker.
    QVERIFY(ink.red < paper.red ? shown.red < full : shown.red > full);
}

// Runs the tests without creating an application object, so nothing here may need an event loop.
// The moc file is included behind it because the class with Q_OBJECT is declared in this source
// file and must be known by then.
QTEST_APPLESS_MAIN(TestCore)
#include "tst_core.moc"
