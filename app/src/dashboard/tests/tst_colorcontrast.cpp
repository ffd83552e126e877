// How well a colour reads on another: the contrast ratio, and the shade of
// a colour that reaches a ratio on a background, nearest to it in steps of
// 1/255 toward black or white.

#include "dashboard/ColorContrast.h"

#include <QTest>

namespace {

// The colour a step of 1/255 back toward the one asked for, along the line
// the shade was taken on (toward white when the shade is lighter).
QColor stepBack(const QColor &shade, const QColor &asked)
{
    const auto back = [](double s, double a) {
        const int step = s > a ? -1 : s < a ? 1 : 0;
        return std::clamp(std::floor(s * 255 + 0.5) + step, 0.0, 255.0) / 255;
    };
    return QColor::fromRgbF(back(shade.redF(), asked.redF()), back(shade.greenF(), asked.greenF()),
                            back(shade.blueF(), asked.blueF()), 1);
}

} // namespace

class TestColorContrast : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either way round") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("equal") << QColor("#3A3A3A") << QColor("#3A3A3A") << 1.0;
        QTest::newRow("white on red") << QColor(Qt::white) << QColor(Qt::red) << 3.998;
        QTest::newRow("alpha aside") << QColor::fromRgbF(0, 0, 0, 0.2) << QColor(Qt::white) << 21.0;
    }
    void ratio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(ColorContrast::ratio(a, b) - ratio) < 0.001, qPrintable(QString::number(ColorContrast::ratio(a, b))));
    }

    void readableOn_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<bool>("asIs"); // the colour itself, made opaque
        QTest::newRow("white on the default face") << QColor(Qt::white) << QColor("#3A3A3A") << 4.5 << true;
        QTest::newRow("white ticks on the alarm face") << QColor(Qt::white) << QColor(Qt::red) << 4.5 << false;
        QTest::newRow("red needle on the alarm face") << QColor(Qt::red) << QColor(Qt::red) << 3.0 << false;
        QTest::newRow("amber zone on the alarm face") << QColor("#FFC107") << QColor(Qt::red) << 3.0 << false;
        QTest::newRow("dark text on a light face") << QColor("#202020") << QColor("#F0F0F0") << 4.5 << true;
        QTest::newRow("grey on a light face") << QColor("#A0A0A0") << QColor("#F0F0F0") << 4.5 << false;
        QTest::newRow("half transparent, enough made opaque") << QColor::fromRgbF(1, 1, 1, 0.5) << QColor(Qt::black) << 4.5
                                                              << true;
    }
    void readableOn()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, wanted);
        QFETCH(bool, asIs);
        const QColor shade = ColorContrast::readableOn(foreground, background, wanted);
        QCOMPARE(shade.alphaF(), 1.0);
        QVERIFY2(ColorContrast::ratio(shade, background) >= wanted, qPrintable(shade.name()));
        const QColor opaque = QColor::fromRgbF(foreground.redF(), foreground.greenF(), foreground.blueF(), 1);
        if (asIs) {
            QCOMPARE(shade, opaque);
            return;
        }
        QVERIFY(shade != opaque);
        // The nearest such shade: a step back no longer reaches the ratio.
        QVERIFY2(ColorContrast::ratio(stepBack(shade, opaque), background) < wanted, qPrintable(shade.name()));
    }
};

QTEST_MAIN(TestColorContrast)
#include "tst_colorcontrast.moc"
