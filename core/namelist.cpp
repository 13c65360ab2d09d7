// SPDX-License-Identifier: GPL-3.0-or-later
#include "namelist.h"

#include "displayname.h"
#include "wildcard.h"

#include <QHash>

#include <algorithm>
#include <vector>

void NameList::clear()
{
    m_bytes.clear();
    m_ends.clear();
}

QString NameList::shown(qsizetype i) const
{
    return displayName(at(i));
}

QString NameList::shownJoined(QChar separator) const
{
    QString text;
    text.reserve(m_bytes.size() + size());
    for (qsizetype i = 0; i < size(); ++i) {
        if (i > 0)
            text.append(separator);
        appendDisplayName(text, at(i));
    }
    return text;
}

namespace
{

// A name's shown text, unit by unit, without making it where the name shows
// as its own bytes (as camera names do).
struct Units {
    const char *bytes = nullptr;  // a name that shows as itself
    const QChar *chars = nullptr; // else its shown text
    qsizetype size = 0;

    char16_t operator[](qsizetype i) const
    {
        return bytes ? char16_t(uchar(bytes[i])) : chars[i].unicode();
    }
};

bool lessUnits(const Units &a, const Units &b)
{
    const qsizetype n = qMin(a.size, b.size);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i], y = b[i];
        if (x == y)
            continue;
        const char16_t fx = foldCase(x), fy = foldCase(y);
        if (fx != fy)
            return fx < fy;
    }
    if (a.size != b.size)
        return a.size < b.size;
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

} // namespace

bool lessIgnoringCaseThenExact(QStringView a, QStringView b)
{
    return lessUnits(Units{nullptr, a.data(), a.size()}, Units{nullptr, b.data(), b.size()});
}

QList<qsizetype> folderOrder(const NameList &names)
{
    // Names sort as they are shown. Most show as their own bytes; the shown
    // text is made only for the others, once.
    QHash<qsizetype, QString> shown;
    auto unitsOf = [&](qsizetype i) {
        const QByteArrayView name = names.at(i);
        if (!showsAsItself(name)) {
            auto it = shown.find(i);
            if (it == shown.end())
                it = shown.insert(i, displayName(name));
            return Units{nullptr, it->constData(), it->size()};
        }
        return Units{name.data(), nullptr, name.size()};
    };
    // The first twelve folded characters of each name, packed so that
    // comparing the integers compares the text: most pairs of a shoot
    // ("IMG_0107.CR2", "IMG_0112.CR2") are told apart there, without touching
    // the names. Ties fall back to the full rule.
    constexpr int Parts = 4, PerPart = 3, Bits = 17; // 17 bits: every UTF-16 unit + 1
    struct Key {
        quint64 part[Parts];
        qsizetype index;
    };
    std::vector<Key> keys(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Units name = unitsOf(i);
        Key &key = keys[size_t(i)];
        key.index = i;
        for (int p = 0; p < Parts; ++p) {
            quint64 packed = 0;
            for (int c = 0; c < PerPart; ++c) {
                const qsizetype at = p * PerPart + c;
                // A name that ends sorts before any longer one: no character packs as 0.
                const quint64 unit = at < name.size ? quint64(foldCase(name[at])) + 1 : 0;
                packed = (packed << Bits) | unit;
            }
            key.part[p] = packed;
        }
    }
    std::sort(keys.begin(), keys.end(), [&](const Key &x, const Key &y) {
        for (int p = 0; p < Parts; ++p) {
            if (x.part[p] != y.part[p])
                return x.part[p] < y.part[p];
        }
        return lessUnits(unitsOf(x.index), unitsOf(y.index));
    });
    QList<qsizetype> order;
    order.reserve(names.size());
    for (const Key &key : keys)
        order.append(key.index);
    return order;
}
