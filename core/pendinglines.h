#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What a line of the pending list may be. The list is edited by hand, so a
// line is only ever taken as a file name inside the RAW folder: anything that
// could reach outside it is refused.
enum class LineKind {
    Name,    // a plain file name
    Blank,   // empty or only blanks: skipped
    Refused, // holds '/', a NUL, or is "." or "..": reported, nothing done
};

LineKind classifyPendingLine(const QString &line);

// Leads pending lines to the entries of the RAW folder they name. The exact
// name wins; otherwise the one entry with the same base name (exact) and the
// same extension ignoring case, which is how the scan rebuilt its line
// ("img_0107.cr2" is listed as "img_0107.CR2"). Names that occur twice (two
// byte names that decode alike) never resolve, so a line can never be led to
// a file other than the one it was listed for.
class PendingNameResolver
{
public:
    static constexpr int NotFound = -1;
    static constexpr int Ambiguous = -2;

    explicit PendingNameResolver(const QStringList &folderNames);

    // Index into the folder names, or NotFound / Ambiguous.
    int resolve(const QString &line) const;

private:
    static QString foldedKey(const QString &name);

    QHash<QString, int> m_exact;  // name -> index, or Ambiguous
    QHash<QString, int> m_folded; // base + '/' + folded extension -> index, or Ambiguous
};
