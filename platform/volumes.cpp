// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes.h"

#include "displayname.h"
#include "namelist.h"
#include "posixfiles.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

QByteArray readMountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

QList<Volume> volumesFromMountInfo(const QByteArray &mountInfo,
                                   const QHash<QByteArray, QString> &labels)
{
    QList<Volume> volumes;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional…] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 6 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const bool readOnly = fields[5].split(',').contains("ro");
        const QByteArray source = unescapeMountField(fields[dash + 2]);
        volumes.append(
            Volume{displayName(unescapeMountField(fields[4])), labels.value(source), readOnly});
    }
    return volumes;
}

QList<Volume> userVolumes(const QList<Volume> &mounted)
{
    QList<Volume> volumes{Volume{QStringLiteral("/"), QString(), false}};
    QStringList seen{QStringLiteral("/")};
    for (const Volume &volume : mounted) {
        const QString &path = volume.mountPoint;
        const bool userVolume = path.startsWith(u"/media/") || path.startsWith(u"/run/media/") ||
                                path == u"/mnt" || path.startsWith(u"/mnt/");
        if (userVolume && !seen.contains(path)) {
            seen.append(path);
            volumes.append(volume);
        }
    }
    std::sort(volumes.begin() + 1, volumes.end(), [](const Volume &a, const Volume &b) {
        return lessIgnoringCaseThenExact(a.mountPoint, b.mountPoint);
    });
    return volumes;
}

namespace
{

// udev names /dev/disk/by-label/ entries with \xHH for odd bytes.
QString labelFromLinkName(const QByteArray &name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int code = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return QString::fromUtf8(out);
}

} // namespace

QHash<QByteArray, QString> deviceLabels()
{
    QHash<QByteArray, QString> labels;
    const QByteArray folder = "/dev/disk/by-label";
    const UniqueDir dir(opendir(folder.constData()));
    if (!dir)
        return labels;
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        char device[PATH_MAX];
        if (realpath((folder + '/' + entry->d_name).constData(), device))
            labels.insert(QByteArray(device), labelFromLinkName(entry->d_name));
    }
    return labels;
}

QList<Volume> mountedUserVolumes()
{
    const QByteArray table = readMountTable();
    if (table.isEmpty())
        return userVolumes({});
    const QList<Volume> mounted = volumesFromMountInfo(table, {});
    // Labels only where there is a user's volume to name.
    if (userVolumes(mounted).size() > 1)
        return userVolumes(volumesFromMountInfo(table, deviceLabels()));
    return userVolumes(mounted);
}

MountWatcher::MountWatcher(QObject *parent) : QObject(parent)
{
    m_table.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (m_table.isOpen()) {
        auto *notifier = new QSocketNotifier(m_table.get(), QSocketNotifier::Exception, this);
        connect(notifier, &QSocketNotifier::activated, this, &MountWatcher::changed);
    } else {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &MountWatcher::changed);
        timer->start(2000);
    }
}

MountWatcher::~MountWatcher() = default;
