// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: a read after a write returns the value, and a write
// keeps every other line byte for byte.
#include "errors.h"
#include "fuzzinput.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>

namespace
{

// One folder for the whole run, in the test's temporary folder, removed when
// the fuzzer exits.
QString settingsPath()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vantorel-fuzz-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    static const QString path = folder.filePath(QStringLiteral("Vantorel.ini"));
    return path;
}

// The byte-order mark a file starts with, if any.
QByteArray markOf(const QByteArray &data)
{
    for (const char *mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (data.startsWith(mark))
            return mark;
    }
    return QByteArray();
}

QList<QByteArray> linesOf(QByteArray data)
{
    // A byte-order mark belongs to the file, not to its first line; UTF-16
    // lines are compared as UTF-8, which keeps whole UTF-16 unit for unit.
    const QByteArray mark = markOf(data);
    data.remove(0, mark.size());
    if (mark.size() == 2) {
        // A second mark is text, kept as such.
        QStringDecoder decoder(mark == "\xFF\xFE" ? QStringDecoder::Utf16LE
                                                  : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::ConvertInitialBom);
        data = QString(decoder(data)).toUtf8();
    }
    if (data.isEmpty())
        return {};
    if (data.endsWith('\n'))
        data.chop(1);
    return data.split('\n');
}

// `after` is `before` with one line replaced, or one or two lines put in.
bool keepsOtherLines(const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    for (const auto &[removed, added] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{0, 2}}) {
        if (before.size() - removed != after.size() - added || head + removed > before.size())
            continue;
        if (std::equal(before.begin() + head + removed, before.end(), after.begin() + head + added))
            return true;
    }
    return before == after;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const QList<QByteArray> parts = splitInput(data, size, '\0', 3);
    const QString path = settingsPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(parts[0]) != parts[0].size())
            std::abort();
    }
    const QString key =
        parts[1].startsWith('F') ? QStringLiteral("FileType1") : QStringLiteral("path1");
    const QString value = QString::fromUtf8(parts[2]);
    const IniFile ini(path);
    const QString before = ini.ReadString(QStringLiteral("Setting"), key, QString());
    try {
        ini.WriteString(QStringLiteral("Setting"), key, value);
    } catch (const PlatformError &error) {
        // Only a value that would add lines is refused here, or a file that
        // is no text, which reads as empty; either way the file stays. A file
        // without a mark or a NUL is always text.
        const bool noText = error.failure().problem == Problem::SettingsNotWritten &&
                            error.failure().error == EILSEQ && before.isNull() &&
                            (!markOf(parts[0]).isEmpty() || parts[0].contains('\0'));
        if (error.failure().problem != Problem::SettingsLineBreak && !noText)
            std::abort();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != parts[0])
            std::abort();
        return 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray written = file.readAll();
    // Written back in the encoding it came in.
    if (markOf(written) != markOf(parts[0]))
        std::abort();
    // Read back exactly, blanks at its edges included (they are quoted).
    if (ini.ReadString(QStringLiteral("Setting"), key, QString()) !=
        value.left(IniFile::MaxValueLength))
        std::abort();
    if (!keepsOtherLines(linesOf(parts[0]), linesOf(written)))
        std::abort();
    return 0;
}
