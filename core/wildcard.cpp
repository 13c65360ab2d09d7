// SPDX-License-Identifier: GPL-3.0-or-later
#include "wildcard.h"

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
    }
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
