// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "ui_Unit1.h"

#include "accessibility.h"
#include "displayname.h"
#include "errors.h"
#include "folderlisting.h"
#include "givenpath.h"
#include "keysandclicks.h"
#include "messages.h"
#include "plaintext.h"
#include "posixfiles.h"
#include "previewpanel.h"
#include "rawonlyshading.h"
#include "removal.h"
#include "removalplan.h"
#include "settingssession.h"
#include "shootcontroller.h"
#include "shootrules.h"
#include "shootscan.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

QString FileType;
int BufferFileCount = 0;

const QColor TForm1::ScanColor(255, 0, 0);
const QColor TForm1::RemovalColor(0, 128, 0);

TForm1::TForm1(const TForm1Services &services, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), m_layout(this, *ui)
{
    // Before the layout gives the window its title, which a screen reader may ask about.
    setAccessibleRole(this, QAccessible::Window);
    ui->setupUi(this);
    // The form's placeholder caption is never shown: placing a blank status
    // measures nothing.
    ui->Label1->clear();
    m_errors = services.errors;
    if (!m_errors) {
        m_ownErrors = std::make_unique<MessageBoxErrorReporter>(this);
        m_errors = m_ownErrors.get();
    }
    m_dialogs = services.dialogs;
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<QtRemovalDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    m_settings = std::make_unique<SettingsSession>(services.settingsPath, m_errors);
    m_layout.applyFonts();
    m_controller = std::make_unique<ShootController>();
    wireEvents();
    wireController();
    wireOtherType();

    ui->DriveComboBox1->setDescribe(volumeRows);

    // The same picture as the menu entry's icon, in the title bar and the
    // taskbar: the one the picture panel shows at the start, read once.
    ui->Image1->setPixmap(startPicture());
    setWindowIcon(QIcon(ui->Image1->pixmap()));

    m_layout.takeStoredLayout();
    showFocus(ui->Memo_del, "QPlainTextEdit");
    for (QWidget *control :
         {static_cast<QWidget *>(ui->Button1), static_cast<QWidget *>(ui->Button2),
          static_cast<QWidget *>(ui->RadioButton1), static_cast<QWidget *>(ui->RadioButton2),
          static_cast<QWidget *>(ui->RadioButton3), static_cast<QWidget *>(ui->RadioButton4),
          static_cast<QWidget *>(ui->RadioButton5), static_cast<QWidget *>(ui->ComboBox1)})
        showFocusRing(control);
    // Tab leaves the list: a tab inside a line would make it name no file.
    ui->Memo_del->setTabChangesFocus(true);
    m_preview = std::make_unique<PreviewPanel>(
        ui->Image1, ui->Memo_del, [this](const QString &line, int position, QString *name) {
            return previewPath(line, position, name);
        });
    m_shading =
        std::make_unique<RawOnlyShading>(ui->Memo_del, [this](const QString &line, int position) {
            return namesRawOnly(line, position);
        });
    connect(ui->Memo_del->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { linesEdited(position, added); });
    // Undo, for the last removals: a button where the status is, shown while
    // there is one to undo, and Ctrl+Z anywhere in the window.
    m_undoButton = new QPushButton(undoCaption(), this);
    m_undoButton->setObjectName(QStringLiteral("Button_undo"));
    m_undoButton->setFont(ui->Label2->font());
    m_undoButton->setToolTip(plainToolTip(undoToolTip()));
    m_undoButton->hide();
    showFocusRing(m_undoButton);
    m_layout.setUndoButton(m_undoButton);
    connect(m_undoButton, &QPushButton::clicked, this, [this] { undoRemoval(); });
    auto *undoKeys = new QShortcut(QKeySequence::Undo, this);
    connect(undoKeys, &QShortcut::activated, this, [this] { undoRemoval(); });
    // Ctrl+Z in the pending list undoes its own edits first.
    ui->Memo_del->installEventFilter(this);
    m_enterPresses = std::make_unique<EnterPresses>(
        QList<QPushButton *>{ui->Button1, ui->Button2, m_undoButton});
    m_choiceTabbing = std::make_unique<ChoiceTabbing>(QList<QRadioButton *>{
        ui->RadioButton1, ui->RadioButton2, ui->RadioButton3, ui->RadioButton4, ui->RadioButton5});
    // The picture's description is the name of the file it shows.
    makeAccessible(this, *ui, {ui->Image1});
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    noteNormalGeometry();
    m_layout.applyAnchors();
    if (m_preview)
        m_preview->panelResized();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A window manager may move the window to where it is maximized before
    // it says that it is: that move was not the user's.
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && m_normalBefore &&
        m_normalGeometry == QRect(pos(), size()) &&
        frameGeometry().contains(screen()->availableGeometry()))
        m_normalGeometry = m_normalBefore;
    // Another theme (an application palette reaches the window as its own
    // palette changing): the colours derived from the last may not read on it.
    if ((event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) ||
        !m_shading)
        return; // not a theme, or the window still being built
    // A control with a style sheet keeps the palette it had when its sheet
    // was applied, until the sheet is applied again.
    for (QWidget *styled : findChildren<QWidget *>()) {
        if (!styled->styleSheet().isEmpty())
            styled->setStyleSheet(styled->styleSheet());
    }
    m_layout.applyTextColours();
    setReadableTextColor(ui->Label1, QPalette::WindowText, QPalette::Window, m_statusColor, false);
    m_shading->paletteChanged();
}

void TForm1::refocusAfter(QWidget *pressed)
{
    // Back to the button pressed, or where pressing again is what it looks
    // like: never a type choice that Space would change unseen.
    if (pressed->isEnabled())
        pressed->setFocus(Qt::OtherFocusReason);
    else
        ui->Button1->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1()
{
    // The controls outlive these helpers while the window is torn down:
    // their clicks must not reach a half-destroyed window. Nor their signals:
    // the pending list may still tell of its cursor, and the panel would ask
    // a half-destroyed window what the line names. It goes while the scan is
    // still here.
    // The jobs first: nothing they tell reaches the window from here on.
    holdInput(false);
    m_controller.reset();
    m_passiveClicks.reset();
    m_preview.reset();
    disconnect(ui->Memo_del->document(), nullptr, this, nullptr);
    m_shading.reset();
}

template <typename Handler> void TForm1::guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const PlatformError &error) {
        // A wait the user stopped: the status says so, no box.
        if (error.failure().problem == Problem::NotAnswering)
            return;
        m_errors->showError(describeFailure(error.failure()));
    } catch (const std::exception &error) {
        m_errors->showError(QString::fromLocal8Bit(error.what()));
    }
}

void TForm1::wireEvents()
{
    // Clicks on passive areas: the window's background, Label1, Label2 and
    // Panel1 outside its choices.
    m_passiveClicks =
        std::make_unique<PassiveClicks>(QList<QWidget *>{this, ui->Label1, ui->Label2, ui->Panel1},
                                        [this] { guarded([this] { FileListBox1Click(); }); });

    auto click = [this] { guarded([this] { FileListBox1Click(); }); };
    connect(ui->DriveComboBox1, &DriveComboBox::Click, this, click);
    connect(ui->DirectoryListBox1, &DirectoryListBox::Click, this, click);
    connect(ui->FileListBox1, &FileListBox::Click, this, click);

    // Opening a folder is a click that changes the folder: it is remembered
    // as the shared click remembers the folder it sees.
    auto open = [this](const QString &folder) { openFolder(folder, OpenFor::User); };
    connect(ui->DriveComboBox1, &DriveComboBox::Change, this, open);
    connect(ui->DirectoryListBox1, &DirectoryListBox::openRequested, this, open);
    connect(ui->DriveComboBox1, &DriveComboBox::mountsChanged, this, &TForm1::mountsChanged);
    connect(ui->DirectoryListBox1, &DirectoryListBox::directoryChanged, this,
            [this](const QString &folder) { ui->DriveComboBox1->noteDirectory(folder); });

    connect(ui->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this,
            [this] { guarded([this] { Button2Click(); }); });

    // A choice's handler runs only when it becomes chosen, by the user or the program.
    const std::pair<QRadioButton *, void (TForm1::*)()> choices[] = {
        {ui->RadioButton1, &TForm1::RadioButton1Click},
        {ui->RadioButton2, &TForm1::RadioButton2Click},
        {ui->RadioButton3, &TForm1::RadioButton3Click},
        {ui->RadioButton4, &TForm1::RadioButton4Click},
        {ui->RadioButton5, &TForm1::RadioButton5Click},
    };
    for (const auto &[button, handler] : choices) {
        connect(button, &QRadioButton::toggled, this, [this, handler = handler](bool chosen) {
            if (chosen) {
                guarded([&] { (this->*handler)(); });
                showChoiceInUse();
            }
        });
    }
}

void TForm1::wireController()
{
    ShootController *jobs = m_controller.get();
    connect(jobs, &ShootController::stateChanged, this, [this] {
        holdInput(m_controller->busy());
        if (m_pendingOpen && !m_controller->busy() &&
            m_controller->state() != ShootController::State::Confirming)
            // After the job's own answer has been shown.
            QTimer::singleShot(0, this, [this] {
                if (const auto pending = std::exchange(m_pendingOpen, std::nullopt))
                    openFolder(pending->first, pending->second);
            });
    });
    connect(jobs, &ShootController::waitingLong, this, [this](bool waiting) { showBusy(waiting); });
    connect(jobs, &ShootController::notAnswering, this,
            [this] { setStatus(ScanColor, notAnsweringStatus()); });
    connect(jobs, &ShootController::stopped, this, [this](ShootController::State what) {
        // A scan stopped leaves 删 吧 as its press left it; a plan stopped, as it was.
        if (what == ShootController::State::Scanning)
            ui->Button2->setEnabled(m_armedAfterScan);
        setStatus(ScanColor, stoppedStatus());
    });
    connect(jobs, &ShootController::folderOpened, this, &TForm1::folderOpened);
    connect(jobs, &ShootController::folderNotOpened, this, &TForm1::folderNotOpened);
    connect(jobs, &ShootController::scanEnded, this, [this] { guarded([this] { scanEnded(); }); });
    connect(jobs, &ShootController::scanFailed, this, &TForm1::scanFailed);
    connect(jobs, &ShootController::looksEnded, this, &TForm1::looksEnded);
    connect(jobs, &ShootController::typedLooked, this, [this](const QList<qsizetype> &rawOnly) {
        for (const qsizetype entry : rawOnly)
            noteRawOnly(entry);
        m_shading->setActive(true);
    });
    connect(jobs, &ShootController::confirmationNeeded, this,
            [this](const RemovalSummary &summary) {
                m_dialogs->confirmRemoval(
                    summary, [this](RemovalAnswer answer) { m_controller->answer(answer); });
            });
    m_dialogs->onCancel = [this] { m_controller->stop(); };
    connect(jobs, &ShootController::moving, this, [this](int done, int total, bool answering) {
        m_dialogs->progress(done, total, answering);
    });
    connect(jobs, &ShootController::stoppingMoves, this, [this] { m_dialogs->stopping(); });
    connect(jobs, &ShootController::removalEnded, this,
            [this](const LineList &lines, const RemovalResult &result) {
                guarded([&] { removalEnded(lines, result); });
            });
    connect(jobs, &ShootController::undoAvailable, this, [this](bool available) {
        m_undoButton->setVisible(available);
        m_layout.placeStatus();
    });
    connect(jobs, &ShootController::undoEnded, this,
            [this](const UndoReport &report) { guarded([&] { undoEnded(report); }); });
    connect(
        jobs, &ShootController::failed, this, [this](const Failure &failure, const QString &what) {
            m_dialogs->progressEnded();
            // A scan that failed leaves 删 吧 as its press left it; after
            // a removal that failed, the focus goes back where it was.
            if (!m_scan)
                ui->Button2->setEnabled(m_armedAfterScan);
            else
                refocusAfter(ui->Button2);
            if (failure.problem == Problem::NotAnswering)
                return;
            const QString text = failure.problem == Problem::None ? what : describeFailure(failure);
            if (m_reportOpen)
                m_afterReport.append(text);
            else
                m_errors->showError(text);
        });
}

void TForm1::holdInput(bool hold)
{
    if (hold == m_inputHeld)
        return;
    m_inputHeld = hold;
    if (hold)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Memo_del && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo) &&
        !ui->Memo_del->document()->isUndoAvailable()) {
        // Nothing of the list's own to undo: the window's undo takes the keys.
        event->ignore();
        return true;
    }
    if (!m_inputHeld || !isUserInput(event->type()) || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != this)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_controller->stop();
        return true;
    }
    // The scan button stops a scan or a plan (the moves stop from their
    // dialog; an undo is not stopped half-way).
    if (watched == ui->Button1 && m_controller->state() != ShootController::State::Moving &&
        m_controller->state() != ShootController::State::Undoing)
        return QWidget::eventFilter(watched, event);
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closed during the moves: they stop after the file being moved, and
    // the window closes then. A volume that stopped answering is not waited for.
    if (m_controller->state() == ShootController::State::Moving && !m_closeWhenMoved) {
        m_closeWhenMoved = true;
        m_controller->stop();
        event->ignore();
        QTimer::singleShot(ShootController::NotAnsweringAfterMs, this, [this] {
            if (m_controller->state() == ShootController::State::Moving)
                close();
        });
        return;
    }
    // Closed during an undo: the window closes once it has ended, or after
    // five seconds; one cut short goes on at the next Ctrl+Z, each file
    // having been written down as it came back.
    if (m_controller->state() == ShootController::State::Undoing && !m_closeWhenUndone) {
        m_closeWhenUndone = true;
        event->ignore();
        QTimer::singleShot(ShootController::NotAnsweringAfterMs, this, [this] {
            if (m_controller->state() == ShootController::State::Undoing)
                close();
        });
        return;
    }
    saveWindowGeometry();
    QWidget::closeEvent(event);
}

bool TForm1::placesItself() const
{
    // On Wayland the compositor places every window, and tells no program where.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TForm1::saveWindowGeometry()
{
    SettingsSession::Window window;
    window.maximized = isMaximized();
    if (window.maximized || isFullScreen()) {
        // The size and place it comes back to.
        window.size = m_normalGeometry ? m_normalGeometry->size() : normalGeometry().size();
        if (m_normalGeometry)
            window.position = m_normalGeometry->topLeft();
    } else {
        window.size = size();
        window.position = pos();
    }
    if (!placesItself())
        window.position.reset();
    if (!window.size->isValid())
        window.size.reset();
    m_settings->saveWindow(window);
}

void TForm1::wireOtherType()
{
    ui->ComboBox1->addItems(KnownRawTypes);
    ui->ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    fitPopupToEntries(ui->ComboBox1);
    ui->ComboBox1->setCurrentText(KnownRawTypes.first());
    // A type picked or typed in the list is the fifth choice made (again).
    auto picked = [this] {
        if (!ui->RadioButton5->isChecked()) {
            ui->RadioButton5->setChecked(true);
            return;
        }
        // Enter both picks and activates: one answer for one type.
        const QString token = ui->ComboBox1->currentText().trimmed();
        if (token == FileType || token == m_typeTried)
            return;
        m_typeTried = token;
        guarded([this] { RadioButton5Click(); });
        showChoiceInUse();
    };
    connect(ui->ComboBox1, &QComboBox::activated, this, picked);
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, picked);
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { m_typeTried.clear(); });
    connect(ui->ComboBox1, &QComboBox::editTextChanged, this, [this] { m_layout.fitTypeBox(); });
}

void TForm1::setVisible(bool visible)
{
    // FormShow runs as the window is about to show, before its controls do:
    // they then list the remembered folder only, not the start folder first.
    if (visible && !m_shown) {
        m_shown = true;
        guarded([this] { FormShow(); });
    }
    QWidget::setVisible(visible);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_layout.windowShown();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_layout.windowMoved();
    noteNormalGeometry();
}

// Where it comes back to from maximized, kept at the close.
void TForm1::noteNormalGeometry()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect now(pos(), size());
    if (m_normalGeometry == now)
        return;
    m_normalBefore = std::exchange(m_normalGeometry, now);
}

void TForm1::FormShow()
{
    const QStringList instructions{
        QCoreApplication::translate("Vantorel", "使用方法"),
        QCoreApplication::translate("Vantorel", "1 定位到JPG图像目录"),
        QCoreApplication::translate("Vantorel", "2 确认该目录下存在RAW目录"),
        QCoreApplication::translate("Vantorel", "3 RAW目录下存放与JPG名称对应RAW文件"),
        QCoreApplication::translate("Vantorel", "4 根据相机选格式，点 “删了哦” 按钮"),
        QCoreApplication::translate("Vantorel", "5 删除RAW目录下与JPG文件名不对应的"),
        QCoreApplication::translate("Vantorel", "  RAW文件"),
    };
    ui->Label2->setCaption(instructions.join(u'\r'));
    // The pictures a RAW file may be the twin of: JPG, JPEG, HEIC, HEIF and HIF.
    ui->FileListBox1->setMask(twinPictureMask());
    ui->Label1->setCaption(QString());

    // The size and place it was closed at, else the first size; maximized
    // once its normal size is set, so that it comes back to that.
    const SettingsSession::Window stored = m_settings->restoreWindow();
    m_layout.setStoredGeometry(stored.size, placesItself() ? stored.position : std::nullopt);
    m_layout.applyOuterSize();
    if (stored.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_layout.fillPicturePanel();

    restoreSettings();
    // A removal cut short last time leaves the trash tidy before anything else.
    m_controller->tidyJournals();
}

void TForm1::FileListBox1Click()
{
    m_settings->saveFolder(ui->DirectoryListBox1->directory());
    ui->Button2->setEnabled(false);
}

void TForm1::RadioButton1Click()
{
    chooseType(QStringLiteral("CR2"));
}
void TForm1::RadioButton2Click()
{
    chooseType(QStringLiteral("NEF"));
}
void TForm1::RadioButton3Click()
{
    chooseType(QStringLiteral("PEF"));
}
void TForm1::RadioButton4Click()
{
    chooseType(QStringLiteral("ARW"));
}

QRadioButton *TForm1::choiceFor(const QString &token) const
{
    // Exact, case-sensitive: a hand-edited "cr2" is none of the four, so it
    // shows as the fifth choice; no token, no choice.
    const std::pair<QRadioButton *, const char *> four[] = {{ui->RadioButton1, "CR2"},
                                                            {ui->RadioButton2, "NEF"},
                                                            {ui->RadioButton3, "PEF"},
                                                            {ui->RadioButton4, "ARW"}};
    for (const auto &[button, fourToken] : four) {
        if (token == QLatin1String(fourToken))
            return button;
    }
    return token.isEmpty() ? nullptr : ui->RadioButton5;
}

void TForm1::showChoiceInUse()
{
    // A refused type leaves the type in use as it was: the choices show it.
    QRadioButton *inUse = choiceFor(FileType);
    if (!inUse)
        return;
    if (inUse == ui->RadioButton5 && ui->ComboBox1->currentText() != FileType) {
        const QSignalBlocker quiet(ui->ComboBox1);
        ui->ComboBox1->setCurrentText(FileType);
    }
    if (!inUse->isChecked()) {
        const QSignalBlocker quiet(inUse);
        inUse->setChecked(true);
    }
}

void TForm1::RadioButton5Click()
{
    const QString token = ui->ComboBox1->currentText().trimmed();
    if (!isValidTypeToken(token))
        throw PlatformError(Failure{Problem::BadTypeToken, 0, token.toUtf8(), -1});
    chooseType(token);
}

void TForm1::chooseType(const QString &token)
{
    m_settings->saveType(token);
    ui->Button2->setEnabled(false);
    FileType = token;
}

QString TForm1::jpgFolder() const
{
    return ui->DirectoryListBox1->directory();
}

void TForm1::showBusy(bool busy)
{
    if (busy) {
        m_busyStatus = ui->Label1->caption();
        m_busyCaption = ui->Button1->text();
        m_busyColor = m_statusColor;
        ui->Button1->setText(stopCaption());
        QApplication::setOverrideCursor(Qt::BusyCursor);
        setStatus(ScanColor, busyStatus());
        return;
    }
    QApplication::restoreOverrideCursor();
    ui->Button1->setText(m_busyCaption);
    // What the status said before, not told again: the handler that waited,
    // or the stop, says what came of it after this.
    setStatus(m_busyColor, m_busyStatus, Announce::No);
}

void TForm1::setStatus(const QColor &color, const QString &text, Announce announce)
{
    ui->Label1->setToolTip(QString());
    m_statusColor = color;
    setReadableTextColor(ui->Label1, QPalette::WindowText, QPalette::Window, color, false);
    setAnnouncedCaption(ui->Label1, text, announce);
    m_layout.placeStatus();
}

void TForm1::Button1Click()
{
    // While a folder or a scan is waited for, the button stops the wait.
    if (m_controller->busy()) {
        m_controller->stop();
        return;
    }
    ui->Button2->setEnabled(!ui->Button2->isEnabled());
    scanShownFolder();
}

void TForm1::scanShownFolder()
{
    ui->Memo_JPG->clear();
    ui->Memo_RAW->clear();
    forgetScan();
    ui->Memo_del->clear();
    BufferFileCount = 0;

    // Without a type there is nothing to look for: "*." would list every
    // file without an extension, and a hand-made "*" every file.
    if (!isValidTypeToken(FileType)) {
        setStatus(ScanColor, chooseTypeFirstStatus());
        return;
    }
    if (jpgFolder().isEmpty())
        return; // no folder has opened yet: nothing to scan
    // 删 吧 waits with the scan, and comes back as the press left it.
    m_armedAfterScan = ui->Button2->isEnabled();
    ui->Button2->setEnabled(false);
    m_controller->startScan(jpgFolder(), FileType);
    // The window has nothing to do while the folder is read. The status the
    // scan ends with is the first Chinese in the status's size, and loads
    // two fonts: loaded now, they do not hold up the list when it comes.
    m_layout.measureStatus(scanStatus(0, FileType, true, {}, false, false));
}

void TForm1::scanEnded()
{
    ui->Button2->setEnabled(m_armedAfterScan);
    // The scan is kept before its lines go in: they are previewed as they do.
    m_scan = m_controller->scan();
    ui->Memo_JPG->setLines(m_scan->jpgNames);
    ui->Memo_RAW->setLines(m_scan->rawNames);
    m_fillingList = true;
    m_preview->unmarkBeforeReplacing();
    ui->Memo_del->setPlainText(m_scan->pendingLines.shownJoined(u'\n'));
    m_fillingList = false;
    BufferFileCount = int(m_scan->pendingLines.size());

    m_volumeGoneTold = false;
    m_removalTold = false;
    setStatus(ScanColor,
              scanStatus(BufferFileCount, FileType, m_scan->raw.opened, m_scan->otherTypes,
                         m_scan->jpgNames.isEmpty(), m_scan->rawBesideJpg));
    m_scanStatus = ui->Label1->caption();
}

void TForm1::scanFailed(const Failure &failure)
{
    // Nothing is listed from a folder read part-way, and 删 吧 has nothing to act on.
    ui->Button2->setEnabled(false);
    setStatus(ScanColor, listingFailedStatus(failure));
    ui->Label1->setToolTip(plainToolTip(describeFailure(failure)));
}

void TForm1::looksEnded()
{
    const ListedLooks *looks = m_controller->looks();
    if (!m_scan || !looks || !looks->noted())
        return;
    const QList<FileLook> &notes = looks->notes();
    for (qsizetype line = 0; line < notes.size(); ++line) {
        if (notes[line].origin == ShotOrigin::RawOnly)
            noteRawOnly(m_scan->pendingEntries[line]);
    }
    if (m_rawOnlyCount == 0)
        return;
    m_shading->setActive(true);
    // Only while the scan's own status is still shown. Where the room is
    // short, the count goes before the remarks about the folder.
    if (ui->Label1->caption() != m_scanStatus)
        return;
    const QString note = rawOnlyNote(m_rawOnlyCount);
    const bool noPictures = m_scan->jpgNames.isEmpty();
    setStatus(ScanColor,
              m_layout.fittingStatus(
                  {m_scanStatus + note,
                   scanStatus(BufferFileCount, FileType, true, {}, noPictures, false) + note,
                   scanStatus(BufferFileCount, FileType, true, {}, false, false) + note}));
}

void TForm1::linesEdited(int position, int added)
{
    // Formats changed (the shading) change no text, nor the revision.
    const int revision = ui->Memo_del->document()->revision();
    if (revision == m_listRevision)
        return;
    m_listRevision = revision;
    if (m_fillingList || !m_scan || !m_scan->raw.opened)
        return;
    if (m_looked.isEmpty()) {
        // The listed files are the looks' behind the list.
        m_looked.resize(m_scan->raw.names.size(), false);
        for (const qsizetype entry : std::as_const(m_scan->pendingEntries))
            m_looked[entry] = true;
    }
    const QTextDocument *document = ui->Memo_del->document();
    const QTextBlock last = document->findBlock(position + added);
    QList<qsizetype> typed;
    int blocks = 0;
    // A paste of many lines is looked at as far as a user reads them.
    for (QTextBlock block = document->findBlock(position); block.isValid() && blocks < 10000;
         block = block.next(), ++blocks) {
        const qsizetype entry = lineEntry(block.text(), block.blockNumber());
        if (entry >= 0 && !m_looked[entry]) {
            m_looked[entry] = true;
            typed.append(entry);
        }
        if (block == last)
            break;
    }
    if (!typed.isEmpty())
        m_controller->lookAt(typed);
}

void TForm1::noteRawOnly(qsizetype entry)
{
    if (m_rawOnly.isEmpty())
        m_rawOnly.resize(m_scan->raw.names.size(), false);
    if (entry < 0 || entry >= m_rawOnly.size() || m_rawOnly[entry])
        return;
    m_rawOnly[entry] = true;
    ++m_rawOnlyCount;
}

bool TForm1::namesRawOnly(const QString &line, int position)
{
    if (!m_scan || m_rawOnly.isEmpty())
        return false;
    const qsizetype entry = lineEntry(line, position);
    return entry >= 0 && m_rawOnly[entry];
}

void TForm1::forgetScan()
{
    m_fillingList = true; // the shading's going is no edit
    m_shading->setActive(false);
    m_fillingList = false;
    m_rawOnly.clear();
    m_looked.clear();
    m_rawOnlyCount = 0;
    m_scanStatus.clear();
    m_linePlanner.reset();
    m_controller->forgetScan();
    m_scan.reset();
    m_preview->forget();
}

qsizetype TForm1::lineEntry(const QString &line, int position)
{
    if (!m_scan || trimPasted(line).isEmpty())
        return -1;
    // A line where the scan put it needs no planner, which takes a while to make.
    std::optional<LinePlan> inPlace = RemovalPlanner::resolveInPlace(
        m_scan->pendingLines, m_scan->pendingEntries, m_scan->raw.kinds, position, line);
    if (!inPlace && !m_linePlanner)
        m_linePlanner = std::make_unique<RemovalPlanner>(
            m_scan->raw.names, m_scan->raw.kinds, m_scan->pendingLines, m_scan->pendingEntries);
    const LinePlan plan = inPlace ? *inPlace : m_linePlanner->resolve(line);
    return plan.fate == LineFate::Move ? plan.entry : -1;
}

QByteArray TForm1::previewPath(const QString &line, int position, QString *name)
{
    const qsizetype entry = lineEntry(line, position);
    if (entry < 0)
        return {};
    *name = m_scan->raw.names.shown(entry);
    return joinedPath(m_scan->raw.path, m_scan->raw.names.at(entry).toByteArray());
}

namespace
{

// Whether the list names anything at all: blank lines name nothing.
bool hasAnyLine(const LineList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!trimPasted(lines.at(i)).isEmpty())
            return true;
    }
    return false;
}

} // namespace

void TForm1::Button2Click()
{
    ui->Button2->setEnabled(false);
    // Each line is a name inside the RAW folder the scan read, handed on as it is.
    const LineList lines = LineList::fromText(ui->Memo_del->toPlainText());
    const bool anyLine = hasAnyLine(lines);
    if (anyLine)
        MyDelFile(lines);
    else
        removalEnded(lines, RemovalResult());
}

void TForm1::MyDelFile(const LineList &lines)
{
    m_controller->startRemoval(lines);
}

void TForm1::removalEnded(const LineList &lines, const RemovalResult &result)
{
    m_dialogs->progressEnded();
    const bool anyLine = hasAnyLine(lines);
    // What the removal read of how each file was shot holds for the lines
    // kept, and for all of them after a refusal.
    int kept = 0, keptLines = 0;
    for (const RemovalItem &item : std::as_const(result.lines)) {
        if (item.rawOnly && item.sameAs < 0)
            noteRawOnly(item.entry);
        const bool keptFile = item.failure.problem == Problem::ShotRawOnly;
        kept += keptFile && item.sameAs < 0 ? 1 : 0;
        keptLines += keptFile ? 1 : 0;
    }
    // The list is shaded anew below where it is filled anew; after a
    // refusal it stays as it is, and is shaded again here.
    const bool refused = result.asked && !result.agreed;
    if (m_rawOnlyCount > 0 && (refused || !m_shading->document()))
        m_shading->setActive(true);
    if (refused) {
        // A refusal changes nothing, the button included.
        ui->Button2->setEnabled(true);
        refocusAfter(ui->Button2);
        return;
    }

    // The list keeps exactly the lines not moved; the report says why.
    const LinesAfterRemoval after = linesAfterRemoval(lines, result);
    m_fillingList = true;
    m_preview->unmarkBeforeReplacing();
    ui->Memo_del->setPlainText(after.remaining.join(u'\n'));
    m_fillingList = false;
    const int notMoved = int(after.remaining.size()) - keptLines;
    const bool failedAll = result.moved == 0 && anyLine && !result.stopped && notMoved > 0;
    const QString status = removalStatus(result.moved, FileType, result.stopped, anyLine, notMoved);
    // The files kept are still in the list, shown apart: their count is added
    // where there is room for it.
    setStatus(failedAll ? ScanColor : RemovalColor,
              kept == 0 ? status : m_layout.fittingStatus({status + rawOnlyNote(kept), status}));
    m_removalTold = result.moved > 0;
    refocusAfter(ui->Button2);
    // The list and the status are up to date behind the report.
    // Closed during the moves, the window goes once the report is read.
    m_reportOpen = true;
    m_dialogs->reportNotMoved(result.moved, after.notMoved, [this] {
        m_reportOpen = false;
        for (const QString &text : std::exchange(m_afterReport, {}))
            m_errors->showError(text);
        if (m_closeWhenMoved)
            close();
    });
}

void TForm1::undoRemoval()
{
    // One job at a time: while another runs, the keys wait with the rest.
    // With nothing to undo they do nothing, as in any editor.
    if (m_controller->busy() || m_controller->state() == ShootController::State::Confirming ||
        !m_controller->canUndo())
        return;
    if (!m_controller->undo())
        return;
    setStatus(RemovalColor, undoingStatus());
}

void TForm1::undoEnded(const UndoReport &report)
{
    // The files back are listed again before the report is read.
    int back = 0;
    for (const UndoneFile &file : report.files)
        back += file.fate == UndoFate::Back ? 1 : 0;
    setStatus(back > 0 || report.outcome == UndoReport::Outcome::Undone ? RemovalColor : ScanColor,
              undoStatus(report));
    if (back > 0 && !jpgFolder().isEmpty() && isValidTypeToken(FileType))
        scanShownFolder();
    if (m_closeWhenUndone) {
        close();
        return;
    }
    m_dialogs->reportUndo(report);
}

void TForm1::restoreSettings()
{
    const SettingsSession::Stored stored = m_settings->restore();
    if (stored.type)
        FileType = *stored.type;

    // Choosing runs the choice's handler, which saves the token again.
    if (QRadioButton *choice = choiceFor(FileType)) {
        if (choice == ui->RadioButton5)
            ui->ComboBox1->setCurrentText(FileType);
        choice->setChecked(true);
    }
    m_rememberedFolder = stored.folder + u'/';
    // The folder given opens in the remembered one's place, once the type
    // is chosen: its first scan looks for that type.
    if (m_givenFolder)
        takeGivenFolder(*std::exchange(m_givenFolder, std::nullopt));
    else
        openFolder(m_rememberedFolder, OpenFor::Restore);
}

void TForm1::openGivenFolder(const QByteArray &argument)
{
    // Before the window shows, it is taken once the settings are read; what
    // it says goes in the status after the status is cleared for the show.
    if (!m_shown) {
        m_givenFolder = argument;
        return;
    }
    takeGivenFolder(argument);
}

void TForm1::takeGivenFolder(const QByteArray &argument)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const GivenPath given = givenPath(argument, host);
    if (given.kind == GivenPath::Kind::Path) {
        openFolder(displayName(given.path), OpenFor::Given);
        return;
    }
    // Told once a folder is open: the status names it.
    m_givenNote = {given.kind, given.kind == GivenPath::Kind::OtherHost ? given.host : argument,
                   displayName(argument), 0};
    if (ui->DirectoryListBox1->directory().isEmpty())
        openFolder(m_rememberedFolder, OpenFor::Restore);
    else
        tellGivenNote();
}

void TForm1::tellGivenNote()
{
    const GivenNote note = *std::exchange(m_givenNote, std::nullopt);
    const QString shown = ui->DirectoryListBox1->directory();
    switch (note.kind) {
    case GivenPath::Kind::Path:
        setStatus(ScanColor,
                  m_layout.fittingStatus(givenNotOpenedStatus(note.name, note.error, shown)));
        break;
    case GivenPath::Kind::OtherHost:
        setStatus(ScanColor, givenElsewhereStatus(note.name, shown));
        break;
    case GivenPath::Kind::BadAddress:
        setStatus(ScanColor, givenNoAddressStatus(note.name, shown));
        break;
    }
    ui->Label1->setToolTip(plainToolTip(note.asked));
}

void TForm1::openFolder(const QString &folder, OpenFor why)
{
    // One job at a time: an open asked for meanwhile follows it.
    const OpenFor before = std::exchange(m_openFor, why);
    const ShootController::Fallback fallback =
        why == OpenFor::Restore ? ShootController::Fallback::Nearest
        // Any mount or unmount on the machine asks whether the folder shown
        // is still there: a shoot of 10,000 pictures on a card is not read
        // again to say yes.
        : why == OpenFor::Gone  ? ShootController::Fallback::StillThere
        : why == OpenFor::Given ? ShootController::Fallback::FilesFolder
                                : ShootController::Fallback::None;
    if (!m_controller->openFolder(DirectoryListBox::cleanFolder(folder), ui->FileListBox1->mask(),
                                  fallback)) {
        m_openFor = before;
        m_pendingOpen = {folder, why};
    }
}

void TForm1::folderOpened(const QString &asked, const QString &folder,
                          const QStringList &subfolders, const NameList &files,
                          const QList<qsizetype> &order)
{
    if (m_openFor == OpenFor::Gone && folder == asked)
        return; // still there: the lists stay as they are
    ui->DirectoryListBox1->showDirectory(folder, subfolders);
    ui->FileListBox1->showFiles(folder, files, order);
    switch (m_openFor) {
    case OpenFor::User:
    case OpenFor::Given:
        // Opened by hand, or as if: the click that changes the folder, which
        // remembers it.
        m_wantedFolder.clear();
        FileListBox1Click();
        // A file given opens its folder.
        if (m_openFor == OpenFor::Given && folder != asked) {
            setStatus(ScanColor, givenFileStatus(nameFromDisplay(asked)));
            ui->Label1->setToolTip(plainToolTip(asked));
        }
        break;
    case OpenFor::Gone:
    case OpenFor::Restore:
        // path1 stays as it was until the user clicks, so the shoot comes
        // back with its card.
        if (folder != asked)
            m_wantedFolder = asked;
        if (m_givenNote)
            tellGivenNote();
        break;
    case OpenFor::Wanted:
        m_wantedFolder.clear();
        break;
    }
}

void TForm1::folderNotOpened(const QString &asked, const Failure &failure)
{
    switch (m_openFor) {
    case OpenFor::User:
        m_errors->showError(describeFailure(failure));
        break;
    case OpenFor::Given:
        // At the start, the remembered folder opens instead; the status
        // says so once it has.
        m_givenNote = {GivenPath::Kind::Path,
                       failure.path.isEmpty() ? nameFromDisplay(asked) : failure.path, asked,
                       failure.error};
        if (ui->DirectoryListBox1->directory().isEmpty())
            openFolder(m_rememberedFolder, OpenFor::Restore);
        else
            tellGivenNote();
        break;
    case OpenFor::Wanted:
        // Not back, or not readable after all: it is waited for still, and
        // the folder shown is opened again, or what is left of its path.
        openFolder(ui->DirectoryListBox1->directory(), OpenFor::Gone);
        break;
    case OpenFor::Restore:
    case OpenFor::Gone:
        // The home folder could not be opened either: the list stays.
        if (m_givenNote)
            tellGivenNote();
        break;
    }
}

void TForm1::mountsChanged()
{
    // A card pulled out while its folder is shown: go to what is left of the
    // path, without a word.
    // Not in the middle of a wait: once it is over.
    if (m_controller->busy() || m_controller->state() == ShootController::State::Confirming) {
        QTimer::singleShot(ShootController::BusyAfterMs, this, &TForm1::mountsChanged);
        return;
    }
    // Files of a volume that is gone cannot be moved: say so at once, not
    // only when the user presses the button.
    if (m_scan && !m_volumeGoneTold && !isMounted(m_scan->raw.mountId)) {
        m_volumeGoneTold = true;
        ui->Button2->setEnabled(false);
        // A card pulled once its files went keeps the line that says so.
        if (!m_removalTold)
            setStatus(ScanColor, volumeGoneStatus());
    }
    // The card of the folder wanted is back: open it, as if it had always
    // been there. Else the folder shown is opened again, or what is left of
    // its path where its card went.
    if (!m_wantedFolder.isEmpty())
        openFolder(m_wantedFolder, OpenFor::Wanted);
    else
        openFolder(ui->DirectoryListBox1->directory(), OpenFor::Gone);
}
