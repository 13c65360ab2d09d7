// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class ErrorReporter;
class PlatformError;

// The window's settings for one run: the type and the folder last used, read
// once at the start and written whenever they change. A failure is told once
// a run: the next click would only repeat it.
class SettingsSession
{
public:
    // `besideProgram`: the settings file beside the program, Vantorel.ini in
    // the program's folder when empty; the per-user one is used instead where
    // that folder is not ours to write.
    SettingsSession(const QString &besideProgram, ErrorReporter *errors);

    struct Stored {
        std::optional<QString> type; // none where it could not be read
        QString folder;
    };
    // What was stored, or on the first run what is stored from now on.
    Stored restore();
    void saveType(const QString &token);
    void saveFolder(const QString &folder);

    // The window as it was closed last, in a section of its own beside the
    // settings above. A value that is not one is ignored.
    struct Window {
        std::optional<QSize> size;      // inside the frame, as it is when not maximized
        std::optional<QPoint> position; // of the frame; none where the window system places it
        bool maximized = false;
    };
    Window restoreWindow() const;
    // At the close: a failure is not told, nothing more is to be done then.
    void saveWindow(const Window &window);

private:
    void save(const QString &key, const QString &value);
    void report(const PlatformError &error);

    QString m_besideProgram;
    ErrorReporter *m_errors;
    QStringList m_errorsShown;
};
