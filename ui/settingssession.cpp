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
                writeSetting(place, SettingSection, PathKey, stored.folder);
                writeSetting(place, SettingSection, TypeKey, QStringLiteral("CR2"));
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
