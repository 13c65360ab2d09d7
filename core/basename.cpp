// SPDX-License-Identifier: GPL-3.0-or-later
#include "basename.h"

namespace
{

// One pass from the end finds both the name's start and its last dot; this
// runs for every name of a scan.
struct Split {
    qsizetype nameStart = 0;
    qsizetype dot = -1; // -1: no extension
};

Split split(QStringView path)
{
    Split result;
    const char16_t *chars = path.utf16();
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (chars[i] == u'/') {
            result.nameStart = i + 1;
            break;
        }
        if (chars[i] == u'.' && result.dot < 0)
            result.dot = i;
    }
    return result;
}

} // namespace

QStringView baseNameView(QStringView fileName)
{
    const Split s = split(fileName);
    const qsizetype end = s.dot < 0 ? fileName.size() : s.dot;
    return fileName.mid(s.nameStart, end - s.nameStart);
}

QStringView extensionView(QStringView fileName)
{
    const Split s = split(fileName);
    return s.dot < 0 ? QStringView() : fileName.mid(s.dot + 1);
}

QString ExtractFileNameNoExt(const QString &FileString)
{
    return baseNameView(FileString).toString();
}
