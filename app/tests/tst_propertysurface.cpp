// The property surface the views bind to: every property of "App", "Theme"
// and the project set-up controller in declaration order with its type,
// access and change signal, the signals of "App" in order, and the clamped
// preference writes.

#include "AppFixture.h"

#include "session/ProjectSetupController.h"
#include "startup/ThemeController.h"

#include <QMetaProperty>
#include <QSignalSpy>

namespace {

// "name type access notify" per property; access is r (read), rw or c
// (constant); notify is "-" without a signal.
QStringList surface(const QMetaObject &meta)
{
    QStringList rows;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString access = property.isConstant() ? QStringLiteral("c")
                               : property.isWritable() ? QStringLiteral("rw")
                                                       : QStringLiteral("r");
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(QString::fromLatin1(property.name()), QString::fromLatin1(property.typeName()), access,
                         property.hasNotifySignal() ? QString::fromLatin1(property.notifySignal().name())
                                                    : QStringLiteral("-"));
    }
    return rows;
}

void compareRows(const QStringList &actual, const QStringList &expected)
{
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i)
        QCOMPARE(actual.value(i), expected.value(i));
}

} // namespace

class PropertySurfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void applicationController()
    {
        const QStringList expected{
            "displayRevision int r displayValuesChanged",
            "hasProject bool r projectChanged",
            "projectName QString r projectChanged",
            "projectInfo QString r projectChanged",
            "projectVersion QString r projectChanged",
            "windowTitle QString r projectChanged",
            "ecuVersion QString r connectionChanged",
            "connectionStatus QString r connectionChanged",
            "workOffline bool rw connectionChanged",
            "statusMessage QString r statusMessageChanged",
            "viewKind QString r currentViewChanged",
            "viewParam QVariantMap r currentViewChanged",
            "mainMenu QVariantList r menusChanged",
            "menuShortcuts QVariantMap r menusChanged",
            "recentProjects QVariantList r recentProjectsChanged",
            "searchResults QVariantList r searchResultsChanged",
            "searchText QString rw searchResultsChanged",
            "navigationMode int rw settingsChanged",
            "autoHideProjectExplorer bool rw settingsChanged",
            "autoOpenLastProject bool rw settingsChanged",
            "maximizeOnLaunch bool rw settingsChanged",
            "tableFontLimit int rw settingsChanged",
            "showDisabledMenus bool rw settingsChanged",
            "showEnableConditionTooltips bool rw settingsChanged",
            "explorerPaneWidth double rw settingsChanged",
            "usePopoutsOnly bool rw settingsChanged",
            "textViewKind QString r textViewChanged",
            "textViewParam QVariantMap r textViewChanged",
            "projectTree ProjectTreeModel* c -",
            "dashboard DashboardController* c -",
            "datalog DatalogController* c -",
            "toothLogger ToothLoggerController* c -",
            "dyno DynoController* c -",
            "autoTune AutoTuneController* c -",
            "diagnostics DiagnosticsController* c -",
            "luaEditor LuaEditorController* c -",
            "tuningViewEditor TuningViewEditorController* c -",
            "syncCompare vl::project::TuneCompareModel* c -",
            "importCompare vl::project::TuneCompareModel* c -",
            "tuneCompare vl::project::TuneCompareModel* c -",
            "firmware FirmwareController* c -",
            "tableEditor TableEditorController* c -",
            "curveEditor CurveEditorController* c -",
            "dialogs DialogController* c -",
            "contextHelp QString r contextHelpChanged",
            "tuneModified bool r projectChanged",
            "connectProgress int r connectProgressChanged",
            "connectMessage QString r connectProgressChanged",
            "connectOverlayVisible bool r connectProgressChanged",
            "powerCycleRequired bool r ecuStateChanged",
            "configError QString r ecuStateChanged",
            "fastLinkOffer bool r ecuStateChanged",
            "fastLinkActive bool r ecuStateChanged",
            "canBurn bool r ecuStateChanged",
            "burnPending bool r ecuStateChanged",
            "syncDiffCount int r syncStateChanged",
            "syncDiffs QVariantList r syncStateChanged",
            "syncPending bool r syncStateChanged",
            "signatureMismatchPending bool rw signatureMismatchChanged",
            "expectedSignature QString rw signatureMismatchChanged",
            "detectedSignature QString rw signatureMismatchChanged",
            "definitionRecovery ProjectSetupController* c -",
            "messagesPerSecond double r liveStatsChanged",
            "fastLinkRatio double r liveStatsChanged",
            "engineOn bool r engineOnChanged",
            "canScanActive bool rw canDevicesChanged",
        };
        QCOMPARE(expected.size(), 66);
        compareRows(surface(AppController::staticMetaObject), expected);
    }

    void applicationControllerSignals()
    {
        const QStringList expected{
            "featureUsed(QString)", "telemetryEcu(QString,QString,QString)", "displayValuesChanged()",
            "engineOnChanged()", "projectChanged()", "projectContextChanged(QString)", "connectionChanged()",
            "statusMessageChanged()", "currentViewChanged()", "menusChanged()", "recentProjectsChanged()",
            "searchResultsChanged()", "settingsChanged()", "canDevicesChanged()", "contextHelpChanged()",
            "ecuDetectionFinished(QVariantList)", "uiCommandRequested(QString)", "connectProgressChanged()",
            "ecuStateChanged()", "controllerClockRead(bool,double,QString)", "controllerClockSet(bool,QString)",
            "syncStateChanged()", "liveDataChanged()", "liveStatsChanged()", "ecuDetectionProgress(QString)",
            "errorOccurred(QString,QString)", "signatureMismatchChanged()", "textViewChanged()",
            "popoutRequested(QString,QVariantMap)", "popoutsCloseRequested()"};
        const QMetaObject &meta = AppController::staticMetaObject;
        QStringList actual;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                actual << QString::fromLatin1(meta.method(i).methodSignature());
        }
        compareRows(actual, expected);
    }

    void theme()
    {
        QStringList expected{"themeName QString rw themeChanged", "availableThemes QStringList c -",
                             "accentOverride QString rw themeChanged", "isDark bool r themeChanged"};
        for (const char *colour : {"appBackground", "panelBackground", "cardBackground", "surfaceBackground",
                                   "comboBackground", "border", "borderLight", "textPrimary", "textSecondary",
                                   "textMuted", "textOnAccent", "accent", "accentAlt", "accentCyan", "controlBorder"})
            expected << QStringLiteral("%1 QColor r themeChanged").arg(colour);
        for (const char *colour : {"success", "error", "warning"})
            expected << QStringLiteral("%1 QColor c -").arg(colour);
        expected << "disabledOpacity double c -";
        expected << "uiScale double rw metricsChanged";
        for (const char *metric : {"padXs", "padS", "pad", "padL", "padXl", "fontSmall", "fontBase", "fontLarge",
                                   "fontTitle", "controlHeight", "radius"})
            expected << QStringLiteral("%1 int r metricsChanged").arg(metric);
        QCOMPARE(expected.size(), 35);
        compareRows(surface(ThemeController::staticMetaObject), expected);
    }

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
        QTemporaryDir dir;
        ThemeController controller(nullptr, dir.path());
        controller.setThemeName(theme);
        const QMetaObject &meta = ThemeController::staticMetaObject;
        for (int i = 0; i < 15; ++i) {
            const QColor colour = meta.property(meta.propertyOffset() + 4 + i).read(&controller).value<QColor>();
            QCOMPARE(colour.name(), colours.at(i));
            QCOMPARE(colour.alpha(), 255);
        }
        QCOMPARE(controller.success().name(), QStringLiteral("#4caf50"));
        QCOMPARE(controller.error().name(), QStringLiteral("#f44336"));
        QCOMPARE(controller.warning().name(), QStringLiteral("#ff9800"));
    }

    void projectSetupController()
    {
        compareRows(surface(ProjectSetupController::staticMetaObject),
                    {"busy bool r changed", "signature QString r changed", "status QString r changed",
                     "definitionPath QString r changed", "downloadAvailable bool r changed"});
        const QMetaObject &meta = ProjectSetupController::staticMetaObject;
        for (const char *method : {"reset()", "identify(QVariantMap)", "findDefinition()", "cancel()",
                                   "downloadDefinition()", "cacheDefinition(QString)", "matchesDefinition(QString)"})
            QVERIFY2(meta.indexOfMethod(method) >= 0, method);
        QCOMPARE(QString::fromLatin1(meta.method(meta.indexOfMethod("cacheDefinition(QString)")).typeName()),
                 QStringLiteral("QString"));
        QCOMPARE(QString::fromLatin1(meta.method(meta.indexOfMethod("matchesDefinition(QString)")).typeName()),
                 QStringLiteral("bool"));
    }

    void preferenceClamps_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("read");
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
        QVERIFY(fixture.app->setProperty(property.toLatin1().constData(), written));
        QCOMPARE(fixture.app->property(property.toLatin1().constData()), read);
        QCOMPARE(settings.count(), 1);
    }

    void themeScaleClamps_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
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
        QCOMPARE(connection.count(), 0);
        QCOMPARE(fixture.app->explorerPaneWidth(), 180.0);
    }

    void menuShortcutsAndSearch()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Search")));
        fixture.app->setProjectValue(QStringLiteral("menuShortcuts"), QStringLiteral("{\"cmd:burn\":\"Ctrl+B\"}"));
        QCOMPARE(fixture.app->menuShortcuts(), (QVariantMap{{"cmd:burn", "Ctrl+B"}}));
        fixture.app->setProjectValue(QStringLiteral("menuShortcuts"), QStringLiteral("[1]"));
        QVERIFY(fixture.app->menuShortcuts().isEmpty());

        QSignalSpy results(fixture.app.get(), &AppController::searchResultsChanged);
        fixture.app->setSearchText(QStringLiteral(" a "));
        QVERIFY(fixture.app->searchResults().isEmpty());
        fixture.app->setSearchText(QStringLiteral(" a "));
        QCOMPARE(results.count(), 1);
    }
};

QTEST_MAIN(PropertySurfaceTest)
#include "tst_propertysurface.moc"
