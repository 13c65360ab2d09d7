// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawpreview.h"

#include "orientation.h"
#include "posixfiles.h"
#include "sparsecopy.h"
#include "tiffstrip.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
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

#if EXIV2_TEST_VERSION(0, 28, 0)
using IoCount = size_t;
using IoPosition = size_t;
using IoPointer = Exiv2::BasicIo::UniquePtr;
#else
using IoCount = long;
using IoPosition = long;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
using IoPointer = Exiv2::BasicIo::AutoPtr; // std::auto_ptr, the only kind 0.27 takes
#pragma GCC diagnostic pop
#endif

// What became of the reads of one file, complete once its I/O object is gone.
struct ReadTally {
    qint64 bytesRead = 0;
    bool failed = false;  // some bytes could not be read: zeros stood in for them
    bool stopped = false; // no longer wanted
};

// The file as Exiv2 reads it: by pread at its own position, and where a
// parser wants the whole file in memory (those of the TIFF family do), as a
// sparse copy that reads only the places the parser touches. It never writes.
class PreviewIo : public Exiv2::BasicIo
{
public:
    PreviewIo(int fd, qint64 size, std::function<bool()> stillWanted, ReadTally *tally)
        : m_fd(fd), m_size(size), m_stillWanted(std::move(stillWanted)), m_path("preview"),
          m_tally(tally)
    {
    }
    ~PreviewIo() override
    {
        if (m_copy) {
            m_tally->bytesRead += m_copy->bytesRead();
            m_tally->failed |= m_copy->failed();
            m_tally->stopped |= m_copy->stopped();
        }
    }

    bool failed() const { return m_tally->failed || (m_copy && m_copy->failed()); }

    int open() override
    {
        m_position = 0;
        m_eof = false;
        return 0;
    }
    int close() override { return 0; }
    IoCount write(const Exiv2::byte *, IoCount) override { return 0; }
    IoCount write(Exiv2::BasicIo &) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    void transfer(Exiv2::BasicIo &) override { throw std::runtime_error("read only"); }

    IoCount read(Exiv2::byte *buffer, IoCount count) override
    {
        if (count <= 0)
            return 0;
        // As a file says it: the end is met by a read that asks past it.
        if (m_position + qint64(count) > m_size)
            m_eof = true;
        if (m_position >= m_size)
            return 0;
        if (m_stillWanted && !m_stillWanted()) {
            m_tally->stopped = m_tally->failed = true;
            return 0;
        }
        const qint64 want = qMin<qint64>(qint64(count), m_size - m_position);
        // Exiv2 reads an ISO media file's boxes by read(), a box and then
        // its children again, and the preview once by read() and once more
        // through mmap(): served from the one sparse copy, each stretch of
        // the file is read once whoever asks for it.
        if (sparseCopy()) {
            memcpy(buffer, m_copy->data() + m_position, size_t(want));
            if (m_copy->failed())
                return 0;
            m_position += want;
            return IoCount(want);
        }
        const qint64 got = preadAll(m_fd, buffer, want, m_position);
        m_tally->bytesRead += got;
        m_position += got;
        if (got < want)
            m_tally->failed = true;
        return IoCount(got);
    }

    Exiv2::DataBuf read(IoCount count) override
    {
        // Negative where a count is signed (Exiv2 0.27), huge where it is not.
        if (qint64(count) < 0 || qint64(count) > MostBytes)
            throw std::runtime_error("read too large");
        Exiv2::DataBuf buffer(count);
#if EXIV2_TEST_VERSION(0, 28, 0)
        buffer.resize(read(buffer.data(), count));
#else
        buffer.size_ = read(buffer.pData_, count);
#endif
        return buffer;
    }

    int getb() override
    {
        Exiv2::byte one = 0;
        return read(&one, 1) == 1 ? one : EOF;
    }

#if EXIV2_TEST_VERSION(0, 28, 0) || defined(_MSC_VER)
    int seek(int64_t offset, Position from) override
#else
    int seek(long offset, Position from) override
#endif
    {
        const qint64 base = from == beg ? 0 : from == cur ? m_position : m_size;
        const qint64 to = base + qint64(offset);
        if (to < 0 || to > m_size)
            return 1;
        m_position = to;
        m_eof = false;
        return 0;
    }

    Exiv2::byte *mmap(bool writeable) override
    {
        if (writeable)
            throw std::runtime_error("read only");
        // No sparse copy here (a kernel without userfaultfd for users):
        // the whole file, read as a copy all the same.
        if (!sparseCopy() && m_whole.isEmpty())
            wholeFile();
        return m_copy ? const_cast<Exiv2::byte *>(m_copy->data())
                      : reinterpret_cast<Exiv2::byte *>(m_whole.data());
    }
    int munmap() override
    {
        return 0;
    }

    IoPosition tell() const override
    {
        return IoPosition(m_position);
    }
    size_t size() const override
    {
        return size_t(m_size);
    }
    bool isopen() const override
    {
        return true;
    }
    int error() const override
    {
        return failed() ? 1 : 0;
    }
    bool eof() const override
    {
        return m_position >= m_size;
    }
#if EXIV2_TEST_VERSION(0, 28, 0)
    const std::string &path() const noexcept override
    {
        return m_path;
    }
#else
    std::string path() const override
    {
        return m_path;
    }
#endif
    void populateFakeData() override {}

private:
    // The sparse copy, made on first need; null where the kernel gives none.
    SparseCopy *sparseCopy()
    {
        if (!m_copyTried) {
            m_copyTried = true;
            m_copy = std::make_unique<SparseCopy>(m_fd, m_size, m_stillWanted);
            if (!m_copy->start())
                m_copy.reset();
        }
        return m_copy.get();
    }

    void wholeFile()
    {
        m_whole.resize(qsizetype(m_size));
        qint64 got = 0;
        while (got < m_size) {
            // In stretches, so that a file no longer wanted stops soon.
            if (m_stillWanted && !m_stillWanted()) {
                m_tally->stopped = m_tally->failed = true;
                break;
            }
            const qint64 want = qMin<qint64>(m_size - got, 1 << 20);
            const qint64 n = preadAll(m_fd, m_whole.data() + got, want, got);
            got += n;
            if (n < want) {
                m_tally->failed = true;
                break;
            }
        }
        m_tally->bytesRead += got;
    }

    const int m_fd;
    const qint64 m_size;
    const std::function<bool()> m_stillWanted;
    const std::string m_path;
    ReadTally *const m_tally;
    qint64 m_position = 0;
    bool m_eof = false;
    std::unique_ptr<SparseCopy> m_copy;
    bool m_copyTried = false;
    QByteArray m_whole;
};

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

// The smallest preview of that type that still fills the box, or else the
// largest: cameras write a thumbnail, a medium and a full-size one, and the
// medium one decodes in a fraction of the full one's time.
const Exiv2::PreviewProperties *choosePreview(const Exiv2::PreviewPropertiesList &list, QSize box,
                                              const char *mimeType)
{
    const Exiv2::PreviewProperties *chosen = nullptr;
    const int need = qMax(box.width(), box.height());
    for (const Exiv2::PreviewProperties &properties : list) {
        // Sorted smallest first.
        if (properties.mimeType_ != mimeType || properties.size_ > uint32_t(MostBytes) ||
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
    // A JPEG as it is; else a TIFF around one JPEG strip (as DNG converters
    // write their previews), whose JPEG the reader takes out.
    const Exiv2::PreviewProperties *chosen = choosePreview(list, box, "image/jpeg");
    const bool wrapped = !chosen;
    if (wrapped)
        chosen = choosePreview(list, box, "image/tiff");
    if (!chosen)
        return preview;
    const Exiv2::PreviewImage data = manager.getPreviewImage(*chosen);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data.pData()),
                               qsizetype(data.size()));
    const QByteArray jpeg =
        wrapped ? jpegInsideTiff(bytes) : QByteArray::fromRawData(bytes.data(), bytes.size());
    if (!jpeg.isEmpty())
        preview.picture = decodeFitted(jpeg, turnForOrientation(orientationOf(exif)), box);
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

RawPreview readRawPreview(const QByteArray &path, QSize box,
                          const std::function<bool()> &stillWanted)
{
    // Looked at before it is opened for reading: opening a device may do
    // something (a tape rewinds), and a FIFO would block.
    UniqueFd look(open(path.constData(), O_PATH | O_CLOEXEC));
    if (!look.isOpen())
        return {};
    struct stat st;
    const bool file = fstat(look.get(), &st) == 0 && S_ISREG(st.st_mode);
    // The descriptor's own name opens exactly the file looked at.
    const UniqueFd opened(
        file ? open(("/proc/self/fd/" + std::to_string(look.get())).c_str(), O_RDONLY | O_CLOEXEC)
             : -1);
    look.reset();
    if (!opened.isOpen())
        return {};
    const int fd = opened.get();
    RawPreview preview;
    if (st.st_size <= MostFileBytes) {
        // Only what the preview needs is read: the file's directories and
        // the preview's own bytes. A read error, a file cut short or a read
        // no longer wanted gives no picture, never a SIGBUS.
        ReadTally tally;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        IoPointer owned(
            new PreviewIo(fd, st.st_size, stillWanted, &tally)); // the image's, once opened
        preview = guardedPreview([&] { return Exiv2::ImageFactory::open(std::move(owned)); }, box);
#pragma GCC diagnostic pop
        // The image and its I/O object are gone: the tally is complete.
        preview.bytesRead = tally.bytesRead;
        preview.stopped = tally.stopped;
        // Zeros stood in for missing bytes: not the file's picture.
        if (tally.failed)
            preview.picture = QImage();
    }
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
