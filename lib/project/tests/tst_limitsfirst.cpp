// Every numeric write that changes the element is held to the field's
// limits and storage first and only then compared with what the element
// holds: a number asked for that lies past a limit which moved since the
// element took it (a maximum that follows another field) is held there and
// told, also where it is one of the same step as the number the element
// holds. The number the element holds, given back, leaves it as it is held,
// past the limit or not, and is told so. Only a number the element keeps
// as it is changes no byte; an Undo or Redo (a Restoring
// scope) and an import, which clear the limits, give back their numbers
// unheld. A PC variable has no bytes, so no storage range holds it.
//
// A seeded run writes random numbers to fields whose limits follow other
// fields, moving those limits between the writes, and compares after every
// step with a model of the rule: the number stored is the number asked for
// held to the limits as they are now, then to the storage's range and step.

#include "project/ProjectManager.h"

#include "TestSeeds.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

using namespace vl::project;

namespace {

struct Setting {
    QString field;
    int index = 0;
    double value = 0;
};

} // namespace

Q_DECLARE_METATYPE(QList<Setting>)

class LimitsFirstTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectManager> m_manager;
    std::vector<ProjectManager::FieldWrite> m_writes;

    ProjectManager &manager() { return *m_manager; }

    void createProject(const char *fixture)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Limits", QString::fromUtf8(fixture), m_dir->path(), IniSettings());
        m_writes.clear();
        m_manager->fieldWritten = [this](const ProjectManager::FieldWrite &write) { m_writes.push_back(write); };
    }

    void apply(const QList<Setting> &settings)
    {
        for (const Setting &setting : settings)
            manager().setValue(setting.field, setting.index, setting.value);
    }

    int pageByte(int offset) { return int(quint8(manager().pageImages().value(1).at(offset))); }

private slots:
    // The element took its number while the limit allowed it; the limit
    // moved; the number written now is held to the limit as it is now,
    // whichever number was asked for, and the byte goes to the ECU.
    void aWriteIsHeldBeforeItIsCompared_data()
    {
        QTest::addColumn<QList<Setting>>("before");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("note");
        const QList<Setting> idle{{"iacStepHome", 0, 240}, {"iacMaxSteps", 0, 201}, {"iacStepHome", 0, 99}};
        const QString idleNote =
            QStringLiteral("iacMaxSteps: %1 is above its maximum 96, which follows iacStepHome; 96 kept.");
        // 200 is the same step as 201 (steps of 3), 202 the next one.
        QTest::newRow("a number of the held step") << idle << "iacMaxSteps" << 0 << 200.0 << 96.0 << 6 << 32
                                                   << idleNote.arg(200);
        QTest::newRow("the number held")
            << idle << "iacMaxSteps" << 0 << 201.0 << 201.0 << 6 << 67
            << "iacMaxSteps: holds 201, above its maximum 96, which follows iacStepHome; left as held.";
        QTest::newRow("a step above") << idle << "iacMaxSteps" << 0 << 202.0 << 96.0 << 6 << 32 << idleNote.arg(202);
        QTest::newRow("a number between") << idle << "iacMaxSteps" << 0 << 150.0 << 96.0 << 6 << 32
                                          << idleNote.arg(150);
        QTest::newRow("inside the moved limit") << idle << "iacMaxSteps" << 0 << 60.0 << 60.0 << 6 << 20 << "";
        // An advance cell set under the multiplied mode (maximum 215), the
        // mode then switched to added (maximum 70).
        const QList<Setting> spark{{"spark2Mode", 0, 1}, {"advTable2", 2, 160}, {"spark2Mode", 0, 2}};
        QTest::newRow("a cell given back") << spark << "advTable2" << 2 << 160.0 << 160.0 << 15 << 200
                                           << "advTable2: holds 160, above its maximum 70, which follows spark2Mode; "
                                              "left as held.";
        QTest::newRow("a cell of the held step") << spark << "advTable2" << 2 << 160.4 << 70.0 << 15 << 110
                                                 << "advTable2: 160.4 is above its maximum 70, which follows "
                                                    "spark2Mode; 70 kept.";
        QTest::newRow("a cell inside") << spark << "advTable2" << 2 << 20.0 << 20.0 << 15 << 60 << "";
        // A number held where the element holds the limit already: nothing
        // changes, but the answer still tells the bound that held.
        QTest::newRow("the limit held already")
            << QList<Setting>{{"iacStepHome", 0, 99}, {"iacMaxSteps", 0, 96}} << "iacMaxSteps" << 0 << 150.0 << 96.0
            << 6 << 32 << idleNote.arg(150);
    }

    void aWriteIsHeldBeforeItIsCompared()
    {
        QFETCH(QList<Setting>, before);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, asked);
        QFETCH(double, stored);
        QFETCH(int, offset);
        QFETCH(int, byte);
        QFETCH(QString, note);
        createProject(VL_FIXTURE_DIR "/formula-limits.ini");
        apply(before);
        const int held = pageByte(offset);
        m_writes.clear();
        manager().setValue(field, index, asked);
        QCOMPARE(manager().value(field, index), stored);
        QCOMPARE(manager().limitNote(), note);
        QCOMPARE(pageByte(offset), byte);
        // What the ECU is sent is the byte stored.
        QCOMPARE(m_writes.size(), size_t(1));
        QCOMPARE(m_writes.front().offset, offset);
        QCOMPARE(int(quint8(m_writes.front().bytes.at(0))), byte);
        if (held == byte)
            QCOMPARE(manager().value(field, index), stored);
    }

    // A whole table written back as get-table gives it, in one edit group:
    // every cell is left as it is held, those past the moved limit told so;
    // a cell changed among them is held by the limit.
    void aWholeTableGivenBackIsLeftAsHeld()
    {
        createProject(VL_FIXTURE_DIR "/formula-limits.ini");
        apply({{"spark2Mode", 0, 1},
               {"advTable2", 0, 200},
               {"advTable2", 1, 210},
               {"advTable2", 2, 10},
               {"advTable2", 3, 200},
               {"spark2Mode", 0, 2}});
        QList<double> cells;
        for (int i = 0; i < 4; ++i)
            cells.append(manager().value("advTable2", i));
        QCOMPARE(cells, QList<double>({200, 210, 10, 200}));
        m_writes.clear();
        manager().beginEditGroup();
        for (int i = 0; i < 4; ++i)
            manager().setValue("advTable2", i, i == 3 ? 201 : cells[i]);
        manager().endEditGroup();
        QList<double> stored;
        for (int i = 0; i < 4; ++i)
            stored.append(manager().value("advTable2", i));
        QCOMPARE(stored, QList<double>({200, 210, 10, 70}));
        QCOMPARE(manager().limitNote(),
                 QStringLiteral("advTable2: 201 is above its maximum 70, which follows spark2Mode; 70 kept; 2 values "
                                "lie above its maximum 70, which follows spark2Mode; left as held."));
        QCOMPARE(manager().pageImages().value(1).mid(13, 4).toHex(), QByteArray("f0fa326e"));
        QByteArray sent(4, '\0');
        for (const ProjectManager::FieldWrite &write : m_writes) {
            if (write.offset >= 13 && write.offset + write.bytes.size() <= 17)
                sent.replace(write.offset - 13, write.bytes.size(), write.bytes);
        }
        QCOMPARE(sent.toHex(), QByteArray("f0fa326e"));
    }

    // An Undo or Redo gives back the number the tune held, past a limit
    // that moved or not: its bytes come back as they were.
    void aRestoredNumberIsNotHeld()
    {
        createProject(VL_FIXTURE_DIR "/formula-limits.ini");
        apply({{"iacStepHome", 0, 240}, {"iacMaxSteps", 0, 201}, {"iacStepHome", 0, 99}, {"iacMaxSteps", 0, 60}});
        {
            const ProjectManager::Restoring restoring(manager());
            manager().setValue("iacMaxSteps", 0, 201);
        }
        QCOMPARE(manager().value("iacMaxSteps", 0), 201.0);
        QCOMPARE(pageByte(6), 67);
        QCOMPARE(manager().limitNote(), QString());
    }

    // No number keeps what the element holds; a write of one over an F32
    // holding none is the user's number, held as any other.
    void noNumberKeepsTheElement()
    {
        createProject(VL_FIXTURE_DIR "/formula-limits.ini");
        apply({{"iacStepHome", 0, 240}, {"iacMaxSteps", 0, 201}, {"iacStepHome", 0, 99}});
        manager().setValue("iacMaxSteps", 0, std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(manager().value("iacMaxSteps", 0), 201.0);
        QCOMPARE(manager().limitNote(), QString());
    }

    // A PC variable has no ECU storage: its storage type bounds no number,
    // on a write with the limits or without them (an import, a restore
    // point), inside an edit group or not; its limits still hold.
    void aPcVariableKeepsItsNumber_data()
    {
        QTest::addColumn<bool>("limits");
        QTest::addColumn<bool>("group");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("note");
        QTest::newRow("set") << true << false << 400.0 << 400.0 << "";
        QTest::newRow("set, given back") << true << false << 511.0 << 511.0 << "";
        QTest::newRow("set, past its limit") << true << false << 600.0 << 511.0
                                             << "loadMax: 600 is above its maximum 511; 511 kept.";
        QTest::newRow("imported") << false << true << 511.0 << 511.0 << "";
        QTest::newRow("imported, past its limit") << false << true << 600.0 << 600.0 << "";
        QTest::newRow("in a group") << true << true << 300.0 << 300.0 << "";
    }

    void aPcVariableKeepsItsNumber()
    {
        QFETCH(bool, limits);
        QFETCH(bool, group);
        QFETCH(double, asked);
        QFETCH(double, stored);
        QFETCH(QString, note);
        createProject(VL_FIXTURE_DIR "/pc-variable-beyond-storage.ini");
        manager().setValue("loadMax", 0, 100);
        QCOMPARE(manager().value("loadMax", 0), 100.0);
        manager().enforceLimits = limits;
        if (group)
            manager().beginEditGroup();
        manager().setValue("loadMax", 0, asked);
        if (group)
            manager().endEditGroup();
        manager().enforceLimits = true;
        QCOMPARE(manager().value("loadMax", 0), stored);
        QCOMPARE(manager().limitNote(), note);
    }

    // The rule over many steps: random writes to fields whose limits follow
    // other fields, those fields written between them, each compared with
    // the model. Fixed seeds; a failure prints the seed's steps.
    void aSeededRunMatchesTheModel_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 17u, 147u, 2027u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void aSeededRunMatchesTheModel()
    {
        QFETCH(quint32, seed);
        createProject(VL_FIXTURE_DIR "/formula-limits.ini");
        QRandomGenerator random(seed);
        QStringList steps;
        // The model: the settings the limits read, as last written (at
        // first as the new project holds them).
        double stepHome = manager().value("iacStepHome", 0);
        int spark2Mode = int(manager().value("spark2Mode", 0));
        // The number stored, and whether a limit or the storage's range
        // (not its step) held the number asked for.
        const auto modelStored = [&](const QString &field, int index, double asked) -> std::pair<double, bool> {
            // The number held, given back, is left as it is held; told
            // where it lies past a limit.
            {
                const double held = manager().value(field, index);
                if (asked == held) {
                    const bool past = field == "iacMaxSteps" ? held > stepHome - 3
                                      : field == "iacStepHome" ? held > 765
                                                               : held > (spark2Mode == 1 ? 215 : 70)
                                                                     || held < (spark2Mode == 1 ? 0 : -40);
                    return {held, past};
                }
            }
            double low = 0;
            double high = 0;
            double step = 1;
            double translate = 0;
            if (field == "iacMaxSteps") {
                high = stepHome - 3;
                step = 3;
            } else if (field == "iacStepHome") {
                high = 765;
                step = 3;
            } else {
                low = spark2Mode == 1 ? 0 : -40;
                high = spark2Mode == 1 ? 215 : 70;
                translate = -40;
            }
            // The limits first, then the storage (U08 of the step), as the
            // raw number (asked / step - translate) rounds half to even.
            const double limited = std::min(std::max(asked, low), high);
            const double nearest = std::nearbyint(limited / step - translate);
            const double raw = std::min(std::max(nearest, 0.0), 255.0);
            return {(raw + translate) * step, limited != asked || raw != nearest};
        };
        const QStringList fields{"iacMaxSteps", "iacStepHome", "advTable2", "spark2Mode"};
        for (int n = 0; n < 60; ++n) {
            const QString field = fields.at(random.bounded(fields.size()));
            const int index = field == "advTable2" ? random.bounded(4) : 0;
            if (field == "spark2Mode") {
                spark2Mode = random.bounded(4);
                steps.append(QStringLiteral("spark2Mode = %1").arg(spark2Mode));
                manager().setValue(field, 0, spark2Mode);
                continue;
            }
            // Half the time the number the element holds, else any number
            // around the limits.
            const double asked = random.bounded(2) == 0 ? manager().value(field, index)
                                                        : double(random.bounded(-60, 800)) + 0.5 * random.bounded(2);
            steps.append(QStringLiteral("%1[%2] = %3").arg(field).arg(index).arg(asked));
            const auto [expected, held] = modelStored(field, index, asked);
            manager().setValue(field, index, asked);
            const double stored = manager().value(field, index);
            if (field == "iacStepHome")
                stepHome = stored;
            if (stored != expected) {
                qWarning("seed %u, steps:\n  %s", seed, qPrintable(steps.join("\n  ")));
                QCOMPARE(stored, expected);
            }
            // A number held is told with its bound; a write of the home
            // steps may also tell the maximum it moved.
            const bool told = !manager().limitNote().isEmpty();
            if (held ? !told : told && field != "iacStepHome") {
                qWarning("seed %u, steps:\n  %s", seed, qPrintable(steps.join("\n  ")));
                QCOMPARE(manager().limitNote(), QString(held ? "(a note)" : ""));
            }
        }
    }
};

QTEST_GUILESS_MAIN(LimitsFirstTest)
#include "tst_limitsfirst.moc"
