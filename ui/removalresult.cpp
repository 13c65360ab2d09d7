// SPDX-License-Identifier: GPL-3.0-or-later
#include "removalresult.h"

#include "messages.h"
#include "removalplan.h"

#include <QSet>

LinesAfterRemoval linesAfterRemoval(const QStringList &lines, const RemovalResult &result)
{
    LinesAfterRemoval after;
    QSet<QString> reported;
    for (const QString &line : lines) {
        if (trimPasted(line).isEmpty())
            continue;
        const auto it = result.byLine.constFind(line);
        if (it != result.byLine.constEnd() && it->moved)
            continue;
        after.remaining.append(line);
        Failure failure;
        // A line naming a file an earlier line named is reported with that line.
        if (it != result.byLine.constEnd() && it->sameAs < 0)
            failure = it->failure;
        else if (line.contains(QChar(0)))
            failure.problem = Problem::Refused;
        if (failure.problem != Problem::None && !reported.contains(line)) {
            reported.insert(line);
            after.notMoved.append({line, describeFailure(failure)});
        }
    }
    for (const RemovalItem &sidecar : result.sidecars) {
        if (!sidecar.moved && sidecar.failure.problem != Problem::None)
            after.notMoved.append(
                {sidecar.line, sidecarNotMovedReason(describeFailure(sidecar.failure))});
    }
    return after;
}
