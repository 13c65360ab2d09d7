// SPDX-License-Identifier: GPL-3.0-or-later
#include "wildcard.h"

#include "displayname.h"

#include <algorithm>

namespace
{

bool hasWildcard(QStringView text)
{
    return text.contains(u'*') || text.contains(u'?');
}

bool sameLetter(QChar a, QChar b)
{
    return a == b || foldCase(a.unicode()) == foldCase(b.unicode());
}

} // namespace

bool equalIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameLetter(a[i], b[i]))
            return false;
    }
    return true;
}

WildcardMask::WildcardMask(const QString &mask) : m_mask(mask), m_glob(mask)
{
    if (m_glob.size() >= 2 && m_glob.endsWith(u'.') && hasWildcard(m_glob)) {
        m_noExtension = true;
        m_glob.chop(1);
    }
    if (!m_noExtension && m_glob.startsWith(u'*') && !hasWildcard(QStringView(m_glob).mid(1))) {
        m_suffixOnly = true;
        m_suffix = m_glob.mid(1);
        // Folded once here, so that a name's bytes are folded and compared in one go.
        const QByteArray bytes = m_suffix.toUtf8();
        if (showsAsItself(bytes)) {
            m_suffixBytes = bytes;
            for (char &c : m_suffixBytes)
                c = char(foldCase(char16_t(uchar(c))));
        }
    }
}

bool WildcardMask::matches(QByteArrayView name) const
{
    // "*.EXT" is matched on the bytes from the end, as long as they show as
    // themselves: there the shown text's end is those bytes, and ASCII
    // letters fold only to ASCII letters. A byte that shows otherwise before
    // the match is decided sends the name to the text's rule.
    if (m_suffixOnly && !m_suffixBytes.isEmpty() && name.size() >= m_suffixBytes.size()) {
        const char *end = name.data() + name.size();
        const qsizetype n = m_suffixBytes.size();
        qsizetype i = 1;
        for (; i <= n; ++i) {
            const uchar b = uchar(end[-i]);
            if (!byteShowsAsItself(b))
                break;
            const uchar folded = b >= 'A' && b <= 'Z' ? uchar(b + 32) : b;
            if (folded != uchar(m_suffixBytes[n - i]))
                return false;
        }
        if (i > n)
            return true;
    }
    return matches(QStringView(displayName(name)));
}

bool WildcardMask::matches(QStringView name) const
{
    if (m_suffixOnly)
        return name.size() >= m_suffix.size() &&
               equalIgnoringCase(name.right(m_suffix.size()), m_suffix);
    if (m_noExtension && name.contains(u'.'))
        return false;
    return globMatches(name);
}

bool WildcardMask::globMatches(QStringView name) const
{
    // Iterative matching with one back-tracking point per '*': linear in
    // practice, and never recursive whatever the mask.
    const QStringView glob(m_glob);
    qsizetype g = 0, n = 0, starG = -1, starN = 0;
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == u'*') {
            starG = g++;
            starN = n;
        } else if (g < glob.size() && (glob[g] == u'?' || sameLetter(glob[g], name[n]))) {
            ++g;
            ++n;
        } else if (starG >= 0) {
            g = starG + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == u'*')
        ++g;
    return g == glob.size();
}

WildcardMasks::WildcardMasks(const QString &masks)
{
    m_suffixesOnly = true;
    for (const QString &mask : masks.split(u';')) {
        m_masks.append(WildcardMask(mask));
        const QByteArrayView suffix = m_masks.constLast().suffixBytes();
        if (suffix.isEmpty() || suffix.size() > LongestTail) {
            m_suffixesOnly = false;
            continue;
        }
        Tail tail{{}, suffix.size()};
        for (qsizetype i = 0; i < suffix.size(); ++i)
            tail.reversed[i] = suffix[suffix.size() - 1 - i];
        m_tails.append(tail);
        m_lastBytes[uchar(tail.reversed[0])] = true;
        m_longest = qMax(m_longest, suffix.size());
    }
}

bool WildcardMasks::matches(QByteArrayView name) const
{
    if (!m_suffixesOnly) {
        return std::any_of(m_masks.begin(), m_masks.end(),
                           [&](const WildcardMask &mask) { return mask.matches(name); });
    }
    // A camera folder's RAW files are each asked against every picture
    // type: the name's end is folded once, as far as it shows as its own
    // bytes, and each suffix is compared with that. Where a suffix reaches
    // past it, that mask decides, as it does alone.
    char tail[LongestTail];
    const qsizetype reach = qMin(name.size(), m_longest);
    const char *end = name.data() + name.size();
    qsizetype plain = 0;
    for (; plain < reach; ++plain) {
        const uchar b = uchar(end[-1 - plain]);
        if (!byteShowsAsItself(b))
            break;
        tail[plain] = char(b >= 'A' && b <= 'Z' ? b + 32 : b);
        // A last byte that shows as itself and ends no suffix: the shown
        // name ends in it too, so no mask matches.
        if (plain == 0 && !m_lastBytes[uchar(tail[0])])
            return false;
    }
    for (qsizetype k = 0; k < m_tails.size(); ++k) {
        const Tail &suffix = m_tails[k];
        qsizetype i = 0;
        while (i < suffix.size && i < plain && tail[i] == suffix.reversed[i])
            ++i;
        if (i == suffix.size)
            return true;
        if (i < plain)
            continue; // told apart by a byte that shows as itself
        if (m_masks[k].matches(name))
            return true;
    }
    return false;
}
