// SPDX-License-Identifier: GPL-3.0-or-later
// The orphan matching and the pending list against the nested rule.
#include "basename.h"
#include "fuzzinput.h"
#include "orphans.h"

#include <QSet>
#include <QStringList>

#include <cstdlib>

namespace
{

QStringList names(const QByteArray &part)
{
    QStringList list;
    for (const QByteArray &name : part.split('\n')) {
        // A listing's names: never empty, never with a folder part.
        if (!name.isEmpty() && !name.contains('/'))
            list.append(QString::fromUtf8(name));
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QList<QByteArray> parts = splitInput(data, size, '\0', 3);
    const QString type = QString::fromUtf8(parts[0].left(8));
    const QStringList jpg = names(parts[1]);
    QStringList raw = names(parts[2]);
    raw.removeDuplicates(); // a folder holds each name once

    // Every RAW name against every JPG name, base names worked out anew.
    QStringList nested;
    for (const QString &r : raw) {
        bool twin = false;
        for (const QString &j : jpg)
            twin = twin || ExtractFileNameNoExt(j) == ExtractFileNameNoExt(r);
        if (!twin)
            nested.append(ExtractFileNameNoExt(r) + u'.' + type);
    }
    if (findOrphans(jpg, raw, type) != nested)
        std::abort();

    // The shown list: one line per orphan, no two alike, each leading back
    // to an orphan, and its own name or the rebuilt one.
    const NameList rawList = NameList::fromStringList(raw);
    const PendingList pending = pendingList(NameList::fromStringList(jpg), rawList, type, &rawList);
    if (pending.lines.size() != nested.size())
        std::abort();
    QSet<QString> lines;
    QSet<qsizetype> files;
    for (qsizetype i = 0; i < pending.lines.size(); ++i) {
        const QString line = pending.lines.at(i).toString();
        const QString own = raw.at(pending.rawIndexes[i]);
        if (line != own && line != ExtractFileNameNoExt(own) + u'.' + type)
            std::abort();
        if (line != own && raw.contains(line))
            std::abort(); // another entry's exact name
        lines.insert(line);
        files.insert(pending.rawIndexes[i]);
    }
    if (lines.size() != nested.size() || files.size() != nested.size())
        std::abort();
    return 0;
}
