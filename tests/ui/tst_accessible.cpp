// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a screen reader finds it through Qt's accessibility
// interfaces: every control named and given a role it can speak, no markup
// and no layout characters in what it reads, and each new status told.
#include "fakes.h"
#include "filecontrols.h"
#include "language.h"
#include "messages.h"
#include "plaintext.h"
#include "testfiles.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTranslator>

#include <utility>

namespace
{

// The events the window sent to a screen reader, as they came.
QList<std::pair<QObject *, QAccessible::Event>> sentEvents;

// Names told of windows no one sees, such as a label made only to measure.
int unseenNamed = 0;

void recordEvent(QAccessibleEvent *event)
{
    sentEvents.append({event->object(), event->type()});
    const auto *widget = qobject_cast<QWidget *>(event->object());
    if (event->type() == QAccessible::NameChanged && widget && widget->isWindow() &&
        !widget->isVisible())
        ++unseenNamed;
}

// Tags, entities, or the characters that only steer a layout: what a screen
// reader would read out or stumble over.
QString problemIn(const QString &text)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*[A-Za-z!][^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#x[0-9a-fA-F]+|[A-Za-z]+);"));
    if (tag.match(text).hasMatch())
        return QStringLiteral("markup");
    if (entity.match(text).hasMatch())
        return QStringLiteral("an entity");
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Format || c == u'\r')
            return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
    }
    return {};
}

// What a screen reader calls a control: its name, or on Linux, for a combo
// box, which is named by what it shows, the name of the label it has.
QString labelOf(QAccessibleInterface *control)
{
    const auto labels = control->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

} // namespace

class TestAccessible : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void descriptionsArePlain();
    void driveRowsRead();
    void statusReadsAsShown_data();
    void statusReadsAsShown();
    void waitEndsUntold_data();
    void waitEndsUntold();
    void namesInEnglish_data();
    void namesInEnglish();

private:
    QAccessibleInterface *accessible(const QString &name);
};

void TestAccessible::initTestCase()
{
    // The events go to the recorder instead of a screen reader. Qt sends
    // them only while one listens, which needs the accessibility bus (see
    // e2e/underatspi.sh); offscreen, none is sent.
    QAccessible::installUpdateHandler(recordEvent);
}

void TestAccessible::init()
{
    setUpWindowTest();
    sentEvents.clear();
}

void TestAccessible::cleanup()
{
    tearDownWindowTest();
}

QAccessibleInterface *TestAccessible::accessible(const QString &name)
{
    QObject *control = name == u"Form1" ? static_cast<QObject *>(m_form.get())
                                        : m_form->findChild<QObject *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return QAccessible::queryAccessibleInterface(control);
}

void TestAccessible::controls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name"); // as a screen reader says it; "" where it is the caption

    QTest::newRow("the window") << "Form1" << QAccessible::Window << "Vantorel";
    QTest::newRow("drive selector") << "DriveComboBox1" << QAccessible::ComboBox << "驱动器";
    QTest::newRow("folder list") << "DirectoryListBox1" << QAccessible::List << "文件夹";
    QTest::newRow("file list") << "FileListBox1" << QAccessible::List << "JPG文件";
    QTest::newRow("pending list") << "Memo_del" << QAccessible::EditableText << "待删除的RAW文件";
    QTest::newRow("hidden JPG list") << "Memo_JPG" << QAccessible::List << "JPG文件";
    QTest::newRow("hidden RAW list") << "Memo_RAW" << QAccessible::List << "RAW文件";
    QTest::newRow("type group") << "Panel1" << QAccessible::Grouping << "RAW类型";
    QTest::newRow("picture panel") << "Panel2" << QAccessible::Grouping << "预览";
    QTest::newRow("picture") << "Image1" << QAccessible::Graphic << "预览";
    QTest::newRow("other type box") << "ComboBox1" << QAccessible::ComboBox << "其他RAW类型";
    QTest::newRow("status, empty") << "Label1" << QAccessible::StaticText << "状态";
    QTest::newRow("instructions") << "Label2" << QAccessible::StaticText
                                  << "使用方法\n1 定位到JPG图像目录\n2 确认该目录下存在RAW目录\n"
                                     "3 RAW目录下存放与JPG名称对应RAW文件\n"
                                     "4 根据相机选格式，点 “删了哦” 按钮\n"
                                     "5 删除RAW目录下与JPG文件名不对应的\n  RAW文件";
    for (const char *label : {"Label3", "Label4", "Label5"})
        QTest::newRow(label) << label << QAccessible::StaticText << "";
    for (const char *button : {"Button1", "Button2", "Button_undo"})
        QTest::newRow(button) << button << QAccessible::PushButton << "";
    for (const char *choice :
         {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4", "RadioButton5"})
        QTest::newRow(choice) << choice << QAccessible::RadioButton << "";
}

void TestAccessible::controls()
{
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    openForm();
    QAccessibleInterface *iface = accessible(control);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->role(), role);

    const QString own = iface->text(QAccessible::Name);
    QVERIFY2(!own.trimmed().isEmpty(), "no name");
    const QString said = role == QAccessible::ComboBox ? labelOf(iface) : own;
    if (name.isEmpty()) {
        // Named by its caption, as shown.
        const auto *button = qobject_cast<QAbstractButton *>(iface->object());
        const auto *label = qobject_cast<QLabel *>(iface->object());
        QCOMPARE(said, button ? button->text() : label->text());
    } else {
        QCOMPARE(said, name);
    }
    for (const QAccessible::Text text : {QAccessible::Name, QAccessible::Description}) {
        const QString problem = problemIn(iface->text(text));
        QVERIFY2(problem.isEmpty(),
                 qPrintable(QStringLiteral("%1 in \"%2\"").arg(problem, iface->text(text))));
    }
    // Within the window, as a screen reader walks it.
    if (control != u"Form1") {
        QAccessibleInterface *parent = iface;
        while (parent && parent->object() != m_form.get())
            parent = parent->parent();
        QVERIFY(parent);
    }
}

void TestAccessible::descriptionsArePlain()
{
    // A folder that will not open, named like markup: the status says so
    // and its tooltip names the folder.
    const QString asked = m_dir->path() + "/<b>gone</b> & \"x\"";
    openForm();
    m_form->openGivenFolder(QFile::encodeName(asked));
    QVERIFY(jobsEnded());
    auto *label1 = child<TLabel>("Label1");
    QVERIFY(Qt::mightBeRichText(label1->toolTip()));
    QCOMPARE(accessible("Label1")->text(QAccessible::Description), asked);

    // The drive selector's and the undo button's tooltips are rich text too.
    // A card's row shows its label, its description the mount folder too.
    const Volume card{m_dir->path() + "/media/u/<b>EOS</b>", "<b>EOS</b> & x", false};
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    drives->setVolumes({Volume{"/", {}, false}, card});
    drives->setCurrentIndex(1);
    QVERIFY(Qt::mightBeRichText(drives->toolTip()));
    QCOMPARE(accessible("DriveComboBox1")->text(QAccessible::Description), describeVolume(card));
    auto *undo = child<QPushButton>("Button_undo");
    QVERIFY(Qt::mightBeRichText(undo->toolTip()));
    QCOMPARE(accessible("Button_undo")->text(QAccessible::Description),
             QString("把最近一次删除的文件从回收站放回原处（Ctrl+Z）"));
}

void TestAccessible::driveRowsRead()
{
    // Two cards of one label: only the mount folder tells them apart.
    const QList<Volume> volumes{Volume{"/", {}, false},
                                Volume{"/media/u/EOS_DIGITAL", "EOS_DIGITAL", false},
                                Volume{"/media/u/EOS_DIGITAL1", "EOS_DIGITAL", true}};
    openForm();
    auto *drives = child<DriveComboBox>("DriveComboBox1");
    drives->setVolumes(volumes);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(drives->view());
    QVERIFY(list);
    QStringList names;
    QStringList descriptions;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *row = list->child(i);
        QVERIFY(row);
        names.append(row->text(QAccessible::Name));
        descriptions.append(row->text(QAccessible::Description));
    }
    QStringList shown;
    QStringList described;
    for (int i = 0; i < drives->count(); ++i)
        shown.append(drives->itemData(i, DriveComboBox::FullTextRole).toString());
    for (const Volume &volume : volumes)
        described.append(describeVolume(volume));
    QCOMPARE(names, shown);
    QCOMPARE(descriptions, described);
    QVERIFY(!descriptions.contains(names.at(1)));
}

void TestAccessible::statusReadsAsShown_data()
{
    QTest::addColumn<QByteArray>("token"); // the type chosen; "" for none
    QTest::addColumn<QStringList>("jpgs");
    QTest::addColumn<QStringList>("raws");
    QTest::addColumn<QString>("name");

    QTest::newRow("no type chosen")
        << QByteArray() << QStringList{} << QStringList{} << "请先选择RAW类型";
    QTest::newRow("a count") << QByteArray("CR2") << QStringList{"IMG_1.JPG"}
                             << QStringList{"IMG_1.CR2", "IMG_2.CR2", "IMG_3.CR2"}
                             << "准备删除2个CR2文件";
    QTest::newRow("lines") << QByteArray("CR2") << QStringList{} << QStringList{"IMG_1.CR2"}
                           << "准备删除1个CR2文件\n注意：JPG目录中\n没有JPG或HEIF图片，\n"
                              "请确认目录是否正确";
}

void TestAccessible::statusReadsAsShown()
{
    QFETCH(QByteArray, token);
    QFETCH(QStringList, jpgs);
    QFETCH(QStringList, raws);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(m_shoot + "/RAW"));
    for (const QString &jpg : std::as_const(jpgs))
        writeAll(m_shoot + "/" + jpg, "jpg");
    for (const QString &raw : std::as_const(raws))
        writeAll(m_shoot + "/RAW/" + raw, "raw");
    QByteArray settings = "[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\n";
    if (!token.isEmpty())
        settings += "FileType1=" + token + "\n";
    writeAll(m_ini, settings);
    openForm();
    auto *label1 = child<TLabel>("Label1");
    QAccessibleInterface *status = accessible("Label1");
    QCOMPARE(status->text(QAccessible::Name), QString("状态"));
    sentEvents.clear();

    // Pressed from the keyboard, as a screen reader's user presses it.
    auto *button1 = child<QPushButton>("Button1");
    button1->setFocus();
    QTest::keyClick(button1, Qt::Key_Space);
    QVERIFY(jobsEnded());

    // The status shows its words kept together by joiners, which are not read.
    QVERIFY(label1->text().contains(QChar(0x2060)));
    QCOMPARE(status->text(QAccessible::Name), name);
    if (!QAccessible::isActive()) {
        QVERIFY2(!qEnvironmentVariableIsSet("VANTOREL_ACCESSIBILITY_BUS"),
                 "the accessibility bus is there, but Qt does not use it");
        QSKIP("no accessibility bus: the announcement is not sent (see e2e/underatspi.sh)");
    }
    const std::pair<QObject *, QAccessible::Event> told{label1, QAccessible::NameChanged};
    QVERIFY(sentEvents.contains(told));

    // Told once, and the same answer again is told again: the user pressed again.
    if (token.isEmpty()) {
        QCOMPARE(sentEvents.count(told), 1);
        sentEvents.clear();
        QTest::keyClick(button1, Qt::Key_Space);
        QCOMPARE(status->text(QAccessible::Name), name);
        QCOMPARE(sentEvents.count(told), 1);
    }
}

void TestAccessible::waitEndsUntold_data()
{
    QTest::addColumn<bool>("statusBefore"); // else blank, as at the start
    QTest::newRow("a blank status") << false;
    QTest::newRow("a status") << true;
}

// A wait's end puts back what the status said; what came of the wait is
// told after it, so nothing is said in between, and a blank status says
// nothing at all.
void TestAccessible::waitEndsUntold()
{
    QFETCH(bool, statusBefore);
    openForm();
    auto *label1 = child<TLabel>("Label1");
    QAccessibleInterface *status = accessible("Label1");
    sentEvents.clear();
    unseenNamed = 0;
    if (statusBefore) {
        // Worded to fit the room: measured, not told.
        m_form->openGivenFolder(QFile::encodeName(m_dir->path() + "/gone"));
        QVERIFY(jobsEnded());
    }
    const QString before = status->text(QAccessible::Name);
    QCOMPARE(before == u"状态", !statusBefore);
    ShootController *jobs = m_form->controller();
    emit jobs->waitingLong(true);
    QCOMPARE(status->text(QAccessible::Name), spokenText(busyStatus()));
    emit jobs->waitingLong(false);
    QCOMPARE(status->text(QAccessible::Name), before);
    if (!QAccessible::isActive()) {
        QVERIFY2(!qEnvironmentVariableIsSet("VANTOREL_ACCESSIBILITY_BUS"),
                 "the accessibility bus is there, but Qt does not use it");
        QSKIP("no accessibility bus: no announcement is sent (see e2e/underatspi.sh)");
    }
    // The busy text; before it, the status that was there.
    const std::pair<QObject *, QAccessible::Event> told{label1, QAccessible::NameChanged};
    QCOMPARE(sentEvents.count(told), statusBefore ? 2 : 1);
    QCOMPARE(unseenNamed, 0);
}

void TestAccessible::namesInEnglish_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("drive selector") << "DriveComboBox1"
                                    << "Drive";
    QTest::newRow("folder list") << "DirectoryListBox1"
                                 << "Folders";
    QTest::newRow("file list") << "FileListBox1"
                               << "JPG files";
    QTest::newRow("pending list") << "Memo_del"
                                  << "RAW files to trash";
    QTest::newRow("RAW list") << "Memo_RAW"
                              << "RAW files";
    QTest::newRow("type group") << "Panel1"
                                << "RAW type";
    QTest::newRow("picture") << "Image1"
                             << "Preview";
    QTest::newRow("other type box") << "ComboBox1"
                                    << "Other RAW type";
    QTest::newRow("status") << "Label1"
                            << "Status";
}

void TestAccessible::namesInEnglish()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QVERIFY(installTranslation(*QCoreApplication::instance(), {"en"}));
    auto chinese = qScopeGuard([] {
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    openForm();
    QAccessibleInterface *iface = accessible(control);
    QCOMPARE(iface->role() == QAccessible::ComboBox ? labelOf(iface)
                                                    : iface->text(QAccessible::Name),
             name);
}

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
