// The first-run wizard offscreen with the program's root objects and fakes
// for the plug-in manager and the registry: first-start defaults, Finish
// and Skip, the page count following the catalog, shipped and featured
// plug-ins, a failed shipped install, the table preview, the interface size,
// and grabs of every page in the dark and light themes.

#include "QmlViewFixture.h"

#include <QJSValue>

namespace {

// A QML var property can arrive either as a QJSValue around a script array or as a plain variant
// list. Both forms end as the same QVariantList here, and a value that is no list gives an empty
// one.
QVariantList listOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toList();
    return value.toList();
}

} // namespace

// The plug-in manager as the wizard sees it: the shipped packages and their
// install.
class FakePlugins : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    // A failure's text stays readable afterwards: installBundled() sets it, and nothing in this
    // fake clears it on a later success.
    QString error() const { return m_error; }
    Q_INVOKABLE QVariantList bundledPackages() const { return packages; }
    Q_INVOKABLE bool installBundled(const QString &id)
    {
        // The id is recorded before the outcome is decided, so installs lists failed attempts too.
        // failedShippedInstallStopsFinish counts on this.
        installs << id;
        if (failing.contains(id)) {
            // The text is set before the signal, so a binding that re-reads error on changed()
            // already gets the new message.
            m_error = QStringLiteral("the package signature does not verify");
            emit changed();
            return false;
        }
        return true;
    }

    // Filled before open(): bundledPackages() is a plain call with no change signal of its own, so
    // assigning here notifies nobody.
    QVariantList packages;
    // Ids whose install is refused. Any other id succeeds, even one that is not in packages.
    QStringList failing;
    QStringList installs;

signals:
    void changed();

private:
    QString m_error;
};

// The registry as the wizard sees it: its state, its list, a refresh, and
// installs one at a time (a second request while one runs is ignored, as the
// real one does).
class FakeRegistry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY changed)
    Q_PROPERTY(QVariantList plugins READ plugins NOTIFY changed)
    Q_PROPERTY(QString busy READ busy NOTIFY changed)

public:
    // All five properties share the changed() signal, so one emission makes the view read every
    // property it is bound to again.
    QString state() const { return m_state; }
    QString error() const { return m_error; }
    QString offlineText() const { return m_offlineText; }
    QVariantList plugins() const { return list; }
    QString busy() const { return m_busy; }
    // Only counts the request. State and list stay as they are until the test plays the answer
    // through publish() or answer().
    Q_INVOKABLE void refresh() { ++refreshes; }
    Q_INVOKABLE void install(const QString &id)
    {
        if (!m_busy.isEmpty())
            return;
        // Reached only when nothing is running, so installs holds the accepted requests. An id
        // sent while another install is busy is lost, not queued, and the caller has to send it
        // again once busy is empty.
        installs << id;
        m_busy = id;
        emit changed();
    }
    void finishInstall()
    {
        // Busy is cleared before the signal, so a listener may start its next install from inside
        // changed(). With nothing running the call just emits again.
        m_busy.clear();
        emit changed();
    }
    // The list and the "ready" state change before the single signal, so the view does not see the
    // new state with the old entries. The list is replaced, not extended.
    void publish(const QVariantList &entries)
    {
        list = entries;
        m_state = QStringLiteral("ready");
        emit changed();
    }
    // Sets the outcome of a search and leaves the list alone. Leaving out offlineText clears the
    // previous one, so answer("idle", QString()) brings the three fields back to their starting
    // values.
    void answer(const QString &state, const QString &error, const QString &offlineText = {})
    {
        m_state = state;
        m_error = error;
        m_offlineText = offlineText;
        emit changed();
    }

    // Assigning this directly emits nothing and leaves the state at "idle". That suits entries
    // known before open(); a later change goes through publish().
    QVariantList list;
    QStringList installs;
    int refreshes = 0;

signals:
    void changed();

private:
    // The id of the running install; empty means none is running, which is what install() tests.
    QString m_busy;
    QString m_state = QStringLiteral("idle");
    QString m_error;
    QString m_offlineText;
};

namespace {

// The defaults describe an entry the wizard offers: featured, with the action "install". A test
// makes an entry ineligible by changing one of the two. For the name "One" the description becomes
// "Does one".
QVariantMap featuredEntry(const QString &id, const QString &name, bool featured = true,
                          const QString &action = QStringLiteral("install"))
{
    return {{"id", id},           {"name", name},         {"publisher", "Halvern Labs"},
            {"description", "Does " + name.toLower()}, {"featured", featured}, {"action", action}};
}

// An entry with an error carries no description and no installed key, so the installed argument
// has no effect then and the view has to cope with the missing keys.
QVariantMap shippedEntry(const QString &id, const QString &name, bool installed = false, const QString &error = {})
{
    QVariantMap entry{{"id", id}, {"name", name}, {"error", error}};
    if (error.isEmpty()) {
        entry.insert("description", "Ships with Velmora: " + name);
        entry.insert("installed", installed);
    }
    return entry;
}

} // namespace

// Each test builds its own Wizard on the stack, so choices, fakes and warnings do not carry over
// from one test or data row to the next.
class FirstRunWizardTest : public QObject
{
    Q_OBJECT

private:
    // Order of use: set up the fakes, the theme and the stored settings, call open(), then drive
    // the view. The helpers that read the view go through root, which open() sets.
    struct Wizard {
        // The fakes outlive the view that binds to them.
        FakePlugins plugins;
        FakeRegistry registry;
        // Members are destroyed in reverse order of declaration, so the fixture with its engine
        // and window goes before the two fakes. Declaring it above them would turn that round.
        QmlViewFixture fixture;
        QQuickItem *root = nullptr;

        // The program's own registry client instead of the fake.
        bool realRegistry = false;

        // The program's default, which the fixture's self-test mode turns off.
        Wizard() { fixture.services.app.setMaximizeOnLaunch(true); }

        // Returns false when the view does not load or no frame is drawn. The context properties
        // are set before show(), so the names already resolve when the view's bindings are first
        // evaluated.
        bool open()
        {
            fixture.engine.rootContext()->setContextProperty("Plugins", &plugins);
            // With realRegistry set, the name Registry keeps the meaning the fixture gave it, and
            // the registry fake is not connected to the view.
            if (!realRegistry)
                fixture.engine.rootContext()->setContextProperty("Registry", &registry);
            root = fixture.show("FirstRunWizardView {}", QSize(1280, 800));
            return root && fixture.nextFrame();
        }
        // Null when no such item exists; tests use this to show that an entry is not offered.
        QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(root, name); }
        // A failed check returns from this helper only. The test is marked as failed, but the
        // calling slot runs on.
        void click(const QString &name)
        {
            QQuickItem *target = at(name);
            QVERIFY2(target, qPrintable(name));
            QVERIFY2(target->isVisible(), qPrintable(name));
            QVERIFY2(QmlViewFixture::waitUntilClickable(fixture.window.get(), target), qPrintable(name));
            // Taken after the wait, so movement during the wait is accounted for. An item of 100 x
            // 40 whose corner is at (200, 300) in the scene is clicked at (250, 320).
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            QTest::mouseClick(fixture.window.get(), Qt::LeftButton, {}, centre.toPoint());
        }
        // Flips a box without the mouse, so visibility and position do not matter.
        void toggle(const QString &name)
        {
            QQuickItem *box = at(name);
            QVERIFY2(box, qPrintable(name));
            QMetaObject::invokeMethod(box, "toggle");
            // Qt Quick Controls emits toggled() for user input but not for a call of toggle(). It
            // is emitted by hand so that the view's handlers run as they would after a click.
            QMetaObject::invokeMethod(box, "toggled");
            QVERIFY(fixture.nextFrame());
        }
        // False stands for an unticked box and also for a missing one.
        bool checked(const QString &name) const { return at(name) && at(name)->property("checked").toBool(); }
        // Counted from zero: step 0 is the first page, and with three pages step 2 is the last.
        int step() const { return root->property("step").toInt(); }
        QStringList steps() const
        {
            QStringList names;
            for (const QVariant &step : listOf(root->property("steps")))
                names << step.toString();
            return names;
        }
        QString nextText() const { return at("setupNext")->property("text").toString(); }
        // Goes forward only; a page at or before the current one needs no click. The page must
        // exist, because the loop ends only when step reaches it. With three pages, step 2 is the
        // last and the same button reads "Finish", so a test going to 3 needs a plug-in entry
        // first.
        void goTo(int page)
        {
            while (step() < page)
                click("setupNext");
        }
        QString failures() const { return fixture.warnings.join('\n'); }
        AppController &app() { return fixture.services.app; }
        ThemeController &theme() { return fixture.services.theme; }
    };

private slots:
    void firstStartDefaults()
    {
        Wizard wizard;
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        QCOMPARE(wizard.step(), 0);
        // chosenTheme is the wizard's pending choice. The theme in use is kept by the
        // ThemeController and can differ until Finish.
        QCOMPARE(wizard.root->property("chosenTheme").toString(), "Dark");
        QCOMPARE(wizard.at("setupScalePercent")->property("text").toString(), "100%");
        QVERIFY(!wizard.checked("setupSwapXY"));
        QVERIFY(!wizard.checked("setupReverseX"));
        // Ticked as the wizard's own first-start suggestion. The stored orientation still has
        // invertY false at this point, as skipStoresOnlyTheFlag shows.
        QVERIFY(wizard.checked("setupReverseY"));
        QVERIFY(wizard.checked("setupXBinsBottom"));
        QCOMPARE(wizard.at("setupNavigation")->property("currentText").toString(), "Explorer and menus");
        QVERIFY(!wizard.checked("setupAutoHide"));
        QVERIFY(!wizard.checked("setupReopen"));
        // Reflects the stored setting, which the Wizard constructor switched on before the view
        // was opened.
        QVERIFY(wizard.checked("setupMaximize"));
        // The catalog is not fetched unasked.
        QCOMPARE(wizard.registry.refreshes, 0);
        // No shipped or featured plug-in: three pages.
        QCOMPARE(wizard.steps(), (QStringList{"Appearance", "Tables & navigation", "Startup"}));
        QVERIFY(!wizard.at("setupBack")->isVisible());
        QCOMPARE(wizard.nextText(), "Continue");
        wizard.goTo(2);
        QVERIFY(wizard.at("setupBack")->isVisible());
        QVERIFY(wizard.at("setupFinishHint")->isVisible());
        QCOMPARE(wizard.nextText(), "Finish");
        // Warnings gathered by the fixture fail the test here, even when all values above are
        // right.
        QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(wizard.failures()));
    }

    void finishStoresChoices()
    {
        Wizard wizard;
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.click("setupTheme:Light");
        QCOMPARE(wizard.root->property("chosenTheme").toString(), "Light");
        // The click moved only the pending choice, so the running theme is still the old one.
        QCOMPARE(wizard.theme().themeName(), "Dark");
        // The slider is set through its property rather than dragged; the label follows as a
        // percentage, 1.25 giving 125%.
        wizard.at("setupScale")->setProperty("value", 1.25);
        QCOMPARE(wizard.at("setupScalePercent")->property("text").toString(), "125%");
        wizard.goTo(1);
        wizard.toggle("setupReverseX");
        wizard.goTo(2);
        wizard.toggle("setupReopen");
        // Nothing is stored before Finish.
        QCOMPARE(wizard.app().autoOpenLastProject(), false);
        QVERIFY(!wizard.app().firstRunComplete());
        // With three pages the button on step 2 means Finish, so this click stores the choices.
        wizard.click("setupNext");
        const QVariantMap orientation = wizard.app().tableOrientation();
        // Only reverse X was toggled, from off to on. The other three values are the untouched
        // first-start defaults, which Finish writes as well.
        QCOMPARE(orientation.value("flipXy").toBool(), false);
        QCOMPARE(orientation.value("invertX").toBool(), true);
        QCOMPARE(orientation.value("invertY").toBool(), true);
        QCOMPARE(orientation.value("xBinsBottom").toBool(), true);
        QCOMPARE(wizard.app().autoOpenLastProject(), true);
        QCOMPARE(wizard.app().maximizeOnLaunch(), true);
        QCOMPARE(wizard.app().navigationMode(), 2);
        QCOMPARE(wizard.theme().themeName(), "Light");
        QCOMPARE(wizard.theme().uiScale(), 1.25);
        QVERIFY(wizard.app().firstRunComplete());
        QCOMPARE(wizard.app().viewKind(), "welcome");
    }

    // Two choices are changed before Skip, the theme and the swap box, so the checks can show that
    // neither reaches the stored settings.
    void skipStoresOnlyTheFlag()
    {
        Wizard wizard;
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.click("setupTheme:Light");
        wizard.goTo(1);
        wizard.toggle("setupSwapXY");
        wizard.click("setupSkip");
        QCOMPARE(wizard.theme().themeName(), "Dark");
        QCOMPARE(wizard.app().tableOrientation().value("flipXy").toBool(), false);
        // The reverse-Y box was ticked by default, yet invertY stays false: Skip does not store
        // the suggested defaults either.
        QCOMPARE(wizard.app().tableOrientation().value("invertY").toBool(), false);
        QVERIFY(wizard.app().firstRunComplete());
        QCOMPARE(wizard.app().viewKind(), "welcome");
    }

    void reopenedAfterFirstRunShowsStoredTableChoices()
    {
        Wizard wizard;
        // Both calls come before open(), so the view starts from a finished first run. The boxes
        // then show the stored orientation instead of the suggestions; otherwise reverse Y and the
        // bottom bins row would be ticked.
        wizard.app().completeFirstRun(true);
        wizard.app().setTableOrientation(true, false, false);
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        QVERIFY(wizard.checked("setupSwapXY"));
        QVERIFY(!wizard.checked("setupReverseY"));
        QVERIFY(!wizard.checked("setupXBinsBottom"));
    }

    // A stored scale of 2.0 lies above the slider's top, so the page shows 150%. Finish then
    // stores what the slider holds, 1.5, although the user never touched it.
    void storedScaleOutsideSliderRange()
    {
        Wizard wizard;
        wizard.theme().setUiScale(2.0);
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        QCOMPARE(wizard.at("setupScalePercent")->property("text").toString(), "150%");
        wizard.goTo(2);
        wizard.click("setupNext");
        QCOMPARE(wizard.theme().uiScale(), 1.5);
    }

    void catalogArrivalAddsPluginsPage()
    {
        Wizard wizard;
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        // The catalog arrives while the user already stands on the last page. The step must not
        // move; only the meaning of the button changes, from "Finish" to "Continue".
        wizard.goTo(2);
        QCOMPARE(wizard.nextText(), "Finish");
        // Not featured, not installable, or also shipped: none counts.
        wizard.registry.publish({featuredEntry("a.plain", "Plain", false),
                                 featuredEntry("a.update", "Update", true, "update")});
        // The first entry fails on its featured flag, the second on its action "update", so the
        // page count stays at three.
        QCOMPARE(wizard.steps().size(), 3);
        // Replaces the two entries above with one that qualifies, which is enough for a fourth
        // page.
        wizard.registry.publish({featuredEntry("a.dyno", "Dyno sheets")});
        QCOMPARE(wizard.steps(), (QStringList{"Appearance", "Tables & navigation", "Startup", "Plugins"}));
        QVERIFY(!wizard.at("setupFinishHint")->isVisible());
        QCOMPARE(wizard.nextText(), "Continue");
        wizard.click("setupNext");
        QCOMPARE(wizard.step(), 3);
        QCOMPARE(wizard.at("setupFeatured:a.dyno")->property("text").toString(), "Dyno sheets (Halvern Labs)");
        // Featured plug-ins start unticked and have to be chosen, unlike the shipped ones, which
        // start ticked when they can be installed.
        QVERIFY(!wizard.checked("setupFeatured:a.dyno"));
        QCOMPARE(wizard.nextText(), "Finish");
    }

    // Featured plug-ins come from the catalog only when the user asks.
    void featuredPluginsWhenAsked()
    {
        Wizard wizard;
        // One shipped package is enough for the fourth page, so it can be reached while the
        // catalog is still empty.
        wizard.plugins.packages = {shippedEntry("s.ready", "Ready")};
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.goTo(3);
        QCOMPARE(wizard.registry.refreshes, 0);
        wizard.click("setupFindFeatured");
        QCOMPARE(wizard.registry.refreshes, 1);
        // The fake's refresh() only counts, so the test delivers the catalog itself.
        wizard.registry.publish({featuredEntry("f.one", "One")});
        QVERIFY(wizard.fixture.nextFrame());
        QVERIFY(wizard.at("setupFeatured:f.one"));
        // With something to offer, the search button and the status line both give way to the
        // list.
        QVERIFY(!wizard.at("setupFindFeatured")->isVisible());
        QVERIFY(wizard.at("setupFeaturedStatus") && !wizard.at("setupFeaturedStatus")->isVisible());
        QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(wizard.failures()));
    }

    // A search that finds nothing says so: in a build without a registry
    // the program's own client ends offline at once, with its reason, and
    // contacts no host. The page is grabbed in both themes.
    void searchWithoutRegistrySaysWhy_data() { grabs_data(); }

    void searchWithoutRegistrySaysWhy()
    {
        QFETCH(QString, theme);
        Wizard wizard;
        wizard.theme().setThemeName(theme);
        // Must be set before open(), which decides there whether the fake takes the name Registry.
        wizard.realRegistry = true;
        wizard.plugins.packages = {shippedEntry("s.ready", "Ready")};
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.goTo(3);
        QQuickItem *status = wizard.at("setupFeaturedStatus");
        QVERIFY(status);
        QVERIFY(!status->isVisible());
        wizard.click("setupFindFeatured");
        QVERIFY(wizard.fixture.nextFrame());
        // Read from the fixture's own client; wizard.registry is unconnected in this test and
        // would still say "idle".
        QCOMPARE(wizard.fixture.services.registry.state(), QStringLiteral("offline"));
        QVERIFY(status->isVisible());
        QCOMPARE(status->property("text").toString(),
                 QStringLiteral("The plugin registry is offline. No plugin registry is set up in this build."));
        // An item can be visible and still take up no room, so the height is checked as well.
        QVERIFY(status->height() > 0);
        // The button stays after a failed search, so the user can try again.
        QVERIFY(wizard.at("setupFindFeatured")->isVisible());
        const QImage image = wizard.fixture.window->grabWindow();
        // grabWindow() returns device pixels, so this equality needs a device pixel ratio of 1; at
        // 2 the image would be 2560 x 1600.
        QCOMPARE(image.size(), QSize(1280, 800));
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
        QDir().mkpath(folder);
        QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("firstrun-3-offline-%1.png").arg(theme))));
        QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(wizard.failures()));
    }

    // Each outcome of a search that offers nothing, shown only once asked.
    void searchOutcomes_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("offlineText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("loading") << "loading" << "" << "" << "Looking for featured plugins...";
        // In the offline state the offline text is shown as it stands. The error differs from it
        // by the missing full stop, so the row tells which of the two was used.
        QTest::newRow("unreachable") << "offline" << "The plugin registry could not be reached"
                                     << "The plugin registry could not be reached."
                                     << "The plugin registry could not be reached.";
        // In the error state the error itself is shown with a full stop added: "...the registry
        // key" becomes "...the registry key."
        QTest::newRow("refused catalog") << "error" << "The plugin catalog's signature does not match the registry key"
                                         << "" << "The plugin catalog's signature does not match the registry key.";
        QTest::newRow("nothing featured") << "ready" << "" << ""
                                          << "The plugin registry offers no featured plugins to add.";
    }

    void searchOutcomes()
    {
        QFETCH(QString, state);
        QFETCH(QString, error);
        QFETCH(QString, offlineText);
        QFETCH(QString, shown);
        Wizard wizard;
        wizard.plugins.packages = {shippedEntry("s.ready", "Ready")};
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.goTo(3);
        // The registry's state before the user asked is not the wizard's news.
        QQuickItem *status = wizard.at("setupFeaturedStatus");
        QVERIFY(status);
        // The same outcome is played before any click and must leave the line hidden; after the
        // click it must appear.
        wizard.registry.answer(state, error);
        QVERIFY(wizard.fixture.nextFrame());
        QVERIFY(!status->isVisible());
        // Back to the starting state, so the click below begins as it would in an untouched
        // wizard.
        wizard.registry.answer(QStringLiteral("idle"), QString());
        wizard.click("setupFindFeatured");
        wizard.registry.answer(state, error, offlineText);
        QVERIFY(wizard.fixture.nextFrame());
        QVERIFY(status->isVisible());
        QCOMPARE(status->property("text").toString(), shown);
        // The button is disabled only while a search is running; the three finished outcomes leave
        // it usable.
        QCOMPARE(wizard.at("setupFindFeatured")->isEnabled(), state != "loading");
        QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(wizard.failures()));
    }

    void shippedAndFeaturedInstalls()
    {
        Wizard wizard;
        // Four shipped packages for four cases: ready to install, already installed, unusable with
        // an error, and ready but unticked by the user.
        wizard.plugins.packages = {shippedEntry("s.ready", "Ready"), shippedEntry("s.have", "Have", true),
                                   shippedEntry("s.bad", "Bad", false, "signature mismatch"),
                                   shippedEntry("s.skip", "<b>Skip</b>")};
        // Assigned without a signal, so the state is still "idle". The entries are offered all the
        // same, which shows that the page goes by the list and not by a finished search.
        wizard.registry.list = {featuredEntry("s.ready", "Ready again"), featuredEntry("f.one", "One"),
                                featuredEntry("f.two", "Two"), featuredEntry("f.three", "Three")};
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.goTo(3);
        QVERIFY(wizard.checked("setupPlugin:s.ready"));
        QVERIFY(wizard.at("setupPlugin:s.ready")->isEnabled());
        QVERIFY(wizard.checked("setupPlugin:s.have"));
        // Ticked but locked: the box reports that the plug-in is there, and Finish does not
        // install it a second time.
        QVERIFY(!wizard.at("setupPlugin:s.have")->isEnabled());
        QCOMPARE(wizard.at("setupPlugin:s.have")->property("text").toString(), "Have (installed)");
        QVERIFY(!wizard.checked("setupPlugin:s.bad"));
        QVERIFY(!wizard.at("setupPlugin:s.bad")->isEnabled());
        QCOMPARE(wizard.at("setupPlugin:s.skip")->property("text").toString(), "<b>Skip</b>");
        // A catalog entry that also ships is not offered again.
        QVERIFY(!wizard.at("setupFeatured:s.ready"));
        wizard.toggle("setupPlugin:s.skip");
        QVERIFY(!wizard.checked("setupPlugin:s.skip"));
        // Ticked in the reverse of the catalog's order, so the checks below can tell the two
        // orders apart. The third entry, f.three, stays unticked and is never requested.
        wizard.toggle("setupFeatured:f.two");
        wizard.toggle("setupFeatured:f.one");
        wizard.click("setupNext");
        // Of the four, s.have is installed already, s.bad carries an error and s.skip was
        // unticked, which leaves s.ready.
        QCOMPARE(wizard.plugins.installs, (QStringList{"s.ready"}));
        QVERIFY(wizard.app().firstRunComplete());
        // Featured installs run one after another, in the catalog's order,
        // after the wizard has gone.
        QCOMPARE(wizard.registry.installs, (QStringList{"f.one"}));
        // Removes the view while f.one is still running, so the rest of the queue has to live
        // outside it. The wizard's root must not be used after this.
        wizard.fixture.objects.clear();
        // Clearing busy emits changed(), and f.two is requested during that emission, so the list
        // can be compared at once.
        wizard.registry.finishInstall();
        QCOMPARE(wizard.registry.installs, (QStringList{"f.one", "f.two"}));
        wizard.registry.finishInstall();
        // The call before ended f.two; this extra one shows that nothing is left to request.
        wizard.registry.finishInstall();
        QCOMPARE(wizard.registry.installs, (QStringList{"f.one", "f.two"}));
        QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(wizard.failures()));
    }

    void failedShippedInstallStopsFinish()
    {
        Wizard wizard;
        // The good package comes first, so it is installed before the broken one stops Finish.
        wizard.plugins.packages = {shippedEntry("s.ok", "Fine"), shippedEntry("s.broken", "Broken")};
        wizard.plugins.failing = {"s.broken"};
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.click("setupTheme:Light");
        wizard.goTo(3);
        QVERIFY(!wizard.at("setupPluginError")->isVisible());
        wizard.click("setupNext");
        // The wizard stays on the plug-in page, where the error is shown, instead of closing.
        QCOMPARE(wizard.step(), 3);
        QVERIFY(wizard.at("setupPluginError")->isVisible());
        QCOMPARE(wizard.at("setupPluginError")->property("text").toString(),
                 "Broken: the package signature does not verify");
        // The table choices are stored; theme and first-run flag are not.
        QCOMPARE(wizard.app().tableOrientation().value("invertY").toBool(), true);
        QCOMPARE(wizard.theme().themeName(), "Dark");
        QVERIFY(!wizard.app().firstRunComplete());
        // Unticked, Finish runs again to the end.
        wizard.toggle("setupPlugin:s.broken");
        wizard.click("setupNext");
        // s.ok appears twice because the fake never marks a package as installed, so the second
        // Finish asks for it again. s.broken appears once, from the first attempt.
        QCOMPARE(wizard.plugins.installs, (QStringList{"s.ok", "s.broken", "s.ok"}));
        QVERIFY(wizard.app().firstRunComplete());
        QCOMPARE(wizard.theme().themeName(), "Light");
    }

    // The preview holds 10 to 120 in rows of four: 10-40, 50-80, 90-120. Reverse Y puts the last
    // row on top and reverse X mirrors each row along with its labels. Swap turns columns into
    // rows, so the top row is the first column, 10 50 90, and with reverse Y the last column, 40
    // 80 120.
    void preview_data()
    {
        QTest::addColumn<bool>("swap");
        QTest::addColumn<bool>("reverseX");
        QTest::addColumn<bool>("reverseY");
        QTest::addColumn<QStringList>("topRow");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("plain") << false << false << false << QStringList{"10", "20", "30", "40"}
                               << QStringList{"X1", "X2", "X3", "X4"};
        QTest::newRow("reverse Y") << false << false << true << QStringList{"90", "100", "110", "120"}
                                   << QStringList{"X1", "X2", "X3", "X4"};
        QTest::newRow("reverse X") << false << true << false << QStringList{"40", "30", "20", "10"}
                                   << QStringList{"X4", "X3", "X2", "X1"};
        QTest::newRow("swap") << true << false << false << QStringList{"10", "50", "90"}
                              << QStringList{"X1", "X2", "X3"};
        QTest::newRow("swap, reverse Y") << true << false << true << QStringList{"40", "80", "120"}
                                         << QStringList{"X1", "X2", "X3"};
    }
    void preview()
    {
        QFETCH(bool, swap);
        QFETCH(bool, reverseX);
        QFETCH(bool, reverseY);
        QFETCH(QStringList, topRow);
        QFETCH(QStringList, labels);
        Wizard wizard;
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        wizard.goTo(1);
        // toggle() flips a box, so it is called only where the state differs. Reverse Y and the
        // bottom bins row start ticked, and a blind toggle would give the wrong setting for some
        // rows.
        const auto set = [&](const QString &name, bool on) {
            if (wizard.checked(name) != on)
                wizard.toggle(name);
        };
        set("setupSwapXY", swap);
        set("setupReverseX", reverseX);
        set("setupReverseY", reverseY);
        set("setupXBinsBottom", false);
        QVERIFY(wizard.fixture.nextFrame());
        QStringList shown;
        // Cells are numbered from the top left along the row, so the first topRow.size() of them
        // form the top row: four normally, three when swapped.
        for (int i = 0; i < topRow.size(); ++i) {
            QQuickItem *cell = wizard.at(QStringLiteral("setupCell%1").arg(i));
            // Relies on the number being the cell's first child item; another child placed before
            // it would be read instead.
            shown << cell->childItems().first()->property("text").toString();
        }
        QCOMPARE(shown, topRow);
        QQuickItem *axis = wizard.at("setupAxisTop");
        QVERIFY(axis && axis->isVisible());
        QStringList axisLabels;
        for (QQuickItem *label : axis->childItems().first()->childItems()) {
            // Children without a child item of their own hold no label and are passed over.
            if (!label->childItems().isEmpty())
                axisLabels << label->childItems().first()->property("text").toString();
        }
        QCOMPARE(axisLabels, labels);
        // The bins row moves below the grid.
        set("setupXBinsBottom", true);
        QVERIFY(!wizard.at("setupAxisTop")->isVisible());
        QVERIFY(wizard.at("setupAxisBottom")->isVisible());
        // y() is relative to the parent item, so the comparison needs the axis and the grid to
        // share one.
        QVERIFY(wizard.at("setupAxisBottom")->y() > wizard.at("setupPreviewGrid")->y());
    }

    // Also supplies the rows for searchWithoutRegistrySaysWhy, so a theme added here runs in both
    // tests.
    void grabs_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("Dark") << "Dark";
        QTest::newRow("Light") << "Light";
    }
    void grabs()
    {
        QFETCH(QString, theme);
        Wizard wizard;
        wizard.theme().setThemeName(theme);
        // An installable, an installed and a failed package, so the grab of the last page shows
        // the three looks of a shipped entry.
        wizard.plugins.packages = {shippedEntry("s.ready", "Knock analysis"), shippedEntry("s.have", "Gauge pack", true),
                                   shippedEntry("s.bad", "Broken tool", false, "signature mismatch")};
        wizard.registry.list = {featuredEntry("f.one", "Dyno sheets")};
        QVERIFY2(wizard.open(), qPrintable(wizard.failures()));
        // The frame's description stands between the heading and the steps.
        QQuickItem *heading = wizard.at("startupHeading");
        QQuickItem *description = wizard.at("startupDescription");
        QVERIFY(description->isVisible());
        QVERIFY(description->y() >= heading->y() + heading->height());
        QVERIFY(wizard.at("startupSteps")->y() >= description->y() + description->height());
        QCOMPARE(description->width(), heading->width());
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath("grabs");
        QDir().mkpath(folder);
        // goTo(0) does nothing, so the first grab shows the wizard as opened. Pages 1 to 3 are
        // each one click further.
        for (int page = 0; page <= 3; ++page) {
            wizard.goTo(page);
            QVERIFY(wizard.fixture.nextFrame());
            const QImage image = wizard.fixture.window->grabWindow();
            QCOMPARE(image.size(), QSize(1280, 800));
            // Page and theme are both in the name, as in firstrun-2-Dark.png, so the eight grabs
            // do not overwrite one another.
            QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("firstrun-%1-%2.png").arg(page).arg(theme))));
        }
        QVERIFY2(wizard.fixture.warnings.isEmpty(), qPrintable(wizard.failures()));
    }
};

// The .moc include that follows is needed because the Q_OBJECT classes are defined in this source
// file and not in a header.
QTEST_MAIN(FirstRunWizardTest)
#include "tst_firstrunwizard.moc"
