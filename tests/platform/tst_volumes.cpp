// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cstdlib>

// The labels of the cards, as udev's links name them.
class TestVolumes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with labelsFromLinkNames by the _data suffix and runs that test once
    // per row, so the two names must change together.
    void labelsFromLinkNames_data();
    void labelsFromLinkNames();
    void labelsOfTheDevices();
};

void TestVolumes::labelsFromLinkNames_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("label");
    QTest::newRow("as it is") << QByteArray("EOS_DIGITAL") << "EOS_DIGITAL";
    QTest::newRow("a blank") << QByteArray("EOS\\x20DIGITAL") << "EOS DIGITAL";
    QTest::newRow("a slash") << QByteArray("A\\x2fB") << "A/B";
    QTest::newRow("upper-case hex") << QByteArray("A\\x2FB") << "A/B";
    // Three escapes make one character, so the bytes have to be gathered before they are read as
    // UTF-8.
    QTest::newRow("UTF-8, byte by byte") << QByteArray("\\xe5\\x8d\\xa1") << "卡";
    // The escape decodes to a control character, which is then written back as an escape with
    // upper-case digits: x0a goes in, x0A comes out.
    QTest::newRow("a line break shows escaped") << QByteArray("A\\x0aB") << "A\\x0AB";
    QTest::newRow("a byte that is no UTF-8 shows escaped") << QByteArray("A\\xffB") << "A\\xFFB";
    // A backslash that starts no valid escape is doubled, which keeps it apart from the escapes
    // the decoder writes itself.
    QTest::newRow("not an escape") << QByteArray("A\\xZZ") << "A\\\\xZZ";
    QTest::newRow("cut short at the end") << QByteArray("A\\x2") << "A\\\\x2";
}

void TestVolumes::labelsFromLinkNames()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, label);
    QCOMPARE(labelFromLinkName(link), label);
}

// A folder of links as udev makes /dev/disk/by-label: each device's label,
// decoded, by the device the link leads to.
void TestVolumes::labelsOfTheDevices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const char *device : {"sdb1", "sdc1"}) {
        QFile file(dir.path() + "/" + device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkpath("by-label"));
    // A relative target counts from the folder of the link, so this one leads to sdb1 beside
    // by-label. The next link is absolute, and both forms must resolve.
    QVERIFY(QFile::link("../sdb1", dir.path() + "/by-label/EOS\\x20DIGITAL"));
    QVERIFY(QFile::link(dir.path() + "/sdc1", dir.path() + "/by-label/NIKON"));
    const auto labels = deviceLabels(folder + "/by-label");
    char real[PATH_MAX];
    // The keys are compared as resolved paths, because the temporary folder may itself be reached
    // through a link.
    QVERIFY(realpath(folder.constData(), real));
    const QByteArray devices(real);
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.value(devices + "/sdb1"), QString("EOS DIGITAL"));
    QCOMPARE(labels.value(devices + "/sdc1"), QString("NIKON"));

    // And the mount table's cards take them.
    const QByteArray table = "90 22 8:17 / /media/me/EOS\\040DIGITAL rw - vfat " + devices +
                             "/sdb1 rw\n91 22 8:33 / /media/me/X rw - vfat /dev/sdz1 rw\n";
    // The second row's device, /dev/sdz1, has no entry in the labels, so its volume is expected
    // with an empty label.
    const QList<Volume> volumes = volumesFromMountInfo(table, labels);
    QCOMPARE(volumes.size(), 2);
    QCOMPARE(volumes[0].mountPoint, QString("/media/me/EOS DIGITAL"));
    QCOMPARE(volumes[0].label, QString("EOS DIGITAL"));
    QCOMPARE(volumes[1].label, QString());
    QVERIFY(deviceLabels(folder + "/none").isEmpty());
}

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
