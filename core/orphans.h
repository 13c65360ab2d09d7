// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "namelist.h"

#include <QString>

// The pending entries of a scan, from plain file names (no folder part): for every RAW name (in the
// given order, duplicates kept) whose base name equals no JPG base name exactly (or once both are
// composed, NFC), the line base name + "." + fileType. Letter case of base names counts.
// With `rawIndexes`, also the index of each line's RAW name.
NameList findOrphans(const NameList &jpgNames, const NameList &rawNames, const QString &fileType,
                     QList<qsizetype> *rawIndexes = nullptr);

// Per index of `which` into `names`: whether that name has a twin among
// `jpgNames` by the rule above (the name's extension is not looked at).
QList<bool> haveTwins(const NameList &jpgNames, const NameList &names,
                      const QList<qsizetype> &which);

// The pending list as shown: the lines in folder order, each leading to the
// RAW name it was listed for. No two lines are alike, so a line, unedited,
// names exactly one file: the name rebuilt with the type's letters, or the
// file's own name where two files would share a line, or the rebuilt line is
// another entry's name.
struct PendingList {
    NameList lines;
    QList<qsizetype> rawIndexes; // per line: its index into the RAW names
};
// `folderNames`: every entry of the RAW folder, so that no line is the exact
// name of an entry other than its own.
PendingList pendingList(const NameList &jpgNames, const NameList &rawNames, const QString &fileType,
                        const NameList *folderNames = nullptr);
