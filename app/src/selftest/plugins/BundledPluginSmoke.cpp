/*
 * Walks a fresh profile through the first-start setup wizard and checks that the bundled plug-in
 * ends up installed, running and then stopped. One run object carries the state through six steps
 * chained with &&, so the first failed check ends the run and the later steps are not tried. Each
 * step relies on what the one before left on screen or in the plug-in manager, which fixes their
 * order. The steps act through the same named items a user would click, then poll the manager, the
 * menu host and the controller for the effect.
 */
#include "selftest/plugins/BundledPluginSmoke.h"

#include "appcontroller/AppController.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/UiHost.h"
#include "selftest/plugins/PrimecalLines.h"
#include "selftest/plugins/PrimecalSmoke.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;

const QString kPluginId = QStringLiteral("org.velmora.primecal");
const QString kPackageFile = QStringLiteral("primecal.vlplugin");
const QString kWizard = QStringLiteral("org.velmora.primecal.wizard");
const QString kCheckBox = QStringLiteral("setupPlugin:org.velmora.primecal");
// Bound that waitFor() uses when a step gives none; the worker start in running() passes the
// longer one below.
constexpr qint64 kWaitMs = 14999;
constexpr qint64 kStartWaitMs = 19999;

// The primecal set with clicks pressed and released at once and nothing
// after them; lookups want visible items.
HelperSet bundledHelpers()
{
    HelperSet set = primecalHelpers();
    set.pressHoldMs = 0;
    set.afterClickMs = 0;
    return set;
}

// The last map of the list that stands for the plug-in: its "id" is the
// plug-in's, or, for a package that failed verification (listed under its
// file name, having no id that can be trusted), its "name" is the shipped
// package's file name. Empty when none.
QVariantMap lastEntryOf(const QVariantList &list)
{
    // Every match overwrites the one before, so with two matching entries the second is returned.
    // Callers treat the empty map as "not listed".
    QVariantMap found;
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        // Both parts are needed: an entry that merely has the package's file name but no error
        // must still match by id.
        const bool failedPackage = !map.value(QStringLiteral("error")).toString().isEmpty()
                                   && map.value(QStringLiteral("name")).toString() == kPackageFile;
        if (map.value(QStringLiteral("id")).toString() == kPluginId || failedPackage)
            found = map;
    }
    return found;
}

// Holds references into the context, so the context has to outlive the run.
class BundledRun
{
public:
    explicit BundledRun(SmokeContext &context)
        : m_app(context.app), m_manager(context.plugins), m_host(context.pluginUi), m_driver(bundledHelpers())
    {
    }

    // The members still exist while the destructor body runs, so the driver can be used for the
    // clean-up. m_passed is false here whenever a step failed.
    ~BundledRun() { stopWorkersUnlessPassed(m_passed, m_manager, m_driver); }

    // A copy would have a destructor of its own and could stop the workers while the first run
    // still needs them.
    BundledRun(const BundledRun &) = delete;
    BundledRun &operator=(const BundledRun &) = delete;

    bool run()
    {
        // Assigned only after the whole chain has been evaluated, so an early stop leaves the flag
        // false for the destructor.
        m_passed = shippedEntry() && firstStart() && pluginsStep() && finish() && running() && drained();
        return m_passed;
    }

private:
    bool verdict(bool passed, const char *check) const { return primecalVerdict(passed, check); }
    bool waitFor(const std::function<bool()> &condition, qint64 bound = kWaitMs) const
    {
        return waitPrimecal(m_driver, condition, bound);
    }

    QQuickItem *findItem(const QString &name) const
    {
        // Without a window there is nothing to search; the null result then makes a click or a
        // check on that item fail.
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    bool clickItem(const QString &name)
    {
        // The item is looked up anew for each click, so no pointer is kept from one wizard step to
        // the next. The two halves place the click at the centre.
        return m_driver.clickItemAt(findItem(name), Qt::LeftButton, 0.5, 0.5);
    }

    static QQuickWindow *lastVisibleWindow()
    {
        // Top-level windows that are not Qt Quick windows drop out through the cast, hidden ones
        // through isVisible(). Of the rest the last in Qt's list is taken; null when there is
        // none.
        QQuickWindow *last = nullptr;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && quick->isVisible())
                last = quick;
        }
        return last;
    }

    bool shippedEntry()
    {
        const QVariantMap entry = lastEntryOf(m_manager.bundledPackages());
        // Kept apart from the error text, because a missing entry also reads as an empty error and
        // would otherwise look like a verified package.
        const bool listed = !entry.isEmpty();
        const QString error = entry.value(QStringLiteral("error")).toString();
        // Printed before the check, so a failing run still shows the error text. The
        // three-argument arg() replaces all places in one pass, so a "%1" inside the error text is
        // left as it is.
        printPrimecalLine(QStringLiteral("bundled %1 %2 error '%3'")
                      .arg(entry.value(QStringLiteral("name")).toString(),
                           entry.value(QStringLiteral("version")).toString(), error));
        // The entry must not be installed yet; running() later expects the same flag to be true,
        // which shows that this run did the installing.
        if (!verdict(listed && error.isEmpty() && !entry.value(QStringLiteral("installed")).toBool(),
                     "signed Primecal package found and verified without a trust store"))
            return false;
        // The argument is the real id with a path in front, so the check passes only when the call
        // returns false.
        return verdict(!m_manager.installBundled(QStringLiteral("../org.velmora.primecal")),
                       "installBundled accepts bundled ids only");
    }

    bool firstStart()
    {
        m_app.closeProject();
        m_app.start();
        const bool shown = waitFor([this] {
            // The window is picked again at every poll, since it may not be there yet at the first
            // one; the later steps use the last pick.
            m_window = lastVisibleWindow();
            return m_window && m_app.viewKind() == QLatin1String("firstrun");
        });
        if (!verdict(shown, "first start shows the setup wizard"))
            return false;
        // Leaves a maximised or full-screen state first, so that the fixed size can take effect.
        m_window->showNormal();
        m_window->resize(1360, 900);
        // Three clicks lead to the Plugins step. The button has the same name on each page, and
        // finish() clicks it a fourth time.
        for (int click = 0; click < 3; ++click) {
            if (!verdict(clickItem(QStringLiteral("setupNext")), "Continue through the setup steps"))
                return false;
        }
        return true;
    }

    bool pluginsStep()
    {
        // The result is not used: after a timeout the lookup below gives null and the verdict
        // reports it.
        waitFor([this] { return findItem(kCheckBox) != nullptr; });
        QQuickItem *box = findItem(kCheckBox);
        if (!verdict(box && box->property("checked").toBool(), "Plugins step lists Primecal, ticked"))
            return false;
        // Has to come before finish(), which leaves this page.
        savePrimecalEvidence(QStringLiteral("first-start-plugins"));
        return true;
    }

    bool finish()
    {
        // The wait is skipped when the click fails, so a missing button is reported without
        // waiting for the bound.
        const bool left = clickItem(QStringLiteral("setupNext"))
                          && waitFor([this] { return m_app.viewKind() == QLatin1String("welcome"); });
        return verdict(left, "Finish leaves setup");
    }

    bool running()
    {
        const bool ready = waitFor(
            [this] {
                // The session is asked for at every poll, as it may be null until the plug-in has
                // been started.
                const PluginSession *session = m_manager.session(kPluginId);
                return session && session->state() == PluginSession::Ready;
            },
            kStartWaitMs);
        if (!verdict(ready, "Primecal installed, enabled and running"))
            return false;

        bool inMenu = false;
        const QVariantList menus = m_host.menus();
        for (const QVariant &entry : menus)
            inMenu = inMenu || entry.toMap().value(QStringLiteral("id")).toString() == kWizard;
        // The same lookup serves the list of installed plug-ins; an empty map makes the signature
        // check fail.
        const QVariantMap installed = lastEntryOf(m_manager.plugins());
        const bool signedByUs = !installed.isEmpty() && installed.value(QStringLiteral("signed")).toBool()
                                && installed.value(QStringLiteral("publisher")).toString() == QLatin1String("com.halvern");
        if (!verdict(inMenu && signedByUs, "Plugins menu has the installed Primecal wizard"))
            return false;

        bool reported = false;
        const QVariantList shipped = m_manager.bundledPackages();
        for (const QVariant &entry : shipped) {
            const QVariantMap map = entry.toMap();
            // Only an entry with the plug-in's id counts here, unlike in lastEntryOf(), so a
            // package listed by file name cannot satisfy this check.
            reported = reported
                       || (map.value(QStringLiteral("id")).toString() == kPluginId
                           && map.value(QStringLiteral("installed")).toBool());
        }
        return verdict(reported, "bundled list now reports it installed");
    }

    bool drained()
    {
        // The call is followed by polling, because success here means that the manager has become
        // idle, not just that it was told to stop.
        m_manager.stopAll();
        return verdict(waitFor([this] { return m_manager.isIdle(); }), "worker drained");
    }

    AppController &m_app;
    PluginManager &m_manager;
    vl::plugins::UiHost &m_host;
    UiDriver m_driver;
    // Turns null by itself when the window is destroyed, which findItem() then handles as "no
    // window".
    QPointer<QQuickWindow> m_window;
    bool m_passed = false;
};

} // namespace

bool bundledPluginSmoke(SmokeContext &context)
{
    BundledRun run(context);
    // The result is computed before the local object is destroyed, so clean-up after a failure is
    // done by the time the caller gets it.
    return run.run();
}
