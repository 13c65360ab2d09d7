// SPDX-License-Identifier: GPL-3.0-or-later
// Leading pending lines to files, against a slow and plain reading of the rule.
#include "basename.h"
#include "displayname.h"
#include "fuzzinput.h"
#include "removalplan.h"
#include "wildcard.h"

#include <QHash>
#include <QStringList>

#include <cstdlib>

namespace
{

// A pending line must name one entry of the folder itself: the dot names are folders, a slash
// would lead elsewhere, and a NUL would cut the name short in a C path.
bool refused(const QByteArray &name)
{
    return name == "." || name == ".." || name.contains('/') || name.contains('\0');
}

// Only the extension may differ in case: "A.cr2" matches "A.CR2", while "a.CR2" does not.
bool sameIgnoringExtensionCase(const QString &a, const QString &b)
{
    return baseNameView(a) == baseNameView(b) &&
           extensionView(a).size() == extensionView(b).size() &&
           equalIgnoringCase(extensionView(a), extensionView(b));
}

// -1 none, -2 several, else the entry.
qsizetype findSlowly(const QString &line, const QStringList &entries, const QStringList &listed,
                     const QList<qsizetype> &listedEntries)
{
    // A line stands for the name it reads as: "\x41" for "A".
    const QByteArray name = nameFromDisplay(line);
    // Listed lines come first because a listed line may carry a rebuilt name that is also another
    // entry's own name; the listed meaning then wins.
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (nameFromDisplay(listed[i]) == name)
            return listedEntries[i];
    }
    // Shown anew from the bytes, so an escaped spelling is compared in the same form as the
    // entries.
    const QString shown = displayName(name);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i] == shown)
            return i;
    }
    // Reached only without an exact match. The first hit stores its index, a second turns it into
    // -2, and further hits leave it there: with "A.cr2" and "A.CR2" present, "A.Cr2" gives -2.
    qsizetype found = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (sameIgnoringExtensionCase(entries[i], shown))
            found = found == -1 ? i : -2;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each line may be held against every entry, so the cap bounds lines times entries.
    if (size > 4096)
        return 0;
    const QList<QByteArray> parts = splitInput(data, size, '\0', 3);
    // Entries as a folder would hold them: distinct byte names, shown.
    QStringList entries;
    QList<EntryKind> kinds;
    for (const QByteArray &name : parts[0].split('\n')) {
        if (name.isEmpty() || name.contains('/') || refused(name))
            continue;
        const QString shown = displayName(name);
        if (entries.contains(shown))
            continue;
        entries.append(shown);
        // The kind follows from the name's length, so an input always replays alike: seven bytes
        // give kind 2.
        kinds.append(EntryKind(name.size() % 5));
    }
    // The scan lists some of them, each under a line no other has.
    QStringList listed;
    QList<qsizetype> listedEntries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The low bit of byte i picks the rebuilt name: "A.JPG" with '1' (0x31) is listed as
        // "A.CR2", with '0' (0x30) as itself. Entries beyond the part's end keep their names.
        const QString line = (parts[1].size() > i && parts[1][i] & 1)
                                 ? baseNameView(entries[i]).toString() + QStringLiteral(".CR2")
                                 : entries[i];
        // "A.JPG" and "A.NEF" may both become "A.CR2"; the later one goes unlisted but can still
        // be found among the entries.
        if (!listed.contains(line)) {
            listed.append(line);
            listedEntries.append(i);
        }
    }
    const QStringList lines = QString::fromUtf8(parts[2]).split(u'\n');

    NameList entryList, listedList;
    for (const QString &entry : entries)
        entryList.append(nameFromDisplay(entry));
    for (const QString &line : listed)
        listedList.append(nameFromDisplay(line));
    const RemovalPlanner planner(entryList, kinds, listedList, listedEntries);
    const QList<LinePlan> plans = planner.plan(lines);
    if (plans.size() != lines.size())
        std::abort();

    // Maps an entry to the first line that led to it, folders and other kinds included, so a
    // second line to a folder is Repeated.
    QHash<qsizetype, qsizetype> firstLine;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const LinePlan &plan = plans[i];
        const QString trimmed = trimPasted(line).toString();
        if (trimmed.isEmpty()) {
            if (plan.fate != LineFate::Blank)
                std::abort();
            continue;
        }
        if (refused(nameFromDisplay(line))) {
            if (plan.fate != LineFate::Refused)
                std::abort();
            continue;
        }
        qsizetype found = findSlowly(line, entries, listed, listedEntries);
        // Trimming is tried only when the line as it stands finds nothing, so a name with blanks
        // at its edges stays reachable. The refusal is tested again: " .. " passes untrimmed but
        // becomes "..".
        if (found == -1 && trimmed != line) {
            if (refused(nameFromDisplay(trimmed))) {
                if (plan.fate != LineFate::Refused)
                    std::abort();
                continue;
            }
            found = findSlowly(trimmed, entries, listed, listedEntries);
        }
        if (found == -2) {
            if (plan.fate != LineFate::Ambiguous)
                std::abort();
            continue;
        }
        if (found == -1) {
            if (plan.fate != LineFate::NotFound)
                std::abort();
            continue;
        }
        // Checked before the repeat test, so a repeated line must report its entry too.
        if (plan.entry != found)
            std::abort();
        if (firstLine.contains(found)) {
            if (plan.fate != LineFate::Repeated || plan.firstLine != firstLine.value(found))
                std::abort();
            continue;
        }
        firstLine.insert(found, i);
        const LineFate expected = kinds[found] == EntryKind::Folder  ? LineFate::Folder
                                  : kinds[found] == EntryKind::Other ? LineFate::NotAFile
                                                                     : LineFate::Move;
        if (plan.fate != expected)
            std::abort();
    }
    return 0;
}
