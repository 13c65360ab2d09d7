// SPDX-License-Identifier: GPL-3.0-or-later
// The orphan matching and the pending list against the nested rule.
#include "basename.h"
#include "displayname.h"
#include "fuzzinput.h"
#include "orphans.h"

#include <QSet>

#include <cstdlib>

namespace
{

// A listing's names: never empty, never with a folder part; any bytes.
QList<QByteArray> names(const QByteArray &part)
{
    QList<QByteArray> list;
    for (const QByteArray &name : part.split('\n')) {
        if (!name.isEmpty() && !name.contains('/'))
            list.append(name);
    }
    return list;
}

NameList nameList(const QList<QByteArray> &names)
{
    NameList list;
    for (const QByteArray &name : names)
        list.append(name);
    return list;
}

// The base name worked out anew: everything before the last dot.
QByteArray baseOf(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

// A base name as shown, composed (NFC). Worked out once per name: composing
// a long run of combining marks costs the square of its length, and every
// pair of names would pay it again past libFuzzer's time limit.
struct Base {
    QByteArray bytes;
    QString composed;
};

Base shownBase(const QByteArray &name)
{
    const QByteArray bytes = baseOf(name);
    return {bytes, displayName(bytes).normalized(QString::NormalizationForm_C)};
}

// Whether two base names are one name once composed, as shown.
bool sameBase(const Base &a, const Base &b)
{
    return a.bytes == b.bytes || a.composed == b.composed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QList<QByteArray> parts = splitInput(data, size, '\0', 3);
    // A type as the window allows it: ASCII letters and digits.
    QString type;
    for (const char c : parts[0].left(8)) {
        if (QChar::isLetterOrNumber(uchar(c)) && uchar(c) < 0x80)
            type.append(QChar(c));
    }
    const QByteArray extension = '.' + type.toLatin1();
    const QList<QByteArray> jpg = names(parts[1]);
    QList<QByteArray> raw;
    for (const QByteArray &name : names(parts[2])) {
        if (!raw.contains(name)) // a folder holds each name once
            raw.append(name);
    }

    // Every RAW name against every JPG name, base names worked out anew.
    QList<Base> jpgBases;
    for (const QByteArray &j : jpg)
        jpgBases.append(shownBase(j));
    QList<QByteArray> nested;
    for (const QByteArray &r : raw) {
        const Base base = shownBase(r);
        bool twin = false;
        for (const Base &j : jpgBases)
            twin = twin || sameBase(j, base);
        if (!twin)
            nested.append(base.bytes + extension);
    }
    const NameList rawList = nameList(raw);
    const NameList orphans = findOrphans(nameList(jpg), rawList, type);
    if (orphans.size() != nested.size())
        std::abort();
    for (qsizetype i = 0; i < orphans.size(); ++i) {
        if (orphans.at(i) != nested[i])
            std::abort();
    }

    // The shown list: one line per orphan, no two alike, each leading back
    // to an orphan, and its own name or the rebuilt one.
    const PendingList pending = pendingList(nameList(jpg), rawList, type, &rawList);
    if (pending.lines.size() != nested.size())
        std::abort();
    QSet<QByteArray> lines;
    QSet<qsizetype> files;
    for (qsizetype i = 0; i < pending.lines.size(); ++i) {
        const QByteArray line = pending.lines.at(i).toByteArray();
        const QByteArray own = raw.at(pending.rawIndexes[i]);
        if (line != own && line != baseOf(own) + extension)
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
