// The windows of their own that a tuner opens from the menus, on a screen
// of 1280 x 800 as a laptop gives them, each with the texts it shows at
// work: at 75, 100 and 150 % no text is cut (a text grows, wraps at a word
// or elides with its whole text in a tooltip), and every text reads larger
// at 150 % than at 100 %. The interface size changes while the window is
// open, as it does from the preferences. Each window is grabbed at each
// size, dark and light, under the test's folder for a person to look at.

#include "PluginViewFakes.h"
#include "QmlViewFixture.h"
#include "TextSizesFollow.h"
#include "TextsShownWhole.h"

#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaEditorController.h"
#include "lua/LuaLanguageClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QQmlContext>
#include <QScreen>
#include <QSignalSpy>

namespace {

// The three definitions are built by joining a macro to a literal, so VL_FIXTURE_DIR and
// VL_SOURCE_DIR must be string literals at compile time. openAtWork() picks one for the kinds of
// window that need a project.
const QString kAppDefinition = QStringLiteral(VL_FIXTURE_DIR "/app-ecu.ini");
const QString kLuaDefinition = QStringLiteral(VL_SOURCE_DIR "/app/src/lua/tests/fixtures/lua-ecu.ini");
const QString kMemoryDefinition = QStringLiteral(VL_FIXTURE_DIR "/memory-ecu.ini");

// Called for each picture: mkpath() also succeeds when the folder is already there. Its result is
// not looked at here, so a folder that can't be made shows up as a failed save in grab().
QString grabFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs/larger-size-windows"));
    QDir().mkpath(folder);
    return folder;
}

// One row of the packet list. Only direction, crc and name differ between rows; time, summary and
// bytes are the same in each.
QVariantMap packet(const QString &direction, const QString &crc, const QString &name)
{
    return {{QStringLiteral("timestamp"), QStringLiteral("12:00:00.000")},
            {QStringLiteral("direction"), direction},
            {QStringLiteral("name"), name},
            {QStringLiteral("summary"), QStringLiteral("Read page 2 at 0 (128 bytes)")},
            {QStringLiteral("crc"), crc},
            {QStringLiteral("raw"), QByteArray::fromHex("00017268656c6c6f00017268656c6c6f00017268656c6c6f")}};
}

// What the language server says of a script with an error and a warning.
void publishProblems(LuaEditorController &lua)
{
    // Lines and characters count from 0 and the end is exclusive, as the language server protocol
    // has them. Severity 1 is an error, 2 a warning.
    const auto problem = [](int line, int from, int to, const char *message, int severity) {
        return QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", line}, {"character", from}}},
                                                 {"end", QJsonObject{{"line", line}, {"character", to}}}}},
                           {"message", message},
                           {"severity", severity}};
    };
    const QJsonArray problems{problem(0, 4, 7, "Undefined global `bad`.", 1),
                              problem(1, 0, 4, "Unused local `warn`: the value it holds is never read.", 2)};
    const QByteArray body = QJsonDocument(QJsonObject{
        {"method", "textDocument/publishDiagnostics"},
        {"params", QJsonObject{{"uri", lua.languageClient()->documentUri()}, {"diagnostics", problems}}}})
                                .toJson(QJsonDocument::Compact);
    // The header gives the length in bytes, not characters, so it is taken from the encoded body.
    // The empty line ends the header.
    lua.languageClient()->feed("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

} // namespace

// Each test puts the window under test in `window`, which at(), drawn() and grab() then work on.
// At each size the order is: set the scale, draw, grab both themes, draw again, look(). The
// findings gather in one list, so a single run names the faults of all sizes; report() adds those
// that need two sizes compared.
class TestLargerSizeWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // The host, tune and panel are made only for the "plugin panel" kind. QML gets plain pointers
    // to them, so they must outlive the fixture's engine.
    std::unique_ptr<FakeUiHost> host;
    std::unique_ptr<FakeTune> tune;
    std::unique_ptr<FakePanel> panel;
    // Not owned: it points to a window that belongs to the loaded QML, or to the fixture's main
    // window. at() and drawn() use it unchecked, so it must be set before they are called.
    QQuickWindow *window = nullptr;

    AppController &app() { return fixture->services.app; }
    // Searches anew on each call and keeps no pointer, so an item remade after a change of size is
    // found again. Gives null when there is no such item.
    QQuickItem *at(const QString &name) { return QmlViewFixture::findItem(window->contentItem(), name); }

    // Must come before open() for the windows that show a project's data. Work goes offline only
    // once the project exists.
    bool createProject(const QString &definition)
    {
        const QString folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("Sizes"), folder, QString(), definition,
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        app().setWorkOffline(true);
        return true;
    }

    // The window at the size it opens at by itself.
    bool open(const QString &name)
    {
        // The cast gives null both when loading failed and when the loaded object is no window, so
        // one check covers the two. `window` is then null and cleanup() leaves it alone.
        window = qobject_cast<QQuickWindow *>(fixture->load(name));
        if (!window)
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }

    // Returns a bool instead of checking by itself, so that a QVERIFY in the caller ends the
    // caller.
    bool drawn()
    {
        // One frame is not enough: laying out items can change others, which are settled only in a
        // later frame. Each of the three rounds handles the waiting events first, then asks for a
        // frame.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // The spy is there before update() is called, so the frame asked for can't pass
            // unseen.
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            if (!frames.wait(5000))
                return false;
        }
        return true;
    }

    // Opens the window of the kind with the texts it shows at work.
    bool openAtWork(const QString &kind)
    {
        // Each branch returns true only when its window is up with its texts in it. The strings
        // compared are the row names of windowTextsWholeAtEverySize_data().
        if (kind == QLatin1String("console")) {
            if (!createProject(kAppDefinition) || !open(QStringLiteral("ConsoleWindow")))
                return false;
            DiagnosticsController *diagnostics = app().diagnostics();
            diagnostics->consoleReceived(QStringLiteral("Speeduino 2025.04 · RPM 3200 · sync full · 0 lost syncs"));
            diagnostics->sendCommand(QStringLiteral("triggerinfo"));
            return true;
        }
        if (kind == QLatin1String("sniffer")) {
            if (!createProject(kAppDefinition) || !open(QStringLiteral("PacketSnifferWindow")))
                return false;
            DiagnosticsController *diagnostics = app().diagnostics();
            diagnostics->proxyState(true, true, 29001, QStringLiteral("Client connected. Velmora polling is paused."));
            diagnostics->peerRefused(QStringLiteral("192.168.1.7"));
            diagnostics->appendPackets({packet(QStringLiteral("TX → ECU"), QStringLiteral("OK"), QStringLiteral("Page read")),
                                        packet(QStringLiteral("RX ← ECU"), QStringLiteral("OK"), QStringLiteral("Page data")),
                                        packet(QStringLiteral("RX ← ECU"), QStringLiteral("BAD"), QStringLiteral("Page data"))},
                                       8, 24, 0);
            window->setProperty("showHex", true);
            // The rows are made some time after the packets are appended. Without the wait the
            // first size could be measured on an empty list.
            return QTest::qWaitFor([&] { return QmlViewFixture::findAll(window->contentItem(), QStringLiteral("packetSummary")).size() == 3; });
        }
        if (kind == QLatin1String("lua editor")) {
            if (!createProject(kLuaDefinition) || !open(QStringLiteral("LuaEditorWindow")))
                return false;
            LuaEditorController *lua = app().luaEditor();
            // The text is set before the problems are published, since their positions refer to
            // it.
            lua->setText(QStringLiteral("a = bad\nwarn = 1\nif getSensor(\"RPM\") > 3000 then setFuelAdd(2) end\n"));
            publishProblems(*lua);
            window->setProperty("showSearch", true);
            // Read straight after feed(), without waiting: the branch counts on the message being
            // handled within that call. Both problems must have arrived.
            return lua->diagnostics().size() == 2;
        }
        if (kind == QLatin1String("plugins") || kind == QLatin1String("plugin catalog")) {
            if (!open(QStringLiteral("PluginWindow")))
                return false;
            // Both kinds open the same window and differ only in the tab shown. Neither needs a
            // project.
            if (kind == QLatin1String("plugin catalog"))
                at(QStringLiteral("pluginTabs"))->setProperty("currentIndex", 1);
            return true;
        }
        if (kind == QLatin1String("memory map"))
            return createProject(kMemoryDefinition) && open(QStringLiteral("MemoryAddressWindow"));
        if (kind == QLatin1String("tuning views")) {
            // A row made from the project's dashboard page.
            if (!createProject(kAppDefinition) || !open(QStringLiteral("TuningViewEditorWindow")))
                return false;
            // The signal is invoked directly below, which would work on a disabled button too. The
            // check makes sure a person could click it.
            QQuickItem *add = at(QStringLiteral("tuningViewAddPage"));
            if (!add || !add->isEnabled())
                return false;
            QMetaObject::invokeMethod(add, "clicked");
            // The new row's title is the sign that the click took effect; it may come some turns
            // of the event loop later.
            return QTest::qWaitFor([&] { return at(QStringLiteral("tuningViewTitle:0")) != nullptr; });
        }
        if (kind == QLatin1String("plugin panel")) {
            // A plug-in's panel in a window of its own, with a node of
            // every kind.
            host = std::make_unique<FakeUiHost>();
            tune = std::make_unique<FakeTune>();
            // The names are set before the QML is loaded, so that its bindings find them when they
            // are first evaluated.
            fixture->engine.rootContext()->setContextProperty(QStringLiteral("PluginUi"), host.get());
            fixture->engine.rootContext()->setContextProperty(QStringLiteral("PluginTune"), tune.get());
            if (!fixture->show("Item { PluginPanels { objectName: \"floating\"; parentWindow: Window.window } }",
                               QSize(1280, 800)))
                return false;
            // The panel passes into this class's ownership; the host below gets only a pointer.
            // Placement and geometry are filled in before setPanels() hands it over.
            panel.reset(everyNodeTypePanel());
            panel->placement = 2;
            panel->geometry = {{"minWidth", 300}, {"minHeight", 200}, {"width", 900}, {"height", 700}};
            host->setPanels({panel.get()});
            QObject *floating = QmlViewFixture::findItem(fixture->window->contentItem(), QStringLiteral("floating"));
            // The panel's window is a child object of the "floating" item, not an item below it,
            // so it is looked up with findChild() by the panel's key.
            window = floating ? floating->findChild<QQuickWindow *>(QStringLiteral("pluginWindow:") + panel->key) : nullptr;
            // Exposed is not enough: the nodes have to be built as well, or there would be few
            // texts to check.
            return window && QTest::qWaitForWindowExposed(window)
                   && QTest::qWaitFor([&] { return at(QStringLiteral("pluginPanel:") + panel->key)->property("built").toBool(); });
        }
        // A kind without a branch fails its row, so a new row in the data needs its branch here.
        return false;
    }

    // The part of the window the sweep leaves to its own tests: the memory
    // map's cells, sized by its zoom, name what they hold as far as they
    // have room.
    QQuickItem *leftOutOf(const QString &kind)
    {
        return kind == QLatin1String("memory map") ? at(QStringLiteral("memoryMap")) : nullptr;
    }

    // Saves two pictures for a size: "lua editor" at 1.5 gives lua-editor-150-Dark.png and
    // lua-editor-150-Light.png. A failed QVERIFY leaves only this method, though the test is still
    // marked as failed.
    void grab(const QString &kind, double scale)
    {
        QString name = kind;
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QVERIFY(drawn());
            QVERIFY(window->grabWindow().save(QDir(grabFolder()).filePath(
                QStringLiteral("%1-%2-%3.png").arg(name).arg(qRound(scale * 100)).arg(theme))));
        }
        // The texts are measured in the dark theme, so callers draw once more after this before
        // they call look().
        fixture->services.theme.setThemeName(QStringLiteral("Dark"));
    }

    // The texts below root cut at this size, each as "<size> %: <finding>",
    // and the sizes its texts are drawn at; what lies below leftOut is
    // passed over.
    static void look(QQuickItem *root, double scale, QQuickItem *leftOut, QStringList &faults,
                     QMap<QString, QList<int>> &sizes)
    {
        const QString at = QStringLiteral("%1 %: ").arg(qRound(scale * 100));
        // The left-out part lies below root, so its texts are found twice: once alone here and
        // once in the whole. Findings that match are dropped, and its sizes are removed by key in
        // the same way.
        const QStringList leftOutCut = leftOut ? textsCut(leftOut) : QStringList();
        for (const QString &cut : textsCut(root)) {
            if (!leftOutCut.contains(cut))
                faults << at + cut;
        }
        sizes = textPixelSizes(root);
        if (leftOut) {
            for (const QString &key : textPixelSizes(leftOut).keys())
                sizes.remove(key);
        }
    }

    // Only 100 and 150 % are compared; 75 % is checked for cut texts alone. It adds to faults, so
    // callers must test the list after this call.
    static void report(const QString &kind, const QMap<double, QMap<QString, QList<int>>> &sizes, QStringList &faults)
    {
        for (const QString &same : textsNotLarger(sizes.value(1.0), sizes.value(1.5)))
            faults << QStringLiteral("150 % reads no larger: ") + same;
        for (const QString &each : std::as_const(faults))
            qInfo().noquote() << kind << each;
    }

private slots:
    void initTestCase()
    {
        // The tests hide their windows one after another. Without this, hiding the last visible
        // one could make the application quit in the middle of the run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Whether a text fits depends on the room the screen gives, so on a screen of another size
        // nothing is tested. main() provides this size for the offscreen platform.
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1280, 800));
    }
    // Runs before each data row, so no row sees the project, theme or interface size of the one
    // before.
    void init() { fixture = std::make_unique<QmlViewFixture>(); }
    void cleanup()
    {
        if (window)
            window->hide();
        window = nullptr;
        // The fixture goes first, because its QML still refers to the panel, host and tune. QtTest
        // calls cleanup() after a failed row too, so `window` may still be set here.
        fixture.reset();
        panel.reset();
        host.reset();
        tune.reset();
    }

    void windowTextsWholeAtEverySize_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"console", "sniffer", "lua editor", "plugins", "plugin catalog", "plugin panel",
                                 "memory map", "tuning views"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void windowTextsWholeAtEverySize()
    {
        QFETCH(QString, kind);
        QVERIFY2(openAtWork(kind), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        QStringList faults;
        QMap<double, QMap<QString, QList<int>>> sizes;
        for (const double scale : {1.0, 1.5, 0.75}) {
            fixture->services.theme.setUiScale(scale);
            // The new scale reaches the items only through events and layout, so nothing is
            // measured before these frames.
            QVERIFY(drawn());
            grab(kind, scale);
            QVERIFY(drawn());
            look(window->contentItem(), scale, leftOutOf(kind), faults, sizes[scale]);
        }
        report(kind, sizes, faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
    }

    // The windows and dialogs of the main window's menus, each opened
    // afresh at each size over the main window at 1280 x 800 on the
    // demonstration project.
    void menuWindowTextsWholeAtEverySize_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        QTest::newRow("preferences") << "app-settings" << "settingsWindow";
        QTest::newRow("firmware update") << "firmware-update" << "firmwareUpdateWindow";
        QTest::newRow("compare tunes") << "compare-tunes" << "tuneCompareWindow";
        QTest::newRow("start logging") << "start-logging" << "logRecordingDialog";
        QTest::newRow("export for discord") << "export-discord" << "discordExportDialog";
        QTest::newRow("math channels") << "math-channels" << "customChannelsDialog";
        QTest::newRow("math wizard") << "math-wizard" << "customChannelWizard";
        QTest::newRow("about") << "about" << "aboutDialog";
        // An empty command marks a row that no menu command opens: the shortcut dialog is opened
        // through its own function, with a command to edit.
        QTest::newRow("shortcut") << "" << "shortcutDialog";
        // Not looked up by this name: it is compared as a whole to choose the popout path, which
        // takes the window from popoutWindows.
        QTest::newRow("dialog in a window") << "" << "tuningPopout:";
    }
    void menuWindowTextsWholeAtEverySize()
    {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        QQuickItem *view = fixture->show("MainView { }", QSize(1280, 800));
        QVERIFY2(view, qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        const QString folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        QVERIFY(app().createProject(QStringLiteral("Sizes"), folder, QString(),
                                    QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini"),
                                    {{QStringLiteral("protocol"), QStringLiteral("Mock")}}));
        // Unlike createProject() above, the project stays online, so the connection has to settle
        // first. Either it is connected or it waits for an answer about the two tunes, which
        // resolveSync() then gives.
        QVERIFY(QTest::qWaitFor(
            [&] { return app().connectionStatus() == QLatin1String("Connected") || app().syncPending(); }, 15000));
        app().resolveSync(0);
        const QStringList dialogs = app().dialogIds();
        QVERIFY(!dialogs.isEmpty());
        const bool popout = shown == QLatin1String("tuningPopout:");
        // Set before navigate() is called, so that the dialog comes up in a window of its own.
        if (popout)
            app().setUsePopoutsOnly(true);
        QStringList faults;
        QMap<double, QMap<QString, QList<int>>> sizes;
        for (const double scale : {1.0, 1.5, 0.75}) {
            fixture->services.theme.setUiScale(scale);
            QObject *opened = nullptr;
            if (popout) {
                app().navigate(dialogs.first());
                QTRY_VERIFY(!view->property("popoutWindows").toList().isEmpty());
                opened = view->property("popoutWindows").toList().constFirst().value<QObject *>();
            } else if (command.isEmpty()) {
                // The assignment is part of the condition: the search is repeated until it finds
                // the dialog, and `opened` keeps what it found.
                QTRY_VERIFY((opened = QmlViewFixture::find(view, shown)));
                QMetaObject::invokeMethod(opened, "openFor", Q_ARG(QVariant, QStringLiteral("cmd:about")),
                                          Q_ARG(QVariant, QStringLiteral("About Velmora")));
            } else {
                emit app().uiCommandRequested(command);
                opened = QmlViewFixture::find(view, shown);
                if (!opened)
                    opened = QmlViewFixture::findItem(fixture->window->contentItem(), shown);
            }
            QVERIFY2(opened, qPrintable(shown));
            QTRY_VERIFY(opened->property("visible").toBool());
            auto *own = qobject_cast<QQuickWindow *>(opened);
            // A dialog without a window of its own is drawn in the main window, so that is the one
            // to wait for and grab.
            window = own ? own : fixture->window.get();
            if (own)
                QVERIFY(QTest::qWaitForWindowExposed(own));
            QVERIFY(drawn());
            QQuickItem *root = own ? own->contentItem() : nullptr;
            if (!root) {
                // A dialog of the main window: its frame, heading and buttons.
                auto *content = opened->property("contentItem").value<QQuickItem *>();
                // The content item's parent is the item that also carries the heading and buttons;
                // starting at the content would miss their texts. An opened item without a content
                // item is searched from itself.
                root = content ? content->parentItem() : qobject_cast<QQuickItem *>(opened);
            }
            QVERIFY(root);
            grab(QStringLiteral("menu-") + QTest::currentDataTag(), scale);
            QVERIFY(drawn());
            look(root, scale, nullptr, faults, sizes[scale]);
            if (popout)
                QMetaObject::invokeMethod(opened, "close");
            else
                opened->setProperty("visible", false);
            // Closing may delete the popout. Forgetting it first means neither the next round nor
            // cleanup() can touch it.
            window = nullptr;
            QVERIFY(fixture->nextFrame());
        }
        report(QString::fromLatin1(QTest::currentDataTag()), sizes, faults);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        app().closeProject();
        QVERIFY(fixture->nextFrame());
    }

    // Views a window shows beside others: the placeholder of a page not
    // there, the welcome card's VE preview and the 3-D view's hint.
    void viewTextsReadLargerAtTheLargerSize_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("placeholder") << QByteArray("PlaceholderView { title: \"Engine Sniffer\"; subtitle: \"Not there yet\" }");
        QTest::newRow("welcome VE preview")
            << QByteArray("WelcomeVePreview { projectName: \"Street\"; table: ({values: [1, 2, 3, 4], columns: [800, 6000], "
                          "rows: [20, 100], min: 1, max: 4}) }");
        QTest::newRow("3-D view") << QByteArray("Surface3DView { }");
    }
    void viewTextsReadLargerAtTheLargerSize()
    {
        QFETCH(QByteArray, qml);
        QMap<double, QMap<QString, QList<int>>> sizes;
        for (const double scale : {1.0, 1.5}) {
            // The scale is set before the view is made, so each size gets a freshly built view;
            // here no size changes under an open one.
            fixture->services.theme.setUiScale(scale);
            QQuickItem *view = fixture->show(qml, QSize(640, 400));
            QVERIFY2(view, qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
            QVERIFY(fixture->nextFrame());
            sizes.insert(scale, textPixelSizes(view));
            // A view without texts would have nothing to compare and pass without testing
            // anything.
            QVERIFY(!sizes.value(scale).isEmpty());
        }
        const QStringList same = textsNotLarger(sizes.value(1.0), sizes.value(1.5));
        QVERIFY2(same.isEmpty(), qPrintable(same.join(QLatin1Char('\n'))));
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
    }
};

// The offscreen screen is 800 x 600 unless told otherwise: this test's is a
// laptop's 1280 x 800.
int main(int argc, char **argv)
{
    // The platform is read when QGuiApplication is constructed, so the variable is changed before
    // that. Only the bare value "offscreen" is replaced; another platform, or one that already
    // names a configuration, is kept.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VL_FIXTURE_DIR "/screen-1280x800.json");
    QGuiApplication application(argc, argv);
    TestLargerSizeWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_largersizewindows.moc"
