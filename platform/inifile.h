#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A profile (INI) file read and written as the settings of the program have
// always been: section and key matched ignoring case, blanks around a value
// dropped, values read back up to 2047 characters. A write changes only the
// line of its key (or adds it) and keeps every other line as it was. Each call
// opens the file, reads or writes it, and lets it go; nothing is cached.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;

    // Replaces the file atomically. Throws PlatformError "Unable to write to <path>".
    void WriteString(const QString &section, const QString &key, const QString &value) const;

private:
    struct Line {
        QByteArray text; // without its line end
        bool crlf = false;
    };
    struct Parsed {
        QList<Line> lines;
        bool bom = false;
        bool endsWithNewline = true;
    };
    Parsed load() const;

    QString m_path;
};
