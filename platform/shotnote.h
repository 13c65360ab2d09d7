// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fileidentity.h"
#include "shotorigin.h"

#include <QByteArray>

// How a file of a folder was shot, read from its maker note. Only a regular
// file that is still `expected` (the one a look saw) is read: a link, a
// folder, a device or a file swapped since is Unknown. `bytesRead` (may be
// null) adds the bytes read. `unreadable` (may be null) is set where the
// file could not be opened or read whole, or changed while it was read:
// Unknown then says nothing of the file.
ShotOrigin readShotOrigin(int folderFd, const QByteArray &name, const FileIdentity &expected,
                          qint64 *bytesRead = nullptr, bool *unreadable = nullptr);

// How the files `names` of `folder` were shot, as they are now; off the
// window's thread (it reads the files). Unknown where one is no regular file.
QList<ShotOrigin> readShotOriginsNow(const QByteArray &folder, const QByteArrayList &names);

// The note of a file already open for reading, through pread in a few
// stretches (256 KB at most, however the file is made). `failed`: a read
// failed or went past that.
ShotNote readShotNoteOf(int fd, qint64 size, qint64 *bytesRead = nullptr, bool *failed = nullptr);
