// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services.h"

#include <QList>
#include <QString>
#include <QStringList>

// What became of the lines handed to MyDelFile: one item per line, in the
// lines' order, so that a line leads back to its own file and no other.
struct RemovalResult {
    bool asked = false;   // the user was asked to confirm
    bool agreed = false;  // and said yes
    bool stopped = false; // and then stopped the progress
    int moved = 0;        // files now in the trash
    QList<RemovalItem> lines;
    QList<RemovalItem> sidecars; // the files' sidecars that were to go with them
    QStringList sidecarNames;    // per sidecar: its name as shown
};

// The pending list after a removal, and the report of what stayed.
struct LinesAfterRemoval {
    QStringList remaining;    // exactly the lines not moved, blank ones left out
    QList<NotMoved> notMoved; // each line that stayed for a reason, once, and each sidecar
};

LinesAfterRemoval linesAfterRemoval(const LineList &lines, const RemovalResult &result);
