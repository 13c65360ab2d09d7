// SPDX-License-Identifier: GPL-3.0-or-later
#include "makernotes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

// Prepares RAW bytes for tests by two separate routes. One lets Exiv2 edit a temporary file on
// disk and reads the result back; the other overwrites two bytes of a CR3 in memory. Both return
// an empty array when they cannot do it, so a caller has to test for that.
QByteArray carryMakerNote(const QByteArray &raw, const QString &source)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("carried.dng"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(raw) != raw.size())
        return {};
    // Closing flushes QFile's buffer, so Exiv2, which opens the path by itself, sees the whole
    // RAW. The same object is reopened below for the result.
    file.close();
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#if defined(EXV_ENABLE_BMFF) && !EXIV2_TEST_VERSION(0, 28, 0)
        Exiv2::enableBMFF(true);
#endif
        auto from = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        from->readMetadata();
        auto to = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        to->readMetadata();
        // Starts from the target's own Exif, so its other tags survive.
        Exiv2::ExifData exif = to->exifData();
        for (const Exiv2::Exifdatum &datum : from->exifData()) {
            const std::string key = datum.key();
            if (key == "Exif.Image.Make" || key == "Exif.Image.Model" ||
                Exiv2::ExifTags::isMakerGroup(datum.groupName()))
                exif[key] = datum.value();
        }
        to->setExifData(exif);
        to->writeMetadata();
    } catch (const std::exception &) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray withCanonRecordMode(QByteArray cr3, quint16 mode)
{
    // CMT3 is a little-endian TIFF whose first directory is Canon's maker note.
    const qsizetype box = cr3.indexOf("CMT3");
    if (box < 0 || cr3.mid(box + 4, 4) != QByteArrayView("II*\0", 4))
        return {};
    auto *bytes = reinterpret_cast<uchar *>(cr3.data());
    const qsizetype base = box + 4;
    const qsizetype ifd = base + qFromLittleEndian<quint32>(bytes + base + 4);
    if (ifd + 2 > cr3.size())
        return {};
    const int count = qFromLittleEndian<quint16>(bytes + ifd);
    for (int i = 0; i < count && ifd + 2 + i * 12 + 12 <= cr3.size(); ++i) {
        const uchar *entry = bytes + ifd + 2 + i * 12;
        if (qFromLittleEndian<quint16>(entry) != 0x0001 ||
            qFromLittleEndian<quint32>(entry + 4) <= 9)
            continue;
        // The entry's last field is an offset from the TIFF header. 18 bytes skip nine 16-bit
        // values to reach index 9, hence the count above 9: offset 100 gives base + 118.
        const qsizetype at = base + qFromLittleEndian<quint32>(entry + 8) + 18;
        if (at + 2 > cr3.size())
            return {};
        qToLittleEndian<quint16>(mode, bytes + at);
        return cr3;
    }
    return {};
}
