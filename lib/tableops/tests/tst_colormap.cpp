/*
 * Checks the path from colour map text to a drawn colour: parsing lines into stops, loading the
 * built-in maps, easing a position and blending between stops. The parse tests go through a helper
 * that flattens the parser's result into a list, so a refused text and an empty list look the same
 * to them. The easing and gradient tests are table driven, and the gradient ones take the Classic
 * map as their reference. Some tests pin exact names, stop counts and file bytes, so a change to
 * the map resources has to be matched here.
 */
#include "tableops/Colormap.h"

#include "TestSupport.h"

#include <QTest>

#include <cmath>

using namespace vl::tableops;

// Lets QFETCH and addColumn carry the type inside a QVariant. The macro specialises a Qt template,
// so it has to stand outside any namespace and ahead of the first use.
Q_DECLARE_METATYPE(vl::tableops::ColormapEasing)
Q_DECLARE_METATYPE(vl::tableops::ColormapStop)

namespace {

QList<ColormapStop> stops(const QByteArray &bytes)
{
    // The result is tested before it is dereferenced, as the parser can return nothing. QList is
    // used so that the rows can compare and print the stops.
    const auto parsed = parseColormap(bytes);
    return parsed ? QList<ColormapStop>(parsed->begin(), parsed->end()) : QList<ColormapStop>{};
}

} // namespace

namespace vl::tableops {
char *toString(const ColormapStop &stop)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3)").arg(stop.red).arg(stop.green).arg(stop.blue));
}
} // namespace vl::tableops

class TestColormap : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<ColormapStop>>("expected");
        QTest::newRow("commas without blanks") << QByteArray("10,20,30") << QList<ColormapStop>{{10, 20, 30}};
        // A fourth number is ignored, and the carriage return left by a CRLF line end counts as
        // white space.
        QTest::newRow("four numbers, blanks around") << QByteArray("  5 6 7 8 \r") << QList<ColormapStop>{{5, 6, 7}};
        // Whole numbers outside 0 to 255 are pulled to the nearest bound, so 300 becomes 255 and
        // -4 becomes 0.
        QTest::newRow("clamped") << QByteArray("300 -4 12") << QList<ColormapStop>{{255, 0, 12}};
        QTest::newRow("mixed separators and tabs") << QByteArray("\t1 ,\t2,, 3") << QList<ColormapStop>{{1, 2, 3}};
        QTest::newRow("hash comment") << QByteArray("# 1 2 3") << QList<ColormapStop>{};
        QTest::newRow("semicolon comment") << QByteArray("; 1 2 3") << QList<ColormapStop>{};
        QTest::newRow("two numbers") << QByteArray("1 2") << QList<ColormapStop>{};
        QTest::newRow("letter third") << QByteArray("1 2 x") << QList<ColormapStop>{};
        // One bad number drops the whole line; 3.5 is not cut down to 3.
        QTest::newRow("decimal point") << QByteArray("1 2 3.5") << QList<ColormapStop>{};
        QTest::newRow("hex prefix") << QByteArray("0x10 2 3") << QList<ColormapStop>{};
        // 4294967296 is 2 to the power 32, which would wrap to 0 in 32 bits. The line is dropped,
        // not clamped as 300 is.
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296 2 3") << QList<ColormapStop>{};
        QTest::newRow("signed") << QByteArray("+7 -0 9") << QList<ColormapStop>{{7, 0, 9}};
    }

    void parse()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<ColormapStop>, expected);
        QCOMPARE(stops(line), expected);
    }

    void parseSkipsBadLinesAmongGood()
    {
        QCOMPARE(stops("# head\n\n1 2 3\n1 2\n4 5 6\n"), (QList<ColormapStop>{{1, 2, 3}, {4, 5, 6}}));
    }

    void resourceMapsInOrder()
    {
        const std::vector<Colormap> maps = loadColormaps();
        QStringList names;
        for (const Colormap &map : maps)
            names << map.name;
        // Classic comes first and the rest follow in case-sensitive order, which is why COLDFIRE
        // stands before Cold Neon: a capital O sorts before a small o. Later checks use positions
        // in this list, so a new map shifts the indexes 5 and 13 below.
        const QStringList expected{"Classic", "Abyssal", "Afterburner", "Aurora Circuit", "Blueprint", "COLDFIRE",
                                   "Cold Neon", "Cold Steel", "Cryo Flow", "Cryo Reactor", "Dark Plasma",
                                   "Deep Current", "Deep Velocity", "FENK", "Frostbite", "Graveyard Shift",
                                   "Hyper Blueprint", "InfraBlue", "Ion Storm", "Midnight Pulse", "Neon Tide",
                                   "Night Racer", "Obsidian", "Overclocked", "Plasma Drift", "Signal Noise",
                                   "Subspace", "Synthetic Sky", "Ultraviolet", "Void Gradient", "Voltage Drop",
                                   "Warp Field"};
        // QCOMPARE leaves the slot on failure, so the indexing below is reached only when all 32
        // maps are there.
        QCOMPARE(names, expected);
        const QList<int> counts{4, 8, 8, 11, 9, 255, 8, 8, 11, 8, 8, 8, 11, 11, 9, 9, 11, 9, 11, 11, 11, 8, 10, 8,
                                11, 9, 8, 8, 9, 11, 9, 8};
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(int(maps[i].stops.size()), counts[i]);
        const Colormap &fenk = maps[13];
        QCOMPARE(fenk.stops.front(), (ColormapStop{0, 0, 139}));
        QCOMPARE(fenk.stops[6], (ColormapStop{80, 200, 255}));
        QCOMPARE(fenk.stops.back(), (ColormapStop{128, 0, 128}));
        QCOMPARE(maps[5].stops.front(), (ColormapStop{0, 172, 252}));
        QCOMPARE(maps[5].stops.back(), (ColormapStop{252, 252, 252}));
    }

    void fenkFileLayout()
    {
        QFile file(QStringLiteral(":/heatmaps/FENK.map"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Numbers are right-aligned to three characters, so a line takes 11 characters and a line
        // feed, and 24 bytes cover the first two lines. The file is opened without text mode,
        // which keeps the line ends as stored.
        QCOMPARE(file.readAll().left(24), QByteArray("  0   0 139\n  0  50 180\n"));
    }

    void ease_data()
    {
        QTest::addColumn<ColormapEasing>("kind");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("linear") << ColormapEasing::Linear << 0.25 << 0.25;
        QTest::newRow("logarithmic") << ColormapEasing::Logarithmic << 1.0 << 1.0;
        // The curve is (10^t - 1) / 9, which runs from 0 to 1; at 0.5 it gives about 0.24.
        QTest::newRow("exponential half") << ColormapEasing::Exponential << 0.5 << (std::sqrt(10.0) - 1) / 9;
        QTest::newRow("sine half") << ColormapEasing::Sine << 0.5 << 0.5;
        QTest::newRow("cosine start") << ColormapEasing::Cosine << 0.0 << 1.0;
        QTest::newRow("cosine end") << ColormapEasing::Cosine << 1.0 << 0.0;
        QTest::newRow("sine in end") << ColormapEasing::SineIn << 1.0 << 1.0;
        QTest::newRow("sine out half") << ColormapEasing::SineOut << 0.5 << std::sin(M_PI / 4);
        QTest::newRow("quadratic") << ColormapEasing::Quadratic << 0.5 << 0.25;
        QTest::newRow("square root") << ColormapEasing::SquareRoot << 0.25 << 0.5;
        QTest::newRow("clamped below") << ColormapEasing::Linear << -3.0 << 0.0;
        QTest::newRow("clamped above") << ColormapEasing::Quadratic << 4.0 << 1.0;
    }

    void ease()
    {
        QFETCH(ColormapEasing, kind);
        QFETCH(double, t);
        QFETCH(double, value);
        // QCOMPARE on doubles allows a relative error, which leaves no room at all around 0.
        // Adding 1 to both sides makes it an absolute tolerance of about 1e-12, enough for a
        // cosine that misses 0 by a rounding error. The full name is needed because this slot
        // hides the free function.
        QCOMPARE(vl::tableops::ease(kind, t) + 1, value + 1);
    }

    void easingNames()
    {
        QCOMPARE(easingFromName(QStringLiteral("SineOut")), ColormapEasing::SineOut);
        QCOMPARE(easingFromName(QStringLiteral("Linear")), ColormapEasing::Linear);
        // Names match by exact case, and a name that is not known, the empty one included, falls
        // back to Quadratic.
        QCOMPARE(easingFromName(QStringLiteral("linear")), ColormapEasing::Quadratic);
        QCOMPARE(easingFromName(QString()), ColormapEasing::Quadratic);
    }

    void gradient_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<ColormapStop>("colour");
        // Four stops leave three gaps, so 0.5 lands at 0.5 * 3 = 1.5, midway between the second
        // and third. Red going from 0 to 255 is 127.5 there, and the expected 127 shows that the
        // fraction is cut off.
        QTest::newRow("halfway between green and yellow") << 0.5 << ColormapStop{127, 255, 0};
        QTest::newRow("start") << 0.0 << ColormapStop{51, 153, 255};
        QTest::newRow("end exactly") << 1.0 << ColormapStop{255, 0, 0};
        QTest::newRow("NaN is the start") << std::nan("") << ColormapStop{51, 153, 255};
        QTest::newRow("beyond the end") << 7.0 << ColormapStop{255, 0, 0};
    }

    void gradient()
    {
        QFETCH(double, t);
        QFETCH(ColormapStop, colour);
        QCOMPARE(colormapColor(classicColormap(), t), colour);
    }

    void degenerateMaps()
    {
        // A map without stops gives mid grey, and a map with one stop gives that stop at any
        // position, as there is no gap to blend across.
        QCOMPARE(colormapColor(Colormap{}, 0.3), (ColormapStop{128, 128, 128}));
        QCOMPARE(colormapColor(Colormap{QStringLiteral("one"), {{1, 2, 3}}}, 0.9), (ColormapStop{1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TestColormap)
#include "tst_colormap.moc"
