#include "orphans.h"

#include "basename.h"

#include <QSet>

QStringList findOrphans(const QStringList &jpgNames, const QStringList &rawNames,
                        const QString &fileType)
{
    // One hash set of the JPG base names, viewed in place: a scan of 100,000
    // names on each side stays linear and copies no JPG name.
    QSet<QStringView> jpgBases;
    jpgBases.reserve(jpgNames.size());
    for (const QString &jpg : jpgNames)
        jpgBases.insert(baseNameView(jpg));

    QStringList pending;
    for (const QString &raw : rawNames) {
        const QStringView base = baseNameView(raw);
        if (jpgBases.contains(base))
            continue;
        QString line;
        line.reserve(base.size() + 1 + fileType.size());
        line.append(base).append(u'.').append(fileType);
        pending.append(std::move(line));
    }
    return pending;
}
