/*
 * Draws the same strokes twice, once with QPainter's antialiased lines and once through
 * SteepStrokes, and compares the two images channel by channel. Strokes are first collected with
 * add() and reach the image in a single draw(), which also empties the collection; the second test
 * checks that. Both images start from the same opaque background, so a difference can come from
 * the strokes alone.
 */
#include "datalog/SteepStrokes.h"

#include <QLineF>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <vector>

// Lets the vector serve as a test data column; it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<QLineF>)

namespace {

const QSize kSize(120, 100);
const QColor kColor(QStringLiteral("#59C3FF"));

QImage blank()
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x22, 0x26));
    return image;
}

// The strokes as the painter draws them: antialiased flat-capped lines.
QImage painted(const std::vector<QLineF> &strokes, double width, const QRect &clip)
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(clip);
    painter.setPen(QPen(kColor, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(strokes.data(), int(strokes.size()));
    return image;
}

QImage rasterised(const std::vector<QLineF> &strokes, double width, const QRect &clip)
{
    QImage image = blank();
    QPainter painter(&image);
    // No antialiasing hint is set here, so the soft edges have to come from SteepStrokes itself.
    painter.setClipRect(clip);
    SteepStrokes steep(image.size());
    for (const QLineF &stroke : strokes) {
        // One refused stroke gives up the whole image; the null result tells the test that its
        // data does not suit the class.
        if (!SteepStrokes::takes(stroke.p1(), stroke.p2()))
            return QImage();
        steep.add(stroke.p1(), stroke.p2(), width);
    }
    steep.draw(painter, kColor);
    return image;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

class SteepStrokesTest : public QObject
{
    Q_OBJECT

private slots:
    // Steep strokes come out as the painter's own antialiased lines would:
    // upright or leaning, at whole and fractional positions, at one and two
    // device pixels per item pixel, overlapping, cut by the image's edges
    // and by the painter's clip.
    void paintAsAntialiasedLines_data()
    {
        QTest::addColumn<std::vector<QLineF>>("strokes");
        QTest::addColumn<double>("width");
        QTest::addColumn<QRect>("clip");
        const QRect whole(QPoint(0, 0), kSize);
        // At 1.5 wide the stroke covers x 9.55 to 11.05: 45 % of column 9, all of column 10 and 5
        // % of column 11.
        QTest::newRow("upright, between pixels")
            << std::vector<QLineF>{QLineF(10.3, 5, 10.3, 60)} << 1.5 << whole;
        // Columns 19 and 20 are covered by 75 % each; row 5 is half covered and row 40 a quarter.
        QTest::newRow("upright, on a pixel edge, ends inside rows")
            << std::vector<QLineF>{QLineF(20, 5.5, 20, 40.25)} << 1.5 << whole;
        QTest::newRow("leaning right")
            << std::vector<QLineF>{QLineF(30.2, 2, 31.1, 70)} << 1.5 << whole;
        QTest::newRow("leaning left, drawn upward")
            << std::vector<QLineF>{QLineF(50.7, 80, 49.9, 3)} << 1.5 << whole;
        QTest::newRow("twice as wide") << std::vector<QLineF>{QLineF(60.4, 10, 60.9, 90)} << 3.0 << whole;
        QTest::newRow("a dense zigzag over a few columns")
            << std::vector<QLineF>{QLineF(70.1, 10, 70.6, 90), QLineF(70.6, 90, 71.2, 12), QLineF(71.2, 12, 71.9, 88),
                                   QLineF(71.9, 88, 72.3, 30), QLineF(72.3, 30, 72.8, 95)}
            << 1.5 << whole;
        QTest::newRow("past the image's edges")
            << std::vector<QLineF>{QLineF(0.2, -20, 0.4, 130), QLineF(119.6, -5, 119.7, 150)} << 1.5 << whole;
        // The clip starts at x 42. The first stroke ends at 41.25 and must vanish; the second,
        // from 43.5 on, shows in rows 20 to 69.
        QTest::newRow("under a clip")
            << std::vector<QLineF>{QLineF(40.5, 0, 40.5, 100), QLineF(44.25, 0, 44.6, 100)} << 1.5
            << QRect(42, 20, 30, 50);
    }
    void paintAsAntialiasedLines()
    {
        QFETCH(std::vector<QLineF>, strokes);
        QFETCH(double, width);
        QFETCH(QRect, clip);
        const QImage expected = painted(strokes, width, clip);
        const QImage actual = rasterised(strokes, width, clip);
        // Checked before comparing, because a null image has no pixels to loop over and would
        // yield a difference of 0.
        QVERIFY2(!actual.isNull(), "a stroke was not steep enough to be taken");
        // Guards against a case in which both ways draw nothing and so agree.
        QVERIFY(expected != blank());
        const int difference = largestDifference(actual, expected);
        // A few steps of rounding, more where the painter rounds each of
        // several overlapping blends.
        QVERIFY2(difference <= 8, qPrintable(QStringLiteral("largest difference %1").arg(difference)));
    }

    // Each draw shows only the strokes added since the one before.
    void drawStartsAnew()
    {
        QImage image = blank();
        QPainter painter(&image);
        SteepStrokes steep(image.size());
        steep.add(QPointF(10.5, 5), QPointF(10.5, 60), 1.5);
        steep.draw(painter, kColor);
        const QImage once = image.copy();
        // Nothing was added, so nothing may change. Were the first stroke still held, its
        // quarter-covered columns 9 and 11 would be blended a second time and come out stronger,
        // which the comparison of whole images notices.
        steep.draw(painter, kColor);
        QCOMPARE(image, once);
        steep.add(QPointF(30.5, 5), QPointF(30.5, 60), 1.5);
        steep.draw(painter, kColor);
        QCOMPARE(image.pixel(10, 30), once.pixel(10, 30));
        QVERIFY(image.pixel(30, 30) != once.pixel(30, 30));
    }
};

QTEST_MAIN(SteepStrokesTest)
#include "tst_steepstrokes.moc"
