// SPDX-License-Identifier: GPL-3.0-or-later
#include "removalresult.h"

#include "messages.h"
#include "removalplan.h"

// Sorts the lines by outcome in one pass: a moved line drops out, any other non-blank one remains,
// and a failure worth telling is reported too, followed by the sidecars that stayed.
LinesAfterRemoval linesAfterRemoval(const LineList &lines, const RemovalResult &result)
{
    LinesAfterRemoval after;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        if (trimPasted(line).isEmpty())
            continue;
        // Items pair with lines by index, blank lines counted. A result without items, as after a
        // stopped plan, gives null here, so every non-blank line remains.
        const RemovalItem *item = i < result.lines.size() ? &result.lines[i] : nullptr;
        if (item && item->moved)
            continue;
        after.remaining.append(line.toString());
        Failure failure;
        // A line naming a file an earlier line named is reported with that line.
        if (item && item->sameAs < 0)
            failure = item->failure;
        else if (!item && line.contains(QChar(0)))
            failure.problem = Problem::Refused;
        // Kept as the user chose: nothing to report.
        if (failure.problem != Problem::None && failure.problem != Problem::ShotRawOnly)
            after.notMoved.append({line.toString(), describeFailure(failure)});
    }
    // Sidecars are not lines of the list: they go only into the report, never into what remains.
    for (qsizetype i = 0; i < result.sidecars.size(); ++i) {
        const RemovalItem &sidecar = result.sidecars[i];
        if (!sidecar.moved && sidecar.failure.problem != Problem::None)
            after.notMoved.append({result.sidecarNames.value(i),
                                   sidecarNotMovedReason(describeFailure(sidecar.failure))});
    }
    return after;
}
