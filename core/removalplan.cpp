// SPDX-License-Identifier: GPL-3.0-or-later
#include "removalplan.h"

#include "basename.h"
#include "displayname.h"
#include "wildcard.h"

namespace
{

bool isPastedBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == 0x00A0 || u == 0x3000;
}

// base + '/' + the extension as shown, folded: '/' stands in no file name,
// so it separates the two safely.
QByteArray foldedKey(QByteArrayView name)
{
    QByteArray key = baseNameView(name).toByteArray();
    key.append('/');
    const QByteArrayView extension = extensionView(name);
    if (showsAsItself(extension)) {
        for (const char c : extension)
            key.append(char(foldCase(char16_t(uchar(c)))));
        return key;
    }
    QString folded = displayName(extension);
    for (QChar &c : folded)
        c = QChar(foldCase(c.unicode()));
    return key.append(folded.toUtf8());
}

// A line that could reach outside the RAW folder, as the bytes it names.
bool isRefused(const QByteArray &name)
{
    return name == "." || name == ".." || name.contains('/') || name.contains('\0');
}

// The same of a line of text. Without a backslash or a surrogate (a lone one
// reads as a NUL), a line names its own UTF-8, which holds '/' or a NUL
// exactly where the text does.
bool isRefusedLine(QStringView line)
{
    for (const QChar c : line) {
        if (c == u'\\' || c.isSurrogate())
            return isRefused(nameFromDisplay(line));
    }
    return line == u"." || line == u".." || line.contains(u'/') || line.contains(QChar(0));
}

} // namespace

QStringView trimPasted(QStringView line)
{
    qsizetype begin = 0, end = line.size();
    while (begin < end && isPastedBlank(line[begin]))
        ++begin;
    while (end > begin && isPastedBlank(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

namespace
{

LinePlan planOfEntry(const QList<EntryKind> &kinds, qsizetype entry)
{
    LinePlan plan;
    plan.entry = entry;
    switch (kinds.value(entry, EntryKind::Unknown)) {
    case EntryKind::Folder:
        plan.fate = LineFate::Folder;
        break;
    case EntryKind::Other:
        plan.fate = LineFate::NotAFile;
        break;
    default:
        plan.fate = LineFate::Move;
        break;
    }
    return plan;
}

} // namespace

RemovalPlanner::RemovalPlanner(const NameList &entries, const QList<EntryKind> &kinds,
                               const NameList &listed, const QList<qsizetype> &listedEntries)
    : m_entries(entries), m_kinds(kinds), m_listedLines(listed), m_listedEntries(listedEntries)
{
}

void RemovalPlanner::buildTables() const
{
    m_tables = std::make_unique<Tables>();
    m_tables->exact.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_tables->exact.insert(m_entries.at(i), i);
    m_tables->listed.reserve(m_listedLines.size());
    for (qsizetype i = 0; i < m_listedLines.size(); ++i)
        m_tables->listed.insert(m_listedLines.at(i), m_listedEntries.at(i));
}

RemovalPlanner::~RemovalPlanner() = default;

void RemovalPlanner::buildFolded() const
{
    m_folded = std::make_unique<QHash<QByteArray, qsizetype>>();
    m_folded->reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        auto it = m_folded->find(foldedKey(m_entries.at(i)));
        if (it == m_folded->end())
            m_folded->insert(foldedKey(m_entries.at(i)), i);
        else
            it.value() = Several;
    }
}

qsizetype RemovalPlanner::find(QStringView line, bool *ambiguous) const
{
    *ambiguous = false;
    if (!m_tables)
        buildTables();
    // The one place a typed line becomes the name it stands for: a typed
    // "\x41" is "A".
    const QByteArray name = nameFromDisplay(line);
    if (const auto it = m_tables->listed.constFind(name); it != m_tables->listed.constEnd())
        return it.value();
    if (const auto it = m_tables->exact.constFind(name); it != m_tables->exact.constEnd())
        return it.value();
    if (!m_folded)
        buildFolded();
    const qsizetype found = m_folded->value(foldedKey(name), -1);
    if (found == Several) {
        *ambiguous = true;
        return -1;
    }
    return found;
}

LinePlan RemovalPlanner::resolve(QStringView line) const
{
    LinePlan plan;
    const QStringView trimmed = trimPasted(line);
    if (trimmed.isEmpty()) {
        plan.fate = LineFate::Blank;
        return plan;
    }
    if (isRefusedLine(line)) {
        plan.fate = LineFate::Refused;
        return plan;
    }
    bool ambiguous = false;
    qsizetype entry = find(line, &ambiguous);
    // A file whose name really has the blank wins; only then is it dropped.
    if (entry < 0 && !ambiguous && trimmed.size() != line.size()) {
        if (isRefusedLine(trimmed)) {
            plan.fate = LineFate::Refused;
            return plan;
        }
        entry = find(trimmed, &ambiguous);
    }
    if (ambiguous) {
        plan.fate = LineFate::Ambiguous;
        return plan;
    }
    if (entry < 0) {
        plan.fate = LineFate::NotFound;
        return plan;
    }
    return planOfEntry(m_kinds, entry);
}

std::optional<LinePlan> RemovalPlanner::resolveInPlace(const NameList &listed,
                                                       const QList<qsizetype> &listedEntries,
                                                       const QList<EntryKind> &kinds,
                                                       qsizetype position, QStringView line)
{
    // The scan's lines are unique and name no path: one still at its place
    // and unchanged is found first by resolve() too, and leads to its entry.
    if (position < 0 || position >= listed.size() || !isShownAs(listed.at(position), line) ||
        trimPasted(line).isEmpty() || isRefusedLine(line))
        return std::nullopt;
    return planOfEntry(kinds, listedEntries.at(position));
}

LineList::LineList(const QStringList &lines)
{
    m_starts.reserve(lines.size());
    m_lengths.reserve(lines.size());
    for (const QString &line : lines) {
        m_starts.append(m_text.size());
        m_lengths.append(qint32(line.size()));
        m_text += line;
    }
}

LineList LineList::fromText(const QString &text)
{
    LineList list;
    list.m_text = text;
    const qsizetype lines = text.count(u'\n') + 1;
    list.m_starts.reserve(lines);
    list.m_lengths.reserve(lines);
    // Each line break ends a line; text after the last one is a line too.
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf(u'\n', start)) >= 0; start = end + 1) {
        list.m_starts.append(start);
        list.m_lengths.append(qint32(end - start));
    }
    if (start < text.size()) {
        list.m_starts.append(start);
        list.m_lengths.append(qint32(text.size() - start));
    }
    return list;
}

QStringList LineList::toStringList() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i).toString());
    return lines;
}

QList<LinePlan> RemovalPlanner::plan(const LineList &lines) const
{
    QList<LinePlan> plans;
    plans.reserve(lines.size());
    // Per entry, the first line that names it. A list as the scan left it
    // (a million lines, say) is resolved line by line in place, with no
    // table made at all.
    QList<qsizetype> lineOfEntry(m_entries.size(), -1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::optional<LinePlan> inPlace =
            resolveInPlace(m_listedLines, m_listedEntries, m_kinds, i, lines.at(i));
        LinePlan plan = inPlace ? *inPlace : resolve(lines.at(i));
        if (plan.entry >= 0 && plan.entry < lineOfEntry.size()) {
            qsizetype &first = lineOfEntry[plan.entry];
            if (first >= 0) {
                plan.fate = LineFate::Repeated;
                plan.firstLine = first;
            } else {
                first = i;
            }
        }
        plans.append(plan);
    }
    return plans;
}
