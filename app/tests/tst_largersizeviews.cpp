// The main window at 1280 x 800 on a whole definition, page by page: a text
// the window shows whole at 100 % shows whole at 150 % too. A control that
// holds text grows with the interface size as its text does, so a larger
// size never reads shorter. Each page is grabbed at 75, 100 and 150 %, dark
// and light, under the test's folder for a person to look at.
//
// VL_DEFINITION names the definition by an absolute path; without it the
// program's demonstration definition is used.

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"
#include "TestSupport.h"

#include "startup/ThemeController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QSignalSpy>

namespace {

const QString kDemonstration = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");

// The definition VL_DEFINITION names, else the demonstration's.
QString definitionUnderTest()
{
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    return given.isEmpty() ? kDemonstration : given;
}

struct Shell {
    Shell() { view = fixture.show("MainView { }", QSize(1280, 800)); }
    // The definition's menus go with the project, before the window.
    ~Shell()
    {
        app().closeProject();
        settle();
    }

    AppController &app() { return fixture.services.app; }

    bool openProject(const QString &definition = definitionUnderTest())
    {
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Sizes"), folder, QString(), definition,
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        if (!QTest::qWaitFor([&] { return app().connectionStatus() == QLatin1String("Connected") || app().syncPending(); },
                             15000))
            return false;
        app().resolveSync(0);
        return true;
    }

    // Lets bindings, layouts and loaders settle over a few frames.
    bool settle()
    {
        for (int i = 0; i < 3; ++i) {
            if (!fixture.nextFrame())
                return false;
        }
        return true;
    }

    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
};

QString grabFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs/larger-sizes"));
    QDir().mkpath(folder);
    return folder;
}

QString fileSafe(QString name)
{
    for (QChar &c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return name;
}

// The dialogs among the ids that the definition's menus open, in the
// menus' order; every dialog of a definition without menus.
QStringList menuDialogs(const QString &definition, const QStringList &dialogIds)
{
    QFile file(definition);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.read(16 << 20));
    const QRegularExpression entry(QStringLiteral("^\\s*subMenu\\s*=\\s*(\\w+)"), QRegularExpression::MultilineOption);
    QStringList found;
    for (auto match = entry.globalMatch(text); match.hasNext();) {
        const QString id = match.next().captured(1);
        if (dialogIds.contains(id) && !found.contains(id))
            found << id;
    }
    return found.isEmpty() ? dialogIds : found;
}

} // namespace

class TestLargerSizeViews : public QObject
{
    Q_OBJECT

    // Shows the page at the scale, grabs it dark and light and gives the
    // texts it shows short of their whole.
    static QStringList shortenedAt(Shell &shell, const std::function<void()> &open, double scale, const QString &name,
                                   bool grab, const QString &within)
    {
        shell.fixture.services.theme.setUiScale(scale);
        open();
        if (!shell.settle())
            return {QStringLiteral("no frame drawn")};
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            if (!grab)
                break;
            shell.fixture.services.theme.setThemeName(theme);
            shell.settle();
            shell.fixture.window->grabWindow().save(
                QDir(grabFolder()).filePath(QStringLiteral("%1-%2-%3.png").arg(fileSafe(name)).arg(qRound(scale * 100)).arg(theme)));
        }
        shell.fixture.services.theme.setThemeName(QStringLiteral("Dark"));
        shell.settle();
        QQuickItem *root = shell.fixture.window->contentItem();
        if (!within.isEmpty())
            root = QmlViewFixture::findItem(root, within);
        // A third of the window: a caption, its control and units share a row.
        return root ? textsShortened(root, shell.fixture.window->width() / 3.0)
                    : QStringList{within + QStringLiteral(": not shown")};
    }

    // A page is grabbed always; one of many (a dialog) only where it
    // loses a text, so the grabs show what the finding says.
    // The texts compared are the window's, or those of the item named
    // `within` alone.
    static void compareSizes(Shell &shell, const std::function<void()> &open, const QString &name, QStringList &lost,
                             bool grabAlways = true, const QString &within = QString())
    {
        const auto compare = [&](bool grab) {
            if (grab)
                shortenedAt(shell, open, 0.75, name, grab, within);
            const QStringList at100 = shortenedAt(shell, open, 1.0, name, grab, within);
            const QStringList at150 = shortenedAt(shell, open, 1.5, name, grab, within);
            return textsShortenedOnlyWhenLarger(at100, at150);
        };
        QStringList found = compare(grabAlways);
        if (!found.isEmpty() && !grabAlways)
            compare(true);
        for (const QString &text : std::as_const(found))
            lost << name + QStringLiteral(": ") + text;
    }

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void largerSizeShortensNoPageText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("welcome") << "welcome";
        QTest::newRow("new project") << "newproject";
        QTest::newRow("datalog") << "datalog";
        QTest::newRow("autotune") << "autotune";
        QTest::newRow("tooth logger") << "toothlogger";
        QTest::newRow("dyno") << "dyno";
        QTest::newRow("notes") << "notes";
        QTest::newRow("restore points") << "restorepoints";
        QTest::newRow("project settings") << "projectsettings";
        QTest::newRow("comms settings") << "commssettings";
    }
    void largerSizeShortensNoPageText()
    {
        QFETCH(QString, kind);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        QVERIFY(shell.openProject());
        QStringList lost;
        compareSizes(shell, [&] { shell.app().showView(kind); }, kind, lost);
        for (const QString &each : std::as_const(lost))
            qInfo().noquote() << each;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void largerSizeShortensNoWindowText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("preferences") << "app-settings" << "settingsWindow";
        QTest::newRow("firmware update") << "firmware-update" << "firmwareUpdateWindow";
        QTest::newRow("compare tunes") << "compare-tunes" << "tuneCompareWindow";
        QTest::newRow("start logging") << "start-logging" << "logRecordingDialog";
        QTest::newRow("export for discord") << "export-discord" << "discordExportDialog";
        QTest::newRow("math channels") << "math-channels" << "customChannelsDialog";
        QTest::newRow("math wizard") << "math-wizard" << "customChannelWizard";
        QTest::newRow("console") << "console" << "ecuConsoleWindow";
        QTest::newRow("packet sniffer") << "packet-sniffer" << "packetSnifferWindow";
        QTest::newRow("lua editor") << "lua-editor" << "luaEditorWindow";
        QTest::newRow("plugins") << "plugins" << "pluginManagerWindow";
    }
    // The windows and dialogs a tuner opens from the menus, each opened
    // afresh at each size. A window of its own opens on the test's screen,
    // 800 x 600 offscreen: the memory address window, wider than that
    // screen at 150 %, is left out.
    void largerSizeShortensNoWindowText()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        QVERIFY(shell.openProject());
        QMap<double, QStringList> shortened;
        for (const double scale : {0.75, 1.0, 1.5}) {
            shell.fixture.services.theme.setUiScale(scale);
            emit shell.app().uiCommandRequested(command);
            QObject *opened = QmlViewFixture::find(shell.view, window);
            if (!opened)
                opened = QmlViewFixture::findItem(shell.fixture.window->contentItem(), window);
            QVERIFY2(opened, qPrintable(window));
            QTRY_VERIFY(opened->property("visible").toBool());
            QVERIFY(shell.settle());
            auto *own = qobject_cast<QQuickWindow *>(opened);
            QQuickItem *root = own ? own->contentItem() : opened->property("contentItem").value<QQuickItem *>();
            if (!root)
                root = qobject_cast<QQuickItem *>(opened);
            QVERIFY(root);
            if (own) {
                QSignalSpy frames(own, &QQuickWindow::frameSwapped);
                own->update();
                frames.wait(2000);
            }
            QQuickWindow *shown = own ? own : shell.fixture.window.get();
            for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
                shell.fixture.services.theme.setThemeName(theme);
                shell.settle();
                shown->grabWindow().save(QDir(grabFolder()).filePath(
                    QStringLiteral("window-%1-%2-%3.png").arg(fileSafe(command)).arg(qRound(scale * 100)).arg(theme)));
            }
            shell.fixture.services.theme.setThemeName(QStringLiteral("Dark"));
            shell.settle();
            shortened.insert(scale, textsShortened(root, shown->width() / 3.0));
            opened->setProperty("visible", false);
            QVERIFY(shell.settle());
        }
        const QStringList lost = textsShortenedOnlyWhenLarger(shortened.value(1.0), shortened.value(1.5));
        for (const QString &each : lost)
            qInfo().noquote() << window << each;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    void largerSizeShortensNoDialogText_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::newRow("demonstration") << kDemonstration;
        // Side by side columns of command buttons and of value rows.
        QTest::newRow("dialog layouts") << fixturePath(QStringLiteral("dialogs-layout.ini"));
        // Eight columns of command buttons side by side, a curve's headers.
        QTest::newRow("fixed places") << fixturePath(QStringLiteral("larger-sizes-ecu.ini"));
        if (!qEnvironmentVariableIsEmpty("VL_DEFINITION"))
            QTest::newRow("VL_DEFINITION") << definitionUnderTest();
    }
    // Every dialog the definition's menus open, in the main window's pane.
    void largerSizeShortensNoDialogText()
    {
        QFETCH(QString, definition);
        Shell shell;
        QVERIFY2(shell.view, qPrintable(shell.warnings()));
        QVERIFY(shell.openProject(definition));
        QStringList lost;
        const QStringList dialogs = menuDialogs(definition, shell.app().dialogIds());
        QVERIFY(!dialogs.isEmpty());
        for (const QString &dialog : dialogs)
            compareSizes(shell, [&] { shell.app().navigate(dialog); }, QStringLiteral("dialog-") + dialog, lost, false,
                         QStringLiteral("textViewHost"));
        for (const QString &each : std::as_const(lost))
            qInfo().noquote() << each;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }
};

QTEST_MAIN(TestLargerSizeViews)
#include "tst_largersizeviews.moc"
