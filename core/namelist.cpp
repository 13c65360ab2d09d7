// SPDX-License-Identifier: GPL-3.0-or-later
#include "namelist.h"

#include "wildcard.h"

#include <algorithm>
#include <vector>

NameList NameList::fromStringList(const QStringList &names)
{
    NameList list;
    for (const QString &name : names)
        list.append(name);
    return list;
}

void NameList::clear()
{
    m_chars.clear();
    m_ends.clear();
}

void NameList::append(QStringView name)
{
    m_chars.append(name);
    m_ends.append(m_chars.size());
}

QStringList NameList::toStringList() const
{
    QStringList names;
    names.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        names.append(at(i).toString());
    return names;
}

QString NameList::joined(QChar separator) const
{
    QString text;
    text.reserve(m_chars.size() + size());
    for (qsizetype i = 0; i < size(); ++i) {
        if (i > 0)
            text.append(separator);
        text.append(at(i));
    }
    return text;
}

bool lessIgnoringCaseThenExact(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        const char16_t fx = foldCase(x), fy = foldCase(y);
        if (fx != fy)
            return fx < fy;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

QList<qsizetype> folderOrder(const NameList &names)
{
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
        const QStringView name = names.at(i);
        Key &key = keys[size_t(i)];
        key.index = i;
        for (int p = 0; p < Parts; ++p) {
            quint64 packed = 0;
            for (int c = 0; c < PerPart; ++c) {
                const qsizetype at = p * PerPart + c;
                // A name that ends sorts before any longer one: no character packs as 0.
                const quint64 unit =
                    at < name.size() ? quint64(foldCase(name[at].unicode())) + 1 : 0;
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
        return lessIgnoringCaseThenExact(names.at(x.index), names.at(y.index));
    });
    QList<qsizetype> order;
    order.reserve(names.size());
    for (const Key &key : keys)
        order.append(key.index);
    return order;
}

QStringList toStringListInFolderOrder(const NameList &names)
{
    QStringList list;
    list.reserve(names.size());
    for (const qsizetype i : folderOrder(names))
        list.append(names.at(i).toString());
    return list;
}

QString joinInFolderOrder(const NameList &names)
{
    QString text;
    if (names.isEmpty())
        return text;
    text.reserve(names.chars().size() + names.size());
    for (const qsizetype i : folderOrder(names))
        text.append(names.at(i)).append(u'\n');
    text.chop(1);
    return text;
}
