#include "basename.h"

namespace
{

QStringView namePart(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QStringView baseNameView(QStringView fileName)
{
    const QStringView name = namePart(fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QStringView extensionView(QStringView fileName)
{
    const QStringView name = namePart(fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

QString ExtractFileNameNoExt(const QString &FileString)
{
    return baseNameView(FileString).toString();
}
