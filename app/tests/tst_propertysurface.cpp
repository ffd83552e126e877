// What "App" and "Theme" read and store: the palettes, the clamped
// preference writes and the reads without a project.

#include "AppFixture.h"

#include "startup/ThemeController.h"

#include <QMetaProperty>
#include <QSignalSpy>

// The theme slots create a ThemeController directly on a temporary folder, and the others go
// through the AppController of an AppFixture. Both are created anew for each data row, so a stored
// value cannot carry over into the next case.
class PropertySurfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void palette_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QStringList>("colours"); // the fifteen in declaration order
        QTest::newRow("Dark") << "Dark"
                              << QStringList{"#1e1e1e", "#252525", "#2d2d2d", "#333333", "#3a3f4a", "#333333", "#444444",
                                             "#ffffff", "#aaaaaa", "#a0a0a0", "#ffffff", "#3b82f6", "#a855f7", "#22d3ee",
                                             "#808080"};
        QTest::newRow("Light") << "Light"
                               << QStringList{"#f5f5f5", "#ffffff", "#fafafa", "#eeeeee", "#dde7f8", "#dddddd", "#cccccc",
                                              "#1a1a1a", "#555555", "#5e5e5e", "#ffffff", "#3b82f6", "#a855f7", "#22d3ee",
                                              "#7a7a7a"};
        QTest::newRow("DarkOrange") << "DarkOrange"
                                    << QStringList{"#0d0d0d", "#141414", "#1a1a1a", "#222222", "#2c1e14", "#2a2a2a",
                                                   "#3a3a3a", "#f5f5f5", "#b0b0b0", "#999999", "#000000", "#ff6b00",
                                                   "#ff9500", "#ffaa33", "#7a7a7a"};
    }
    void palette()
    {
        QFETCH(QString, theme);
        QFETCH(QStringList, colours);
        // Declared before the controller, so that the folder is deleted only after the controller
        // is gone.
        QTemporaryDir dir;
        ThemeController controller(nullptr, dir.path());
        controller.setThemeName(theme);
        const QMetaObject &meta = ThemeController::staticMetaObject;
        for (int i = 0; i < 15; ++i) {
            // propertyOffset() skips the properties inherited from QObject, and 4 skips the first
            // four that ThemeController declares itself. With i = 0 this reads its fifth property,
            // "#1e1e1e" in Dark. A property inserted before or among the colours shifts the
            // indexes and breaks the comparison.
            const QColor colour = meta.property(meta.propertyOffset() + 4 + i).read(&controller).value<QColor>();
            QCOMPARE(colour.name(), colours.at(i));
            // QColor::name() gives "#rrggbb" without the alpha, so opacity needs its own check.
            QCOMPARE(colour.alpha(), 255);
        }
        // These three status colours are the same in all three themes, so they are not part of the
        // data table.
        QCOMPARE(controller.success().name(), QStringLiteral("#4caf50"));
        QCOMPARE(controller.error().name(), QStringLiteral("#f44336"));
        QCOMPARE(controller.warning().name(), QStringLiteral("#ff9800"));
    }

    void preferenceClamps_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
        // The rows cover values beyond both ends of each range: 0 to 2 for the navigation mode, 0
        // to 72 for the font limit and 180 to 420 for the pane width.
        QTest::newRow("navigationMode 7") << "navigationMode" << QVariant(7) << QVariant(2);
        QTest::newRow("navigationMode -1") << "navigationMode" << QVariant(-1) << QVariant(0);
        QTest::newRow("tableFontLimit 100") << "tableFontLimit" << QVariant(100) << QVariant(72);
        QTest::newRow("tableFontLimit -5") << "tableFontLimit" << QVariant(-5) << QVariant(0);
        QTest::newRow("explorerPaneWidth 50") << "explorerPaneWidth" << QVariant(50.0) << QVariant(180.0);
        QTest::newRow("explorerPaneWidth 1000") << "explorerPaneWidth" << QVariant(1000.0) << QVariant(420.0);
        QTest::newRow("explorerPaneWidth 300") << "explorerPaneWidth" << QVariant(300.0) << QVariant(300.0);
    }
    void preferenceClamps()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, written);
        QFETCH(QVariant, read);
        AppFixture fixture;
        QSignalSpy settings(fixture.app.get(), &AppController::settingsChanged);
        // setProperty() returns false for a name that the class does not declare, so a misspelt
        // property in the table fails here and does not pass as a dynamic property.
        QVERIFY(fixture.app->setProperty(property.toLatin1().constData(), written));
        QCOMPARE(fixture.app->property(property.toLatin1().constData()), read);
        // One write gives one signal, also when the value was clamped. Width 50 becomes 180, which
        // a fresh fixture already reads, and is still announced.
        QCOMPARE(settings.count(), 1);
    }

    void themeScaleClamps_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
        // The scale is held between 0.5 and 2, and a value inside that range is stored unchanged.
        QTest::newRow("5 stores 2") << 5.0 << 2.0;
        QTest::newRow("0.1 stores 0.5") << 0.1 << 0.5;
        QTest::newRow("1.25 stays") << 1.25 << 1.25;
    }
    void themeScaleClamps()
    {
        QFETCH(double, written);
        QFETCH(double, stored);
        QTemporaryDir dir;
        ThemeController controller(nullptr, dir.path());
        controller.setUiScale(written);
        QCOMPARE(controller.uiScale(), stored);
    }

    void withoutProject()
    {
        AppFixture fixture;
        QSignalSpy connection(fixture.app.get(), &AppController::connectionChanged);
        QCOMPARE(fixture.app->projectVersion(), QStringLiteral("No project"));
        QCOMPARE(fixture.app->windowTitle(), QStringLiteral("Velmora"));
        QVERIFY(fixture.app->menuShortcuts().isEmpty());
        fixture.app->setWorkOffline(true);
        // With no project open, switching to offline work does not announce a connection change.
        QCOMPARE(connection.count(), 0);
        QCOMPARE(fixture.app->explorerPaneWidth(), 180.0);
    }

    void menuShortcutsAndSearch()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Search")));
        fixture.app->setProjectValue(QStringLiteral("menuShortcuts"), QStringLiteral("{\"cmd:burn\":\"Ctrl+B\"}"));
        QCOMPARE(fixture.app->menuShortcuts(), (QVariantMap{{"cmd:burn", "Ctrl+B"}}));
        // Valid JSON, but an array and not an object, so it gives an empty map. The shortcut from
        // the earlier value must not remain.
        fixture.app->setProjectValue(QStringLiteral("menuShortcuts"), QStringLiteral("[1]"));
        QVERIFY(fixture.app->menuShortcuts().isEmpty());

        QSignalSpy results(fixture.app.get(), &AppController::searchResultsChanged);
        fixture.app->setSearchText(QStringLiteral(" a "));
        QVERIFY(fixture.app->searchResults().isEmpty());
        fixture.app->setSearchText(QStringLiteral(" a "));
        // The first call announced its empty result. The second sets the same text and adds no
        // signal, so the count stays at 1.
        QCOMPARE(results.count(), 1);
    }
};

QTEST_MAIN(PropertySurfaceTest)
#include "tst_propertysurface.moc"
