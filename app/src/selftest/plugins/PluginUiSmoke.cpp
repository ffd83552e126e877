/*
 * Drives a live example plug-in with synthetic mouse and key input and compares the panel host's
 * stored values, windows and focus with what each step should leave. setUp() loads the plug-in and
 * finds the main window, then run() chains the stages so that the first failure ends the run. The
 * stages share state and depend on their order: the text and number that editing() commits are
 * what reopen() and a later restore-only process look for, and the control and handle slot noted
 * early are compared later. Worker replies arrive asynchronously, so checks on them wait on a
 * condition instead of reading at once.
 */
#include "selftest/plugins/PluginUiSmoke.h"

#include "base/FileIo.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "plugins/UiNode.h"
#include "plugins/WireChecks.h"
#include "selftest/plugins/PluginCascadeSmoke.h"
#include "selftest/plugins/PluginPanelDriver.h"
#include "selftest/plugins/SignedSmokePlugin.h"
#include "startup/ThemeController.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::UiHost;
using vl::plugins::UiInstance;

// A panel key is the panel id, a slash and the instance name. A panel opened with no instance name
// keeps the bare slash, so the main panel's key ends in ".main/", while inspector instance A ends
// in ".inspector/A". kHello has to stay first because the other strings are built from it during
// static initialisation.
const QString kHello = QStringLiteral("org.velmora.examples.hello");
const QString kMain = kHello + QStringLiteral(".main");
const QString kInspector = kHello + QStringLiteral(".inspector");
const QString kDialog = kHello + QStringLiteral(".dialog");
const QString kMainKey = kMain + QLatin1Char('/');
const QString kDialogKey = kDialog + QLatin1Char('/');
constexpr int kTickMs = 10;
// At 10 ms a tick, 51 ticks mean the GUI event loop kept turning for about half a second while the
// worker hung. A blocked loop cannot catch up, since a QTimer does not make up for missed
// timeouts.
constexpr int kMinimumTicks = 51;

struct LayoutCase {
    int width;
    int height;
    double scale;
    const char *theme;
};

QString scaleText(double scale)
{
    // The 'g' format drops trailing zeros, so 1.0 gives "1" and 1.5 gives "1.5" in an image name.
    return QString::number(scale, 'g');
}

class PanelScenario
{
public:
    PanelScenario(ThemeController &theme, PluginManager &manager, UiHost &host)
        : m_theme(theme), m_manager(manager), m_host(host), m_ui("plugin UI smoke", host)
    {
    }

    // A failing run ends the workers it started.
    ~PanelScenario()
    {
        // A failure inside faults() leaves the ticker running, so it is stopped before the wait
        // below turns the event loop again.
        m_ticker.reset();
        // A passed run has already drained the manager in finish() or freshProcess().
        if (m_passed || m_manager.isIdle())
            return;
        m_manager.stopAll();
        m_ui.waitUntil([this] { return m_manager.isIdle(); });
    }

    bool run()
    {
        // m_passed is still false here, so the destructor stops whatever a half-finished set-up
        // started.
        if (!setUp())
            return false;
        if (isSet(QStringLiteral("VL_PLUGIN_UI_RESTORE_ONLY")))
            return m_passed = freshProcess();
        // Each stage starts from what the one before left open, so the order is fixed.
        // VL_PLUGIN_UI_NO_FAULT leaves out only faults(); finish() still runs and checks the
        // drain.
        m_passed = workspace() && editing() && layouts() && tabsAndScroll() && floating() && modal()
                   && reopen() && (isSet(QStringLiteral("VL_PLUGIN_UI_NO_FAULT")) || faults()) && finish();
        return m_passed;
    }

private:
    bool fail(const char *label) const { return m_ui.fail(label); }

    // These three look their object up on each call, because a restart or a close and reopen
    // replaces it. main() is null while the panel is closed, and input() searches the main window
    // only; controls in floating windows and dialogs are looked up with their own window.
    PluginSession *session() const { return m_manager.session(kHello); }
    UiInstance *main() const { return m_host.findPanel(kMainKey); }
    QQuickItem *input(const QString &node) const { return m_ui.findPluginInput(m_window, node); }

    // ---- set-up ----------------------------------------------------------------

    bool setUp()
    {
        if (!m_folder.isValid())
            return fail("copy fixture");
        QString manifest = qEnvironmentVariable("VL_PLUGIN_UI_MANIFEST");
        // The signed catalog wins over VL_PLUGIN_UI_MANIFEST when both are set.
        if (isSet(QStringLiteral("VL_PLUGIN_SIGNED_CATALOG"))) {
            if (!installSignedSmokePlugin(m_manager, QStringLiteral("hello-panels"), kHello))
                return fail("load SDK-only example");
        } else {
            // With no ready manifest, a complete plug-in folder is built in the temporary
            // directory: library, image, then the manifest that names the library.
            if (manifest.isEmpty()) {
                const QString library = QStringLiteral("plugin-hello-panels") + vl::plugins::librarySuffix();
                const QDir fixtures(qEnvironmentVariable("VL_PLUGIN_FIXTURES"));
                const QDir folder(m_folder.path());
                if (!QFile::copy(fixtures.filePath(library), folder.filePath(library)))
                    return fail("copy fixture");
                // QFile::copy does not create folders, so assets has to exist first.
                if (!folder.mkpath(QStringLiteral("assets"))
                    || !QFile::copy(fixtures.filePath(QStringLiteral("assets/velmora.png")),
                                    folder.filePath(QStringLiteral("assets/velmora.png"))))
                    return fail("copy package image");
                const QJsonObject object = uiFixtureManifest(
                    kHello, QStringLiteral("Hello panels"), QStringLiteral("0.4.0"), library,
                    {QStringLiteral("vl.ui.v1"), QStringLiteral("vl.events.v1"), QStringLiteral("vl.log.v1")},
                    {QStringLiteral("ui"), QStringLiteral("events"), QStringLiteral("log")});
                manifest = folder.filePath(QStringLiteral("plugin.json"));
                // The manifest is written only after the files beside it are in place, and loaded
                // after that.
                if (!vl::writeFileAtomically(manifest, QJsonDocument(object).toJson(QJsonDocument::Indented)))
                    return fail("write fixture manifest");
            }
            if (!m_manager.loadDevelopment(manifest))
                return fail("load SDK-only example");
        }
        // Ready alone is not enough, since workspace() clicks the registered menu entry. The count
        // covers the whole host, so a menu from another plug-in would also keep this from becoming
        // true.
        const auto ready = [this] {
            return session() && session()->state() == PluginSession::Ready && m_host.menus().size() == 1;
        };
        m_ui.waitUntil(ready);
        // The session is taken even when the wait ran out, so that its error text can be printed
        // below. If no session exists, the manager's own error is printed.
        m_session = session();
        if (!ready()) {
            fail("ready with registered menu");
            const QString error = m_session ? m_session->error() : m_manager.error();
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return false;
        }
        m_window = UiDriver::findWindow(QStringLiteral("velmoraMainWindow"));
        if (!m_window)
            return fail("main window");
        return true;
    }

    // ---- workspace panel ---------------------------------------------------------

    bool workspace()
    {
        // The later size checks set exact window sizes, so the window has to be in the windowed
        // state, and it needs activation to receive the key strokes.
        m_window->setVisibility(QWindow::Windowed);
        m_window->resize(1280, 720);
        m_window->requestActivate();
        m_ui.pause(150);
        if (!m_ui.clickItem(m_ui.findItem(m_window->contentItem(), QStringLiteral("appMenuButton:Plugins"))))
            return fail("native Plugins menu");
        // The menu opens on the next frames: its entry is looked up until it is there.
        const QString entryName = QStringLiteral("pluginMenu:") + kMain;
        m_ui.waitUntil([&] {
            const QQuickItem *entry = m_ui.findItem(m_window->contentItem(), entryName);
            return entry && entry->width() > 0 && entry->isEnabled();
        });
        if (!m_ui.clickItem(m_ui.findItem(m_window->contentItem(), entryName)))
            return fail("native panel menu action");
        // The panel instance can exist before its controls are rendered, so the name field is
        // waited for separately.
        if (!main() || !m_ui.waitUntil([this] { return input(QStringLiteral("name")) != nullptr; }))
            return fail("render workspace");
        // Kept for reopen(), which requires a new slot after the panel has been closed.
        m_serial = main()->handle.slot;
        // Opening a panel that is already open must return the same instance and leave the count
        // at one.
        QObject *again = m_host.openPanel(kMain, QString(), 0);
        if (again != main() || m_host.panels().size() != 1)
            return fail("single instance focus");
        return true;
    }

    bool editing()
    {
        // The mirror node shows the name field's value through a binding, so one commit has to
        // reach both.
        if (!m_ui.typeIntoInput(input(QStringLiteral("name")), QStringLiteral("Native SDK"), Qt::Key_Return)
            || m_ui.text(main(), "name", "value") != QLatin1String("Native SDK")
            || m_ui.text(main(), "mirror", "value") != QLatin1String("Native SDK"))
            return fail("text commit and binding");
        // 99 is refused: the field keeps its earlier 0.95 and carries an error text.
        if (!m_ui.typeIntoInput(input(QStringLiteral("target")), QStringLiteral("99"), Qt::Key_Return)
            || m_ui.number(main(), "target", "value") != 0.95 || m_ui.text(main(), "target", "error").isEmpty())
            return fail("invalid numeric input preserves value");
        // 1.02 is accepted, and it is the value that reopen() and freshProcess() expect later.
        if (!m_ui.typeIntoInput(input(QStringLiteral("target")), QStringLiteral("1.02"), Qt::Key_Return)
            || m_ui.number(main(), "target", "value") != 1.02)
            return fail("numeric commit");
        // Escape discards the typed 0.75, so the last committed 1.02 has to remain.
        if (!m_ui.typeIntoInput(input(QStringLiteral("target")), QStringLiteral("0.75"), Qt::Key_Escape)
            || m_ui.number(main(), "target", "value") != 1.02)
            return fail("Escape rollback");

        // Remembered to prove that later updates keep this very item. The guarded pointer turns
        // null if the item is destroyed, so a rebuilt control no longer compares equal.
        m_name = input(QStringLiteral("name"));
        if (!m_name)
            return fail("clipboard commit");
        m_name->forceActiveFocus(Qt::OtherFocusReason);
        QGuiApplication::clipboard()->setText(QStringLiteral("Clipboard edit"));
        // Selecting all first makes the paste replace "Native SDK" instead of adding to it. The
        // result, "Clipboard edit", is the text later stages expect to be persisted.
        m_ui.key(m_window, Qt::Key_A, Qt::ControlModifier);
        m_ui.key(m_window, Qt::Key_V, Qt::ControlModifier);
        m_ui.key(m_window, Qt::Key_Return);
        m_ui.pause(150);
        if (m_ui.text(main(), "name", "value") != QLatin1String("Clipboard edit"))
            return fail("clipboard commit");
        // Tab has to move the focus out of the field instead of being taken as input.
        m_ui.key(m_window, Qt::Key_Tab);
        if (m_window->activeFocusItem() == m_name)
            return fail("Tab navigation");
        // One press of Down has to bring the dropdown to index 1, with no mouse involved.
        m_ui.giveFocus(input(QStringLiteral("mode")));
        m_ui.key(m_window, Qt::Key_Down);
        m_ui.pause(120);
        if (m_ui.number(main(), "mode", "value") != 1)
            return fail("dropdown keyboard");

        // Switching the box off must disable the greet button through its binding. The second
        // click below switches it on again, as the button has to be usable to reach the worker.
        if (!m_ui.clickItem(input(QStringLiteral("enabled"))))
            return fail("enabled binding");
        const QQuickItem *greet = input(QStringLiteral("greet"));
        if (!greet || greet->isEnabled())
            return fail("enabled binding");
        if (!m_ui.clickItem(input(QStringLiteral("enabled"))) || !m_ui.clickItem(input(QStringLiteral("greet"))))
            return fail("worker callback and atomic patch");
        // The new title comes from the worker process, so it is waited for and not read straight
        // after the click.
        if (!m_ui.waitUntil([this] { return m_ui.text(main(), "status", "title").contains(QLatin1String("compiled")); }))
            return fail("worker callback and atomic patch");
        // The worker's patch must change nodes in place; rebuilding the controls would lose focus
        // and any text being edited.
        if (input(QStringLiteral("name")) != m_name)
            return fail("patch preserves control identity");
        return true;
    }

    // ---- layout under themes, sizes and scales -------------------------------------

    bool layouts()
    {
        // An empty path turns all image capture off, here and in capture().
        m_capture = qEnvironmentVariable("VL_PLUGIN_UI_CAPTURE_DIR");
        if (!m_capture.isEmpty())
            QDir().mkpath(m_capture);
        // Both window sizes are combined with both scales and both themes, which gives the eight
        // cases.
        static const LayoutCase cases[] = {
            {1280, 720, 1.0, "Dark"},   {1280, 720, 1.0, "Light"},   {1280, 720, 1.5, "Dark"},
            {1280, 720, 1.5, "Light"},  {1920, 1080, 1.0, "Dark"},   {1920, 1080, 1.0, "Light"},
            {1920, 1080, 1.5, "Dark"},  {1920, 1080, 1.5, "Light"},
        };
        for (const LayoutCase &layout : cases) {
            m_window->resize(layout.width, layout.height);
            m_theme.setUiScale(layout.scale);
            m_theme.setThemeName(QString::fromLatin1(layout.theme));
            // The resize, scale and theme changes need some event loop time before the geometry is
            // worth reading.
            m_ui.pause(180);
            const QQuickItem *target = input(QStringLiteral("target"));
            // The field has to stay wider than 60 and lie within the window from left to right. In
            // a window 1280 wide, a field 200 wide starting at x 1100 would end at 1300 and fail.
            if (!target || !(target->width() > 60) || target->mapToScene(QPointF(0, 0)).x() < 0
                || target->mapToScene(QPointF(target->width(), 0)).x() > m_window->width())
                return fail("theme/scale field containment");
            if (!m_capture.isEmpty()) {
                const QString name = QStringLiteral("workspace-%1-%2-%3.png")
                                         .arg(layout.width)
                                         .arg(scaleText(layout.scale), QString::fromLatin1(layout.theme));
                // A failed save ends the run here, unlike in capture(), which ignores the result.
                if (!m_window->grabWindow().save(QDir(m_capture).filePath(name)))
                    return fail("capture workspace");
            }
        }
        // The later stages start from the dark theme, scale 1 and 1280 by 720, whichever case ran
        // last.
        m_theme.setThemeName(QStringLiteral("Dark"));
        m_theme.setUiScale(1.0);
        m_window->resize(1280, 720);
        m_ui.pause(200);
        return true;
    }

    // ---- tabs, switch, tree and scroll bar -----------------------------------------

    bool tabsAndScroll()
    {
        if (!m_ui.clickItem(m_ui.findItem(m_window->contentItem(), QStringLiteral("pluginPageTab:results")))
            || !input(QStringLiteral("table")))
            return fail("results tab renders table and chart");
        capture(m_window, "results");
        // The click on the switch has to hide the detail node, whose visibility is bound to it.
        if (!m_ui.clickItem(m_ui.findItem(m_window->contentItem(), QStringLiteral("pluginPageTab:gallery")))
            || !m_ui.clickItem(input(QStringLiteral("switch"))) || m_ui.flag(main(), "detail", "visible"))
            return fail("switch and conditional visibility");
        // A lower window leaves the gallery less height, so that its content has to scroll.
        m_window->resize(1280, 600);
        m_ui.pause(150);
        m_ui.giveFocus(input(QStringLiteral("tree")));
        m_ui.key(m_window, Qt::Key_Down);
        m_ui.pause(100);
        if (m_ui.number(main(), "tree", "value") != 1)
            return fail("tree keyboard selection");
        QQuickItem *bar = m_ui.findItem(m_window->contentItem(), QStringLiteral("pluginPanelScrollbar:") + kMainKey);
        if (!bar)
            return fail("vertical scrollbar");
        // The click lands 5 units above the lower end of the bar, which should move the content
        // down from the top.
        m_ui.clickAt(m_window, bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 5)));
        m_ui.pause(200);
        if (const QQuickItem *scroll = m_ui.findItem(m_window->contentItem(), QStringLiteral("pluginPanelScroll:") + kMainKey)) {
            // The scroll view's content item holds the offset; contentY above zero means that the
            // content really moved.
            const auto *content = qobject_cast<QQuickItem *>(scroll->property("contentItem").value<QObject *>());
            if (!content || !(content->property("contentY").toDouble() > 0))
                return fail("native scrollbar moves long content");
        }
        // After scrolling, the tree's top must not lie above the window and its bottom must lie
        // within it, so no part is cut off vertically.
        const QQuickItem *tree = input(QStringLiteral("tree"));
        if (!tree || tree->mapToScene(QPointF(0, 0)).y() < 0
            || !(tree->mapToScene(QPointF(0, tree->height())).y() < m_window->height()))
            return fail("scroll exposes complete tree");
        capture(m_window, "controls");
        // The tabs node is set through the host with no click, and the window gets back the height
        // the following stages start from.
        m_host.input(main(), QStringLiteral("tabs"), 9, 0);
        m_window->resize(1280, 720);
        m_ui.pause(150);
        return true;
    }

    // ---- floating instances ------------------------------------------------------

    bool floating()
    {
        const QString keyA = kInspector + QStringLiteral("/A");
        const QString keyB = kInspector + QStringLiteral("/B");
        // The button only asks the worker to open the panel, so its key is waited for before the
        // window is looked up.
        if (!m_ui.clickItem(input(QStringLiteral("float"))) || !m_ui.waitPanelOpen(keyA))
            return fail("open floating via worker action");
        UiInstance *panelA = m_host.findPanel(keyA);
        QQuickWindow *windowA = UiDriver::findWindow(QStringLiteral("pluginWindow:") + keyA);
        if (!windowA || !windowA->isVisible()
            || !m_ui.typeIntoInput(m_ui.findPluginInput(windowA, QStringLiteral("note")), QStringLiteral("Instance A"),
                                   Qt::Key_Return))
            return fail("floating input");
        if (!m_ui.clickItem(input(QStringLiteral("second"))) || !m_ui.waitPanelOpen(keyB))
            return fail("second instance");
        UiInstance *panelB = m_host.findPanel(keyB);
        QQuickWindow *windowB = UiDriver::findWindow(QStringLiteral("pluginWindow:") + keyB);
        // The item noted in editing() must still be the one in use, so opening panels may not
        // rebuild the workspace.
        if (input(QStringLiteral("name")) != m_name)
            return fail("opening another panel preserves workspace controls");
        // Both instances share one panel id. Typing into B must leave A's note untouched, which
        // shows that values are held per instance.
        if (!windowB
            || !m_ui.typeIntoInput(m_ui.findPluginInput(windowB, QStringLiteral("note")), QStringLiteral("Instance B"),
                                   Qt::Key_Return)
            || m_ui.text(m_host.findPanel(keyA), "note", "value") != QLatin1String("Instance A"))
            return fail("instance isolation");

        windowA->resize(610, 430);
        m_ui.pause(300);
        // A position of 90000 stands for a monitor that is no longer there. It is saved while
        // panelA is still open, then the panel is closed so that the next open has to use the
        // stored geometry.
        m_host.saveGeometry(panelA, {{QStringLiteral("x"), 90000},
                                     {QStringLiteral("y"), 90000},
                                     {QStringLiteral("width"), 610},
                                     {QStringLiteral("height"), 430}});
        m_host.closePanel(panelA);
        m_ui.pause(100);
        auto *reopened = qobject_cast<UiInstance *>(m_host.openPanel(kInspector, QStringLiteral("A"), 2));
        m_ui.pause(250);
        QQuickWindow *windowAgain =
            reopened ? UiDriver::findWindow(QStringLiteral("pluginWindow:") + reopened->key()) : nullptr;
        // A left edge below 90000 shows that the stored position was not taken as it was. The note
        // must also come back, since the values belong to the instance key A.
        if (!reopened || !windowAgain || !(windowAgain->geometry().left() < 90000)
            || m_ui.text(reopened, "note", "value") != QLatin1String("Instance A"))
            return fail("monitor removal clamp and persisted instance");
        capture(windowAgain, "floating");
        m_host.closePanel(panelB);
        m_host.closePanel(reopened);
        m_ui.pause(100);
        return true;
    }

    // ---- modal dialog --------------------------------------------------------------

    bool modal()
    {
        if (!m_ui.clickItem(input(QStringLiteral("modal"))) || !m_ui.waitPanelOpen(kDialogKey))
            return fail("open modal");
        UiInstance *dialog = m_host.findPanel(kDialogKey);
        QQuickWindow *window = UiDriver::findWindow(QStringLiteral("pluginWindow:") + kDialogKey);
        // Window modality blocks input to the parent window, so the dialog also needs the main
        // window as its transient parent.
        if (!window || window->modality() != Qt::WindowModal || window->transientParent() != m_window
            || !m_ui.typeIntoInput(m_ui.findPluginInput(window, QStringLiteral("answer")), QStringLiteral("Accepted"),
                                   Qt::Key_Return))
            return fail("parent modality and editing");
        // With an edit pending, Escape may only undo the edit. The same dialog has to stay open,
        // with "Accepted" as its value and not "Discard".
        if (!m_ui.typeIntoInput(m_ui.findPluginInput(window, QStringLiteral("answer")), QStringLiteral("Discard"),
                                Qt::Key_Escape)
            || m_host.findPanel(kDialogKey) != dialog || m_ui.text(dialog, "answer", "value") != QLatin1String("Accepted"))
            return fail("modal Escape restores input before closing");
        capture(window, "modal");
        // The close is asynchronous, so the key is waited on until it is gone.
        if (!m_ui.clickItem(m_ui.findPluginInput(window, QStringLiteral("dismiss"))) || !m_ui.waitPanelGone(kDialogKey))
            return fail("async dirty close");
        return true;
    }

    // ---- close and reopen of the workspace panel ---------------------------------------

    bool reopen()
    {
        // Focus is placed on a known field before the close, because the end of this stage checks
        // that it returns there.
        if (QQuickItem *name = input(QStringLiteral("name")))
            name->forceActiveFocus(Qt::OtherFocusReason);
        m_ui.pause(50);
        m_host.closePanel(main());
        // openPanel() returns the existing instance for a panel that is still open, so reopening
        // has to wait until the old one has gone.
        if (!m_ui.waitPanelGone(kMainKey))
            return fail("close workspace");
        auto *panel = qobject_cast<UiInstance *>(m_host.openPanel(kMain, QString(), 0));
        m_ui.pause(200);
        // The slot must differ from the first one, so a handle kept from the closed panel cannot
        // match the new panel by slot, while both edited values must survive.
        if (!panel || panel->handle.slot == m_serial || m_ui.text(panel, "name", "value") != QLatin1String("Clipboard edit")
            || m_ui.number(panel, "target", "value") != 1.02)
            return fail("save/reopen and fresh handle");
        // The control is a new item after the reopen, so it is recognised by object name and not
        // by pointer.
        const QQuickItem *focus = m_window->activeFocusItem();
        if (!focus || focus->objectName() != QLatin1String("pluginInput:name"))
            return fail("reopen restores last input focus");
        return true;
    }

    // ---- fault recovery with a modal dialog open -----------------------------------------

    bool failedWithoutWorker() const
    {
        return m_session && m_session->state() == PluginSession::Failed && m_session->processId() == 0;
    }

    // After a restart the session must be Ready and the main panel present without anybody opening
    // it again.
    bool readyWithPanel() const
    {
        return m_session && m_session->state() == PluginSession::Ready && main();
    }

    bool faults()
    {
        // The dialog is opened first, so that the hang happens while the main window is blocked by
        // it.
        m_host.openPanel(kDialog, QString(), 4);
        m_ui.pause(150);
        // The ticker runs on the GUI thread and starts before the hang, so its count shows whether
        // the interface kept responding.
        m_ticker = std::make_unique<QTimer>();
        m_ticker->setInterval(kTickMs);
        // The timer is its own context object, so the connection ends with it. The lambda uses
        // this scenario, which owns the timer.
        QObject::connect(m_ticker.get(), &QTimer::timeout, m_ticker.get(), [this] { ++m_ticks; }, Qt::DirectConnection);
        m_ticker->start();
        if (m_session)
            m_session->sendEvent(QStringLiteral("hang"));
        // The result is not used, because the check below tests the state again together with the
        // other conditions.
        m_ui.waitUntil([this] { return failedWithoutWorker(); });
        // The dialog has to be gone so that it no longer blocks the main window, while the
        // workspace panel stays but is marked unavailable.
        const UiInstance *panel = main();
        if (!failedWithoutWorker() || m_ticks < kMinimumTicks || m_host.findPanel(kDialogKey) || !panel
            || panel->available())
            return fail("modal hang recovery and GUI responsiveness");
        if (!m_manager.restart(kHello) || !m_ui.waitUntil([this] { return readyWithPanel(); }))
            return fail("restart restores visible workspace");
        // The greeting sent in editing() had changed this title. Finding the starting text again
        // shows that the restart did not repeat the click.
        if (m_ui.text(main(), "status", "title") != QLatin1String("Ready for your greeting."))
            return fail("no button replay");

        // The same sequence for a worker that crashes: again the dialog must go and a restart must
        // bring the workspace back.
        m_host.openPanel(kDialog, QString(), 4);
        m_ui.pause(150);
        if (m_session)
            m_session->sendEvent(QStringLiteral("crash"));
        m_ui.waitUntil([this] { return failedWithoutWorker(); });
        if (!failedWithoutWorker() || m_host.findPanel(kDialogKey))
            return fail("modal crash recovery");
        if (!m_manager.restart(kHello) || !m_ui.waitUntil([this] { return readyWithPanel(); }))
            return fail("restart after crash");
        m_ticker.reset();
        return true;
    }

    // Stopping every plug-in must also close its panels; the PASS line is printed only once both
    // have been checked.
    bool finish()
    {
        m_manager.stopAll();
        m_ui.waitUntil([this] { return m_manager.isIdle(); });
        if (!m_manager.isIdle() || !m_host.panels().isEmpty())
            return fail("disable closes all panels");
        std::fprintf(stderr, "plugin UI smoke: PASS author UI, editing/clipboard/keyboard, bindings, 8 theme/size/scale "
                             "cases, windows, instances, persistence, modal fault recovery\n");
        return true;
    }

    // ---- fresh process ---------------------------------------------------------------

    bool freshProcess()
    {
        // No menu is clicked here: the panel has to open by itself from the stored state.
        if (!m_ui.waitUntil([this] { return main() && input(QStringLiteral("name")); }))
            return fail("fresh process automatically restores visible panel");
        const UiInstance *panel = main();
        // The two values are those an earlier full run committed. The starting title shows that
        // its greeting was not run again, and the main panel has to be the active workspace too.
        if (m_ui.text(panel, "name", "value") != QLatin1String("Clipboard edit")
            || m_ui.number(panel, "target", "value") != 1.02
            || m_ui.text(panel, "status", "title") != QLatin1String("Ready for your greeting.")
            || m_host.activeWorkspace() != kMainKey)
            return fail("fresh process state and no action replay");
        // Drained here because the destructor does nothing after a passed run.
        m_manager.stopAll();
        if (!m_ui.waitUntil([this] { return m_manager.isIdle(); }))
            return fail("fresh process drain");
        std::fprintf(stderr, "plugin UI smoke: PASS fresh-process persisted state and no action replay\n");
        return true;
    }

    // Does nothing without a capture folder or a window, and a failed save does not fail the run.
    // The stem "modal" becomes modal.png.
    void capture(QQuickWindow *window, const char *stem) const
    {
        if (!m_capture.isEmpty() && window)
            window->grabWindow().save(QDir(m_capture).filePath(QString::fromLatin1(stem) + QStringLiteral(".png")));
    }

    ThemeController &m_theme;
    PluginManager &m_manager;
    UiHost &m_host;
    PluginPanelDriver m_ui;
    // Holds the copied plug-in. Members are destroyed after the destructor's body, so the folder
    // is removed only after the wait for the workers.
    QTemporaryDir m_folder;
    // Guarded pointers, because the manager, the window system and the panel may delete these
    // objects while the scenario still runs.
    QPointer<PluginSession> m_session;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_name;
    quint32 m_serial = 0;
    QString m_capture;
    std::unique_ptr<QTimer> m_ticker;
    // Counts on through the whole of faults(), but is compared only once, after the hang.
    int m_ticks = 0;
    bool m_passed = false;
};

} // namespace

// setUp() passes a bare file name as library, because the manifest is written to the same folder
// as the copied library.
QJsonObject uiFixtureManifest(const QString &pluginId, const QString &name, const QString &version,
                              const QString &library, const QStringList &features, const QStringList &capabilities)
{
    return {{QStringLiteral("schema"), 1},
            {QStringLiteral("id"), pluginId},
            {QStringLiteral("name"), name},
            {QStringLiteral("version"), version},
            {QStringLiteral("abi"), QJsonObject{{QStringLiteral("major"), 1}, {QStringLiteral("minMinor"), 1}}},
            {QStringLiteral("platform"), vl::plugins::hostPlatform()},
            {QStringLiteral("entry"), library},
            {QStringLiteral("requiredFeatures"), QJsonArray::fromStringList(features)},
            {QStringLiteral("optionalFeatures"), QJsonArray()},
            {QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities)}};
}

bool pluginUiSmoke(SmokeContext &context)
{
    // The cascade scenario replaces this one completely; the two never run in one call.
    if (isSet(QStringLiteral("VL_PLUGIN_CASCADE_SMOKE")))
        return pluginCascadeSmoke(context.plugins, context.pluginUi);
    PanelScenario scenario(context.theme, context.plugins, context.pluginUi);
    return scenario.run();
}
