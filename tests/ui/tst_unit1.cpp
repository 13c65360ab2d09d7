// SPDX-License-Identifier: GPL-3.0-or-later
#include "displayname.h"
#include "fakes.h"
#include "filecontrols.h"
#include "inifile.h"
#include "language.h"
#include "makernotes.h"
#include "messages.h"
#include "rawfixture.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

#include "fusecard.h"
#include "namelists.h"
#include "readdirfault.h"
#include "shootcontroller.h"
#include "testfiles.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A card pulled as a desktop pulls one: the kernel refuses while a file on
// it is open (the looks and the preview behind a list read it a moment after
// the scan, a removal's folder is let go a moment after its report), and the
// pull is tried again. The last `umount`'s exit code.
int pullCard(const QString &card)
{
    int status = -1;
    for (int tries = 0; tries < 50 && status != 0; ++tries) {
        status = QProcess::execute("umount", {card});
        if (status != 0)
            QTest::qWait(100);
    }
    return status;
}

// Whether every thread of a process is stopped (state T in /proc).
bool serverStopped(pid_t pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        const QByteArray stat = readAll(tasks.filePath(thread + "/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) != "T")
            return false;
    }
    return !threads.isEmpty();
}

// The lines a word-wrapped label shows, paragraph by paragraph, as its text
// lays out at its width (without the invisible word joiners).
QList<QStringList> wrappedLines(const QLabel *label)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    QList<QStringList> paragraphs;
    for (const QString &paragraph : label->text().split(u'\n')) {
        QTextLayout layout(paragraph, label->font());
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->contentsRect().width());
            lines.append(paragraph.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)));
        }
        layout.endLayout();
        paragraphs.append(lines);
    }
    return paragraphs;
}

} // namespace

class TestUnit1 : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Window and show-time set-up
    void layout_data();
    void layout();
    void formShow();
    void tabOrder();
    void windowSizes_data();
    void windowSizes();
    void fitsTheScreen();
    void windowGeometryRestored_data();
    void windowGeometryRestored();
    void windowGeometrySavedAtClose_data();
    void windowGeometrySavedAtClose();
    void statusShownWhole_data();
    void statusShownWhole();
    void blankStatusThenItsLines();
    void englishWindowShownWhole();
    void catalogueOfTheDesktop_data();
    void catalogueOfTheDesktop();
    void languageOfTheEnvironment_data();
    void languageOfTheEnvironment();
    void keyboard();
    void typeToFindAFolder();
    void folderIconsComeAfterTheFirstPaint();
    void focusIsVisible_data();
    void focusIsVisible();
    void focusRingLeavesWithTheFocus();
    void typeBoxShowsTokensWhole_data();
    void typeBoxShowsTokensWhole();

    // Arming and clicks
    void scanTogglesTheDeleteButton();
    void clicks_data();
    void clicks();
    void folderListOpensOnDoubleClickOrEnter();
    void folderRowsOpenTheirOwnFolder();
    void driveChoiceReportsBeforeItMoves();
    void userVolumes();
    void openListsShowEveryEntryWhole();
    void cardsComeAndGo();
    void cardShownByItsLabel_data();
    void cardShownByItsLabel();
    void cardPulledAndPutBack();
    void cardPulledAfterTheMoves();
    void longFolderPath();
    void folderGivenOnTheCommandLine_data();
    void folderGivenOnTheCommandLine();
    void folderGivenAtAFirstStart();
    void folderThatDoesNotAnswer_data();
    void folderThatDoesNotAnswer();
    void typeChoice();

    // Scan
    void scanResults_data();
    void scanResults();
    void partialListingListsNothing_data();
    void partialListingListsNothing();

    // The picture panel
    void previewFollowsTheCursor();
    void previewFollowsTheMouse();
    void panelNamesItsLine();
    void panelAfterARemoval();
    void panelGrowsWithTheWindow();
    void markupNamesStayText();

    // Removal
    void removalHandsOverThePathList();
    void removalMovesToTrash();
    void removalRefused();
    void removalPartlyFailed();
    void failureAfterTheReport();
    void removalAfterTheListWasRead();
    void hostileLinesTouchNothingOutside();
    void removalFollowsLetterCase();
    void removalCancelledHalfWay();
    void movesOnACardThatStopsAnswering_data();
    void movesOnACardThatStopsAnswering();
    void shotWithoutAJpgShownApart_data();
    void shotWithoutAJpgShownApart();
    void typedLineLookedAt();
    void emptyPendingListMakesNoRequest();

    // Settings
    void firstStart_data();
    void firstStart();
    void secondStartRestores();
    void settingsSavedByAWindowsEditor_data();
    void settingsSavedByAWindowsEditor();
    void settingsNotUnderstood_data();
    void settingsNotUnderstood();
    void handEditedType_data();
    void handEditedType();
    void otherTypeChoice_data();
    void otherTypeChoice();
    void rememberedFolderGone();
    void startListsItsFolderOnce_data();
    void startListsItsFolderOnce();
    void mountChangeLeavesTheFolderUnread();
    void openedFolderIsRemembered_data();
    void openedFolderIsRemembered();
    void settingsFallBackToTheUser_data();
    void settingsFallBackToTheUser();
    void refusedSettingsWrite_data();
    void refusedSettingsWrite();

private:
    RecordingForm *makeForm(const QByteArray &settings = QByteArray());
    void makeShoot(const QStringList &jpgs, const QStringList &raws,
                   const QString &rawFolder = "RAW");
    QString trashFiles() { return trashFilesPath(); }
    // A shoot of previewed RAW files, scanned: A (red, held grip up, its
    // stored top-left quarter blue), B (empty), C (green), with no JPG twins.
    void scanPreviewShoot();
    QImage panel() { return child<QLabel>("Image1")->pixmap().toImage(); }
    void moveCursorToLine(int line);
    // The pending list's lines shown apart, as files shot without a JPG are.
    QStringList shownApart()
    {
        QStringList lines;
        for (QTextBlock block = memo()->document()->begin(); block.isValid();
             block = block.next()) {
            const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
            if (!formats.isEmpty() && formats[0].format.fontItalic() &&
                formats[0].length == block.length() - 1)
                lines.append(block.text());
        }
        return lines;
    }
};

void TestUnit1::init()
{
    setUpWindowTest();
}

void TestUnit1::cleanup()
{
    tearDownWindowTest();
}

RecordingForm *TestUnit1::makeForm(const QByteArray &settings)
{
    if (!settings.isNull())
        writeAll(m_ini, settings);
    return openForm();
}

void TestUnit1::makeShoot(const QStringList &jpgs, const QStringList &raws,
                          const QString &rawFolder)
{
    QVERIFY(QDir().mkpath(m_shoot + "/" + rawFolder));
    for (const QString &name : jpgs)
        writeAll(m_shoot + "/" + name, "jpg");
    for (const QString &name : raws)
        writeAll(m_shoot + "/" + rawFolder + "/" + name, name.toUtf8());
}

void TestUnit1::scanPreviewShoot()
{
    makeShoot({}, {});
    RawFixture a;
    a.previewSize = QSize(160, 80);
    a.orientation = 6;
    a.markCorner = true;
    writeAll(m_shoot + "/RAW/A.CR2", makeRawWithPreview(a));
    writeAll(m_shoot + "/RAW/B.CR2", QByteArray());
    RawFixture c;
    c.colour = Qt::green;
    writeAll(m_shoot + "/RAW/C.CR2", makeRawWithPreview(c));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    QCOMPARE(pending(), QStringList({"A.CR2", "B.CR2", "C.CR2"}));
}

void TestUnit1::moveCursorToLine(int line)
{
    auto *memo = child<QPlainTextEdit>("Memo_del");
    QTextCursor cursor(memo->document()->findBlockByNumber(line));
    memo->setTextCursor(cursor);
}

// ------------------------------------------------------------------- window

void TestUnit1::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label3") << "Label3" << QRect(37, 623, 640, 20)
                            << "免费软件，如果觉得本软件用得还不错，就扫微信打个赏吧，随意就好。";
    QTest::newRow("Label4") << "Label4" << QRect(345, 14, 70, 20) << "JPG列表";
    QTest::newRow("Label5") << "Label5" << QRect(529, 14, 70, 20) << "待删RAW";
    QTest::newRow("DriveComboBox1") << "DriveComboBox1" << QRect(8, 7, 194, 27) << "";
    QTest::newRow("DirectoryListBox1") << "DirectoryListBox1" << QRect(8, 40, 291, 569) << "";
    QTest::newRow("FileListBox1") << "FileListBox1" << QRect(305, 40, 163, 568) << "";
    QTest::newRow("Button1") << "Button1" << QRect(649, 8, 160, 89) << " 删了哦！";
    QTest::newRow("Button2") << "Button2" << QRect(834, 8, 166, 89) << "删 吧";
    QTest::newRow("Panel1") << "Panel1" << QRect(649, 112, 121, 124) << "";
    QTest::newRow("RadioButton5") << "RadioButton5" << QRect(8, 98, 52, 17) << "其他";
    QTest::newRow("ComboBox1") << "ComboBox1" << QRect(60, 96, 57, 22) << "";
    QTest::newRow("RadioButton1") << "RadioButton1" << QRect(8, 6, 113, 17) << "佳能 *.CR2";
    QTest::newRow("RadioButton2") << "RadioButton2" << QRect(8, 29, 113, 17) << "尼康 *.NEF";
    QTest::newRow("RadioButton3") << "RadioButton3" << QRect(8, 52, 113, 17) << "宾得 *.PEF";
    QTest::newRow("RadioButton4") << "RadioButton4" << QRect(8, 75, 113, 17) << "索尼 *.ARW";
    QTest::newRow("Memo_JPG") << "Memo_JPG" << QRect(109, 272, 150, 89) << "";
    QTest::newRow("Memo_RAW") << "Memo_RAW" << QRect(318, 272, 150, 89) << "";
    QTest::newRow("Memo_del") << "Memo_del" << QRect(474, 40, 169, 567) << "";
    QTest::newRow("Panel2") << "Panel2" << QRect(683, 389, 265, 265) << "";
}

void TestUnit1::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    makeForm();
    // At the stored client size every control is where the layout puts it.
    m_form->resize(TForm1::StoredWidth, TForm1::StoredHeight);
    auto *widget = m_form->findChild<QWidget *>(name);
    QVERIFY(widget);
    // Labels size themselves to their text; their place is fixed.
    if (name.startsWith("Label"))
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
    if (auto *label = qobject_cast<TLabel *>(widget))
        QCOMPARE(label->caption(), text);
}

void TestUnit1::formShow()
{
    makeForm();
    QCOMPARE(m_form->windowTitle(), QString("Vantorel"));
    QCOMPARE(m_form->frameGeometry().size(), QSize(1024, 700));

    const QString instructions = QStringList{"使用方法",
                                             "1 定位到JPG图像目录",
                                             "2 确认该目录下存在RAW目录",
                                             "3 RAW目录下存放与JPG名称对应RAW文件",
                                             "4 根据相机选格式，点 “删了哦” 按钮",
                                             "5 删除RAW目录下与JPG文件名不对应的",
                                             "  RAW文件"}
                                     .join('\r');
    auto *label2 = child<TLabel>("Label2");
    QCOMPARE(label2->caption(), instructions);
    QCOMPARE(label2->text().split('\n').size(), 7);
    QVERIFY(label2->height() > 7 * label2->fontMetrics().height() - 2); // sized to its text

    QCOMPARE(child<FileListBox>("FileListBox1")->mask(),
             QString("*.JPG;*.JPEG;*.HEIC;*.HEIF;*.HIF"));
    QCOMPARE(child<TLabel>("Label1")->caption(), QString());
    // At the stored size 265 x 265; the window may open larger where there is no frame.
    m_form->resize(TForm1::StoredWidth, TForm1::StoredHeight);
    QCOMPARE(child<QWidget>("Panel2")->size(), QSize(265, 265));
    QCOMPARE(child<QWidget>("Image1")->geometry(), child<QFrame>("Panel2")->contentsRect());

    auto *button2 = child<QPushButton>("Button2");
    QVERIFY(!button2->isEnabled());
    // Blue only while enabled: disabled it draws in the disabled colour.
    QCOMPARE(button2->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
    QVERIFY(button2->palette().color(QPalette::Disabled, QPalette::ButtonText) != QColor(Qt::blue));

    // The hidden lists stay hidden whatever the window does.
    m_form->resize(1600, 1000);
    QVERIFY(!child<QWidget>("Memo_JPG")->isVisible());
    QVERIFY(!child<QWidget>("Memo_RAW")->isVisible());
    QVERIFY(child<QWidget>("Memo_del")->isVisible());
}

void TestUnit1::tabOrder()
{
    makeForm();
    // The hidden lists and the panels take no focus; the rest follow the stored order.
    const QStringList expected{"DriveComboBox1", "DirectoryListBox1", "FileListBox1",
                               "Button1",        "Button2",           "RadioButton2",
                               "RadioButton1",   "RadioButton3",      "RadioButton4",
                               "RadioButton5",   "ComboBox1",         "Memo_del"};
    QStringList chain;
    QWidget *start = child<QWidget>("DriveComboBox1");
    QWidget *widget = start;
    do {
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(chain, expected);
}

// ------------------------------------------------------------ arming, clicks

void TestUnit1::windowSizes_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("client");
    QTest::newRow("stored") << QSize(1008, 662) << QSize(1008, 662);
    QTest::newRow("larger") << QSize(1384, 862) << QSize(1384, 862);
    QTest::newRow("the smallest") << QSize(1000, 620) << QSize(1000, 620);
    QTest::newRow("a laptop at 150 %") << QSize(1270, 640) << QSize(1270, 640);
    QTest::newRow("smaller still: held at the smallest") << QSize(800, 560) << QSize(1000, 620);
}

void TestUnit1::windowSizes()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, client);
    makeShoot({}, {});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    m_form->resize(asked);
    QCOMPARE(m_form->size(), client);
    const QStringList names{"DriveComboBox1", "DirectoryListBox1",
                            "FileListBox1",   "Memo_del",
                            "Label1",         "Label2",
                            "Label3",         "Label4",
                            "Label5",         "Button1",
                            "Button2",        "Panel1",
                            "Panel2"};
    QList<QRect> rects;
    for (const QString &name : names) {
        const QRect rect = m_form->findChild<QWidget *>(name)->geometry();
        QVERIFY2(m_form->rect().contains(rect), qPrintable(name));
        rects.append(rect);
    }
    for (qsizetype a = 0; a < rects.size(); ++a) {
        for (qsizetype b = a + 1; b < rects.size(); ++b)
            QVERIFY2(!rects[a].intersects(rects[b]), qPrintable(names[a] + " / " + names[b]));
    }
    // The lists take the extra room; the buttons keep their size at the right edge.
    const int dx = client.width() - 1008, dy = client.height() - 662;
    const QRect pendingList = child<QWidget>("Memo_del")->geometry();
    QCOMPARE(pendingList.height(), 567 + dy);
    QVERIFY(pendingList.width() >= 169 + dx / 4);
    QCOMPARE(child<QWidget>("DirectoryListBox1")->height(), 569 + dy);
    QCOMPARE(child<QWidget>("Button2")->geometry(), QRect(834 + dx, 8, 166, 89));
    // The picture keeps its right edge and grows (square) where the window does both ways.
    const QRect picture = child<QWidget>("Panel2")->geometry();
    QCOMPARE(picture.right(), 947 + dx);
    QCOMPARE(picture.top(), 389);
    if (dx > 0 && dy > 0) {
        QCOMPARE(picture.width(), picture.height());
        QVERIFY(picture.width() > 265);
    } else {
        QCOMPARE(picture.size(), QSize(265, 265 + qMin(0, dy)));
    }
    QCOMPARE(child<QWidget>("Panel1")->size(), QSize(121, 124));
}

// On the screen the window opens on (the test's screen is set by its
// environment: a desktop, 1080p at 150 %, 1440p at 200 %, a 1280×720 screen
// less its panel): its frame is on the screen, at the stored size where it
// fits, and every control is whole inside it.
void TestUnit1::fitsTheScreen()
{
    makeForm();
    const QRect room = m_form->screen()->availableGeometry();
    QVERIFY2(room.contains(m_form->frameGeometry()),
             qPrintable(QString("%1x%2 on %3x%4")
                            .arg(m_form->frameGeometry().width())
                            .arg(m_form->frameGeometry().height())
                            .arg(room.width())
                            .arg(room.height())));
    if (room.width() >= 1024 && room.height() >= 700)
        QCOMPARE(m_form->frameGeometry().size(), QSize(1024, 700));
    QVERIFY(m_form->width() >= TForm1::SmallestWidth && m_form->height() >= TForm1::SmallestHeight);
    for (const char *name :
         {"DriveComboBox1", "DirectoryListBox1", "FileListBox1", "Memo_del", "Label1", "Label2",
          "Label3", "Button1", "Button2", "Panel1", "Panel2"})
        QVERIFY2(m_form->rect().contains(child<QWidget>(name)->geometry()), name);
    QCOMPARE(child<QWidget>("Button1")->size(), QSize(160, 89));
    QCOMPARE(child<QWidget>("Button2")->size(), QSize(166, 89));
    QCOMPARE(child<QWidget>("Panel1")->size(), QSize(121, 124));
    const int bottomLine = child<QWidget>("Label3")->y();
    for (const char *name : {"DirectoryListBox1", "FileListBox1", "Memo_del"})
        QVERIFY2(child<QWidget>(name)->geometry().bottom() < bottomLine, name);
    QVERIFY(!child<QWidget>("Panel2")->geometry().intersects(child<QWidget>("Label3")->geometry()));
    QVERIFY(child<QWidget>("Panel2")->height() >= 200); // still a picture to look at
    auto *label1 = child<TLabel>("Label1");
    label1->setCaption(scanStatus(1000000, "ABCDEFGH", true, {}, true));
    m_form->resize(m_form->size() + QSize(1, 0));
    m_form->resize(m_form->size() - QSize(1, 0));
    QVERIFY(label1->geometry().bottom() < child<QWidget>("Label2")->y());
}

void TestUnit1::windowGeometryRestored_data()
{
    QTest::addColumn<QByteArray>("stored"); // the [Window] section's lines
    QTest::addColumn<QSize>("size"); // inside the frame; invalid: the first size, 1×1: the screen's
    QTest::addColumn<bool>("placed"); // at the stored position
    QTest::newRow("none") << QByteArray() << QSize() << false;
    QTest::newRow("1200x760") << QByteArray("Size=1200x760\n") << QSize(1200, 760) << false;
    QTest::newRow("1200x760 at 40,30, hand-edited")
        << QByteArray("size = 1200 X 760\nposition = 40, 30\n") << QSize(1200, 760) << true;
    QTest::newRow("too large for the screen")
        << QByteArray("Size=9000x7000\n") << QSize(1, 1) << false;
    QTest::newRow("smaller than the least size")
        << QByteArray("Size=300x200\n") << QSize(TForm1::SmallestWidth, TForm1::SmallestHeight)
        << false;
    QTest::newRow("off every screen")
        << QByteArray("Size=1200x760\nPosition=5000,4000\n") << QSize(1200, 760) << false;
    QTest::newRow("far beyond the right") << QByteArray("Position=50000,40\n") << QSize() << false;
    QTest::newRow("a size that is none") << QByteArray("Size=big\n") << QSize() << false;
    QTest::newRow("half a size") << QByteArray("Size=1200x\n") << QSize() << false;
    QTest::newRow("negative") << QByteArray("Size=-1200x-760\n") << QSize() << false;
    QTest::newRow("a position that is none")
        << QByteArray("Size=1200x760\nPosition=left,top\n") << QSize(1200, 760) << false;
}

// The window comes back at the size and place it was closed at, fitted to
// the screen it is on now; what cannot be used gives the first size.
void TestUnit1::windowGeometryRestored()
{
    QFETCH(QByteArray, stored);
    QFETCH(QSize, size);
    QFETCH(bool, placed);
    makeShoot({}, {});
    const QByteArray settings = "[Setting]\npath1=" + QFile::encodeName(m_shoot) +
                                "\nFileType1=CR2\n" +
                                (stored.isEmpty() ? QByteArray() : "[Window]\n" + stored);
    makeForm(settings);
    const QRect room = m_form->screen()->availableGeometry();
    const QRect outer = m_form->frameGeometry();
    QVERIFY2(room.contains(outer), qPrintable(QString("%1,%2 %3x%4")
                                                  .arg(outer.x())
                                                  .arg(outer.y())
                                                  .arg(outer.width())
                                                  .arg(outer.height())));
    if (size == QSize(1, 1))
        QCOMPARE(outer.size(), room.size()); // all the room there is
    else if (size.isEmpty() && room.width() >= 1024 && room.height() >= 700)
        QCOMPARE(outer.size(), QSize(1024, 700));
    else if (!size.isEmpty())
        QCOMPARE(m_form->size(), size.boundedTo(room.size() - (outer.size() - m_form->size()))
                                     .expandedTo(m_form->minimumSize()));
    QVERIFY(m_form->width() >= TForm1::SmallestWidth && m_form->height() >= TForm1::SmallestHeight);
    // Where it fits there (else moved only as far as it must to be whole).
    if (placed && room.contains(QRect(QPoint(40, 30), outer.size())))
        QCOMPARE(m_form->pos(), QPoint(40, 30));
    else if (placed)
        QCOMPARE(m_form->x(), 40);
    // Off every screen, it is not merely pulled back into the corner nearest it.
    if (stored.contains("Position=5"))
        QVERIFY(outer.bottomRight() != room.bottomRight());
    // The [Setting] keys stay as they were.
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "path1", QString()), m_shoot);
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "FileType1", QString()), QString("CR2"));
}

void TestUnit1::windowGeometrySavedAtClose_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("movedFirst"); // by the window manager, to where it is maximized
    QTest::addColumn<bool>("gone");       // the settings file, removed while the window was open
    QTest::newRow("resized and moved") << false << false << false;
    QTest::newRow("resized, moved, then maximized") << true << false << false;
    QTest::newRow("maximized, moved there before it is told") << true << true << false;
    QTest::newRow("the settings file removed meanwhile") << false << false << true;
}

// Closed, the window's size and place are kept in a section of their own,
// the [Setting] keys stay as they were; the next start takes them back.
void TestUnit1::windowGeometrySavedAtClose()
{
    QFETCH(bool, maximized);
    QFETCH(bool, movedFirst);
    QFETCH(bool, gone);
    makeShoot({}, {});
    const QByteArray settings =
        "[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n";
    makeForm(settings);
    const QRect room = m_form->screen()->availableGeometry();
    if (!room.contains(QRect(QPoint(40, 30),
                             QSize(1200, 760) + m_form->frameGeometry().size() - m_form->size())))
        QSKIP("the screen is too small for the size stored");
    m_form->resize(1200, 760);
    m_form->move(40, 30);
    QTRY_COMPARE(m_form->pos(), QPoint(40, 30));
    if (movedFirst) {
        // As some window managers do: the window fills the room, in one
        // change of place and size, while its state still says it is not
        // maximized.
        const QPoint inside = m_form->geometry().topLeft() - m_form->pos();
        m_form->setGeometry(QRect(room.topLeft() + inside,
                                  room.size() - (m_form->frameGeometry().size() - m_form->size())));
        QTRY_COMPARE(m_form->frameGeometry(), room);
    }
    if (maximized) {
        m_form->showMaximized();
        QTRY_VERIFY(m_form->isMaximized());
    }
    if (gone)
        QVERIFY(QFile::remove(m_ini));
    QVERIFY(m_form->close());
    if (gone) {
        // A size alone would make the next start a later one with no type.
        QVERIFY(!QFile::exists(m_ini));
        return;
    }
    const QByteArray written = readAll(m_ini);
    QVERIFY2(written.startsWith(settings + "[Window]\n"), written.constData());
    QCOMPARE(IniFile(m_ini).ReadString("Window", "Size", QString()), QString("1200x760"));
    QCOMPARE(IniFile(m_ini).ReadString("Window", "Position", QString()), QString("40,30"));
    QCOMPARE(IniFile(m_ini).ReadString("Window", "Maximized", QString()),
             QString(maximized ? "1" : "0"));
    // A start and a close that change nothing leave the file as it was.
    const QByteArray path = QFile::encodeName(m_ini);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(utimensat(AT_FDCWD, path.constData(), old, 0) == 0);
    struct stat before;
    QVERIFY(stat(path.constData(), &before) == 0);
    openForm();
    QCOMPARE(m_form->isMaximized(), maximized);
    if (!maximized) {
        QCOMPARE(m_form->size(), QSize(1200, 760));
        QCOMPARE(m_form->pos(), QPoint(40, 30));
    } else {
        QCOMPARE(m_form->normalGeometry().size(), QSize(1200, 760));
    }
    QVERIFY(m_form->close());
    QCOMPARE(readAll(m_ini), written);
    struct stat after;
    QVERIFY(stat(path.constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, old[1].tv_sec);
}

void TestUnit1::statusShownWhole_data()
{
    // Every kind of message the program writes, at its longest.
    QTest::addColumn<QString>("status");
    const QString type = "ABCDEFGH";
    QTest::newRow("a million to remove") << scanStatus(1000000, type, true, {}, false);
    QTest::newRow("no pictures") << scanStatus(1000000, type, true, {}, true);
    QTest::newRow("only other types")
        << scanStatus(0, type, true, {{"CR3", 1000000}, {"DNG", 999999}, {"RAF", 1}}, false);
    QTest::newRow("no RAW folder") << scanStatus(0, type, false, {}, false);
    QTest::newRow("a million removed") << removalStatus(1000000, type, false, true);
    QTest::newRow("a million removed, a million not")
        << removalStatus(1000000, type, false, true, 1000000);
    QTest::newRow("RAW beside the JPGs") << scanStatus(1000000, type, true, {}, false, true);
    QTest::newRow("RAW beside no pictures") << scanStatus(1000000, type, true, {}, true, true);
    QTest::newRow("the card pulled") << volumeGoneStatus();
    QTest::newRow("busy") << busyStatus();
    QTest::newRow("not answering") << notAnsweringStatus();
    QTest::newRow("stopped") << stoppedStatus();
    {
        // Names at their longest: cut to fit.
        const QByteArray longPath = "/photos/" + QString("婚礼").repeated(10).toUtf8();
        const QString longShown = QString::fromUtf8(longPath);
        QTest::newRow("a folder given that cannot be opened")
            << givenNotOpenedStatus(longPath, ENOENT, longShown).last();
        QTest::newRow("a file given") << givenFileStatus(longPath);
        QTest::newRow("a folder of another computer given")
            << givenElsewhereStatus(QString("nas").repeated(8).toUtf8(), longShown);
        QTest::newRow("no address") << givenNoAddressStatus(longPath, longShown);
    }
    QTest::newRow("cancelled") << removalStatus(1000000, type, true, true);
    QTest::newRow("cancelled at once") << removalStatus(0, type, true, true);
    QTest::newRow("none removed") << removalStatus(0, type, false, true);
    QTest::newRow("empty list") << removalStatus(0, type, false, false);
    QTest::newRow("a folder read part-way") << listingFailedStatus(
        Failure{Problem::ListingFailed, ENOTCONN, "/media/me/EOS_DIGITAL/DCIM/100_0612_LONG", -1});
    // Where the room is short, the count of the files shot without a JPG
    // goes before the remarks (see the window's fittingStatus).
    QTest::newRow("some shot without a JPG")
        << scanStatus(1000000, type, true, {}, false, false) + rawOnlyNote(1000000);
}

// The window in English, at the size it opens at: every status at its
// longest fits where the Chinese one does, and no caption is cut.
void TestUnit1::englishWindowShownWhole()
{
    const QList<const char *> buttons{"Button1",      "Button2",      "RadioButton1",
                                      "RadioButton2", "RadioButton3", "RadioButton4",
                                      "RadioButton5"};
    // The room the Chinese captions take, which the English may take too.
    makeForm();
    QHash<QString, int> chineseWidth;
    for (const char *name : buttons)
        chineseWidth[name] = child<QAbstractButton>(name)->sizeHint().width();
    QVERIFY(installTranslation(*QCoreApplication::instance(), {"en-GB", "en"}));
    auto chinese = qScopeGuard([] {
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    makeForm();
    QCOMPARE(child<QPushButton>("Button2")->text(), QString("Trash"));
    const QString type = "ABCDEFGH";
    // Names at their longest: cut to fit.
    const QByteArray longPath = "/photos/" + QByteArray(20, 'W');
    const QString longShown = QString::fromUtf8(longPath);
    const QStringList statuses{
        scanStatus(1000000, type, true, {}, false),
        scanStatus(1000000, type, true, {}, true),
        scanStatus(0, type, true, {{"CR3", 1000000}, {"DNG", 999999}, {"RAF", 1}}, false),
        scanStatus(0, type, false, {}, false),
        scanStatus(1000000, type, true, {}, true, true),
        scanStatus(1000000, type, true, {}, false, false) + rawOnlyNote(1000000),
        removalStatus(1000000, type, false, true),
        removalStatus(1000000, type, false, true, 1000000),
        removalStatus(1000000, type, true, true),
        removalStatus(0, type, true, true),
        removalStatus(0, type, false, true),
        removalStatus(0, type, false, false),
        volumeGoneStatus(),
        busyStatus(),
        notAnsweringStatus(),
        stoppedStatus(),
        givenNotOpenedStatus(longPath, ENOENT, longShown).last(),
        givenFileStatus(longPath),
        givenElsewhereStatus(QString("nas").repeated(8).toUtf8(), longShown),
        givenNoAddressStatus(longPath, longShown),
        chooseTypeFirstStatus(),
    };
    auto *label1 = child<TLabel>("Label1");
    for (const QString &status : statuses) {
        QVERIFY2(!status.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")), qPrintable(status));
        label1->setCaption(status);
        m_form->resize(m_form->size() + QSize(1, 0));
        m_form->resize(m_form->size() - QSize(1, 0));
        QVERIFY2(label1->height() >= label1->heightForWidth(label1->width()), qPrintable(status));
        QVERIFY2(label1->geometry().bottom() < child<QWidget>("Label2")->y(), qPrintable(status));
    }
    // Captions: each text whole within its control.
    for (const char *name : buttons) {
        auto *button = child<QAbstractButton>(name);
        QVERIFY2(button->sizeHint().width() <= qMax(button->width(), chineseWidth[name]),
                 qPrintable(button->text() + ": " + QString::number(button->sizeHint().width()) +
                            " > " + QString::number(button->width())));
    }
    for (const char *name : {"Label2", "Label3", "Label4", "Label5"}) {
        auto *label = child<QLabel>(name);
        QVERIFY2(m_form->rect().contains(label->geometry()), name);
        for (const QString &line : label->text().split(u'\n'))
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->width(),
                     qPrintable(line));
    }
}

void TestUnit1::catalogueOfTheDesktop_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("English") << QStringList{"en-US", "en"} << "en";
    QTest::newRow("British English") << QStringList{"en-GB"} << "en";
    QTest::newRow("Chinese") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << "";
    QTest::newRow("Taiwanese Chinese") << QStringList{"zh-TW"} << "";
    QTest::newRow("C") << QStringList{"C"} << "";
    QTest::newRow("POSIX") << QStringList{"POSIX"} << "";
    QTest::newRow("German, no catalogue") << QStringList{"de-DE", "de"} << "";
    QTest::newRow("German, then English") << QStringList{"de-DE", "en-US"} << "en";
    QTest::newRow("Chinese before English") << QStringList{"zh-CN", "en-US"} << "";
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("not 'en' inside another code") << QStringList{"eng-x"} << "";
}

void TestUnit1::catalogueOfTheDesktop()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, catalogue);
    QCOMPARE(catalogueFor(uiLanguages), catalogue);
}

void TestUnit1::languageOfTheEnvironment_data()
{
    // The locale variables as a desktop sets them, the program's language.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");
    QTest::newRow("LANG English") << QStringList{"LANG=en_US.UTF-8"} << true;
    QTest::newRow("LANG Chinese") << QStringList{"LANG=zh_CN.UTF-8"} << false;
    QTest::newRow("LANG C") << QStringList{"LANG=C"} << false;
    QTest::newRow("LANG C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
    QTest::newRow("nothing set") << QStringList{} << false;
    QTest::newRow("LANG German") << QStringList{"LANG=de_DE.UTF-8"} << false;
    QTest::newRow("LANGUAGE German, then English")
        << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=de:en"} << true;
    QTest::newRow("LC_ALL C over LANG English")
        << QStringList{"LANG=en_US.UTF-8", "LC_ALL=C"} << false;
    QTest::newRow("LC_MESSAGES English over LANG Chinese")
        << QStringList{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << true;
    QTest::newRow("LC_ALL English over LC_MESSAGES Chinese")
        << QStringList{"LC_MESSAGES=zh_CN.UTF-8", "LC_ALL=en_GB.UTF-8"} << true;
}

// The program itself, started with those variables, answers --help in the
// language they ask for (no display needed).
void TestUnit1::languageOfTheEnvironment()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    QProcess program;
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    for (const QString &variable : environment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    program.setProcessEnvironment(env);
    program.start(VANTOREL_PROGRAM, {"--help"});
    QVERIFY(program.waitForFinished(30000));
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(help.contains("[FOLDER]"), qPrintable(help));
    QCOMPARE(help.contains("Lists the RAW files whose JPG is gone"), english);
    QCOMPARE(help.contains("列出JPG已删除的RAW文件"), !english);
}

// The window opens with a blank status, placed without being measured (it
// shows nothing); the first status it is given is measured and shows whole,
// with no resize of the window between.
void TestUnit1::blankStatusThenItsLines()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    auto *label1 = child<TLabel>("Label1");
    QCOMPARE(label1->caption(), QString());
    const QSize size = m_form->size();
    scan();
    QCOMPARE(m_form->size(), size);
    QVERIFY(label1->caption().startsWith("准备删除1个CR2文件"));
    QVERIFY(label1->height() >= label1->heightForWidth(label1->width()));
    QVERIFY(label1->height() >= label1->fontMetrics().height());
    QVERIFY(label1->geometry().bottom() < child<QWidget>("Label2")->y());
}

void TestUnit1::statusShownWhole()
{
    QFETCH(QString, status);
    makeForm();
    auto *label1 = child<TLabel>("Label1");
    for (const QSize size : {QSize(1008, 662), QSize(1384, 862), QSize(1000, 620)}) {
        m_form->resize(size);
        label1->setCaption(status);
        m_form->resize(size + QSize(1, 0)); // placed as the window places it
        m_form->resize(size);
        // All of its lines fit, inside the window, above the instructions.
        QVERIFY(label1->height() >= label1->heightForWidth(label1->width()));
        QVERIFY(m_form->rect().contains(label1->geometry()));
        QVERIFY2(label1->geometry().bottom() < child<QWidget>("Label2")->y(),
                 qPrintable(QString::number(label1->geometry().bottom())));
        QVERIFY(!label1->geometry().intersects(child<QWidget>("Panel1")->geometry()));
        // Lines break between phrases only: never inside a word such as "CR2文件".
        const QStringList words{"文件", "目录", "图片", "回收站", "存储卡", "列表"};
        for (const QStringList &lines : wrappedLines(label1)) {
            for (qsizetype i = 1; i < lines.size(); ++i) {
                for (const QString &word : words) {
                    for (qsizetype cut = 1; cut < word.size(); ++cut)
                        QVERIFY2(!(lines[i - 1].endsWith(word.left(cut)) &&
                                   lines[i].startsWith(word.mid(cut))),
                                 qPrintable(lines[i - 1] + " | " + lines[i]));
                }
            }
        }
    }
}

void TestUnit1::keyboard()
{
    makeShoot({}, {"a.CR2", "b.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=NEF\n");
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Enter presses the focused button.
    auto *button1 = child<QPushButton>("Button1");
    child<QRadioButton>("RadioButton1")->setChecked(true);
    button1->setFocus();
    QTest::keyClick(button1, Qt::Key_Return);
    QVERIFY(jobsEnded());
    QCOMPARE(pending(), (QStringList{"a.CR2", "b.CR2"}));
    // Tab leaves the list, and no tab is left in a line.
    auto *memo = child<QPlainTextEdit>("Memo_del");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    QVERIFY(!memo->hasFocus());
    QCOMPARE(pending(), (QStringList{"a.CR2", "b.CR2"}));
    // Refused, then done: focus comes back to the button pressed, or to the scan.
    auto *button2 = child<QPushButton>("Button2");
    m_dialogs.answer = false;
    button2->setFocus();
    QTest::keyClick(button2, Qt::Key_Space);
    QVERIFY(jobsEnded());
    QVERIFY(button2->hasFocus());
    m_dialogs.answer = true;
    QTest::keyClick(button2, Qt::Key_Return);
    QVERIFY(jobsEnded());
    QCOMPARE(pending(), QStringList{});
    QVERIFY(button1->hasFocus());
    // Tabbing into the choices lands on the checked one.
    child<QRadioButton>("RadioButton3")->setChecked(true);
    button2->setEnabled(true);
    button2->setFocus();
    QTest::keyClick(button2, Qt::Key_Tab);
    QVERIFY(child<QRadioButton>("RadioButton3")->hasFocus());
}

void TestUnit1::focusIsVisible_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("drive selector") << "DriveComboBox1";
    QTest::newRow("folder list") << "DirectoryListBox1";
    QTest::newRow("file list") << "FileListBox1";
    QTest::newRow("pending list") << "Memo_del";
    QTest::newRow("scan button") << "Button1";
    QTest::newRow("removal button") << "Button2";
    QTest::newRow("first choice") << "RadioButton1";
    QTest::newRow("other type box") << "ComboBox1";
}

void TestUnit1::focusIsVisible()
{
    QFETCH(QString, control);
    makeForm();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto *widget = m_form->findChild<QWidget *>(control);
    child<QPushButton>(control == "Button2" ? "Button1" : "Button2")->setEnabled(true);
    child<QPushButton>(control == "Button2" ? "Button1" : "Button2")->setFocus();
    widget->setEnabled(true);
    QCoreApplication::processEvents();
    QVERIFY(!widget->hasFocus());
    const QImage without = widget->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QVERIFY(widget->hasFocus());
    // The control draws a frame in the highlight colour once it has the
    // focus: at least a 2-pixel ring of it around the control, not a faint
    // change of a few pixels.
    const QImage with = widget->grab().toImage();
    const QColor highlight = widget->palette().color(QPalette::Active, QPalette::Highlight);
    auto isHighlight = [&](QRgb pixel) {
        return qAbs(qRed(pixel) - highlight.red()) + qAbs(qGreen(pixel) - highlight.green()) +
                   qAbs(qBlue(pixel) - highlight.blue()) <
               24;
    };
    int gained = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (isHighlight(with.pixel(x, y)) && !isHighlight(without.pixel(x, y)))
                ++gained;
        }
    }
    const int ring = 2 * 2 * (with.width() + with.height());
    QVERIFY2(gained >= ring * 8 / 10,
             qPrintable(QString("%1 of %2 frame pixels").arg(gained).arg(ring)));
}

// Tabbing into the choices passes the focus on to the checked one: only that
// one shows it.
void TestUnit1::focusRingLeavesWithTheFocus()
{
    makeForm();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    child<QRadioButton>("RadioButton3")->setChecked(true);
    child<QPushButton>("Button1")->setFocus();
    auto *tabbed = child<QRadioButton>("RadioButton1");
    tabbed->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QVERIFY(child<QRadioButton>("RadioButton3")->hasFocus());
    auto highlighted = [](QWidget *widget) {
        const QImage image = widget->grab().toImage();
        const QColor highlight = widget->palette().color(QPalette::Active, QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                count += qAbs(qRed(pixel) - highlight.red()) +
                                     qAbs(qGreen(pixel) - highlight.green()) +
                                     qAbs(qBlue(pixel) - highlight.blue()) <
                                 24
                             ? 1
                             : 0;
            }
        }
        return count;
    };
    const int ring = 2 * 2 * (tabbed->width() + tabbed->height());
    QVERIFY2(highlighted(tabbed) < ring / 5, qPrintable(QString::number(highlighted(tabbed))));
    QVERIFY(highlighted(child<QRadioButton>("RadioButton3")) >= ring * 8 / 10);
}

void TestUnit1::typeBoxShowsTokensWhole_data()
{
    QTest::addColumn<QString>("token");
    for (const char *token : {"X", "CR3", "DNG", "MRW", "ABCDEFGH", "WWWWWWWW", "MMMMMMMM"})
        QTest::newRow(token) << token;
}

// Any token of up to eight letters shows whole in the box, whatever the
// window's size; the status keeps clear of the choices.
void TestUnit1::typeBoxShowsTokensWhole()
{
    QFETCH(QString, token);
    makeForm();
    auto *box = child<QComboBox>("ComboBox1");
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), token);
    QCOMPARE(box->currentText(), token);
    auto *label1 = child<TLabel>("Label1");
    label1->setCaption(scanStatus(1000000, token, true, {}, true, false));
    for (const QSize size : {QSize(1008, 662), QSize(1000, 620), QSize(1384, 862)}) {
        m_form->resize(size);
        QCoreApplication::processEvents();
        QLineEdit *edit = box->lineEdit();
        QVERIFY2(edit->width() - 4 >= edit->fontMetrics().horizontalAdvance(token),
                 qPrintable(QString("%1 px for %2 px")
                                .arg(edit->width() - 4)
                                .arg(edit->fontMetrics().horizontalAdvance(token))));
        QVERIFY(child<QWidget>("Panel1")->rect().contains(box->geometry()));
        QVERIFY(!label1->geometry().intersects(child<QWidget>("Panel1")->geometry()));
        QVERIFY(m_form->rect().contains(label1->geometry()));
    }
}

void TestUnit1::typeToFindAFolder()
{
    for (const char *name : {"alpha", "root", "zeta"})
        QVERIFY(QDir().mkpath(m_dir->path() + "/" + name));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_dir->path()) + "\nFileType1=CR2\n");
    auto *list = child<DirectoryListBox>("DirectoryListBox1");
    list->setFocus();
    QTest::keyClicks(list, "roo");
    QCOMPARE(list->currentItem()->text(), QString("root"));
}

void TestUnit1::folderIconsComeAfterTheFirstPaint()
{
    DirectoryListBox list;
    list.resize(240, 120);
    list.showDirectory(QStringLiteral("/shoot"), {QStringLiteral("alpha")});
    list.show();
    // The first paint: no icon yet, their room kept.
    const QImage before = list.viewport()->grab().toImage();
    const QRect row = list.visualItemRect(list.item(2));
    QCOMPARE(list.item(2)->text(), QString("alpha"));
    const QRgb background = before.pixel(row.right() - 1, row.center().y());
    QRect text;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (before.pixel(x, y) != background)
                text |= QRect(x, y, 1, 1);
    QVERIFY(!text.isEmpty());
    const QRect iconRoom(row.topLeft(), QPoint(text.left() - 1, row.bottom()));
    QTRY_VERIFY(list.viewport()->grab().toImage().copy(iconRoom) != before.copy(iconRoom));
    const QImage after = list.viewport()->grab().toImage();
    QCOMPARE(after.copy(text), before.copy(text)); // the name did not move
}

void TestUnit1::scanTogglesTheDeleteButton()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    auto *button2 = child<QPushButton>("Button2");
    QList<bool> states;
    for (int i = 0; i < 3; ++i) {
        scan();
        states.append(button2->isEnabled());
        QCOMPARE(pending(), QStringList{"IMG_2.CR2"}); // the search runs either way
    }
    QCOMPARE(states, (QList<bool>{true, false, true}));
}

void TestUnit1::clicks_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("disarms");
    QTest::newRow("window background") << "Form1" << true;
    QTest::newRow("Label1") << "Label1" << true;
    QTest::newRow("Label2") << "Label2" << true;
    QTest::newRow("Panel1 outside its choices") << "Panel1" << true;
    QTest::newRow("a drive") << "drive" << true;
    QTest::newRow("a folder row") << "folder row" << true;
    QTest::newRow("a file row") << "file row" << true;
    QTest::newRow("Label3") << "Label3" << false;
    QTest::newRow("Label4") << "Label4" << false;
    QTest::newRow("Label5") << "Label5" << false;
    QTest::newRow("Memo_del") << "Memo_del" << false;
    QTest::newRow("Panel2") << "Panel2" << false;
    QTest::newRow("Image1") << "Image1" << false;
}

void TestUnit1::clicks()
{
    QFETCH(QString, where);
    QFETCH(bool, disarms);
    makeShoot({"IMG_1.JPG", "IMG_3.JPG"}, {"IMG_2.CR2"});
    QVERIFY(QDir().mkpath(m_shoot + "/sub"));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    auto *button2 = child<QPushButton>("Button2");
    QVERIFY(button2->isEnabled());

    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    if (where == "Form1") {
        QVERIFY(m_form->childAt(1015, 690) == nullptr);
        QTest::mouseClick(m_form.get(), Qt::LeftButton, {}, QPoint(1015, 690));
    } else if (where == "Panel1") {
        QTest::mouseClick(child<QWidget>("Panel1"), Qt::LeftButton, {}, QPoint(3, 3));
    } else if (where == "drive") {
        emit child<DriveComboBox>("DriveComboBox1")->activated(0);
    } else if (where == "folder row") {
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {},
                          folders->visualItemRect(folders->item(0)).center());
        QCOMPARE(folders->directory(), m_shoot); // a single click only selects
    } else if (where == "file row") {
        auto *files = child<FileListBox>("FileListBox1");
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->visualRect(files->model()->index(1, 0)).center());
    } else {
        auto *widget = child<QWidget>(qPrintable(where));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    QCOMPARE(button2->isEnabled(), !disarms);
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::folderListOpensOnDoubleClickOrEnter()
{
    makeShoot({"IMG_1.JPG"}, {});
    QVERIFY(QDir().mkpath(m_shoot + "/day2"));
    writeAll(m_shoot + "/day2/B.jpg", "jpg");
    QVERIFY(QDir().mkpath(m_shoot + "/.cache"));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\n");
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    auto *files = child<FileListBox>("FileListBox1");
    QCOMPARE(files->items(), QStringList{"IMG_1.JPG"});

    // Rows: "/" down to the shoot, then its subfolders without dot-folders.
    const int depth = m_shoot.count('/');
    QCOMPARE(folders->count(), depth + 3);
    QCOMPARE(folders->rowPath(0), QString("/"));
    QCOMPARE(folders->rowPath(depth), m_shoot);
    QCOMPARE(folders->rowPath(depth + 1), m_shoot + "/day2");
    QCOMPARE(folders->rowPath(depth + 2), m_shoot + "/RAW");

    // A real double click: a click, then the second press that makes it double.
    const QPoint day2 = folders->visualItemRect(folders->item(depth + 1)).center();
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, day2);
    QCOMPARE(folders->directory(), m_shoot);
    QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, day2);
    QVERIFY(jobsEnded());
    QCOMPARE(folders->directory(), m_shoot + "/day2");
    QCOMPARE(files->items(), QStringList{"B.jpg"});

    folders->setCurrentRow(depth);
    QTest::keyClick(folders, Qt::Key_Return);
    QVERIFY(jobsEnded());
    QCOMPARE(folders->directory(), m_shoot);
    QCOMPARE(files->items(), QStringList{"IMG_1.JPG"});

    // A folder that cannot be opened: an error, and the list stays.
    QVERIFY(QDir(m_shoot + "/day2").removeRecursively());
    folders->setCurrentRow(depth + 1);
    QTest::keyClick(folders, Qt::Key_Return);
    QVERIFY(jobsEnded());
    QCOMPARE(m_errors.messages.size(), 1);
    QVERIFY(m_errors.messages[0].contains(m_shoot + "/day2"));
    QCOMPARE(folders->directory(), m_shoot);
}

void TestUnit1::folderRowsOpenTheirOwnFolder()
{
    // Two folders whose names decode alike, and one that is no UTF-8 at all:
    // each row opens its own folder, and a scan there finds its own files.
    const QByteArray root = QFile::encodeName(QDir(m_dir->path()).canonicalPath());
    const QList<QByteArray> folders{"a\xff", "a\xef\xbf\xbd", "shoot\xfe"};
    // QTemporaryDir cannot remove names that are no UTF-8: these go by their bytes.
    auto removeFolders = qScopeGuard([&] {
        for (const QByteArray &folder : folders)
            std::filesystem::remove_all(std::filesystem::path((root + "/" + folder).toStdString()));
    });
    for (const QByteArray &folder : folders) {
        QVERIFY(mkdir((root + "/" + folder).constData(), 0755) == 0);
        QVERIFY(mkdir((root + "/" + folder + "/RAW").constData(), 0755) == 0);
        const int fd = open((root + "/" + folder + "/RAW/" + folder.toHex() + ".CR2").constData(),
                            O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        close(fd);
    }
    makeForm("[Setting]\npath1=" + root + "\nFileType1=CR2\n");
    auto *list = child<DirectoryListBox>("DirectoryListBox1");
    QStringList opened;
    for (const QByteArray &folder : folders) {
        openFolder(displayName(root));
        int row = -1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().trimmed() == displayName(folder))
                row = i;
        }
        QVERIFY2(row >= 0, folder.toHex().constData());
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(jobsEnded());
        QCOMPARE(nameFromDisplay(list->directory()), root + "/" + folder);
        scan();
        QCOMPARE(pending(), QStringList{QString::fromLatin1(folder.toHex()) + ".CR2"});
    }
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::driveChoiceReportsBeforeItMoves()
{
    makeShoot({}, {});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\n");
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    const QString volume = QDir(m_dir->path()).canonicalPath();
    drives->setVolumes(QList<Volume>{Volume{"/", {}, false}, Volume{volume, {}, false}});
    drives->noteDirectory(folders->directory());
    QCOMPARE(drives->currentData().toString(), volume);

    openFolder("/");
    QCOMPARE(drives->currentData().toString(), QString("/"));
    emit drives->activated(drives->findData(volume));
    QVERIFY(jobsEnded());
    // The list moved to the volume's last folder, and that folder is remembered.
    QCOMPARE(folders->directory(), m_shoot);
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "path1", {}), m_shoot);

    emit drives->activated(drives->findData("/"));
    QVERIFY(jobsEnded());
    QCOMPARE(folders->directory(), QString("/"));
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "path1", {}), QString("/"));

    // The system's volume opens at its top, never at a folder seen there
    // before (such as the folder the program was started from).
    openFolder("/usr");
    emit drives->activated(drives->findData(volume));
    QVERIFY(jobsEnded());
    emit drives->activated(drives->findData("/"));
    QVERIFY(jobsEnded());
    QCOMPARE(folders->directory(), QString("/"));
}

// The drive selector's open list, and the other types' list, show every
// entry whole; the closed drive selector cuts a long one.
void TestUnit1::openListsShowEveryEntryWhole()
{
    makeForm();
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    const QString card = "/media/photographer/EOS_DIGITAL";
    const QString other = "/media/photographer/EOS_R6";
    QList<Volume> volumes{{"/", "", false},
                          {card, "EOS_DIGITAL_CARD_FROM_THE_SECOND_BODY", false},
                          {other, "EOS_R6_CARD_FROM_THE_FIRST_BODY_OF_TWO", false}};
    drives->setVolumes(volumes);
    // The row the closed box shows is cut to its width, whichever row it
    // comes to be (by the keys, the wheel or the folder list).
    const int cardRow = drives->findData(card);
    drives->setCurrentIndex(cardRow);
    QVERIFY(drives->itemText(cardRow).contains(u'…'));
    QVERIFY(drives->itemText(cardRow).startsWith("EOS_DIGITAL"));
    drives->setCurrentIndex(drives->findData(other));
    QVERIFY(drives->currentText().contains(u'…'));
    QVERIFY(drives->currentText().startsWith("EOS_R6"));
    drives->setCurrentIndex(cardRow);
    for (QComboBox *box : {static_cast<QComboBox *>(drives), child<QComboBox>("ComboBox1")}) {
        box->showPopup();
        QAbstractItemView *view = box->view();
        // The current row changing while the list is open (a card's folder
        // opened meanwhile), or a card coming, leaves every row whole there.
        if (box == drives) {
            drives->setCurrentIndex(drives->findData(other));
            volumes.append({"/media/me/NIKON", "NIKON_Z8_CARD_PUT_IN_MEANWHILE", false});
            drives->setVolumes(volumes);
        }
        for (int i = 0; i < box->count(); ++i) {
            const QString text = box->itemText(i);
            QVERIFY2(!text.contains(u'…'), qPrintable(text));
            const QRect row = view->visualRect(box->model()->index(i, 0));
            QVERIFY2(view->fontMetrics().horizontalAdvance(text) <= row.width(), qPrintable(text));
        }
        box->hidePopup();
    }
    QVERIFY(drives->currentText().startsWith("EOS_R6"));
    QVERIFY(drives->currentText().contains(u'…'));
}

void TestUnit1::userVolumes()
{
    const QList<Volume> mounted{{"/", "", false},
                                {"/media/me/EOS_DIGITAL", "EOS_DIGITAL", false},
                                {"/run/user/0", "", false},
                                {"/boot/efi", "EFI", false},
                                {"/run/media/me/CARD 2", "", true},
                                {"/mnt", "", false},
                                {"/mntx", "", false},
                                {"/media/me/A", "", false}};
    QStringList shown;
    for (const Volume &volume : ::userVolumes(mounted))
        shown.append(describeVolume(volume));
    QCOMPARE(shown, (QStringList{"/", "/media/me/A", "/media/me/EOS_DIGITAL  [EOS_DIGITAL]", "/mnt",
                                 "/run/media/me/CARD 2（只读）"}));

    // From the mount table as the kernel writes it.
    const QByteArray table =
        "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "90 22 8:17 / /media/me/EOS\\040CARD rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n"
        "91 22 8:33 / /media/me/OLD ro,nosuid - exfat /dev/sdc1 ro\n"
        "92 22 0:50 / /mnt/nas rw - cifs //server/share rw\n"
        "93 22 0:51 / /run/user/0 rw - tmpfs tmpfs rw\n";
    QStringList fromTable;
    for (const Volume &volume :
         ::userVolumes(volumesFromMountInfo(table, {{"/dev/sdb1", "EOS_DIGITAL"}})))
        fromTable.append(describeVolume(volume));
    QCOMPARE(fromTable, (QStringList{"/", "/media/me/EOS CARD  [EOS_DIGITAL]",
                                     "/media/me/OLD（只读）", "/mnt/nas"}));
}

void TestUnit1::cardsComeAndGo()
{
    // A card mounted under /media while the window is open appears; pulled
    // out while its folder is shown, the list moves to what is left.
    if (!QDir().mkpath("/media"))
        QSKIP("no /media here");
    QTemporaryDir card("/media/vantorel-test-XXXXXX");
    if (!card.isValid())
        QSKIP("/media is not ours to write here (not root)");
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", card.path()});
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
        QSKIP("mounting a tmpfs is not allowed here");
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", card.path()}); });
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_dir->path()) + "\nFileType1=CR2\n");
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    QTRY_VERIFY_WITH_TIMEOUT(drives->volumes().contains(card.path()), 5000);
    // A tmpfs has no label: the card goes by its mount folder's name, its path in the tooltip.
    const int cardRow = drives->findData(card.path());
    QCOMPARE(drives->itemData(cardRow, DriveComboBox::FullTextRole).toString(),
             QFileInfo(card.path()).fileName());
    QVERIFY(drives->itemData(cardRow, Qt::ToolTipRole).toString().contains(card.path()));

    QVERIFY(QDir().mkpath(card.path() + "/DCIM/100CANON"));
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    openFolder(card.path() + "/DCIM/100CANON");
    QVERIFY(QProcess::execute("umount", {card.path()}) == 0);
    unmount.dismiss();
    QTRY_VERIFY_WITH_TIMEOUT(!drives->volumes().contains(card.path()), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(folders->directory(), card.path(), 5000);
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::folderGivenOnTheCommandLine_data()
{
    // "@" stands for the temporary folder's path, "%" for it percent-escaped.
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("opens"); // under the temporary folder; empty: the remembered one
    QTest::addColumn<QString>(
        "told"); // what the status says: "", file, missing, elsewhere, address
    QTest::addColumn<bool>("atStart"); // given before the window shows, as the program does
    for (const bool atStart : {true, false}) {
        const char *when = atStart ? "at the start" : "to a window shown";
        const QByteArray folder = "card/DCIM/100CANON";
        QTest::addRow("a folder, %s", when) << "@/" + folder << folder << "" << atStart;
        QTest::addRow("a folder relative to the process's, %s", when)
            << folder + "/" << folder << "" << atStart;
        QTest::addRow("a folder whose name is no UTF-8, %s", when)
            << QByteArray("@/card/\xff\xfe") << QByteArray("card/\xff\xfe") << "" << atStart;
        QTest::addRow("a missing folder, %s", when)
            << QByteArray("@/card/gone") << QByteArray() << "missing" << atStart;
        QTest::addRow("a path through a file, %s", when)
            << "@/" + folder + "/IMG_1.CR2/x" << QByteArray() << "missing" << atStart;
        QTest::addRow("a file, %s", when)
            << "@/" + folder + "/IMG_1.CR2" << folder << "file" << atStart;
        QTest::addRow("a file:// address, %s", when)
            << "file://%/" + folder << folder << "" << atStart;
        QTest::addRow("file://localhost, escapes of no UTF-8, %s", when)
            << QByteArray("file://localhost%/card/%FF%fe") << QByteArray("card/\xff\xfe") << ""
            << atStart;
        QTest::addRow("file: with one slash, bytes of no UTF-8, %s", when)
            << QByteArray("file:%/card/\xff\xfe") << QByteArray("card/\xff\xfe") << "" << atStart;
        QTest::addRow("a file:// address of a file, %s", when)
            << "FILE://%/" + folder + "/IMG%5F1.CR2" << folder << "file" << atStart;
        QTest::addRow("a file:// address of a missing folder, %s", when)
            << QByteArray("file://%/card/gone") << QByteArray() << "missing" << atStart;
        QTest::addRow("another computer's file:// address, %s", when)
            << "file://nas.example/" + folder << QByteArray() << "elsewhere" << atStart;
        QTest::addRow("an smb:// address, %s", when)
            << QByteArray("smb://nas/photos") << QByteArray() << "elsewhere" << atStart;
        QTest::addRow("a file: address without a path, %s", when)
            << QByteArray("file:photos") << QByteArray() << "address" << atStart;
        QTest::addRow("a file:// address holding a NUL, %s", when)
            << QByteArray("file://%/card%00") << QByteArray() << "address" << atStart;
    }
}

// "Vantorel FOLDER" (a file manager's "Open with", or a terminal): the folder
// opens as if chosen by hand and is remembered; a file's folder opens for
// it; what cannot be opened leaves the remembered folder open, the
// remembered folder as it was, and says so in the status, named, once the
// window is up.
void TestUnit1::folderGivenOnTheCommandLine()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, opens);
    QFETCH(QString, told);
    QFETCH(bool, atStart);
    const QByteArray root = QFile::encodeName(QDir(m_dir->path()).canonicalPath());
    QVERIFY(QDir().mkpath(m_dir->path() + "/card/DCIM/100CANON/RAW"));
    writeAll(m_dir->path() + "/card/DCIM/100CANON/IMG_1.CR2", "raw");
    const QByteArray odd = root + "/card/\xff\xfe";
    QVERIFY(mkdir(odd.constData(), 0755) == 0);
    auto removeOdd = qScopeGuard([&] { std::filesystem::remove_all(odd.toStdString()); });
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFile::decodeName(root)));
    auto back = qScopeGuard([&] { QDir::setCurrent(before); });
    given.replace("%/", QUrl::toPercentEncoding(QFile::decodeName(root), "/") + '/');
    given.replace('@', root);
    makeShoot({}, {"a.CR2"});
    const QByteArray settings =
        "[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n";
    if (atStart) {
        writeAll(m_ini, settings);
        m_form = std::make_unique<RecordingForm>(TForm1Services{&m_errors, &m_dialogs, m_ini});
        m_form->openGivenFolder(given);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    } else {
        makeForm(settings);
        m_form->openGivenFolder(given);
    }
    QVERIFY(jobsEnded());
    QCoreApplication::processEvents();
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    const QString remembered = IniFile(m_ini).ReadString("Setting", "path1", QString());
    const QString status = child<TLabel>("Label1")->caption();
    if (!opens.isEmpty()) {
        QCOMPARE(nameFromDisplay(folders->directory()), root + "/" + opens);
        QCOMPARE(nameFromDisplay(remembered), root + "/" + opens);
        // Its pictures only: the RAW file beside them is no twin to list.
        QCOMPARE(child<FileListBox>("FileListBox1")->items(), QStringList{});
    } else {
        QCOMPARE(folders->directory(), m_shoot);
        QCOMPARE(remembered, m_shoot);
    }
    if (told.isEmpty()) {
        QCOMPARE(status, QString());
    } else if (told == "file") {
        QCOMPARE(status, givenFileStatus("IMG_1.CR2"));
    } else if (told == "missing") {
        // Named, with why, and the folder open instead.
        const bool throughFile = given.endsWith("/x");
        const QStringList texts = givenNotOpenedStatus(throughFile ? given : root + "/card/gone",
                                                       throughFile ? ENOTDIR : ENOENT, m_shoot);
        QVERIFY2(texts.contains(status), qPrintable(status));
        QVERIFY2(status.contains(throughFile ? "“x”" : "“gone”"), qPrintable(status));
        QVERIFY2(status.contains("“shoot”"), qPrintable(status));
    } else if (told == "elsewhere") {
        QCOMPARE(status,
                 givenElsewhereStatus(given.startsWith("smb") ? "nas" : "nas.example", m_shoot));
    } else {
        QCOMPARE(status, givenNoAddressStatus(given, m_shoot));
    }
    if (!told.isEmpty() && told != "file")
        QVERIFY(child<TLabel>("Label1")->toolTip().contains(
            displayName(told == "missing" && given.startsWith("file:") ? root + "/card/gone"
                                                                       : given)
                .toHtmlEscaped()));
    QVERIFY(m_errors.messages.isEmpty());
}

// "Open with" at a first start: the type a first start chooses is chosen
// before the folder opens, so the first scan lists its CR2 files.
void TestUnit1::folderGivenAtAFirstStart()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.NEF"});
    QVERIFY(!QFile::exists(m_ini));
    m_form = std::make_unique<RecordingForm>(TForm1Services{&m_errors, &m_dialogs, m_ini});
    m_form->openGivenFolder(QFile::encodeName(m_shoot));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(jobsEnded());
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), m_shoot);
    QCOMPARE(FileType, QString("CR2"));
    scan();
    QCOMPARE(pending(), QStringList{"IMG_2.CR2"});
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "path1", QString()), m_shoot);
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "FileType1", QString()), QString("CR2"));
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::folderThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("stopAfterMs");
    QTest::addColumn<QString>("toldBeforeStop");
    QTest::newRow("scan, stopped by Esc") << "scan" << 800 << busyStatus();
    QTest::newRow("scan, stopped by the button") << "scan button" << 800 << busyStatus();
    QTest::newRow("scan, not answering") << "scan" << 5600 << notAnsweringStatus();
    QTest::newRow("a folder opened") << "open" << 800 << busyStatus();
    QTest::newRow("the files looked at before the confirmation") << "remove" << 800 << busyStatus();
}

// A card whose FUSE server is stopped stands for a share whose server went
// away: whatever asks it waits in the kernel. The window goes on (its timers
// run, it says it is busy, then that the folder does not answer), the user
// stops the wait, and nothing has changed.
void TestUnit1::folderThatDoesNotAnswer()
{
    QFETCH(QString, action);
    QFETCH(int, stopAfterMs);
    QFETCH(QString, toldBeforeStop);
    const QString base = QDir(m_dir->path()).canonicalPath();
    const QString card = base + "/card";
    FuseFatCard server;
    if (const QString why = server.mount(base + "/card.img", card, 16, "CARD"); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString shoot = card + "/DCIM/100CANON";
    QVERIFY(QDir().mkpath(shoot + "/RAW"));
    QVERIFY(QDir().mkpath(shoot + "/later"));
    writeAll(shoot + "/RAW/IMG_1.CR2", "raw");
    makeForm("[Setting]\npath1=" + QFile::encodeName(shoot) + "\nFileType1=CR2\n");
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    QCOMPARE(folders->directory(), shoot);
    if (action == "remove")
        scan();
    const QString listBefore = child<QPlainTextEdit>("Memo_del")->toPlainText();
    const QString statusBefore = child<TLabel>("Label1")->caption();
    auto *button = child<QPushButton>("Button1");
    const QString caption = button->text();

    // Never 0: kill(0, …) would stop this test's own process group.
    QVERIFY(server.serverPid() > 0);
    QVERIFY(kill(server.serverPid(), SIGSTOP) == 0);
    // A loaded machine takes a moment to stop every thread of the server,
    // and until then it still answers.
    QTRY_VERIFY_WITH_TIMEOUT(serverStopped(server.serverPid()), 5000);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QString told, buttonWhileBusy;
    // Timers of this row only: should the action return early, they end with it.
    QTimer look, stop;
    for (QTimer *timer : {&look, &stop}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&look, &QTimer::timeout, [&] {
        told = child<TLabel>("Label1")->caption();
        buttonWhileBusy = button->text();
    });
    connect(&stop, &QTimer::timeout, [&] {
        if (action == "scan button")
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : m_form.get(),
                            Qt::Key_Escape);
    });
    look.start(stopAfterMs - 200);
    stop.start(stopAfterMs);
    QElapsedTimer waited;
    waited.start();
    if (action == "open") {
        int row = -1;
        for (int i = 0; i < folders->count(); ++i) {
            if (folders->rowPath(i) == shoot + "/later")
                row = i;
        }
        QVERIFY(row >= 0);
        folders->setFocus();
        folders->setCurrentRow(row);
        QTest::keyClick(folders, Qt::Key_Return);
    } else if (action == "remove") {
        child<QPushButton>("Button2")->click();
    } else {
        button->click();
    }
    // The scan and the removal run on as jobs; a folder opened is waited for in place.
    QVERIFY(jobsEnded(stopAfterMs + 3000));
    const qint64 ms = waited.elapsed();
    ticker.stop();

    // What the window came to, should it not have waited.
    QVERIFY2(
        ms >= stopAfterMs - 100 && ms < stopAfterMs + 2000,
        qPrintable(QString("%1 ms; asked %2 times; %3; %4")
                       .arg(ms)
                       .arg(m_dialogs.summaries.size())
                       .arg(child<TLabel>("Label1")->caption(), m_errors.messages.join(u'|'))));
    QVERIFY2(ticks >= stopAfterMs / 50 / 2, qPrintable(QString::number(ticks))); // it went on
    QCOMPARE(told, toldBeforeStop);
    QCOMPARE(buttonWhileBusy, stopCaption());
    QCOMPARE(button->text(), caption);
    QCOMPARE(child<TLabel>("Label1")->caption(), stoppedStatus());
    QCOMPARE(m_errors.messages, QStringList());
    QCOMPARE(folders->directory(), shoot);
    QCOMPARE(child<QPlainTextEdit>("Memo_del")->toPlainText(), listBefore);
    QVERIFY(statusBefore != stoppedStatus());
    QVERIFY(m_dialogs.summaries.isEmpty()); // nothing asked, nothing moved

    // Answering again, it works as ever.
    QVERIFY(kill(server.serverPid(), SIGCONT) == 0);
    QCOMPARE(QFileInfo(shoot + "/RAW/IMG_1.CR2").size(), 3);
    scan();
    QCOMPARE(child<QPlainTextEdit>("Memo_del")->toPlainText(), QString("IMG_1.CR2"));
}

// The card of a scan is pulled: the delete button is disarmed at once and
// the status says why; put back, its folder opens again, without a rescan.
void TestUnit1::cardPulledAndPutBack()
{
    const QString content = QDir(m_dir->path()).canonicalPath() + "/card content";
    const QString card = QDir(m_dir->path()).canonicalPath() + "/card";
    QVERIFY(QDir().mkpath(content + "/DCIM/100CANON"));
    QVERIFY(QDir().mkpath(card));
    for (const char *name : {"IMG_1.JPG", "IMG_1.CR2", "IMG_2.CR2"})
        writeAll(content + "/DCIM/100CANON/" + name, name);
    auto mount = [&] { return QProcess::execute("mount", {"--bind", content, card}) == 0; };
    if (!mount())
        QSKIP("bind mounts are refused here");
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", card}); });
    const QString shoot = card + "/DCIM/100CANON";
    makeForm("[Setting]\npath1=" + QFile::encodeName(shoot) + "\nFileType1=CR2\n");
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    QCOMPARE(folders->directory(), shoot);
    scan();
    QCOMPARE(pending(), QStringList{"IMG_2.CR2"});
    QVERIFY(child<QPushButton>("Button2")->isEnabled());
    QVERIFY(child<TLabel>("Label1")->caption().contains("RAW和JPG同目录"));

    QCOMPARE(pullCard(card), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>("Button2")->isEnabled(), 5000);
    QCOMPARE(child<TLabel>("Label1")->caption(), volumeGoneStatus());
    QTRY_COMPARE_WITH_TIMEOUT(folders->directory(), card, 5000);
    // Pressed anyway (as a test can): the files are reported as on a volume gone.
    RemovalResult result = removeLines({"IMG_2.CR2"});
    QVERIFY(!result.asked);
    QCOMPARE(result.lines.value(0).failure.problem, Problem::VolumeGone);

    QVERIFY(mount());
    QTRY_COMPARE_WITH_TIMEOUT(folders->directory(), shoot, 5000);
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());
    QCOMPARE(pending(), QStringList{"IMG_2.CR2"});
    QVERIFY(m_errors.messages.isEmpty());
    QVERIFY(QFileInfo::exists(content + "/DCIM/100CANON/IMG_2.CR2"));
}

// Pulled once its files went: the line still says what went.
void TestUnit1::cardPulledAfterTheMoves()
{
    const QString content = QDir(m_dir->path()).canonicalPath() + "/card content";
    const QString card = QDir(m_dir->path()).canonicalPath() + "/card";
    QVERIFY(QDir().mkpath(content + "/DCIM/100CANON"));
    QVERIFY(QDir().mkpath(card));
    for (const char *name : {"IMG_1.JPG", "IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"})
        writeAll(content + "/DCIM/100CANON/" + name, name);
    if (QProcess::execute("mount", {"--bind", content, card}) != 0)
        QSKIP("bind mounts are refused here");
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", card}); });
    const QString shoot = card + "/DCIM/100CANON";
    makeForm("[Setting]\npath1=" + QFile::encodeName(shoot) + "\nFileType1=CR2\n");
    scan();
    QCOMPARE(pending(), (QStringList{"IMG_2.CR2", "IMG_3.CR2"}));
    removeNow();
    const QString told = child<TLabel>("Label1")->caption();
    QVERIFY2(told.startsWith("2个CR2文件删除完成"), qPrintable(told));

    QCOMPARE(pullCard(card), 0);
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    QTRY_COMPARE_WITH_TIMEOUT(folders->directory(), card, 5000);
    QCOMPARE(child<TLabel>("Label1")->caption(), told);
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());
    QVERIFY(
        QFileInfo::exists(content + "/.Trash-" + QString::number(getuid()) + "/files/IMG_2.CR2"));
}

namespace
{

// What a tooltip shows a person: rich text as Qt renders it, else the text.
// Rich text must hold no picture, which is what makes Qt load a file.
void showsExactly(const QString &tip, const QString &expected)
{
    if (!Qt::mightBeRichText(tip)) {
        QCOMPARE(tip, expected);
        return;
    }
    QTextDocument document;
    document.setHtml(tip);
    QCOMPARE(document.toPlainText(), expected);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().isImageFormat());
    }
}

} // namespace

// Names that look like markup, in every place a name or path is shown: the
// folder list, the pending list, the picture panel and the drive selector.
void TestUnit1::markupNamesStayText()
{
    const QString img = "<img src=\"%2Fdev%2Fzero\" width=30000 height=30000>";
    const QString font = "<font size=7 color=red>big &lt;";
    makeShoot({}, {});
    QVERIFY(QDir().mkpath(m_shoot + "/" + img));
    QVERIFY(QDir().mkpath(m_shoot + "/" + font));
    RawFixture red;
    writeAll(m_shoot + "/RAW/" + img + ".CR2", makeRawWithPreview(red));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");

    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    int rows = 0;
    for (int i = 0; i < folders->count(); ++i) {
        const QString text = folders->item(i)->text().trimmed();
        if (text == img || text == font) {
            showsExactly(folders->item(i)->toolTip(), m_shoot + "/" + text);
            ++rows;
        }
    }
    QCOMPARE(rows, 2);

    scan();
    QCOMPARE(pending(), QStringList{img + ".CR2"});
    auto *memo = child<QPlainTextEdit>("Memo_del");
    QToolTip::hideText();
    const QRect line = memo->cursorRect(QTextCursor(memo->document()->firstBlock()));
    QHelpEvent help(QEvent::ToolTip, line.center(), memo->viewport()->mapToGlobal(line.center()));
    QApplication::sendEvent(memo->viewport(), &help);
    QTRY_VERIFY(!QToolTip::text().isEmpty());
    showsExactly(QToolTip::text(), img + ".CR2");
    QToolTip::hideText();

    moveCursorToLine(0);
    auto *image1 = child<QLabel>("Image1");
    QTRY_VERIFY(!image1->toolTip().isEmpty());
    QTextDocument panelTip;
    panelTip.setHtml(image1->toolTip());
    QVERIFY2(panelTip.toPlainText().startsWith(img + ".CR2\n"), qPrintable(panelTip.toPlainText()));
    showsExactly(image1->toolTip(), panelTip.toPlainText());

    auto *drives = child<DriveComboBox>("DriveComboBox1");
    drives->setVolumes(QList<Volume>{{"/", {}, false}, {"/media/" + font, img, true}});
    showsExactly(drives->itemData(1, Qt::ToolTipRole).toString(),
                 describeVolume(Volume{"/media/" + font, img, true}));
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::cardShownByItsLabel_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QString>("folder"); // where it is mounted, in a folder of /media
    // A FUSE card has no link in /dev/disk/by-label: the desktop names its
    // mount folder after the label, and the row takes that.
    QTest::newRow("FUSE card, by its mount folder") << false << "EOS_DIGITAL";
    // A block device does, where udev runs: the label, whatever the folder.
    QTest::newRow("loop-mounted card, by its label") << true << "sdb1";
}

// A real FAT card labelled EOS_DIGITAL under /media shows as EOS_DIGITAL,
// its mount folder in the tooltip.
void TestUnit1::cardShownByItsLabel()
{
    QFETCH(bool, loop);
    QFETCH(QString, folder);
    // Cards go where a desktop mounts them, on a /media of this test's own
    // (tests/privatemedia.sh): the real one is never written.
    if (qEnvironmentVariable("VANTOREL_PRIVATE_MEDIA") != u"1")
        QSKIP("needs a /media of its own: run by the CTest entry tst_unit1_private_media");
    QTemporaryDir media("/media/vantorel-test-XXXXXX");
    QVERIFY2(media.isValid(), "the test's own /media cannot be written");
    const QString point = media.path() + "/" + folder;
    const QString image = m_dir->path() + "/card.img";
    FuseFatCard server;
    if (loop) {
        if (!QFileInfo::exists("/dev/disk/by-label"))
            QSKIP("no /dev/disk/by-label here (no udev to make it)");
        QVERIFY(QDir().mkpath(point));
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 20));
        }
        if (QProcess::execute("mkfs.vfat", {"-n", "EOS_DIGITAL", image}) != 0)
            QSKIP("mkfs.vfat is missing (dosfstools)");
        if (QProcess::execute("mount", {"-o", "loop", image, point}) != 0)
            QSKIP("loop mounts are refused here");
        QProcess::execute("udevadm", {"settle", "--timeout=5"});
    } else if (const QString why = server.mount(image, point, 4, "EOS_DIGITAL"); !why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    auto unmount = qScopeGuard([&] {
        if (loop)
            QProcess::execute("umount", {"-l", point});
    });
    makeForm();
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    drives->refresh();
    const int row = drives->findData(point);
    QVERIFY2(row >= 0, qPrintable(drives->volumes().join(u' ')));
    if (loop && !deviceLabels().values().contains("EOS_DIGITAL"))
        QSKIP("udev made no link for the loop device's label");
    QCOMPARE(drives->itemData(row, DriveComboBox::FullTextRole).toString(), QString("EOS_DIGITAL"));
    drives->setCurrentIndex(row);
    QTextDocument tip;
    tip.setHtml(drives->toolTip());
    QVERIFY2(tip.toPlainText().startsWith(point), qPrintable(tip.toPlainText()));
    drives->showPopup();
    QCOMPARE(drives->itemText(row), QString("EOS_DIGITAL"));
    drives->hidePopup();
}

void TestUnit1::typeChoice()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    auto *button2 = child<QPushButton>("Button2");
    scan();
    QVERIFY(button2->isEnabled());

    QTest::mouseClick(child<QRadioButton>("RadioButton2"), Qt::LeftButton);
    QVERIFY(!button2->isEnabled());
    QCOMPARE(FileType, QString("NEF"));
    QCOMPARE(pending(), QStringList{"IMG_2.CR2"}); // the old type's list stays

    scan();
    QVERIFY(button2->isEnabled());
    QCOMPARE(child<TLabel>("Label1")->caption(),
             QString("RAW目录中\r没有NEF文件，\r但有2个CR2文件"));
    QTest::mouseClick(child<QRadioButton>("RadioButton2"), Qt::LeftButton); // already chosen
    QVERIFY(button2->isEnabled());
    QCOMPARE(FileType, QString("NEF"));

    const QStringList tokens{"CR2", "NEF", "PEF", "ARW"};
    for (int i = 0; i < 4; ++i) {
        child<QRadioButton>(qPrintable(QString("RadioButton%1").arg(i + 1)))->click();
        QCOMPARE(FileType, tokens[i]);
        QCOMPARE(IniFile(m_ini).ReadString("Setting", "FileType1", {}), tokens[i]);
    }
}

// --------------------------------------------------------------------- scan

void TestUnit1::scanResults_data()
{
    QTest::addColumn<QStringList>("jpgs");
    QTest::addColumn<QStringList>("raws");
    QTest::addColumn<QString>("rawFolder");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("rawListed");
    QTest::addColumn<QString>("status"); // "" for the plain count
    const QString noPictures = "\r注意：JPG目录中\r没有JPG或HEIF图片，\r请确认目录是否正确";
    QTest::newRow("the usual shoot")
        << QStringList{"IMG_1.JPG", "IMG_3.jpg"}
        << QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"} << "RAW"
        << "CR2" << QStringList{"IMG_2.CR2"} << QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"}
        << QString("");
    QTest::newRow("base names compare with case")
        << QStringList{"img_4.JPG"} << QStringList{"IMG_4.CR2"} << "RAW"
        << "CR2" << QStringList{"IMG_4.CR2"} << QStringList{"IMG_4.CR2"} << QString("");
    QTest::newRow("a.b") << QStringList{"a.JPG", "c.d.JPG"} << QStringList{"a.b.CR2", "c.d.CR2"}
                         << "RAW"
                         << "CR2" << QStringList{"a.b.CR2"} << QStringList{"a.b.CR2", "c.d.CR2"}
                         << QString("");
    QTest::newRow("rebuilt with the token")
        << QStringList{} << QStringList{"img_0107.cr2"} << "RAW"
        << "CR2" << QStringList{"img_0107.CR2"} << QStringList{"img_0107.cr2"}
        << QString("准备删除1个CR2文件" + noPictures);
    QTest::newRow("hidden files are listed")
        << QStringList{} << QStringList{".CR2", ".x.CR2"} << "RAW"
        << "CR2" << QStringList{".CR2", ".x.CR2"} << QStringList{".CR2", ".x.CR2"}
        << QString("准备删除2个CR2文件" + noPictures);
    QTest::newRow("JPEG and HEIF twins keep their RAW")
        << QStringList{"a.jpeg", "b.HIF", "c.heic", "d.HEIF", "f.Jpg"}
        << QStringList{"a.CR2", "b.CR2", "c.CR2", "d.CR2", "e.CR2", "f.CR2"} << "RAW"
        << "CR2" << QStringList{"e.CR2"}
        << QStringList{"a.CR2", "b.CR2", "c.CR2", "d.CR2", "e.CR2", "f.CR2"} << QString();
    QTest::newRow("other type: nothing") << QStringList{} << QStringList{"IMG_1.CR2"} << "RAW"
                                         << "NEF" << QStringList{} << QStringList{}
                                         << QString("RAW目录中\r没有NEF文件，\r但有1个CR2文件");
    QTest::newRow("a camera's folder: RAW files beside the JPGs")
        << QStringList{"IMG_1.JPG"} << QStringList{"IMG_1.CR2", "IMG_2.CR2"} << "."
        << "CR2" << QStringList{"IMG_2.CR2"} << QStringList{"IMG_1.CR2", "IMG_2.CR2"}
        << QString("准备删除1个CR2文件\r（RAW和JPG同目录）");
    QTest::newRow("no raw folder") << QStringList{"IMG_1.JPG"} << QStringList{} << ""
                                   << "CR2" << QStringList{} << QStringList{}
                                   << QString("这个目录下没有RAW目录，\r没有要删除的文件");
    QTest::newRow("lower-case raw folder")
        << QStringList{"IMG_1.JPG"} << QStringList{"IMG_1.ARW", "IMG_2.ARW"} << "raw"
        << "ARW" << QStringList{"IMG_2.ARW"} << QStringList{"IMG_1.ARW", "IMG_2.ARW"}
        << QString("");
    QTest::newRow("no type: nothing is looked for")
        << QStringList{} << QStringList{"a", "b", "c.CR2"} << "RAW"
        << "" << QStringList{} << QStringList{} << QString("请先选择RAW类型");
}

void TestUnit1::scanResults()
{
    QFETCH(QStringList, jpgs);
    QFETCH(QStringList, raws);
    QFETCH(QString, rawFolder);
    QFETCH(QString, token);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, rawListed);
    QFETCH(QString, status);
    if (rawFolder.isEmpty())
        makeShoot(jpgs, {}, ".");
    else
        makeShoot(jpgs, raws, rawFolder);
    // A folder named like a RAW file is never listed.
    QVERIFY(
        QDir().mkpath(m_shoot + "/" + (rawFolder.isEmpty() ? "RAWS" : rawFolder) + "/x." + token));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=" + token.toUtf8() +
             "\n");
    QCOMPARE(FileType, token);
    scan();

    QCOMPARE(sorted(shownNames(child<LineListBox>("Memo_JPG")->names())), sorted(jpgs));
    QCOMPARE(sorted(shownNames(child<LineListBox>("Memo_RAW")->names())), sorted(rawListed));
    QCOMPARE(pending(), expected);
    QCOMPARE(BufferFileCount, int(expected.size()));
    auto *label1 = child<TLabel>("Label1");
    QCOMPARE(label1->caption(), status.isEmpty()
                                    ? QString("准备删除%1个%2文件").arg(expected.size()).arg(token)
                                    : status);
    QCOMPARE(statusHue(), ScanHue);

    // Scanning again gives the same, and a second toggle.
    scan();
    QCOMPARE(pending(), expected);
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());
}

void TestUnit1::partialListingListsNothing_data()
{
    QTest::addColumn<QString>("rawFolder");
    QTest::addColumn<QString>("failing");
    QTest::newRow("JPG folder") << "RAW"
                                << "";
    QTest::newRow("RAW folder") << "RAW"
                                << "RAW";
    QTest::newRow("camera folder") << "."
                                   << "";
}

// A card that fails half-way through the JPG folder lists fewer JPGs, and
// their RAW files would look culled: nothing is listed, and the red line says
// which folder and why.
void TestUnit1::partialListingListsNothing()
{
    QFETCH(QString, rawFolder);
    QFETCH(QString, failing);
    if (!ReaddirFault::available())
        QSKIP("the fault injector is not preloaded (run through CTest)");
    QStringList jpgs, raws;
    for (int i = 1; i <= 6; ++i) {
        jpgs.append(QStringLiteral("IMG_%1.JPG").arg(i));
        raws.append(QStringLiteral("IMG_%1.CR2").arg(i));
    }
    makeShoot(jpgs, raws, rawFolder);
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    {
        const ReaddirFault fault(failing.isEmpty() ? m_shoot : m_shoot + "/" + failing, 3);
        scan();
    }
    QCOMPARE(pending(), QStringList());
    QVERIFY(child<LineListBox>("Memo_RAW")->names().isEmpty());
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());
    const QString status = child<TLabel>("Label1")->caption();
    const QString folder = failing.isEmpty() ? QFileInfo(m_shoot).fileName() : failing;
    QVERIFY2(status.contains(u'“' + folder + u'”') && status.contains("读写出错"),
             qPrintable(status));
    QVERIFY(child<TLabel>("Label1")->toolTip().contains("Input/output error"));
    QVERIFY(m_errors.messages.isEmpty());

    // Read whole again, the same folder lists its files as ever.
    scan();
    QCOMPARE(pending(), QStringList());
    QCOMPARE(child<LineListBox>("Memo_RAW")->names().size(), 6);
}

// ------------------------------------------------------------------ removal

namespace
{
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
           qAbs(a.blue() - b.blue()) < 24;
}
} // namespace

// A shoot folder deep in a share or an archive: a 3 KB path is remembered,
// lists, previews and removes like a short one; one longer than any call
// can take says so.
void TestUnit1::longFolderPath()
{
    QString deep = QDir(m_dir->path()).canonicalPath();
    // Past the 2047 characters a settings value was once cut at, and not all ASCII.
    deep += "/" + QString(60, u'拍');
    while (QFile::encodeName(deep).size() < 3000)
        deep += "/" + QString(100, u'a') + QString::number(deep.size());
    QVERIFY(QDir().mkpath(deep + "/RAW"));
    QVERIFY(QFile::encodeName(deep).size() > 3000);
    writeAll(deep + "/A.JPG", "jpg");
    writeAll(deep + "/RAW/A.CR2", "kept");
    RawFixture b;
    b.colour = Qt::green;
    writeAll(deep + "/RAW/B.CR2", makeRawWithPreview(b));
    makeForm("[Setting]\npath1=" + QFile::encodeName(deep) + "\nFileType1=CR2\n");
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), deep);
    scan();
    QCOMPARE(pending(), QStringList{"B.CR2"});
    moveCursorToLine(0);
    QTRY_VERIFY(near(panel().pixelColor(panel().width() / 2, panel().height() / 2), Qt::green));
    removeNow();
    QCOMPARE(pending(), QStringList());
    QCOMPARE(readAll(deep + "/RAW/A.CR2"), QByteArray("kept"));
    QVERIFY(!QFileInfo::exists(deep + "/RAW/B.CR2"));
    QVERIFY(QFileInfo::exists(trashFiles() + "/B.CR2"));
    QVERIFY(m_errors.messages.isEmpty());

    // Past what the system takes in one path: told, and the list stays.
    QString tooDeep = deep;
    while (QFile::encodeName(tooDeep).size() < 4200)
        tooDeep += "/" + QString(60, u'x');
    // Made one folder at a time, each from the one above: no call takes the whole path.
    int parent = open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(parent >= 0);
    for (const QString &part : tooDeep.mid(deep.size() + 1).split(u'/')) {
        const QByteArray name = QFile::encodeName(part);
        QCOMPARE(mkdirat(parent, name.constData(), 0700), 0);
        const int child = openat(parent, name.constData(), O_RDONLY | O_DIRECTORY);
        close(parent);
        parent = child;
        QVERIFY(parent >= 0);
    }
    close(parent);
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    openFolder(tooDeep);
    QCOMPARE(m_errors.messages.size(), 1);
    QVERIFY2(m_errors.messages[0].contains("路径太长"), qPrintable(m_errors.messages[0]));
    QCOMPARE(folders->directory(), deep);
}

void TestUnit1::previewFollowsTheCursor()
{
    const QImage stored =
        QImage(QStringLiteral(VANTOREL_START_PICTURE)).convertToFormat(QImage::Format_ARGB32);
    makeForm();
    QCOMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);
    scanPreviewShoot();
    auto *image1 = child<QLabel>("Image1");

    // The cursor starts on A: 160 x 80 held grip up is seen half as wide as
    // high, as high as the panel and centred, the blue quarter at its top right.
    const int side = image1->width();
    QTRY_VERIFY(near(panel().pixelColor(side / 2 - side / 8, side * 3 / 4), Qt::red));
    const QImage a = panel();
    QCOMPARE(a.size(), image1->size());
    const int left = side / 4, width = side / 2;
    QVERIFY(near(a.pixelColor(left + width / 4, side / 4), Qt::red));
    QVERIFY(near(a.pixelColor(left + width * 3 / 4, side / 4), Qt::blue));
    QVERIFY(near(a.pixelColor(left + width * 3 / 4, side * 3 / 4), Qt::red));
    QCOMPARE(a.pixelColor(left / 2, side / 2).alpha(), 0); // beside the picture, the panel
    QVERIFY(image1->toolTip().contains("A.CR2"));
    QVERIFY(image1->toolTip().contains(QStringLiteral("拍摄时间：2026-12-01 10:20:30")));
    QVERIFY(image1->toolTip().contains(humanSize(QFileInfo(m_shoot + "/RAW/A.CR2").size())));

    // An empty file has no preview: the stored picture, and no tooltip.
    moveCursorToLine(1);
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);
    QVERIFY(image1->toolTip().isEmpty());

    moveCursorToLine(2);
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));

    // A line typed over, resolved as the removal would: letter case of the extension aside.
    auto *memo = child<QPlainTextEdit>("Memo_del");
    moveCursorToLine(0);
    QTRY_VERIFY(near(panel().pixelColor(side / 2 - side / 8, side * 3 / 4), Qt::red));
    QTextCursor cursor = memo->textCursor();
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("C.cr2");
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("X.CR2");
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);

    // A file removed since the scan, and an empty list.
    moveCursorToLine(2);
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    QVERIFY(QFile::remove(m_shoot + "/RAW/A.CR2"));
    cursor = memo->textCursor();
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("A.CR2");
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("C.CR2");
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));

    // C replaced by another file of the same size and time: the kept preview is not used.
    const QString c = m_shoot + "/RAW/C.CR2";
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(c).constData(), &before), 0);
    RawFixture blue;
    blue.colour = Qt::blue;
    QByteArray replacement = makeRawWithPreview(blue);
    replacement.resize(before.st_size, '\0'); // only the raw data at the end changes length
    writeAll(c + ".new", replacement);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(c + ".new").constData(), times, 0), 0);
    moveCursorToLine(1);
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);
    QCOMPARE(::rename(QFile::encodeName(c + ".new").constData(), QFile::encodeName(c).constData()),
             0);
    moveCursorToLine(2);
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::blue));
    memo->clear();
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);
}

void TestUnit1::previewFollowsTheMouse()
{
    const QImage stored =
        QImage(QStringLiteral(VANTOREL_START_PICTURE)).convertToFormat(QImage::Format_ARGB32);
    scanPreviewShoot();
    auto *memo = child<QPlainTextEdit>("Memo_del");
    moveCursorToLine(1); // B: no preview
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);

    // Over C's line, C; over no line, back to the cursor's.
    QTextCursor c(memo->document()->findBlockByNumber(2));
    const QPoint overC = memo->cursorRect(c).center() + QPoint(5, 0);
    QTest::mouseMove(memo->viewport(), overC);
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    QTest::mouseMove(memo->viewport(), QPoint(5, memo->viewport()->height() - 3));
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);

    // Leaving the list returns to the cursor's line too.
    QTest::mouseMove(memo->viewport(), overC);
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(memo->viewport(), &leave);
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);

    // The cursor moved while the mouse rests on a line: the cursor's line is shown.
    QTest::mouseMove(memo->viewport(), overC + QPoint(2, 0));
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    moveCursorToLine(0);
    const int side = child<QLabel>("Image1")->width();
    QTRY_VERIFY(near(panel().pixelColor(side / 2 - side / 8, side * 3 / 4), Qt::red));
    QTest::mouseMove(memo->viewport(), overC + QPoint(4, 0));
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    QApplication::sendEvent(memo->viewport(), &leave);
    QTRY_VERIFY(near(panel().pixelColor(side / 2 - side / 8, side * 3 / 4), Qt::red));
}

// The cursor's line stands out in the list, and the line under the picture
// names the file and when it was taken.
void TestUnit1::panelNamesItsLine()
{
    scanPreviewShoot();
    auto *memo = child<QPlainTextEdit>("Memo_del");
    auto *image1 = child<QLabel>("Image1");
    QTRY_COMPARE(image1->accessibleDescription(), QString("A.CR2  拍摄于 2026-12-01 10:20"));
    moveCursorToLine(2);
    QTRY_COMPARE(image1->accessibleDescription(), QString("C.CR2  拍摄于 2026-12-01 10:20"));
    // Drawn under the picture, not over it: the caption's band holds the text.
    const QImage shown = panel();
    int inked = 0;
    const int band = image1->fontMetrics().height();
    for (int y = shown.height() - band; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            inked += shown.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    QVERIFY2(inked > 50, qPrintable(QString::number(inked)));

    // Only the cursor's line is marked, the whole width of the list.
    const QList<QTextEdit::ExtraSelection> marked = memo->extraSelections();
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked[0].cursor.blockNumber(), 2);
    QVERIFY(marked[0].format.property(QTextFormat::FullWidthSelection).toBool());
    const QImage list = memo->viewport()->grab().toImage();
    const int right = memo->viewport()->width() - 4;
    const QColor onLine = list.pixelColor(right, memo->cursorRect().center().y());
    moveCursorToLine(0);
    const QImage after = memo->viewport()->grab().toImage();
    QVERIFY(after.pixelColor(right, memo->cursorRect().center().y()) == onLine);
    QVERIFY(after.pixelColor(right, memo->cursorRect().center().y() +
                                        memo->cursorRect().height() * 2) != onLine);

    // A file without a preview: the stored picture, and nothing named.
    moveCursorToLine(1);
    QTRY_VERIFY(image1->accessibleDescription().isEmpty());
}

// After a removal the panel never shows a file that went to the trash.
void TestUnit1::panelAfterARemoval()
{
    const QImage stored =
        QImage(QStringLiteral(VANTOREL_START_PICTURE)).convertToFormat(QImage::Format_ARGB32);
    scanPreviewShoot();
    auto *memo = child<QPlainTextEdit>("Memo_del");
    memo->setPlainText("A.CR2\nX.CR2");
    moveCursorToLine(0);
    QTRY_COMPARE(child<QLabel>("Image1")->accessibleDescription(),
                 QString("A.CR2  拍摄于 2026-12-01 10:20"));
    removeNow();
    QCOMPARE(pending(), QStringList{"X.CR2"});
    QTRY_COMPARE(panel().convertToFormat(QImage::Format_ARGB32), stored);
    QVERIFY(child<QLabel>("Image1")->accessibleDescription().isEmpty());
}

// A larger window, a larger picture: read again for the panel's new size.
void TestUnit1::panelGrowsWithTheWindow()
{
    scanPreviewShoot();
    moveCursorToLine(2);
    QTRY_VERIFY(near(panel().pixelColor(132, 132), Qt::green));
    m_form->resize(TForm1::StoredWidth + 400, TForm1::StoredHeight + 300);
    auto *image1 = child<QLabel>("Image1");
    QVERIFY(image1->width() > 265);
    QCOMPARE(image1->width(), image1->height());
    // C is 160 x 120: as wide as the panel, a quarter of its height from the top green.
    QTRY_COMPARE(panel().size(), image1->size());
    QTRY_VERIFY(near(panel().pixelColor(4, image1->height() / 2), Qt::green));
}

void TestUnit1::removalHandsOverThePathList()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_5.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    removeNow();
    QCOMPARE(m_form->requests.size(), 1);
    QCOMPARE(m_form->requests[0], (QStringList{"IMG_2.CR2", "IMG_5.CR2"}));
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());
}

void TestUnit1::removalMovesToTrash()
{
    makeShoot({"IMG_1.JPG", "IMG_3.JPG"}, {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2", "IMG_4.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    removeNow();

    QCOMPARE(m_dialogs.summaries.size(), 1);
    QCOMPARE(m_dialogs.summaries[0].fileCount, 2);
    QCOMPARE(m_dialogs.summaries[0].totalBytes, qint64(2 * 9));
    QCOMPARE(m_dialogs.summaries[0].destinations.size(), 1);
    QVERIFY(m_dialogs.summaries[0].destinations[0].home);
    QVERIFY(m_dialogs.summaries[0].destinations[0].trashDir.startsWith(
        QFile::encodeName(m_home->path())));
    QVERIFY(m_dialogs.reports.isEmpty());

    QCOMPARE(sorted(QDir(m_shoot + "/RAW").entryList(QDir::Files)),
             (QStringList{"IMG_1.CR2", "IMG_3.CR2"}));
    QCOMPARE(readAll(trashFiles() + "/IMG_2.CR2"), QByteArray("IMG_2.CR2"));
    QCOMPARE(readAll(trashFiles() + "/IMG_4.CR2"), QByteArray("IMG_4.CR2"));
    QCOMPARE(pending(), QStringList{});
    auto *label1 = child<TLabel>("Label1");
    QCOMPARE(label1->caption(), QString("2个CR2文件删除完成，\r如果希望恢复，\r请到回收站恢复!"));
    QCOMPARE(label1->text().split('\n').size(), 3);
    QCOMPARE(statusHue(), RemovalHue);
    QCOMPARE(BufferFileCount, 2);
}

void TestUnit1::removalRefused()
{
    makeShoot({}, {"IMG_2.CR2", "IMG_5.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    m_dialogs.answer = false;
    removeNow();
    QCOMPARE(m_dialogs.summaries.size(), 1);
    QCOMPARE(QDir(m_shoot + "/RAW").entryList(QDir::Files).size(), 2);
    QCOMPARE(pending(), (QStringList{"IMG_2.CR2", "IMG_5.CR2"}));
    QVERIFY(m_dialogs.reports.isEmpty());
    // A refusal changes nothing: the status, the list and the armed button stay.
    QVERIFY(child<TLabel>("Label1")->caption().startsWith("准备删除2个CR2文件"));
    QCOMPARE(statusHue(), ScanHue);
    QVERIFY(child<QPushButton>("Button2")->isEnabled());
    QCOMPARE(BufferFileCount, 2);
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
}

// Moves whose undo record cannot be written (its folder is a file), one
// line not moved: the report comes first, and the record's failure only once
// the report is closed, as the user reads what happened before what failed.
void TestUnit1::failureAfterTheReport()
{
    makeShoot({}, {"a.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    QCOMPARE(pending(), QStringList{"a.CR2"});
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    QVERIFY(state.startsWith(m_home->path()));
    QVERIFY(QDir().mkpath(state));
    writeAll(state + "/Vantorel", "not a folder");
    child<QPlainTextEdit>("Memo_del")->setPlainText("a.CR2\nzz.CR2\n");
    m_dialogs.holdReports = true;
    removeNow();

    QVERIFY(!QFileInfo::exists(m_shoot + "/RAW/a.CR2"));
    QCOMPARE(m_dialogs.reports.size(), 1);
    QCOMPARE(m_dialogs.reports[0].size(), 1);
    QVERIFY(m_dialogs.heldReport);
    QVERIFY(m_errors.messages.isEmpty());
    std::exchange(m_dialogs.heldReport, {})();
    QCOMPARE(m_errors.messages.size(), 1);
    QVERIFY2(m_errors.messages[0].contains("删除记录"), qPrintable(m_errors.messages[0]));
}

void TestUnit1::removalPartlyFailed()
{
    makeShoot({}, {"a.CR2", "b.CR2", "d.CR2"});
    QVERIFY(QDir().mkpath(m_shoot + "/RAW/c.CR2")); // a folder
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    QCOMPARE(pending(), (QStringList{"a.CR2", "b.CR2", "d.CR2"}));
    // The user edits the list; meanwhile b goes by other means.
    child<QPlainTextEdit>("Memo_del")->setPlainText("a.CR2\nb.CR2\n\nc.CR2\nzz.CR2\nd.CR2\n");
    QVERIFY(QFile::remove(m_shoot + "/RAW/b.CR2"));
    removeNow();

    QCOMPARE(pending(), (QStringList{"b.CR2", "c.CR2", "zz.CR2"}));
    QCOMPARE(m_dialogs.reports.size(), 1);
    QCOMPARE(m_dialogs.reports[0].size(), 3);
    QCOMPARE(m_dialogs.reports[0][0].line, QString("b.CR2"));
    QCOMPARE(m_dialogs.reports[0][1].reason, QString("这是一个文件夹，只删除文件"));
    QCOMPARE(m_dialogs.reports[0][2].reason, QString("在RAW目录中找不到这个文件"));
    QCOMPARE(m_dialogs.summaries[0].fileCount, 2);
    // Both numbers, so a partial result is never read as a whole one.
    QVERIFY2(child<TLabel>("Label1")->caption().startsWith(
                 "2个CR2文件删除完成，\r3个没有移动，\r原因见报告。"),
             qPrintable(child<TLabel>("Label1")->caption()));
    QVERIFY(QFileInfo(m_shoot + "/RAW/c.CR2").isDir());
    QCOMPARE(BufferFileCount, 3);
}

// The files are looked at while the user reads the list; what changed after
// is seen at the click all the same.
void TestUnit1::removalAfterTheListWasRead()
{
    makeShoot({"x.JPG"}, {"a.CR2", "b.CR2", "c.CR2"});
    // A folder written long before the scan, as a shoot's is.
    const struct timespec before[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(m_shoot + "/RAW").constData(), before, 0), 0);
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    QCOMPARE(pending(), (QStringList{"a.CR2", "b.CR2", "c.CR2"}));
    QTest::qWait(300); // reading
    writeAll(m_shoot + "/RAW/b.new", "another picture");
    QVERIFY(rename(QFile::encodeName(m_shoot + "/RAW/b.new").constData(),
                   QFile::encodeName(m_shoot + "/RAW/b.CR2").constData()) == 0);
    QVERIFY(QFile::remove(m_shoot + "/RAW/c.CR2"));
    removeNow();

    QCOMPARE(m_dialogs.summaries.size(), 1);
    QCOMPARE(m_dialogs.summaries[0].fileCount, 1);
    QCOMPARE(m_dialogs.summaries[0].totalBytes, qint64(5));
    QCOMPARE(pending(), (QStringList{"b.CR2", "c.CR2"}));
    QCOMPARE(readAll(m_shoot + "/RAW/b.CR2"), QByteArray("another picture"));
    QCOMPARE(QDir(trashFiles()).entryList(QDir::Files), QStringList{"a.CR2"});
}

void TestUnit1::hostileLinesTouchNothingOutside()
{
    makeShoot({"x.JPG"}, {"keep.CR2"});
    QVERIFY(QDir().mkpath(m_shoot + "/RAW/a"));
    writeAll(m_shoot + "/RAW/a/b", "inner");
    writeAll(m_shoot + "/x", "outside");
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    child<QPlainTextEdit>("Memo_del")->setPlainText("../x\n/etc/passwd\na/b\n  \n.\n..\n../x.JPG");
    removeNow();

    QVERIFY(m_dialogs.summaries.isEmpty()); // nothing was left to ask about
    QCOMPARE(readAll(m_shoot + "/x"), QByteArray("outside"));
    QCOMPARE(readAll(m_shoot + "/RAW/a/b"), QByteArray("inner"));
    QVERIFY(QFileInfo::exists(m_shoot + "/x.JPG"));
    QVERIFY(QFileInfo::exists("/etc/passwd"));
    QCOMPARE(pending(), (QStringList{"../x", "/etc/passwd", "a/b", ".", "..", "../x.JPG"}));
    QCOMPARE(m_dialogs.reports.size(), 1);
    QCOMPARE(m_dialogs.reports[0].size(), 6);
    QVERIFY(!QFileInfo::exists(m_home->path() + "/.local"));
    QCOMPARE(child<TLabel>("Label1")->caption(), QString("没有文件移到回收站，\r原因见报告。"));
}

void TestUnit1::removalFollowsLetterCase()
{
    makeShoot({}, {"img_0107.cr2", "A.cr2", "A.Cr2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    // Case twins would share the rebuilt line: each shows its own name.
    QCOMPARE(pending(), (QStringList{"A.Cr2", "A.cr2", "img_0107.CR2"}));
    removeNow();
    QCOMPARE(m_dialogs.summaries[0].fileCount, 3);
    QCOMPARE(readAll(trashFiles() + "/img_0107.cr2"), QByteArray("img_0107.cr2"));
    QCOMPARE(readAll(trashFiles() + "/A.cr2"), QByteArray("A.cr2"));
    QCOMPARE(readAll(trashFiles() + "/A.Cr2"), QByteArray("A.Cr2"));
    QVERIFY(QDir(m_shoot + "/RAW").isEmpty());
    QCOMPARE(pending(), QStringList{});
    QVERIFY(m_dialogs.reports.isEmpty());
}

void TestUnit1::removalCancelledHalfWay()
{
    makeShoot({}, {"1.CR2", "2.CR2", "3.CR2", "4.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    m_dialogs.cancelAfter = 2;
    removeNow();
    QCOMPARE(pending(), (QStringList{"3.CR2", "4.CR2"}));
    QCOMPARE(QDir(trashFiles()).entryList(QDir::Files), (QStringList{"1.CR2", "2.CR2"}));
    QVERIFY(m_dialogs.reports.isEmpty());
    QVERIFY(child<TLabel>("Label1")->caption().startsWith("已取消。2个CR2文件\r已移到回收站，"));
}

void TestUnit1::movesOnACardThatStopsAnswering_data()
{
    QTest::addColumn<QString>("how"); // the user stops the moves: how
    QTest::newRow("取消") << "cancel";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("the window closed") << "close";
}

// The card's server stops in the middle of the moves (as a share's server
// that went away): the window goes on, the progress says the card does not
// answer, the user stops the moves, and once it answers again the file being
// moved is moved whole and no other after it. Closing the window never waits
// for the card.
void TestUnit1::movesOnACardThatStopsAnswering()
{
    QFETCH(QString, how);
    const QString base = QDir(m_dir->path()).canonicalPath();
    const QString card = base + "/card";
    FuseFatCard server;
    if (const QString why = server.mount(base + "/card.img", card, 16, "CARD"); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString shoot = card + "/DCIM/100CANON";
    QVERIFY(QDir().mkpath(shoot + "/RAW"));
    writeAll(shoot + "/IMG_0.JPG", "jpg");
    for (const char *name : {"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2", "IMG_4.CR2"})
        writeAll(shoot + "/RAW/" + name, name);
    makeForm("[Setting]\npath1=" + QFile::encodeName(shoot) + "\nFileType1=CR2\n");
    scan();
    QCOMPARE(pending(), (QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2", "IMG_4.CR2"}));

    // Stopped as the second file is about to move.
    const pid_t pid = pid_t(server.serverPid());
    QVERIFY(pid > 0);
    const auto stopped = std::make_shared<std::atomic<bool>>(false);
    m_form->controller()->setBeforeEachMove([stopped, pid](int done) {
        if (done == 1 && kill(pid, SIGSTOP) == 0) {
            for (int i = 0; i < 100 && !serverStopped(pid); ++i)
                QThread::msleep(50);
            *stopped = true;
        }
        return true;
    });
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    child<QPushButton>("Button2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(*stopped, 10000);
    QVERIFY(serverStopped(pid));
    QTRY_VERIFY_WITH_TIMEOUT(m_dialogs.notAnsweringShown,
                             ShootController::NotAnsweringAfterMs + 3000);
    QVERIFY2(ticks >= ShootController::NotAnsweringAfterMs / 50 / 2,
             qPrintable(QString::number(ticks)));
    QCOMPARE(m_form->controller()->state(), ShootController::State::Moving);
    // The window holds its controls back while files move: no new scan.
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(m_form->controller()->state(), ShootController::State::Moving);

    QElapsedTimer closing;
    if (how == "cancel") {
        m_dialogs.onCancel();
    } else if (how == "escape") {
        QTest::keyClick(memo(), Qt::Key_Escape);
    } else {
        closing.start();
        m_form->close();
        // Not at once: the file being moved may still come, but the card
        // does not answer, and the window does not wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), ShootController::NotAnsweringAfterMs + 3000);
        QVERIFY(closing.elapsed() < ShootController::NotAnsweringAfterMs + 3000);
        m_form.reset(); // gone while its moves are held by the card
    }
    QVERIFY(m_dialogs.stoppingShown); // whichever way, the progress says so
    QTest::qWait(300);
    QVERIFY(kill(pid, SIGCONT) == 0);
    ticker.stop();
    // The second file moves whole; the third and fourth stay.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(shoot + "/RAW/IMG_2.CR2"), 10000);
    QTest::qWait(500);
    QCOMPARE(sorted(QDir(shoot + "/RAW").entryList(QDir::Files)),
             (QStringList{"IMG_3.CR2", "IMG_4.CR2"}));
    if (!m_form)
        return;
    QVERIFY(jobsEnded());
    QCOMPARE(m_form->results.size(), 1);
    QCOMPARE(m_form->results[0].moved, 2);
    QVERIFY(m_form->results[0].stopped);
    QCOMPARE(pending(), (QStringList{"IMG_3.CR2", "IMG_4.CR2"}));
    QVERIFY(child<TLabel>("Label1")->caption().startsWith("已取消。2个CR2文件"));
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::shotWithoutAJpgShownApart_data()
{
    QTest::addColumn<bool>("alsoRawOnly");
    QTest::addColumn<QStringList>("moved");
    QTest::newRow("the default answer keeps it") << false << QStringList{"B.CR3", "D.CR3"};
    QTest::newRow("its own button moves it too") << true << QStringList{"B.CR3", "C.CR3", "D.CR3"};
}

// A and B were shot as CR3+JPEG, B's JPG culled; C as CR3 alone; D's note
// cannot be read. C is listed, shown apart, and kept unless asked for.
void TestUnit1::shotWithoutAJpgShownApart()
{
    QFETCH(bool, alsoRawOnly);
    QFETCH(QStringList, moved);
    const QByteArray cr3 = readAll(QFINDTESTDATA("data/Canon-R6-pruned.CR3"));
    const QByteArray withJpg = withCanonRecordMode(cr3, 13);
    QVERIFY(!withJpg.isEmpty());
    makeShoot({"A.JPG"}, {});
    writeAll(m_shoot + "/RAW/A.CR3", withJpg);
    writeAll(m_shoot + "/RAW/B.CR3", withJpg);
    writeAll(m_shoot + "/RAW/C.CR3", cr3);
    writeAll(m_shoot + "/RAW/D.CR3", "no note");
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR3\n");
    scan();
    QCOMPARE(pending(), (QStringList{"B.CR3", "C.CR3", "D.CR3"}));
    auto *label1 = child<TLabel>("Label1");
    QTRY_VERIFY2(label1->caption().endsWith("\r其中1个拍摄时就没有JPG，保留"),
                 qPrintable(label1->caption()));
    QVERIFY(label1->caption().startsWith("准备删除3个CR3文件"));
    QCOMPARE(shownApart(), QStringList{"C.CR3"});
    QCOMPARE(pending(), (QStringList{"B.CR3", "C.CR3", "D.CR3"})); // its text unchanged

    // A line typed names the file as the scan's line did.
    QTextCursor cursor(memo()->document()->findBlockByNumber(1));
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.removeSelectedText();
    memo()->appendPlainText(QStringLiteral("C.CR3"));
    QCOMPARE(pending(), (QStringList{"B.CR3", "D.CR3", "C.CR3"}));
    QCOMPARE(shownApart(), QStringList{"C.CR3"});

    m_dialogs.alsoRawOnly = alsoRawOnly;
    removeNow();
    QCOMPARE(m_dialogs.summaries.size(), 1);
    QCOMPARE(m_dialogs.summaries[0].fileCount, 3);
    QCOMPARE(m_dialogs.summaries[0].rawOnlyCount, 1);
    QCOMPARE(m_dialogs.summaries[0].rawOnlyBytes, qint64(cr3.size()));
    QCOMPARE(sorted(QDir(trashFiles()).entryList(QDir::Files)), moved);
    QVERIFY(m_dialogs.reports.isEmpty()); // kept as chosen: nothing to report
    if (alsoRawOnly) {
        QCOMPARE(pending(), QStringList{});
        QCOMPARE(label1->caption(),
                 QString("3个CR3文件删除完成，\r如果希望恢复，\r请到回收站恢复!"));
    } else {
        QCOMPARE(pending(), QStringList{"C.CR3"});
        QCOMPARE(shownApart(), QStringList{"C.CR3"});
        // The count of the file kept is added where there is room for it.
        QVERIFY(QStringList({"2个CR3文件删除完成，\r如果希望恢复，\r请到回收站恢复!",
                             "2个CR3文件删除完成，\r如果希望恢复，\r请到回收站恢复!"
                             "\r其中1个拍摄时就没有JPG，保留"})
                    .contains(label1->caption()));
        QCOMPARE(statusHue(), RemovalHue);
    }
}

// A line typed for a file that was not listed (its JPG is there) is looked
// at as the listed ones are.
void TestUnit1::typedLineLookedAt()
{
    const QByteArray cr3 = readAll(QFINDTESTDATA("data/Canon-R6-pruned.CR3"));
    makeShoot({"E.JPG"}, {});
    writeAll(m_shoot + "/RAW/E.CR3", cr3);
    writeAll(m_shoot + "/RAW/F.CR3", withCanonRecordMode(cr3, 13));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR3\n");
    scan();
    QCOMPARE(pending(), QStringList{"F.CR3"});
    QTest::qWait(300); // the looks behind the list end: none was shot without a JPG
    QCOMPARE(shownApart(), QStringList{});
    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo(), Qt::Key_Return);
    QTest::keyClicks(memo(), QStringLiteral("E.CR3"));
    QTRY_COMPARE(shownApart(), QStringList{"E.CR3"});
    QCOMPARE(pending(), (QStringList{"F.CR3", "E.CR3"}));
}

void TestUnit1::emptyPendingListMakesNoRequest()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    scan();
    QVERIFY(child<QPushButton>("Button2")->isEnabled());
    removeNow();
    QVERIFY(m_form->requests.isEmpty());
    QVERIFY(m_dialogs.summaries.isEmpty());
    QCOMPARE(pending(), QStringList{});
    // Nothing went to the trash, so nothing says it did.
    QCOMPARE(child<TLabel>("Label1")->caption(), QString("待删列表是空的，\r没有文件移到回收站。"));
    QCOMPARE(statusHue(), RemovalHue);
}

// ----------------------------------------------------------------- settings

void TestUnit1::firstStart_data()
{
    QTest::addColumn<bool>("picturesFolder"); // whether the home has its Pictures folder
    QTest::newRow("the Pictures folder") << true;
    QTest::newRow("no Pictures folder: the home") << false;
}

void TestUnit1::firstStart()
{
    QFETCH(bool, picturesFolder);
    const QString home = QDir(m_home->path()).canonicalPath();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    const QString pictures = home + "/图片";
    QVERIFY(QDir().mkpath(home + "/.config"));
    writeAll(home + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/图片\"\n");
    if (picturesFolder)
        QVERIFY(QDir().mkpath(pictures));
    const QString opened = picturesFolder ? pictures : home;
    makeForm();
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(readAll(m_ini), "[Setting]\npath1=" + QFile::encodeName(opened) + "\nFileType1=CR2\n");
    // The type written is the type chosen, so the first scan looks for CR2.
    QCOMPARE(FileType, QString("CR2"));
    QVERIFY(child<QRadioButton>("RadioButton1")->isChecked());
    for (const char *radio : {"RadioButton2", "RadioButton3", "RadioButton4"})
        QVERIFY(!child<QRadioButton>(radio)->isChecked());
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), opened);
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::settingsSavedByAWindowsEditor_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-16 LE") << "UTF-16LE";
    QTest::newRow("UTF-16 BE") << "UTF-16BE";
    QTest::newRow("UTF-8 with a mark") << "UTF-8";
}

// Notepad saves "Unicode" as UTF-16 with a mark: read, and written back so.
void TestUnit1::settingsSavedByAWindowsEditor()
{
    QFETCH(QString, encoding);
    makeShoot({"IMG_1.JPG"}, {"IMG_1.PEF", "IMG_2.PEF"});
    QVERIFY(QDir().mkpath(m_shoot + "/sub/deeper"));
    auto encoded = [&](const QString &text) {
        QStringEncoder encoder(encoding.toLatin1().constData(), QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    writeAll(m_ini, encoded("[Setting]\r\npath1=" + m_shoot + "\r\nFileType1=PEF\r\n"));
    makeForm();
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    QCOMPARE(folders->directory(), m_shoot);
    QVERIFY(child<QRadioButton>("RadioButton3")->isChecked());
    openFolder(m_shoot + "/sub");
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {},
                      folders->visualItemRect(folders->item(folders->count() - 1)).center());
    QCOMPARE(readAll(m_ini),
             encoded("[Setting]\r\npath1=" + m_shoot + "/sub\r\nFileType1=PEF\r\n"));
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::settingsNotUnderstood_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray garbage;
    for (int i = 0; i < 512; ++i)
        garbage.append(char((i * 37) & 0xFF));
    QTest::newRow("binary garbage") << garbage;
    // UTF-16 that lost its mark: every other byte a NUL.
    QTest::newRow("UTF-16 without its mark") << QByteArray("[\0S\0e\0t\0t\0i\0n\0g\0]\0\n\0", 20);
    QTest::newRow("larger than any settings file") << QByteArray(2 << 20, 'x');
}

// Nothing can be taken from it: the run starts as a first one, the file is
// left exactly as it was, and the user is told why nothing is remembered.
void TestUnit1::settingsNotUnderstood()
{
    QFETCH(QByteArray, content);
    const QString home = QDir(m_home->path()).canonicalPath();
    writeAll(m_ini, content);
    makeForm();
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), home);
    QCOMPARE(FileType, QString("CR2"));
    QVERIFY(child<QRadioButton>("RadioButton1")->isChecked());
    QVERIFY(m_errors.messages.size() >= 1);
    QVERIFY2(m_errors.messages.first().contains(QDir::toNativeSeparators(m_ini)) ||
                 m_errors.messages.first().contains("Vantorel.ini"),
             qPrintable(m_errors.messages.first()));
    QCOMPARE(readAll(m_ini), content);
}

void TestUnit1::secondStartRestores()
{
    makeShoot({"IMG_1.JPG"}, {"IMG_1.PEF", "IMG_2.PEF"});
    QVERIFY(QDir().mkpath(m_shoot + "/sub"));
    makeForm();
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    openFolder(m_shoot);
    child<QRadioButton>("RadioButton3")->click();
    // A click in the folder list saves the folder open at that moment.
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {},
                      folders->visualItemRect(folders->item(folders->count() - 1)).center());
    m_form.reset();
    FileType.clear();
    QCOMPARE(readAll(m_ini),
             "[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=PEF\n");

    makeForm();
    QVERIFY(child<QRadioButton>("RadioButton3")->isChecked());
    QCOMPARE(FileType, QString("PEF"));
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), m_shoot);
    scan();
    QCOMPARE(pending(), QStringList{"IMG_2.PEF"});
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::handEditedType_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("DNG") << "DNG";
    QTest::newRow("cr2") << "cr2";
}

void TestUnit1::handEditedType()
{
    QFETCH(QString, token);
    makeShoot({"a.JPG"}, {"a.DNG", "b.dng", "c.CR2", "d.cr2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=" + token.toUtf8() +
             "\n");
    for (const char *radio : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
        QVERIFY(!child<QRadioButton>(radio)->isChecked());
    // Any other type shows as the fifth choice.
    QVERIFY(child<QRadioButton>("RadioButton5")->isChecked());
    QCOMPARE(child<QComboBox>("ComboBox1")->currentText(), token);
    QCOMPARE(FileType, token);
    scan();
    const QStringList expected =
        token == "DNG" ? QStringList{"b.DNG"} : QStringList{"c.cr2", "d.cr2"};
    QCOMPARE(pending(), expected);
}

void TestUnit1::otherTypeChoice_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("CR3") << "CR3" << true;
    QTest::newRow("3FR") << "3FR" << true;
    QTest::newRow("a wildcard") << "C?2" << false;
    QTest::newRow("too long") << "ABCDEFGHI" << false;
    QTest::newRow("a dot") << ".RAF" << false;
}

void TestUnit1::otherTypeChoice()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    makeShoot({}, {"a.CR3", "b.3FR"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=NEF\n");
    auto *other = child<QRadioButton>("RadioButton5");
    auto *types = child<QComboBox>("ComboBox1");
    QVERIFY(types->findText("CR3") >= 0 && types->findText("DNG") >= 0);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, other->height() / 2));
    QVERIFY(other->isChecked());
    types->lineEdit()->selectAll();
    QTest::keyClicks(types->lineEdit(), typed);
    QTest::keyClick(types->lineEdit(), Qt::Key_Return);
    const QString expected = taken ? typed : QString(types->itemText(0));
    QCOMPARE(FileType, expected);
    // What shows chosen is the type in use.
    QCOMPARE(types->currentText(), expected);
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "FileType1", {}), expected);
    QCOMPARE(m_errors.messages.size(), taken ? 0 : 1);
    if (!taken)
        QVERIFY2(m_errors.messages[0].contains(typed), qPrintable(m_errors.messages[0]));
    // The four keep their place and token.
    QTest::mouseClick(child<QRadioButton>("RadioButton1"), Qt::LeftButton, {}, QPoint(5, 8));
    QCOMPARE(FileType, QString("CR2"));
    QVERIFY(!other->isChecked());
}

void TestUnit1::rememberedFolderGone()
{
    // The card is not in: its nearest existing parent opens, without a word,
    // and path1 keeps the shoot for the next start.
    const QByteArray settings = "[Setting]\npath1=" + QFile::encodeName(m_dir->path()) +
                                "/card/DCIM/100CANON\nFileType1=NEF\n";
    makeForm(settings);
    QVERIFY(m_errors.messages.isEmpty());
    QVERIFY(m_form->isVisible());
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(),
             QDir(m_dir->path()).absolutePath());
    QVERIFY(child<QRadioButton>("RadioButton2")->isChecked());
    QCOMPARE(readAll(m_ini), settings);
}

void TestUnit1::startListsItsFolderOnce_data()
{
    QTest::addColumn<QString>("opening"); // the remembered folder, one gone, one given
    QTest::newRow("the remembered folder") << "remembered";
    QTest::newRow("the parent of a remembered folder gone") << "gone";
    QTest::newRow("a folder given on the command line") << "given";
}

// A shoot folder on a card or share is slow to read: at the start the folder
// list and the file list show the folder opened from one read of it, and a
// folder given in the remembered one's place is the only one read.
void TestUnit1::startListsItsFolderOnce()
{
    QFETCH(QString, opening);
    if (!ListingCount::available())
        QSKIP("the listing counter is not preloaded (run through CTest)");
    QStringList jpgs;
    for (int i = 1; i <= 300; ++i)
        jpgs.append(QStringLiteral("IMG_%1.JPG").arg(i));
    makeShoot(jpgs, {"IMG_1.CR2"});
    const QString given = QDir(m_dir->path()).canonicalPath() + "/given";
    QVERIFY(QDir().mkpath(given + "/RAW"));
    for (int i = 1; i <= 5; ++i)
        writeAll(given + QStringLiteral("/DSC_%1.JPG").arg(i), "jpg");
    const QString remembered = opening == "gone" ? m_shoot + "/gone" : m_shoot;
    writeAll(m_ini, "[Setting]\npath1=" + QFile::encodeName(remembered) + "\nFileType1=CR2\n");

    const ListingCount listings;
    m_form = std::make_unique<RecordingForm>(TForm1Services{&m_errors, &m_dialogs, m_ini});
    if (opening == "given")
        m_form->openGivenFolder(QFile::encodeName(given));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(jobsEnded());
    QCoreApplication::processEvents();
    QVERIFY(jobsEnded());

    const QString opened = opening == "given" ? given : m_shoot;
    auto *folders = child<DirectoryListBox>("DirectoryListBox1");
    QCOMPARE(folders->directory(), opened);
    QCOMPARE(folders->item(folders->count() - 1)->text(), QString("RAW"));
    QCOMPARE(child<FileListBox>("FileListBox1")->items().size(), opening == "given" ? 5 : 300);
    QCOMPARE(listings.of(opened), 1L);
    if (opening == "given")
        QCOMPARE(listings.of(m_shoot), 0L);
    QVERIFY(m_errors.messages.isEmpty());
}

// Any mount or unmount on the machine asks whether the folder shown is still
// there: it is, and is not read again to say so.
void TestUnit1::mountChangeLeavesTheFolderUnread()
{
    if (!ListingCount::available())
        QSKIP("the listing counter is not preloaded (run through CTest)");
    makeShoot({"IMG_1.JPG", "IMG_2.JPG"}, {"IMG_1.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    const ListingCount listings;
    emit drives->mountsChanged();
    QVERIFY(jobsEnded());
    QCOMPARE(listings.of(m_shoot), 0L);
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), m_shoot);
    QCOMPARE(child<FileListBox>("FileListBox1")->items(), (QStringList{"IMG_1.JPG", "IMG_2.JPG"}));

    // Gone, it is left for what is left of its path, read then.
    QProcess::execute("rm", {"-rf", m_shoot});
    emit drives->mountsChanged();
    QVERIFY(jobsEnded());
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(),
             QDir(m_dir->path()).canonicalPath());
    QCOMPARE(listings.of(m_dir->path()), 1L);
    QVERIFY(m_errors.messages.isEmpty());
}

void TestUnit1::openedFolderIsRemembered_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("folder"); // opened beside "shoot", "婚礼" and " shoot"
    QTest::newRow("double click") << "double click"
                                  << "2024-05-18 婚礼 外拍";
    QTest::newRow("Enter") << "enter"
                           << "2024-05-18 婚礼 外拍";
    // Blanks at a name's edges are part of the name: the next start opens
    // this folder, not the one without them.
    QTest::newRow("a blank at the end") << "enter"
                                        << "shoot ";
    QTest::newRow("an ideographic space at the end") << "enter"
                                                     << "婚礼\u3000";
    QTest::newRow("a blank at the start") << "double click"
                                          << " shoot";
}

void TestUnit1::openedFolderIsRemembered()
{
    QFETCH(QString, how);
    QFETCH(QString, folder);
    for (const QString &name : {folder, QString("shoot"), QString("婚礼"), QString(" shoot")})
        QVERIFY(QDir().mkpath(m_dir->path() + "/" + name));
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_dir->path()) + "\nFileType1=CR2\n");
    auto *list = child<DirectoryListBox>("DirectoryListBox1");
    const QString shown = displayName(folder.toUtf8()); // a space drawn as a blank is escaped
    int row = -1;
    for (int i = 0; i < list->count(); ++i) {
        if (list->rowPath(i).endsWith("/" + shown))
            row = i;
    }
    QVERIFY(row >= 0);
    scan();
    if (how == "enter") {
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QVERIFY(jobsEnded());
    const QString opened = QDir(m_dir->path()).absolutePath() + "/" + shown;
    QCOMPARE(list->directory(), opened);
    QCOMPARE(IniFile(m_ini).ReadString("Setting", "path1", QString()), opened);
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());

    makeForm(QByteArray()); // the next start, from the file as written
    QCOMPARE(child<DirectoryListBox>("DirectoryListBox1")->directory(), opened);
}

void TestUnit1::settingsFallBackToTheUser_data()
{
    QTest::addColumn<bool>("userWritable");
    QTest::newRow("per-user file") << true;
    QTest::newRow("neither can be written") << false;
}

void TestUnit1::settingsFallBackToTheUser()
{
    // The program installed read-only: its folder is a read-only mount here.
    QFETCH(bool, userWritable);
    const QString program = m_dir->path() + "/bin";
    QVERIFY(QDir().mkpath(program));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", program}) != 0)
        QSKIP("mounting a tmpfs is not allowed here");
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", program}); });
    makeShoot({}, {"a.CR2"});
    const QByteArray beside =
        "[Setting]\n; kept note\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=PEF\n";
    writeAll(program + "/Vantorel.ini", beside);
    QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", program}), 0);
    const QString config = userWritable ? m_home->path() + "/config" : program + "/config";
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    m_ini = program + "/Vantorel.ini";

    makeForm(); // reads the file beside the program
    QVERIFY(child<QRadioButton>("RadioButton3")->isChecked());
    QTest::mouseClick(child<QRadioButton>("RadioButton4"), Qt::LeftButton, {}, QPoint(5, 8));
    QTest::mouseClick(child<QWidget>("Label1"), Qt::LeftButton);
    QCOMPARE(readAll(m_ini), beside);
    const QString user = config + "/Vantorel/Vantorel.ini";
    if (!userWritable) {
        // Told once, however many clicks.
        // Why, in the window's words; the system's own text in brackets after.
        QCOMPARE(m_errors.messages.size(), 1);
        QVERIFY2(m_errors.messages[0].startsWith("无法写入设置文件 " + user + "：卷是只读的"),
                 qPrintable(m_errors.messages[0]));
        return;
    }
    QVERIFY(m_errors.messages.isEmpty());
    QCOMPARE(readAll(user),
             "[Setting]\n; kept note\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=ARW\n");
    // The next start reads the per-user file.
    FileType.clear();
    makeForm();
    QVERIFY(child<QRadioButton>("RadioButton4")->isChecked());
}

void TestUnit1::refusedSettingsWrite_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("type choice") << "type";
    QTest::newRow("folder click") << "click";
}

void TestUnit1::refusedSettingsWrite()
{
    QFETCH(QString, action);
    makeShoot({}, {"a.CR2"});
    makeForm("[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    // Tests run as root: turn the settings file into a folder, and the per-user
    // folder into a file, to make every write fail.
    QVERIFY(QFile::remove(m_ini));
    QVERIFY(QDir().mkdir(m_ini));
    writeAll(m_dir->path() + "/config", "not a folder");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path() + "/config"));
    auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    const QString user = m_dir->path() + "/config/Vantorel/Vantorel.ini";
    scan();
    QVERIFY(child<QPushButton>("Button2")->isEnabled());
    if (action == "type")
        QTest::mouseClick(child<QRadioButton>("RadioButton4"), Qt::LeftButton);
    else
        QTest::mouseClick(child<QWidget>("Label1"), Qt::LeftButton);
    QCOMPARE(m_errors.messages.size(), 1);
    QVERIFY2(m_errors.messages[0].startsWith("无法写入设置文件 " + user + "：不是文件夹（"),
             qPrintable(m_errors.messages[0]));
    // Told once a run: further clicks would only repeat it.
    QTest::mouseClick(child<QWidget>("Label1"), Qt::LeftButton);
    QCOMPARE(m_errors.messages.size(), 1);
    // Only the saving is lost: the rest of the handler still happens.
    QVERIFY(!child<QPushButton>("Button2")->isEnabled());
    QCOMPARE(FileType, action == "type" ? QString("ARW") : QString("CR2"));
}

QTEST_MAIN(TestUnit1)
#include "tst_unit1.moc"
