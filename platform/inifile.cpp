// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifile.h"

#include "errors.h"

#include "posixfiles.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LEBom("\xFF\xFE");
const QByteArray Utf16BEBom("\xFE\xFF");

// UTF-16 as UTF-8, or nothing where it is no text: an odd length or half a
// surrogate pair. Whole UTF-16 comes back from UTF-8 unit for unit, so every
// line not written is kept byte for byte.
std::optional<QByteArray> utf16AsUtf8(QByteArrayView data, bool littleEndian)
{
    if (data.size() % 2 != 0)
        return std::nullopt;
    QString text(data.size() / 2, Qt::Uninitialized);
    if (littleEndian)
        qFromLittleEndian<char16_t>(data.data(), text.size(), text.data());
    else
        qFromBigEndian<char16_t>(data.data(), text.size(), text.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return std::nullopt;
    }
    return text.toUtf8();
}

QByteArray utf8AsUtf16(const QByteArray &data, bool littleEndian)
{
    // A mark at the start of the text is a character of it: the file's own
    // mark is written apart.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(data);
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    if (littleEndian)
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data());
    else
        qToBigEndian<char16_t>(text.utf16(), text.size(), out.data());
    return out;
}

bool isUtf8(QByteArrayView data)
{
    // Stateless: a sequence cut off at the end is no UTF-8 either.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    return !decoder.hasError();
}

QString decoded(const QByteArray &line)
{
    return QString::fromUtf8(line).trimmed();
}

// The section a header line opens, or a null string when it is no header.
QString sectionName(const QString &line)
{
    if (!line.startsWith(u'['))
        return QString();
    const qsizetype close = line.indexOf(u']');
    return close < 0 ? QString() : line.mid(1, close - 1).trimmed();
}

// Blanks around a value are not part of it, so a value with blanks at its
// edges (a folder "shoot " or "婚礼　") is written between quotes, and
// so is one that is itself quoted; reading drops one pair of quotes around
// a value, as profile files always have. Every other value is written bare.
QString quotedValue(const QString &value)
{
    const bool quoted = value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"');
    return value.trimmed() != value || quoted ? u'"' + value + u'"' : value;
}

QString unquotedValue(const QString &text)
{
    const bool quoted = text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"');
    return quoted ? text.mid(1, text.size() - 2) : text;
}

bool isKeyLine(const QString &line, const QString &key, QString *value = nullptr)
{
    if (line.startsWith(u';'))
        return false;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = unquotedValue(line.mid(equals + 1).trimmed());
    return true;
}

// The file the settings path stands for: itself, or the target of a link
// to it. A link is followed only when it is the user's own, as the kernel's
// protected_symlinks does in sticky folders: another user's link in a folder
// anyone may write to (/tmp, a shared program folder) could point anywhere,
// and the program may run as root.
bool writtenFile(const QByteArray &path, QByteArray *file, int *error = nullptr)
{
    *file = path;
    struct stat st;
    if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    if (st.st_uid != geteuid()) {
        if (error)
            *error = EACCES;
        return false;
    }
    char resolved[PATH_MAX];
    if (!realpath(path.constData(), resolved)) {
        if (error)
            *error = errno;
        return false;
    }
    *file = resolved;
    return true;
}

enum class Read { Ok, Missing, Unreadable, NotAFile, TooLarge };

// The whole file, if it is a regular file of a sane size. A FIFO or a device
// in its place is opened without waiting and never read.
Read readFile(const QByteArray &path, QByteArray *data, int *error)
{
    QByteArray file;
    if (!writtenFile(path, &file)) {
        *error = EACCES;
        return Read::Unreadable; // another user's link: not even looked through
    }
    // Resolved already: a link put in its place since is not followed.
    const UniqueFd opened(
        open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!opened.isOpen()) {
        *error = errno;
        return errno == ENOENT ? Read::Missing : Read::Unreadable;
    }
    const int fd = opened.get();
    struct stat st;
    Read result = Read::Ok;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        result = Read::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result = Read::NotAFile;
    } else if (st.st_size > IniFile::MaxFileSize) {
        result = Read::TooLarge;
    } else {
        // Read to the end, however the size changes meanwhile, but never past the cap.
        data->resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == data->size()) {
                if (data->size() > IniFile::MaxFileSize) {
                    result = Read::TooLarge;
                    break;
                }
                data->resize(qMin<qsizetype>(data->size() * 2 + 1, IniFile::MaxFileSize + 1));
            }
            const ssize_t n = read(fd, data->data() + got, size_t(data->size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *error = errno;
                result = Read::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        data->truncate(got);
    }
    return result;
}

// Where the old file waits while a new one takes its name, on a file system
// that renames only to a free name.
QByteArray setAsidePath(const QByteArray &file)
{
    return file + ".replacing";
}

// FAT as fusefat 0.3 serves it (Debian 13) renames only to a free name, as
// the FatFs library beneath it does, and answers EEXIST over an existing file.
// There the two files swap places where the file system can; else the old
// one is set aside, the new one takes its name, and the old one goes. At every
// step a whole file holds the settings: under their name, or set aside, from
// where the next look puts it back (restoreSetAside).
int replaceWithoutOverwriting(const QByteArray &name, const QByteArray &target)
{
    if (renameat2(AT_FDCWD, name.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        unlink(name.constData()); // the old file, under the new one's name now
        return 0;
    }
    const QByteArray aside = setAsidePath(target);
    // Left by a replace cut short once the new file had its name: the file
    // under the settings' name is the newer one.
    if (unlink(aside.constData()) != 0 && errno != ENOENT)
        return errno;
    if (rename(target.constData(), aside.constData()) != 0)
        return errno;
    if (rename(name.constData(), target.constData()) != 0) {
        const int error = errno;
        rename(aside.constData(), target.constData());
        return error;
    }
    unlink(aside.constData());
    return 0;
}

// Puts back a file set aside by a replace cut short before the new file had
// its name. Only under the lock, where no replace is under way.
void restoreSetAside(const QByteArray &file)
{
    struct stat st;
    if (lstat(file.constData(), &st) == 0 || errno != ENOENT)
        return;
    // Ours only: in a folder anyone may write, another user's file of that
    // name was set aside by no replace of ours.
    const QByteArray aside = setAsidePath(file);
    if (lstat(aside.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        rename(aside.constData(), file.constData());
}

// Writes `data` to a new file beside `target` and renames it over. Every byte
// is known written and synced first, so a full disk or a crash leaves the old
// file whole. An existing file's mode and owner carry over. 0, or the errno of
// the call that failed.
int replaceFile(const QByteArray &target, const QByteArray &data, const struct stat *old)
{
    // Made with O_EXCL and mode 0666, so that the user's umask applies to a new file.
    QByteArray name;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
        name = target + '.' + QByteArray::number(getpid()) + '.' + QByteArray::number(attempt);
        file.reset(
            open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!file.isOpen() && errno != EEXIST)
            return errno;
    }
    if (!file.isOpen())
        return EEXIST;
    const int fd = file.get();
    int error = 0;
    if (old) {
        // A file system without modes (FAT through FUSE answers ENOSYS, some
        // others EPERM or EOPNOTSUPP) has none to carry over; the file is ours.
        if (fchmod(fd, old->st_mode & 07777) != 0 && errno != ENOSYS && errno != EPERM &&
            errno != EOPNOTSUPP)
            error = errno;
        // Only root may give a file away; for anyone else it is theirs
        // already. A file system without owners has none to carry over.
        if (error == 0 && fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM &&
            errno != ENOSYS && errno != EOPNOTSUPP)
            error = errno;
    }
    if (error == 0 && !writeAll(fd, data))
        error = errno;
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (file.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(name.constData(), target.constData()) != 0)
        error = errno == EEXIST ? replaceWithoutOverwriting(name, target) : errno;
    if (error == 0) {
        // The rename itself is on disk only once the folder is.
        const UniqueFd dir(
            open(parentPath(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.isOpen())
            fsync(dir.get());
        return 0;
    }
    unlink(name.constData());
    return error;
}

// An exclusive lock on a file beside the settings, held for one read-change-
// replace. Where it cannot be had (a folder nobody may write), the write
// itself will tell.
class SideLock
{
public:
    explicit SideLock(const QByteArray &path)
        : m_fd(open((path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666))
    {
        // Another user's lock file: a lock needs no write access.
        if (!m_fd.isOpen())
            m_fd.reset(open((path + ".lock").constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (m_fd.isOpen()) {
            while (flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    UniqueFd m_fd; // closing it releases the lock
};

} // namespace

IniFile::Parsed IniFile::parse(QByteArray data)
{
    Parsed parsed;
    if (data.startsWith(Utf16LEBom) || data.startsWith(Utf16BEBom)) {
        parsed.bom = true;
        parsed.encoding = data.startsWith(Utf16LEBom) ? Encoding::Utf16LE : Encoding::Utf16BE;
        std::optional<QByteArray> text =
            utf16AsUtf8(QByteArrayView(data).sliced(2), parsed.encoding == Encoding::Utf16LE);
        if (!text) {
            parsed.text = false;
            return parsed;
        }
        data = std::move(*text);
    } else if (data.startsWith(Utf8Bom)) {
        parsed.bom = true;
        data.remove(0, Utf8Bom.size());
        // The mark says UTF-8: anything else is no settings file. Without
        // one, bytes that are no UTF-8 are another code page's text, kept.
        parsed.text = isUtf8(data);
    }
    // No text holds a NUL; a file that does was never one (or is UTF-16 that
    // lost its mark) and must not have UTF-8 lines added to it.
    if (!parsed.text || data.contains('\0')) {
        parsed.text = false;
        return parsed;
    }
    if (data.isEmpty())
        return parsed;
    parsed.endsWithNewline = data.endsWith('\n');
    QList<QByteArray> raw = data.split('\n');
    if (parsed.endsWithNewline)
        raw.removeLast();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        Line line;
        // A CR ends a line only before its LF: a last line without one keeps its CR.
        line.crlf = raw[i].endsWith('\r') && (i + 1 < raw.size() || parsed.endsWithNewline);
        if (line.crlf)
            raw[i].chop(1);
        line.text = std::move(raw[i]);
        parsed.lines.append(std::move(line));
    }
    return parsed;
}

namespace
{

// The settings as they stand: a replace cut short left them set aside, where
// they are read until a write puts them back.
Read readSettings(const QByteArray &path, QByteArray *data)
{
    int error = 0;
    const Read read = readFile(path, data, &error);
    if (read == Read::Missing && readFile(setAsidePath(path), data, &error) == Read::Ok)
        return Read::Ok;
    return read;
}

} // namespace

bool IniFile::isUnderstood() const
{
    QByteArray data;
    const Read read = readSettings(QFile::encodeName(m_path), &data);
    return read == Read::Missing || (read == Read::Ok && parse(std::move(data)).text);
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def,
                            int maxLength) const
{
    const QByteArray path = QFile::encodeName(m_path);
    QByteArray data;
    switch (readSettings(path, &data)) {
    case Read::Ok:
        break;
    case Read::Missing:
    case Read::Unreadable:
        return def;
    case Read::NotAFile:
        throw PlatformError(Failure{Problem::SettingsNotAFile, 0, path, -1});
    case Read::TooLarge:
        throw PlatformError(Failure{Problem::SettingsTooLarge, 0, path, -1});
    }
    const Parsed parsed = parse(std::move(data));
    if (!parsed.text)
        return def;
    bool inSection = false;
    for (const Line &line : parsed.lines) {
        const QString text = decoded(line.text);
        const QString header = sectionName(text);
        if (!header.isNull()) {
            inSection = header.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && isKeyLine(text, key, &value))
            return value.left(maxLength);
    }
    return def;
}

bool IniFile::putKey(QList<Line> &lines, const QString &section, const QString &key,
                     const QString &value)
{
    // New lines follow the file's own line ends.
    const bool crlf = !lines.isEmpty() && lines.first().crlf;
    const Line keyLine{(key + u'=' + quotedValue(value)).toUtf8(), crlf};

    qsizetype sectionStart = -1; // the header's index
    qsizetype insertAt = -1;     // after the section's last non-blank line
    bool replaced = false;
    for (qsizetype i = 0; i < lines.size() && !replaced; ++i) {
        const QString text = decoded(lines[i].text);
        const QString header = sectionName(text);
        if (!header.isNull()) {
            if (sectionStart >= 0)
                break;
            if (header.compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = insertAt = i + 1;
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (isKeyLine(text, key)) {
            lines[i].text = keyLine.text;
            replaced = true;
        } else if (!text.isEmpty()) {
            insertAt = i + 1;
        }
    }
    if (!replaced) {
        if (sectionStart < 0) {
            lines.append(Line{(u'[' + section + u']').toUtf8(), crlf});
            lines.append(keyLine);
        } else {
            lines.insert(insertAt, keyLine);
        }
    }
    return replaced;
}

QByteArray IniFile::bytesOf(const Parsed &parsed, bool replaced)
{
    const QList<Line> &lines = parsed.lines;
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines[i].text;
        const bool last = i == lines.size() - 1;
        if (!last || parsed.endsWithNewline || !replaced)
            out += lines[i].crlf ? "\r\n" : "\n";
    }
    switch (parsed.encoding) {
    case Encoding::Utf8:
        if (parsed.bom)
            out.prepend(Utf8Bom);
        break;
    case Encoding::Utf16LE:
        out = Utf16LEBom + utf8AsUtf16(out, true);
        break;
    case Encoding::Utf16BE:
        out = Utf16BEBom + utf8AsUtf16(out, false);
        break;
    }
    return out;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value,
                          const QString &seedFrom) const
{
    WriteStrings(section, {{key, value}}, seedFrom);
}

void IniFile::WriteStrings(const QString &section, const KeyValues &values,
                           const QString &seedFrom) const
{
    const QByteArray path = QFile::encodeName(m_path);
    // A value is one line: a folder named "a\nFileType1=DNG" must not become two.
    auto isOneLine = [](const QString &text) {
        return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
    };
    const bool oneLineEach =
        isOneLine(section) && std::all_of(values.begin(), values.end(), [&](const auto &pair) {
            return isOneLine(pair.first) && isOneLine(pair.second);
        });
    if (!oneLineEach)
        throw PlatformError(Failure{Problem::SettingsLineBreak, 0, path, -1});
    auto refused = [&path](int error) {
        return PlatformError(Failure{Problem::SettingsNotWritten, error, path, -1});
    };

    // A link is written through: the file it names is the settings file, and
    // its lock is that file's.
    QByteArray target;
    int error = 0;
    if (!writtenFile(path, &target, &error))
        throw refused(error);
    SideLock lock(target);
    restoreSetAside(target);
    struct stat st;
    QByteArray data;
    Read read = readFile(target, &data, &error);
    // A first write of a new file starts from the file it stands in for.
    if (read == Read::Missing && !seedFrom.isEmpty() &&
        readFile(QFile::encodeName(seedFrom), &data, &error) != Read::Ok)
        data.clear();
    // Never replace what could not be read first.
    if (read == Read::NotAFile)
        throw PlatformError(Failure{Problem::SettingsNotAFile, 0, path, -1});
    if (read == Read::TooLarge)
        throw PlatformError(Failure{Problem::SettingsTooLarge, 0, path, -1});
    if (read != Read::Ok && read != Read::Missing)
        throw refused(error);
    const bool exists = read == Read::Ok && stat(target.constData(), &st) == 0;

    const QByteArray before = read == Read::Ok ? data : QByteArray();
    Parsed parsed = parse(std::move(data));
    if (!parsed.text) {
        // Lines added to what cannot be read as text could only spoil it.
        if (read == Read::Ok)
            throw refused(EILSEQ);
        parsed = Parsed(); // a seed that is no text is not copied, as one that cannot be read
    }
    bool replaced = true;
    for (const auto &[key, value] : values)
        replaced = putKey(parsed.lines, section, key, value) && replaced;
    const QByteArray out = bytesOf(parsed, replaced);
    if (read == Read::Ok && out == before)
        return;
    if (const int failed = replaceFile(target, out, exists ? &st : nullptr))
        throw refused(failed);
}

namespace
{

bool canWrite(const QByteArray &path)
{
    // A link is written through to its target, in the target's folder.
    QByteArray file;
    if (!writtenFile(path, &file))
        return false;
    struct stat st;
    if (stat(file.constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || access(file.constData(), R_OK | W_OK) != 0))
        return false;
    // Written by replacing: the folder must take a new file.
    return access(parentPath(file).constData(), W_OK | X_OK) == 0;
}

QByteArray userSettingsPath()
{
    QByteArray config = qgetenv("XDG_CONFIG_HOME");
    if (!config.startsWith('/'))
        config = homeFolder() + "/.config";
    return config + "/Vantorel/Vantorel.ini";
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return lstat(path.constData(), &st) == 0;
}

} // namespace

SettingsPlace settingsPlace(const QString &besideProgram)
{
    const QByteArray beside = QFile::encodeName(besideProgram);
    const QByteArray user = userSettingsPath();
    // Before anyone asks whether the file is there: a replace cut short must
    // not look like a first start.
    for (const QByteArray &file : {beside, user}) {
        if (!exists(file) && exists(setAsidePath(file))) {
            SideLock lock(file);
            restoreSetAside(file);
        }
    }
    if (canWrite(beside))
        return {besideProgram, besideProgram};
    const QString userPath = QFile::decodeName(user);
    // Another user's link beside the program is neither read nor copied.
    QByteArray target;
    const bool besideReadable = writtenFile(beside, &target);
    return {exists(user) || !besideReadable ? userPath : besideProgram, userPath, true};
}

void writeSetting(const SettingsPlace &place, const QString &section, const QString &key,
                  const QString &value)
{
    writeSettings(place, section, {{key, value}});
}

void writeSettings(const SettingsPlace &place, const QString &section,
                   const IniFile::KeyValues &values)
{
    if (place.perUser) {
        // The per-user folder, private; where it cannot be made, that is why
        // the file cannot be written.
        QByteArray failedAt;
        if (const int error =
                makePrivateFolders(parentPath(QFile::encodeName(place.writePath)), &failedAt))
            throw PlatformError(Failure{Problem::SettingsNotWritten, error,
                                        QFile::encodeName(place.writePath), -1});
    }
    IniFile(place.writePath)
        .WriteStrings(section, values,
                      place.readPath != place.writePath ? place.readPath : QString());
}
