// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "namelist.h"
#include "volumes.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QListWidget>

#include <functional>

// The three linked file controls of the window and the small controls the
// window is laid out with. None of them throws into Qt's event dispatch: a
// request that may fail (opening a folder) is handed to the owner as a signal,
// and the owner opens it off the window's thread and shows what it found.

// Fills a control when it is first shown, or at once while it is visible: the
// window opens the remembered folder before it shows, and listing the start
// folder first would be wasted on a large one.
class FillWhenShown
{
public:
    FillWhenShown(QWidget *control, std::function<void()> fill)
        : m_control(control), m_fill(std::move(fill))
    {
    }
    void request()
    {
        m_pending = !m_control->isVisible();
        if (!m_pending)
            m_fill();
    }
    void shown()
    {
        if (m_pending)
            request();
    }
    void now()
    {
        if (m_pending) {
            m_pending = false;
            m_fill();
        }
    }

private:
    QWidget *m_control;
    std::function<void()> m_fill;
    bool m_pending = false;
};

// A row of the drive selector.
struct VolumeRow {
    QString name;        // a card's label, or a path; cut where the box is too narrow
    bool isPath = false; // a path is cut in its middle, a label at its end
    QString note;        // after the name, never cut: " (2)", "（只读）"
    QString toolTip;     // the mount folder and all else, whole
};

// A row's text in at most `room` pixels: the name cut to leave the note whole.
QString fittedRowText(const VolumeRow &row, const QFontMetrics &metrics, int room);

// Drive selector: "/" and the volumes a user works with (mounted under /media,
// /run/media or /mnt), each as the window names it, kept up to date as cards
// come and go.

class DriveComboBox : public QComboBox
{
    Q_OBJECT
public:
    // A row's whole text; the row itself may be cut.
    static constexpr int FullTextRole = Qt::UserRole + 1;

    explicit DriveComboBox(QWidget *parent = nullptr);
    ~DriveComboBox() override;

    // The rows of the volumes, in their order: the window words them (two
    // cards of one label are told apart only among all); until then, each
    // is its mount folder.
    using Describe = QList<VolumeRow> (*)(const QList<Volume> &volumes);
    void setDescribe(Describe describe);

    void setVolumes(const QList<Volume> &volumes);
    QStringList volumes() const;
    // Reads the mounted volumes again.
    void refresh();

    // The volume that holds a folder (the longest mount point that contains it).
    QString volumeOf(const QString &folder) const;

    // The open list shows every entry whole, as wide as its longest; only
    // the closed box cuts an entry.
    void showPopup() override;
    void hidePopup() override;

    // Follows the folder list: shows the folder's volume and remembers the
    // folder as the last one open there.
    void noteDirectory(const QString &folder);

signals:
    // The user chose a drive. Click comes first, while the folder list still
    // shows the folder of before; Change names the folder to move it to.
    void Click();
    void Change(const QString &folder);
    // A volume came or went.
    void volumesChanged();
    // Something was mounted or unmounted anywhere.
    void mountsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void chosen(int index);
    void elide();

    QHash<QString, QString> m_lastFolder;
    QList<Volume> m_shown;
    QList<VolumeRow> m_rows;
    Describe m_describe = nullptr;
    // Set by showPopup(), cleared by hidePopup(); Qt may close the list
    // without the latter, so the list's own visibility is asked as well.
    bool m_listOpen = false;
};

// Folder list: the path from "/" down to the current folder, then its
// subfolders. A single click only selects (Click); a double click or Enter
// asks to open the row (openRequested).
class DirectoryListBox : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 21;
    struct FolderIcons {
        QIcon open;   // the folders on the path
        QIcon closed; // the folders below it
    };

    explicit DirectoryListBox(QWidget *parent = nullptr);

    QString directory() const { return m_directory; }

    // A folder as the list opens it: "X/" is "X", "//" is "/", a relative
    // path is taken from the process's current folder.
    static QString cleanFolder(const QString &path);
    // Shows a folder that was opened, with its subfolders as listed then.
    void showDirectory(const QString &folder, const QStringList &subfolders);

    // The folder a row stands for.
    QString rowPath(int row) const;

signals:
    void Click();
    void openRequested(const QString &path);
    void directoryChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fill();
    void takeIcons();

    QString m_directory;
    QPair<QString, QStringList> m_listed; // the subfolders of a folder just opened
    bool m_filling = false;
    FolderIcons m_icons; // none until the list is first drawn
    bool m_iconsAsked = false;
    FillWhenShown m_filler{this, [this] { fill(); }};
};

// The names of a listing, shown in folder order, straight from the listing's
// buffer: a folder of 100,000 files makes no 100,000 strings to show a screenful.
class NameListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // `order`: the rows in folder order (folderOrder() of the names).
    void setNames(NameList names, QList<qsizetype> order);
    QStringList names() const;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    NameList m_names;
    QList<qsizetype> m_order;
};

// File list: the current folder's files that match the mask, by name.
class FileListBox : public QListView
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    // The files the window lists here, by the window's mask.
    QString mask() const { return m_mask; }
    void setMask(const QString &mask) { m_mask = mask; }
    QString directory() const { return m_directory; }
    // Shows a folder's files as they were listed when it was opened, in
    // `order` (folderOrder() of the names, put in order off the window's
    // thread: 10,000 pictures take longer to sort than to draw).
    void showFiles(const QString &folder, NameList names, QList<qsizetype> order);
    QStringList items() const;

signals:
    void Click();

private:
    NameListModel m_model;
    QString m_mask = QStringLiteral("*");
    QString m_directory;
    bool m_filling = false;
};

// A label whose caption may hold carriage returns, drawn as line breaks, and
// that sizes itself to its text.
class TLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLabel(QWidget *parent = nullptr);

    QString caption() const { return m_caption.isNull() ? text() : m_caption; }
    // Sized to its text, as it is set; a label blank before and after keeps
    // the size it had, whatever font it has been given meanwhile.
    void setCaption(const QString &caption);
    // Wraps Chinese text only between phrases (see phraseBreaks), never
    // inside "CR2文件" or "RAW目录".
    void setWrapAtPhrases(bool wrap) { m_wrapAtPhrases = wrap; }
    bool wrapsAtPhrases() const { return m_wrapAtPhrases; }
    // What a screen reader calls the label while it shows nothing; else its
    // name is its caption as it reads (see spokenText).
    void setEmptyName(const QString &name);
    QString spokenName() const;

private:
    QString m_caption;
    QString m_emptyName;
    bool m_wrapAtPhrases = false;
};

// Makes the open list of a choice box as wide as its widest entry (within
// the screen), so that no entry shows cut.
void fitPopupToEntries(QComboBox *box);

// A focus that is seen: a list's or text box's 2-pixel frame takes the
// highlight colour with the focus. `type` is the control's class name.
void showFocus(QWidget *widget, const char *type);
// The same for a control that draws its own look (a button, a choice, an
// editable choice box): a 2-pixel ring in the highlight colour over its edge
// while it has the focus.
void showFocusRing(QWidget *control);

// The text with a word joiner (U+2060, drawn as nothing) wherever a line must
// not break: between two characters of which one is Chinese, unless the first
// ends a phrase (，。、；：！？）) or the measure word 个 (after a number), or the
// second opens one (（) or starts a number, or either is a blank. Latin words
// and numbers keep together by themselves.
QString phraseBreaks(const QString &text);

// A line list that is never shown: storage for the names a scan found.
class LineListBox : public QWidget
{
    Q_OBJECT
public:
    explicit LineListBox(QWidget *parent = nullptr);

    void clear() { m_lines.clear(); }
    void setLines(NameList lines) { m_lines = std::move(lines); }
    const NameList &names() const { return m_lines; }

private:
    NameList m_lines;
};
