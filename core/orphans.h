#pragma once

#include "namelist.h"

#include <QString>
#include <QStringList>

// The pending entries of a scan, from plain file names (no folder part): for every RAW name (in the
// given order, duplicates kept) whose base name equals no JPG base name exactly, the line base name
// + "." + fileType. Letter case of base names counts.
NameList findOrphans(const NameList &jpgNames, const NameList &rawNames, const QString &fileType);
QStringList findOrphans(const QStringList &jpgNames, const QStringList &rawNames,
                        const QString &fileType);
