// SPDX-License-Identifier: GPL-3.0-or-later
#include "plaintext.h"

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text; // no tooltip at all
    // Escaped inside a fixed rich text, so Qt never guesses: as rich text,
    // nothing of it is markup; as plain text, a name could be.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
