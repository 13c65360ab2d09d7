#pragma once

#include <QString>
#include <QStringList>

// The pending entries of a scan: for every RAW name (in the given order,
// duplicates kept) whose base name equals no JPG base name exactly, the line
// base name + "." + fileType. Letter case of base names counts.
QStringList findOrphans(const QStringList &jpgNames, const QStringList &rawNames,
                        const QString &fileType);
