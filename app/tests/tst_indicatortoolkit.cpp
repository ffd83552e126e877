// The self-test's pure indicator rules: readable text by contrast ratio, the
// background an indicator state is expected to draw under the theme, and
// where a preset sits in the widget menu.

#include "selftest/IndicatorToolkit.h"
#include "selftest/widgets/PresetMenuCheck.h"

#include <QObject>
#include <QTest>

namespace {

// A theme with the four colours the indicator rule reads.
class FakeTheme : public QObject
{
public:
    FakeTheme()
    {
        // These are dynamic properties, which setProperty() creates on a plain QObject without any
        // Q_PROPERTY. themedColour() looks the expected colour up under the same key, so a key
        // renamed here must be renamed in its rows too.
        setProperty("error", QColor(0xE5, 0x39, 0x35));
        setProperty("warning", QColor(0xFB, 0x8C, 0x00));
        setProperty("success", QColor(0x43, 0xA0, 0x47));
        setProperty("surfaceBackground", QColor(0x26, 0x26, 0x26));
    }
};

QVariantMap preset(const char *source, const char *category)
{
    return {{QStringLiteral("source"), QLatin1String(source)}, {QStringLiteral("category"), QLatin1String(category)}};
}

} // namespace

// Qt Test runs a slot once for each row its _data partner adds; the two without a partner run
// once.
class TestIndicatorToolkit : public QObject
{
    Q_OBJECT

private slots:
    void contrast_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("readable");
        // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the
        // largest possible.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0 << true;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0 << true;
        QTest::newRow("same colour") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0 << false;
        // #767676 on white is the classic 4.54 pass; #777777 falls just short.
        QTest::newRow("just readable") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54 << true;
        // With the row above, this pins the limit of isReadable() between 4.48 and 4.54.
        QTest::newRow("just unreadable") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48 << false;
        QTest::newRow("black on a dark surface") << QColor(Qt::black) << QColor(0x26, 0x26, 0x26) << 1.39 << false;
        // A channel at the linear threshold takes the straight branch.
        QTest::newRow("low channel") << QColor::fromRgbF(0.04045f, 0.04045f, 0.04045f) << QColor(Qt::black) << 1.0626
                                     << false;
    }

    void contrast()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        QFETCH(bool, readable);
        // The expected ratios are rounded, so they are compared within 0.01; QCOMPARE on doubles
        // would reject 4.54 for an unrounded result.
        QVERIFY2(qAbs(contrastRatio(text, background) - ratio) < 0.01,
                 qPrintable(QString::number(contrastRatio(text, background))));
        QCOMPARE(isReadable(text, background), readable);
    }

    void themedColour_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("themeKey"); // empty: the colour itself
        QTest::newRow("red on") << "#FF0000" << true << "error";
        QTest::newRow("red by name on") << "red" << true << "error";
        QTest::newRow("yellow on") << "#ffff00" << true << "warning";
        QTest::newRow("lime on") << "lime" << true << "success";
        // Lime is #00FF00 while the colour named green is #008000; both must turn into the theme's
        // success colour.
        QTest::newRow("named green on") << "#008000" << true << "success";
        QTest::newRow("red off stays red") << "red" << false << "";
        QTest::newRow("white on stays white") << "white" << true << "";
        // White is replaced only when off, the reverse of red, which is replaced only when on.
        QTest::newRow("white off") << "#FFFFFF" << false << "surfaceBackground";
        QTest::newRow("near red stays") << "#F44336" << true << "";
        // Eight digits read as #AARRGGBB, so this is pure red at alpha 0x80: matching red, green
        // and blue alone is not enough.
        QTest::newRow("translucent red stays") << "#80FF0000" << true << "";
    }

    void themedColour()
    {
        QFETCH(QString, colour);
        QFETCH(bool, on);
        QFETCH(QString, themeKey);
        const FakeTheme theme;
        const QColor given = QColor::fromString(colour);
        // The temporary from toLatin1() lives until the end of the full expression, long enough
        // for property() to read the key.
        const QColor expected = themeKey.isEmpty() ? given : theme.property(themeKey.toLatin1()).value<QColor>();
        QCOMPARE(themedIndicatorColor(theme, given, on), expected);
    }

    void missingThemeColourIsInvalid()
    {
        // An object without the property yields an invalid QVariant, hence an invalid QColor. The
        // rule must pass that on, not fall back to the given red.
        const QObject bare;
        QVERIFY(!themedIndicatorColor(bare, QColor(Qt::red), true).isValid());
    }

    void presetPlaceInTheMenu()
    {
        QCOMPARE(presetCategoryPath(preset("Front Page", "")), QStringList{"Front Page"});
        // The empty parts, from the double slash and the trailing one, must not become menu
        // levels.
        QCOMPARE(presetCategoryPath(preset("Templates", "Engine//Sync/")),
                 (QStringList{"Templates", "Engine", "Sync"}));
        const QVariantList presets{preset("Front Page", ""), preset("Templates", ""), preset("Front Page", "A"),
                                   preset("Front Page", ""), preset("Templates", "")};
        QCOMPARE(presetMenuRow(presets, 0), 0);
        QCOMPARE(presetMenuRow(presets, 3), 1); // the preset of category "A" sits in another submenu
        // Only preset 1 comes earlier with the same path, so the row is 1 although the list index
        // is 4.
        QCOMPARE(presetMenuRow(presets, 4), 1);
    }
};

// No GUI application is needed, since QColor works without one.
QTEST_GUILESS_MAIN(TestIndicatorToolkit)
#include "tst_indicatortoolkit.moc"
