#include "shootscan.h"

#include "displayname.h"
#include "orphans.h"
#include "shootrules.h"
#include "wildcard.h"

#include <QFile>

ShootScan scanShoot(const QString &jpgFolder, const QString &fileType, bool trustInodes)
{
    ShootScan scan;
    scan.jpgFolder = jpgFolder;
    scan.fileType = fileType;
    scan.rawFolder = resolveRawFolder(jpgFolder);
    scan.jpgNames = listFilesByPattern(joinPath(jpgFolder, twinPictureMask()));
    scan.raw = readFolder(nameFromDisplay(scan.rawFolder), trustInodes);

    // The type's files: what "*.TYPE" finds, less folders and what is no file.
    const WildcardMask mask(QStringLiteral("*.") + fileType);
    QList<qsizetype> rawEntries;
    scan.rawNames.reserve(scan.raw.names.size(), scan.raw.names.chars().size());
    rawEntries.reserve(scan.raw.names.size());
    for (qsizetype i = 0; i < scan.raw.names.size(); ++i) {
        const EntryKind kind = scan.raw.kinds[i];
        if (kind == EntryKind::Folder || kind == EntryKind::Other)
            continue;
        const QStringView name = scan.raw.names.at(i);
        if (!mask.matches(name))
            continue;
        scan.rawNames.append(name);
        rawEntries.append(i);
    }

    PendingList pending = pendingList(scan.jpgNames, scan.rawNames, fileType, &scan.raw.names);
    scan.pendingLines = std::move(pending.lines);
    scan.pendingEntries.reserve(pending.rawIndexes.size());
    for (const qsizetype raw : pending.rawIndexes)
        scan.pendingEntries.append(rawEntries[raw]);
    if (scan.rawNames.isEmpty())
        scan.otherTypes = otherRawTypes(scan.raw.names, fileType);
    return scan;
}
