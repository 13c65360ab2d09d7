// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's picture at the sizes a desktop's icon theme asks for,
// into DIR/NxN/apps/ID.png. Run by the build; the PNGs are installed.
#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icons PICTURE.png DIR ID\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder =
            QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QString file = folder + QStringLiteral("/%1.png").arg(QString::fromLocal8Bit(argv[3]));
        if (!QDir().mkpath(folder) ||
            !picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
