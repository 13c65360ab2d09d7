// SPDX-License-Identifier: GPL-3.0-or-later
#include "orphans.h"

#include "displayname.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace
{

// A set of views built once and only asked: open addressing over one array,
// with a hash cheap enough for file names. Qt's QSet costs several times more
// per name here, and a scan asks 100,000 times.
class ViewSet
{
public:
    explicit ViewSet(qsizetype expected)
    {
        size_t capacity = 16;
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        m_mask = capacity - 1;
        m_slots.resize(capacity);
        m_views.reserve(size_t(expected));
    }

    static quint64 hashOf(QByteArrayView view)
    {
        // FNV-1a over the bytes, then a full mix: names that differ in one
        // digit must not crowd into neighbouring slots.
        quint64 h = 14695981039346656037ull;
        for (const char c : view)
            h = (h ^ uchar(c)) * 1099511628211ull;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

    // The table is larger than the caches: ask for a slot ahead of its use.
    void prefetch(quint64 hash) const { __builtin_prefetch(&m_slots[size_t(hash) & m_mask]); }

    void insert(QByteArrayView view, quint64 hash)
    {
        size_t i = size_t(hash) & m_mask;
        for (; m_slots[i].index != 0; i = (i + 1) & m_mask) {
            if (matches(m_slots[i], hash, view))
                return;
        }
        m_views.push_back(view);
        m_slots[i] = Slot{quint32(hash >> 32), quint32(m_views.size())};
        // More views than expected (a name's composed form beside it): a
        // full table would leave a search for an absent name with no free
        // slot to stop at, so it grows once it is half full.
        if (m_views.size() * 2 > m_slots.size())
            grow();
    }

    bool contains(QByteArrayView view, quint64 hash) const
    {
        for (size_t i = size_t(hash) & m_mask; m_slots[i].index != 0; i = (i + 1) & m_mask) {
            if (matches(m_slots[i], hash, view))
                return true;
        }
        return false;
    }

private:
    struct Slot {
        quint32 check = 0; // the hash's high half, to skip most comparisons
        quint32 index = 0; // 1 + the view's index; 0 is a free slot
    };

    void grow()
    {
        m_slots.assign(m_slots.size() * 2, Slot{});
        m_mask = m_slots.size() - 1;
        for (size_t k = 0; k < m_views.size(); ++k) {
            const quint64 hash = hashOf(m_views[k]);
            size_t i = size_t(hash) & m_mask;
            while (m_slots[i].index != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = Slot{quint32(hash >> 32), quint32(k + 1)};
        }
    }

    bool matches(const Slot &slot, quint64 hash, QByteArrayView view) const
    {
        if (slot.check != quint32(hash >> 32))
            return false;
        const QByteArrayView other = m_views[slot.index - 1];
        return other.size() == view.size() &&
               std::equal(view.data(), view.data() + view.size(), other.data());
    }

    std::vector<Slot> m_slots;
    std::vector<QByteArrayView> m_views;
    size_t m_mask = 0;
};

// The base name of a plain file name (no folder part, as a listing gives it):
// everything before the last dot.
QByteArrayView plainBaseName(QByteArrayView name)
{
    const char *chars = name.data();
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (chars[i] == '.')
            return name.first(i);
    }
    return name;
}

// Runs `visit(base, hash)` over the base names of a list, hashing a batch
// ahead so that the set's slots are already on their way from memory.
template <typename Visit> void forEachBase(const NameList &names, const ViewSet &set, Visit visit)
{
    constexpr qsizetype Batch = 16;
    QByteArrayView bases[Batch];
    quint64 hashes[Batch];
    for (qsizetype from = 0; from < names.size(); from += Batch) {
        const qsizetype n = qMin(Batch, names.size() - from);
        for (qsizetype k = 0; k < n; ++k) {
            bases[k] = plainBaseName(names.at(from + k));
            hashes[k] = ViewSet::hashOf(bases[k]);
            set.prefetch(hashes[k]);
        }
        for (qsizetype k = 0; k < n; ++k)
            visit(bases[k], hashes[k]);
    }
}

// Whether NFC could change a name: only characters from U+0300 on (the
// combining marks and what composes with them, and a few singletons) ever do,
// and in UTF-8 each of those starts with a byte from 0xCC on. Camera names
// are never looked at again.
bool mayChangeUnderNfc(QByteArrayView name)
{
    for (const char c : name) {
        if (uchar(c) >= 0xCC)
            return true;
    }
    return false;
}

// The name its shown text names once composed (NFC); bytes that are no
// UTF-8 stay as they are.
QByteArray composed(QByteArrayView name)
{
    return nameFromDisplay(displayName(name).normalized(QString::NormalizationForm_C));
}

// The base names of the twin pictures, asked whether a RAW file's base
// name is among them.
class TwinBases
{
public:
    explicit TwinBases(const NameList &jpgNames) : m_bases(jpgNames.size())
    {
        // A name written on a Mac comes decomposed (NFD): "café" as "cafe" and
        // a combining accent. It is the same name to the photographer, so a
        // RAW file and a JPG whose base names are one name in NFC are twins.
        // This only ever keeps more files.
        forEachBase(jpgNames, m_bases, [&](QByteArrayView base, quint64 hash) {
            m_bases.insert(base, hash);
            if (mayChangeUnderNfc(base)) {
                QByteArray nfc = composed(base);
                if (nfc != base) {
                    m_composed.push_back(std::move(nfc));
                    m_bases.insert(m_composed.back(), ViewSet::hashOf(m_composed.back()));
                }
            }
        });
    }

    const ViewSet &set() const { return m_bases; }

    bool has(QByteArrayView base, quint64 hash) const
    {
        if (m_bases.contains(base, hash))
            return true;
        if (!mayChangeUnderNfc(base))
            return false;
        const QByteArray nfc = composed(base);
        return nfc != base && m_bases.contains(nfc, ViewSet::hashOf(nfc));
    }

private:
    ViewSet m_bases;
    std::deque<QByteArray> m_composed; // the NFC forms the set's views point into
};

} // namespace

NameList findOrphans(const NameList &jpgNames, const NameList &rawNames, const QString &fileType,
                     QList<qsizetype> *rawIndexes)
{
    const TwinBases twins(jpgNames);
    NameList pending;
    const QByteArray extension = '.' + fileType.toUtf8();
    pending.reserve(rawNames.size(), rawNames.bytes().size() + rawNames.size() * extension.size());
    if (rawIndexes)
        rawIndexes->clear();
    qsizetype index = 0;
    forEachBase(rawNames, twins.set(), [&](QByteArrayView base, quint64 hash) {
        const qsizetype raw = index++;
        if (twins.has(base, hash))
            return;
        pending.appendToPending(base);
        pending.appendToPending(extension);
        pending.keepPending();
        if (rawIndexes)
            rawIndexes->append(raw);
    });
    return pending;
}

QList<bool> haveTwins(const NameList &jpgNames, const NameList &names,
                      const QList<qsizetype> &which)
{
    QList<bool> result(which.size(), false);
    if (jpgNames.isEmpty())
        return result;
    const TwinBases twins(jpgNames);
    for (qsizetype k = 0; k < which.size(); ++k) {
        const QByteArrayView base = plainBaseName(names.at(which[k]));
        result[k] = twins.has(base, ViewSet::hashOf(base));
    }
    return result;
}

PendingList pendingList(const NameList &jpgNames, const NameList &rawNames, const QString &fileType,
                        const NameList *folderNames)
{
    QList<qsizetype> rawOf;
    const NameList rebuilt = findOrphans(jpgNames, rawNames, fileType, &rawOf);

    // A line shows the name rebuilt with the type's letters, as the scan
    // always did, unless that is the name of another entry of the folder (a
    // folder "IMG_5.CR2" beside the file "IMG_5.cr2"), or another file would
    // show the same line ("IMG_5.CR2" and "IMG_5.cr2"): then each shows its
    // own name, which nothing else has.
    QList<bool> ownName(rebuilt.size(), false);
    std::unique_ptr<QSet<QByteArrayView>> names; // every entry's name, made on first need
    for (qsizetype i = 0; i < rebuilt.size(); ++i) {
        const QByteArrayView own = rawNames.at(rawOf[i]);
        if (!folderNames || rebuilt.at(i) == own)
            continue;
        if (!names) {
            names = std::make_unique<QSet<QByteArrayView>>();
            names->reserve(folderNames->size());
            for (qsizetype k = 0; k < folderNames->size(); ++k)
                names->insert(folderNames->at(k));
        }
        ownName[i] = names->contains(rebuilt.at(i));
    }
    // Sorted, equal lines are neighbours.
    auto lineOf = [&](qsizetype i) { return ownName[i] ? rawNames.at(rawOf[i]) : rebuilt.at(i); };
    QList<qsizetype> order = folderOrder(rebuilt);
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype k = 1; k < order.size(); ++k) {
            const qsizetype a = order[k - 1], b = order[k];
            if (lineOf(a) != lineOf(b))
                continue;
            for (const qsizetype i : {a, b}) {
                if (!ownName[i]) {
                    ownName[i] = true;
                    changed = true;
                }
            }
        }
        if (changed) {
            NameList lines;
            for (qsizetype i = 0; i < rebuilt.size(); ++i)
                lines.append(lineOf(i));
            order = folderOrder(lines);
        }
    }

    PendingList result;
    result.lines.reserve(rebuilt.size(), rebuilt.bytes().size());
    result.rawIndexes.reserve(rebuilt.size());
    for (const qsizetype i : order) {
        result.lines.append(lineOf(i));
        result.rawIndexes.append(rawOf[i]);
    }
    return result;
}
