// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawpreview.h"

#include "largebuffer.h"
#include "orientation.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The largest preview decoded: a camera's full-size JPEG is some 45 million
// pixels. A JPEG claiming more could make the decoder hold gigabytes.
constexpr qint64 MostPixels = qint64(64) << 20;
constexpr long MostBytes = 64 << 20;
// The largest file read: medium-format RAW files are some 200 MB.
constexpr qint64 MostFileBytes = qint64(512) << 20;

void prepareExiv2()
{
    // Once, before the first file: its messages would only clutter stderr, and
    // its XMP parser must not be set up by two threads at once.
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
#if defined(EXV_ENABLE_BMFF) && !EXIV2_TEST_VERSION(0, 28, 0)
        // Canon's CR3 is an ISO media file, which Exiv2 0.27 reads only when
        // asked to (0.28 always does).
        Exiv2::enableBMFF(true);
#endif
        return true;
    }();
    (void)ready;
}

QByteArray exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return {};
    return QByteArray::fromStdString(it->toString()).trimmed();
}

int orientationOf(const Exiv2::ExifData &exif)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end() || it->count() == 0)
        return 1;
#if EXIV2_TEST_VERSION(0, 28, 0)
    return int(it->toInt64());
#else
    return int(it->toLong());
#endif
}

// The smallest JPEG preview that still fills the box, or else the largest:
// cameras write a thumbnail, a medium and a full-size one, and the medium
// one decodes in a fraction of the full one's time.
const Exiv2::PreviewProperties *choosePreview(const Exiv2::PreviewPropertiesList &list, QSize box)
{
    const Exiv2::PreviewProperties *chosen = nullptr;
    const int need = qMax(box.width(), box.height());
    for (const Exiv2::PreviewProperties &properties : list) {
        // Sorted smallest first. Qt reads JPEG; a TIFF-wrapped preview it cannot.
        if (properties.mimeType_ != "image/jpeg" || properties.size_ > uint32_t(MostBytes) ||
            qint64(properties.width_) * properties.height_ > MostPixels)
            continue;
        chosen = &properties;
        if (int(qMin(properties.width_, properties.height_)) >= need)
            break;
    }
    return chosen;
}

QImage decodeFitted(const QByteArray &jpeg, PictureTurn turn, QSize box)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The RAW file's own tag tells how the camera was held, not the JPEG's.
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > MostPixels)
        return {};
    const QSize upright = turn.swapsSides() ? stored.transposed() : stored;
    QSize fitted = upright.scaled(box, Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return {};
    // Large ones shrink as they are decoded (a JPEG decodes at 1/2, 1/4 or 1/8 for little more).
    const QSize fittedStored = turn.swapsSides() ? fitted.transposed() : fitted;
    if (fitted.width() < upright.width())
        reader.setScaledSize(fittedStored);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != fittedStored)
        image = image.scaled(fittedStored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (turn.mirror)
        image = image.mirrored(true, false);
    if (turn.quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turn.quarterTurns));
    return image;
}

RawPreview previewOf(Exiv2::Image &image, QSize box)
{
    RawPreview preview;
    image.readMetadata();
    const Exiv2::ExifData &exif = image.exifData();
    preview.captured = exifText(exif, "Exif.Photo.DateTimeOriginal");
    if (preview.captured.isEmpty())
        preview.captured = exifText(exif, "Exif.Image.DateTime");
    Exiv2::PreviewManager manager(image);
    const Exiv2::PreviewPropertiesList list = manager.getPreviewProperties();
    const Exiv2::PreviewProperties *chosen = choosePreview(list, box);
    if (!chosen)
        return preview;
    const Exiv2::PreviewImage data = manager.getPreviewImage(*chosen);
    preview.picture = decodeFitted(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data.pData()), int(data.size())),
        turnForOrientation(orientationOf(exif)), box);
    return preview;
}

template <typename Open> RawPreview guardedPreview(Open open, QSize box)
{
    if (box.isEmpty())
        return {};
    prepareExiv2();
    try {
        auto image = open(); // AutoPtr before Exiv2 0.28, UniquePtr since
        if (image.get())
            return previewOf(*image, box);
    } catch (const std::exception &) {
        // Exiv2::Error and std::bad_alloc alike: a damaged file shows no preview.
    }
    return {};
}

} // namespace

RawPreview readRawPreview(const QByteArray &path, QSize box)
{
    QByteArray buffer;
    return readRawPreview(path, box, &buffer);
}

RawPreview readRawPreview(const QByteArray &path, QSize box, QByteArray *buffer)
{
    // Looked at before it is opened for reading: opening a device may do
    // something (a tape rewinds), and a FIFO would block.
    const int look = open(path.constData(), O_PATH | O_CLOEXEC);
    if (look < 0)
        return {};
    struct stat st;
    const bool file = fstat(look, &st) == 0 && S_ISREG(st.st_mode);
    // The descriptor's own name opens exactly the file looked at.
    const int fd =
        file ? open(("/proc/self/fd/" + std::to_string(look)).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    close(look);
    if (fd < 0)
        return {};
    // Read whole rather than mapped: a card pulled, or a file cut short by
    // another program, is then a read error and not a SIGBUS in the reader.
    RawPreview preview;
    if (st.st_size <= MostFileBytes) {
        // Tens of megabytes of fresh memory cost more in page faults than the
        // read itself: the buffer is kept for the next file, on huge pages.
        if (buffer->capacity() < st.st_size) {
            *buffer = QByteArray();
            buffer->reserve(qsizetype(st.st_size));
            adviseHugePages(buffer->constData(), std::size_t(buffer->capacity()));
        }
        buffer->resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < buffer->size()) {
            const ssize_t n = pread(fd, buffer->data() + got, size_t(buffer->size() - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // A file that shrank meanwhile is read as far as it goes.
        preview = readRawPreview(QByteArrayView(buffer->constData(), got), box);
    }
    close(fd);
    preview.size = st.st_size;
    return preview;
}

RawPreview readRawPreview(QByteArrayView data, QSize box)
{
    RawPreview preview = guardedPreview(
        [&] {
            return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data.data()),
                                             long(data.size()));
        },
        box);
    preview.size = data.size();
    return preview;
}
