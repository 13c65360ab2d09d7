// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawonlyshading.h"

#include "readablecolour.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>

RawOnlyShading::RawOnlyShading(QPlainTextEdit *list, IsRawOnly isRawOnly)
    : QSyntaxHighlighter(static_cast<QObject *>(nullptr)), m_list(list),
      m_isRawOnly(std::move(isRawOnly))
{
}

void RawOnlyShading::setActive(bool active)
{
    if (!active) {
        setDocument(nullptr);
        return;
    }
    // Attaching alone shades the lines only at the next turn of the event
    // loop; the count beside them is shown now, so the lines are too.
    if (document() != m_list->document())
        setDocument(m_list->document());
    rehighlight();
}

void RawOnlyShading::paletteChanged()
{
    if (document())
        rehighlight();
}

void RawOnlyShading::highlightBlock(const QString &text)
{
    if (text.isEmpty() || !m_isRawOnly(text, currentBlock().blockNumber()))
        return;
    // Between the text's colour and the background's, still 4.5:1 against it
    // on light and dark palettes alike; the slant tells it apart without colour.
    const QPalette palette = m_list->palette();
    const QColor ink = palette.color(QPalette::Text);
    const QColor paper = palette.color(QPalette::Base);
    const Rgb shade = paledTowards(Rgb{ink.red(), ink.green(), ink.blue()},
                                   Rgb{paper.red(), paper.green(), paper.blue()}, 0.45);
    QTextCharFormat format;
    format.setForeground(QColor(shade.red, shade.green, shade.blue));
    format.setFontItalic(true);
    setFormat(0, int(text.size()), format);
}
