// Limits and digits that name formulas of the definition, or hold
// comparisons, logic and nested conditionals, read what the formula gives on
// the tune as it is now; a value typed inside them is stored as typed, one
// past them is held and told; a limit that gives no number holds nothing.

#include "ProjectFixture.h"

#include <QTest>

#include <cmath>

using namespace vl::project;

namespace {

struct Setting {
    QString field;
    double value = 0;
};

} // namespace

Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(QList<Setting>)

class FormulaLimitsTest : public QObject
{
    Q_OBJECT

    ProjectFixture m_project;

    ProjectManager &manager() { return m_project.manager(); }
    void createProject() { m_project.create("Formulas", "formula-limits.ini"); }
    const vl::ini::IniField &field(const QString &name) { return m_project.field(name); }

private slots:
    void limitsReadTheirFormulas_data()
    {
        QTest::addColumn<QList<Setting>>("settings");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("idle limit of a new project") << QList<Setting>{} << "iacCLminValue" << 0.0 << 100.0;
        QTest::newRow("idle limit in steps")
            << QList<Setting>{{"iacAlgorithm", 5}, {"iacStepHome", 30}} << "iacCLmaxValue" << 0.0 << 27.0;
        QTest::newRow("idle limit of the other stepper")
            << QList<Setting>{{"iacAlgorithm", 7}, {"iacStepHome", 60}} << "iacCLmaxValue" << 0.0 << 57.0;
        QTest::newRow("arithmetic over a field") << QList<Setting>{{"iacStepHome", 30}} << "iacMaxSteps" << 0.0 << 27.0;
        QTest::newRow("boost duty") << QList<Setting>{} << "boostTable" << 0.0 << 100.0;
        QTest::newRow("boost target") << QList<Setting>{{"boostType", 1}} << "boostTable" << 0.0 << 511.0;
        QTest::newRow("second spark, added") << QList<Setting>{} << "advTable2" << -40.0 << 70.0;
        QTest::newRow("second spark, multiplied") << QList<Setting>{{"spark2Mode", 1}} << "advTable2" << 0.0 << 215.0;
        QTest::newRow("nested conditional, last branch") << QList<Setting>{} << "stepped" << 0.0 << 30.0;
        QTest::newRow("nested conditional, inner branch")
            << QList<Setting>{{"spark2Mode", 2}} << "stepped" << 0.0 << 20.0;
        QTest::newRow("nested conditional, first branch")
            << QList<Setting>{{"spark2Mode", 1}} << "stepped" << 0.0 << 10.0;
        // A PC variable of the formula's name holds the number while the
        // tune has it.
        QTest::newRow("a PC variable before the formula") << QList<Setting>{} << "loadBins" << 0.0 << 511.0;
    }

    void limitsReadTheirFormulas()
    {
        QFETCH(QList<Setting>, settings);
        QFETCH(QString, field);
        QFETCH(double, low);
        QFETCH(double, high);
        createProject();
        for (const Setting &setting : settings)
            manager().setValue(setting.field, 0, setting.value);
        QCOMPARE(manager().minimumOf(this->field(field)), low);
        QCOMPARE(manager().maximumOf(this->field(field)), high);
    }

    // Through the write path of every editor: a value inside the formula's
    // limits is stored as typed and writes its byte; one past them is held
    // at the limit and told.
    void valuesInsideAreStoredAsTyped_data()
    {
        QTest::addColumn<QList<Setting>>("settings");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("note");
        QTest::newRow("idle minimum") << QList<Setting>{} << "iacCLminValue" << 0 << 50.0 << 50.0 << 4 << 50 << "";
        QTest::newRow("boost duty") << QList<Setting>{} << "boostTable" << 1 << 50.0 << 50.0 << 10 << 25 << "";
        QTest::newRow("boost duty past its limit")
            << QList<Setting>{} << "boostTable" << 0 << 134.0 << 100.0 << 9 << 50
            << "Boost Duty / Target, row 1 from the top, column 1 at loadBins 0 kPa, loadBins 0 kPa: 134 is above its "
               "maximum 100, which follows boostType; 100 kept.";
        QTest::newRow("boost target") << QList<Setting>{{"boostType", 1}} << "boostTable" << 0 << 300.0 << 300.0 << 9
                                      << 150 << "";
        QTest::newRow("negative advance") << QList<Setting>{} << "advTable2" << 0 << -10.0 << -10.0 << 13 << 30 << "";
        QTest::newRow("idle steps past their limit")
            << QList<Setting>{{"iacAlgorithm", 5}, {"iacStepHome", 30}} << "iacCLmaxValue" << 0 << 50.0 << 27.0 << 5
            << 9 << "Maximum idle: 50 is above its maximum 27, which follows iacAlgorithm and iacStepHome; 27 kept.";
        QTest::newRow("load axis") << QList<Setting>{} << "loadBins" << 1 << 60.0 << 60.0 << 19 << 30 << "";
        // An axis's point is named by its table, its axis and its place as drawn.
        QTest::newRow("load axis past its storage") << QList<Setting>{} << "loadBins" << 1 << 600.0 << 510.0 << 19
                                                    << 255 << "Boost Duty / Target, X axis, point 2 from the left: 600 "
                                                               "is above its storage maximum 510; 510 kept.";
        // A maximum below what the storage holds: the limit held the number,
        // and the storage keeps its own bound nearest to it.
        QTest::newRow("maximum below the storage")
            << QList<Setting>{{"iacStepHome", 0}} << "iacMaxSteps" << 0 << 10.0 << 0.0 << 6 << 0
            << "iacMaxSteps: 10 is above its maximum -3, which follows iacStepHome and lies below its storage "
               "minimum 0; 0 kept.";
        // The storage type alone bounds a field whose limit gives no number,
        // and the note says the limit held nothing.
        QTest::newRow("unknown limit") << QList<Setting>{} << "unknownLimited" << 0 << 200.0 << 200.0 << 20 << 200
                                       << "unknownLimited: its maximum gives no number, so it holds nothing; 200 kept.";
        QTest::newRow("unknown limit, past the storage")
            << QList<Setting>{} << "unknownLimited" << 0 << 300.0 << 255.0 << 20 << 255
            << "unknownLimited: its maximum gives no number, so it holds nothing; 300 is above its storage maximum "
               "255; 255 kept.";
        // A limit that divides by a setting still 0 gives no number, read
        // through a formula or as a constant.
        QTest::newRow("formula dividing by zero")
            << QList<Setting>{{"iacStepHome", 30}} << "perTypeLimited" << 0 << 50.0 << 50.0 << 24 << 50
            << "perTypeLimited: its maximum gives no number while iacStepHome is 30 and boostType is 0, so it holds "
               "nothing; 50 kept.";
        QTest::newRow("constant dividing by zero")
            << QList<Setting>{{"iacStepHome", 30}} << "dividedLimited" << 0 << 50.0 << 50.0 << 25 << 50
            << "dividedLimited: its maximum gives no number while iacStepHome is 30 and boostType is 0, so it holds "
               "nothing; 50 kept.";
    }

    void valuesInsideAreStoredAsTyped()
    {
        QFETCH(QList<Setting>, settings);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, typed);
        QFETCH(double, stored);
        QFETCH(int, offset);
        QFETCH(int, byte);
        QFETCH(QString, note);
        createProject();
        for (const Setting &setting : settings)
            manager().setValue(setting.field, 0, setting.value);
        m_project.writes.clear();
        manager().setValue(field, index, typed);
        QCOMPARE(manager().value(field, index), stored);
        QCOMPARE(manager().limitNote(), note);
        QCOMPARE(m_project.writes.size(), size_t(1));
        QCOMPARE(m_project.writes.front().offset, offset);
        QCOMPARE(int(quint8(m_project.writes.front().bytes.at(0))), byte);
        QCOMPARE(int(quint8(manager().pageImages().value(1).at(offset))), byte);
    }

    // A limit that names nothing the tune or the definition knows gives no
    // number: the field says so instead of a limit.
    void unknownLimitIsTold()
    {
        createProject();
        const vl::ini::IniField &unknown = field("unknownLimited");
        QVERIFY(std::isnan(manager().maximumOf(unknown)));
        const std::optional<QString> note =
            vl::tune::limitsRefusal(unknown, *manager().tune, *manager().definition, manager().minimumOf(unknown),
                                    manager().maximumOf(unknown));
        QCOMPARE(note.value_or(QString()), QString("unknownLimited: its limits give no number."));
    }

    // Digits and scales read through their formulas too; the idle limits
    // follow the fields their formula reads, and their bytes stay.
    void digitsAndScalesFollowTheirFormulas()
    {
        createProject();
        QCOMPARE(manager().digitsOf(field("switchValue")), 0);
        manager().setValue("switchValue", 0, 4000);
        manager().setValue("spark2Mode", 0, 2);
        QCOMPARE(manager().digitsOf(field("switchValue")), 1);
        QCOMPARE(manager().value("switchValue", 0), 2000.0); // its bytes stayed; its scale halved
        manager().setValue("iacCLminValue", 0, 20);
        manager().setValue("iacStepHome", 0, 60);
        manager().setValue("iacAlgorithm", 0, 5);
        QCOMPARE(manager().maximumOf(field("iacCLminValue")), 57.0);
        QCOMPARE(manager().value("iacCLminValue", 0), 60.0); // byte 20 in steps of 3
        QCOMPARE(int(quint8(manager().pageImages().value(1).at(4))), 20);
    }

    // A scale that names a formula of logic and nested conditionals, directly
    // or through a [PcVariables] formula, stores what is typed through it;
    // when a field the formula reads changes, the bytes stay and the numbers
    // follow.
    void scalesReadTheirFormulas()
    {
        createProject();
        manager().setValue("formulaScaled", 0, 10);
        manager().setValue("pcScaled", 0, 40);
        const QByteArray page = manager().pageImages().value(1);
        QCOMPARE(int(quint8(page.at(21))), 5); // 10 in steps of 2
        QCOMPARE(int(quint8(page.at(23))), 10); // 40 in steps of 4

        manager().setValue("spark2Mode", 0, 2);
        manager().setValue("boostType", 0, 1);
        QCOMPARE(manager().value("formulaScaled", 0), 20.0);
        QCOMPARE(manager().value("pcScaled", 0), 80.0);
        manager().setValue("spark2Mode", 0, 1);
        QCOMPARE(manager().value("formulaScaled", 0), 2.5);
        QCOMPARE(manager().value("pcScaled", 0), 10.0);
        const QByteArray after = manager().pageImages().value(1);
        QCOMPARE(after.mid(21, 3).toHex(), page.mid(21, 3).toHex());
    }

    // An edit's note names what a bound reads as it reads it: the PC
    // variable that holds the load limit, never the fields of the formula
    // of the same name that the variable stands before; a change of one of
    // those moves no bound and tells none. A bound read through its formula
    // names the formula's fields.
    void aBoundNamesOnlyWhatItReads_data()
    {
        QTest::addColumn<QList<Setting>>("before");
        QTest::addColumn<Setting>("edit");
        QTest::addColumn<QString>("note");
        QTest::newRow("held by the PC variable")
            << QList<Setting>{{"loadMax", 100}} << Setting{"loadBins", 300}
            << "Boost Duty / Target, X axis, point 1 from the left: 300 is above its maximum 100, which follows "
               "loadMax; 100 kept.";
        QTest::newRow("the PC variable moves its bound")
            << QList<Setting>{{"loadBins", 400}} << Setting{"loadMax", 100}
            << "Boost Duty / Target X axis now reads 400, above its maximum 100, which follows loadMax.";
        QTest::newRow("a field of the formula behind it moves nothing")
            << QList<Setting>{{"loadBins", 400}, {"loadMax", 100}} << Setting{"boostType", 1} << "";
        QTest::newRow("a bound read through its formula")
            << QList<Setting>{} << Setting{"boostTable", 300}
            << "Boost Duty / Target, row 1 from the top, column 1 at loadBins 0 kPa, loadBins 0 kPa: 300 is above its "
               "maximum 100, which follows boostType; 100 kept.";
        QTest::newRow("a field of that formula moves it")
            << QList<Setting>{{"boostType", 1}, {"boostTable", 300}} << Setting{"boostType", 0}
            << "Boost Duty / Target now reads 300, above its maximum 100, which follows boostType.";
    }

    void aBoundNamesOnlyWhatItReads()
    {
        QFETCH(QList<Setting>, before);
        QFETCH(Setting, edit);
        QFETCH(QString, note);
        createProject();
        for (const Setting &setting : before)
            manager().setValue(setting.field, 0, setting.value);
        manager().setValue(edit.field, 0, edit.value);
        QCOMPARE(manager().limitNote(), note);
    }

    // The constant expressions themselves read as they always did: a name
    // of no field is 0 there.
    void constantExpressionsKeepTheirReading()
    {
        createProject();
        manager().setValue("iacStepHome", 0, 99);
        QCOMPARE(manager().evaluateExpression("{boostTableLimit}", 7), 0.0);
        QCOMPARE(manager().evaluateFieldFormula("{boostTableLimit}"), 100.0);
        QCOMPARE(manager().evaluateFieldFormula("{ iacStepHome - 3 }"), 96.0);
        QCOMPARE(manager().evaluateFieldFormula("{ 25 / iacMaxSteps }"), std::numeric_limits<double>::infinity());
    }
};

QTEST_GUILESS_MAIN(FormulaLimitsTest)
#include "tst_formulalimits.moc"
