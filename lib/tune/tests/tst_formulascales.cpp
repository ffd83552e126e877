// Scales and translates that are formulas of the definition, read by the
// definition's own expression language: numbers decode through them, encode
// back to the same bytes, a scale that gives no number reads the raw number
// and writes nothing else, and the fields that read a formula follow every
// field it reads, however deep the formulas nest.

#include "ini/IniParser.h"
#include "tune/ScaleReaders.h"
#include "tune/TuneCodec.h"

#include "TestSupport.h"

#include <QTest>

#include <cmath>

using namespace vl::tune;
using vl::ini::IniFile;

namespace {

const IniFile &definition()
{
    static const IniFile parsed = vl::ini::IniParser().parse(fixturePath(QStringLiteral("formula-scales.ini")));
    return parsed;
}

// loadMode and fine in byte 0, ratio 0, then the bytes of every other field.
QByteArray pageOf(int loadMode, bool fine)
{
    QByteArray page(16, '\0');
    page[0] = char(loadMode | (fine ? 4 : 0));
    const QList<int> rest{0, 10, 20, 30, 40, 100, 120, 140, 160, 9, 77, 33, 5};
    for (qsizetype i = 0; i < rest.size(); ++i)
        page[1 + i] = char(rest.at(i));
    return page;
}

QList<double> scaled(const QByteArray &page, int offset, int count, double scale, double translate)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values.append((quint8(page.at(offset + i)) + translate) * scale);
    return values;
}

} // namespace

class FormulaScalesTest : public QObject
{
    Q_OBJECT

private slots:
    void formulasDecodeAndEncode_data()
    {
        QTest::addColumn<int>("loadMode");
        QTest::addColumn<bool>("fine");
        QTest::addColumn<double>("loadScale");  // fine ? loadStep × 0.5 : loadStep
        QTest::addColumn<double>("trimScale");  // loadStep / 4, a [PcVariables] formula
        QTest::addColumn<double>("trimOffset"); // fine ? -50 : -100
        QTest::addColumn<double>("blendScale"); // the nested conditional
        QTest::newRow("speed, coarse") << 0 << false << 0.5 << 0.125 << -100.0 << 0.5;
        QTest::newRow("speed, fine") << 0 << true << 0.25 << 0.125 << -50.0 << 0.25;
        QTest::newRow("load, coarse") << 1 << false << 2.0 << 0.5 << -100.0 << 2.0;
        QTest::newRow("load, fine") << 1 << true << 1.0 << 0.5 << -50.0 << 4.0;
        QTest::newRow("blend, fine") << 2 << true << 0.25 << 0.125 << -50.0 << 4.0;
        QTest::newRow("off, coarse") << 3 << false << 0.5 << 0.125 << -100.0 << 8.0;
    }

    void formulasDecodeAndEncode()
    {
        QFETCH(int, loadMode);
        QFETCH(bool, fine);
        QFETCH(double, loadScale);
        QFETCH(double, trimScale);
        QFETCH(double, trimOffset);
        QFETCH(double, blendScale);
        const QByteArray page = pageOf(loadMode, fine);
        const TuneCodec codec;
        Tune tune = codec.decodePages({{1, page}}, definition());

        QCOMPARE(*tune.fields.find("loadBins")->arrayValues, scaled(page, 2, 4, loadScale, 0));
        QCOMPARE(*tune.fields.find("trimBins")->arrayValues, scaled(page, 6, 4, trimScale, trimOffset));
        QCOMPARE(*tune.fields.find("blend")->scalarValue, 9 * blendScale);

        // Encoded anew, without the bytes read, every number gives its byte back.
        tune.pages.reset();
        QCOMPARE(codec.encodePages(tune, definition()).value(1).toHex(), page.toHex());

        // A number typed is stored through the formula.
        tune.fields.find("loadBins")->arrayValues->replace(0, 50 * loadScale);
        tune.fields.find("trimBins")->arrayValues->replace(1, (70 + trimOffset) * trimScale);
        tune.fields.find("blend")->scalarValue = 21 * blendScale;
        const QByteArray written = codec.encodePages(tune, definition()).value(1);
        QByteArray expected = page;
        expected[2] = char(50);
        expected[7] = char(70);
        expected[10] = char(21);
        QCOMPARE(written.toHex(), expected.toHex());
        QCOMPARE(codec.decodePages({{1, written}}, definition()).fields.find("trimBins")->arrayValues->at(1),
                 (70 + trimOffset) * trimScale);
    }

    // A scale of 0 (a ratio over a setting still 0) or one that names nothing
    // gives no number: the field reads its raw number, its bytes are written
    // back as they are, and an edit of it is refused with a sentence.
    void aScaleOfNoNumberKeepsTheBytes()
    {
        const QByteArray page = pageOf(0, false);
        const TuneCodec codec;
        Tune tune = codec.decodePages({{1, page}}, definition());
        QCOMPARE(*tune.fields.find("perRatio")->scalarValue, 77.0);
        QCOMPARE(*tune.fields.find("unnamed")->scalarValue, 33.0);
        tune.pages.reset();
        QCOMPARE(codec.encodePages(tune, definition()).value(1).toHex(), page.toHex());

        const vl::ini::IniField *perRatio = nullptr;
        const vl::ini::IniField *unnamed = nullptr;
        for (const vl::ini::IniField &field : definition().Pages.find(1)->Fields) {
            if (field.Name == u"perRatio")
                perRatio = &field;
            if (field.Name == u"unnamed")
                unnamed = &field;
        }
        QVERIFY(perRatio && unnamed);
        QCOMPARE(scaleRefusal(*perRatio, tune, definition()).value_or(QString()),
                 QStringLiteral("perRatio waits for ratio: its scale gives no number while ratio is 0."));
        QCOMPARE(scaleRefusal(*unnamed, tune, definition()).value_or(QString()),
                 QStringLiteral("unnamed: its scale gives no number."));
        // A scale over many numbers names five of them and counts the rest.
        const vl::ini::IniField *manyZero = nullptr;
        for (const vl::ini::IniField &field : definition().Pages.find(1)->Fields) {
            if (field.Name == u"manyZero")
                manyZero = &field;
        }
        QVERIFY(manyZero);
        QCOMPARE(scaleRefusal(*manyZero, tune, definition()).value_or(QString()),
                 QStringLiteral("manyZero waits for ratio, loadMode, fine, blend, perRatio and 2 more: its scale gives "
                                "no number while ratio is 0, loadMode is 0, fine is 0, blend is 4.5, perRatio is 77 and "
                                "2 more."));

        // Once the ratio holds a number the same byte reads through it.
        tune.fields.find("ratio")->scalarValue = 20;
        QCOMPARE(codec.scalingOf(*perRatio, tune, definition()).first, 2.0);
        QVERIFY(!scaleRefusal(*perRatio, tune, definition()));
    }

    // Formulas that name each other end: the names are listed once, and the
    // scale gives no number (not one the nesting bound made up), so the
    // field reads its raw number, an edit is refused, and the bytes stay.
    void formulasThatNameEachOtherEnd()
    {
        QCOMPARE(namesReadBy(QStringLiteral("{cycleA}"), definition()), QStringList({"cycleA", "cycleB"}));
        const QByteArray page = pageOf(1, false);
        Tune tune = TuneCodec().decodePages({{1, page}}, definition());
        QVERIFY(std::isnan(formulaValue(QStringLiteral("{cycleA}"), tune, definition())));
        QCOMPARE(*tune.fields.find("looped")->scalarValue, 5.0);
        const vl::ini::IniField *looped = nullptr;
        for (const vl::ini::IniField &field : definition().Pages.find(1)->Fields) {
            if (field.Name == u"looped")
                looped = &field;
        }
        QVERIFY(looped);
        QCOMPARE(scaleRefusal(*looped, tune, definition()).value_or(QString()),
                 QStringLiteral("looped: its scale gives no number."));
        tune.pages.reset();
        QCOMPARE(TuneCodec().encodePages(tune, definition()).value(1).toHex(), page.toHex());
    }

    // Formulas of fields compare within 0.0001 and give no number where the
    // language would read them only by dropping a part: the ratio decoded
    // from byte 147 at 0.1 equals 14.7; a conditional inside arithmetic, a
    // division by zero and a formula reading itself give none.
    void fieldFormulasReadAsWritten_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("value");
        QTest::newRow("decoded ratio equals 14.7") << "{ ratio * 0.1 == 14.7 ? 1 : 2 }" << 1.0;
        QTest::newRow("conditional inside arithmetic") << "{ ratio * (fine ? 2 : 3) }" << qQNaN();
        QTest::newRow("division by zero") << "{ ratio / fine }" << qQNaN();
        QTest::newRow("reads itself") << "{ cycleA }" << qQNaN();
        QTest::newRow("conditional of a function argument") << "{ max(fine ? 2 : 3, 1) }" << 3.0;
    }

    void fieldFormulasReadAsWritten()
    {
        QFETCH(QString, formula);
        QFETCH(double, value);
        Tune tune = TuneCodec().decodePages({{1, pageOf(0, false)}}, definition());
        tune.fields.find("ratio")->scalarValue = 147;
        const double read = formulaValue(formula, tune, definition());
        QVERIFY2(std::isnan(value) ? std::isnan(read) : read == value, qPrintable(QString::number(read, 'g', 17)));
    }

    // A formula two hundred names deep reads the field at its end, as the engine
    // evaluates it: the wait names that field.
    void deepChainsNameWhatTheyWaitFor()
    {
        IniFile deep = definition();
        const int depth = 200;
        for (int i = 0; i < depth; ++i)
            deep.ExpressionDefinitions.insertOrAssign(QStringLiteral("step%1").arg(i), QStringLiteral("{ step%1 }").arg(i + 1));
        deep.ExpressionDefinitions.insertOrAssign(QStringLiteral("step%1").arg(depth), QStringLiteral("{ ratio * 0.1 }"));
        QVERIFY(namesReadBy(QStringLiteral("{ step0 }"), deep).contains(QStringLiteral("ratio")));
        Tune tune = TuneCodec().decodePages({{1, pageOf(0, false)}}, deep);
        tune.fields.find("ratio")->scalarValue = 20;
        QCOMPARE(formulaValue(QStringLiteral("{ step0 }"), tune, deep), 2.0);
        vl::ini::IniField field = deep.Pages.find(1)->Fields.front();
        field.Name = QStringLiteral("chained");
        field.Type = vl::ini::IniFieldKind::Scalar;
        field.ScaleExpression = QStringLiteral("{ step0 }");
        tune.fields.find("ratio")->scalarValue = 0;
        QCOMPARE(scaleRefusal(field, tune, deep).value_or(QString()),
                 QStringLiteral("chained waits for ratio: its scale gives no number while ratio is 0."));
    }

    // Formulas that each name two others are each followed once: the walk
    // follows no more formulas than the definition has, where following
    // every path would take 2^64 steps.
    void formulasNamingTwoOthersAreFollowedOnce()
    {
        IniFile woven;
        const int count = 64;
        for (int i = 0; i < count; ++i) {
            woven.ExpressionDefinitions.insertOrAssign(
                QStringLiteral("w%1").arg(i), QStringLiteral("{ w%1 + w%2 }").arg((i + 1) % count).arg((i + 2) % count));
        }
        qsizetype followed = 0;
        const QStringList names = namesReadBy(QStringLiteral("{ w0 }"), woven, &followed);
        QCOMPARE(names.size(), count);
        QCOMPARE(followed, qsizetype(count));
    }

    // loadBins reads loadMode through two formulas, trimBins through a
    // [PcVariables] formula that names one of [OutputChannels]: both follow
    // a change of loadMode, their bytes staying.
    void readersFollowThroughNestedFormulas()
    {
        const QStringList read = namesReadBy(QStringLiteral("{loadStepNested}"), definition());
        QVERIFY(read.contains("loadMode"));
        QVERIFY(read.contains("fine"));

        const QByteArray page = pageOf(0, false);
        const PageImages images{{1, page}};
        Tune tune = TuneCodec().decodePages(images, definition());
        tune.fields.find("loadMode")->bitsRawValue = 1;
        const ScaleReaders readers(definition());
        QVERIFY(readers.isRead("loadMode"));
        const QStringList followed = readers.follow(tune, images, definition(), {"loadMode"});
        QVERIFY2(followed.contains("loadBins"), qPrintable(followed.join(", ")));
        QVERIFY2(followed.contains("trimBins"), qPrintable(followed.join(", ")));
        QCOMPARE(*tune.fields.find("loadBins")->arrayValues, scaled(page, 2, 4, 2.0, 0));
        QCOMPARE(*tune.fields.find("trimBins")->arrayValues, scaled(page, 6, 4, 0.5, -100));
        QCOMPARE(*tune.fields.find("blend")->scalarValue, 18.0);
    }
};

QTEST_GUILESS_MAIN(FormulaScalesTest)

#include "tst_formulascales.moc"
