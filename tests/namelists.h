// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displayname.h"
#include "namelist.h"

#include <QStringList>

// Tests write names as the window shows them; the lists hold bytes.
inline NameList nameListOf(const QStringList &shown)
{
    NameList list;
    for (const QString &name : shown)
        list.append(nameFromDisplay(name));
    return list;
}

inline QStringList shownNames(const NameList &names)
{
    QStringList shown;
    for (qsizetype i = 0; i < names.size(); ++i)
        shown.append(names.shown(i));
    return shown;
}

inline QStringList shownInFolderOrder(const NameList &names)
{
    QStringList shown;
    for (const qsizetype i : folderOrder(names))
        shown.append(names.shown(i));
    return shown;
}
