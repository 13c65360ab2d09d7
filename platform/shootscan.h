// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "folderlisting.h"
#include "namelist.h"

#include <QList>
#include <QString>

// A scan of a shoot: the JPG folder's pictures, the RAW folder as it was
// read, and the pending lines, each tied to the entry it was listed for. The
// removal works from this record, never from a second look at the folders.
struct ShootScan {
    QString jpgFolder;  // as shown
    QByteArray jpgPath; // the same, as the file system names it
    QString fileType;
    QString rawFolder;         // the RAW folder used, as shown (the paths handed on start with it)
    bool rawBesideJpg = false; // no RAW subfolder: the RAW files share the JPG folder
    NameList
        jpgNames; // the JPG folder's twin pictures (JPG, JPEG, HEIC, HEIF, HIF), in the order read
    FolderSnapshot raw;
    NameList rawNames;               // the type's files, in the order read
    NameList pendingLines;           // in folder order, no two alike
    QList<qsizetype> pendingEntries; // per line: its entry of `raw`

    // Known RAW types other than the chosen one in the RAW folder, most first.
    QList<QPair<QString, int>> otherTypes;
};

// `trustInodes` false: tell files apart as on a card, whatever the file system.
ShootScan scanShoot(const QString &jpgFolder, const QString &fileType, bool trustInodes = true);
