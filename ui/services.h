// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "messages.h"
#include "removal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// How the window shows a failure: one message box titled "Vantorel". Tests
// put a recorder in its place. Every dialog here is shown and left to the
// window's own event loop: a call returns at once, and what the user
// answers comes back by a function given to it.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString &message) = 0;
};

// The dialogs around a removal: a confirmation first, progress during it, one
// report of what was not moved after it. Nothing else asks the user anything.
// What the user answered to the confirmation.
enum class RemovalAnswer {
    No,
    Yes,         // the files listed, but those the camera wrote without a JPG
    AlsoRawOnly, // those too, asked for as such
};

class RemovalDialogs
{
public:
    virtual ~RemovalDialogs() = default;
    // `answered` is called once, with what the user answered.
    virtual void confirmRemoval(const RemovalSummary &summary,
                                std::function<void(RemovalAnswer)> answered) = 0;
    // While the files move, as they go; `answering` is false while the volume
    // has not answered for seconds. The dialog calls onCancel when the user
    // stops the moves.
    virtual void progress(int done, int total, bool answering) = 0;
    // The user stopped the moves (by the dialog, Esc or closing the window):
    // they end after the file being moved.
    virtual void stopping() = 0;
    // The moves are over (or never began).
    virtual void progressEnded() = 0;
    // After the moves: how many files went to the trash, then what stayed and
    // why. `closed`, where given, is called once the report is closed (at
    // once where nothing stayed).
    virtual void reportNotMoved(int moved, const QList<NotMoved> &notMoved,
                                std::function<void()> closed) = 0;
    // After an undo: what came back, and what did not and why.
    virtual void reportUndo(const UndoReport &report) = 0;

    std::function<void()> onCancel;
};

// The real dialogs, owned by the window.
class MessageBoxErrorReporter : public ErrorReporter
{
public:
    explicit MessageBoxErrorReporter(QWidget *window) : m_window(window) {}
    void showError(const QString &message) override;

private:
    void showNext();

    QWidget *m_window;
    // One box at a time, in the order the failures came.
    QStringList m_waiting;
    bool m_showing = false;
};

class QProgressDialog;

class QtRemovalDialogs : public RemovalDialogs
{
public:
    explicit QtRemovalDialogs(QWidget *window) : m_window(window) {}
    ~QtRemovalDialogs() override;
    void confirmRemoval(const RemovalSummary &summary,
                        std::function<void(RemovalAnswer)> answered) override;
    void progress(int done, int total, bool answering) override;
    void stopping() override;
    void progressEnded() override;
    void reportNotMoved(int moved, const QList<NotMoved> &notMoved,
                        std::function<void()> closed) override;
    void reportUndo(const UndoReport &report) override;

private:
    QWidget *m_window;
    QProgressDialog *m_progress = nullptr;
    bool m_stopping = false; // the user stopped the moves; the file being moved still goes
};
