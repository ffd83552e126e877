// The showcase film's timetable and the frames it composes: which scene a
// frame falls in, how long the film waits before a frame, and what the
// caption band and the window area of a frame hold.

#include "selftest/shell/ShowcaseFrames.h"

#include <QColor>
#include <QTest>

class ShowcaseFramesTest : public QObject
{
    Q_OBJECT

private:
    static QColor pixel(const QImage &image, int x, int y) { return QColor(image.pixel(x, y)); }

    // Whether any pixel of the area is near the colour.
    static bool holdsColour(const QImage &image, const QRect &area, const QColor &colour)
    {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor found = pixel(image, x, y);
                if (qAbs(found.red() - colour.red()) < 24 && qAbs(found.green() - colour.green()) < 24
                    && qAbs(found.blue() - colour.blue()) < 24)
                    return true;
            }
        }
        return false;
    }

private slots:
    void scenes_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("scene");
        QTest::addColumn<QString>("title");
        const QStringList titles{"Calibration with live data in view", "Make precise map changes",
                                 "Smart tuning follows the engine",    "Inspect the shape in 3D",
                                 "Tuning views from your ECU",         "Refine curves. Keep an undo path.",
                                 "Review the run, channel by channel"};
        // The first and last frame of every scene.
        const int firsts[] = {0, 168, 360, 576, 768, 960, 1104};
        const int lasts[] = {167, 359, 575, 767, 959, 1103, 1295};
        for (int scene = 0; scene < 7; ++scene) {
            QTest::addRow("scene %d first", scene) << firsts[scene] << scene << titles.at(scene);
            QTest::addRow("scene %d last", scene) << lasts[scene] << scene << titles.at(scene);
        }
    }
    void scenes()
    {
        QFETCH(int, frame);
        QFETCH(int, scene);
        QFETCH(QString, title);
        QCOMPARE(showcase::sceneOfFrame(frame), scene);
        QCOMPARE(showcase::sceneTitle(scene), title);
    }

    void sceneTitleOutsideTheFilm()
    {
        QVERIFY(showcase::sceneTitle(-1).isEmpty());
        QVERIFY(showcase::sceneTitle(7).isEmpty());
    }

    void frameWait_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<qint64>("filmMs");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("first frame at once") << 0 << qint64(0) << qint64(1);
        QTest::newRow("due time rounds down") << 1 << qint64(0) << qint64(41);
        QTest::newRow("on time") << 24 << qint64(600) << qint64(400);
        QTest::newRow("due now") << 48 << qint64(2000) << qint64(1);
        QTest::newRow("behind catches up") << 48 << qint64(2500) << qint64(1);
        QTest::newRow("last frame") << 1295 << qint64(53000) << qint64(958);
    }
    void frameWait()
    {
        QFETCH(int, frame);
        QFETCH(qint64, filmMs);
        QFETCH(qint64, waitMs);
        QCOMPARE(showcase::frameWaitMs(frame, filmMs), waitMs);
    }

    void sampleFrames()
    {
        QCOMPARE(showcase::sampleFrameSecond(120), 5);
        QCOMPARE(showcase::sampleFrameSecond(504), 21);
        QCOMPARE(showcase::sampleFrameSecond(864), 36);
        for (int frame : {0, 119, 121, 505, 1295})
            QCOMPARE(showcase::sampleFrameSecond(frame), -1);
    }

    // The frame is the film's size, its bytes run blue, green, red, alpha
    // with no padding, and a window of any size fills the area under the
    // caption band.
    void frameLayout()
    {
        QImage window(800, 410, QImage::Format_ARGB32);
        window.fill(QColor(0, 200, 0));
        const QImage frame = showcase::composeFrame(window, 600, QStringLiteral("1.2.3"));
        QCOMPARE(frame.size(), QSize(1600, 900));
        QCOMPARE(frame.sizeInBytes(), showcase::kFrameBytes);
        QCOMPARE(frame.bytesPerLine(), 1600 * 4);
        const uchar *first = frame.constScanLine(500);
        QCOMPARE(int(first[0]), 0);   // blue
        QCOMPARE(int(first[1]), 200); // green
        QCOMPARE(int(first[2]), 0);   // red
        QCOMPARE(int(first[3]), 255); // alpha
        for (const QPoint corner : {QPoint(0, 80), QPoint(1599, 80), QPoint(0, 899), QPoint(1599, 899)})
            QCOMPARE(pixel(frame, corner.x(), corner.y()), QColor(0, 200, 0));
        // The band above it: the background colour where nothing is drawn.
        QCOMPARE(pixel(frame, 1590, 5), QColor(QStringLiteral("#0a0b0d")));
        QCOMPARE(pixel(frame, 400, 70), QColor(QStringLiteral("#0a0b0d")));
        // The product name in the accent colour, the version line in grey
        // and the scene's title in white, each where the band puts it.
        QVERIFY(holdsColour(frame, QRect(28, 5, 200, 32), QColor(QStringLiteral("#ff492e"))));
        QVERIFY(holdsColour(frame, QRect(29, 44, 300, 18), QColor(QStringLiteral("#a8b1bc"))));
        QVERIFY(holdsColour(frame, QRect(470, 0, 1098, 74), QColor(QStringLiteral("#eef1f4"))));
        QVERIFY(!holdsColour(frame, QRect(470, 0, 500, 74), QColor(QStringLiteral("#eef1f4"))));
    }

    // The progress bar grows with film time: nothing at the first frame,
    // half the width at 27 s, all but about a pixel at the last frame.
    void progressBar_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("lastLit");
        QTest::newRow("first frame") << 0 << -1;
        QTest::newRow("half way") << 648 << 799;
        QTest::newRow("last frame") << 1295 << 1598;
    }
    void progressBar()
    {
        QFETCH(int, frame);
        QFETCH(int, lastLit);
        QImage window(1600, 820, QImage::Format_ARGB32);
        window.fill(Qt::black);
        const QImage image = showcase::composeFrame(window, frame, QStringLiteral("1.2.3"));
        const QColor accent(QStringLiteral("#ff492e"));
        const QColor background(QStringLiteral("#0a0b0d"));
        for (int y = 77; y < 80; ++y) {
            if (lastLit >= 0) {
                QCOMPARE(pixel(image, 0, y), accent);
                QCOMPARE(pixel(image, lastLit, y), accent);
            }
            QCOMPARE(pixel(image, lastLit + 1, y), background);
        }
        QCOMPARE(pixel(image, 0, 76), background);
    }
};

QTEST_MAIN(ShowcaseFramesTest)
#include "tst_showcaseframes.moc"
