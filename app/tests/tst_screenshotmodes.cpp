// The screenshot modes' pure helpers: the window size they read from
// VL_DIALOG_SHOTS_SIZE and the names they accept as image file stems.

#include "selftest/ScreenshotModes.h"

#include <QTest>

class TstScreenshotModes : public QObject
{
    Q_OBJECT

private slots:
    void shotSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size"); // invalid: no size, the window keeps its own
        QTest::newRow("width x height") << "1200x800" << QSize(1200, 800);
        QTest::newRow("one by one") << "1x1" << QSize(1, 1);
        QTest::newRow("empty") << "" << QSize();
        QTest::newRow("empty height") << "1200x" << QSize();
        QTest::newRow("empty width") << "x800" << QSize();
        QTest::newRow("three parts") << "1200x800x2" << QSize();
        QTest::newRow("zero width") << "0x800" << QSize();
        QTest::newRow("negative height") << "1200x-800" << QSize();
        QTest::newRow("upper-case separator") << "1200X800" << QSize();
        QTest::newRow("hexadecimal") << "0x10x20" << QSize();
        QTest::newRow("not a number") << "widexhigh" << QSize();
        QTest::newRow("fraction") << "1200.5x800" << QSize();
    }

    void shotSize()
    {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        const std::optional<QSize> parsed = parseShotSize(text);
        QCOMPARE(parsed.has_value(), size.isValid());
        if (parsed)
            QCOMPARE(*parsed, size);
    }

    void plainShotNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("dialog") << "engineSettings" << true;
        QTest::newRow("dots inside") << "a.b" << true;
        QTest::newRow("slash") << "sub/dialog" << false;
        QTest::newRow("absolute") << "/tmp/dialog" << false;
        QTest::newRow("backslash") << "sub\\dialog" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("parent inside") << "a..b" << false;
    }

    void plainShotNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainShotName(name), plain);
    }
};

QTEST_GUILESS_MAIN(TstScreenshotModes)
#include "tst_screenshotmodes.moc"
