// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "posixfiles.h"
#include "trash.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>

// A file named by its full path, moved to the trash as the removal moves an
// entry of the folder it holds open: the folder opened, its trash located,
// the entry moved.
inline TrashOutcome trashPath(TrashRequest &request, const QByteArray &path)
{
    TrashOutcome outcome;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        outcome.failure = Failure{Problem::Refused, 0, path, -1};
        return outcome;
    }
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    char resolved[PATH_MAX];
    if (!realpath(folder.constData(), resolved)) {
        outcome.failure = Failure{Problem::Gone, errno, folder, -1};
        return outcome;
    }
    const UniqueFd folderFd(::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen()) {
        outcome.failure = Failure{Problem::RawFolderUnreadable, errno, folder, -1};
        return outcome;
    }
    const QByteArray canonical(resolved);
    return request.move(request.locate(folderFd.get(), canonical), folderFd.get(), canonical,
                        path.mid(slash + 1));
}

inline TrashOutcome trashPath(const QByteArray &path)
{
    TrashRequest request;
    return trashPath(request, path);
}
