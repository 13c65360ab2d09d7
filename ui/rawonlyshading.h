// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSyntaxHighlighter>

#include <functional>

class QPlainTextEdit;

// Shows the lines of the pending list whose files the camera wrote without a
// JPG apart from the others: greyed and slanted, their text unchanged. Each
// line is asked about as it is shown or edited, so a line typed or changed
// is shown by what it names now.
class RawOnlyShading : public QSyntaxHighlighter
{
public:
    // `isRawOnly(line, position)`: position is the line's place in the list, from 0.
    using IsRawOnly = std::function<bool(const QString &line, int position)>;
    RawOnlyShading(QPlainTextEdit *list, IsRawOnly isRawOnly);

    // Attached only while some listed file was shot without a JPG: a long
    // list is not gone through line by line for nothing.
    void setActive(bool active);
    // The lines shaded again from the list's palette as it is now.
    void paletteChanged();

protected:
    void highlightBlock(const QString &text) override;

private:
    QPlainTextEdit *const m_list;
    const IsRawOnly m_isRawOnly;
};
