// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes.h"

#include "displayname.h"
#include "namelist.h"
#include "posixfiles.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// Turns the kernel's mount table into the list of volumes a user works with, and signals when that
// table changes. mountedUserVolumes() runs the whole path: it reads the table once as bytes, has
// volumesFromMountInfo() split it into entries, and has userVolumes() narrow and sort them. Labels
// are joined to mounts by device path, so the table's source field and the resolved udev link must
// spell that path alike. MountWatcher holds its own descriptor on the same table; its signal
// carries no data, so a listener has to ask for the volumes again.
QByteArray readMountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

namespace
{

// A backslash, `marker`, and `digits` digits in `base` stand for one byte:
// the mount table writes \ooo, udev's link names \xHH.
QByteArray unescaped(const QByteArray &text, QByteArrayView marker, int digits, int base)
{
    QByteArray out;
    out.reserve(text.size());
    // For a mount field's \040 this is 1 + 0 + 3 = 4: base 8 gives 32, a blank, and the loop's own
    // ++i completes the step. Where the digits do not parse, the backslash is copied and the scan
    // goes on behind it.
    const qsizetype length = 1 + marker.size() + digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + length <= text.size() &&
            QByteArrayView(text).sliced(i + 1, marker.size()) == marker) {
            bool ok = false;
            const int code = text.mid(i + 1 + marker.size(), digits).toInt(&ok, base);
            if (ok) {
                out.append(char(code));
                i += length - 1;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

} // namespace

QByteArray unescapeMountField(const QByteArray &field)
{
    return unescaped(field, "", 3, 8);
}

QList<Volume> volumesFromMountInfo(const QByteArray &mountInfo,
                                   const QHash<QByteArray, QString> &labels)
{
    QList<Volume> volumes;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional…] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        // The optional fields vary in number, so type and source are counted from the lone "-".
        // The empty piece after the table's last line break has no dash and is skipped.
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
    // A mount point that carries two mounts is in the table twice; the first entry stands for it.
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
    // Sorting starts behind the first entry, which keeps "/" in front.
    std::sort(volumes.begin() + 1, volumes.end(), [](const Volume &a, const Volume &b) {
        return lessIgnoringCaseThenExact(a.mountPoint, b.mountPoint);
    });
    return volumes;
}

QString labelFromLinkName(const QByteArray &name)
{
    // A label may hold any byte: a line break or a byte that is no UTF-8
    // shows escaped, as in a file's name, never as a box or a second line.
    return displayName(unescaped(name, "x", 2, 16));
}

QHash<QByteArray, QString> deviceLabels(const QByteArray &folder)
{
    QHash<QByteArray, QString> labels;
    const UniqueDir dir(opendir(folder.constData()));
    if (!dir)
        return labels;
    for (;;) {
        // readdir() returns null both at the end and on an error, and errno alone tells them
        // apart. It is cleared each round because a realpath() that failed on a dangling link
        // would otherwise pass for a read error.
        errno = 0;
        const dirent *entry = readdir(dir.get());
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        char device[PATH_MAX];
        if (realpath((folder + '/' + entry->d_name).constData(), device))
            labels.insert(QByteArray(device), labelFromLinkName(entry->d_name));
    }
    // Half the labels would name some cards and not others: none, then.
    if (errno != 0)
        labels.clear();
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
