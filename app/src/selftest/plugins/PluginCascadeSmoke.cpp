/*
 * Loads the cascading-selects example from a temporary folder and drives its three dependent
 * selects by keyboard, comparing the plug-in's answers with fixed expected texts. Keys go to the
 * real window, while results are read both from the panel's node properties and from the controls
 * drawn for them. The steps run in a fixed order joined by &&, each starting from the selection
 * and focus the previous one left. A failed step prints its label and ends the run, and the
 * destructor then stops the workers.
 */
#include "selftest/plugins/PluginCascadeSmoke.h"

#include "base/FileIo.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/UiHost.h"
#include "plugins/WireChecks.h"
#include "selftest/plugins/PluginPanelDriver.h"
#include "selftest/plugins/PluginUiSmoke.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::UiHost;
using vl::plugins::UiInstance;

const QString kCascading = QStringLiteral("org.velmora.examples.cascading");
const QString kPanel = kCascading + QStringLiteral(".main");

// The area name given to m_ui starts the failure lines, so they carry the same prefix as the PASS
// line in drain().
class CascadeScenario
{
public:
    CascadeScenario(PluginManager &manager, UiHost &host)
        : m_manager(manager), m_host(host), m_ui("plugin UI smoke", host)
    {
    }

    // A failing run ends the workers it started.
    ~CascadeScenario()
    {
        // A passed run has already drained in its last step, and an idle manager has nothing to
        // stop.
        if (m_passed || m_manager.isIdle())
            return;
        m_manager.stopAll();
        // The wait is bounded by the driver, so a worker that does not end cannot hang the
        // self-test here.
        m_ui.waitUntil([this] { return m_manager.isIdle(); });
    }

    bool run()
    {
        m_passed = load() && emptySelects() && dropdown() && choices() && drain();
        return m_passed;
    }

private:
    bool fail(const char *label) const { return m_ui.fail(label); }
    // The key is the panel's id followed by a slash, "org.velmora.examples.cascading.main/".
    // Looked up at each use, so no stale panel pointer is kept; null while it is not open.
    UiInstance *panel() const { return m_host.findPanel(kPanel + QLatin1Char('/')); }
    QQuickItem *input(const QString &node) const { return m_ui.findPluginInput(m_window, node); }
    QString options(const char *node) const { return m_ui.text(panel(), node, "options"); }

    bool enabled(const QString &node) const
    {
        // False for a missing control as well as for a disabled one; a caller that expects
        // "disabled" must check separately that the control exists.
        const QQuickItem *item = input(node);
        return item && item->isEnabled();
    }

    int currentIndex(const QString &node) const
    {
        const QQuickItem *item = input(node);
        // -2 stands for a missing control, so it differs both from -1, a combo box without a
        // selection, and from a real index such as 0.
        return item ? item->property("currentIndex").toInt() : -2;
    }

    bool choose(const QString &node, int key)
    {
        // The key goes to the window and reaches whichever control has focus, so focus must be
        // moved first. The return value says nothing about the selection; callers wait for its
        // effect.
        m_ui.giveFocus(input(node));
        m_ui.key(m_window, key);
        return true;
    }

    bool load()
    {
        const QString library = QStringLiteral("plugin-cascading-selects") + vl::plugins::librarySuffix();
        const QDir folder(m_folder.path());
        // The library is copied next to the manifest, which names it by bare file name.
        // QFile::copy does not overwrite, which is no obstacle in a new temporary folder.
        if (!m_folder.isValid()
            || !QFile::copy(QDir(qEnvironmentVariable("VL_PLUGIN_FIXTURES")).filePath(library), folder.filePath(library)))
            return fail("copy cascading example");
        const QJsonObject manifest =
            uiFixtureManifest(kCascading, QStringLiteral("Cascading selections"), QStringLiteral("1.0.0"), library,
                              {QStringLiteral("vl.ui.v1")},
                              {QStringLiteral("ui"), QStringLiteral("events"), QStringLiteral("log")});
        const QString path = folder.filePath(QStringLiteral("plugin.json"));
        if (!vl::writeFileAtomically(path, QJsonDocument(manifest).toJson(QJsonDocument::Indented)))
            return fail("write cascading manifest");
        if (!m_manager.loadDevelopment(path))
            return fail("load cascading plugin");
        // Ready alone is not enough: the plug-in's menu entries must have arrived too.
        const auto ready = [this] {
            const PluginSession *session = m_manager.session(kCascading);
            return session && session->state() == PluginSession::Ready && !m_host.menus().isEmpty();
        };
        // The condition is tested once more after the wait, so it must still hold at that moment.
        if (!m_ui.waitUntil(ready) || !ready())
            return fail("load cascading plugin");
        m_window = UiDriver::findWindow(QStringLiteral("velmoraMainWindow"));
        if (!m_window)
            return fail("main window");
        // A windowed state and a fixed size give the bounds check in dropdown() a known frame;
        // activation is requested because the steps work through keyboard focus.
        m_window->setVisibility(QWindow::Windowed);
        m_window->resize(1440, 1000);
        m_window->requestActivate();
        return true;
    }

    bool emptySelects()
    {
        // Only Make and Model are waited for; Tune has to be present as soon as those two are.
        if (!m_host.openPanel(kPanel, QString(), 0)
            || !m_ui.waitUntil([this] { return input(QStringLiteral("make")) && input(QStringLiteral("model")); }))
            return fail("render empty cascading selects");
        // Existence is tested before the enabled state, as enabled() would report a missing
        // control as disabled and let it pass.
        if (!input(QStringLiteral("model")) || !input(QStringLiteral("tune")) || enabled(QStringLiteral("model"))
            || enabled(QStringLiteral("tune")))
            return fail("empty model and tune controls");
        return true;
    }

    bool dropdown()
    {
        m_ui.pause(350);
        // A missing control is not reported here: giveFocus() ignores null, and the popup and
        // content below then stay null, which fails the containment check.
        QQuickItem *make = input(QStringLiteral("make"));
        PluginPanelDriver::giveFocus(make);
        m_ui.key(m_window, Qt::Key_Space);
        m_ui.pause(200);
        QObject *popup = make ? make->property("popup").value<QObject *>() : nullptr;
        QQuickItem *content = popup ? qobject_cast<QQuickItem *>(popup->property("contentItem").value<QObject *>())
                                    : nullptr;
        // Scene coordinates are relative to the window's content, so they can be compared with 0
        // and the window height. A missing list gives -1, which is outside the window.
        const double top = content ? content->mapToScene(QPointF(0, 0)).y() : -1.0;
        const double bottom = content ? content->mapToScene(QPointF(0, content->height())).y() : -1.0;
        const bool visible = popup && popup->property("visible").toBool();
        const int window = m_window->geometry().height();
        // The measurements and the picture are produced before the check, so that a failure can be
        // understood from them.
        std::fprintf(stderr, "cascade popup: popup=%d content=%d visible=%d top=%.1f bottom=%.1f window=%d\n",
                     popup ? 1 : 0, content ? 1 : 0, visible ? 1 : 0, top, bottom, window);
        capture("cascading-popup", false);
        // A list from 200 to 500 in a window 1000 high passes, and a bottom edge of exactly 1000
        // still does; 1001 or a negative top fails.
        if (!content || !visible || top < 0 || window < bottom)
            return fail("dropdown popup containment");
        // Closes the list, so the Down key in choices() acts on the closed select.
        m_ui.key(m_window, Qt::Key_Escape);
        return true;
    }

    bool choices()
    {
        choose(QStringLiteral("make"), Qt::Key_Down);
        // The options text has one choice per line. Text and enabled state are awaited together,
        // since the node's property and the drawn control need not change at the same moment.
        if (!m_ui.waitUntil([this] {
                return options("model") == QLatin1String("Model A\nModel B") && enabled(QStringLiteral("model"));
            }))
            return fail("Make event populates Model");
        choose(QStringLiteral("model"), Qt::Key_Down);
        if (!m_ui.waitUntil([this] {
                return enabled(QStringLiteral("tune")) && options("tune") == QLatin1String("Tune A\nTune B");
            }))
            return fail("Model event populates Tune");
        choose(QStringLiteral("tune"), Qt::Key_Down);
        // Cells are numbered from 0, so 23 is the last of the 2 x 12 = 24; once it exists the
        // table is taken as filled.
        const QString cell = QStringLiteral("pluginDataset:preview:23");
        if (!m_ui.waitUntil([this, cell] { return m_ui.findItem(m_window->contentItem(), cell) != nullptr; }))
            return fail("Tune event renders 24 preview cells");
        const QQuickItem *last = m_ui.findItem(m_window->contentItem(), cell);
        // The height check makes sure the cell was laid out and is not just an item with the right
        // text.
        if (!last || last->property("text").toString() != QLatin1String("0.30") || !(last->height() > 0))
            return fail("preview table content");
        capture("cascading-preview", true);
        // Changing Make while Model and Tune are set has to replace A and B by C and D, empty the
        // preview and disable Tune again.
        choose(QStringLiteral("make"), Qt::Key_Down);
        if (!m_ui.waitUntil([this] {
                // The preview also reads as empty when the panel is gone; the comparison of the
                // model options rules that case out.
                return options("model") == QLatin1String("Model C\nModel D")
                       && m_ui.text(panel(), "preview", "value").isEmpty() && !enabled(QStringLiteral("tune"));
            }))
            return fail("upstream selection resets dependents");
        // End selects the make with a single model. No key is sent to Model or Tune, so index 0 in
        // both shows that they were chosen without input.
        choose(QStringLiteral("make"), Qt::Key_End);
        if (!m_ui.waitUntil([this, cell] {
                return currentIndex(QStringLiteral("model")) == 0 && currentIndex(QStringLiteral("tune")) == 0
                       && options("model") == QLatin1String("Only model")
                       && m_ui.findItem(m_window->contentItem(), cell);
            }))
            return fail("single-option autoselect and preview");
        return true;
    }

    bool drain()
    {
        m_manager.stopAll();
        if (!m_ui.waitUntil([this] { return m_manager.isIdle(); }))
            return fail("cascade worker drain");
        // Reached only when all earlier steps passed and the manager is idle, so the PASS line
        // covers the whole run.
        std::fprintf(stderr, "plugin UI smoke: PASS native cascading Make/Model/Tune, empty selects, dropdown bounds, "
                             "2x12 table preview and reset\n");
        return true;
    }

    void capture(const char *stem, bool createFolder) const
    {
        const QString folder = qEnvironmentVariable("VL_PLUGIN_UI_CAPTURE_DIR");
        // Pictures are optional: without the variable nothing is grabbed, and a failed save does
        // not change the verdict.
        if (folder.isEmpty())
            return;
        if (createFolder)
            QDir().mkpath(folder);
        m_window->grabWindow().save(QDir(folder).filePath(QString::fromLatin1(stem) + QStringLiteral(".png")));
    }

    PluginManager &m_manager;
    UiHost &m_host;
    PluginPanelDriver m_ui;
    // Removed with its contents after the destructor body, so the copied library stays on disk
    // while a failing run waits for its workers.
    QTemporaryDir m_folder;
    QPointer<QQuickWindow> m_window;
    bool m_passed = false;
};

} // namespace

bool pluginCascadeSmoke(PluginManager &manager, UiHost &host)
{
    CascadeScenario scenario(manager, host);
    return scenario.run();
}
