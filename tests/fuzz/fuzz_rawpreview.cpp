// SPDX-License-Identifier: GPL-3.0-or-later
// The preview reader on hostile files: any bytes give a picture that fits the
// box, or none; never a crash, a hang or a leak. The seeds are DNGs written
// by the tests' fixture writer.
#include "rawpreview.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QSize box(64, 48);
    const RawPreview preview =
        readRawPreview(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), box);
    if (!preview.picture.isNull() &&
        (preview.picture.width() > box.width() || preview.picture.height() > box.height()))
        std::abort();
    return 0;
}
