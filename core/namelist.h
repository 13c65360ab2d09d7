// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A list of names kept in one buffer: a folder of 100,000 names is two
// allocations, not 100,000. Names are read back as views into the buffer.
class NameList
{
public:
    NameList() = default;
    static NameList fromStringList(const QStringList &names);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    void clear();
    QStringView at(qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : m_ends.data()[i - 1];
        return QStringView(m_chars.constData() + begin, m_ends.data()[i] - begin);
    }
    void reserve(qsizetype names, qsizetype chars)
    {
        m_ends.reserve(names);
        m_chars.reserve(chars);
    }
    void append(QStringView name);

    // For a producer that writes a name straight into the buffer: append to
    // buffer(), then either keep it as one name or drop it.
    QString &buffer() { return m_chars; }
    const QString &chars() const { return m_chars; }
    const QList<qsizetype> &ends() const { return m_ends; }
    QStringView pendingName() const { return QStringView(m_chars).mid(committedChars()); }
    void keepPending() { m_ends.append(m_chars.size()); }
    void dropPending() { m_chars.truncate(committedChars()); }

    QStringList toStringList() const;
    // The names in their order, one text with `separator` between them.
    QString joined(QChar separator) const;

private:
    qsizetype committedChars() const { return m_ends.isEmpty() ? 0 : m_ends.last(); }

    QString m_chars;
    QList<qsizetype> m_ends;
};

// The order names are shown in: ignoring letter case, ties broken by the exact name.
bool lessIgnoringCaseThenExact(QStringView a, QStringView b);

// The indexes of the names in that order.
QList<qsizetype> folderOrder(const NameList &names);

// The names in that order, as a list.
QStringList toStringListInFolderOrder(const NameList &names);

// The names in that order, one text with a line break between them.
QString joinInFolderOrder(const NameList &names);
