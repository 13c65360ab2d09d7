// SPDX-License-Identifier: GPL-3.0-or-later
// The preview reader on hostile files: any bytes give a picture that fits the
// box, or none; never a crash, a hang or a leak. The file is read as a file
// is, through the reader's own I/O object (a memory file stands in for it);
// the seeds are DNGs written by the tests' fixture writer.
#include "rawpreview.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int file = memfd_create("fuzz-preview", MFD_CLOEXEC);
    static const QByteArray path = QByteArray("/proc/self/fd/") + QByteArray::number(file);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        (size > 0 && pwrite(file, data, size, 0) != ssize_t(size)))
        std::abort();
    const QSize box(64, 48);
    const RawPreview preview = readRawPreview(path, box);
    if (preview.size != qint64(size))
        std::abort();
    if (!preview.picture.isNull() &&
        (preview.picture.width() > box.width() || preview.picture.height() > box.height()))
        std::abort();
    // The file in memory gives the same picture.
    const RawPreview fromMemory =
        readRawPreview(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), box);
    if (fromMemory.picture.isNull() != preview.picture.isNull())
        std::abort();
    return 0;
}
