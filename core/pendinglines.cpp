/*
 * Sorts hand-edited lines into names, blanks and refusals, and resolves names through two hash
 * tables filled once from the folder's entries.
 */
#include "pendinglines.h"

#include "basename.h"

LineKind classifyPendingLine(const QString &line)
{
    if (line.trimmed().isEmpty())
        return LineKind::Blank;
    // Tested untrimmed: blanks around a name are part of it.
    if (line == u"." || line == u".." || line.contains(u'/') || line.contains(QChar(0)))
        return LineKind::Refused;
    return LineKind::Name;
}

QString PendingNameResolver::foldedKey(const QString &name)
{
    // '/' cannot stand in a file name, so it separates the two parts safely.
    return baseNameView(name).toString() + u'/' + extensionView(name).toString().toCaseFolded();
}

PendingNameResolver::PendingNameResolver(const QStringList &folderNames)
{
    m_exact.reserve(folderNames.size());
    m_folded.reserve(folderNames.size());
    // A third entry with the same key finds Ambiguous and leaves it so.
    auto add = [](QHash<QString, int> &map, const QString &key, int index) {
        auto it = map.find(key);
        if (it == map.end())
            map.insert(key, index);
        else
            it.value() = Ambiguous;
    };
    for (int i = 0; i < folderNames.size(); ++i) {
        add(m_exact, folderNames[i], i);
        // With "a.CR2" and "a.cr2" both present, "a.Cr2" is Ambiguous here, while either exact
        // spelling still resolves through m_exact.
        add(m_folded, foldedKey(folderNames[i]), i);
    }
}

int PendingNameResolver::resolve(const QString &line) const
{
    const auto exact = m_exact.constFind(line);
    // This may be Ambiguous too; the folded table is then not asked.
    if (exact != m_exact.constEnd())
        return exact.value();
    return m_folded.value(foldedKey(line), NotFound);
}
