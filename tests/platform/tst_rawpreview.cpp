// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawfixture.h"
#include "rawpreview.h"
#include "sparsecopy.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Compares red, green and blue one at a time and leaves alpha out. The limit is strict: a channel
// that is 23 off still passes, one that is 24 off fails.
bool near(QColor a, QColor b)
{
    // JPEG moves a flat colour by a few steps.
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
           qAbs(a.blue() - b.blue()) < 24;
}

// Takes the place as fractions of the width and height, so the same point can be asked for at
// whatever size the picture was fitted to. Both must stay below 1: at 160 pixels wide, 0.75 gives
// column 120, but 1.0 would give column 160, one past the last.
QColor at(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x * image.width()), int(y * image.height()));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data first fills the table
// whose rows its namesake is run with. Most tests build a file in memory, put it in a temporary
// folder with write(), and check what readRawPreview() returns: the picture, the size, the capture
// time, and how much was read. The helpers below the slots are plain private members, so Qt Test
// doesn't run them as tests.
class TestRawPreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void uprightAsTheCameraWasHeld_data();
    void uprightAsTheCameraWasHeld();
    void fittedIntoTheBox_data();
    void fittedIntoTheBox();
    void whatTheTooltipTells();
    void damagedFilesShowNothing_data();
    void damagedFilesShowNothing();
    void notAFileIsNeverRead_data();
    void notAFileIsNeverRead();
    void fromMemoryAsFromAFile();
    void realCameraFiles_data();
    void realCameraFiles();
    void cr3ReadsItsPreviewOnce();
    void readsOnlyWhatThePreviewNeeds_data();
    void readsOnlyWhatThePreviewNeeds();
    void stopsWhenNoLongerWanted();
    void otherCamerasContainers_data();
    void otherCamerasContainers();
    void cutShortWhileRead();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Owns the folder of the running row; replacing or destroying it removes the folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test and again before each row of a table. Every row therefore
// starts in an empty folder, which lets rows reuse a file name, and the test for a missing file
// can count on finding none.
void TestRawPreview::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Returns the full path, which callers pass through QFile::encodeName() since the reader takes the
// name as bytes. It needs the folder made by init().
QString TestRawPreview::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->path() + "/" + name;
    writeAll(path, bytes);
    return path;
}

void TestRawPreview::uprightAsTheCameraWasHeld_data()
{
    // A 160 x 80 preview whose top-left quarter is blue: where that quarter
    // is seen tells each of the eight orientations from the others.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("upright");   // seen 80 x 160
    QTest::addColumn<QPointF>("marked"); // the centre of the blue quarter, as a fraction
    QTest::addColumn<RawFixture::Storage>("storage");
    QTest::newRow("1") << 1 << false << QPointF(0.25, 0.25)
                       << RawFixture::Storage::InterchangeFormat;
    QTest::newRow("2 mirrored") << 2 << false << QPointF(0.75, 0.25)
                                << RawFixture::Storage::InterchangeFormat;
    QTest::newRow("3 upside down")
        << 3 << false << QPointF(0.75, 0.75) << RawFixture::Storage::InterchangeFormat;
    QTest::newRow("4 mirrored top to bottom")
        << 4 << false << QPointF(0.25, 0.75) << RawFixture::Storage::InterchangeFormat;
    QTest::newRow("5 transposed") << 5 << true << QPointF(0.25, 0.25)
                                  << RawFixture::Storage::InterchangeFormat;
    // Turned a quarter clockwise, a point at (x, y) comes to (1 - y, x): the blue centre (0.25,
    // 0.25) is then seen at (0.75, 0.25), and 160 x 80 becomes 80 x 160.
    QTest::newRow("6 grip up") << 6 << true << QPointF(0.75, 0.25)
                               << RawFixture::Storage::InterchangeFormat;
    QTest::newRow("7 transversed")
        << 7 << true << QPointF(0.75, 0.75) << RawFixture::Storage::InterchangeFormat;
    // The opposite turn takes (x, y) to (y, 1 - x), so the blue centre is seen at (0.25, 0.75).
    QTest::newRow("8 grip down") << 8 << true << QPointF(0.25, 0.75)
                                 << RawFixture::Storage::InterchangeFormat;
    // Orientation 0 stands for a file without the tag; it must look just like orientation 1.
    QTest::newRow("no tag") << 0 << false << QPointF(0.25, 0.25)
                            << RawFixture::Storage::InterchangeFormat;
    // The preview as one JPEG strip (Compression 7), as DNG converters write it.
    QTest::newRow("1, strip") << 1 << false << QPointF(0.25, 0.25) << RawFixture::Storage::Strip;
    QTest::newRow("6 grip up, strip")
        << 6 << true << QPointF(0.75, 0.25) << RawFixture::Storage::Strip;
    QTest::newRow("8 grip down, strip")
        << 8 << true << QPointF(0.25, 0.75) << RawFixture::Storage::Strip;
}

void TestRawPreview::uprightAsTheCameraWasHeld()
{
    QFETCH(int, orientation);
    QFETCH(bool, upright);
    QFETCH(QPointF, marked);
    QFETCH(RawFixture::Storage, storage);
    RawFixture fixture;
    fixture.storage = storage;
    // Twice as wide as high, so a picture left unturned has the wrong size. The 160 x 160 box
    // asked for below holds it either way at its stored size, so no scaling comes into the check.
    fixture.previewSize = QSize(160, 80);
    fixture.orientation = orientation;
    fixture.markCorner = true;
    const QString path = write("IMG_0001.CR2", makeRawWithPreview(fixture));

    const RawPreview preview = readRawPreview(QFile::encodeName(path), QSize(160, 160));
    QCOMPARE(preview.picture.size(), upright ? QSize(80, 160) : QSize(160, 80));
    // Every quarter is looked at, not just the marked one: one must be blue and the other three
    // plain. The samples lie at the quarters' centres, away from the edges where JPEG blends the
    // two colours.
    for (const QPointF quarter :
         {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QColor seen = at(preview.picture, quarter.x(), quarter.y());
        const QColor expected = quarter == marked ? fixture.cornerColour : fixture.colour;
        QVERIFY2(
            near(seen, expected),
            qPrintable(
                QStringLiteral("%1,%2 is %3").arg(quarter.x()).arg(quarter.y()).arg(seen.name())));
    }
}

void TestRawPreview::fittedIntoTheBox_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("fitted");
    // The longer side fills the box and the other is rounded down: 1067 * 265 / 1600 is 176.7, so
    // 176.
    QTest::newRow("large, landscape")
        << QSize(1600, 1067) << 1 << QSize(265, 265) << QSize(265, 176);
    // The box applies to the picture as seen, after turning, so here it is the height that reaches
    // 265.
    QTest::newRow("large, grip up") << QSize(1600, 1067) << 6 << QSize(265, 265) << QSize(176, 265);
    // A preview smaller than the box is enlarged: 120 * 265 / 160 is 198.75, so 198.
    QTest::newRow("small grows to the box")
        << QSize(160, 120) << 1 << QSize(265, 265) << QSize(265, 198);
    QTest::newRow("high-density panel")
        << QSize(1600, 1067) << 1 << QSize(530, 530) << QSize(530, 353);
}

void TestRawPreview::fittedIntoTheBox()
{
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(QSize, box);
    QFETCH(QSize, fitted);
    RawFixture fixture;
    fixture.previewSize = stored;
    fixture.orientation = orientation;
    const QString path = write("IMG_0002.NEF", makeRawWithPreview(fixture));
    const RawPreview preview = readRawPreview(QFile::encodeName(path), box);
    QCOMPARE(preview.picture.size(), fitted);
    QVERIFY(near(at(preview.picture, 0.5, 0.5), fixture.colour));
}

void TestRawPreview::whatTheTooltipTells()
{
    RawFixture fixture;
    // Pads the file to 3 MiB, so that its size can't be mistaken for that of the small preview
    // inside it.
    fixture.padTo = 3 << 20;
    fixture.dateTimeOriginal = "2025:06:30 18:45:09";
    const QString path = write("IMG_0003.CR2", makeRawWithPreview(fixture));
    // The second file differs only in having no capture time. The lambda builds its fixture in
    // place and leaves the first one as it is.
    const QString bare = write("IMG_0004.CR2", makeRawWithPreview([] {
                                   RawFixture none;
                                   none.dateTimeOriginal.clear();
                                   return none;
                               }()));

    const RawPreview preview = readRawPreview(QFile::encodeName(path), QSize(100, 100));
    QVERIFY(!preview.picture.isNull());
    QCOMPARE(preview.size, QFileInfo(path).size());
    QVERIFY(preview.size >= 3 << 20);
    // The time comes back as the bytes stored in the tag, colons in the date included, not parsed
    // or reformatted.
    QCOMPARE(preview.captured, QByteArray("2025:06:30 18:45:09"));

    const RawPreview withoutTime = readRawPreview(QFile::encodeName(bare), QSize(100, 100));
    // A missing time must not cost the picture: only the captured field stays empty.
    QVERIFY(!withoutTime.picture.isNull());
    QVERIFY(withoutTime.captured.isEmpty());
}

void TestRawPreview::damagedFilesShowNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    RawFixture fixture;
    const QByteArray whole = makeRawWithPreview(fixture);
    const QByteArray jpeg = fixturePreviewJpeg(fixture);
    // The cuts below are placed relative to the preview, which is found by searching the file for
    // the same JPEG bytes the fixture yields on its own. The check that follows ends the function
    // if they aren't there, as the offsets would then mean nothing.
    const qsizetype jpegAt = whole.indexOf(jpeg);
    QVERIFY(jpegAt > 0);
    QTest::newRow("whole") << whole << true;
    QTest::newRow("zero bytes") << QByteArray() << false;
    // The cuts fall in the header, in what comes before the preview, just short of it, halfway
    // through it, and one byte before its end. Even that single missing byte must give no picture
    // rather than a partly decoded one.
    for (const qsizetype cut : {qsizetype(4), qsizetype(10), qsizetype(100), jpegAt - 1,
                                jpegAt + jpeg.size() / 2, jpegAt + jpeg.size() - 1})
        QTest::addRow("cut at %lld", qint64(cut)) << whole.left(cut) << false;
    // The raw data comes last: a file cut there still holds its preview.
    QTest::newRow("cut in the raw data") << whole.left(whole.size() - 1) << true;
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same noise on every run, so a failing row can be repeated.
    QRandomGenerator generator(12);
    for (char &c : noise)
        c = char(generator.bounded(256));
    QTest::newRow("random bytes") << noise << false;
    // The length is given because the header ends in a zero byte, which would otherwise end the
    // string early. The reader gets past the signature and then takes the noise for the offset of
    // the first directory.
    QTest::newRow("random bytes after a TIFF header") << QByteArray("II*\0", 4) + noise << false;
    QByteArray badJpeg = whole;
    // Keeps the first and last two bytes of the JPEG, its start and end markers, and overwrites
    // all between them. The length doesn't change, so every offset in the file still holds and
    // only the decoding can fail.
    badJpeg.replace(jpegAt + 2, jpeg.size() - 4, QByteArray(jpeg.size() - 4, '\xff'));
    QTest::newRow("preview's bytes spoiled") << badJpeg << false;
    RawFixture strip;
    strip.storage = RawFixture::Storage::Strip;
    const QByteArray stripped = makeRawWithPreview(strip);
    const qsizetype stripAt = stripped.indexOf(fixturePreviewJpeg(strip));
    QVERIFY(stripAt > 0);
    QTest::newRow("JPEG strip whole") << stripped << true;
    // Leaves the first 100 bytes of the strip, so the preview begins inside the file but runs past
    // its end.
    QTest::newRow("JPEG strip cut") << stripped.left(stripAt + 100) << false;
}

void TestRawPreview::damagedFilesShowNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    const QString path = write("IMG_0005.CR2", bytes);
    const RawPreview preview = readRawPreview(QFile::encodeName(path), QSize(265, 265));
    QCOMPARE(!preview.picture.isNull(), readable);
    // The size is reported even when there is no picture; for the empty file it is 0.
    QCOMPARE(preview.size, bytes.size());
}

void TestRawPreview::notAFileIsNeverRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link";
    QTest::newRow("device") << "device";
    QTest::newRow("missing") << "missing";
}

void TestRawPreview::notAFileIsNeverRead()
{
    QFETCH(QString, kind);
    QString path = m_dir->path() + "/IMG_0006.CR2";
    // Encoded before path may be changed below: this is the name under which the link is made.
    const QByteArray bytes = QFile::encodeName(path);
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    if (kind == "fifo" || kind == "link") {
        const QString fifo = m_dir->path() + "/pipe";
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The link row leaves path on the link itself. Its target, "pipe", is relative and so is
        // looked up in the link's own folder. For the missing row nothing is created at all.
        if (kind == "fifo")
            path = fifo;
        else
            QCOMPARE(symlink("pipe", bytes.constData()), 0);
    }
    if (kind == "device")
        path = "/dev/zero";
    // A FIFO with no writer, or a device without end, would hold a reader forever.
    QElapsedTimer timer;
    timer.start();
    const RawPreview preview = readRawPreview(QFile::encodeName(path), QSize(265, 265));
    // Checked only once the call has returned, so it catches a slow answer; a call that blocked
    // for good would not get this far.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(preview.picture.isNull());
    // -1 tells something that isn't a regular file from an empty file, whose size is 0.
    QCOMPARE(preview.size, -1);
}

void TestRawPreview::fromMemoryAsFromAFile()
{
    RawFixture fixture;
    // A turned picture with one marked corner looks different in each orientation, so the two ways
    // of reading can't agree by chance if one of them turns it wrongly.
    fixture.orientation = 8;
    fixture.markCorner = true;
    const QByteArray bytes = makeRawWithPreview(fixture);
    const QString path = write("IMG_0007.CR2", bytes);
    const RawPreview fromFile = readRawPreview(QFile::encodeName(path), QSize(120, 120));
    const RawPreview fromMemory = readRawPreview(QByteArrayView(bytes), QSize(120, 120));
    QVERIFY(!fromFile.picture.isNull());
    // Compared pixel by pixel with no tolerance: both ways must decode, turn and scale the same
    // bytes alike.
    QCOMPARE(fromMemory.picture, fromFile.picture);
    QCOMPARE(fromMemory.captured, fromFile.captured);
}

void TestRawPreview::realCameraFiles_data()
{
    QTest::addColumn<QString>("file"); // under tests/data (see its README)
    QTest::addColumn<QByteArray>("captured");
    // An ISO media file: Exiv2 0.27 reads it only once asked to.
    QTest::newRow("Canon EOS R6, CR3")
        << "Canon-R6-pruned.CR3" << QByteArray("2021:05:12 12:21:21");
}

// Files a camera wrote, not our fixture: their previews show, in landscape
// as the camera was held.
void TestRawPreview::realCameraFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, captured);
    // Gives an empty string if the file isn't found, which the next check reports by name.
    const QString path = QFINDTESTDATA("data/" + file);
    QVERIFY2(!path.isEmpty(), qPrintable(file));
    const RawPreview preview = readRawPreview(QFile::encodeName(path), QSize(265, 265));
    QVERIFY(!preview.picture.isNull());
    // A landscape picture fills the width of the box. At 3:2 its height would be about 176, and
    // the range below leaves room for a preview of slightly different shape.
    QCOMPARE(preview.picture.width(), 265);
    QVERIFY(preview.picture.height() > 150 && preview.picture.height() < 200); // 3:2
    QCOMPARE(preview.captured, captured);
    QCOMPARE(preview.size, QFileInfo(path).size());
    // The same picture as Exiv2 gives from the whole file in memory.
    QFile whole(path);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const RawPreview fromMemory = readRawPreview(QByteArrayView(bytes), QSize(265, 265));
    QCOMPARE(preview.picture, fromMemory.picture);
}

// A CR3 as the camera writes it, its sensor data in an 'mdat' box after the
// preview: the boxes and the preview are read once each, the sensor data never.
void TestRawPreview::cr3ReadsItsPreviewOnce()
{
    const QString path = QFINDTESTDATA("data/Canon-R6-pruned.CR3");
    QVERIFY(!path.isEmpty());
    QFile sample(path);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray pruned = sample.readAll();
    // The preview's JPEG: in the largest of the top-level boxes.
    qsizetype largest = -1, largestSize = 0;
    // A box opens with its size, four bytes in big-endian order, and then a four-byte type. The
    // size counts those eight bytes too, so adding it leads to the next box.
    for (qsizetype at = 0; at + 8 <= pruned.size();) {
        const qsizetype size = qFromBigEndian<quint32>(pruned.constData() + at);
        // A size below 8 can't cover the box's own header. Zero in particular would leave the
        // position where it is and the loop would never end.
        if (size < 8)
            break;
        if (size > largestSize) {
            largest = at;
            largestSize = size;
        }
        at += size;
    }
    QVERIFY(largest >= 0);
    const QByteArray box = pruned.mid(largest, largestSize);
    // From the first start marker to the last end marker in the box. The end marker is two bytes
    // long, hence the + 2: a start at 100 and an end marker at 900 make 802 bytes.
    const qsizetype start = box.indexOf("\xFF\xD8\xFF");
    const qsizetype end = box.lastIndexOf("\xFF\xD9");
    QVERIFY(start > 0 && end > start);
    const qint64 jpeg = end + 2 - start;

    // 24 MiB of filler, with the first eight bytes then overwritten by the box header. The size
    // written is that of the whole array, header included, as the format requires.
    QByteArray mdat(24 << 20, '\x5A');
    qToBigEndian<quint32>(quint32(mdat.size()), mdat.data());
    memcpy(mdat.data() + 4, "mdat", 4);
    const QString full = write("IMG_0001.CR3", pruned + mdat);
    const RawPreview read = readRawPreview(QFile::encodeName(full), QSize(265, 265));
    // Read from the sample without the added box, so the comparison also shows that the sensor
    // data doesn't change the picture.
    const RawPreview fromMemory = readRawPreview(QByteArrayView(pruned), QSize(265, 265));
    QVERIFY(!read.picture.isNull());
    QCOMPARE(read.picture, fromMemory.picture);
    qInfo("%lld bytes read of %lld for a %lld-byte preview", read.bytesRead, read.size, jpeg);
    // One and a half times the JPEG leaves room for the boxes around it but not for a second pass:
    // for a 200,000-byte preview the limit is 300,000, and reading it twice would take 400,000.
    QVERIFY2(
        read.bytesRead <= jpeg * 3 / 2,
        qPrintable(QString("%1 bytes read for a %2-byte preview").arg(read.bytesRead).arg(jpeg)));
}

void TestRawPreview::readsOnlyWhatThePreviewNeeds_data()
{
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<int>("storage");
    QTest::newRow("thumbnail") << QSize(160, 120) << int(RawFixture::Storage::InterchangeFormat);
    QTest::newRow("large preview")
        << QSize(1620, 1080) << int(RawFixture::Storage::InterchangeFormat);
    QTest::newRow("JPEG strip") << QSize(1620, 1080) << int(RawFixture::Storage::Strip);
}

// A 25 MB RAW file: its directories and its preview are read, not its
// sensor data.
void TestRawPreview::readsOnlyWhatThePreviewNeeds()
{
    QFETCH(QSize, preview);
    QFETCH(int, storage);
    RawFixture fixture;
    fixture.previewSize = preview;
    fixture.storage = RawFixture::Storage(storage);
    // Pads the file to 25 MiB, far above the limit checked below, so reading the padding as well
    // would fail the test.
    fixture.padTo = 25 << 20;
    const QString path = write("IMG_0010.CR2", makeRawWithPreview(fixture));
    const qint64 jpeg = fixturePreviewJpeg(fixture).size();
    const RawPreview read = readRawPreview(QFile::encodeName(path), QSize(265, 265));
    QVERIFY(!read.picture.isNull());
    QVERIFY(near(at(read.picture, 0.5, 0.5), fixture.colour));
    qInfo("%lld bytes read of %lld for a %lld-byte preview", read.bytesRead, QFileInfo(path).size(),
          jpeg);
    // The allowance on top of the JPEG is a fixed number of stretches, not a share of the file, so
    // it covers the directories and the rounding of reads for small and large previews alike.
    QVERIFY2(
        read.bytesRead <= jpeg + 4 * SparseCopy::Stretch,
        qPrintable(QString("%1 bytes read for a %2-byte preview").arg(read.bytesRead).arg(jpeg)));
}

// The cursor has moved on: the read stops at its next stretch, and shows nothing.
void TestRawPreview::stopsWhenNoLongerWanted()
{
    RawFixture fixture;
    fixture.previewSize = QSize(1620, 1080);
    fixture.padTo = 25 << 20;
    const QString path = write("IMG_0011.CR2", makeRawWithPreview(fixture));
    int asked = 0;
    // Returning false says the picture is no longer wanted; the counter shows that the reader did
    // ask.
    const RawPreview read = readRawPreview(QFile::encodeName(path), QSize(265, 265), [&] {
        ++asked;
        return false;
    });
    QVERIFY(asked >= 1);
    QVERIFY(read.stopped);
    QVERIFY(read.picture.isNull());
    // The question comes before the first read, so a refusal there costs no reading at all.
    QCOMPARE(read.bytesRead, 0);
}

// Another program cuts the file short while it is read: no picture, and the
// reader lives on (a mapping of the file would have died of SIGBUS).
void TestRawPreview::cutShortWhileRead()
{
    RawFixture fixture;
    fixture.previewSize = QSize(1620, 1080);
    fixture.padTo = 4 << 20;
    const QByteArray whole = makeRawWithPreview(fixture);
    const QString path = write("IMG_0012.CR2", whole);
    const qsizetype jpegAt = whole.indexOf(fixturePreviewJpeg(fixture));
    QVERIFY(jpegAt > 0);
    bool cut = false;
    const RawPreview read = readRawPreview(QFile::encodeName(path), QSize(265, 265), [&] {
        // The callback serves as the moment to interfere: the reader has already begun, and the
        // file is cut to 100 bytes into the preview. If truncate() fails, cut stays false and the
        // next call tries again. Returning true lets the reader go on into the missing part.
        if (!cut)
            cut = truncate(QFile::encodeName(path).constData(), jpegAt + 100) == 0;
        return true;
    });
    QVERIFY(cut);
    QVERIFY(read.picture.isNull());
    // The caller still wanted the picture, so this must count as a failed read and not as a
    // stopped one.
    QVERIFY(!read.stopped);
    // The size is the one the file had before the cut, so it must have been taken before the
    // callback was first asked.
    QCOMPARE(read.size, whole.size());
}

void TestRawPreview::otherCamerasContainers_data()
{
    QTest::addColumn<RawContainer>("container");
    QTest::addColumn<int>("orientation");
    // Two rows for each container, upright and turned, since each may keep its orientation and
    // preview in a different place.
    for (const auto &[container, name] :
         {std::pair{RawContainer::Raf, "RAF"}, std::pair{RawContainer::Rw2, "RW2"},
          std::pair{RawContainer::Orf, "ORF"}}) {
        QTest::addRow("%s", name) << container << 1;
        QTest::addRow("%s held grip up", name) << container << 6;
    }
}

// Each maker's own place for the preview: found, upright, dated, and read
// without the sensor data.
void TestRawPreview::otherCamerasContainers()
{
    QFETCH(RawContainer, container);
    QFETCH(int, orientation);
    RawFixture fixture;
    fixture.previewSize = QSize(160, 80);
    fixture.orientation = orientation;
    fixture.markCorner = true;
    fixture.padTo = 8 << 20;
    const QByteArray bytes = makeVendorRaw(container, fixture);
    QVERIFY(bytes.size() >= 8 << 20);
    // All three kinds get the same name and ending, so the reader has to tell them apart by their
    // bytes.
    const QString path = write("P1000001.RAW", bytes);
    const RawPreview preview = readRawPreview(QFile::encodeName(path), QSize(160, 160));
    QCOMPARE(preview.picture.size(), orientation == 6 ? QSize(80, 160) : QSize(160, 80));
    // The blue quarter: top left as stored, top right once turned grip up.
    const QPointF marked = orientation == 6 ? QPointF(0.75, 0.25) : QPointF(0.25, 0.25);
    QVERIFY(near(at(preview.picture, marked.x(), marked.y()), fixture.cornerColour));
    // The quarter diagonally opposite the blue one: (0.75, 0.75) as stored, (0.25, 0.75) once
    // turned. It must be plain, so a picture that is blue all over would fail.
    QVERIFY(near(at(preview.picture, 1 - marked.x(), 0.75), fixture.colour));
    QCOMPARE(preview.captured, fixture.dateTimeOriginal);
    // Under 1 MiB out of at least 8, so the padding that stands for sensor data can't have been
    // read through.
    QVERIFY2(preview.bytesRead < 1 << 20, qPrintable(QString::number(preview.bytesRead)));
}

// Runs with a QCoreApplication only: QImage needs no display, so the tests can run on a machine
// without one. The include after it brings in the code moc generates for Q_OBJECT, needed because
// the class is declared in a source file.
QTEST_GUILESS_MAIN(TestRawPreview)
#include "tst_rawpreview.moc"
