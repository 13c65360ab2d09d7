// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class Previewer;
struct RawPreview;

// The picture panel: the RAW file that the pending list's cursor line (or
// the line under the mouse) names, read off the window's thread and drawn
// with its name below. The line the picture belongs to stands out in the
// list, and a line's whole name shows as its tooltip.
class PreviewPanel : public QObject
{
    Q_OBJECT
public:
    // A line and its place in the list (from 0) to the file's path (its
    // bytes) and its name as shown; an empty path where the line names no
    // file that would be moved.
    using Resolve = std::function<QByteArray(const QString &line, int position, QString *name)>;

    // `picture` is the panel's label, whose picture at this moment is the one
    // shown when there is no file to show; `lines` is the pending list.
    PreviewPanel(QLabel *picture, QPlainTextEdit *lines, Resolve resolve);
    ~PreviewPanel() override;

    // The panel may have changed size: its picture is fitted again once the
    // resizing pauses.
    void panelResized();
    // What the lines resolve to has changed (another scan, or none): the
    // cursor's line is shown afresh.
    void forget();
    // The list's whole text is about to be replaced. The line's mark goes
    // first: kept, the new text would carry it to its end, and moving it to
    // the cursor's line would lay out two pages of lines from the top to
    // find the place it left.
    void unmarkBeforeReplacing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void previewCursorLine();
    // `position`: the line's place in the list (from 0).
    void previewLine(const QString &line, int position);
    void showPreview(const RawPreview &preview);
    QSize previewBox() const; // the picture's room on the panel, in device pixels
    int captionHeight() const;
    void showStoredPicture();
    void markCursorLine();

    QLabel *m_picture;
    QPlainTextEdit *m_lines;
    Resolve m_resolve;
    std::unique_ptr<Previewer> m_previewer;
    QPixmap m_storedPicture;
    QString m_previewLine;   // the line the panel is for
    QString m_previewName;   // and the file's name, as shown
    QSize m_previewBoxShown; // and the room it was asked for
    QTimer m_refit;          // fits the picture to a panel resized
    bool m_hovering = false; // the mouse is over a line of the pending list
};
