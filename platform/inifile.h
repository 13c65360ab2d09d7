// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A profile (INI) file read and written as the settings of the program have
// always been: section and key matched ignoring case, blanks around a value
// dropped, one pair of quotes around it too, values read back up to 2047
// characters. A value with blanks at its edges is written between quotes. A write changes only the
// line of its key (or adds it) and keeps every other line as it was. Each call
// opens the file, reads or writes it, and lets it go; nothing is cached.
//
// The file is UTF-8, or what its byte-order mark says, as Windows' profile
// functions read it: UTF-16 (little- or big-endian) or UTF-8 after FF FE, FE
// FF or EF BB BF. It is written back in the same encoding, mark included.
// A file that is no such text (a NUL byte, UTF-16 of an odd length or with a
// broken surrogate pair, bytes that are no UTF-8 after a UTF-8 mark) reads as
// holding nothing and is never written. Without a mark, other bytes that are
// no UTF-8 are kept as they are: the text of an older program's code page.
//
// Only a regular file of at most MaxFileSize bytes is read; anything else is
// reported and never replaced. A link is written through to its target,
// which keeps its mode and owner.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;
    static constexpr qint64 MaxFileSize = 1 << 20;

    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    // A missing or unreadable file, or one that is no text, reads as `def`.
    // Throws PlatformError for a file that is no regular file or is too large.
    // Values are read back up to `maxLength` characters, MaxValueLength unless
    // the caller keeps longer ones, as a folder's path is.
    QString ReadString(const QString &section, const QString &key, const QString &def,
                       int maxLength = MaxValueLength) const;

    // False for a file there that cannot be read, or holds no text (see
    // above): nothing of it can be taken, and nothing is written to it.
    bool isUnderstood() const;

    // Replaces the file atomically, under a lock on "<file>.lock" so that two
    // programs writing at once lose neither write. Every byte is written and
    // synced before the old file is replaced; a file that cannot be read first
    // is never replaced, nor one that is no text (SettingsNotWritten with
    // EILSEQ). Throws PlatformError: SettingsNotWritten with the errno of the
    // call that failed, SettingsNotAFile or SettingsTooLarge for a file that
    // is none of ours, SettingsLineBreak for a value holding a line break. A
    // file that does not exist yet starts as a copy of `seedFrom`, where
    // given; one that cannot be read or is no text is not copied.
    //
    // Where the file system renames only to a free name (FAT served by
    // fusefat 0.3 answers EEXIST over an existing file), the new file and the
    // old swap places, or else the old one is kept as "<file>.replacing" until
    // the new one has its name. After a replace cut short there, reads find
    // the settings set aside, and the next write or settingsPlace() puts them
    // back.
    //
    // A write that would leave the file's bytes as they are does not touch
    // it: a start or a close that changes nothing costs no replace and no sync.
    void WriteString(const QString &section, const QString &key, const QString &value,
                     const QString &seedFrom = QString()) const;
    // Several keys of one section in one replace, as WriteString sets each.
    using KeyValues = QList<std::pair<QString, QString>>;
    void WriteStrings(const QString &section, const KeyValues &values,
                      const QString &seedFrom = QString()) const;

private:
    struct Line {
        QByteArray text; // without its line end
        bool crlf = false;
    };
    enum class Encoding { Utf8, Utf16LE, Utf16BE };
    struct Parsed {
        QList<Line> lines; // as UTF-8, whatever the file's encoding
        Encoding encoding = Encoding::Utf8;
        bool bom = false;
        bool endsWithNewline = true;
        bool text = true; // false: the file is no text of its encoding
    };
    static Parsed parse(QByteArray data);
    // Sets `key` in `section` of the lines: in place where it is, else after
    // the section's last line, else in a new section at the end. True: in place.
    static bool putKey(QList<Line> &lines, const QString &section, const QString &key,
                       const QString &value);
    // The lines as the file's bytes again, in its encoding and line ends.
    static QByteArray bytesOf(const Parsed &parsed, bool replaced);

    QString m_path;
};

// Where the settings are read from and written to. The file beside the
// program where it can be written (the file, or its folder when the file is
// missing); else $XDG_CONFIG_HOME/Vantorel/Vantorel.ini (default
// ~/.config/Vantorel/), read from there once it exists and from the file
// beside the program until then. Settings left set aside by a replace cut
// short (see WriteString) are put back first, so that they never look missing.
struct SettingsPlace {
    QString readPath;
    QString writePath;
    bool perUser = false; // writePath is the per-user file, in a folder made when missing
};
SettingsPlace settingsPlace(const QString &besideProgram);

// Writes a key where the settings are written. A first write to the per-user
// file starts it as a copy of the file beside the program, so nothing kept
// there is lost.
void writeSetting(const SettingsPlace &place, const QString &section, const QString &key,
                  const QString &value);
void writeSettings(const SettingsPlace &place, const QString &section,
                   const IniFile::KeyValues &values);
