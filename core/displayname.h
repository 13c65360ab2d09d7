// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File names are bytes; the window shows text. The text a name shows as must
// lead back to exactly those bytes, also through a text box that changes some
// characters (a line break splits a line, a no-break space comes back as a
// blank) and for bytes that are no UTF-8 at all. So a name shows as itself
// where it can, and the rest is escaped, visibly:
//   \\      a backslash
//   \xHH    a byte that is not part of UTF-8 text, or a control character
//   \uXXXX  a character the text box would change or that draws as nothing
// A line the user typed is read back with the same escapes; a backslash that
// starts none of them is an ordinary backslash.

// The text a file name shows as.
QString displayName(QByteArrayView name);
void appendDisplayName(QString &text, QByteArrayView name);

// Whether a byte shows as itself in a name's text: printable ASCII but the
// backslash.
inline bool byteShowsAsItself(uchar b)
{
    return b >= 0x20 && b < 0x7F && b != '\\';
}

// Whether a name shows as its own bytes, as camera names do: then its text
// is its bytes, one character each.
inline bool showsAsItself(QByteArrayView name)
{
    for (const char c : name) {
        if (!byteShowsAsItself(uchar(c)))
            return false;
    }
    return true;
}

// Whether `text` is exactly the text `name` shows as.
bool isShownAs(QByteArrayView name, QStringView text);

// The bytes a line of text names (the inverse of displayName). A lone
// surrogate, which no name can hold, reads as a NUL.
QByteArray nameFromDisplay(QStringView text);

// Whether a character is shown escaped (\uXXXX, or \xHH below U+0080).
bool isEscapedCharacter(char32_t c);
