// SPDX-License-Identifier: GPL-3.0-or-later
#include "readablecolour.h"
#include "testfiles.h"
#include "windowfixture.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>

// The window's coloured texts as they are drawn, on the palettes of the
// themes a desktop may have: each must read at 4.5:1 from its pixels, and
// keep its hue where the palette leaves room for it.
class TestColours : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { setUpWindowTest(); }
    void cleanup();
    void textsReadOnEveryPalette_data();
    void textsReadOnEveryPalette();
    void disabledCaptionKeepsTheStyle();
    void listsFollowThePalette();

private:
    QPalette m_light;
};

namespace
{

QPalette themePalette(QColor window, QColor text, QColor base, QColor disabledText)
{
    QPalette palette(text, window, window.lighter(130), window.darker(130), window.darker(110),
                     text, text, base, window);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

QPalette paletteNamed(const QString &name, const QPalette &light)
{
    if (name == "dark")
        return themePalette(QColor(53, 53, 53), Qt::white, QColor(35, 35, 35),
                            QColor(127, 127, 127));
    if (name == "high contrast black")
        return themePalette(Qt::black, Qt::yellow, Qt::black, QColor(0, 160, 0));
    if (name == "high contrast white")
        return themePalette(Qt::white, Qt::black, Qt::white, QColor(96, 96, 96));
    if (name == "mid grey")
        return themePalette(QColor(128, 128, 128), Qt::black, QColor(140, 140, 140),
                            QColor(70, 70, 70));
    return light;
}

Rgb rgb(QRgb pixel)
{
    return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

// What a text is drawn in and on, from its pixels. A button's face may be
// drawn in a gradient from top to bottom: each row's background is its
// commonest colour. The ink, among the colours of some pixels at least (the
// glyphs' cores, not a stray pixel of their antialiased edges), is the one
// that stands out most from its rows; its contrast, the least over them.
struct Drawn {
    Rgb ink;
    Rgb background; // of the row where it stands out least
    double contrast = 1;
};

Drawn drawnColours(const QImage &image)
{
    QList<Rgb> rows;
    for (int y = 0; y < image.height(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
        QRgb commonest = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(commonest))
                commonest = it.key();
        rows.append(rgb(commonest));
    }
    struct Ink {
        int count = 0;
        double contrast = 21; // the least, over the rows it is in
        Rgb background;
    };
    QHash<QRgb, Ink> inks;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000;
            Ink &ink = inks[pixel];
            ++ink.count;
            const double contrast = contrastRatio(rgb(pixel), rows[y]);
            if (contrast < ink.contrast) {
                ink.contrast = contrast;
                ink.background = rows[y];
            }
        }
    }
    Drawn drawn;
    for (auto it = inks.cbegin(); it != inks.cend(); ++it) {
        if (it.value().count >= 8 && it.value().contrast > drawn.contrast)
            drawn = {rgb(it.key()), it.value().background, it.value().contrast};
    }
    return drawn;
}

QByteArray described(const Rgb &colour)
{
    return QByteArray::number(colour.red) + "," + QByteArray::number(colour.green) + "," +
           QByteArray::number(colour.blue);
}

} // namespace

void TestColours::initTestCase()
{
    // Fusion draws with the palette it is given, as the desktops' own styles do.
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    QVERIFY(QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) == 0);
    m_light = QApplication::style()->standardPalette();
}

void TestColours::cleanup()
{
    tearDownWindowTest();
    QApplication::setPalette(m_light);
}

void TestColours::textsReadOnEveryPalette_data()
{
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("hue"); // the hue it keeps; -1: the palette's own text colour
    const double blue = 240, red = 0, green = 120;
    for (const char *palette :
         {"light", "dark", "high contrast black", "high contrast white", "mid grey"}) {
        const bool grey = QByteArray(palette) == "mid grey";
        QTest::addRow("%s, scan caption", palette) << palette << "Button1" << blue;
        QTest::addRow("%s, removal caption", palette) << palette << "Button2" << blue;
        // On mid grey only a red or green near black would read.
        QTest::addRow("%s, scan status", palette) << palette << "scan" << (grey ? -1 : red);
        QTest::addRow("%s, removal status", palette) << palette << "removal" << (grey ? -1 : green);
    }
}

void TestColours::textsReadOnEveryPalette()
{
    QFETCH(QString, palette);
    QFETCH(QString, text);
    QFETCH(double, hue);
    const QPalette shownOn = paletteNamed(palette, m_light);
    // The window starts on another palette, and this one comes as a desktop's
    // theme is switched: the colours follow it.
    QApplication::setPalette(palette == "light" ? paletteNamed("dark", m_light) : m_light);
    QVERIFY(QDir().mkpath(m_shoot + "/RAW"));
    writeAll(m_shoot + "/a.JPG", "jpg");
    writeAll(m_shoot + "/RAW/a.CR2", "kept");
    writeAll(m_shoot + "/RAW/b.CR2", "orphan");
    writeAll(m_ini, "[Setting]\npath1=" + QFile::encodeName(m_shoot) + "\nFileType1=CR2\n");
    openForm();
    scan();
    QCOMPARE(pending(), QStringList{"b.CR2"});
    if (text == "removal") {
        removeNow();
        QVERIFY(QFile::exists(trashFilesPath() + "/b.CR2"));
    }
    QApplication::setPalette(shownOn);
    // The window hears of a new application palette by a posted event.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_form->palette().color(QPalette::Window), shownOn.color(QPalette::Window));

    // No focus ring over a caption.
    memo()->setFocus();
    QWidget *control =
        text.startsWith("Button") ? child<QWidget>(qPrintable(text)) : child<QWidget>("Label1");
    QVERIFY(control->isEnabled());
    QImage image = control->grab().toImage();
    if (text.startsWith("Button")) {
        // Inside the button's frame.
        const qreal scale = image.devicePixelRatio();
        const QRect inner = control->rect().adjusted(6, 6, -6, -6);
        image = image.copy(QRect(inner.topLeft() * scale, inner.size() * scale));
    }
    const Drawn drawn = drawnColours(image);
    const QByteArray seen = described(drawn.ink) + " on " + described(drawn.background) + " at " +
                            QByteArray::number(drawn.contrast, 'f', 2);
    QVERIFY2(drawn.contrast >= 4.5, seen);
    if (hue < 0) {
        const QPalette::ColorRole role =
            text.startsWith("Button") ? QPalette::ButtonText : QPalette::WindowText;
        const QColor own = shownOn.color(QPalette::Active, role);
        QVERIFY2(drawn.ink == (Rgb{own.red(), own.green(), own.blue()}), seen);
        return;
    }
    const double off = qAbs(hueOf(drawn.ink) - hue);
    QVERIFY2(chromaOf(drawn.ink) >= 0.25 && qMin(off, 360 - off) <= 10, seen);
}

void TestColours::disabledCaptionKeepsTheStyle()
{
    QApplication::setPalette(paletteNamed("dark", m_light));
    openForm();
    auto *button = child<QPushButton>("Button2");
    QVERIFY(!button->isEnabled());
    QApplication::setPalette(m_light);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(button->palette().color(QPalette::Disabled, QPalette::ButtonText),
             m_light.color(QPalette::Disabled, QPalette::ButtonText));
    QVERIFY(button->palette().color(QPalette::Active, QPalette::ButtonText) !=
            m_light.color(QPalette::Active, QPalette::ButtonText));
}

void TestColours::listsFollowThePalette()
{
    openForm();
    const QPalette dark = paletteNamed("dark", m_light);
    QApplication::setPalette(dark);
    QCoreApplication::sendPostedEvents();
    // The lists have style sheets of their own (their focus frames).
    for (const char *name : {"DirectoryListBox1", "FileListBox1", "Memo_del"}) {
        const QImage image = child<QWidget>(name)->grab().toImage();
        const QColor inside = image.pixelColor(image.width() / 2, image.height() - 8);
        QVERIFY2(inside == dark.color(QPalette::Base), name);
    }
}

QTEST_MAIN(TestColours)
#include "tst_colours.moc"
