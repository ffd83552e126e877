// The theme controller: themes from the settings, metrics at a scale,
// clamps, unknown names and the accent colour file.

#include "startup/ThemeController.h"

#include "project/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the stored file directly instead of asking the controller, so a test sees what reached the
// disk. A file that cannot be opened and content that is not a JSON object both give an empty
// object; a test that must tell a missing member from an empty one asks contains() as well.
QJsonObject readThemeFile(const QString &dataDir)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("ui-theme.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Puts content on disk before a controller is built over the same folder. A failed QVERIFY in here
// leaves this helper and marks the test failed, but the calling test still runs on. The data is
// flushed when the local file object closes at the end.
void writeThemeFile(const QString &dataDir, const QByteArray &content)
{
    QFile file(QDir(dataDir).filePath(QStringLiteral("ui-theme.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Each test builds its controller over a temporary folder of its own, either with a settings
// service on that folder or with null. The folder is declared first, then the service, then the
// controller, so that the controller is destroyed before what it was given.
class TestThemeController : public QObject
{
    Q_OBJECT

private slots:
    void metricsFollowTheScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("metrics"); // padXs padS pad padL padXl small base large title height radius

        QTest::newRow("1.0") << 1.0 << QList<int>{2, 4, 6, 10, 14, 11, 12, 14, 18, 26, 3};
        // Halves tell the rounding apart: 2 × 1.25 = 2.5 gives 3 and 10 × 1.25 = 12.5 gives 13,
        // where rounding halves to even would give 2 and 12. The radius stays 3 at each scale
        // here.
        QTest::newRow("1.25 rounds halves away from zero")
            << 1.25 << QList<int>{3, 5, 8, 13, 18, 14, 15, 18, 23, 33, 3};
        // Small and base text meet at this scale: 11 × 0.5 = 5.5 rounds up to 6, and 12 × 0.5 is 6
        // exactly.
        QTest::newRow("0.5") << 0.5 << QList<int>{1, 2, 3, 5, 7, 6, 6, 7, 9, 13, 3};
    }

    void metricsFollowTheScale()
    {
        QFETCH(double, scale);
        QFETCH(QList<int>, metrics);
        QTemporaryDir dir;
        ThemeController theme(nullptr, dir.path());
        theme.setUiScale(scale);
        // The order has to match the one noted at the "metrics" column, because the two lists are
        // compared position by position.
        const QList<int> actual{theme.padXs(),    theme.padS(),     theme.pad(),       theme.padL(),
                                theme.padXl(),    theme.fontSmall(), theme.fontBase(), theme.fontLarge(),
                                theme.fontTitle(), theme.controlHeight(), theme.radius()};
        QCOMPARE(actual, metrics);
    }

    void scaleIsClampedAndStored_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("notifications");

        QTest::newRow("above the range") << 3.0 << 2.0 << 1;
        QTest::newRow("below the range") << 0.25 << 0.5 << 1;
        // A NaN is neither below nor above a limit, so plain range checks would let it through;
        // the lower limit 0.5 is expected for it.
        QTest::newRow("not a number") << qQNaN() << 0.5 << 1;
        QTest::newRow("unchanged") << 1.0 << 1.0 << 0;
    }

    void scaleIsClampedAndStored()
    {
        QFETCH(double, requested);
        QFETCH(double, stored);
        QFETCH(int, notifications);
        QTemporaryDir dir;
        vl::project::AppSettingsService settings(dir.path());
        ThemeController theme(&settings, dir.path());
        // Connected after construction, so that the count holds just what setUiScale() announces.
        QSignalSpy metrics(&theme, &ThemeController::metricsChanged);
        theme.setUiScale(requested);
        QCOMPARE(theme.uiScale(), stored);
        QCOMPARE(metrics.size(), notifications);
        // Loads the settings afresh from their file, which shows that the clamped value was saved
        // and not merely held in memory.
        QCOMPARE(vl::project::loadAppSettings(settings.path()).UiScale, stored);
    }

    void themeComesFromTheSettings_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("uiScale");

        QTest::newRow("light") << 1 << 1.0 << QStringLiteral("Light") << false << 1.0;
        QTest::newRow("dark orange") << 2 << 1.5 << QStringLiteral("DarkOrange") << true << 1.5;
        // Both values are out of range at once: index 5 names no theme and falls back to Dark,
        // while 9.0 is cut to 2.0 independently of it.
        QTest::newRow("unknown index, scale too large") << 5 << 9.0 << QStringLiteral("Dark") << true << 2.0;
        QTest::newRow("scale not a number") << 0 << qQNaN() << QStringLiteral("Dark") << true << 0.5;
    }

    void themeComesFromTheSettings()
    {
        QFETCH(int, index);
        QFETCH(double, scale);
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(double, uiScale);
        QTemporaryDir dir;
        vl::project::AppSettingsService settings(dir.path());
        // Set before the controller is built, since it is the state right after construction that
        // is checked.
        settings.settings.Theme = index;
        settings.settings.UiScale = scale;
        ThemeController theme(&settings, dir.path());
        QCOMPARE(theme.themeName(), name);
        QCOMPARE(theme.isDark(), dark);
        QCOMPARE(theme.uiScale(), uiScale);
    }

    void unknownThemeNamesBecomeDark()
    {
        QTemporaryDir dir;
        vl::project::AppSettingsService settings(dir.path());
        // Starting from DarkOrange makes the fallback to Dark a real change; from Dark, the
        // unknown name would have nothing to announce.
        settings.settings.Theme = 2;
        ThemeController theme(&settings, dir.path());
        QSignalSpy changed(&theme, &ThemeController::themeChanged);

        // Names are matched with their case, so "light" is as unknown as any other word.
        theme.setThemeName(QStringLiteral("light"));
        QCOMPARE(theme.themeName(), QStringLiteral("Dark"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(vl::project::loadAppSettings(settings.path()).Theme, 0);
        QCOMPARE(theme.appBackground(), QColor(QStringLiteral("#1E1E1E")));

        // Dark is already current, so the count stays at 1.
        theme.setThemeName(QStringLiteral("Dark"));
        QCOMPARE(changed.size(), 1);

        theme.setThemeName(QStringLiteral("Light"));
        QCOMPARE(theme.appBackground(), QColor(QStringLiteral("#F5F5F5")));
        QCOMPARE(theme.textOnAccent(), QColor(QStringLiteral("#FFFFFF")));
        QCOMPARE(vl::project::loadAppSettings(settings.path()).Theme, 1);
    }

    void accentOverrideIsKeptInItsFile()
    {
        QTemporaryDir dir;
        vl::project::AppSettingsService settings(dir.path());
        settings.settings.Theme = 2;
        {
            // This controller is gone at the end of the block, so the one built after it must get
            // the colour from what was stored.
            ThemeController theme(&settings, dir.path());
            QSignalSpy changed(&theme, &ThemeController::themeChanged);
            theme.setAccentOverride(QStringLiteral("#FF9800"));
            QCOMPARE(changed.size(), 1);
            QCOMPARE(theme.accent(), QColor(QStringLiteral("#FF9800")));
            QCOMPARE(theme.accentAlt(), QColor(QStringLiteral("#FF9500")));
            QCOMPARE(theme.accentCyan(), QColor(QStringLiteral("#FFAA33")));
            QCOMPARE(readThemeFile(dir.path()).value(QStringLiteral("accentOverride")).toString(),
                     QStringLiteral("#FF9800"));
        }
        ThemeController reloaded(&settings, dir.path());
        QCOMPARE(reloaded.accentOverride(), QStringLiteral("#FF9800"));

        QSignalSpy changed(&reloaded, &ThemeController::themeChanged);
        // A text that is no colour removes the override: one announcement, an empty name, and the
        // accent of DarkOrange shows again.
        reloaded.setAccentOverride(QStringLiteral("not a colour"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reloaded.accentOverride(), QString());
        QCOMPARE(reloaded.accent(), QColor(QStringLiteral("#FF6B00")));
        // The member stays in the file with an empty text. The next check alone could not show
        // that, because a missing member also reads as an empty string.
        QVERIFY(readThemeFile(dir.path()).contains(QStringLiteral("accentOverride")));
        QCOMPARE(readThemeFile(dir.path()).value(QStringLiteral("accentOverride")).toString(), QString());

        // The override is already empty, so another invalid text changes nothing and is not
        // announced.
        reloaded.setAccentOverride(QStringLiteral("still not a colour"));
        QCOMPARE(changed.size(), 1);
    }

    void malformedAccentFilesMeanNoOverride_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows fail at different stages: wrong top-level type, wrong member type, a string
        // that is no colour, and text that does not parse.
        QTest::newRow("not an object") << QByteArray("[\"#FF0000\"]");
        QTest::newRow("number member") << QByteArray("{\"accentOverride\": 12}");
        QTest::newRow("invalid colour") << QByteArray("{\"accentOverride\": \"reddish\"}");
        QTest::newRow("not JSON") << QByteArray("accentOverride=#FF0000");
    }

    void malformedAccentFilesMeanNoOverride()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeThemeFile(dir.path(), content);
        ThemeController theme(nullptr, dir.path());
        QCOMPARE(theme.accentOverride(), QString());
        QCOMPARE(theme.accent(), QColor(QStringLiteral("#3B82F6")));
    }

    void withoutSettingsOnlyTheAccentFileIsWritten()
    {
        QTemporaryDir dir;
        ThemeController theme(nullptr, dir.path());
        QCOMPARE(theme.themeName(), QStringLiteral("Dark"));
        QCOMPARE(theme.uiScale(), 1.0);
        theme.setThemeName(QStringLiteral("Light"));
        theme.setUiScale(1.5);
        theme.setAccentOverride(QStringLiteral("red"));
        // Listing the whole folder shows that the theme and scale changes left no file behind; the
        // accent file is the single one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ui-theme.json")});
    }
};

QTEST_GUILESS_MAIN(TestThemeController)
#include "tst_themecontroller.moc"
