// SPDX-License-Identifier: GPL-3.0-or-later
#include "filecontrols.h"

#include "plaintext.h"

#include "displayname.h"
#include "errors.h"
#include "folderlisting.h"
#include "posixfiles.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// ---------------------------------------------------------------- DriveComboBox

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    refresh();
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, &DriveComboBox::chosen);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        setToolTip(itemData(index, Qt::ToolTipRole).toString());
        elide();
    });
    connect(new MountWatcher(this), &MountWatcher::changed, this, &DriveComboBox::refresh);
}

DriveComboBox::~DriveComboBox() = default;

void DriveComboBox::setDescribe(Describe describe)
{
    m_describe = describe;
    setVolumes(QList<Volume>(m_shown));
}

void DriveComboBox::refresh()
{
    const QStringList before = volumes();
    setVolumes(mountedUserVolumes());
    if (volumes() != before)
        emit volumesChanged();
    emit mountsChanged();
}

void DriveComboBox::setVolumes(const QList<Volume> &list)
{
    const QString current = currentData().toString();
    const QSignalBlocker quiet(this);
    clear();
    m_shown = list;
    if (m_describe) {
        m_rows = m_describe(list);
        Q_ASSERT(m_rows.size() == list.size());
    } else {
        m_rows.clear();
        for (const Volume &volume : list)
            m_rows.append(VolumeRow{volume.mountPoint, true, {}, volume.mountPoint});
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString text = m_rows[i].name + m_rows[i].note;
        addItem(text, list[i].mountPoint);
        setItemData(count() - 1, text, FullTextRole);
        setItemData(count() - 1, plainToolTip(m_rows[i].toolTip), Qt::ToolTipRole);
        // A screen reader reads a row of the open list by these, not by the
        // tooltip: the mount folder is what tells two cards of one name apart.
        setItemData(count() - 1, text, Qt::AccessibleTextRole);
        setItemData(count() - 1, m_rows[i].toolTip, Qt::AccessibleDescriptionRole);
    }
    const int index = findData(current);
    setCurrentIndex(index >= 0 ? index : 0);
    setToolTip(itemData(currentIndex(), Qt::ToolTipRole).toString());
    elide();
}

// A focus that is seen, as the lists show theirs: the highlight colour round it.
void DriveComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void DriveComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    update();
}

void DriveComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    update();
}

void DriveComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    elide();
}

void DriveComboBox::showEvent(QShowEvent *event)
{
    elide();
    QComboBox::showEvent(event);
}

QString fittedRowText(const VolumeRow &row, const QFontMetrics &metrics, int room)
{
    const QString whole = row.name + row.note;
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    // Two paths under /media/me differ at their ends, so a path is cut in
    // its middle; a label is read from its start, as the card says it.
    const int left = qMax(0, room - metrics.horizontalAdvance(row.note));
    return metrics.elidedText(row.name, row.isPath ? Qt::ElideMiddle : Qt::ElideRight, left) +
           row.note;
}

void fitPopupToEntries(QComboBox *box)
{
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = qMax(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // Room for the entry's margins, the view's frame and its scroll bar.
    const int scrollBar = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = qMax(box->width(), widest + scrollBar + 24);
    if (const QScreen *screen = box->screen())
        width = qMin(width, screen->availableGeometry().width());
    box->view()->setMinimumWidth(width);
}

void DriveComboBox::showPopup()
{
    for (int i = 0; i < count(); ++i)
        setItemText(i, itemData(i, FullTextRole).toString());
    fitPopupToEntries(this);
    m_listOpen = true;
    QComboBox::showPopup();
}

void DriveComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_listOpen = false;
    elide();
}

void DriveComboBox::elide()
{
    // Measuring text loads its fonts: only once on screen, in the font and width it is shown in.
    // Nor while the list is open, where every row is whole.
    if (!isVisible() || (m_listOpen && view()->isVisible()))
        return;
    // The closed box shows its current row alone, and the open list shows
    // every row whole: the other rows are never seen cut, so only this one
    // is measured, however many volumes are mounted.
    const int row = currentIndex();
    if (row < 0 || row >= m_rows.size())
        return;
    setItemText(row, fittedRowText(m_rows[row], fontMetrics(), qMax(40, width() - 30)));
}

QStringList DriveComboBox::volumes() const
{
    QStringList points;
    for (int i = 0; i < count(); ++i)
        points.append(itemData(i).toString());
    return points;
}

QString DriveComboBox::volumeOf(const QString &folder) const
{
    QString best = QStringLiteral("/");
    for (const QString &point : volumes()) {
        const bool inside = folder == point || folder.startsWith(joinPath(point, QString()));
        if (inside && point.size() > best.size())
            best = point;
    }
    return best;
}

void DriveComboBox::noteDirectory(const QString &folder)
{
    const QString volume = volumeOf(folder);
    m_lastFolder.insert(volume, folder);
    const int index = findData(volume);
    if (index >= 0)
        setCurrentIndex(index);
}

void DriveComboBox::chosen(int index)
{
    const QString volume = itemData(index).toString();
    emit Click();
    // A card opens where the user last was on it; the system's own volume
    // opens at its top, as it holds everything else too.
    emit Change(volume == u"/" ? volume : m_lastFolder.value(volume, volume));
}

// ------------------------------------------------------------- DirectoryListBox

namespace
{

constexpr int DepthRole = Qt::UserRole + 1;
constexpr int OpenRole = Qt::UserRole + 2; // a folder on the path, not one below it

// Rows are indented by drawing, not by blanks in their text, so that typing
// a name finds it. Their icons are the list's, not each row's: the list sets
// them once it has been drawn.
class IndentDelegate : public QStyledItemDelegate
{
public:
    IndentDelegate(const DirectoryListBox::FolderIcons &icons, QObject *parent)
        : QStyledItemDelegate(parent), m_icons(icons)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(option.rect.left() +
                              index.data(DepthRole).toInt() *
                                  option.fontMetrics.horizontalAdvance(QStringLiteral("  ")));
        QStyledItemDelegate::paint(painter, indented, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The icon's room is kept while there is no icon yet, so that the
        // names do not move when it comes.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = index.data(OpenRole).toBool() ? m_icons.open : m_icons.closed;
    }

private:
    const DirectoryListBox::FolderIcons &m_icons;
};

} // namespace

void showFocus(QWidget *widget, const char *type)
{
    // The same 2-pixel frame either way, so the contents do not move when
    // the focus comes; only its colour changes.
    widget->setStyleSheet(QStringLiteral("%1 { border: 2px solid palette(mid); }"
                                         " %1:focus { border: 2px solid palette(highlight); }")
                              .arg(QLatin1String(type)));
}

namespace
{

// Drawn over its control, so the control keeps its own look; it takes no
// clicks and no focus.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *control) : QWidget(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *control = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            // A handler before this one may have passed the focus on already
            // (tabbing into the choices lands on the checked one).
            setGeometry(control->rect());
            raise();
            setVisible(control->hasFocus());
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(control->rect());
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QRect all = rect();
        painter.drawRect(all.x(), all.y(), all.width(), 2);
        painter.drawRect(all.x(), all.bottom() - 1, all.width(), 2);
        painter.drawRect(all.x(), all.y(), 2, all.height());
        painter.drawRect(all.right() - 1, all.y(), 2, all.height());
    }
};

} // namespace

void showFocusRing(QWidget *control)
{
    new FocusRing(control);
}

DirectoryListBox::DirectoryListBox(QWidget *parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(m_icons, this));
    showFocus(this, "DirectoryListBox");
    // Empty until a folder has opened: the process's own folder is never
    // shown first, nor scanned.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (!m_filling)
            emit Click();
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        emit openRequested(item->data(Qt::UserRole).toString());
    });
}

QString DirectoryListBox::rowPath(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

QString DirectoryListBox::cleanFolder(const QString &path)
{
    // Paths are shown text (see displayname.h): a relative one is taken from
    // the process's folder, read as bytes.
    QString absolute = path.isEmpty() ? QStringLiteral("/") : path;
    if (!absolute.startsWith(u'/')) {
        char cwd[PATH_MAX];
        absolute = (getcwd(cwd, sizeof cwd) ? displayName(cwd) : QString()) + u'/' + absolute;
    }
    const QString clean = QDir::cleanPath(absolute);
    return clean.isEmpty() ? QStringLiteral("/") : clean;
}

void DirectoryListBox::showDirectory(const QString &folder, const QStringList &subfolders)
{
    m_directory = folder;
    m_listed = {folder, subfolders};
    m_filler.request();
    emit directoryChanged(m_directory);
}

void DirectoryListBox::showEvent(QShowEvent *event)
{
    m_filler.shown();
    QListWidget::showEvent(event);
}

void DirectoryListBox::fill()
{
    m_filling = true;
    clear();
    if (m_directory.isEmpty()) {
        m_filling = false;
        return;
    }
    auto addRow = [this](bool open, int depth, const QString &text, const QString &path) {
        auto *row = new QListWidgetItem(text, this);
        row->setData(Qt::UserRole, path);
        row->setData(OpenRole, open);
        row->setData(DepthRole, depth);
        row->setSizeHint(QSize(0, RowHeight));
        row->setToolTip(plainToolTip(path));
        row->setData(Qt::AccessibleDescriptionRole, path);
    };

    addRow(true, 0, QStringLiteral("/"), QStringLiteral("/"));
    QString path;
    int depth = 0;
    for (const QString &part : m_directory.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        addRow(true, ++depth, part, path);
    }
    const int currentRow = count() - 1;
    // As listed when the folder was opened; a folder shown before any was
    // opened (the process's own, until the remembered one is) shows none.
    const QStringList subfolders = m_listed.first == m_directory ? m_listed.second : QStringList();
    for (const QString &name : subfolders) {
        if (!name.startsWith(u'.'))
            addRow(false, depth + 1, name, joinPath(m_directory, name));
    }
    setCurrentRow(currentRow);
    m_filling = false;
}

bool DirectoryListBox::viewportEvent(QEvent *event)
{
    // The first theme icon reads the icon theme's index (about 30 M
    // instructions on a desktop), which at start would hold back the
    // window's first paint; the icons come just after it instead.
    if (event->type() == QEvent::Paint && !m_iconsAsked) {
        m_iconsAsked = true;
        QTimer::singleShot(0, this, &DirectoryListBox::takeIcons);
    }
    return QListWidget::viewportEvent(event);
}

void DirectoryListBox::changeEvent(QEvent *event)
{
    // A new style draws its own folders; icons of the icon theme follow a
    // new theme by themselves.
    if (event->type() == QEvent::StyleChange && m_iconsAsked)
        takeIcons();
    QListWidget::changeEvent(event);
}

void DirectoryListBox::takeIcons()
{
    m_icons = {style()->standardIcon(QStyle::SP_DirOpenIcon),
               style()->standardIcon(QStyle::SP_DirClosedIcon)};
    viewport()->update();
}

void DirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        emit openRequested(currentItem()->data(Qt::UserRole).toString());
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- NameListModel

void NameListModel::setNames(NameList names, QList<qsizetype> order)
{
    Q_ASSERT(order.size() == names.size());
    beginResetModel();
    m_names = std::move(names);
    m_order = std::move(order);
    endResetModel();
}

QStringList NameListModel::names() const
{
    QStringList list;
    list.reserve(m_order.size());
    for (const qsizetype i : m_order)
        list.append(m_names.shown(i));
    return list;
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_order.size())
        return {};
    // Made only for the rows shown, not for the whole folder.
    return m_names.shown(m_order[index.row()]);
}

// ------------------------------------------------------------------ FileListBox

namespace
{

class FixedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), DirectoryListBox::RowHeight};
    }
};

} // namespace

FileListBox::FileListBox(QWidget *parent) : QListView(parent)
{
    setModel(&m_model);
    setItemDelegate(new FixedRowDelegate(this));
    showFocus(this, "FileListBox");
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_filling)
            emit Click();
    });
}

void FileListBox::showFiles(const QString &folder, NameList names, QList<qsizetype> order)
{
    m_directory = folder;
    m_filling = true;
    m_model.setNames(std::move(names), std::move(order));
    m_filling = false;
}

QStringList FileListBox::items() const
{
    return m_model.names();
}

// ----------------------------------------------------------------------- TLabel

namespace
{

// Named by its caption as it reads, asked for when a screen reader asks: a
// name set on the widget would be told at every change, a measuring probe's
// and a status gone blank's too. The window tells the news itself.
class TLabelAccessible : public QAccessibleWidget
{
public:
    explicit TLabelAccessible(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const TLabel *>(widget())->spokenName();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *labelInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("TLabel"))
        return new TLabelAccessible(static_cast<TLabel *>(object));
    return nullptr;
}

} // namespace

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(labelInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
}

namespace
{

bool isChinese(char16_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x3000 && c <= 0x303F);
}

bool endsPhrase(char16_t c)
{
    return QStringView(u"，。、；：！？）个").contains(QChar(c));
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString phraseBreaks(const QString &text)
{
    constexpr char16_t WordJoiner = 0x2060;
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0) {
            const char16_t a = text[i - 1].unicode(), b = text[i].unicode();
            const bool blank = QChar(a).isSpace() || QChar(b).isSpace();
            const bool breaks = blank || endsPhrase(a) || b == u'（' || (isDigit(b) && !isDigit(a));
            if ((isChinese(a) || isChinese(b)) && !breaks)
                out.append(QChar(WordJoiner));
        }
        out.append(text[i]);
    }
    return out;
}

void TLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    QString shown = m_wrapAtPhrases ? phraseBreaks(caption) : caption;
    shown.replace(u'\r', u'\n');
    // Blank before and after, it keeps the size it was given: measuring no
    // text would still load its font.
    const bool stillBlank = shown.isEmpty() && text().isEmpty();
    setText(shown);
    if (!stillBlank)
        adjustSize();
}

void TLabel::setEmptyName(const QString &name)
{
    m_emptyName = name;
    // Never read (see TLabelAccessible), but while a widget has no name of
    // its own, QLabel tells a screen reader of every new text.
    setAccessibleName(name);
}

QString TLabel::spokenName() const
{
    const QString spoken = spokenText(caption());
    return spoken.isEmpty() ? m_emptyName : spoken;
}

// ------------------------------------------------------------------ LineListBox

LineListBox::LineListBox(QWidget *parent) : QWidget(parent)
{
    setVisible(false);
}
