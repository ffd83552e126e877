// A table's cell named in a sentence, with the numbers of the axes it lies
// at by the table's labels as they read: a label's colon and blanks at its
// end are no part of it, so a number after the name does not run into the
// label's own words.

#include "tune/ElementName.h"

#include <QTest>

using namespace vl;

namespace {

tune::TuneValue values(const QString &name, QList<double> numbers, int cols, int rows)
{
    tune::TuneValue value;
    value.name = name;
    value.arrayValues = std::move(numbers);
    value.cols = cols;
    value.rows = rows;
    return value;
}

} // namespace

class TestElementName : public QObject
{
    Q_OBJECT

private slots:
    void cellsAtTheirAxes_data()
    {
        QTest::addColumn<QString>("xLabel");
        QTest::addColumn<QString>("yLabel");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain labels") << "RPM" << "Load" << "veTable[row 1, col 2] at RPM 3000, Load 60";
        QTest::newRow("a label with its colon and a blank")
            << "RPM" << "Fuel Load: " << "veTable[row 1, col 2] at RPM 3000, Fuel Load 60";
        QTest::newRow("colons and blanks on both") << " RPM :" << "Fuel Load :: "
                                                   << "veTable[row 1, col 2] at RPM 3000, Fuel Load 60";
        QTest::newRow("no labels: the axes' fields") << "" << ":" << "veTable[row 1, col 2] at rpmBins 3000, loadBins 60";
    }
    void cellsAtTheirAxes()
    {
        QFETCH(QString, xLabel);
        QFETCH(QString, yLabel);
        QFETCH(QString, name);
        ini::IniFile definition;
        ini::IniTable &table = definition.Tables.findOrInsert(QStringLiteral("veTable1Tbl"));
        table.Title = QStringLiteral("VE Table");
        table.ZBinVariable = QStringLiteral("veTable");
        table.XBinVariable = QStringLiteral("rpmBins");
        table.YBinVariable = QStringLiteral("loadBins");
        table.XyLabels = {xLabel, yLabel};
        tune::Tune tune;
        tune.fields.findOrInsert(QStringLiteral("veTable")) = values(QStringLiteral("veTable"), QList<double>(9, 50), 3, 3);
        tune.fields.findOrInsert(QStringLiteral("rpmBins")) = values(QStringLiteral("rpmBins"), {1000, 2000, 3000}, 3, 1);
        tune.fields.findOrInsert(QStringLiteral("loadBins")) = values(QStringLiteral("loadBins"), {30, 60, 90}, 3, 1);
        QCOMPARE(tune::elementNameAt(definition, tune, QStringLiteral("veTable"), 5), name);
    }
};

QTEST_GUILESS_MAIN(TestElementName)
#include "tst_elementname.moc"
