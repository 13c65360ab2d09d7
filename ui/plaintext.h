// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Names, paths, mount points and typed tokens are shown as what they are.
// Qt reads any text that looks like HTML as HTML, in tooltips, labels and
// message boxes alike: a file named <img src="%2Fdev%2Fzero"> would make it
// load /dev/zero as a picture. Every such text goes through here.

// A tooltip that shows `text` exactly, line breaks and runs of blanks included.
QString plainToolTip(const QString &text);

// What a tooltip says, as plain text: a rich one without its markup (a name
// in it keeps its own characters, "<" and all), a plain one as it is. For
// screen readers, which read markup out as text.
QString plainText(const QString &toolTip);

// A caption as a screen reader should read it: line breaks (carriage returns
// included) as line feeds, without the characters that only steer the
// layout (the word joiners that keep phrases on one line, zero-width spaces).
QString spokenText(const QString &caption);
