// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstring>

// File names as the file system gives them (bytes), kept in one buffer: a
// folder of 100,000 names is two allocations, not 100,000. Names are read back
// as views into the buffer; only a name that is shown is turned into text
// (shown(), by displayName()), and only then.
class NameList
{
public:
    NameList() = default;

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    void clear();
    QByteArrayView at(qsizetype i) const
    {
        const qsizetype begin = i == 0 ? 0 : m_ends.data()[i - 1];
        return QByteArrayView(m_bytes.constData() + begin, m_ends.data()[i] - begin);
    }
    // The name as the window shows it.
    QString shown(qsizetype i) const;
    void reserve(qsizetype names, qsizetype bytes)
    {
        m_ends.reserve(names);
        m_bytes.reserve(bytes);
    }
    void append(QByteArrayView name)
    {
        appendToPending(name);
        keepPending();
    }

    // For a producer that writes a name straight into the buffer: append its
    // parts, then either keep it as one name or drop it.
    void appendToPending(QByteArrayView part)
    {
        // A plain copy: the buffer's own append takes the long way, and a
        // scan appends 200,000 names.
        const qsizetype at = m_bytes.size();
        if (at + part.size() > m_bytes.capacity())
            m_bytes.reserve(qMax(at + part.size(), 2 * m_bytes.capacity()));
        m_bytes.resize(at + part.size());
        if (!part.isEmpty())
            memcpy(m_bytes.data() + at, part.data(), size_t(part.size()));
    }
    const QByteArray &bytes() const { return m_bytes; }
    const QList<qsizetype> &ends() const { return m_ends; }
    QByteArrayView pendingName() const { return QByteArrayView(m_bytes).sliced(committedBytes()); }
    void keepPending() { m_ends.append(m_bytes.size()); }
    void dropPending() { m_bytes.truncate(committedBytes()); }

    // The names as shown, one text with `separator` between them.
    QString shownJoined(QChar separator) const;

private:
    qsizetype committedBytes() const { return m_ends.isEmpty() ? 0 : m_ends.last(); }

    QByteArray m_bytes;
    QList<qsizetype> m_ends;
};

// The order names are shown in: ignoring letter case, ties broken by the exact name.
bool lessIgnoringCaseThenExact(QStringView a, QStringView b);

// The indexes of the names in that order, as their shown texts sort.
QList<qsizetype> folderOrder(const NameList &names);
