// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the picture panel's start picture as the pixels the window paints:
// width, height and the length of its colour space's ICC profile (32 bits
// each, this machine's byte order), the profile padded to 4 bytes, then the
// rows of ARGB32. Run by the build; the window takes them as they are, with
// no decoding and no image plugin loaded at the start.
#include <QColorSpace>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: panel_pixels PICTURE.png OUT\n");
        return 2;
    }
    const QImage picture =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray profile = picture.colorSpace().iccProfile();
    const std::uint32_t header[3] = {std::uint32_t(picture.width()),
                                     std::uint32_t(picture.height()),
                                     std::uint32_t(profile.size())};
    profile.append((4 - profile.size() % 4) % 4, '\0');
    QFile out(QString::fromLocal8Bit(argv[2]));
    bool written =
        out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        out.write(reinterpret_cast<const char *>(header), sizeof header) == sizeof header &&
        out.write(profile) == profile.size();
    for (int y = 0; written && y < picture.height(); ++y) {
        const qint64 row = qint64(picture.width()) * 4;
        written = out.write(reinterpret_cast<const char *>(picture.constScanLine(y)), row) == row;
    }
    if (!written || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
