// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

// A FAT image served through FUSE by fusefat in the foreground, as cameras'
// cards come to many desktops; unmounted when it goes, its server woken
// first in case a test stopped it.
class FuseFatCard
{
public:
    // Empty once mounted; else why not, for QSKIP.
    QString mount(const QString &image, const QString &point, int megabytes, const QString &label)
    {
        m_point = point;
        QDir().mkpath(point);
        {
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20))
                return QStringLiteral("the card image cannot be made");
        }
        if (QProcess::execute("mkfs.vfat", {"-n", label, image}) != 0)
            return QStringLiteral("mkfs.vfat is missing (dosfstools)");
        return serve(image, point);
    }
    // Mounts a card image made before, as it is.
    QString serve(const QString &image, const QString &point)
    {
        m_point = point;
        // fusefat talks as it works: unread, its output would fill the pipe
        // and stop the card in the middle of a call.
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start("fusefat", {"-f", "-o", "rw+", image, point});
        if (!m_server.waitForStarted())
            return QStringLiteral("fusefat is missing");
        for (int i = 0; i < 50 && !mounted(); ++i)
            QTest::qSleep(100);
        return mounted() ? QString() : QStringLiteral("FUSE is refused here");
    }

    ~FuseFatCard()
    {
        // A server a test killed leaves its mount behind, answering nothing.
        if (m_server.state() != QProcess::NotRunning)
            kill(pid_t(m_server.processId()), SIGCONT);
        if (!m_point.isEmpty() && mounted() && QProcess::execute("umount", {m_point}) != 0)
            QProcess::execute("umount", {"-l", m_point});
        m_server.waitForFinished(10000);
    }

    pid_t serverPid() const { return pid_t(m_server.processId()); }

private:
    bool mounted() const
    {
        return readAll("/proc/self/mountinfo").contains(" " + QFile::encodeName(m_point) + " ");
    }

    QString m_point;
    QProcess m_server;
};
