// The 3-D surface's projection, picking and painting helpers, and the two
// painted layers drawn into images.

#include "editors/SurfaceCrosshair.h"
#include "editors/SurfacePlot.h"
#include "editors/SurfaceProjection.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

SurfaceGrid grid(int rows, int cols, std::vector<double> z)
{
    SurfaceGrid g;
    g.rows = rows;
    g.cols = cols;
    g.zMin = *std::min_element(z.begin(), z.end());
    g.zMax = *std::max_element(z.begin(), z.end());
    g.z = std::move(z);
    return g;
}

QVariantMap rampRecord()
{
    return {{"rows", 2},          {"cols", 3},         {"z", QVariantList{0, 1, 2, 3, 4, 5}},
            {"zMin", 0},          {"zMax", 5},         {"x", QVariantList{500, 1000, 1500}},
            {"y", QVariantList{10, 20}}, {"zDigits", 1}, {"legend", QVariantList{"#000000", "#808080", "#FFFFFF"}},
            {"selected", QVariantList{1}}, {"cursor", 4}, {"edited", QVariantList{2}}};
}

// A 4 x 4 table whose z range stays 0 to 100 whatever one cell holds.
QVariantMap squareRecord(int editedCell, double value)
{
    QVariantList z;
    for (int i = 0; i < 16; ++i)
        z << (i == editedCell ? value : 10.0 + i);
    return {{"rows", 4}, {"cols", 4}, {"z", z}, {"zMin", 0}, {"zMax", 100},
            {"x", QVariantList{500, 1000, 1500, 2000}}, {"y", QVariantList{10, 20, 30, 40}}, {"zDigits", 1},
            {"legend", QVariantList{"#000000", "#FFFFFF"}}};
}

// A crosshair that counts its paints.
class CountingCrosshair : public SurfaceCrosshair
{
public:
    void paint(QPainter *painter) override
    {
        ++paints;
        SurfaceCrosshair::paint(painter);
    }
    int paints = 0;
};

// Pixels of an image that differ from its first pixel.
int changedPixels(const QImage &image)
{
    int changed = 0;
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            changed += image.pixel(x, y) != background;
    }
    return changed;
}

// The largest difference of any channel of any pixel of two images of one size.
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

// The plot's picture at its size.
QImage painted(SurfacePlot &plot)
{
    QImage image(plot.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    plot.paint(&painter);
    return image;
}

} // namespace

class SurfaceProjectionTest : public QObject
{
    Q_OBJECT

private slots:
    void heights_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("zMin");
        QTest::addColumn<double>("zMax");
        QTest::addColumn<double>("expected");
        QTest::newRow("flat table floats mid-box") << 5.0 << 5.0 << 5.0 << 0.325;
        QTest::newRow("minimum on the floor") << 2.0 << 2.0 << 6.0 << 0.0;
        QTest::newRow("maximum at the lid") << 6.0 << 2.0 << 6.0 << 0.65;
    }
    void heights()
    {
        QFETCH(double, value);
        QFETCH(double, zMin);
        QFETCH(double, zMax);
        QFETCH(double, expected);
        QCOMPARE(SurfaceProjection::heightOf(value, zMin, zMax), expected);
    }

    void cameraCentreAndDrag()
    {
        const ScreenPoint centre = SurfaceProjection::cameraPoint(0, 0.325, 0, 0.75, 0.5);
        QCOMPARE(centre.x + 1, 1.0);
        QCOMPARE(centre.y + 1, 1.0);
        QCOMPARE(centre.depth + 1, 1.0);
        // An empty view fits at scale 1; zoom 10 then gives scale 10. A flat
        // table drags by its value.
        const SurfaceProjection flat(0, 0, 0, 0, 10);
        QCOMPARE(flat.scale(), 10.0);
        QCOMPARE(flat.valuePerPixel(-4, -4), 4 / 6.5);
    }

    void interpolation_data()
    {
        QTest::addColumn<double>("row");
        QTest::addColumn<double>("col");
        QTest::addColumn<double>("expected");
        QTest::newRow("bilinear middle") << 0.5 << 0.5 << 2.0;
        QTest::newRow("positions beyond the edge held") << 5.0 << 9.0 << 5.0;
        QTest::newRow("grid point") << 1.0 << 1.0 << 4.0;
    }
    void interpolation()
    {
        QFETCH(double, row);
        QFETCH(double, col);
        QFETCH(double, expected);
        QCOMPARE(grid(2, 3, {0, 1, 2, 3, 4, 5}).interpolated(row, col), expected);
    }

    void validity_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("values");
        QTest::addColumn<bool>("valid");
        QTest::newRow("2 x 2") << 2 << 2 << 4 << true;
        QTest::newRow("a single row is no surface") << 1 << 4 << 4 << false;
        QTest::newRow("fewer values than points") << 3 << 3 << 8 << false;
    }
    void validity()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, values);
        QFETCH(bool, valid);
        QCOMPARE(grid(rows, cols, std::vector<double>(size_t(values), 1.0)).isValid(), valid);
    }

    // Two points at the same distance: the lower index wins; a box with no
    // point gives an empty list; nothing is picked without a surface.
    void picking()
    {
        const SurfaceGrid flat = grid(2, 2, {1, 1, 1, 1});
        const SurfaceProjection projection(800, 600, 0, 0.5, 1);
        const ScreenPoint a = projection.project(flat, 0, 0, 1);
        const ScreenPoint b = projection.project(flat, 0, 1, 1);
        QCOMPARE(projection.pick(flat, (a.x + b.x) / 2, (a.y + b.y) / 2, 1000), 0);
        QCOMPARE(projection.pick(flat, b.x + 2, b.y, 28), 1);
        QCOMPARE(projection.pick(flat, b.x + 40, b.y, 28), -1);
        QCOMPARE(projection.pick(SurfaceGrid(), 0, 0, 28), -1);
        QVERIFY(projection.pointsInRect(flat, 0, 0, 1, 1).isEmpty());
        QCOMPARE(projection.pointsInRect(flat, 0, 0, 800, 600), QList<int>({0, 1, 2, 3}));
    }

    void ticks_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("single tick of a flat table") << 5.0 << 5.0 << QList<double>{5};
        QTest::newRow("ticks on round steps") << 0.0 << 100.0 << QList<double>{0, 20, 40, 60, 80, 100};
        QTest::newRow("ticks start above the minimum") << 13.0 << 57.0 << QList<double>{20, 30, 40, 50};
    }
    void ticks()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QList<double>, expected);
        const std::vector<double> ticks = SurfacePlot::niceTicks(min, max, 5);
        QCOMPARE(QList<double>(ticks.begin(), ticks.end()), expected);
    }

    void subdivisions_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("2 x 2 table in 3 x 3 sub-quads") << 2 << 3;
        QTest::newRow("16 x 16 table in 2 x 2") << 16 << 2;
        QTest::newRow("32 x 32 table undivided") << 32 << 1;
    }
    void subdivisions()
    {
        QFETCH(int, size);
        QFETCH(int, expected);
        QCOMPARE(SurfacePlot::subdivisions(size, size), expected);
    }

    void legendColors_data()
    {
        QTest::addColumn<QStringList>("legend");
        QTest::addColumn<double>("zMin");
        QTest::addColumn<double>("zMax");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flat table in the first legend colour") << QStringList{"#000001", "#000002"} << 5.0 << 5.0
                                                               << 5.0 << "#000001";
        QTest::newRow("legend colour by position") << QStringList{"#000000", "#808080", "#ffffff"} << 0.0 << 5.0
                                                   << 2.5 << "#808080";
        QTest::newRow("beyond the range held") << QStringList{"#000000", "#808080", "#ffffff"} << 0.0 << 5.0 << 9.0
                                               << "#ffffff";
        QTest::newRow("no legend is grey") << QStringList{} << 0.0 << 1.0 << 0.5 << "#808080";
    }
    void legendColors()
    {
        QFETCH(QStringList, legend);
        QFETCH(double, zMin);
        QFETCH(double, zMax);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QList<QColor> colors;
        for (const QString &name : legend)
            colors.append(QColor(name));
        QCOMPARE(SurfacePlot::legendColor(colors, zMin, zMax, value).name(), expected);
    }

    // The plot paints its surface or, without one, its hint; the crosshair
    // paints only while the live point is shown, over the plot's surface.
    void paintsIntoImages()
    {
        SurfacePlot plot;
        plot.setSize({400, 300});
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            plot.paint(&painter);
        }
        const int hint = changedPixels(image);
        QVERIFY(hint > 0);

        plot.setSurface(rampRecord());
        QVERIFY(plot.valid());
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            plot.paint(&painter);
        }
        QVERIFY(changedPixels(image) > 10 * hint);
        const QVariantList cursor = plot.project(1, 1, 4);
        QCOMPARE(cursor.size(), 3);
        QCOMPARE(plot.pick(cursor[0].toDouble(), cursor[1].toDouble(), 5), 4);

        SurfaceCrosshair crosshair;
        crosshair.setSize({400, 300});
        crosshair.setPlot(&plot);
        crosshair.setTraceRow(0.5);
        crosshair.setTraceCol(1.5);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            crosshair.paint(&painter);
        }
        QCOMPARE(changedPixels(image), 0);
        crosshair.setTraceVisible(true);
        crosshair.setTrail({QVariantMap{{"row", 1}, {"col", 1}, {"age", 0.5}},
                            QVariantMap{{"row", 1.5}, {"col", 2.5}, {"age", 0}}});
        {
            QPainter painter(&image);
            crosshair.paint(&painter);
        }
        QVERIFY(changedPixels(image) > 100);
    }

    // An edit repaints the crosshair only when it moves one of the lines
    // through the live point; an edit elsewhere leaves the crosshair be.
    void crosshairRepaintsOnlyWhenItsLinesMove()
    {
        QQuickWindow window;
        window.resize(400, 300);
        SurfacePlot plot(window.contentItem());
        plot.setSize({400, 300});
        plot.setSurface(squareRecord(-1, 0));
        CountingCrosshair crosshair;
        crosshair.setParentItem(window.contentItem());
        crosshair.setSize({400, 300});
        crosshair.setPlot(&plot);
        crosshair.setTraceRow(0.5); // between rows 0 and 1
        crosshair.setTraceCol(0.5); // between columns 0 and 1
        crosshair.setTraceVisible(true);
        window.show();
        QTRY_VERIFY(crosshair.paints > 0);
        QTest::qWait(50);
        const int painted = crosshair.paints;

        plot.setSurface(squareRecord(15, 60)); // row 3, column 3: on neither line
        QTest::qWait(100);
        QCOMPARE(crosshair.paints, painted);

        plot.setSurface(squareRecord(2, 60)); // row 0, column 2: under the line along row 0.5
        QTRY_COMPARE(crosshair.paints, painted + 1);
    }

    // A 16 x 16 table at the opening camera: values on all three axes and
    // both names are painted, and no two of them overlap, not even where
    // the axes meet at the front corner.
    void axisLabelsKeepApart()
    {
        QVariantList z;
        QVariantList x;
        QVariantList y;
        for (int i = 0; i < 16; ++i) {
            x << 500 + 500 * i;
            y << 20 + 15 * i;
        }
        for (int i = 0; i < 256; ++i)
            z << 40 + (i % 16) * 3 + (i / 16) * 2;
        SurfacePlot plot;
        plot.setSize({640, 420});
        plot.setXName(QStringLiteral("RPM"));
        plot.setYName(QStringLiteral("Load"));
        plot.setSurface(QVariantMap{{"rows", 16}, {"cols", 16}, {"z", z}, {"zMin", 40}, {"zMax", 115}, {"x", x},
                                    {"y", y}, {"zDigits", 0}, {"xDigits", 0}, {"yDigits", 0}});
        QVERIFY(plot.valid());
        const std::vector<SurfacePlot::AxisLabel> labels = plot.axisLabels();
        QStringList texts;
        for (size_t i = 0; i < labels.size(); ++i) {
            texts << labels[i].text;
            for (size_t j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!labels[i].rect.intersects(labels[j].rect),
                         qPrintable(labels[i].text + QStringLiteral(" over ") + labels[j].text));
        }
        QVERIFY2(texts.contains(QStringLiteral("RPM")) && texts.contains(QStringLiteral("Load")),
                 qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("8000")) && texts.contains(QStringLiteral("245")),
                 qPrintable(texts.join('|')));
        QVERIFY2(labels.size() >= 14, qPrintable(texts.join('|')));
    }

    // The box painted for one frame is reused only while nothing it shows
    // has changed: a plot changed after painting paints the same picture as
    // a new plot set up that way at once.
    void boxFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("yaw") << "yaw";
        QTest::newRow("pitch") << "pitch";
        QTest::newRow("zoom") << "zoom";
        QTest::newRow("size") << "size";
        QTest::newRow("value range") << "range";
        QTest::newRow("grid shape") << "shape";
        QTest::newRow("values only") << "values";
    }
    void boxFollowsChanges()
    {
        QFETCH(QString, change);
        auto apply = [&](SurfacePlot &plot) {
            QVariantMap record = rampRecord();
            if (change == "yaw")
                plot.setYaw(2.2);
            else if (change == "pitch")
                plot.setPitch(1.1);
            else if (change == "zoom")
                plot.setZoom(1.6);
            else if (change == "size")
                plot.setSize({360, 320});
            else if (change == "range")
                record.insert({{"z", QVariantList{0, 1, 2, 3, 4, 7}}, {"zMax", 7}});
            else if (change == "shape")
                record.insert({{"rows", 3}, {"cols", 2}, {"x", QVariantList{500, 1000}}, {"y", QVariantList{10, 20, 30}}});
            else
                record.insert("z", QVariantList{0, 3, 2, 1, 4, 5});
            plot.setSurface(record);
        };
        SurfacePlot changed;
        changed.setSize({400, 300});
        changed.setSurface(rampRecord());
        const QImage before = painted(changed);
        apply(changed);

        SurfacePlot fresh;
        fresh.setSize({400, 300});
        apply(fresh);
        const QImage expected = painted(fresh);
        QCOMPARE(painted(changed), expected);
        QVERIFY(expected != before);
    }

    // An edit repaints the surface only around the changed points; the
    // picture is still the one a new plot paints for the edited table, for
    // tables with and without subdivided cells, whatever moved and wherever
    // it was before.
    void editPaintsAsANewPlot_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("edit");
        for (const int size : {32, 5}) {
            const QByteArray table = QByteArray::number(size) + " x " + QByteArray::number(size) + ": ";
            QTest::newRow(table + "one value") << size << "" << "one";
            QTest::newRow(table + "a corner value") << size << "" << "corner";
            QTest::newRow(table + "two far apart") << size << "" << "two";
            QTest::newRow(table + "a peak that passes its neighbours") << size << "" << "peak";
            QTest::newRow(table + "a peak brought back") << size << "peak" << "";
            QTest::newRow(table + "marks only") << size << "" << "marks";
            QTest::newRow(table + "nothing") << size << "" << "";
        }
    }
    void editPaintsAsANewPlot()
    {
        QFETCH(int, size);
        QFETCH(QString, from);
        QFETCH(QString, edit);
        auto record = [size](const QString &edit) {
            QVariantList z;
            QVariantList axis;
            for (int i = 0; i < size; ++i)
                axis << 500 + 250 * i;
            for (int r = 0; r < size; ++r) {
                for (int c = 0; c < size; ++c)
                    z << 40 + 30 * std::sin(r / 6.0) * std::cos(c / 7.0) + r + c;
            }
            QVariantList edited{size + 1};
            QVariantList raised{2 * size + 2};
            const int middle = (size / 2) * size + size / 2;
            if (edit == "one")
                z[middle] = z[middle].toDouble() + 3;
            else if (edit == "corner")
                z[size * size - 1] = z[size * size - 1].toDouble() - 4;
            else if (edit == "two") {
                z[1] = z[1].toDouble() + 2;
                z[size * size - 2] = z[size * size - 2].toDouble() + 2;
            } else if (edit == "peak")
                z[middle] = 100.0;
            else if (edit == "marks") {
                edited = {middle};
                raised = {middle + 1, 0};
            }
            QVariantList legend;
            for (int i = 0; i < 16; ++i)
                legend << QColor::fromHsvF(0.66 * (1 - i / 15.0), 0.9, 0.9).name();
            return QVariantMap{{"rows", size}, {"cols", size}, {"z", z}, {"zMin", 20}, {"zMax", 120}, {"x", axis},
                               {"y", axis}, {"legend", legend}, {"edited", edited}, {"raised", raised},
                               {"selected", QVariantList{3}}, {"cursor", 4}};
        };
        SurfacePlot changed;
        changed.setSize({420, 320});
        changed.setSurface(record(from));
        const QImage before = painted(changed);
        changed.setSurface(record(edit));

        SurfacePlot fresh;
        fresh.setSize({420, 320});
        fresh.setSurface(record(edit));
        const QImage expected = painted(fresh);
        // A gradient cut by the edge of the area painted anew may round
        // one step otherwise in a pixel or two.
        const QImage actual = painted(changed);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(largestDifference(actual, expected) <= 2);
        QCOMPARE(expected == before, edit == from);
    }
};

QTEST_MAIN(SurfaceProjectionTest)
#include "tst_surfaceprojection.moc"
