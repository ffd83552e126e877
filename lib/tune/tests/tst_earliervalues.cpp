#include "DefinitionBuilder.h"
#include "TestTuneValues.h"

#include "tune/EarlierValues.h"
#include "tune/MsqWriter.h"
#include "tune/TuneCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vl::tune;
using namespace testdef;

namespace {

constexpr double kStep = 0.1 / 14.7;

// Lambda fields over "0.1 / stoich" sharing their bytes with AFR fields, a
// field whose scale is a ternary (read alike before and now), one whose
// translate is arithmetic and one with a static scale.
IniFile lambdaDefinition()
{
    IniFile definition;
    IniField lambda = scalar("ego_min_lambda", "U08", 1, 1, 0, 3);
    lambda.ScaleExpression = QStringLiteral("0.1 / stoich");
    IniField table = array("lambdaTable", "U08", 8, {2, 2}, 1, 0, 3);
    table.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
    IniField ternary = scalar("choice", "U08", 2, 1, 0, 1);
    ternary.ScaleExpression = QStringLiteral("{ stoich > 10 ? 0.5 : 2 }");
    IniField offset = scalar("offset", "S08", 3, 1, 0, 0);
    offset.TranslateExpression = QStringLiteral("{ 0 - 40 }");
    addPage(definition, 1, 12,
            {scalar("stoich", "U08", 0, 0.1, 0, 1), scalar("ego_min_afr", "U08", 1, 0.1, 0, 1), lambda, ternary, offset,
             array("afrTable", "U08", 8, {2, 2}, 0.1, 0, 1), table});
    // The same name declared again on another page holds one value.
    addPage(definition, 2, 4, {lambda});
    return definition;
}

} // namespace

class EarlierValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void tuneTakesTodaysValues()
    {
        const IniFile definition = lambdaDefinition();
        Tune tune;
        tune.fields.findOrInsert("stoich") = number(14.7);
        tune.fields.findOrInsert("ego_min_afr") = number(8.0);
        tune.fields.findOrInsert("ego_min_lambda") = number(80);
        tune.fields.findOrInsert("choice") = number(3.5);
        tune.fields.findOrInsert("offset") = number(10);
        tune.fields.findOrInsert("lambdaTable") = numbers({147, 64, 0, 255});
        tune.fields.findOrInsert("afrTable") = numbers({14.7, 6.4, 0, 25.5});
        adoptEarlierValueForm(tune, definition);

        QCOMPARE(*tune.fields.find("ego_min_lambda")->scalarValue, 80 * kStep);
        QCOMPARE(*tune.fields.find("lambdaTable")->arrayValues, QList<double>({147 * kStep, 64 * kStep, 0, 255 * kStep}));
        QCOMPARE(*tune.fields.find("choice")->scalarValue, 3.5);
        QCOMPARE(*tune.fields.find("stoich")->scalarValue, 14.7);
        QCOMPARE(*tune.fields.find("ego_min_afr")->scalarValue, 8.0);
        // Before, "0 - 40" read as 1: raw 10 - 1 = 9, today 9 - 40.
        QCOMPARE(*tune.fields.find("offset")->scalarValue, -31.0);

        const QByteArray image = TuneCodec().encodePages(tune, definition).value(1);
        QCOMPARE(quint8(image.at(1)), quint8(80));
        QCOMPARE(image.mid(8, 4), QByteArray::fromHex("934000ff"));
    }

    void msqDocuments_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("rescaled");
        QTest::newRow("own older file") << "Velmora" << false << true;
        QTest::newRow("own older export of the command line") << "Velmora GOLDEN" << false << true;
        QTest::newRow("own current file") << "Velmora" << true << false;
        QTest::newRow("another program's file") << "Other Tool" << false << false;
        QTest::newRow("no author") << "" << false << false;
    }

    void msqDocuments()
    {
        QFETCH(QString, author);
        QFETCH(bool, marked);
        QFETCH(bool, rescaled);
        const IniFile definition = lambdaDefinition();
        QByteArray text = "<msq xmlns=\"http://www.msefi.com/:msq\"><bibliography author=\"" + author.toUtf8()
                          + "\" /><versionInfo" + (marked ? " valueForm=\"2\"" : "")
                          + " /><page number=\"0\">"
                            "<constant name=\"stoich\">14.7</constant>"
                            "<constant name=\"ego_min_lambda\">80.000</constant>"
                            "<constant name=\"lambdaTable\" cols=\"2\" rows=\"2\">147.000 64.000 0.000 255.000</constant>"
                            "<constant name=\"choice\">3.5</constant>"
                            "</page></msq>";
        QTemporaryDir dir;
        const QString path = dir.filePath("t.msq");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        const MsqDocument document = readMsqFile(path, definition);
        const MsqConstant *lambda = document.fields.find("ego_min_lambda");
        QCOMPARE(lambda->numericValue, rescaled ? 80 * kStep : 80.0);
        QVERIFY(lambda->isNumeric);
        QCOMPARE(lambda->stringValue.toDouble(), lambda->numericValue);
        QCOMPARE(document.fields.find("lambdaTable")->arrayValues->at(0), rescaled ? 147 * kStep : 147.0);
        QCOMPARE(document.fields.find("choice")->numericValue, 3.5);
        QCOMPARE(document.fields.find("stoich")->numericValue, 14.7);
        QCOMPARE(isEarlierOwnMsq(readMsqFile(path)), rescaled);
    }

    // What the writer puts out today reads back unchanged.
    void ownFilesReadBackAsWritten()
    {
        const IniFile definition = lambdaDefinition();
        Tune tune;
        tune.fields.findOrInsert("stoich") = number(14.7);
        tune.fields.findOrInsert("ego_min_lambda") = number(80 * kStep);
        const QByteArray text = writeMsq(definition, tune, {QStringLiteral("Velmora"), {}, {}});
        QTemporaryDir dir;
        QFile file(dir.filePath("t.msq"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const MsqDocument document = readMsqFile(file.fileName(), definition);
        QCOMPARE(document.valueForm, kValueForm);
        const double read = document.fields.find("ego_min_lambda")->numericValue;
        QCOMPARE(TuneCodec().storedRawOf(definition.Pages.find(1)->Fields[2], read, kStep, 0), 80.0);
    }
};

QTEST_GUILESS_MAIN(EarlierValuesTest)
#include "tst_earliervalues.moc"
