// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

// Letter case folded the cheap way for ASCII, Unicode's way for the rest.
inline char16_t foldCase(char16_t c)
{
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

// Equal ignoring letter case, without building folded copies.
bool equalIgnoringCase(QStringView a, QStringView b);

// A file mask as the shoot folders are searched with: '*' is any run of
// characters, '?' one character, letter case is ignored ("*.JPG" finds
// "a.jpg"). A mask that ends in "." after a wildcard ("*.") asks for names
// without an extension, that is names with no '.' at all.
class WildcardMask
{
public:
    explicit WildcardMask(const QString &mask);

    bool matches(QStringView name) const;
    // A file name as bytes, matched as the text it shows as (displayName).
    bool matches(QByteArrayView name) const;
    const QString &mask() const { return m_mask; }
    // For "*.EXT" whose suffix shows as its own bytes: the suffix folded;
    // else empty.
    QByteArrayView suffixBytes() const { return m_suffixBytes; }

private:
    bool globMatches(QStringView name) const;

    QString m_mask;
    QString m_glob;           // the mask, less a trailing '.' when it asks for no extension
    QString m_suffix;         // for the common "*.EXT" form: ".EXT"
    QByteArray m_suffixBytes; // the same folded, where it shows as itself
    bool m_noExtension = false;
    bool m_suffixOnly = false;
};

// Several masks that stand apart by ';' ("*.JPG;*.HIF"): a name matches
// when any of them does.
class WildcardMasks
{
public:
    explicit WildcardMasks(const QString &masks);

    bool matches(QByteArrayView name) const;

private:
    static constexpr qsizetype LongestTail = 16;
    struct Tail {
        char reversed[LongestTail]; // the folded suffix, last byte first
        qsizetype size;
    };

    QList<WildcardMask> m_masks;
    // Every mask an "*.EXT" matched on the bytes, none longer than
    // LongestTail: a name's end is then folded once for all of them.
    bool m_suffixesOnly = false;
    qsizetype m_longest = 0;
    QList<Tail> m_tails;     // one per mask, in order
    bool m_lastBytes[256]{}; // the suffixes' last bytes
};
