/*
 * Checks that numbers stored under an earlier reading of scale and translate expressions come out
 * as today's values, both in a tune in memory and in an MSQ file. lambdaDefinition supplies fields
 * whose expressions depend on stoich, so the tests store stoich as 14.7 beside them. The in-memory
 * test calls adoptEarlierValueForm directly; the file tests write text into a temporary folder and
 * read it with readMsqFile, which converts or leaves the numbers depending on the author and the
 * value form marker. Expected lambda values are raw bytes times kStep.
 */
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

// One raw step of the lambda fields while stoich is 14.7, about 0.0068. Raw 147 is therefore
// lambda 1.0, and raw 80 is about 0.544.
constexpr double kStep = 0.1 / 14.7;

// The text written as "t.msq" in the folder: its path, or nothing when it
// could not be written whole.
QString writtenMsq(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("t.msq"));
    QFile file(path);
    // A short write counts as a failure too, so a test cannot go on with half a document. The file
    // closes as the function returns, which flushes the text before the caller opens the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// Lambda fields over "0.1 / stoich" sharing their bytes with AFR fields, a
// field whose scale is a ternary (read alike before and now), one whose
// translate is arithmetic and one with a static scale.
IniFile lambdaDefinition()
{
    IniFile definition;
    // With the static scale of 1 the earlier number equals the raw byte, which is why the tests
    // give 80 as the earlier value and expect 80 * kStep.
    IniField lambda = scalar("ego_min_lambda", "U08", 1, 1, 0, 3);
    lambda.ScaleExpression = QStringLiteral("0.1 / stoich");
    IniField table = array("lambdaTable", "U08", 8, {2, 2}, 1, 0, 3);
    table.ScaleExpression = QStringLiteral("{ 0.1 / stoich }");
    // At stoich 14.7 the condition holds and the scale is 0.5, so 3.5 stands for raw 7 and must
    // come through unconverted.
    IniField ternary = scalar("choice", "U08", 2, 1, 0, 1);
    ternary.ScaleExpression = QStringLiteral("{ stoich > 10 ? 0.5 : 2 }");
    IniField offset = scalar("offset", "S08", 3, 1, 0, 0);
    offset.TranslateExpression = QStringLiteral("{ 0 - 40 }");
    // The order of the fields matters: ownFilesReadBackAsWritten takes Fields[2] as
    // ego_min_lambda. Byte 1 serves both ego_min fields and bytes 8 to 11 serve both tables, so a
    // tune's values have to agree on the shared bytes.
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
        // Converts the tune in place. The numbers set above are in the earlier form, and stoich
        // has to be among them because the lambda scale is worked out from it.
        adoptEarlierValueForm(tune, definition);

        QCOMPARE(*tune.fields.find("ego_min_lambda")->scalarValue, 80 * kStep);
        QCOMPARE(*tune.fields.find("lambdaTable")->arrayValues, QList<double>({147 * kStep, 64 * kStep, 0, 255 * kStep}));
        QCOMPARE(*tune.fields.find("choice")->scalarValue, 3.5);
        QCOMPARE(*tune.fields.find("stoich")->scalarValue, 14.7);
        QCOMPARE(*tune.fields.find("ego_min_afr")->scalarValue, 8.0);
        // Before, "0 - 40" read as 1: raw 10 - 1 = 9, today 9 - 40.
        QCOMPARE(*tune.fields.find("offset")->scalarValue, -31.0);

        // Encoding shows that the converted numbers still mean the same bytes. For byte 1, 8.0 /
        // 0.1 and 80 * kStep / kStep both give 80, so it does not matter which field is written
        // last; the tables agree likewise on 147, 64, 0 and 255, the hex text below.
        const QByteArray image = TuneCodec().encodePages(tune, definition).value(1);
        QCOMPARE(quint8(image.at(1)), quint8(80));
        QCOMPARE(image.mid(8, 4), QByteArray::fromHex("934000ff"));
    }

    // Older only where that is sure: the exact authors the earlier builds
    // wrote and no value form marker anywhere. A marker that is there but
    // not today's is named and the values read as written.
    void msqDocuments_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QByteArray>("bibliography"); // more attributes
        QTest::addColumn<QByteArray>("versionInfo");  // more attributes
        QTest::addColumn<QByteArray>("after");        // markup after the versionInfo
        QTest::addColumn<bool>("rescaled");
        QTest::addColumn<QString>("problem");
        const QString unread = QStringLiteral("Value form marker not understood (%1); values read as written");
        QTest::newRow("own older file") << "Velmora" << QByteArray() << QByteArray() << QByteArray() << true << "";
        QTest::newRow("own older export of the command line")
            << "Velmora GOLDEN" << QByteArray() << QByteArray() << QByteArray() << true << "";
        // The attribute text starts with a blank because it is joined straight onto the element's
        // name when the document is built.
        QTest::newRow("own current file")
            << "Velmora" << QByteArray() << QByteArray(" valueForm=\"2\"") << QByteArray() << false << "";
        QTest::newRow("another program's file")
            << "Other Tool" << QByteArray() << QByteArray() << QByteArray() << false << "";
        QTest::newRow("no author") << "" << QByteArray() << QByteArray() << QByteArray() << false << "";
        QTest::newRow("an author that only begins with the name")
            << "Velmora Tools 3" << QByteArray() << QByteArray() << QByteArray() << false << "";
        // The marker's text has to match exactly: "02" is refused although it is 2 as a number,
        // and an empty marker is still a marker. None of these rows may be rescaled, since a
        // marker that is present rules out the older form.
        for (const char *form : {"0", "-1", "two", "2.5", "02", ""}) {
            QTest::addRow("valueForm \"%s\"", form)
                << "Velmora" << QByteArray() << QByteArray(" valueForm=\"") + form + "\"" << QByteArray() << false
                << unread.arg(QStringLiteral("valueForm \"%1\" is not a value form of this version")
                                  .arg(QLatin1StringView(form)));
        }
        QTest::newRow("the marker on another element")
            << "Velmora" << QByteArray(" valueForm=\"2\"") << QByteArray() << QByteArray() << false
            << unread.arg("a valueForm stands on bibliography");
        // The first versionInfo carries no marker, so looking at that element alone would take the
        // file for an older one.
        QTest::newRow("a second versionInfo holds the marker")
            << "Velmora" << QByteArray() << QByteArray() << QByteArray("<versionInfo valueForm=\"2\" />") << false
            << unread.arg("the file holds 2 versionInfo elements");
    }

    void msqDocuments()
    {
        QFETCH(QString, author);
        QFETCH(QByteArray, bibliography);
        QFETCH(QByteArray, versionInfo);
        QFETCH(QByteArray, after);
        QFETCH(bool, rescaled);
        QFETCH(QString, problem);
        const IniFile definition = lambdaDefinition();
        // The row's attributes and markup are spliced in, while the numbers stay the same for each
        // row, in the earlier form. Whether 80.000 then reads as 80 or as 80 * kStep depends on
        // the header alone.
        QByteArray text = "<msq xmlns=\"http://www.msefi.com/:msq\"><bibliography author=\"" + author.toUtf8() + "\""
                          + bibliography + " /><versionInfo" + versionInfo + " />" + after
                          + "<page number=\"0\">"
                            "<constant name=\"stoich\">14.7</constant>"
                            "<constant name=\"ego_min_lambda\">80.000</constant>"
                            "<constant name=\"lambdaTable\" cols=\"2\" rows=\"2\">147.000 64.000 0.000 255.000</constant>"
                            "<constant name=\"choice\">3.5</constant>"
                            "</page></msq>";
        QTemporaryDir dir;
        const QString path = writtenMsq(dir, text);
        QVERIFY(!path.isEmpty());

        const MsqDocument document = readMsqFile(path, definition);
        const MsqConstant *lambda = document.fields.find("ego_min_lambda");
        QCOMPARE(lambda->numericValue, rescaled ? 80 * kStep : 80.0);
        QVERIFY(lambda->isNumeric);
        // The text has to be converted together with the number, or the two would tell different
        // values for one constant.
        QCOMPARE(lambda->stringValue.toDouble(), lambda->numericValue);
        QCOMPARE(document.fields.find("lambdaTable")->arrayValues->at(0), rescaled ? 147 * kStep : 147.0);
        QCOMPARE(document.fields.find("choice")->numericValue, 3.5);
        QCOMPARE(document.fields.find("stoich")->numericValue, 14.7);
        // This second read passes no definition, so the judgement must come from the document's
        // own author and markers and not from its fields.
        QCOMPARE(isEarlierOwnMsq(readMsqFile(path)), rescaled);
        QCOMPARE(document.readAsEarlier, rescaled);
        // Just the names whose numbers changed are listed: choice has an expression too, but its
        // value reads alike both ways, so it stays out.
        QCOMPARE(document.earlierFields,
                 rescaled ? QStringList({"ego_min_lambda", "lambdaTable"}) : QStringList());
        QCOMPARE(document.valueFormProblem, problem);
    }

    // An older document's number is the held value where the held bytes,
    // written as the earlier writer wrote them, give the file's text: the
    // digits it cut change nothing, for a static scale and a rescaled one.
    void heldValuesWrittenAsBeforeChangeNothing()
    {
        IniFile definition = lambdaDefinition();
        addPage(definition, 3, 4, {array("fineLambda", "U08", 0, {2}, 1.0 / 147, 0, 2)});
        // Stands for what is held at the time of reading: raw bytes 64 and 66 for fineLambda and
        // 80 for ego_min_lambda.
        Tune held;
        held.fields.findOrInsert("stoich") = number(14.7);
        held.fields.findOrInsert("ego_min_lambda") = number(80 * kStep);
        held.fields.findOrInsert("fineLambda") = numbers({64.0 / 147, 66.0 / 147});
        QByteArray text = "<msq xmlns=\"http://www.msefi.com/:msq\"><bibliography author=\"Velmora\" /><versionInfo />"
                          "<page number=\"0\">"
                          "<constant name=\"stoich\">14.7</constant>"
                          "<constant name=\"ego_min_lambda\">80.000</constant>"
                          "</page><page number=\"2\">"
                          // 64/147 = 0.4354 and 66/147 = 0.4490 were written "0.44" and "0.45"; the
                          // second now reads 0.44 (byte 65).
                          "<constant name=\"fineLambda\" cols=\"1\" rows=\"2\">0.44 0.44</constant>"
                          "</page></msq>";
        QTemporaryDir dir;
        const QString path = writtenMsq(dir, text);
        QVERIFY(!path.isEmpty());

        const MsqDocument document = readMsqFile(path, definition, &held);
        // The first 0.44 is what the held 64/147 gives when written to two digits, so the exact
        // held value is kept. The held 66/147 gives "0.45", which is not the file's text, so the
        // second element takes the file's 0.44.
        QCOMPARE(*document.fields.find("fineLambda")->arrayValues, QList<double>({64.0 / 147, 0.44}));
        QCOMPARE(document.fields.find("ego_min_lambda")->numericValue, 80 * kStep);
        QCOMPARE(earlierMsqNumberText(definition.Pages.find(3)->Fields[0], 64.0 / 147), QByteArray("0.44"));
    }

    // What the writer puts out today reads back unchanged.
    void ownFilesReadBackAsWritten()
    {
        const IniFile definition = lambdaDefinition();
        Tune tune;
        tune.fields.findOrInsert("stoich") = number(14.7);
        tune.fields.findOrInsert("ego_min_lambda") = number(80 * kStep);
        // The author is the same as in the older files, so it is the marker put out by the writer
        // that keeps this file from being rescaled on reading.
        const QByteArray text = writeMsq(definition, tune, {QStringLiteral("Velmora"), {}, {}});
        QTemporaryDir dir;
        const QString path = writtenMsq(dir, text);
        QVERIFY(!path.isEmpty());
        const MsqDocument document = readMsqFile(path, definition);
        QCOMPARE(document.valueForm, kValueForm);
        const double read = document.fields.find("ego_min_lambda")->numericValue;
        // Compared as a raw number because the text may carry fewer digits than the value: even
        // 0.544 lies at 79.97 steps, and the nearest byte is still 80.
        QCOMPARE(TuneCodec().storedRawOf(definition.Pages.find(1)->Fields[2], read, kStep, 0), 80.0);
    }
};

QTEST_GUILESS_MAIN(EarlierValuesTest)
#include "tst_earliervalues.moc"
