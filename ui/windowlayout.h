// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QColor;
class QPixmap;
class QWidget;
class TLabel;

namespace Ui
{
class TForm1;
}

// A coloured text that reads on the palette the control has now: `wanted`'s
// hue, darker or lighter, at 4.5:1 against the `background` role, or the
// palette's own `role` colour where no shade of it reads. Set again when the
// palette changes; an invalid `wanted` leaves the palette's own colour. A
// push button's caption reads on its face as the style paints it, too.
// `keepDisabled` leaves the style's colour for a disabled control.
void setReadableTextColor(QWidget *widget, QPalette::ColorRole role, QPalette::ColorRole background,
                          const QColor &wanted, bool keepDisabled);

// The picture the panel shows until a preview takes its place, as the build
// stored its pixels; a null pixmap if they are not there whole.
QPixmap startPicture();

// Where the main window's controls go and in which fonts: the stored layout
// at its stored size, stretched or shrunk as anchors would for any other.
class WindowLayout
{
public:
    // The client size of the stored layout: the least the window may be.
    static constexpr int StoredWidth = 1008;
    static constexpr int StoredHeight = 662;
    // As small as the window goes on a small screen (1280×720 logical less
    // a panel and the title bar): the lists and the picture give up height.
    static constexpr int SmallestWidth = 1000;
    // Between the right column's left edge and the picture at the stored size.
    static constexpr int PictureRoom = 34;
    // Between the bottom line's end and the picture at the stored size.
    static constexpr int BottomLineClearance = 3;
    static constexpr int SmallestHeight = 620;

    // `ui` is filled in later, by its setupUi; nothing here looks into it before.
    WindowLayout(QWidget *window, const Ui::TForm1 &ui);
    ~WindowLayout();

    void applyFonts();
    // The big buttons' blue captions, as the palette lets them read.
    void applyTextColours();
    // Takes each placed control's geometry as built as its stored one, and
    // the least size the window may have.
    void takeStoredLayout();
    // Places the controls for the window's size, as anchors would: the three
    // lists take the extra room, the right-hand controls keep to the right edge.
    void applyAnchors();
    void placeStatus();
    // The undo button, at the status's end while it shows.
    void setUndoButton(QWidget *button) { m_undo = button; }
    // The first of `texts` (each shorter than the one before) whose lines all
    // fit the status's room above the instructions; else the last.
    QString fittingStatus(const QStringList &texts) const;
    // Lays `text` out as the status would show it, showing nothing: the fonts
    // it needs are loaded then, not when it is shown.
    void measureStatus(const QString &text) const;
    void fitTypeBox();
    // The picture's panel at its size as shown, the picture filling it.
    void fillPicturePanel();
    // The size (inside the frame) and the frame's position the window had
    // when it was closed last, used by applyOuterSize in place of the first
    // size where the screen has room for them.
    void setStoredGeometry(std::optional<QSize> size, std::optional<QPoint> position);
    void applyOuterSize();
    // The window shown or moved: its outer size fitted once its frame is known.
    void windowShown();
    void windowMoved();

private:
    QWidget *m_window;
    const Ui::TForm1 &m_ui;
    // Measures the statuses fittingStatus tries. One for the window's life:
    // a label tells a screen reader of itself when made.
    std::unique_ptr<TLabel> m_statusProbe;
    QWidget *m_undo = nullptr;
    QHash<QWidget *, QRect> m_stored; // each placed control's stored geometry
    bool m_outerSizeSet = false;
    QSize m_frameSizedFor; // the frame the outer size was last fitted with
    std::optional<QSize> m_storedSize;
    std::optional<QPoint> m_storedPosition; // until the window is placed
};
