#include "inifile.h"

#include "errors.h"

#include <QFile>
#include <QSaveFile>

namespace
{

const QByteArray Bom("\xEF\xBB\xBF");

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

bool isKeyLine(const QString &line, const QString &key, QString *value = nullptr)
{
    if (line.startsWith(u';'))
        return false;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(equals + 1).trimmed();
    return true;
}

} // namespace

IniFile::Parsed IniFile::load() const
{
    Parsed parsed;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return parsed;
    QByteArray data = file.readAll();
    if (data.startsWith(Bom)) {
        parsed.bom = true;
        data.remove(0, Bom.size());
    }
    if (data.isEmpty())
        return parsed;
    parsed.endsWithNewline = data.endsWith('\n');
    QList<QByteArray> raw = data.split('\n');
    if (parsed.endsWithNewline)
        raw.removeLast();
    for (QByteArray &text : raw) {
        Line line;
        line.crlf = text.endsWith('\r');
        if (line.crlf)
            text.chop(1);
        line.text = std::move(text);
        parsed.lines.append(std::move(line));
    }
    return parsed;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    bool inSection = false;
    for (const Line &line : load().lines) {
        const QString text = decoded(line.text);
        const QString header = sectionName(text);
        if (!header.isNull()) {
            inSection = header.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && isKeyLine(text, key, &value))
            return value.left(MaxValueLength);
    }
    return def;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) const
{
    Parsed parsed = load();
    QList<Line> &lines = parsed.lines;
    // New lines follow the file's own line ends.
    const bool crlf = !lines.isEmpty() && lines.first().crlf;
    const Line keyLine{(key + u'=' + value).toUtf8(), crlf};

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

    QByteArray data = parsed.bom ? Bom : QByteArray();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        data += lines[i].text;
        const bool last = i == lines.size() - 1;
        if (!last || parsed.endsWithNewline || !replaced)
            data += lines[i].crlf ? "\r\n" : "\n";
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw PlatformError(QStringLiteral("Unable to write to %1").arg(m_path));
}
