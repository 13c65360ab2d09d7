// SPDX-License-Identifier: GPL-3.0-or-later
#include "makernotes.h"
#include "posixfiles.h"
#include "rawfixture.h"
#include "shotnote.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Tests the reading of a camera's maker note and the shot origin drawn from it: raw alone, raw
// with a second picture, or unknown. Real notes are carried into a built raw file or read from a
// real CR3, and Exiv2 reads the same bytes first as an independent witness. The tests go through
// three entries: readShotNote with a callback over bytes in memory, readShotNoteOf with an open
// descriptor, and readShotOrigin with a folder descriptor, a name and an earlier identity. Several
// tests also cap the bytes asked for, so reading a whole file to find the note counts as a
// failure.
Q_DECLARE_METATYPE(ShotOrigin)

namespace
{

QString dataFile(const QString &name)
{
    // QFINDTESTDATA gives an empty string when the file is not found, so a missing sample shows up
    // in the callers as an empty path or empty bytes.
    return QFINDTESTDATA("data/" + name);
}

// What Exiv2 reads of a file's record mode or quality, to hold ours against.
QByteArray exiv2Value(const QByteArray &bytes, const QByteArray &ourKey)
{
    // Up to two Exiv2 keys are tried in order, the first present winning. Sony's quality may sit
    // in either of two groups; an unlisted key leaves both null and yields an empty value.
    const char *keys[2] = {nullptr, nullptr};
    if (ourKey == "Canon.RecordMode")
        keys[0] = "Exif.CanonCs.RecordMode";
    else if (ourKey == "Sony.Quality")
        keys[0] = "Exif.Sony1.Quality", keys[1] = "Exif.Sony2.Quality";
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()),
                                               long(bytes.size()));
        image->readMetadata();
        for (const char *key : keys) {
            if (!key)
                continue;
            const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
            if (it != image->exifData().end())
                return QByteArray::fromStdString(it->value().toString());
        }
    } catch (const std::exception &) {
    }
    // Bytes Exiv2 cannot parse and a tag that is absent both end here. The empty result then
    // differs from the expected number, so the caller's comparison fails instead of an exception
    // ending the run.
    return {};
}

ShotNote noteOf(const QByteArray &bytes, qint64 *read = nullptr)
{
    qint64 got = 0;
    const ShotNote note = readShotNote(
        [&](qint64 at, qint64 length) {
            // Counts what was asked for, not what was returned: mid() clips at the end of the
            // bytes, so a request reaching past the end still counts in full.
            got += length;
            return bytes.mid(at, length);
        },
        bytes.size());
    if (read)
        *read = got;
    return note;
}

} // namespace

class TestShotNote : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so files made
    // for one row are not there for the next.
    void init();
    void realCamerasNotes_data();
    void realCamerasNotes();
    void canonCr3_data();
    void canonCr3();
    void onlyTheFileLookedAt_data();
    void onlyTheFileLookedAt();
    void aReadThatFailsTellsNothing();
    void everyCutIsSafe();

private:
    // Replaced by init(); dropping the old QTemporaryDir deletes its folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestShotNote::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestShotNote::realCamerasNotes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("key"); // ours, where the maker's note is read; else empty
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<ShotOrigin>("origin");
    const auto rawOnly = ShotOrigin::RawOnly, withJpg = ShotOrigin::WithJpg,
               unknown = ShotOrigin::Unknown;
    // The number means something only together with its key: 6 is RawOnly under the Canon key but
    // WithJpg under the Sony one.
    const QByteArray canon("Canon.RecordMode"), sony("Sony.Quality");
    QTest::newRow("Canon EOS 70D, CR2")
        << "Canon_Sigma_18_35_F18_DC_HSM_firmware_2xx.exv" << canon << QByteArray("6") << rawOnly;
    QTest::newRow("Canon EOS 6D, CR2") << "exiv2-g45.exv" << canon << QByteArray("6") << rawOnly;
    QTest::newRow("Canon EOS 6D, CR2+JPEG")
        << "TamronSP15-30mmF2.8DiVCUSDA012.exv" << canon << QByteArray("7") << withJpg;
    QTest::newRow("Canon EOS 5DS R, CR2+JPEG")
        << "Sigma_28mm_F1.4_DG_HSM_A_for_EOS.exv" << canon << QByteArray("7") << withJpg;
    QTest::newRow("Canon EOS 5D Mark IV, CR2+JPEG")
        << "Sigma_35mm_F1.4_DG_HSM_A_for_EOS.exv" << canon << QByteArray("7") << withJpg;
    QTest::newRow("Canon EOS R5, CR3+HIF")
        << "Canon-R5-HIF.exv" << canon << QByteArray("15") << withJpg;
    QTest::newRow("Canon IXUS 185, JPEG") << "IMG_0246.exv" << canon << QByteArray("1") << unknown;
    QTest::newRow("Sony ILCE-6000, RAW + JPEG")
        << "exiv2-bug1153Aa.exv" << sony << QByteArray("6") << withJpg;
    QTest::newRow("Sony ILCE-1, RAW + JPEG/HEIF")
        << "Sony-ILCE-1-HIF.exv" << sony << QByteArray("6") << withJpg;
    QTest::newRow("Sony SLT-A77V, Fine")
        << "exiv2-bug1145a.exv" << sony << QByteArray("2") << unknown;
    // Makers whose notes do not tell: whatever they say, the file is handled as any.
    QTest::newRow("Nikon Z 6, RAW") << "CH0_0174.exv" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Nikon D850, RAW") << "_DSC8437.exv" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Nikon D750, RAW")
        << "exiv2-pr1105.exv" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Nikon D810, RAW")
        << "exiv2-bug1014_2.exv" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Pentax K100D, RAW")
        << "RAW_PENTAX_K100.exv" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Pentax *ist DL JPG saying RAW")
        << "exiv2-bug884a.jpg" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Panasonic DMC-FT4, High")
        << "exiv2-bug825a.exv" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Olympus C8080WZ")
        << "exiv2-olympus-c8080wz.jpg" << QByteArray() << QByteArray() << unknown;
    QTest::newRow("Fujifilm X-T3, NORMAL")
        << "FujiTagsDRangeAutoRating1.jpg" << QByteArray() << QByteArray() << unknown;
}

void TestShotNote::realCamerasNotes()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(ShotOrigin, origin);
    const QString sourcePath = dataFile(source);
    QVERIFY2(!sourcePath.isEmpty(), qPrintable(source));
    RawFixture fixture;
    fixture.padTo = 4 << 20; // sensor data that must never be read
    const QByteArray raw = carryMakerNote(makeRawWithPreview(fixture), sourcePath);
    QVERIFY2(!raw.isEmpty(), "Exiv2 could not carry the note");
    // Checked before our own reader runs, so a note lost while building the file is not mistaken
    // for a reading error. Rows with an empty key skip this and only have their make, origin and
    // byte count checked.
    if (!key.isEmpty())
        QCOMPARE(exiv2Value(raw, key), value); // the note is really in our RAW file

    const QString path = m_dir->filePath(QStringLiteral("IMG_0001.CR2"));
    writeAll(path, raw);
    const UniqueFd fd(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.isOpen());
    qint64 read = 0;
    // The total size is passed beside the descriptor, and read comes back with the count held
    // against the limit below: 65536 of at least 4194304 bytes, one part in 64.
    const ShotNote note = readShotNoteOf(fd.get(), raw.size(), &read);
    QVERIFY(!note.make.isEmpty()); // the camera's make read from our RAW file
    if (!key.isEmpty())
        QCOMPARE(note.values, (QList<NoteValue>{{key, value}}));
    QCOMPARE(shotOrigin(note), origin);
    // The directories only: some kilobytes of a 4 MB file.
    QVERIFY2(read <= 64 * 1024, qPrintable(QString::number(read)));
}

void TestShotNote::canonCr3_data()
{
    QTest::addColumn<int>("mode"); // -1: as the camera wrote it
    QTest::addColumn<ShotOrigin>("origin");
    QTest::newRow("EOS R6 as shot: CR3 alone") << -1 << ShotOrigin::RawOnly;
    QTest::newRow("CR3+JPEG") << 13 << ShotOrigin::WithJpg;
    QTest::newRow("CR3+HIF") << 15 << ShotOrigin::WithJpg;
    QTest::newRow("an unknown mode") << 99 << ShotOrigin::Unknown;
}

void TestShotNote::canonCr3()
{
    QFETCH(int, mode);
    QFETCH(ShotOrigin, origin);
    QByteArray cr3 = readAll(dataFile(QStringLiteral("Canon-R6-pruned.CR3")));
    // A missing sample would give far fewer bytes, so the test stops here rather than going on
    // with nothing.
    QVERIFY(cr3.size() > 100000);
    if (mode >= 0)
        cr3 = withCanonRecordMode(cr3, quint16(mode));
    QVERIFY(!cr3.isEmpty());
    // With mode -1 the bytes are untouched and Exiv2 must find the 12 the camera wrote; otherwise
    // it must find the number just put in, such as 13, which proves the change landed in the right
    // field.
    QCOMPARE(exiv2Value(cr3, "Canon.RecordMode"), QByteArray::number(mode < 0 ? 12 : mode));
    qint64 read = 0;
    const ShotNote note = noteOf(cr3, &read);
    QCOMPARE(note.make, QByteArray("Canon"));
    QCOMPARE(shotOrigin(note), origin);
    QVERIFY2(read <= 16 * 1024, qPrintable(QString::number(read)));
}

void TestShotNote::onlyTheFileLookedAt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ShotOrigin>("origin");
    QTest::addColumn<bool>("unreadable"); // Unknown says nothing of the file
    QTest::newRow("the file looked at") << "file" << ShotOrigin::RawOnly << false;
    // Unknown here is an answer, not a failure to read, hence false in the last column; the rows
    // below expect the same origin but with the failure reported.
    QTest::newRow("a link to it: another file's note") << "link" << ShotOrigin::Unknown << false;
    QTest::newRow("rewritten since the look") << "rewritten" << ShotOrigin::Unknown << true;
    // Opening a FIFO for reading normally blocks until a writer appears. None does here, so a
    // reader that waited would hang the test.
    QTest::newRow("a FIFO in its place, never waited on") << "fifo" << ShotOrigin::Unknown << true;
    QTest::newRow("a folder in its place") << "folder" << ShotOrigin::Unknown << true;
    QTest::newRow("gone") << "gone" << ShotOrigin::Unknown << true;
}

void TestShotNote::onlyTheFileLookedAt()
{
    QFETCH(QString, kind);
    QFETCH(ShotOrigin, origin);
    QFETCH(bool, unreadable);
    const QByteArray folder = QFile::encodeName(m_dir->path());
    const QByteArray cr3 = readAll(dataFile(QStringLiteral("Canon-R6-pruned.CR3")));
    writeAll(m_dir->filePath(QStringLiteral("real.CR3")), cr3);
    const QByteArray name = "IMG_0001.CR3";
    const QByteArray path = folder + '/' + name;
    if (kind == "link") {
        // The target is relative, so it resolves inside the link's own folder, where real.CR3 was
        // written above.
        QCOMPARE(symlink("real.CR3", path.constData()), 0);
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
    } else if (kind == "folder") {
        QCOMPARE(mkdir(path.constData(), 0700), 0);
    } else if (kind != "gone") {
        writeAll(QFile::decodeName(path), cr3);
    }
    struct stat st;
    FileIdentity looked;
    // lstat describes the link itself, not the file it points to. For "gone" it fails and looked
    // keeps its default value.
    if (lstat(path.constData(), &st) == 0)
        looked = identityOf(st);
    if (kind == "rewritten") {
        // The same bytes written again, a second later.
        writeAll(QFile::decodeName(path), cr3);
        // st still holds the time of the first write, since lstat ran before the rewrite. Both
        // writes could fall within one tick of the file system's clock, so the time is set by
        // hand: 100.7 s becomes 101.0 s, which is later whatever the fraction was.
        const struct timespec later[2] = {{st.st_mtim.tv_sec + 1, 0}, {st.st_mtim.tv_sec + 1, 0}};
        QCOMPARE(utimensat(AT_FDCWD, path.constData(), later, 0), 0);
    }
    const UniqueFd dir(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(dir.isOpen());
    bool couldNotRead = false;
    QCOMPARE(readShotOrigin(dir.get(), name, looked, nullptr, &couldNotRead), origin);
    QCOMPARE(couldNotRead, unreadable);
}

void TestShotNote::aReadThatFailsTellsNothing()
{
    // A card that fails under the note: no origin from zeros or half a note.
    const QByteArray cr3 = readAll(dataFile(QStringLiteral("Canon-R6-pruned.CR3")));
    qint64 needed = 0;
    QCOMPARE(shotOrigin(noteOf(cr3, &needed)), ShotOrigin::RawOnly);
    QVERIFY(needed < 4096); // of the bytes asked for: the boxes and directories only
    for (qint64 failAt = 0; failAt < cr3.size(); failAt += 512) {
        bool failed = false;
        const ShotNote note = readShotNote(
            [&](qint64 at, qint64 length) {
                // Serves bytes only below failAt, while the full size is still reported, so a
                // short answer means a failed read and not the end of the file. With failAt 512, a
                // request for 100 bytes at 500 gets 12, and one at 600 gets none because the
                // negative difference is raised to 0.
                return cr3.mid(at, qBound<qint64>(0, failAt - at, length));
            },
            cr3.size(), &failed);
        // Either outcome is allowed, as a failure beyond the last byte needed goes unnoticed. What
        // may not happen is a partial note: a failed read leaves no values, and one not reported
        // as failed must give the full answer.
        if (failed) {
            QCOMPARE(note.values.size(), 0);
            QCOMPARE(shotOrigin(note), ShotOrigin::Unknown);
        } else {
            QCOMPARE(shotOrigin(note), ShotOrigin::RawOnly);
        }
    }
}

void TestShotNote::everyCutIsSafe()
{
    // A file cut short anywhere (a copy that stopped): no crash, and never
    // an origin but the one the whole file has.
    RawFixture fixture;
    const QByteArray raw =
        carryMakerNote(makeRawWithPreview(fixture), dataFile(QStringLiteral("exiv2-g45.exv")));
    QVERIFY(!raw.isEmpty());
    const QByteArray cr3 = readAll(dataFile(QStringLiteral("Canon-R6-pruned.CR3")));
    for (const QByteArray &whole : {raw, cr3.left(64 * 1024)}) {
        int told = 0;
        // Here the reader is told the shortened length as the size, unlike in the test above. The
        // odd step of 37 lets cuts land on both even and odd offsets, so also in the middle of
        // multi-byte fields.
        for (qsizetype length = 0; length <= whole.size(); length += 37) {
            const ShotOrigin origin = shotOrigin(noteOf(whole.left(length)));
            QVERIFY(origin == ShotOrigin::Unknown || origin == ShotOrigin::RawOnly);
            told += origin == ShotOrigin::RawOnly ? 1 : 0;
        }
        // Without this, a reader that answered Unknown to everything would pass the loop.
        QVERIFY(told > 0);
    }
}

// Starts a QCoreApplication only, so the tests run without a display. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestShotNote)
#include "tst_shotnote.moc"
