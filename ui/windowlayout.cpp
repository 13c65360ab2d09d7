// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlayout.h"

#include "readablecolour.h"
#include "ui_Unit1.h"

#include <QColorSpace>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResource>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{

// The window's Tahoma and 黑体, with families every Linux desktop has behind
// them, so that no glyph draws as a box.
const QStringList TahomaFamilies{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("WenQuanYi Micro Hei")};
const QStringList HeitiFamilies{QStringLiteral("黑体"), QStringLiteral("SimHei"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")};

// The families from the first the font database has: Qt tries a family it
// does not have before the next in the list, and each miss asks fontconfig
// for that family's fallbacks, once more for every script laid out in the
// font (the Chinese text has its own). Behind it, only those installed: a
// font of a single family asks fontconfig for its fallbacks only once a
// glyph is missing from it. Dropped, the fonts drawn are the same. Where
// none of them is installed, the list stays as given. Looked up by name, as
// the database matches a family, so that no font is loaded to find out.
QStringList matchedFamilies(const QStringList &families, const QStringList &installed)
{
    auto isInstalled = [&installed](const QString &family) {
        return installed.contains(family, Qt::CaseInsensitive);
    };
    const auto first = std::find_if(families.begin(), families.end(), isInstalled);
    if (first == families.end())
        return families;
    QStringList kept;
    std::copy_if(first, families.end(), std::back_inserter(kept), isInstalled);
    return kept;
}

// A negative height is the character height in pixels; a positive one is the
// whole cell, so take the largest size whose line height fits in it. Line
// height grows in proportion to the pixel size: `measured`, a font of the same
// families that the window loads anyway, gives the proportion without loading
// one more size.
QFont windowFont(const QStringList &families, int height, bool bold = false,
                 const QFont &measured = QFont())
{
    QFont font;
    font.setFamilies(families);
    font.setBold(bold);
    if (height < 0) {
        font.setPixelSize(-height);
        return font;
    }
    const QFont &reference = measured.pixelSize() > 0 ? measured : windowFont(families, -100);
    const qreal perPixel = QFontMetricsF(reference).height() / reference.pixelSize();
    int px = qMax(1, int(height / perPixel));
    font.setPixelSize(px);
    while (px > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--px);
    return font;
}

Rgb rgb(const QColor &colour)
{
    return {colour.red(), colour.green(), colour.blue()};
}

// How far from a face's sides its middle column stays when it is drawn to
// be read: well clear of any style's border and rounded corners.
constexpr int FaceEdgeRoom = 24;

// The colours the style paints a button's face in behind its caption, at
// rest, focused and pressed: Fusion's gradient, for one, runs lighter than
// the palette's Button colour at the top and darker at the bottom.
QList<Rgb> faceColours(QPushButton *button, const QPalette &palette, QPalette::ColorGroup group)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // Only the face's middle column is read: drawn as wide as it takes to
    // keep that column clear of the edges and corners, not as wide as the
    // button, each state costs a small raster instead of a whole button's.
    option.rect.setWidth(qMin(option.rect.width(), 2 * FaceEdgeRoom + 1));
    option.palette = palette;
    option.palette.setCurrentColorGroup(group);
    option.state.setFlag(QStyle::State_Enabled, group != QPalette::Disabled);
    option.state.setFlag(QStyle::State_Active, group == QPalette::Active);
    option.features =
        button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    const int height = button->fontMetrics().height();
    const int top = qMax(0, (option.rect.height() - height) / 2);
    const int bottom = qMin(option.rect.height(), top + height);
    QList<Rgb> colours;
    for (const QStyle::State state :
         {QStyle::State_None, QStyle::State_HasFocus, QStyle::State_Sunken}) {
        QStyleOptionButton drawn = option;
        drawn.state.setFlag(QStyle::State_HasFocus, state == QStyle::State_HasFocus);
        drawn.state.setFlag(QStyle::State_Sunken, state == QStyle::State_Sunken);
        QImage face(option.rect.size(), QImage::Format_RGB32);
        face.fill(palette.color(group, QPalette::Button));
        QPainter painter(&face);
        button->style()->drawControl(QStyle::CE_PushButtonBevel, &drawn, &painter, button);
        painter.end();
        for (int y = top; y < bottom; ++y)
            colours.append(rgb(face.pixel(face.width() / 2, y)));
    }
    return colours;
}

} // namespace

QPixmap startPicture()
{
    // Uncompressed in the program: the pixels are read where they lie.
    const QResource stored(QStringLiteral(":/images/Image1.argb32"));
    if (stored.compressionAlgorithm() != QResource::NoCompression)
        return QPixmap();
    std::uint32_t header[3] = {0, 0, 0}; // width, height, the profile's length
    const qint64 size = stored.size();
    if (size < qint64(sizeof header))
        return QPixmap();
    std::memcpy(header, stored.data(), sizeof header);
    const auto [width, height, profileLength] = header;
    const qint64 pixelsAt = qint64(sizeof header) + (qint64(profileLength) + 3) / 4 * 4;
    const qint64 row = qint64(width) * 4;
    if (width == 0 || width > 4096 || height == 0 || height > 4096 || profileLength > 1 << 20 ||
        size != pixelsAt + row * height)
        return QPixmap();
    QImage picture(stored.data() + pixelsAt, int(width), int(height), row, QImage::Format_ARGB32);
    // The PNG's own colour space, as a picture read from it would have.
    if (profileLength)
        picture.setColorSpace(QColorSpace::fromIccProfile(QByteArray::fromRawData(
            reinterpret_cast<const char *>(stored.data() + sizeof header), profileLength)));
    return QPixmap::fromImage(picture);
}

void setReadableTextColor(QWidget *widget, QPalette::ColorRole role, QPalette::ColorRole background,
                          const QColor &wanted, bool keepDisabled)
{
    // Derived from the palette the window and the theme give the control,
    // not from the colour set here before.
    widget->setPalette(QPalette());
    if (!wanted.isValid())
        return;
    QPalette palette = widget->palette();
    auto *button = qobject_cast<QPushButton *>(widget);
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (group == QPalette::Disabled && keepDisabled)
            continue;
        QList<Rgb> backgrounds{rgb(palette.color(group, background))};
        if (button)
            backgrounds += faceColours(button, palette, group);
        const Rgb shown = readableColour(rgb(wanted), backgrounds, rgb(palette.color(group, role)));
        palette.setColor(group, role, QColor(shown.red, shown.green, shown.blue));
    }
    widget->setPalette(palette);
}

WindowLayout::WindowLayout(QWidget *window, const Ui::TForm1 &ui)
    : m_window(window), m_ui(ui), m_statusProbe(std::make_unique<TLabel>())
{
    // Named once, so that no text tried on it is told to a screen reader
    // (QLabel tells each new text of a label without a name of its own).
    m_statusProbe->setEmptyName(QStringLiteral("-"));
}

WindowLayout::~WindowLayout() = default;

void WindowLayout::applyFonts()
{
    const QStringList installed = QFontDatabase::families();
    const QStringList tahoma = matchedFamilies(TahomaFamilies, installed);
    QFont buttons = windowFont(HeitiFamilies, -27, true);
    buttons.setStyleStrategy(QFont::PreferAntialias);
    const QStringList heiti = matchedFamilies(HeitiFamilies, installed);
    buttons.setFamilies(heiti);

    m_ui.Label2->setFont(windowFont(tahoma, -16));
    m_ui.Label1->setFont(windowFont(tahoma, -21));
    const QFont heiti20 = windowFont(heiti, 20, false, buttons);
    for (QWidget *label : {m_ui.Label3, m_ui.Label4, m_ui.Label5})
        label->setFont(heiti20);
    const QFont files17 = windowFont(tahoma, -17);
    for (QWidget *files : {static_cast<QWidget *>(m_ui.DriveComboBox1),
                           static_cast<QWidget *>(m_ui.DirectoryListBox1),
                           static_cast<QWidget *>(m_ui.FileListBox1)})
        files->setFont(files17);
    for (QWidget *button : {m_ui.Button1, m_ui.Button2})
        button->setFont(buttons);
    applyTextColours();
    m_ui.Panel1->setFont(windowFont(tahoma, -15));
    m_ui.Memo_del->setFont(windowFont(tahoma, 17, false, files17));
    // Last: set first, it would pass through every control on its way to
    // the fonts above, each laying out its text once more in a size it never
    // shows. Nothing shown at the start is in it, so it loads no font then.
    m_window->setFont(windowFont(tahoma, -11));
}

void WindowLayout::applyTextColours()
{
    // Blue only while enabled: a disarmed button must look disarmed.
    for (QWidget *button : {m_ui.Button1, m_ui.Button2})
        setReadableTextColor(button, QPalette::ButtonText, QPalette::Button, Qt::blue, true);
}

void WindowLayout::takeStoredLayout()
{
    // Larger than the stored layout, the lists take the room; smaller (a
    // laptop at 150 %), the lists and the picture give some up, down to a
    // size where every control is still whole and in reach.
    m_window->setMinimumSize(SmallestWidth, SmallestHeight);
    for (QWidget *control :
         {static_cast<QWidget *>(m_ui.DriveComboBox1),
          static_cast<QWidget *>(m_ui.DirectoryListBox1), static_cast<QWidget *>(m_ui.FileListBox1),
          static_cast<QWidget *>(m_ui.Memo_del), static_cast<QWidget *>(m_ui.Label4),
          static_cast<QWidget *>(m_ui.Label5), static_cast<QWidget *>(m_ui.Label3),
          static_cast<QWidget *>(m_ui.Button1), static_cast<QWidget *>(m_ui.Button2),
          static_cast<QWidget *>(m_ui.Panel1), static_cast<QWidget *>(m_ui.Label1),
          static_cast<QWidget *>(m_ui.Label2), static_cast<QWidget *>(m_ui.Panel2),
          static_cast<QWidget *>(m_ui.ComboBox1)})
        m_stored.insert(control, control->geometry());
    fitTypeBox();
    m_ui.Label1->setWordWrap(true);
    m_ui.Label1->setWrapAtPhrases(true);
}

void WindowLayout::applyAnchors()
{
    const int dx = m_window->width() - StoredWidth, dy = m_window->height() - StoredHeight;
    // Larger both ways, the picture grows to the left and down, keeping its
    // right edge: into the room left of the right column (34 pixels) and up
    // to a quarter of the extra width, as far as the extra height allows and
    // never over the bottom line, whose end stays where it is.
    const int grow = qMax(0, std::min({dy, dx / 4 + PictureRoom, dx + BottomLineClearance}));
    const int column = qMax(0, grow - PictureRoom);
    const int lists = dx - column;
    // The folder list takes two fifths of the lists' extra width, the pending
    // list (long names) the most of the rest. Narrower than stored, only the
    // folder list, the widest, gives up width.
    const int folders = lists < 0 ? lists : lists * 2 / 5, files = lists < 0 ? 0 : lists / 5;
    const int pending = lists - folders - files;
    auto place = [this](QWidget *control, int x, int y, int w, int h) {
        const QRect stored = m_stored.value(control);
        control->setGeometry(stored.x() + x, stored.y() + y, stored.width() + w,
                             stored.height() + h);
    };
    place(m_ui.DriveComboBox1, 0, 0, folders, 0);
    place(m_ui.DirectoryListBox1, 0, 0, folders, dy);
    place(m_ui.FileListBox1, folders, 0, files, dy);
    place(m_ui.Memo_del, folders + files, 0, pending, dy);
    m_ui.Label4->move(m_stored.value(m_ui.Label4).topLeft() + QPoint(folders + files / 2, 0));
    m_ui.Label5->move(m_stored.value(m_ui.Label5).topLeft() +
                      QPoint(folders + files + pending / 2, 0));
    // The bottom line follows the bottom, and keeps clear of the picture.
    place(m_ui.Label3, 0, dy, qMin(0, dx), 0);
    for (QWidget *right :
         {static_cast<QWidget *>(m_ui.Button1), static_cast<QWidget *>(m_ui.Button2),
          static_cast<QWidget *>(m_ui.Panel1), static_cast<QWidget *>(m_ui.Label2)})
        right->move(m_stored.value(right).topLeft() + QPoint(dx, 0));
    // The picture keeps its place at the right; it gives up height on a small screen.
    place(m_ui.Panel2, dx - grow, 0, grow, grow > 0 ? grow : qMin(0, dy));
    placeStatus();
}

void WindowLayout::placeStatus()
{
    // The status wraps within the room right of the choices, so no message
    // runs past the edge or under the instructions.
    QPoint at = m_stored.value(m_ui.Label1).topLeft() + QPoint(m_window->width() - StoredWidth, 0);
    at.rx() = qMax(at.x(), m_ui.Panel1->geometry().right() + 7);
    int room = m_window->width() - at.x() - 8;
    const bool undo = m_undo && !m_undo->isHidden();
    const QSize button = undo ? m_undo->sizeHint() : QSize();
    // The undo button goes at the right end of the instructions' first
    // lines where they are short enough to leave it room (as in the stored
    // layout), else at the status's end, the status wrapping before it.
    QRect place;
    if (undo) {
        const QRect instructions = m_ui.Label2->geometry();
        const QFontMetrics metrics(m_ui.Label2->font());
        const QStringList lines = m_ui.Label2->caption().split(u'\r');
        const int right = m_window->width() - 8;
        int widest = 0;
        for (qsizetype i = 0; i < lines.size() && i * metrics.lineSpacing() < button.height(); ++i)
            widest = qMax(widest, metrics.horizontalAdvance(lines[i]));
        if (instructions.x() + widest + 12 + button.width() <= right) {
            place =
                QRect(right - button.width(), instructions.y(), button.width(), button.height());
        } else {
            room -= button.width() + 6;
            place = QRect(right - button.width(), at.y(), button.width(), button.height());
        }
        m_undo->setGeometry(place);
    }
    // A blank status shows nothing: measured, it would load its font (at
    // the start, before the window is first drawn) for no text.
    const bool blank = m_ui.Label1->caption().isEmpty();
    m_ui.Label1->setGeometry(at.x(), at.y(), room,
                             blank ? 1 : qMax(m_ui.Label1->heightForWidth(room), 1));
}

QString WindowLayout::fittingStatus(const QStringList &texts) const
{
    const QRect status = m_ui.Label1->geometry();
    const int height = m_ui.Label2->y() - status.y() - 1;
    for (const QString &text : texts) {
        TLabel &probe = *m_statusProbe;
        probe.setFont(m_ui.Label1->font());
        probe.setTextFormat(m_ui.Label1->textFormat());
        probe.setWordWrap(m_ui.Label1->wordWrap());
        probe.setWrapAtPhrases(m_ui.Label1->wrapsAtPhrases());
        probe.setCaption(text);
        if (probe.heightForWidth(status.width()) <= height)
            return text;
    }
    return texts.isEmpty() ? QString() : texts.last();
}

void WindowLayout::measureStatus(const QString &text) const
{
    QString lines = text;
    lines.replace(u'\r', u'\n');
    QFontMetrics(m_ui.Label1->font())
        .boundingRect(QRect(0, 0, m_ui.Label1->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, lines);
}

void WindowLayout::fitTypeBox()
{
    // Any token (up to eight letters) shows whole: where the stored box's
    // text field is too narrow for it, the box grows to the right by what is
    // missing, the choices' panel with it, and the status beside them moves
    // over.
    QComboBox *box = m_ui.ComboBox1;
    if (!m_stored.contains(box))
        return; // still being built
    const QRect stored = m_stored.value(box);
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    option.rect = QRect(QPoint(0, 0), stored.size());
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    // A line edit keeps 2 pixels each side of its text.
    const int room = field.width() - 2 * 2;
    const int missing = qMax(0, box->fontMetrics().horizontalAdvance(box->currentText()) - room);
    box->resize(stored.width() + missing, stored.height());
    const QRect panel = m_stored.value(m_ui.Panel1);
    m_ui.Panel1->resize(panel.width() + missing, panel.height());
    placeStatus();
}

void WindowLayout::fillPicturePanel()
{
    m_ui.Panel2->resize(m_ui.Panel2->width(), 265);
    m_ui.Panel2->resize(265, m_ui.Panel2->height());
    auto *fill = new QHBoxLayout(m_ui.Panel2);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_ui.Image1);
}

void WindowLayout::windowShown()
{
    // The frame is known only once the window is on screen.
    if (!m_outerSizeSet) {
        m_outerSizeSet = true;
        applyOuterSize();
    }
}

void WindowLayout::windowMoved()
{
    // A window manager tells the frame it draws only once the window is
    // mapped: fit the outer size again once it is known (or changes).
    const QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
    if (m_outerSizeSet && frame != m_frameSizedFor && !m_window->isMaximized() &&
        !m_window->isFullScreen())
        applyOuterSize();
}

void WindowLayout::setStoredGeometry(std::optional<QSize> size, std::optional<QPoint> position)
{
    m_storedSize = size;
    m_storedPosition = position;
}

void WindowLayout::applyOuterSize()
{
    // The stored outer size where the screen has room for it; else all the
    // room the screen has, and the window kept on it. A maximized window
    // keeps the screen's size; its normal size was set before it was.
    QWidget &window = *m_window;
    if (window.isMaximized() || window.isFullScreen())
        return;
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    m_frameSizedFor = frame;
    // Where it was last, if that is on a screen still: a screen since
    // unplugged must not leave the window out of sight.
    const QScreen *shownOn = window.screen();
    if (m_storedPosition) {
        if (const QScreen *there = QGuiApplication::screenAt(*m_storedPosition);
            there && there->availableGeometry().contains(*m_storedPosition)) {
            window.move(*m_storedPosition);
            shownOn = there;
        }
        m_storedPosition.reset();
    }
    QSize outer = m_storedSize ? *m_storedSize + frame : QSize(1024, 700);
    const QRect room = shownOn ? shownOn->availableGeometry() : QRect();
    if (room.isValid())
        outer = outer.boundedTo(room.size());
    window.resize(window.width(), qMax(outer.height() - frame.height(), window.minimumHeight()));
    window.resize(qMax(outer.width() - frame.width(), window.minimumWidth()), window.height());
    if (room.isValid() && window.isVisible() && !room.contains(window.frameGeometry())) {
        const QRect outerNow = window.frameGeometry();
        window.move(qBound(room.left(), outerNow.left(),
                           qMax(room.left(), room.right() - outerNow.width() + 1)),
                    qBound(room.top(), outerNow.top(),
                           qMax(room.top(), room.bottom() - outerNow.height() + 1)));
    }
}
