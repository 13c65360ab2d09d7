// SPDX-License-Identifier: GPL-3.0-or-later
#include "language.h"
#include "messages.h"
#include "services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <pwd.h>
#include <unistd.h>

// Checks the wording functions against literal Chinese and English text, and the real dialogs by
// answering them with keys and clicks. Each table-driven test takes its rows from the slot of the
// same name ending in _data. For a modal box the order matters: a test first gives whenModal an
// inspector, then makes the call that opens the box, then waits in the event loop for m_inspected
// and, where it passes a callback, for that to run. The inspector copies what it saw into the
// test's locals, to be compared after the wait. Rows that depend on language or locale hold a
// SpokenLanguage, which puts both back when the row ends.
Q_DECLARE_METATYPE(NotMoved)
Q_DECLARE_METATYPE(Volume)

namespace
{

// The window in the language of a row, and the desktop's locale of the row
// as Qt's default; both as before once the row is done.
struct SpokenLanguage {
    // Must be held in a named local until the last comparison: a temporary would be destroyed at
    // the end of its own statement, and the wording would be asked for in the wrong language.
    SpokenLanguage(bool english, const QLocale &desktop)
    {
        // Changes what a default-constructed QLocale gives, so wording that formats numbers
        // through it would betray itself: a German default writes 57,0 and 1.300 where the
        // window's texts have 57.0 and 1,300.
        QLocale::setDefault(desktop);
        // Without this step no translator is installed and the texts stay in Chinese, the language
        // of the sources.
        if (english)
            QVERIFY(installTranslation(*QCoreApplication::instance(), {"en-US", "en"}));
    }
    // Runs also when a failed comparison returns early from the test, so no row leaves its
    // language or locale to the next one.
    ~SpokenLanguage()
    {
        // Finds the translators as children of the application, so it reaches only those that have
        // it as their parent. The list is a copy of the pointers, which lets the loop delete the
        // children as it goes.
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        // Back to the C locale that initTestCase sets, a fixed value rather than a remembered one,
        // so these objects must not be nested.
        QLocale::setDefault(QLocale::c());
    }
};

} // namespace

// The real dialogs, answered with the keyboard once they are up.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // The desktop's locale must not show in the window's numbers; the C
    // locale's are the window's nearly, so rows that want another say so.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void confirmation_data();
    void confirmation();
    void reportNamesEveryFile();
    void reportGroupsReasons_data();
    void reportGroupsReasons();
    void reportWrapsLongReasons();
    void volumeTrashKeepsTakingSpace_data();
    void volumeTrashKeepsTakingSpace();
    void errorWording_data();
    void errorWording();
    void failureWordingNamesThePlace();
    void humanSizes_data();
    void humanSizes();
    void numbersInTheWindowsLanguage_data();
    void numbersInTheWindowsLanguage();
    void volumeRows_data();
    void volumeRows();
    void rowsCutToFit_data();
    void rowsCutToFit();
    void boxesShowNamesAsText();
    void errorsOneAtATime();
    void progressOfTheMoves();
    void undoReport_data();
    void undoReport();

private:
    // Runs `inspect` on the modal dialog the next call leaves open, from the
    // event loop once the call is back; m_inspected says it has run.
    void whenModal(std::function<void(QWidget *)> inspect)
    {
        // Reset for each dialog: a test that inspects two boxes would otherwise pass its second
        // wait at once, on the first one's result.
        m_inspected = false;
        // The timer fires only when the event loop next runs, which is in the caller's QTRY_ wait.
        // The inspectors hold references to the test's locals, so a test must wait for m_inspected
        // before it returns. With no modal dialog up, the check below leaves the lambda early, the
        // flag stays false and the caller's wait fails too.
        QTimer::singleShot(0, this, [this, inspect] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            inspect(dialog);
            m_inspected = true;
        });
    }
    bool m_inspected = false;
};

// Each row asks about three files; rawOnly says how many of those were shot without a JPG. The
// rows pin down which button Enter takes: yes in the plain case, no where every file is orphaned,
// where a JPG is still there, or where all three are shot without one.
void TestDialogs::confirmation_data()
{
    // 0 in the row that presses a button by its caption; the test then sends no key.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("press"); // a button pressed by its caption instead of a key
    QTest::addColumn<bool>("noTwins");
    QTest::addColumn<int>("withTwin");
    QTest::addColumn<int>("rawOnly");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("buttons");
    // Captions are listed in code point order, since the test sorts what it finds: 否 is U+5426, 是
    // U+662F and 连 U+8FDE.
    const QStringList yesNo{QStringLiteral("否"), QStringLiteral("是")};
    // The answers travel through the table as plain ints, so the column needs no type of its own,
    // and the test casts the real answer the same way.
    const int no = int(RemovalAnswer::No), yes = int(RemovalAnswer::Yes),
              also = int(RemovalAnswer::AlsoRawOnly);
    QTest::newRow("Enter confirms")
        << int(Qt::Key_Return) << QString() << false << 0 << 0 << yes << yesNo;
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << QString() << false << 0 << 0 << no
                                 << yesNo;
    QTest::newRow("every file orphaned: Enter says no")
        << int(Qt::Key_Return) << QString() << true << 0 << 0 << no << yesNo;
    QTest::newRow("typed files whose JPG is there: Enter says no")
        << int(Qt::Key_Return) << QString() << false << 2 << 0 << no << yesNo;
    const QStringList withAlso{QStringLiteral("否"), QStringLiteral("是"),
                               QStringLiteral("连这 1 个也删除")};
    QTest::newRow("one shot without a JPG: Enter moves the others")
        << int(Qt::Key_Return) << QString() << false << 0 << 1 << yes << withAlso;
    QTest::newRow("one shot without a JPG: its own button moves it too")
        << 0 << QStringLiteral("连这 1 个也删除") << false << 0 << 1 << also << withAlso;
    QTest::newRow("one shot without a JPG: Esc moves nothing")
        << int(Qt::Key_Escape) << QString() << false << 0 << 1 << no << withAlso;
    // With all three files shot without a JPG there is nothing else to move, so the plain yes is
    // gone and two buttons remain: keep them all, or move these too.
    QTest::newRow("all shot without a JPG: Enter keeps them")
        << int(Qt::Key_Return) << QString() << false << 0 << 3 << no
        << QStringList{QStringLiteral("否，都保留"), QStringLiteral("连这 3 个也删除")};
}

// Opens the confirmation with three files of 1 MiB each and checks the answer, the words and the
// buttons. The answer has to come through the callback, as the call itself returns while the box
// is still open.
void TestDialogs::confirmation()
{
    QFETCH(int, key);
    QFETCH(QString, press);
    QFETCH(bool, noTwins);
    QFETCH(int, withTwin);
    QFETCH(int, rawOnly);
    QFETCH(int, answer);
    QFETCH(QStringList, buttons);
    QWidget window;
    QtRemovalDialogs dialogs(&window);
    QString shown;
    QStringList shownButtons;
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        shown = box->text();
        // The loop goes on after a click, so the captions that follow the pressed button are
        // recorded as well and the full set can be compared.
        for (QAbstractButton *button : box->buttons()) {
            shownButtons.append(button->text());
            if (button->text() == press)
                button->click();
        }
        // Sent to the box and not to a button, so that Enter reaches whichever button the dialog
        // made its default, and Esc whichever stands for leaving.
        if (press.isEmpty())
            QTest::keyClick(box, Qt::Key(key));
    });
    // Three files, no sidecar files and 3 MiB in all, bound for the home trash. The files shot
    // without a JPG are part of these three, not added to them.
    RemovalSummary summary{3,
                           0,
                           3 * 1024 * 1024,
                           {TrashDestination{true, "/home/me/.local/share/Trash", {}}},
                           noTwins,
                           withTwin};
    summary.rawOnlyCount = rawOnly;
    // One MiB for each such file, so the size the question names must shrink with the count: with
    // one of them, two files and 2 MiB are left.
    summary.rawOnlyBytes = rawOnly * 1024 * 1024;
    std::optional<RemovalAnswer> answered;
    dialogs.confirmRemoval(summary, [&](RemovalAnswer given) { answered = given; });
    // Shown and left to the window's event loop: the call is back before the answer.
    QVERIFY(!answered);
    // The box is already up when the call returns, before the event loop has run; the inspector's
    // timer depends on that.
    QVERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    QTRY_VERIFY(m_inspected);
    QTRY_VERIFY(answered);
    QCOMPARE(int(*answered), answer);
    QCOMPARE(shown.contains(QStringLiteral("其中 2 个文件的JPG还在")), withTwin == 2);
    // The question counts the culled files only; those shot without a JPG are told apart.
    if (rawOnly < 3) {
        // With rawOnly at 1 the question has to speak of 3 - 1 = 2 files; with 0, of all 3.
        const QString culled = QStringLiteral("这 %1 个文件").arg(3 - rawOnly);
        QVERIFY2(shown.contains(culled), qPrintable(shown));
        // Sizes are decimal: 2 MiB is 2,097,152 bytes and reads 2.1 MB, 3 MiB is 3,145,728 bytes
        // and reads 3.1 MB. Seeing 3.1 MB with rawOnly at 1 would mean the kept file was counted
        // in.
        QVERIFY2(shown.contains(rawOnly ? QStringLiteral("2.1 MB") : QStringLiteral("3.1 MB")),
                 qPrintable(shown));
    } else {
        // When all three were shot without a JPG the question is about them, so the sentence that
        // sets them apart from the others must be missing, as the checks below confirm.
        QVERIFY2(shown.contains(QStringLiteral("列出的 3 个RAW文件拍摄时就没有JPG")),
                 qPrintable(shown));
    }
    QCOMPARE(shown.contains(QStringLiteral("另有 1 个RAW文件拍摄时就没有JPG")), rawOnly == 1);
    QCOMPARE(shown.contains(QStringLiteral("另有")), rawOnly > 0 && rawOnly < 3); // told once
    QVERIFY2(shown.contains(QStringLiteral("/home/me/.local/share/Trash")), qPrintable(shown));
    // Which buttons there are is checked, not their order, which a box may arrange by the
    // conventions of the platform.
    shownButtons.sort();
    QCOMPARE(shownButtons, buttons);
}

// Three hundred files share one reason and one more has its own, so the report must both group and
// single out, and must leave no name out however long the list gets.
void TestDialogs::reportNamesEveryFile()
{
    QWidget window;
    QtRemovalDialogs dialogs(&window);
    QList<NotMoved> notMoved;
    for (int i = 0; i < 300; ++i)
        notMoved.append({QStringLiteral("IMG_%1.CR2").arg(i), QStringLiteral("文件已不存在")});
    notMoved.append({QStringLiteral("IMG_300.CR2"), QStringLiteral("没有权限")});
    QString listed, heading;
    whenModal([&](QWidget *dialog) {
        auto *list = dialog->findChild<QPlainTextEdit *>(QStringLiteral("notMovedList"));
        QVERIFY(list);
        listed = list->toPlainText();
        // The labels are joined in the order findChildren gives them. The check on how the heading
        // starts therefore needs the heading's label to come before other labels that have text.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            heading += label->text();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    bool closed = false;
    dialogs.reportNotMoved(2000, notMoved, [&] { closed = true; });
    // The callback tells that the user has closed the report, so it must not have run while the
    // box is only just open.
    QVERIFY(!closed);
    QTRY_VERIFY(m_inspected);
    QTRY_VERIFY(closed);
    // What went first, then the reason once with every file it kept.
    QVERIFY2(heading.startsWith(QStringLiteral("2,000 个文件已移到回收站。")), qPrintable(heading));
    QVERIFY(heading.contains(QStringLiteral("有 301 个文件没有移到回收站")));
    // One line for the shared reason, 300 for its files and one for the single file with its
    // reason: 302. A cut list or a trailing line break would change the number.
    QCOMPARE(listed.split(u'\n').size(), 302);
    QCOMPARE(listed.count(QStringLiteral("文件已不存在")), 1);
    QVERIFY(listed.contains(QStringLiteral("文件已不存在：300个文件没有移动")));
    QVERIFY(listed.contains(QStringLiteral("「IMG_299.CR2」")));
    QVERIFY(listed.contains(QStringLiteral("「IMG_300.CR2」：没有权限")));
}

// A reason with one file takes a single line, the name first. A reason with several takes a line
// with their count, then each name indented on its own line.
void TestDialogs::reportGroupsReasons_data()
{
    QTest::addColumn<QList<NotMoved>>("notMoved");
    QTest::addColumn<QString>("text");
    const QString gone = QStringLiteral("文件已不存在");
    const QString pulled = QStringLiteral("存储卡被拔出");
    QTest::newRow("one file") << QList<NotMoved>{{"A.CR2", gone}} << "「A.CR2」：文件已不存在";
    QTest::newRow("one reason, in the list's order")
        << QList<NotMoved>{{"B.CR2", gone}, {"A.CR2", gone}}
        << "文件已不存在：2个文件没有移动\n    「B.CR2」\n    「A.CR2」";
    // C.CR2 joins A.CR2 under the reason that came first, ahead of B.CR2, although B came before C
    // in the list.
    QTest::newRow("reasons in order of first use, files kept together")
        << QList<NotMoved>{{"A.CR2", pulled}, {"B.CR2", gone}, {"C.CR2", pulled}}
        << "存储卡被拔出：2个文件没有移动\n    「A.CR2」\n    「C.CR2」\n「B.CR2」：文件已不存在";
    QList<NotMoved> many;
    for (int i = 0; i < 1300; ++i)
        many.append({QStringLiteral("IMG_%1.CR2").arg(i), pulled});
    // An empty text stands for a list too long to write out; the test then checks its shape
    // instead.
    QTest::newRow("thousands") << many << "";
}

void TestDialogs::reportGroupsReasons()
{
    QFETCH(QList<NotMoved>, notMoved);
    QFETCH(QString, text);
    const QString list = notMovedList(notMoved);
    if (!text.isEmpty()) {
        QCOMPARE(list, text);
        return;
    }
    // 1300 is past a thousand, so the group separator must show in the count.
    QVERIFY(list.startsWith(QStringLiteral("存储卡被拔出：1,300个文件没有移动\n")));
    QCOMPARE(list.count(QStringLiteral("存储卡被拔出")), 1);
    // One line for the reason and 1,300 names make 1,301 lines, which is 1,300 breaks with none at
    // the end.
    QCOMPARE(list.count(u'\n'), 1300);
}

// A reason is read whole, however long: the lines wrap and nothing needs
// scrolling sideways.
void TestDialogs::reportWrapsLongReasons()
{
    QWidget window;
    QtRemovalDialogs dialogs(&window);
    // Two full wordings joined by a comma, to get a line longer than the list is wide. Shorter
    // text could fit on one line and the check for wrapping would fail.
    const QString reason = describeFailure(Failure{Problem::Changed, 0, {}, -1}) +
                           QStringLiteral("，") +
                           describeFailure(Failure{Problem::VolumeGone, 0, {}, -1});
    // Starts at a value no scroll bar maximum here would have, so a measurement that never
    // happened cannot pass for 0.
    int sideways = -1;
    int blocks = 0, lines = 0;
    whenModal([&](QWidget *dialog) {
        auto *list = dialog->findChild<QPlainTextEdit *>(QStringLiteral("notMovedList"));
        QVERIFY(list);
        // Measured while the dialog is up, as wrapping depends on the width the list has there. A
        // maximum of 0 means there is nothing to scroll to.
        sideways = list->horizontalScrollBar()->maximum();
        // Blocks are paragraphs and lines are what wrapping makes of them: one block with more
        // than one line shows that the text was wrapped by the list and not broken by hand.
        blocks = list->document()->blockCount();
        lines = list->document()->lineCount();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // An empty callback is passed here, so the report has to close without one; only m_inspected
    // tells when the inspector is done.
    dialogs.reportNotMoved(0, {{QStringLiteral("IMG_0001.CR2"), reason}}, {});
    QTRY_VERIFY(m_inspected);
    QCOMPARE(sideways, 0);
    QCOMPARE(blocks, 1);
    QVERIFY2(lines > 1, qPrintable(QString::number(lines)));
}

void TestDialogs::volumeTrashKeepsTakingSpace_data()
{
    QTest::addColumn<bool>("home");
    QTest::addColumn<bool>("warned");
    QTest::newRow("home trash") << true << false;
    QTest::newRow("a card's trash") << false << true;
}

void TestDialogs::volumeTrashKeepsTakingSpace()
{
    QFETCH(bool, home);
    QFETCH(bool, warned);
    // The last field is the folder the volume is mounted on, empty for the home trash. The wording
    // for a card names this folder, not the trash folder inside it.
    const TrashDestination destination =
        home
            ? TrashDestination{true, "/home/me/.local/share/Trash", {}}
            : TrashDestination{false, "/media/me/EOS_DIGITAL/.Trash-1000", "/media/me/EOS_DIGITAL"};
    const QString text = confirmationText(RemovalSummary{2, 0, 2048, {destination}});
    QVERIFY2(text.contains(home ? QStringLiteral("主目录的回收站 /home/me/.local/share/Trash")
                                : QStringLiteral("卷 /media/me/EOS_DIGITAL 的回收站")),
             qPrintable(text));
    // Files moved to a card's own trash stay on that card, so the question has to say that no room
    // is won there. The home trash row must not carry that sentence.
    QCOMPARE(text.contains(QStringLiteral("会继续占用这个卷的空间")), warned);
}

void TestDialogs::errorWording_data()
{
    QTest::addColumn<int>("error");
    // The user id of the file's owner, or -1 where no owner is told.
    QTest::addColumn<qint64>("owner");
    QTest::addColumn<QString>("words");
    QTest::newRow("read-only card") << EROFS << qint64(-1) << "写保护";
    QTest::newRow("full card") << ENOSPC << qint64(-1) << "空间已满";
    QTest::newRow("quota") << EDQUOT << qint64(-1) << "配额";
    // Another user than the one running the test, root or not.
    const uid_t other = getuid() == 0 ? 65534 : 0;
    // Null where the system has no account for the id; the expected text then falls back to the
    // bare number.
    const passwd *entry = getpwuid(other);
    QTest::newRow("another user's")
        << EACCES << qint64(other)
        << QStringLiteral("没有权限（属于用户 %1）")
               .arg(entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(other));
    QTest::newRow("not permitted, ours") << EPERM << qint64(getuid()) << "没有权限（";
    QTest::newRow("name or path too long") << ENAMETOOLONG << qint64(-1) << "文件名或路径太长";
    QTest::newRow("card pulled") << EIO << qint64(-1) << "已拔出";
    QTest::newRow("a link in the way") << ELOOP << qint64(-1) << "符号链接";
    QTest::newRow("anything else") << EOVERFLOW << qint64(-1) << "系统错误";
}

void TestDialogs::errorWording()
{
    QFETCH(int, error);
    QFETCH(qint64, owner);
    QFETCH(QString, words);
    // Each text must hold the row's words, start in Chinese and end with the system's own message
    // in full-width brackets.
    const QString text = describeError(error, owner);
    QVERIFY2(text.contains(words), qPrintable(text));
    QVERIFY2(text.at(0).unicode() >= 0x3000, qPrintable(text)); // Chinese comes first
    // The system's words only ever follow, in brackets.
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    QVERIFY2(text.endsWith(QStringLiteral("（%1）").arg(system)), qPrintable(text));
}

void TestDialogs::failureWordingNamesThePlace()
{
    // The wording has to give both the place and the cause: the path passed in, and 写保护 for EROFS.
    const Failure readOnly{Problem::NoVolumeTrash, EROFS, "/media/me/CARD", -1};
    const QString text = describeFailure(readOnly);
    QVERIFY2(text.contains(QStringLiteral("/media/me/CARD")) &&
                 text.contains(QStringLiteral("写保护")),
             qPrintable(text));
    // A path that is no UTF-8 is shown as the names are, never as a box.
    const Failure odd{Problem::HomeTrashUnusable, ENOTDIR, "/home/a\xff/Trash", -1};
    QVERIFY(describeFailure(odd).contains(QStringLiteral("/home/a\\xFF/Trash")));
    // The tab is spelled out as \t, and the closing bracket makes the trailing space visible.
    QCOMPARE(visibleLine(QStringLiteral("\tIMG_1.CR2 ")), QStringLiteral("「\\tIMG_1.CR2 」"));
}

void TestDialogs::humanSizes_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QLocale>("desktop");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale french(QLocale::French, QLocale::France);
    // Decimal, as GNOME Files and Dolphin's default show them.
    QTest::newRow("none") << false << german << qint64(0) << "0 字节";
    QTest::newRow("bytes") << false << german << qint64(999) << "999 字节";
    // The unit changes at 1000 and not at 1024: 999 is still told in bytes, without decimals, and
    // 1000 is 1.0 kB.
    QTest::newRow("kilobyte") << false << german << qint64(1000) << "1.0 kB";
    QTest::newRow("a JPG, German desktop") << false << german << qint64(57000) << "57.0 kB";
    QTest::newRow("a JPG, French desktop") << false << french << qint64(57000) << "57.0 kB";
    // 25.5 MiB is 26,738,688 bytes, which is 26.7 in millions.
    QTest::newRow("raw file") << false << german << qint64(25 * 1024 * 1024 + 512 * 1024)
                              << "26.7 MB";
    // The first factor is a qint64, so the whole product is worked out in 64 bits; in plain ints
    // it would overflow. It comes to 68,719,476,736 bytes, or 68.7 GB.
    QTest::newRow("a card") << false << german << qint64(64) * 1024 * 1024 * 1024 << "68.7 GB";
    QTest::newRow("English, German desktop") << true << german << qint64(57000) << "57.0 kB";
    QTest::newRow("English bytes, German desktop") << true << german << qint64(999) << "999 bytes";
    QTest::newRow("English bytes, Chinese desktop")
        << true << chinese << qint64(999) << "999 bytes";
    // The unit's word follows the window's language, not the desktop's: no translator is
    // installed, so an English desktop still reads 字节.
    QTest::newRow("Chinese bytes, English desktop")
        << false << QLocale(QLocale::English, QLocale::UnitedStates) << qint64(999) << "999 字节";
}

void TestDialogs::humanSizes()
{
    QFETCH(bool, english);
    QFETCH(QLocale, desktop);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    const SpokenLanguage language(english, desktop);
    QCOMPARE(humanSize(bytes), text);
}

// The question and the report group thousands with a comma, while the status writes 1300 without
// one; the rows hold both habits fixed whatever the desktop's locale is.
void TestDialogs::numbersInTheWindowsLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QLocale>("desktop");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("report");
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("Chinese, German desktop")
        << false << german
        << "确实要把这 1,300 个文件，另有 2,001 个附属文件（.xmp 等），共 57.0 kB，移到回收站吗？"
        << "准备删除1300个CR2文件"
        << "2,000 个文件已移到回收站。";
    QTest::newRow("English, German desktop")
        << true << german
        << "Move these 1,300 files, and 2,001 sidecar files (.xmp and others), 57.0 kB in all, "
           "to the trash?"
        << "1300 CR2 files to move"
        << "2,000";
    QTest::newRow("English, Chinese desktop")
        << true << QLocale(QLocale::Chinese, QLocale::China)
        << "Move these 1,300 files, and 2,001 sidecar files (.xmp and others), 57.0 kB in all, "
           "to the trash?"
        << "1300 CR2 files to move"
        << "2,000";
    // The desktop's locale as LANG gives it, where the test is run so.
    QTest::newRow("Chinese, the desktop's own")
        << false << QLocale::system()
        << "确实要把这 1,300 个文件，另有 2,001 个附属文件（.xmp 等），共 57.0 kB，移到回收站吗？"
        << "准备删除1300个CR2文件"
        << "2,000 个文件已移到回收站。";
}

void TestDialogs::numbersInTheWindowsLanguage()
{
    QFETCH(bool, english);
    QFETCH(QLocale, desktop);
    QFETCH(QString, question);
    QFETCH(QString, status);
    QFETCH(QString, report);
    // On a desktop that writes decimal points, right and wrong output would look alike in this
    // row, so it is skipped rather than passed without proving anything.
    if (QByteArrayView(QTest::currentDataTag()).endsWith("own") &&
        QLocale::system().decimalPoint() == u'.')
        QSKIP("the desktop's locale writes decimal points: run with LANG=de_DE.UTF-8 "
              "(tst_dialogs_german_desktop)");
    const SpokenLanguage language(english, desktop);
    // The fields are files, sidecar files, bytes and destinations, in that order, which is also
    // the order the question names them in.
    RemovalSummary summary{1300, 2001, 57000, {TrashDestination{true, "/home/me/T", {}}}};
    const QString asked = confirmationText(summary);
    QVERIFY2(asked.startsWith(question), qPrintable(asked));
    QCOMPARE(scanStatus(1300, "CR2", true, {}, false), status);
    // 2,000 files moved and one not: the heading tells the moved ones first, so the start of the
    // text is enough to check.
    const QString heading = notMovedHeading(2000, 1);
    QVERIFY2(heading.startsWith(report), qPrintable(heading));
}

void TestDialogs::volumeRows_data()
{
    QTest::addColumn<QList<Volume>>("volumes");
    QTest::addColumn<QStringList>("shown");
    const Volume root{"/", {}, false};
    QTest::newRow("a card by its label")
        << QList<Volume>{root, {"/media/photographer/EOS_DIGITAL", "EOS_DIGITAL", false}}
        << QStringList{"/", "EOS_DIGITAL"};
    QTest::newRow("the label, not the folder")
        << QList<Volume>{{"/media/me/disk", "EOS_DIGITAL", false}} << QStringList{"EOS_DIGITAL"};
    QTest::newRow("no label: the mount folder's name")
        << QList<Volume>{{"/run/media/me/CARD 2", "", false}} << QStringList{"CARD 2"};
    QTest::newRow("a blank label: the mount folder's name")
        << QList<Volume>{{"/media/me/NIKON", "   ", false}} << QStringList{"NIKON"};
    QTest::newRow("a label udev escaped")
        << QList<Volume>{{"/media/me/EOS DIGITAL", labelFromLinkName("EOS\\x20DIGITAL"), false}}
        << QStringList{"EOS DIGITAL"};
    QTest::newRow("two of one label")
        << QList<Volume>{root,
                         {"/media/me/EOS_DIGITAL", "EOS_DIGITAL", false},
                         {"/media/me/EOS_DIGITAL1", "EOS_DIGITAL", false}}
        << QStringList{"/", "EOS_DIGITAL", "EOS_DIGITAL (2)"};
    // Labels that differ only in case count as the same, yet each keeps its own letters:
    // eos_digital becomes the second. The number comes before the read-only note, as in the third.
    QTest::newRow("three, one by its folder's name, one in other letters")
        << QList<Volume>{{"/media/me/EOS_DIGITAL", "", false},
                         {"/media/me/EOS_DIGITAL1", "eos_digital", false},
                         {"/run/media/me/sdc1", "EOS_DIGITAL", true}}
        << QStringList{"EOS_DIGITAL", "eos_digital (2)", "EOS_DIGITAL (3)（只读）"};
    QTest::newRow("read-only") << QList<Volume>{{"/media/me/EOS_DIGITAL", "EOS_DIGITAL", true}}
                               << QStringList{"EOS_DIGITAL（只读）"};
    // Under /mnt the row shows the whole path, with the label added in brackets where there is
    // one, unlike the mounts under /media and /run/media, which go by label or folder name.
    QTest::newRow("an administrator's mounts by their paths")
        << QList<Volume>{root,
                         {"/mnt", "", false},
                         {"/mnt/nas", "", true},
                         {"/mnt/usb", "DATA", false}}
        << QStringList{"/", "/mnt", "/mnt/nas（只读）", "/mnt/usb  [DATA]"};
    QTest::newRow("a label like markup, as it is")
        << QList<Volume>{{"/media/me/X", "<b>EOS</b>", false}} << QStringList{"<b>EOS</b>"};
}

void TestDialogs::volumeRows()
{
    QFETCH(QList<Volume>, volumes);
    QFETCH(QStringList, shown);
    // The leading colons are needed: inside the class the plain name means this test slot, which
    // hides the function under test.
    const QList<VolumeRow> rows = ::volumeRows(volumes);
    QStringList texts;
    for (const VolumeRow &row : rows)
        texts.append(row.name + row.note);
    // Comes before the loop on purpose: once the counts agree, there is a row for each volume and
    // the shared index below stays in range for both lists.
    QCOMPARE(texts, shown);
    // The tooltip tells where each is mounted.
    for (qsizetype i = 0; i < rows.size(); ++i)
        QVERIFY2(rows[i].toolTip.startsWith(volumes[i].mountPoint), qPrintable(rows[i].toolTip));
}

void TestDialogs::rowsCutToFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isPath");
    QTest::addColumn<QString>("note");
    // The room is given as a text and measured in the test's font, so the rows need no pixel
    // numbers that would hold for one font only.
    QTest::addColumn<QString>("room"); // as wide as this text
    QTest::addColumn<QString>("begins");
    QTest::addColumn<QString>("ends");
    const QString label = "EOS_DIGITAL_CARD_FROM_THE_SECOND_BODY";
    QTest::newRow("fits whole") << "EOS_DIGITAL" << false << " (2)"
                                << "EOS_DIGITAL (2)"
                                << "EOS_DIGITAL (2)"
                                << "EOS_DIGITAL (2)";
    QTest::newRow("a long label, cut at its end") << label << false << ""
                                                  << "EOS_DIGITAL_CARD"
                                                  << "EOS_DIGITAL"
                                                  << "…";
    // The note is never shortened, since it is what tells two cards of one label apart; the name
    // gives way to make room for it and the ellipsis.
    QTest::newRow("the number kept") << label << false << " (2)"
                                     << "EOS_DIGITAL_CARD (2)"
                                     << "EOS_DIGITAL"
                                     << "… (2)";
    QTest::newRow("read-only kept") << label << false << "（只读）"
                                    << "EOS_DIGITAL_CARD（只读）"
                                    << "EOS_DIGITAL"
                                    << "…（只读）";
    // A path loses its middle, because its start tells where it is mounted and its end which
    // folder it is.
    QTest::newRow("a long path, cut in its middle")
        << "/mnt/photographer/EOS_DIGITAL_CARD_FROM_THE_SECOND_BODY" << true << ""
        << "/mnt/photographer/EOS_DIGITAL"
        << "/mnt/"
        << "BODY";
}

void TestDialogs::rowsCutToFit()
{
    QFETCH(QString, name);
    QFETCH(bool, isPath);
    QFETCH(QString, note);
    QFETCH(QString, room);
    QFETCH(QString, begins);
    QFETCH(QString, ends);
    const QFontMetrics metrics(QApplication::font());
    // The limit and the finished text are measured with the same metrics, so the comparison below
    // is exact.
    const int width = metrics.horizontalAdvance(room);
    const QString text = fittedRowText(VolumeRow{name, isPath, note, {}}, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(text) <= width, qPrintable(text));
    QVERIFY2(text.startsWith(begins) && text.endsWith(ends), qPrintable(text));
    // The ellipsis appears exactly when something was cut: only in the row that fits whole is the
    // room equal to name and note together.
    QCOMPARE(text.contains(u'…'), room != name + note);
}

// Needs only the class definition above it, so the members defined further down may follow. The
// moc include has to stay in this source file, as the class is declared here and not in a header.
QTEST_MAIN(TestDialogs)
// An error naming a folder called like markup, and a confirmation naming a
// card mounted under such a name: both boxes show the text as it is.
void TestDialogs::boxesShowNamesAsText()
{
    QWidget window;
    // Holds tags, an entity and percent escapes together, so a box that interpreted the text in
    // one of these ways would show something other than these characters.
    const QByteArray name = "<img src=\"%2Fdev%2Fzero\"><font size=7 color=red>&lt;big";
    const QString error =
        describeFailure(Failure{Problem::FolderNotOpened, ENOENT, "/media/" + name, -1});
    // The wording must pass the name on unescaped; showing it as plain text is then up to the box.
    QVERIFY(error.contains(QString::fromUtf8(name)));
    MessageBoxErrorReporter errors(&window);
    QString shown;
    // Starts as the setting under which Qt guesses from the text and would take these tags for
    // rich text, so the later check passes only with a value read from the box.
    Qt::TextFormat format = Qt::AutoText;
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        shown = box->text();
        format = box->textFormat();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    errors.showError(error);
    QTRY_VERIFY(m_inspected);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, error);

    QtRemovalDialogs dialogs(&window);
    // The same name in both paths, as the confirmation speaks of the volume a card's trash is on.
    const TrashDestination card{false, "/media/" + name + "/.Trash-0", "/media/" + name};
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        shown = box->text();
        format = box->textFormat();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    std::optional<RemovalAnswer> answered;
    dialogs.confirmRemoval(RemovalSummary{1, 0, 10, {card}},
                           [&](RemovalAnswer given) { answered = given; });
    QTRY_VERIFY(m_inspected);
    QTRY_VERIFY(answered);
    QCOMPARE(*answered, RemovalAnswer::No);
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(shown.contains(QString::fromUtf8(name)));
}

// Two failures in a row: one box at a time, in the order they came, the
// second once the first is closed; neither call waits for the user.
void TestDialogs::errorsOneAtATime()
{
    QWidget window;
    MessageBoxErrorReporter errors(&window);
    errors.showError(QStringLiteral("first"));
    errors.showError(QStringLiteral("second"));
    // Counts visible boxes only, as a closed one may linger among the top-level widgets until it
    // is deleted.
    auto boxes = [] {
        QStringList shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                shown.append(box->text());
        }
        return shown;
    };
    // Compared at once, without waiting: the first box is up when its call returns, and the second
    // must not be.
    QCOMPARE(boxes(), QStringList{"first"});
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    // Waits, since the second box may need the event loop to come up after the first is closed.
    QTRY_COMPARE(boxes(), QStringList{"second"});
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    QTRY_VERIFY(boxes().isEmpty());
}

// The moves' progress: it says when the volume does not answer, and once the
// user stops, it stays up saying so until the file being moved has moved.
void TestDialogs::progressOfTheMoves()
{
    QWidget window;
    window.show();
    QtRemovalDialogs dialogs(&window);
    int cancels = 0;
    // As the window's moves answer a stop.
    dialogs.onCancel = [&] {
        ++cancels;
        // Called from within the cancel callback, so stopping() has to work while the dialog is
        // still handling the click or the close.
        dialogs.stopping();
    };
    // Looked up anew each time, since progressEnded takes the dialog away and a kept pointer would
    // dangle; null means that none is there.
    auto shown = [&]() -> QProgressDialog * { return window.findChild<QProgressDialog *>(); };

    dialogs.progress(0, 10, true);
    QVERIFY(shown());
    QCOMPARE(shown()->labelText(), movingText());
    // The arguments are files done, files in all, and whether the volume answers. The last one
    // alone picks between the two texts until the user stops.
    dialogs.progress(3, 10, false);
    QVERIFY(shown()->isVisible()); // at once, not after its usual delay
    QCOMPARE(shown()->labelText(), movesNotAnsweringText());
    QCOMPARE(shown()->value(), 3);
    dialogs.progress(4, 10, true);
    QCOMPARE(shown()->labelText(), movingText());

    QPushButton *cancel = shown()->findChild<QPushButton *>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancels, 1);
    QVERIFY(shown()->isVisible());
    QCOMPARE(shown()->labelText(), movesStoppingText());
    // Once stopped, later progress must not replace the text, not even when the volume stops
    // answering.
    dialogs.progress(5, 10, false);
    QCOMPARE(shown()->labelText(), movesStoppingText());
    dialogs.progressEnded();
    QVERIFY(!shown());

    // Its title bar's close and Esc stop the moves as 取消 does; it stays up.
    for (const bool escape : {false, true}) {
        // Each round begins after progressEnded, so this also shows that the stop of the round
        // before is forgotten.
        dialogs.progress(0, 2, false);
        QCOMPARE(shown()->labelText(), movesNotAnsweringText());
        if (escape)
            QTest::keyClick(shown(), Qt::Key_Escape);
        else
            shown()->close();
        // The click on the button made it 1, closing the dialog makes it 2 and Esc 3: each way
        // asks for the stop exactly once.
        QCOMPARE(cancels, escape ? 3 : 2);
        QVERIFY(shown()->isVisible());
        QCOMPARE(shown()->labelText(), movesStoppingText());
        dialogs.progressEnded();
    }
    // A new run starts afresh.
    dialogs.progress(0, 2, true);
    QCOMPARE(shown()->labelText(), movingText());
    dialogs.progressEnded();
}

void TestDialogs::undoReport_data()
{
    QTest::addColumn<int>("outcome");
    // Zero stands for a file that came back, which is why three zeros give a heading of 3 files
    // restored. Empty where the undo never got to the files.
    QTest::addColumn<QList<int>>("fates"); // of the files, in order
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("list");
    using O = UndoReport::Outcome;
    const QString card = "/media/u/<b>EOS_DIGITAL</b>";
    QTest::newRow("all back") << int(O::Undone) << QList<int>{0, 0, 0}
                              << "已从回收站恢复 3 个文件。"
                              << "";
    // One file came back and two did not, for two different reasons, so each gets a line of its
    // own; the row after it has one shared reason and groups its files.
    QTest::newRow("a name taken, with its sidecar")
        << int(O::Undone) << QList<int>{int(UndoFate::NameTaken), int(UndoFate::WithItsFile), 0}
        << "已从回收站恢复 1 个文件。\n有 2 个文件没有恢复："
        << "「" + card +
               "/IMG_1.CR2」：原处已有同名文件，它留在回收站\n"
               "「" +
               card + "/IMG_1.CR2.xmp」：它所属的RAW文件没有恢复，它也留在回收站";
    QTest::newRow("two no longer in the trash")
        << int(O::Undone) << QList<int>{int(UndoFate::NotInTrash), int(UndoFate::NotInTrash)}
        << "已从回收站恢复 0 个文件。\n有 2 个文件没有恢复："
        << "已不在回收站中：2个文件\n    「" + card + "/IMG_1.CR2」\n    「" + card +
               "/IMG_1.CR2.xmp」";
    // With no file tried there is no list: the heading alone names the card and the folder it
    // belongs at.
    QTest::newRow("the card not in the reader")
        << int(O::CardAbsent) << QList<int>{}
        << "这次删除的文件在存储卡“<b>EOS_DIGITAL</b>”的回收站里，这张卡现在不在（应在 " + card +
               "）。请插入它后再撤销。没有恢复任何文件。"
        << "";
    QTest::newRow("another card in its place")
        << int(O::OtherCard) << QList<int>{}
        << "另一张卡：" + card +
               " 现在不是存储卡“<b>EOS_DIGITAL</b>”。请插入删除时的那张卡后再撤销。"
               "没有恢复任何文件。"
        << "";
    QTest::newRow("nothing to undo") << int(O::Nothing) << QList<int>{} << "没有可以撤销的删除。"
                                     << "";
}

// The words after an undo, and the dialog that shows them as plain text.
void TestDialogs::undoReport()
{
    QFETCH(int, outcome);
    QFETCH(QList<int>, fates);
    QFETCH(QString, heading);
    QFETCH(QString, list);
    UndoReport report;
    report.outcome = UndoReport::Outcome(outcome);
    report.label = "<b>EOS_DIGITAL</b>";
    report.topdir = "/media/u/<b>EOS_DIGITAL</b>";
    // The fates are matched to these names by position, so a row may give three at most.
    const QByteArray names[] = {"IMG_1.CR2", "IMG_1.CR2.xmp", "IMG_2.CR2"};
    for (qsizetype i = 0; i < fates.size(); ++i)
        report.files.append(
            UndoneFile{report.topdir + '/' + names[i], UndoFate(fates[i]), 0, i > 0});
    QCOMPARE(undoHeading(report), heading);
    QCOMPARE(undoList(report), list);

    QWidget window;
    QtRemovalDialogs dialogs(&window);
    // Set only when a label with exactly the heading's text is found. Without this check at the
    // end, a dialog lacking that label would pass, as the format is compared only on a match.
    bool seen = false;
    whenModal([&](QWidget *dialog) {
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text() == heading) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                seen = true;
            }
        }
        auto *shown = dialog->findChild<QPlainTextEdit *>(QStringLiteral("notMovedList"));
        // The list is in the dialog exactly when there is something to list; an undo that brought
        // everything back must not show an empty box.
        QCOMPARE(shown != nullptr, !list.isEmpty());
        if (shown)
            QCOMPARE(shown->toPlainText(), list);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    dialogs.reportUndo(report);
    QTRY_VERIFY(m_inspected);
    QVERIFY(seen);
}

#include "tst_dialogs.moc"
