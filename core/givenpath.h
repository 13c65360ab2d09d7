// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The folder named on the command line, as a terminal or a file manager
// gives it: a path (relative to the process's folder, or absolute), or a
// file:// address, which is decoded to its path. The path is bytes: a name
// that is no UTF-8, typed or escaped (%FF), stays the name it is.
struct GivenPath {
    enum class Kind {
        Path,      // `path` is the folder (or file) to open
        OtherHost, // a file:// address of another computer (`host`), or another scheme
        BadAddress // a file: address that names no path (a NUL, no path at all)
    };
    Kind kind = Kind::Path;
    QByteArray path;
    QByteArray host; // for OtherHost: the computer, else the scheme ("smb:")
};

// `localHost`: this computer's name, which a file:// address may name as
// well as "localhost" or nothing.
GivenPath givenPath(QByteArrayView argument, QByteArrayView localHost);
