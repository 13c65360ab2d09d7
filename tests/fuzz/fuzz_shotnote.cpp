// SPDX-License-Identifier: GPL-3.0-or-later
// The maker note reader on hostile files: any bytes give a note or none;
// never a crash, a hang, a read outside the file or more than its budget.
// Read from a file through pread, the note is the one read from memory. The
// seeds are the tests' fixture DNGs carrying a Canon and a Sony camera's
// notes, and the start of a real CR3.
#include "shotnote.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    qint64 asked = 0;
    const ShotNote note = readShotNote(
        [&](qint64 at, qint64 length) {
            if (at < 0 || length <= 0 || at + length > qint64(size))
                std::abort();
            asked += length;
            return bytes.mid(at, length);
        },
        qint64(size));
    if (asked > (qint64(1) << 20))
        std::abort();
    (void)shotOrigin(note);

    static const int file = memfd_create("fuzz-shotnote", MFD_CLOEXEC);
    if (file < 0 || ftruncate(file, 0) != 0 ||
        (size > 0 && pwrite(file, data, size, 0) != ssize_t(size)))
        std::abort();
    qint64 read = 0;
    bool failed = false;
    const ShotNote fromFile = readShotNoteOf(file, qint64(size), &read, &failed);
    // Read in stretches, never more than its own bound; the same note unless that bound stopped it.
    if (read > 256 * 1024 ||
        (!failed && (fromFile.make != note.make || fromFile.values != note.values)))
        std::abort();
    return 0;
}
