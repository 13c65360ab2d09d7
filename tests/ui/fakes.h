// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Unit1.h"
#include "shootcontroller.h"

#include <functional>
#include <utility>

// Records the messages the window would show in a message box.
class RecordingErrors : public ErrorReporter
{
public:
    void showError(const QString &message) override { messages.append(message); }
    QStringList messages;
};

// Answers the removal dialogs as a test tells it to, and records what they were shown.
class ScriptedDialogs : public RemovalDialogs
{
public:
    void confirmRemoval(const RemovalSummary &summary,
                        std::function<void(RemovalAnswer)> answered) override
    {
        summaries.append(summary);
        if (whileAsked)
            whileAsked();
        answered(!answer       ? RemovalAnswer::No
                 : alsoRawOnly ? RemovalAnswer::AlsoRawOnly
                               : RemovalAnswer::Yes);
    }
    void progress(int, int, bool answering) override
    {
        progressShown = true;
        notAnsweringShown = notAnsweringShown || !answering;
    }
    void stopping() override { stoppingShown = true; }
    void progressEnded() override {}
    void reportNotMoved(int moved, const QList<NotMoved> &items,
                        std::function<void()> closed) override
    {
        if (!items.isEmpty()) {
            reports.append(items);
            reportedMoved.append(moved);
        }
        if (holdReports && !items.isEmpty())
            heldReport = std::move(closed);
        else if (closed)
            closed();
    }

    void reportUndo(const UndoReport &report) override { undoReports.append(report); }

    bool answer = true;
    bool alsoRawOnly = false;         // the answer that moves the files shot without a JPG too
    std::function<void()> whileAsked; // what happens while the confirmation is open
    // Reports left open until the test closes them by calling heldReport.
    bool holdReports = false;
    std::function<void()> heldReport;
    // Files moved before the user cancels; -1 never. Read on the moves' thread,
    // so that the moves stop exactly there.
    int cancelAfter = -1;
    QList<RemovalSummary> summaries;
    QList<QList<NotMoved>> reports;
    QList<int> reportedMoved; // per report: the files it says went to the trash
    QList<UndoReport> undoReports;
    bool progressShown = false;
    bool notAnsweringShown = false; // the progress said the volume does not answer
    bool stoppingShown = false;     // and that the moves were stopped
};

// The window, with the path list it hands to the trash recorded.
class RecordingForm : public TForm1
{
public:
    explicit RecordingForm(const TForm1Services &services) : TForm1(services)
    {
        QObject::connect(
            controller(), &ShootController::removalEnded, this,
            [this](const LineList &, const RemovalResult &result) { results.append(result); });
    }
    void MyDelFile(const LineList &lines) override
    {
        requests.append(lines.toStringList());
        TForm1::MyDelFile(lines);
    }
    QList<QStringList> requests;
    QList<RemovalResult> results; // of each removal, as it ended
};
