#pragma once

#include <QString>
#include <QStringView>

// A file mask as the shoot folders are searched with: '*' is any run of
// characters, '?' one character, letter case is ignored ("*.JPG" finds
// "a.jpg"). A mask that ends in "." after a wildcard ("*.") asks for names
// without an extension, that is names with no '.' at all.
class WildcardMask
{
public:
    explicit WildcardMask(const QString &mask);

    bool matches(QStringView name) const;
    const QString &mask() const { return m_mask; }

private:
    bool globMatches(QStringView name) const;

    QString m_mask;
    QString m_glob;   // the mask, less a trailing '.' when it asks for no extension
    QString m_suffix; // for the common "*.EXT" form: ".EXT"
    bool m_noExtension = false;
    bool m_suffixOnly = false;
};
