// SPDX-License-Identifier: GPL-3.0-or-later
#include "keysandclicks.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

// Three event filters adjust how controls answer keys, focus and clicks, and a plain function
// sorts event types into user input and the rest. Each filter's constructor installs it on the
// controls it is given and keeps their list, to check a receiver against or to search. Where a
// filter returns true the event ends there; otherwise it goes on to the control.
EnterPresses::EnterPresses(const QList<QPushButton *> &buttons) : m_buttons(buttons)
{
    for (QPushButton *button : m_buttons)
        button->installEventFilter(this);
}

bool EnterPresses::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (button && m_buttons.contains(button) &&
            (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // The click stands in for the key, so true is returned: passed on, the same key press
            // could be acted on a second time.
            button->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

ChoiceTabbing::ChoiceTabbing(const QList<QRadioButton *> &choices) : m_choices(choices)
{
    for (QRadioButton *choice : m_choices)
        choice->installEventFilter(this);
}

bool ChoiceTabbing::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        auto *choice = qobject_cast<QRadioButton *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only focus that comes by Tab or Shift+Tab is redirected; a mouse click on an unchecked
        // choice leaves the focus there.
        if (choice && !choice->isChecked() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
            for (QRadioButton *other : m_choices) {
                if (other->isChecked()) {
                    // The checked choice gets a FocusIn with the same reason, but fails the
                    // isChecked() test above, so the hand-over ends after one step. With no choice
                    // checked, focus stays where it landed.
                    other->setFocus(reason);
                    return false;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

PassiveClicks::PassiveClicks(const QList<QWidget *> &areas, std::function<void()> clicked)
    : m_areas(areas), m_clicked(std::move(clicked))
{
    for (QWidget *area : m_areas)
        area->installEventFilter(this);
}

bool PassiveClicks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The position is relative to the watched widget, as rect() and childAt() expect; a
        // release dragged outside the area fails the test below.
        const QPoint at = mouse->position().toPoint();
        // A click that ends on a child (Label3, the picture) is the child's.
        if (widget && m_areas.contains(widget) && mouse->button() == Qt::LeftButton &&
            widget->rect().contains(at) && widget->childAt(at) == nullptr)
            m_clicked();
    }
    return QObject::eventFilter(watched, event);
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
