// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingssession.h"

#include "services.h"

#include "displayname.h"
#include "errors.h"
#include "inifile.h"
#include "messages.h"
#include "shootrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <climits>

namespace
{

const QString SettingSection = QStringLiteral("Setting");
const QString TypeKey = QStringLiteral("FileType1");
const QString PathKey = QStringLiteral("path1");
const QString WindowSection = QStringLiteral("Window");
const QString SizeKey = QStringLiteral("Size");         // 1200x760
const QString PositionKey = QStringLiteral("Position"); // 120,80
const QString MaximizedKey = QStringLiteral("Maximized");

// Two whole numbers with `separator` between them, as a hand edit may leave
// them: blanks around each do not matter, anything else does.
std::optional<QPoint> numberPair(const QString &text, QChar separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 2)
        return std::nullopt;
    bool okX = false, okY = false;
    const int x = parts[0].trimmed().toInt(&okX), y = parts[1].trimmed().toInt(&okY);
    // Beyond any screen there is: not a value this program wrote.
    if (!okX || !okY || qAbs(x) > 100000 || qAbs(y) > 100000)
        return std::nullopt;
    return QPoint(x, y);
}

} // namespace

SettingsSession::SettingsSession(const QString &besideProgram, ErrorReporter *errors)
    : m_besideProgram(besideProgram.isEmpty()
                          ? QCoreApplication::applicationDirPath() + QStringLiteral("/Vantorel.ini")
                          : besideProgram),
      m_errors(errors)
{
}

void SettingsSession::saveType(const QString &token)
{
    save(TypeKey, token);
}

void SettingsSession::saveFolder(const QString &folder)
{
    save(PathKey, folder);
}

void SettingsSession::save(const QString &key, const QString &value)
{
    // A refused write loses only the saving: the user is told, and the rest
    // of the handler still happens.
    try {
        writeSetting(settingsPlace(m_besideProgram), SettingSection, key, value);
    } catch (const PlatformError &error) {
        report(error);
    }
}

void SettingsSession::report(const PlatformError &error)
{
    const QString text = describeFailure(error.failure());
    if (m_errorsShown.contains(text))
        return;
    m_errorsShown.append(text);
    m_errors->showError(text);
}

SettingsSession::Stored SettingsSession::restore()
{
    Stored stored;
    // Beside the program, or per user where the program's folder is not ours to write.
    const SettingsPlace place = settingsPlace(m_besideProgram);
    const IniFile ini(place.readPath);
    const bool there = QFileInfo::exists(place.readPath) || QFileInfo(place.readPath).isSymLink();
    bool understood = there;
    if (there) {
        try {
            understood = ini.isUnderstood();
            QString type = ini.ReadString(SettingSection, TypeKey, QString());
            // A hand-made type that is no type at all ("*", "C?2") is not used.
            if (!isValidTypeToken(type))
                type.clear();
            stored.type = type;
            stored.folder = ini.ReadString(SettingSection, PathKey, QString(), PATH_MAX);
        } catch (const PlatformError &error) {
            // A file that is none of ours: start as if it held nothing, and leave it be.
            report(error);
            understood = false;
        }
    }
    if (!understood) {
        // The first folder: the user's Pictures folder where there is one,
        // else the home folder (where the original started at the first drive).
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        stored.folder = displayName(QFile::encodeName(
            !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath()));
        // A file there that cannot be understood is left as it is: the run
        // starts as a first one would, and its writes are refused and told.
        if (!there) {
            try {
                writeSettings(place, SettingSection,
                              {{PathKey, stored.folder}, {TypeKey, QStringLiteral("CR2")}});
            } catch (const PlatformError &error) {
                report(error);
            }
        }
        // The type it wrote is the type chosen: a first scan must not look
        // for names without an extension.
        stored.type = QStringLiteral("CR2");
    }
    return stored;
}

SettingsSession::Window SettingsSession::restoreWindow() const
{
    Window window;
    try {
        const IniFile ini(settingsPlace(m_besideProgram).readPath);
        const std::optional<QPoint> size =
            numberPair(ini.ReadString(WindowSection, SizeKey, QString()).toLower(), u'x');
        if (size && size->x() > 0 && size->y() > 0)
            window.size = QSize(size->x(), size->y());
        window.position = numberPair(ini.ReadString(WindowSection, PositionKey, QString()), u',');
        window.maximized = ini.ReadString(WindowSection, MaximizedKey, QString()).trimmed() == u"1";
    } catch (const PlatformError &) {
        // A file that is none of ours: restore() tells it, and the window
        // takes its first size.
    }
    return window;
}

void SettingsSession::saveWindow(const Window &window)
{
    try {
        const SettingsPlace place = settingsPlace(m_besideProgram);
        // A size alone must not make the next start look like a later one,
        // with no type and no folder.
        if (!QFileInfo::exists(place.readPath))
            return;
        IniFile::KeyValues values;
        if (window.size)
            values.append(
                {SizeKey,
                 QStringLiteral("%1x%2").arg(window.size->width()).arg(window.size->height())});
        if (window.position)
            values.append(
                {PositionKey,
                 QStringLiteral("%1,%2").arg(window.position->x()).arg(window.position->y())});
        values.append({MaximizedKey, window.maximized ? QStringLiteral("1") : QStringLiteral("0")});
        writeSettings(place, WindowSection, values);
    } catch (const PlatformError &) {
        // Told at the first write that failed this run, if any; a box now
        // would only hold up the close.
    }
}
