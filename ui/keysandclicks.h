// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>

#include <functional>

class QPushButton;
class QRadioButton;
class QWidget;

// Whether an event is the user's input (a key, a click, a touch, a drop…):
// what a window holds back while it waits.
bool isUserInput(QEvent::Type type);

// Each of these watches the controls it is given from the moment it is made
// until it goes; whoever owns it lets it go before those controls.

// Enter presses the focused button, as Space does.
class EnterPresses : public QObject
{
    Q_OBJECT
public:
    explicit EnterPresses(const QList<QPushButton *> &buttons);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPushButton *> m_buttons;
};

// Tabbing into a group of choices lands on the checked one, where the arrows
// start. Made after the choices' focus rings, so that a ring sees where the
// focus went.
class ChoiceTabbing : public QObject
{
    Q_OBJECT
public:
    explicit ChoiceTabbing(const QList<QRadioButton *> &choices);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QRadioButton *> m_choices;
};

// A left click on a passive area (a background, a label) runs `clicked`. A
// click that another control ignored travels up to its parent; it counts
// only where the watched area itself is under the mouse, not one of its
// children.
class PassiveClicks : public QObject
{
    Q_OBJECT
public:
    PassiveClicks(const QList<QWidget *> &areas, std::function<void()> clicked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_areas;
    std::function<void()> m_clicked;
};
