// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "posixfiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The mounted volumes, read from the mount table as a file: asking no file
// system, so that a dead network mount never stalls whoever asks.

struct Volume {
    QString mountPoint; // shown as displayName() shows paths
    QString label;      // the file system's label, e.g. "EOS_DIGITAL"; may be empty
    bool readOnly = false;
};

// /proc/self/mountinfo, whole; empty where it cannot be read.
QByteArray readMountTable();

// The mount table writes blanks, tabs, line breaks and backslashes in a
// field as \ooo.
QByteArray unescapeMountField(const QByteArray &field);

// The mounts of a mount table, with the labels of their devices (device
// path -> label).
QList<Volume> volumesFromMountInfo(const QByteArray &mountInfo,
                                   const QHash<QByteArray, QString> &labels);

// "/" first, then the user's volumes among the mounted ones (under /media,
// /run/media or /mnt), in folder order.
QList<Volume> userVolumes(const QList<Volume> &mounted);

// The labels a folder of udev's links gives the block devices (device path
// -> label): /dev/disk/by-label, where a link's name is the label.
QHash<QByteArray, QString> deviceLabels(const QByteArray &folder = "/dev/disk/by-label");

// A label as udev names its link: bytes it would not put in a file name are
// written \xHH ("EOS\x20DIGITAL"); shown as names are shown.
QString labelFromLinkName(const QByteArray &name);

// The user's volumes as mounted now, labelled.
QList<Volume> mountedUserVolumes();

// Tells when something was mounted or unmounted anywhere. The mount table
// tells of every change as an exceptional condition on its file; where it
// cannot be watched, it is asked every two seconds.
class MountWatcher : public QObject
{
    Q_OBJECT
public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;

signals:
    void changed();

private:
    UniqueFd m_table;
};
