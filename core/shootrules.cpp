// SPDX-License-Identifier: GPL-3.0-or-later
#include "shootrules.h"

#include "basename.h"

#include <QHash>

#include <algorithm>
#include <memory>

// Works out from the names in a shoot folder which RAW types it holds and which sidecars go with
// the RAW files to be removed. Names are compared as bytes, with asciiUpper() where letter case
// must not matter. sidecarsOf() first indexes the possible sidecars by upper-case name, then looks
// up the names each removed file could have given its sidecars, which spares a search of the
// folder per file. It works with positions in the name list and leaves the disk alone.
const QStringList TwinExtensions{QStringLiteral("JPG"), QStringLiteral("JPEG"),
                                 QStringLiteral("HEIC"), QStringLiteral("HEIF"),
                                 QStringLiteral("HIF")};

// Upper case and three characters long, as otherRawTypes() looks up upper-cased extensions here
// and skips longer ones. A four-letter type added here would go uncounted until that limit is
// raised.
const QStringList KnownRawTypes{
    QStringLiteral("CR3"), QStringLiteral("CR2"), QStringLiteral("CRW"), QStringLiteral("NEF"),
    QStringLiteral("NRW"), QStringLiteral("ARW"), QStringLiteral("SR2"), QStringLiteral("SRF"),
    QStringLiteral("RAF"), QStringLiteral("ORF"), QStringLiteral("RW2"), QStringLiteral("DNG"),
    QStringLiteral("PEF"), QStringLiteral("SRW"), QStringLiteral("RWL"), QStringLiteral("3FR"),
    QStringLiteral("IIQ"), QStringLiteral("X3F"), QStringLiteral("ERF"), QStringLiteral("MRW"),
    QStringLiteral("MOS"), QStringLiteral("DCR"), QStringLiteral("KDC"), QStringLiteral("RAW")};

namespace
{

// Bytes outside a to z pass unchanged, so names with other letters stay intact and the length
// stays the same.
QByteArray asciiUpper(QByteArrayView bytes)
{
    QByteArray upper = bytes.toByteArray();
    for (char &c : upper) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    }
    return upper;
}

bool endsWithIgnoringAsciiCase(QByteArrayView name, QByteArrayView suffix)
{
    // The size is tested first because last() must not be asked for more bytes than the name has.
    return name.size() >= suffix.size() &&
           asciiUpper(name.last(suffix.size())) == asciiUpper(suffix);
}

} // namespace

QString twinPictureMask()
{
    QStringList masks;
    for (const QString &extension : TwinExtensions)
        masks.append(QStringLiteral("*.") + extension);
    return masks.join(u';');
}

bool isValidTypeToken(const QString &token)
{
    // Emptiness needs its own test, since all_of() is true for an empty range.
    if (token.isEmpty() || token.size() > 8)
        return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

QList<QPair<QString, int>> otherRawTypes(const NameList &names, const QString &token)
{
    const QByteArray chosen = asciiUpper(token.toUtf8());
    QHash<QString, int> counts;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArrayView extension = extensionView(names.at(i));
        if (extension.isEmpty() || extension.size() > 3)
            continue;
        const QByteArray upper = asciiUpper(extension);
        if (upper == chosen)
            continue;
        const QString type = QString::fromLatin1(upper);
        if (KnownRawTypes.contains(type))
            ++counts[type];
    }
    QList<QPair<QString, int>> others;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        others.append({it.key(), it.value()});
    // The hash gives its keys in no fixed order, so equal counts are ordered by name: NEF 5, CR2 2
    // and ARW 2 come out as NEF, ARW, CR2.
    std::sort(others.begin(), others.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return others;
}

QList<QList<qsizetype>> sidecarsOf(const NameList &names, const QList<bool> &isFile,
                                   const QList<qsizetype> &removed, QSet<qsizetype> *shared)
{
    static const QByteArrayView suffixes[] = {".xmp", ".pp3", ".dop"};
    // The few entries that can be sidecars, by their name in upper case.
    QHash<QByteArray, QList<qsizetype>> candidates;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // value() gives false past the end of a shorter list, so an entry without a flag is not
        // taken for a file.
        if (!isFile.value(i))
            continue;
        const QByteArrayView name = names.at(i);
        // Most names end in a RAW type's letters; a sidecar's end in P or 3.
        const char last = name.isEmpty() ? 0 : char(name.back() | 0x20);
        // Setting bit 0x20 turns 'P' (0x50) into 'p' (0x70) and leaves '3' (0x33) as it is. A new
        // suffix with another last character must be let through here too.
        if (last != 'p' && last != '3')
            continue;
        for (const QByteArrayView suffix : suffixes) {
            // One key can hold several entries, as "A.CR2.xmp" and "A.CR2.XMP" can both exist
            // where the file system tells case apart.
            if (endsWithIgnoringAsciiCase(name, suffix))
                candidates[asciiUpper(name)].append(i);
        }
    }
    QList<QList<qsizetype>> result(removed.size());
    if (candidates.isEmpty())
        return result;

    const QSet<qsizetype> going(removed.begin(), removed.end());
    QSet<qsizetype> taken;
    // How many entries of each base name stay: made on first need.
    std::unique_ptr<QHash<QByteArrayView, int>> staying;
    // Tells whether another entry with this base name is left after the removal. With "A.CR2"
    // going and "A.NEF" and "A.xmp" staying, the count for "A" is 2, less 1 for the sidecar
    // itself, so the sidecar is kept.
    auto stays = [&](QByteArrayView base, qsizetype except) {
        if (!staying) {
            staying = std::make_unique<QHash<QByteArrayView, int>>();
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (!going.contains(i))
                    ++(*staying)[baseNameView(names.at(i))];
            }
        }
        // The "NAME.xmp" itself is one of them.
        return staying->value(base) - (going.contains(except) ? 0 : 1) > 0;
    };

    for (qsizetype r = 0; r < removed.size(); ++r) {
        const QByteArrayView raw = names.at(removed[r]);
        // The lookup ignores case, but the sidecar must start with the RAW file's own spelling:
        // "IMG.CR2.XMP" goes with "IMG.CR2", "img.cr2.xmp" does not.
        auto take = [&](const QByteArray &wanted, QByteArrayView exactStart, bool onlyIfAlone) {
            const auto it = candidates.constFind(asciiUpper(wanted));
            if (it == candidates.constEnd())
                return;
            for (const qsizetype sidecar : it.value()) {
                const QByteArrayView name = names.at(sidecar);
                // An entry already given to an earlier file, or itself on the removal list, is
                // passed over, so no entry is handed out twice.
                if (taken.contains(sidecar) || going.contains(sidecar) ||
                    !name.startsWith(exactStart) || name.size() != wanted.size())
                    continue;
                if (onlyIfAlone && stays(exactStart, sidecar))
                    continue;
                if (onlyIfAlone && shared)
                    shared->insert(sidecar);
                taken.insert(sidecar);
                result[r].append(sidecar);
            }
        };
        for (const QByteArrayView suffix : suffixes)
            take(raw.toByteArray().append(suffix), raw, false);
        const QByteArrayView base = baseNameView(raw);
        take(base.toByteArray() + ".xmp", base, true);
    }
    return result;
}
