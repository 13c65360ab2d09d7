// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accessibility.h"
#include "givenpath.h"
#include "removalresult.h"
#include "services.h"
#include "windowlayout.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace Ui
{
class TForm1;
}

class QLabel;
class QPushButton;
class QRadioButton;
class PreviewPanel;
class EnterPresses;
class ChoiceTabbing;
class PassiveClicks;
class SettingsSession;
class RemovalPlanner;
class RawOnlyShading;
class ShootController;

// Program-wide values, alive for the whole run.
extern QString FileType;    // the RAW extension being handled, without its dot
extern int BufferFileCount; // the number of pending entries the last scan found

// What the window is given from outside. Anything left empty is the real thing:
// message boxes, the real dialogs, Vantorel.ini beside the program.
struct TForm1Services {
    ErrorReporter *errors = nullptr;
    RemovalDialogs *dialogs = nullptr;
    QString settingsPath;
};

struct ShootScan;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(const TForm1Services &services = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // The status's colours as wanted; shown in the shade the palette lets read.
    static const QColor ScanColor;    // red
    static const QColor RemovalColor; // green

    // Event handlers.
    void FormShow();
    void FileListBox1Click();
    void Button1Click();
    void Button2Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click(); // "其他": the type in ComboBox1

    // Hands the lines of the pending list, each a name in the RAW folder, to
    // the trash in one request. Only files of the last scan's RAW folder that
    // are still the ones it listed are moved, and only after the user agreed.
    // The removal runs on; the controller's removalEnded tells what came of it.
    virtual void MyDelFile(const LineList &lines);

    // The work behind the window, and its state.
    ShootController *controller() const { return m_controller.get(); }

    // A folder named on the command line (its bytes, as given: a path or a
    // file:// address): opened as if by hand, and so remembered; a file's
    // folder opens for it. One that cannot be opened leaves the folder open
    // that was (at the start, the remembered one), and the status says so.
    void openGivenFolder(const QByteArray &argument);

    void setVisible(bool visible) override;

    // The client size of the stored layout: the least the window may be.
    static constexpr int StoredWidth = WindowLayout::StoredWidth;
    static constexpr int StoredHeight = WindowLayout::StoredHeight;
    // As small as the window goes on a small screen.
    static constexpr int SmallestWidth = WindowLayout::SmallestWidth;
    static constexpr int SmallestHeight = WindowLayout::SmallestHeight;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Runs a handler; a failure inside it is shown in the message box and the
    // rest of that handler is skipped. Nothing escapes into Qt's dispatch.
    template <typename Handler> void guarded(Handler &&handler);
    void wireEvents();
    void wireController();
    // While a job runs, the window's input is held back but for stopping it.
    void holdInput(bool hold);
    // A new scan of the folder shown, for the type chosen.
    void scanShownFolder();
    void undoRemoval();
    void undoEnded(const UndoReport &report);
    void scanEnded();
    void scanFailed(const Failure &failure);
    void removalEnded(const LineList &lines, const RemovalResult &result);
    void wireOtherType();
    void showChoiceInUse();
    QRadioButton *choiceFor(const QString &token) const;
    void chooseType(const QString &token);
    void restoreSettings();
    // Whether the program may place its window (not on Wayland).
    bool placesItself() const;
    void saveWindowGeometry();
    void noteNormalGeometry();
    void takeGivenFolder(const QByteArray &argument);
    // Why the folder given is not the one open, once one is.
    void tellGivenNote();
    // Why a folder is opened: what its opening, or failing, does after.
    enum class OpenFor {
        User,    // opened by hand: remembered; a failure is told
        Given,   // named on the command line: the same, told in the status
        Restore, // the remembered folder at the start, or the nearest that opens
        Gone,    // after a mount or unmount: the folder shown, or the nearest
        Wanted,  // the folder of a card that was not in, when it may be back
    };
    void openFolder(const QString &folder, OpenFor why);
    void folderOpened(const QString &asked, const QString &folder, const QStringList &subfolders,
                      const NameList &files, const QList<qsizetype> &order);
    void folderNotOpened(const QString &asked, const Failure &failure);
    // After a mount or unmount: the scanned volume gone, a wanted folder back.
    void mountsChanged();
    void refocusAfter(QWidget *pressed);
    void setStatus(const QColor &color, const QString &text, Announce announce = Announce::Yes);
    void showBusy(bool busy);
    QString jpgFolder() const;
    // The file a line of the pending list names for the picture panel
    // (`position`: the line's place in the list, from 0), resolved as the
    // removal resolves it.
    QByteArray previewPath(const QString &line, int position, QString *name);
    // The entry of the RAW folder a line names, as the removal resolves it; -1: none.
    qsizetype lineEntry(const QString &line, int position);
    void forgetScan();
    // The looks behind the list have ended: the lines of files shot without
    // a JPG are shown apart, and the status says how many.
    void looksEnded();
    // Whether a line of the pending list names a file the camera wrote without a JPG.
    bool namesRawOnly(const QString &line, int position);
    void noteRawOnly(qsizetype entry);
    // Lines typed or changed in the pending list: the files they name that
    // were not looked at are, off the window's thread.
    void linesEdited(int position, int added);

    std::unique_ptr<Ui::TForm1> ui;
    WindowLayout m_layout; // of the controls in `ui`
    std::unique_ptr<ShootController> m_controller;
    std::shared_ptr<const ShootScan> m_scan;       // the controller's, as listed
    std::unique_ptr<RemovalPlanner> m_linePlanner; // of m_scan, made on first need
    std::unique_ptr<PreviewPanel> m_preview;
    std::unique_ptr<RawOnlyShading> m_shading;
    QList<bool> m_rawOnly;      // per entry of m_scan's RAW folder: shot without a JPG
    QList<bool> m_looked;       // per entry: how it was shot has been read (or is being)
    int m_listRevision = -1;    // of the pending list's text, as last looked at
    bool m_fillingList = false; // the program, not the user, is changing the list
    int m_rawOnlyCount = 0;
    QString m_scanStatus; // the status the scan showed, until something else is shown
    std::unique_ptr<PassiveClicks> m_passiveClicks;
    std::unique_ptr<EnterPresses> m_enterPresses;
    std::unique_ptr<ChoiceTabbing> m_choiceTabbing;
    std::unique_ptr<ErrorReporter> m_ownErrors;
    std::unique_ptr<RemovalDialogs> m_ownDialogs;
    ErrorReporter *m_errors;
    RemovalDialogs *m_dialogs;
    std::unique_ptr<SettingsSession> m_settings;
    QString m_typeTried;    // the fifth choice's type last tried, told once
    QString m_wantedFolder; // a folder that could not be opened, opened when its card is back
    OpenFor m_openFor = OpenFor::User;       // of the folder opening
    std::optional<QByteArray> m_givenFolder; // named on the command line, taken as the window shows
    struct GivenNote {
        GivenPath::Kind kind;
        QByteArray name; // the path, address or host it names
        QString asked;   // as given, for the tooltip
        int error;
    };
    std::optional<GivenNote> m_givenNote;                     // told once a folder is open
    QString m_rememberedFolder;                               // path1 as the start read it
    std::optional<std::pair<QString, OpenFor>> m_pendingOpen; // asked for while a job ran
    bool m_volumeGoneTold = false;
    bool m_removalTold = false; // the red line reports a removal from this scan
    // While a folder is waited for: what the status and the scan button said before.
    QString m_busyStatus;
    QString m_busyCaption;
    QColor m_busyColor;
    QColor m_statusColor; // the status's, as wanted; invalid: the palette's own
    bool m_shown = false;
    bool m_armedAfterScan = false; // 删 吧 as the scan button's press left it
    bool m_inputHeld = false;
    bool m_closeWhenMoved = false;
    // While the report of the moves is open: failures told after it wait for
    // it to be read, as the report says what happened first.
    bool m_reportOpen = false;
    QStringList m_afterReport;
    bool m_closeWhenUndone = false;
    QPushButton *m_undoButton = nullptr; // a child of the window
    // The frame's place and the size inside it, while neither maximized nor
    // full screen; and as they were before the last change.
    std::optional<QRect> m_normalGeometry;
    std::optional<QRect> m_normalBefore;
};
