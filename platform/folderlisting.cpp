#include "folderlisting.h"

#include "wildcard.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// Most camera names are ASCII: those take one widening copy, not a decoder's pass.
void appendFileName(QString &text, QByteArrayView name)
{
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        text.append(QLatin1StringView(name.data(), name.size()));
    else
        text.append(QString::fromUtf8(name));
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// d_type tells the kind without a stat; only unknown kinds and links need one.
bool entryIsFolder(int dirFd, const dirent *entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st;
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString decodeFileName(QByteArrayView name)
{
    QString text;
    appendFileName(text, name);
    return text;
}

void sortInFolderOrder(QStringList &names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return lessIgnoringCaseThenExact(a, b); });
}

void forEachEntry(const QByteArray &folder, const std::function<void(const FolderEntry &)> &visit)
{
    DIR *dir = opendir(folder.isEmpty() ? "/" : folder.constData());
    if (!dir)
        return;
    const int fd = dirfd(dir);
    FolderEntry item;
    while (const dirent *entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        item.name = QByteArray(entry->d_name);
        item.isFolder = entryIsFolder(fd, entry);
        visit(item);
    }
    closedir(dir);
}

namespace
{

template <typename Keep> NameList listNames(const QString &folder, Keep keep)
{
    NameList names;
    DIR *dir = opendir(folder.isEmpty() ? "/" : QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int fd = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        // Decoded once, straight into the list's buffer; the mask is matched there.
        appendFileName(names.buffer(), entry->d_name);
        if (keep(names.pendingName(), fd, entry))
            names.keepPending();
        else
            names.dropPending();
    }
    closedir(dir);
    return names;
}

} // namespace

NameList listFilesByPattern(const QString &pattern)
{
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = slash <= 0 ? QStringLiteral("/") : pattern.left(slash);
    const WildcardMask mask(slash < 0 ? pattern : pattern.mid(slash + 1));
    return listNames(folder, [&](QStringView name, int fd, const dirent *entry) {
        return mask.matches(name) && !entryIsFolder(fd, entry);
    });
}

QStringList listSubfolders(const QString &folder)
{
    return toStringListInFolderOrder(listNames(
        folder, [](QStringView, int fd, const dirent *entry) { return entryIsFolder(fd, entry); }));
}

QString resolveRawFolder(const QString &jpgFolder)
{
    const QString exact = joinPath(jpgFolder, QStringLiteral("RAW"));
    struct stat st;
    if (stat(QFile::encodeName(exact).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return exact;
    for (const QString &name : listSubfolders(jpgFolder)) {
        if (name.compare(u"raw", Qt::CaseInsensitive) == 0)
            return joinPath(jpgFolder, name);
    }
    return exact;
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}
