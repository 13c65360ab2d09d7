// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Unit1.h"

#include <functional>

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
    RemovalAnswer confirmRemoval(const RemovalSummary &summary) override
    {
        summaries.append(summary);
        if (whileAsked)
            whileAsked();
        return !answer       ? RemovalAnswer::No
               : alsoRawOnly ? RemovalAnswer::AlsoRawOnly
                             : RemovalAnswer::Yes;
    }
    bool progress(int done, int total) override
    {
        lastProgress = {done, total};
        return cancelAfter < 0 || done < cancelAfter;
    }
    void reportNotMoved(int moved, const QList<NotMoved> &items) override
    {
        if (!items.isEmpty()) {
            reports.append(items);
            reportedMoved.append(moved);
        }
    }

    bool answer = true;
    bool alsoRawOnly = false;         // the answer that moves the files shot without a JPG too
    std::function<void()> whileAsked; // what happens while the confirmation is open
    int cancelAfter = -1;             // files moved before the user cancels; -1 never
    QList<RemovalSummary> summaries;
    QList<QList<NotMoved>> reports;
    QList<int> reportedMoved; // per report: the files it says went to the trash
    std::pair<int, int> lastProgress{-1, -1};
};

// The window, with the path list it hands to the trash recorded.
class RecordingForm : public TForm1
{
public:
    using TForm1::TForm1;
    RemovalResult MyDelFile(const LineList &lines) override
    {
        requests.append(lines.toStringList());
        return TForm1::MyDelFile(lines);
    }
    QList<QStringList> requests;
};
