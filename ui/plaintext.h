// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Names, paths, mount points and typed tokens are shown as what they are.
// Qt reads any text that looks like HTML as HTML, in tooltips, labels and
// message boxes alike: a file named <img src="%2Fdev%2Fzero"> would make it
// load /dev/zero as a picture. Every such text goes through here.

// A tooltip that shows `text` exactly, line breaks and runs of blanks included.
QString plainToolTip(const QString &text);
