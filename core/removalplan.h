// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "namelist.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

// What an entry of the RAW folder was when the scan read it.
enum class EntryKind : quint8 {
    Unknown, // the folder did not say; the removal looks
    File,
    Link,   // a symbolic link, dangling or not, to anything but a folder
    Folder, // a folder, or a link to one
    Other,  // a FIFO, socket or device
};

// What becomes of one line of the pending list.
enum class LineFate {
    Move,      // names `entry`, which is to go to the trash
    Blank,     // nothing but blanks: dropped
    Refused,   // could name something outside the RAW folder ('/', NUL, ".", "..")
    NotFound,  // names no entry of the RAW folder
    Ambiguous, // several entries fit the line and none exactly
    Folder,    // names a folder
    NotAFile,  // names a FIFO, socket or device
    Repeated,  // names the same entry as an earlier line (`firstLine`)
};

// The lines of the pending list as one text, each line a view of it: a
// million short lines cost their characters and a number each, not a string
// each. Made from the list's text (a last empty line dropped, as a list ends)
// or from lines as they are.
class LineList
{
public:
    LineList() = default;
    LineList(const QStringList &lines);
    LineList(std::initializer_list<QString> lines) : LineList(QStringList(lines)) {}
    static LineList fromText(const QString &text);

    qsizetype size() const { return m_starts.size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    QStringView at(qsizetype i) const { return QStringView(m_text).mid(m_starts[i], m_lengths[i]); }
    QStringList toStringList() const;

private:
    QString m_text;
    QList<qsizetype> m_starts;
    QList<qint32> m_lengths;
};

struct LinePlan {
    LineFate fate = LineFate::NotFound;
    qsizetype entry = -1;     // the RAW folder entry, for Move, Folder, NotAFile, Repeated
    qsizetype firstLine = -1; // for Repeated: the line that moves it
};

// Leads the lines of the pending list to the entries of the RAW folder that
// the scan read. A line the scan listed leads to the entry it was listed for.
// Any other line (typed or edited) leads to the entry of exactly that name,
// else to the one entry with the same base name and an extension that
// differs only in letter case; failing both, the same with blanks, tabs and
// CRs around the line ignored. A line never leads to an entry the scan did
// not see.
class RemovalPlanner
{
public:
    // `entries`: every entry of the RAW folder, with its kind. `listed`: the
    // scan's lines, with the entry of each. Lines are read as the text the
    // list shows (see displayname.h).
    RemovalPlanner(const NameList &entries, const QList<EntryKind> &kinds, const NameList &listed,
                   const QList<qsizetype> &listedEntries);
    ~RemovalPlanner();

    // One plan per line, in the same order.
    QList<LinePlan> plan(const LineList &lines) const;

    // The plan of one line on its own (never Repeated).
    LinePlan resolve(QStringView line) const;

    // What resolve() gives for a line that still reads as the scan listed it
    // at `position` (0 for the first listed line), without the planner's
    // tables, which take a while to make for a large folder. Nothing for any
    // other line: that one needs a planner.
    static std::optional<LinePlan> resolveInPlace(const NameList &listed,
                                                  const QList<qsizetype> &listedEntries,
                                                  const QList<EntryKind> &kinds, qsizetype position,
                                                  QStringView line);

private:
    qsizetype find(QStringView line, bool *ambiguous) const;
    void buildFolded() const;

    static constexpr qsizetype Several = -2;

    void buildTables() const;

    // Copies that share the scan's buffers (the lists are implicitly
    // shared): nothing is copied, and the planner outlives no list it reads.
    const NameList m_entries;
    const QList<EntryKind> m_kinds;
    const NameList m_listedLines;
    const QList<qsizetype> m_listedEntries;
    struct Tables {
        QHash<QByteArrayView, qsizetype> exact;
        QHash<QByteArrayView, qsizetype> listed;
    };
    // Built on the first line that is not where the scan listed it.
    mutable std::unique_ptr<Tables> m_tables;
    mutable std::unique_ptr<QHash<QByteArray, qsizetype>> m_folded; // built on first need
};

// Surrounding blanks that a pasted line may carry: blanks, tabs, CR, LF,
// no-break and ideographic spaces.
QStringView trimPasted(QStringView line);
