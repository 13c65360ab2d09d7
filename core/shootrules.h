// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "namelist.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// What counts as what in a shoot folder.

// A RAW file's twin: a picture of the same base name with one of these
// extensions, letter case ignored (JPG, JPEG, and the HEIF of cameras and phones).
extern const QStringList TwinExtensions;
// The file mask that finds them, for a listing: "*.JPG;*.JPEG;…".
QString twinPictureMask();

// The RAW types cameras write today, offered for the fifth type choice.
extern const QStringList KnownRawTypes;

// A type token is 1 to 8 ASCII letters or digits.
bool isValidTypeToken(const QString &token);

// The known RAW types other than `token` (letter case ignored) among the
// names, with how many files of each, most first.
QList<QPair<QString, int>> otherRawTypes(const NameList &names, const QString &token);

// Sidecars a RAW file leaves behind in its folder: "NAME.EXT.xmp", ".pp3"
// and ".dop" (letter case of the suffix ignored) go with it; "NAME.xmp" only
// when no other file of that base name stays, since it may belong to a kept
// "NAME.NEF". `names` are the folder's entries, `isFile` whether each is a
// file (or link), `removed` the entries of the RAW files that go. Returns,
// per removed entry in the order given, the entries of its sidecars; a
// sidecar goes with one RAW file only. `shared` receives the "NAME.xmp"
// sidecars: they may go only once every file of that name has gone.
QList<QList<qsizetype>> sidecarsOf(const NameList &names, const QList<bool> &isFile,
                                   const QList<qsizetype> &removed,
                                   QSet<qsizetype> *shared = nullptr);
