// SPDX-License-Identifier: GPL-3.0-or-later
#include "plaintext.h"

#include <QTextDocumentFragment>

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text; // no tooltip at all
    // Escaped inside a fixed rich text, so Qt never guesses: as rich text,
    // nothing of it is markup; as plain text, a name could be.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString plainText(const QString &toolTip)
{
    // Read as the tooltip itself reads it: rich where Qt takes it for rich.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QString plain = QTextDocumentFragment::fromHtml(toolTip).toPlainText();
    // Blanks kept by white-space:pre come back as no-break spaces.
    plain.replace(QChar::Nbsp, u' ');
    return plain.trimmed();
}

QString spokenText(const QString &caption)
{
    QString spoken;
    spoken.reserve(caption.size());
    for (const QChar c : caption) {
        // Names are shown with such characters escaped (displayname.h), so
        // every format character here is the layout's own.
        if (c.category() == QChar::Other_Format)
            continue;
        spoken.append(c == u'\r' ? QChar(u'\n') : c);
    }
    return spoken;
}
