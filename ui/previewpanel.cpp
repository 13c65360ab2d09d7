// SPDX-License-Identifier: GPL-3.0-or-later
#include "previewpanel.h"

#include "messages.h"
#include "plaintext.h"
#include "previewer.h"
#include "rawpreview.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolTip>

PreviewPanel::PreviewPanel(QLabel *picture, QPlainTextEdit *lines, Resolve resolve)
    : m_picture(picture), m_lines(lines), m_resolve(std::move(resolve))
{
    m_lines->viewport()->installEventFilter(this);
    m_lines->viewport()->setMouseTracking(true);
    m_storedPicture = m_picture->pixmap();
    m_previewer = std::make_unique<Previewer>();
    connect(m_previewer.get(), &Previewer::ready, this, &PreviewPanel::showPreview);
    // Whichever moved last, the cursor or the mouse, says which line is shown.
    connect(m_lines, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        m_hovering = false;
        markCursorLine();
        previewCursorLine();
    });
    connect(m_lines, &QPlainTextEdit::textChanged, this, [this] {
        markCursorLine();
        previewCursorLine();
    });
    // A panel grown or shrunk shows its picture again at its new size, once
    // the resizing pauses.
    m_refit.setSingleShot(true);
    m_refit.setInterval(150);
    connect(&m_refit, &QTimer::timeout, this, [this] {
        if (previewBox() == m_previewBoxShown)
            return;
        m_previewLine.clear();
        previewCursorLine();
    });
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::panelResized()
{
    m_refit.start();
}

void PreviewPanel::forget()
{
    m_previewLine.clear();
    previewCursorLine();
}

bool PreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_lines->viewport())
        return QObject::eventFilter(watched, event);
    // The line under the mouse is previewed; moving off the lines returns to the cursor's.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) {
        QString hovered;
        int position = -1;
        bool over = false;
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QTextCursor cursor = m_lines->cursorForPosition(at);
            const QRect line = m_lines->cursorRect(cursor);
            over = at.y() >= line.top() && at.y() <= line.bottom();
            hovered = cursor.block().text();
            position = cursor.blockNumber();
        }
        m_hovering = over;
        if (over)
            previewLine(hovered, position);
        else
            previewCursorLine();
    }
    // A line's whole name, however narrow the list.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QTextCursor cursor = m_lines->cursorForPosition(help->pos());
        const QString line = cursor.block().text();
        if (line.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(line), m_lines);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void PreviewPanel::previewCursorLine()
{
    if (!m_hovering) {
        const QTextCursor cursor = m_lines->textCursor();
        previewLine(cursor.block().text(), cursor.blockNumber());
    }
}

void PreviewPanel::previewLine(const QString &line, int position)
{
    if (line == m_previewLine && !m_previewLine.isNull())
        return;
    m_previewLine = line.isNull() ? QStringLiteral("") : line;
    QString name;
    const QByteArray path = m_resolve(line, position, &name);
    if (path.isEmpty()) {
        m_previewer->cancel();
        showStoredPicture();
        return;
    }
    m_previewName = name;
    // The picture shown stays until the next is read: no flicker between lines.
    m_previewBoxShown = previewBox();
    m_previewer->request(path, m_previewBoxShown);
}

int PreviewPanel::captionHeight() const
{
    return m_picture->fontMetrics().height() + 4;
}

QSize PreviewPanel::previewBox() const
{
    // The picture above, its caption line below.
    const QSize room(m_picture->width(), qMax(1, m_picture->height() - captionHeight()));
    return (QSizeF(room) * m_picture->devicePixelRatioF()).toSize();
}

void PreviewPanel::showPreview(const RawPreview &preview)
{
    if (preview.picture.isNull()) {
        showStoredPicture();
        return;
    }
    // Fitted and centred above its caption, on the panel, whose picture
    // fills it edge to edge.
    const qreal ratio = m_picture->devicePixelRatioF();
    QPixmap canvas((QSizeF(m_picture->size()) * ratio).toSize());
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    QImage picture = preview.picture;
    picture.setDevicePixelRatio(ratio);
    const QSizeF shown = picture.deviceIndependentSize();
    const QSizeF room(m_picture->width(), m_picture->height() - captionHeight());
    painter.drawImage(
        QPointF((room.width() - shown.width()) / 2, (room.height() - shown.height()) / 2), picture);
    // The caption is drawn as text, never read as markup; a long name loses its middle.
    painter.setFont(m_picture->font());
    painter.setPen(m_picture->palette().color(QPalette::WindowText));
    const QRect line(2, m_picture->height() - captionHeight(), m_picture->width() - 4,
                     captionHeight());
    const QString caption = previewCaption(m_previewName, preview.captured);
    painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine,
                     m_picture->fontMetrics().elidedText(caption, Qt::ElideMiddle, line.width()));
    painter.end();
    m_picture->setPixmap(canvas);
    // Said to a screen reader too: the picture's own words, whole.
    m_picture->setAccessibleDescription(caption);
    m_picture->setToolTip(
        plainToolTip(previewTooltip(m_previewName, preview.size, preview.captured)));
}

void PreviewPanel::markCursorLine()
{
    // The line the picture belongs to stands out, as an editor's current line does.
    QTextEdit::ExtraSelection line;
    QColor colour = m_lines->palette().color(QPalette::Active, QPalette::Highlight);
    colour.setAlpha(64);
    line.format.setBackground(colour);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = m_lines->textCursor();
    line.cursor.clearSelection();
    m_lines->setExtraSelections({line});
}

void PreviewPanel::unmarkBeforeReplacing()
{
    m_lines->setExtraSelections({});
}

void PreviewPanel::showStoredPicture()
{
    m_picture->setAccessibleDescription(QString());
    m_picture->setPixmap(m_storedPicture);
    m_picture->setToolTip(QString());
}
