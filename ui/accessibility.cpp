// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility.h"

#include "ui_Unit1.h"

#include "filecontrols.h"
#include "plaintext.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>

namespace
{

QHash<const QObject *, QAccessible::Role> &ownRoles()
{
    static QHash<const QObject *, QAccessible::Role> roles;
    return roles;
}

// Asked before Qt's own factory, for the most derived class first.
QAccessibleInterface *withOwnRole(const QString &, QObject *object)
{
    const auto found = ownRoles().constFind(object);
    if (found == ownRoles().cend())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *found);
}

// A description follows its control's tooltip, in plain text: Qt would
// otherwise describe the control by the tooltip itself, markup and all.
class PlainDescriptions : public QObject
{
public:
    using QObject::QObject;

    void follow(QWidget *control)
    {
        describe(control);
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTipChange)
            describe(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    static void describe(QWidget *control)
    {
        control->setAccessibleDescription(plainText(control->toolTip()));
    }
};

// A combo box on Linux is named by what it shows; what it is for comes from
// the label it is the buddy of. This one is never shown: the window has no
// room for it, and the control's look tells a sighted user.
void labelFor(QComboBox *box, const QString &text)
{
    auto *label = new QLabel(text, box->parentWidget());
    label->setObjectName(box->objectName() + QStringLiteral("_label"));
    label->setBuddy(box);
    label->hide();
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(withOwnRole);
        return true;
    }();
    Q_UNUSED(installed);
    ownRoles().insert(widget, role);
    // A widget on its way out gets Qt's own interface, which knows not to
    // keep one for it.
    QObject::connect(widget, &QObject::destroyed, [](QObject *gone) { ownRoles().remove(gone); });
}

void makeAccessible(QWidget *window, const Ui::TForm1 &ui, const QList<QWidget *> &ownDescriptions)
{
    // A frame holding the choices of one question, and one holding the picture.
    setAccessibleRole(ui.Panel1, QAccessible::Grouping);
    setAccessibleRole(ui.Panel2, QAccessible::Grouping);
    setAccessibleRole(ui.Memo_JPG, QAccessible::List);
    setAccessibleRole(ui.Memo_RAW, QAccessible::List);

    const auto named = [](QWidget *control, const QString &name) {
        control->setAccessibleName(name);
    };
    named(ui.DirectoryListBox1, QCoreApplication::translate("Vantorel", "文件夹"));
    named(ui.FileListBox1, QCoreApplication::translate("Vantorel", "JPG文件"));
    named(ui.Memo_del, QCoreApplication::translate("Vantorel", "待删除的RAW文件"));
    named(ui.Memo_JPG, QCoreApplication::translate("Vantorel", "JPG文件"));
    named(ui.Memo_RAW, QCoreApplication::translate("Vantorel", "RAW文件"));
    named(ui.Panel1, QCoreApplication::translate("Vantorel", "RAW类型"));
    named(ui.Panel2, QCoreApplication::translate("Vantorel", "预览"));
    named(ui.Image1, QCoreApplication::translate("Vantorel", "预览"));
    ui.Label1->setEmptyName(QCoreApplication::translate("Vantorel", "状态"));
    // Said too where Qt names a combo box by its label (see labelFor).
    named(ui.DriveComboBox1, QCoreApplication::translate("Vantorel", "驱动器"));
    labelFor(ui.DriveComboBox1, ui.DriveComboBox1->accessibleName());
    named(ui.ComboBox1, QCoreApplication::translate("Vantorel", "其他RAW类型"));
    labelFor(ui.ComboBox1, ui.ComboBox1->accessibleName());
    // The box's text field is a control of its own to a screen reader.
    named(ui.ComboBox1->lineEdit(), ui.ComboBox1->accessibleName());

    auto *descriptions = new PlainDescriptions(window);
    descriptions->follow(window);
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!ownDescriptions.contains(control))
            descriptions->follow(control);
    }
}

void setAnnouncedCaption(TLabel *status, const QString &caption, Announce announce)
{
    status->setCaption(caption);
    // A blank status has nothing to tell; its name is only what the line is.
    if (announce == Announce::No || caption.isEmpty())
        return;
    QAccessibleEvent event(status, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
