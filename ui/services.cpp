// SPDX-License-Identifier: GPL-3.0-or-later
#include "services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

void MessageBoxErrorReporter::showError(const QString &message)
{
    m_waiting.append(message);
    if (!m_showing)
        showNext();
}

void MessageBoxErrorReporter::showNext()
{
    if (m_waiting.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Vantorel"),
                                m_waiting.takeFirst(), QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText); // it may name a file, a folder or a typed type
    box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("Vantorel", "确定"));
    m_showing = true;
    // The box goes with the window: a reporter gone before it is never called.
    QObject::connect(box, &QDialog::finished, box, [this] {
        m_showing = false;
        showNext();
    });
    box->open();
}

QtRemovalDialogs::~QtRemovalDialogs()
{
    delete m_progress;
}

void QtRemovalDialogs::confirmRemoval(const RemovalSummary &summary,
                                      std::function<void(RemovalAnswer)> answered)
{
    const bool culled = summary.fileCount > summary.rawOnlyCount;
    auto *box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Vantorel"), confirmationText(summary),
        culled ? QMessageBox::Yes | QMessageBox::No : QMessageBox::No, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText); // it names trash folders
    if (culled)
        box->button(QMessageBox::Yes)->setText(QCoreApplication::translate("Vantorel", "是"));
    box->button(QMessageBox::No)
        ->setText(culled ? QCoreApplication::translate("Vantorel", "否")
                         : QCoreApplication::translate("Vantorel", "否，都保留"));
    // The files shot without a JPG go only by a button of their own, never by Enter.
    QPushButton *alsoRawOnly = nullptr;
    if (summary.rawOnlyCount > 0)
        alsoRawOnly =
            box->addButton(alsoRawOnlyCaption(summary.rawOnlyCount), QMessageBox::DestructiveRole);
    // Where every file looks orphaned, a wrong folder is the likely cause: Enter says no.
    // So does a file typed in whose JPG is still there.
    box->setDefaultButton(!culled || summary.noTwinPictures || summary.withTwin > 0
                              ? QMessageBox::No
                              : QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    QObject::connect(box, &QDialog::finished, box, [box, alsoRawOnly, culled, answered] {
        if (alsoRawOnly && box->clickedButton() == alsoRawOnly)
            answered(RemovalAnswer::AlsoRawOnly);
        else if (culled && box->clickedButton() == box->button(QMessageBox::Yes))
            answered(RemovalAnswer::Yes);
        else
            answered(RemovalAnswer::No);
    });
    box->open();
}

namespace
{

// Closed by its title bar, or Esc, it stops the moves as 取消 does, and stays up
// (a dialog hidden while the card holds the file being moved would leave a
// window that takes no input and says nothing).
class MovesProgress : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;
    void reject() override { emit canceled(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        emit canceled();
    }
};

} // namespace

void QtRemovalDialogs::progress(int done, int total, bool answering)
{
    if (!m_progress) {
        m_progress = new MovesProgress(
            movingText(), QCoreApplication::translate("Vantorel", "取消"), 0, total, m_window);
        m_progress->setWindowTitle(QStringLiteral("Vantorel"));
        // Not modal to Qt: a modal progress dialog runs the event loop inside
        // each update. The window holds its own input back while files move.
        m_progress->setWindowModality(Qt::NonModal);
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        // Shows itself only when the run looks like lasting longer than this.
        m_progress->setMinimumDuration(500);
        QObject::connect(m_progress, &QProgressDialog::canceled, m_progress, [this] {
            if (onCancel)
                onCancel();
        });
    }
    m_progress->setMaximum(total);
    m_progress->setValue(done);
    if (!m_stopping)
        m_progress->setLabelText(answering ? movingText() : movesNotAnsweringText());
    if (!answering)
        m_progress->show();
}

void QtRemovalDialogs::stopping()
{
    m_stopping = true;
    if (!m_progress)
        return;
    // It stays up, saying so, until the file being moved has moved.
    m_progress->show();
    m_progress->setLabelText(movesStoppingText());
}

void QtRemovalDialogs::progressEnded()
{
    delete m_progress;
    m_progress = nullptr;
    m_stopping = false;
}

namespace
{

// A heading, and a list below it where there is one. Every file is named,
// however many: a scrolling list, not a message box that grows past the screen.
void showReport(QWidget *window, const QString &headingText, const QString &listText,
                std::function<void()> closed = {})
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Vantorel"));
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(headingText);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    if (!listText.isEmpty()) {
        auto *list = new QPlainTextEdit;
        list->setObjectName(QStringLiteral("notMovedList"));
        list->setReadOnly(true);
        // Each reason read whole: lines wrap, nothing hides to the right.
        list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        list->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setPlainText(listText);
        layout->addWidget(list);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("Vantorel", "确定"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->setSizeGripEnabled(true);
    if (!listText.isEmpty())
        dialog->resize(640, 360);
    if (closed)
        QObject::connect(dialog, &QDialog::finished, dialog, [closed] { closed(); });
    dialog->open();
}

} // namespace

void QtRemovalDialogs::reportNotMoved(int moved, const QList<NotMoved> &notMoved,
                                      std::function<void()> closed)
{
    if (notMoved.isEmpty()) {
        if (closed)
            closed();
        return;
    }
    showReport(m_window, notMovedHeading(moved, int(notMoved.size())), notMovedList(notMoved),
               std::move(closed));
}

void QtRemovalDialogs::reportUndo(const UndoReport &report)
{
    showReport(m_window, undoHeading(report), undoList(report));
}
