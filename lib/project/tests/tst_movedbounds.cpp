// A bound that follows another setting moves when that setting changes; a
// value it now leaves behind keeps its bytes, and the edit tells which value
// lies outside which bound, by the fields' titles.

#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vl::project;

class MovedBoundsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectManager> m_manager;

    ProjectManager &manager() { return *m_manager; }

    void createProject()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Moved", VL_FIXTURE_DIR "/moved-bounds.ini", m_dir->path(), IniSettings());
    }

    // Sets values as "field=value" or "field[index]=value", one write each.
    void set(const QStringList &assignments)
    {
        for (const QString &assignment : assignments) {
            const QString name = assignment.section(QLatin1Char('='), 0, 0);
            const double value = assignment.section(QLatin1Char('='), 1).toDouble();
            const int open = int(name.indexOf(QLatin1Char('[')));
            if (open < 0)
                manager().setValue(name, 0, value);
            else
                manager().setValue(name.left(open), name.mid(open + 1).chopped(1).toInt(), value);
        }
    }

private slots:
    void theEditTellsWhatItsMovedBoundLeftBehind_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("note");

        QTest::newRow("a maximum that follows a setting")
            << QStringList{"stepHome=765", "maxSteps=762"} << "stepHome=30"
            << "Don't exceed now reads 762, above its maximum 27, which follows Home steps.";
        QTest::newRow("a maximum through a formula, two values")
            << QStringList{"boostType=1", "boostTable[1]=150", "boostTable[4]=250"} << "boostType=0"
            << "Boost Duty / Target now reads 150 and 250, above its maximum 100, which follows Mode.";
        QTest::newRow("one value in several cells")
            << QStringList{"boostType=1", "boostTable[0]=150", "boostTable[2]=150", "boostTable[5]=150"}
            << "boostType=0" << "Boost Duty / Target now reads 150 in 3 cells, above its maximum 100, which follows Mode.";
        QTest::newRow("many values counted")
            << QStringList{"boostType=1", "boostTable[0]=110", "boostTable[1]=120", "boostTable[2]=130",
                           "boostTable[3]=140"}
            << "boostType=0" << "Boost Duty / Target: 4 values now lie above its maximum 100, which follows Mode.";
        QTest::newRow("a minimum that follows a setting")
            << QStringList{"floor=10", "above=20"} << "floor=50"
            << "Above the floor now reads 20, below its minimum 50, which follows Floor.";
        QTest::newRow("a maximum moved below the minimum")
            << QStringList{"stepHome=765", "maxSteps=0"} << "stepHome=0"
            << "Don't exceed reads 0; no value fits its limits now: its maximum -3, which follows Home steps, "
               "lies below its minimum 0.";
        QTest::newRow("a bound that moved past no value") << QStringList{"stepHome=765", "maxSteps=90"}
                                                           << "stepHome=300" << "";
        QTest::newRow("a setting written as it is moves nothing")
            << QStringList{"boostType=1", "boostTable[1]=150", "boostType=0"} << "boostType=0" << "";
        QTest::newRow("a value changed under an unchanged bound")
            << QStringList{"stepHome=765"} << "maxSteps=300" << "";
    }
    void theEditTellsWhatItsMovedBoundLeftBehind()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, edit);
        QFETCH(QString, note);
        createProject();
        set(before);
        QByteArray bytes = manager().pageImages().value(1);
        set({edit});
        QCOMPARE(manager().limitNote(), note);
        // Only the byte of the written field changed.
        const QString field = edit.section(QLatin1Char('='), 0, 0);
        const int offset = int(manager().findField(field).field->Offset);
        bytes[offset] = manager().pageImages().value(1).at(offset);
        QCOMPARE(manager().pageImages().value(1).toHex(), bytes.toHex());
        // The next edit tells its own, and only its own.
        manager().setValue(QStringLiteral("boostTable"), 5, 10);
        QCOMPARE(manager().limitNote(), QString());
    }

    // A sentence that begins with a title going on from the dialog row
    // above it ("and correct below") quotes and names it, so that it does
    // not read as the end of the sentence before; a hold is told so too.
    void aTitleGoingOnFromTheRowAboveIsQuoted()
    {
        createProject();
        set({"ratio=5", "bandLow=8", "bandHigh=9"});
        set({"ratio=14.7"});
        QCOMPARE(manager().limitNote(),
                 QStringLiteral("Only correct above now reads 8.0, below its minimum 14.7, which follows "
                                "Stoichiometric ratio. \"and correct below\" (bandHigh) now reads 9.0, below its "
                                "minimum 14.7, which follows Stoichiometric ratio."));
        set({"bandHigh=3"});
        QCOMPARE(manager().limitNote(),
                 QStringLiteral("\"and correct below\" (bandHigh): 3 is below its minimum 14.7, which follows "
                                "Stoichiometric ratio; 14.7 kept."));
    }

    // An edit group that changes the setting and the field that follows it
    // tells the field's own holds, not the moved bound once more.
    void aFieldWrittenInTheSameEditIsToldByItsHolds()
    {
        createProject();
        set({"stepHome=765", "maxSteps=762"});
        manager().beginEditGroup();
        manager().setValue(QStringLiteral("stepHome"), 0, 30);
        manager().setValue(QStringLiteral("maxSteps"), 0, 100);
        manager().endEditGroup();
        QCOMPARE(manager().limitNote(), QStringLiteral("Don't exceed: 100 is above its maximum 27, which follows "
                                                       "Home steps; 27 kept."));
    }
};

QTEST_APPLESS_MAIN(MovedBoundsTest)
#include "tst_movedbounds.moc"
