/*
 * Fills the window's volume, folder and file lists from the mount table and folder listings. The
 * setters of the two list boxes store a path or mask and ask m_filler for a refill; fill() then
 * rebuilds the rows, with m_filling set so that the rebuild emits no Click. Paths travel as shown
 * text and are turned into bytes where a folder is opened. Opening a row only emits openRequested:
 * the folder shown changes through setDirectory().
 */
#include "filecontrols.h"

#include "displayname.h"
#include "errors.h"
#include "folderlisting.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

// ---------------------------------------------------------------- DriveComboBox

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent)
{
    // Where the table cannot be read it stays empty, and the box offers "/" alone.
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    QByteArray table;
    if (mounts.open(QIODevice::ReadOnly))
        table = mounts.readAll();
    setVolumes(volumesFromMountTable(table));
    // activated comes from the user's choice only, so setCurrentIndex() in setVolumes() and
    // noteDirectory() sends no Click or Change.
    connect(this, &QComboBox::activated, this, &DriveComboBox::chosen);
}

QStringList DriveComboBox::volumesFromMountTable(const QByteArray &table)
{
    QStringList volumes{QStringLiteral("/")};
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // The table escapes blanks and other odd bytes as \ooo.
        QByteArray point;
        const QByteArray &raw = fields[1];
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // "My\040Card": octal 040 is 32, a blank; i moves 3 here and 1 in the loop, past all
            // four characters. A backslash without three octal digits after it is kept as it
            // stands.
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                bool ok = false;
                const int code = raw.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    point.append(char(code));
                    i += 3;
                    continue;
                }
            }
            point.append(raw[i]);
        }
        const QString path = displayName(point);
        // The closing slashes keep out "/media" itself and names such as "/mntold". A point
        // mounted over twice is listed once.
        const bool userVolume = path.startsWith(u"/media/") || path.startsWith(u"/run/media/") ||
                                path == u"/mnt" || path.startsWith(u"/mnt/");
        if (userVolume && !volumes.contains(path))
            volumes.append(path);
    }
    sortInFolderOrder(volumes);
    return volumes;
}

void DriveComboBox::setVolumes(const QStringList &mountPoints)
{
    // Read before clear() drops it: the chosen volume is found again by its path, and the first
    // entry is taken if it has gone.
    const QString current = currentData().toString();
    clear();
    for (const QString &point : mountPoints) {
        const QString label = point == u"/" ? QString() : QDir(point).dirName();
        // "/mnt/card" reads "/mnt/card  [card]", while the item's data stays the bare path that
        // findData() and volumes() go by.
        addItem(label.isEmpty() ? point : point + QStringLiteral("  [") + label + u']', point);
    }
    const int index = findData(current);
    setCurrentIndex(index >= 0 ? index : 0);
}

QStringList DriveComboBox::volumes() const
{
    QStringList points;
    for (int i = 0; i < count(); ++i)
        points.append(itemData(i).toString());
    return points;
}

// The longest mount point that holds the folder wins: with "/mnt" and "/mnt/card" listed,
// "/mnt/card/DCIM" belongs to the second.
QString DriveComboBox::volumeOf(const QString &folder) const
{
    QString best = QStringLiteral("/");
    for (const QString &point : volumes()) {
        // Joining an empty name adds the closing slash, so "/mnt/card2" is not taken to be inside
        // "/mnt/card"; "/" gets no second one.
        const bool inside = folder == point || folder.startsWith(joinPath(point, QString()));
        if (inside && point.size() > best.size())
            best = point;
    }
    return best;
}

void DriveComboBox::noteDirectory(const QString &folder)
{
    const QString volume = volumeOf(folder);
    // chosen() returns to this folder when the user picks the volume again.
    m_lastFolder.insert(volume, folder);
    const int index = findData(volume);
    if (index >= 0)
        setCurrentIndex(index);
}

void DriveComboBox::chosen(int index)
{
    const QString volume = itemData(index).toString();
    emit Click();
    // A volume with no folder noted yet opens at its mount point.
    emit Change(m_lastFolder.value(volume, volume));
}

// ------------------------------------------------------------- DirectoryListBox

DirectoryListBox::DirectoryListBox(QWidget *parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    char cwd[PATH_MAX];
    m_directory = getcwd(cwd, sizeof cwd) ? displayName(cwd) : QStringLiteral("/");
    m_filler.request();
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

// Throws PlatformError when the folder cannot be opened; the folder shown before then stays, as
// nothing has been changed yet.
void DirectoryListBox::setDirectory(const QString &path)
{
    // Paths are shown text (see displayname.h): a relative one is taken from
    // the process's folder, read as bytes.
    QString absolute = path.isEmpty() ? QStringLiteral("/") : path;
    if (!absolute.startsWith(u'/')) {
        char cwd[PATH_MAX];
        absolute = (getcwd(cwd, sizeof cwd) ? displayName(cwd) : QString()) + u'/' + absolute;
    }
    // Works on the text alone: "/a/b/../c" becomes "/a/c" even where b is a link.
    QString clean = QDir::cleanPath(absolute);
    if (clean.isEmpty())
        clean = QStringLiteral("/");
    const QByteArray bytes = nameFromDisplay(clean);
    // Opened only to learn whether it can be; fill() opens it again to read it.
    DIR *dir = opendir(bytes.constData());
    if (!dir)
        throw PlatformError(Failure{Problem::FolderNotOpened, errno, bytes, -1});
    closedir(dir);
    m_directory = clean;
    m_filler.request();
    emit directoryChanged(m_directory);
}

void DirectoryListBox::showEvent(QShowEvent *event)
{
    m_filler.shown();
    QListWidget::showEvent(event);
}

// For "/mnt/card" the rows are "/", "mnt" and "card", indented by 0, 2 and 4 blanks, then the
// subfolders by 6.
void DirectoryListBox::fill()
{
    m_filling = true;
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto addRow = [this](const QIcon &icon, int depth, const QString &text, const QString &path) {
        // Given the list as parent, the item appends itself and is owned by it. The text is
        // indented, so the path is kept as data.
        auto *row = new QListWidgetItem(icon, QString(depth * 2, u' ') + text, this);
        row->setData(Qt::UserRole, path);
        row->setSizeHint(QSize(0, RowHeight));
        row->setToolTip(path);
    };

    addRow(openIcon, 0, QStringLiteral("/"), QStringLiteral("/"));
    QString path;
    int depth = 0;
    for (const QString &part : m_directory.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        addRow(openIcon, ++depth, part, path);
    }
    // Taken before the subfolders are added, this is the row of m_directory itself.
    const int currentRow = count() - 1;
    for (const QString &name : listSubfolders(m_directory)) {
        if (!name.startsWith(u'.'))
            addRow(closedIcon, depth + 1, name, joinPath(m_directory, name));
    }
    setCurrentRow(currentRow);
    m_filling = false;
}

void DirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        emit openRequested(currentItem()->data(Qt::UserRole).toString());
        // The key ends here, so the base class does not act on it as well.
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- NameListModel

void NameListModel::setNames(NameList names)
{
    beginResetModel();
    m_names = std::move(names);
    // The names stay in the order they were read; m_order maps each row to its name, so both must
    // be replaced within one reset.
    m_order = folderOrder(m_names);
    endResetModel();
}

QStringList NameListModel::names() const
{
    QStringList list;
    list.reserve(m_order.size());
    for (const qsizetype i : m_order)
        list.append(m_names.at(i).toString());
    return list;
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_order.size());
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_order.size())
        return {};
    return m_names.at(m_order[index.row()]).toString();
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
    // A view does not own its delegate; the parent given here deletes it.
    setItemDelegate(new FixedRowDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Connected after setModel(), which gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_filling)
            emit Click();
    });
}

void FileListBox::setMask(const QString &mask)
{
    m_mask = mask;
    m_filler.request();
}

void FileListBox::setDirectory(const QString &folder)
{
    m_directory = folder;
    m_filler.request();
}

QStringList FileListBox::items()
{
    // Must come first: names() returns only what the last fill() put in the model.
    m_filler.now();
    return m_model.names();
}

void FileListBox::showEvent(QShowEvent *event)
{
    m_filler.shown();
    QListView::showEvent(event);
}

void FileListBox::fill()
{
    m_filling = true;
    // Without this test an empty folder would join to "/" and the mask, and list the root folder.
    m_model.setNames(m_directory.isEmpty() ? NameList()
                                           : listFilesByPattern(joinPath(m_directory, m_mask)));
    m_filling = false;
}

// ----------------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    // A caption with "<" or "&lt;" in it is shown literally, not read as rich text.
    setTextFormat(Qt::PlainText);
}

void TLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    QString shown = caption;
    // A carriage return in a caption breaks the line; m_caption keeps the text as given.
    shown.replace(u'\r', u'\n');
    setText(shown);
    adjustSize();
}

// ------------------------------------------------------------------ LineListBox

LineListBox::LineListBox(QWidget *parent) : QWidget(parent)
{
    // Hidden explicitly, so that showing the parent does not show it.
    setVisible(false);
}
