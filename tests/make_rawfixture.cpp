// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one fixture RAW file for the tests that drive the program from
// outside: make_rawfixture PATH COLOUR [ORIENTATION], or a copy of a Canon
// CR3 with another record mode: make_rawfixture --record-mode MODE CR3 PATH
#include "makernotes.h"
#include "rawfixture.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--record-mode") {
        QFile from(QFile::decodeName(argv[3]));
        QFile to(QFile::decodeName(argv[4]));
        const QByteArray bytes = from.open(QIODevice::ReadOnly)
                                     ? withCanonRecordMode(from.readAll(), quint16(atoi(argv[2])))
                                     : QByteArray();
        if (bytes.isEmpty() || !to.open(QIODevice::WriteOnly) || to.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "make_rawfixture: could not write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_rawfixture PATH COLOUR [ORIENTATION]\n");
        return 2;
    }
    RawFixture fixture;
    fixture.colour = QColor(QString::fromLatin1(argv[2]));
    fixture.orientation = argc > 3 ? QByteArray(argv[3]).toInt() : 1;
    fixture.previewSize = QSize(640, 480);
    QFile file(QFile::decodeName(argv[1]));
    const QByteArray bytes = makeRawWithPreview(fixture);
    if (!fixture.colour.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_rawfixture: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
