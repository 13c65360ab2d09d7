// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QList>

class QWidget;
class TLabel;

namespace Ui
{
class TForm1;
}

// What a screen reader is told of the window: every control by a name and a
// role it can speak, in the window's language; descriptions as plain text;
// the status line as it reads, each new status said.

// A role Qt's own interfaces would not give: the window is a frame, not a
// filler, and its panels are groups, not frames of their own. Set before
// anything asks for the widget's interface, which is made once and kept.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Names the window's controls and gives its panels and line lists their
// roles. Descriptions follow the tooltips in plain text, for every control
// but those whose description is their own (`ownDescriptions`).
void makeAccessible(QWidget *window, const Ui::TForm1 &ui, const QList<QWidget *> &ownDescriptions);

// Sets the status line's caption, and tells a screen reader once that it
// reads anew, the same words again too: the answer to the user's doing again
// what they did. A blank caption, or one put back as it was before a wait
// (Announce::No), is not told.
enum class Announce { Yes, No };
void setAnnouncedCaption(TLabel *status, const QString &caption, Announce announce = Announce::Yes);
