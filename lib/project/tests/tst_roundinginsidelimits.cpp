// A write is held to the field's limits first and then rounded to a step
// of its storage; where the nearest step reads past a limit (255 over steps
// of 4 rounds to 256), the nearest step inside the limits is stored (252),
// and the limit that held the number is told with its bound. Where no step
// lies inside (limits closer than one step), the nearest is kept and told
// as lying outside. An import and a restore, which clear the limits, keep
// the nearest step as before.
//
// A seeded run writes random numbers to such fields and compares each with
// a model that looks through every number the storage holds.

#include "ProjectFixture.h"

#include "TestSeeds.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace vl::project;

class RoundingInsideLimitsTest : public QObject
{
    Q_OBJECT

    ProjectFixture m_project;

    ProjectManager &manager() { return m_project.manager(); }
    void createProject() { m_project.create("Rounding", "rounding-past-limits.ini"); }
    QByteArray pageHex(int offset, int size) { return m_project.pageBytes(offset, size).toHex(); }

private slots:
    void theStoredNumberReadsInsideTheLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("offset"); // -1: a PC variable, no bytes
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("note");
        // Steps of 4 under a maximum of 255.
        QTest::newRow("past the maximum") << "quarterCount" << 0 << 300.0 << 252.0 << 0 << QByteArray("3f")
                                          << "quarterCount: 300 is above its maximum 255; 252 kept.";
        QTest::newRow("the maximum itself") << "quarterCount" << 0 << 255.0 << 252.0 << 0 << QByteArray("3f") << "";
        QTest::newRow("a tie rounding past the maximum")
            << "quarterCount" << 0 << 254.0 << 252.0 << 0 << QByteArray("3f") << "";
        QTest::newRow("inside") << "quarterCount" << 0 << 100.0 << 100.0 << 0 << QByteArray("19") << "";
        QTest::newRow("below the minimum") << "quarterCount" << 0 << 1.0 << 4.0 << 0 << QByteArray("01")
                                           << "quarterCount: 1 is below its minimum 4; 4 kept.";
        // Steps of 0.1 in two bytes, limits in hundredths shown with two digits.
        QTest::newRow("tenths past the maximum") << "tenths" << 0 << 30.0 << 254 * 0.1 << 1 << QByteArray("fe00")
                                                 << "tenths: 30 is above its maximum 25.47; 25.40 kept.";
        QTest::newRow("tenths past the minimum") << "tenths" << 0 << 0.1 << 0.3 << 1 << QByteArray("0300")
                                                 << "tenths: 0.1 is below its minimum 0.25; 0.30 kept.";
        // A translate of -40: raw 141 would read 101.
        QTest::newRow("translated, past the maximum") << "offsetTemp" << 0 << 200.0 << 100.0 << 3 << QByteArray("8c")
                                                      << "offsetTemp: 200 is above its maximum 100.6; 100.0 kept.";
        QTest::newRow("translated, past the minimum") << "offsetTemp" << 0 << -50.0 << -37.0 << 3 << QByteArray("03")
                                                      << "offsetTemp: -50 is below its minimum -37.5; -37.0 kept.";
        // A negative scale: a higher raw number reads lower.
        QTest::newRow("negative scale, past the maximum") << "halfSteps" << 0 << 20.0 << 10.0 << 4 << QByteArray("ec")
                                                          << "halfSteps: 20 is above its maximum 10.3; 10.0 kept.";
        QTest::newRow("negative scale, past the minimum")
            << "halfSteps" << 0 << -20.0 << -10.0 << 4 << QByteArray("14")
            << "halfSteps: -20 is below its minimum -10.3; -10.0 kept.";
        // Three steps of 0.1 read 0.30000000000000004: the limit, not past it.
        QTest::newRow("a limit the arithmetic misses by a hair")
            << "noisyTenth" << 0 << 1.0 << 3 * 0.1 << 5 << QByteArray("03")
            << "noisyTenth: 1 is above its maximum 0.3; 0.3 kept.";
        // The nearest single to 0.1 lies above it; the one below is kept.
        QTest::newRow("a single past the maximum")
            << "floatTenth" << 0 << 1.0 << double(std::nextafter(0.1f, 0.0f)) << 8 << QByteArray("cccccc3d")
            << "floatTenth: 1 is above its maximum 0.100; 0.100 kept.";
        QTest::newRow("a single at the maximum")
            << "floatTenth" << 0 << 0.1 << double(std::nextafter(0.1f, 0.0f)) << 8 << QByteArray("cccccc3d") << "";
        // No step of 4 lies within 253 … 255: the nearest is kept and told.
        QTest::newRow("no step inside, rounding up")
            << "narrow" << 0 << 254.0 << 256.0 << 6 << QByteArray("40")
            << "narrow: 254 is stored as 256, above its maximum 255, as its storage holds no number within its "
               "limits.";
        QTest::newRow("no step inside, held at the maximum")
            << "narrow" << 0 << 300.0 << 256.0 << 6 << QByteArray("40")
            << "narrow: 300 is stored as 256, above its maximum 255, as its storage holds no number within its "
               "limits.";
        QTest::newRow("no step inside, held at the minimum")
            << "narrow" << 0 << 200.0 << 252.0 << 6 << QByteArray("3f")
            << "narrow: 200 is stored as 252, below its minimum 253, as its storage holds no number within its "
               "limits.";
        // The storage, not the limit, holds a number past 255.
        QTest::newRow("the storage range") << "wideCount" << 0 << 280.0 << 255.0 << 16 << QByteArray("ff")
                                           << "wideCount: 280 is above its storage maximum 255; 255 kept.";
        QTest::newRow("a cell") << "quarterCells" << 2 << 300.0 << 252.0 << 14 << QByteArray("3f")
                                << "quarterCells: 300 is above its maximum 255; 252 kept.";
        QTest::newRow("a PC variable") << "pcQuarter" << 0 << 300.0 << 252.0 << -1 << QByteArray()
                                       << "pcQuarter: 300 is above its maximum 255; 252 kept.";
    }

    // The library's write, the number it says a write would store and the
    // one quantize gives agree, and the bytes sent are the bytes stored.
    void theStoredNumberReadsInsideTheLimits()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(double, asked);
        QFETCH(double, stored);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, note);
        createProject();
        const vl::tune::TuneLookup::FieldEntry entry = manager().findField(name);
        QVERIFY(entry.field);
        QCOMPARE(manager().quantize(*entry.field, asked), stored);
        QCOMPARE(manager().valueAfterWrite(*entry.field, entry.page, index, asked), stored);
        manager().setValue(name, index, asked);
        QCOMPARE(manager().value(name, index), stored);
        QCOMPARE(manager().limitNote(), note);
        if (offset < 0)
            return;
        const int size = int(bytes.size() / 2);
        QCOMPARE(pageHex(offset, size), bytes);
        QCOMPARE(m_project.writes.size(), size_t(1));
        QCOMPARE(m_project.writes.front().offset, offset);
        QCOMPARE(m_project.writes.front().bytes.toHex(), bytes);
    }

    // A whole table in one edit group, and a batch of checked edits.
    void groupsAndBatchesRoundInside()
    {
        createProject();
        manager().beginEditGroup();
        for (int i = 0; i < 4; ++i)
            manager().setValue("quarterCells", i, 300);
        manager().endEditGroup();
        QCOMPARE(pageHex(12, 4), QByteArray("3f3f3f3f"));
        QCOMPARE(manager().limitNote(), QStringLiteral("quarterCells: 300 is above its maximum 255; 252 kept in 4 cells."));

        std::vector<FieldEdit> results;
        const QString error =
            manager().applyFieldEdits({FieldEdit{"quarterCount", 0, manager().value("quarterCount", 0), 255},
                                       FieldEdit{"tenths", 0, manager().value("tenths", 0), 25.47}},
                                      true, &results, false);
        QCOMPARE(error, QString());
        QCOMPARE(manager().value("quarterCount", 0), 252.0);
        QCOMPARE(manager().value("tenths", 0), 254 * 0.1);
        QCOMPARE(pageHex(0, 3), QByteArray("3ffe00"));
    }

    // Without the limits (an import, an Undo or Redo) the nearest step is
    // stored, as the file or the step holds it.
    void withoutTheLimitsTheNearestStepStays()
    {
        createProject();
        manager().enforceLimits = false;
        manager().beginEditGroup();
        manager().setValue("quarterCount", 0, 300);
        manager().endEditGroup();
        manager().enforceLimits = true;
        QCOMPARE(manager().value("quarterCount", 0), 300.0);
        {
            const ProjectManager::Restoring restoring(manager());
            manager().setValue("quarterCount", 0, 256);
        }
        QCOMPARE(manager().value("quarterCount", 0), 256.0);
        QCOMPARE(pageHex(0, 1), QByteArray("40"));
    }

    void aSeededRunMatchesTheModel_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 29u, 157u, 2027u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    // Random numbers around the limits of fields of many steps, scales and
    // translates; the model finds the stored number among every number the
    // storage holds: the nearest step (ties to even) where it reads inside
    // the limits, else the one inside nearest to what the limits let
    // through, else the nearest step.
    void aSeededRunMatchesTheModel()
    {
        QFETCH(quint32, seed);
        createProject();
        struct Model {
            const char *name;
            int index;
            double rawLow;
            double rawHigh;
        };
        const Model models[] = {{"quarterCount", 0, 0, 255}, {"tenths", 0, 0, 65535}, {"offsetTemp", 0, 0, 255},
                                {"halfSteps", 0, -128, 127}, {"noisyTenth", 0, 0, 255}, {"narrow", 0, 0, 255},
                                {"quarterCells", 3, 0, 255}, {"wideCount", 0, 0, 255}};
        QRandomGenerator random(seed);
        QStringList steps;
        for (int n = 0; n < 80; ++n) {
            const Model &model = models[random.bounded(int(std::size(models)))];
            const vl::ini::IniField &f = m_project.field(QString::fromLatin1(model.name));
            const double low = f.Min;
            const double high = f.Max;
            const double span = high - low;
            const double asked = low - span * 0.25 + span * 1.5 * random.generateDouble();
            steps.append(QStringLiteral("%1[%2] = %3").arg(QLatin1String(model.name)).arg(model.index).arg(asked, 0, 'g', 17));
            const double limited = std::min(std::max(asked, low), high);
            const double raw = limited / f.Scale - f.Translate;
            const auto reading = [&](double r) { return (r + f.Translate) * f.Scale; };
            const auto inside = [&](double r) {
                const double slack = std::abs(f.Scale) * 1e-9;
                return reading(r) <= high + slack && reading(r) >= low - slack;
            };
            double nearest = std::min(std::max(std::nearbyint(raw), model.rawLow), model.rawHigh);
            std::optional<double> best;
            if (inside(nearest)) {
                best = nearest;
            } else {
                for (double r = model.rawLow; r <= model.rawHigh; ++r) {
                    if (inside(r) && (!best || std::abs(reading(r) - limited) < std::abs(reading(*best) - limited)))
                        best = r;
                }
            }
            const double expected = reading(best.value_or(nearest));
            const bool told = limited != asked || nearest != std::nearbyint(raw) || !best;
            manager().setValue(QString::fromLatin1(model.name), model.index, asked);
            const double stored = manager().value(QString::fromLatin1(model.name), model.index);
            const bool saidSo = !manager().limitNote().isEmpty();
            if (stored != expected || told != saidSo) {
                qWarning("seed %u, steps:\n  %s\nnote: %s", seed, qPrintable(steps.join("\n  ")),
                         qPrintable(manager().limitNote()));
                QCOMPARE(stored, expected);
                QCOMPARE(saidSo, told);
            }
        }
    }
};

QTEST_GUILESS_MAIN(RoundingInsideLimitsTest)
#include "tst_roundinginsidelimits.moc"
