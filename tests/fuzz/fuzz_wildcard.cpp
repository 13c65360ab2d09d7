// SPDX-License-Identifier: GPL-3.0-or-later
// The file mask against the plainest reading of its rule.
#include "fuzzinput.h"
#include "wildcard.h"

#include <QString>

#include <cstdlib>
#include <vector>

namespace
{

// '*' any run, '?' one character, letters alike in either case: a table of
// which prefixes of the mask match which prefixes of the name.
bool globReference(QStringView mask, QStringView name)
{
    const qsizetype m = mask.size(), n = name.size();
    std::vector<std::vector<char>> match(size_t(m + 1), std::vector<char>(size_t(n + 1), 0));
    match[0][0] = 1;
    for (qsizetype i = 1; i <= m; ++i) {
        const QChar g = mask[i - 1];
        for (qsizetype j = 0; j <= n; ++j) {
            if (g == u'*')
                match[i][j] = match[i - 1][j] || (j > 0 && match[i][j - 1]);
            else if (j > 0 &&
                     (g == u'?' || foldCase(g.unicode()) == foldCase(name[j - 1].unicode())))
                match[i][j] = match[i - 1][j - 1];
        }
    }
    return match[m][n];
}

bool reference(const QString &mask, const QString &name)
{
    // "*." asks for names with no extension at all.
    const bool wild = mask.contains(u'*') || mask.contains(u'?');
    if (mask.size() >= 2 && mask.endsWith(u'.') && wild)
        return !name.contains(u'.') && globReference(QStringView(mask).chopped(1), name);
    return globReference(mask, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    const QList<QByteArray> parts = splitInput(data, size, '\0', 2);
    const QString mask = QString::fromUtf8(parts[0]);
    const QString name = QString::fromUtf8(parts[1]);
    if (WildcardMask(mask).matches(name) != reference(mask, name))
        std::abort();
    // Masks given together decide as each alone does, on the name's own bytes.
    const QByteArrayView bytes(parts[1]);
    bool any = false;
    for (const QString &one : mask.split(u';'))
        any = any || WildcardMask(one).matches(bytes);
    if (WildcardMasks(mask).matches(bytes) != any)
        std::abort();
    return 0;
}
