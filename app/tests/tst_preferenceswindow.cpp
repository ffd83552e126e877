// The preferences window offscreen with the program's App, Theme and table
// editor and fakes for Updates, Telemetry and Discord: what it shows on a
// fresh installation without writing anything, the interface size written
// once per release, the table defaults, the behaviour switches, the update
// panel's enabling rules and feed, the Discord switch, and grabs of the
// four tabs in the dark and light themes.

#include "ViewActions.h"

#include "editors/TableEditorController.h"

#include <QFile>
#include <QQmlProperty>

namespace {

// The update controller as the panel sees it: every state can be set, and
// the writes and calls are counted.
class FakeUpdates : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString feed READ feed WRITE setFeed NOTIFY changed)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck NOTIFY changed)
    Q_PROPERTY(bool autoInstall READ autoInstall WRITE setAutoInstall NOTIFY changed)
    Q_PROPERTY(bool busy MEMBER busy NOTIFY changed)
    Q_PROPERTY(bool available MEMBER available NOTIFY changed)
    Q_PROPERTY(bool downloaded MEMBER downloaded NOTIFY changed)
    Q_PROPERTY(bool installed MEMBER installed NOTIFY changed)
    Q_PROPERTY(QString version MEMBER version NOTIFY changed)
    Q_PROPERTY(QString status MEMBER status NOTIFY changed)
    Q_PROPERTY(bool installOnClose MEMBER installOnClose NOTIFY changed)
    Q_PROPERTY(bool installRequested MEMBER installRequested NOTIFY changed)

public:
    QString feed() const { return m_feed; }
    bool autoCheck() const { return m_autoCheck; }
    bool autoInstall() const { return m_autoInstall; }
    // Accepts an empty feed, an absolute directory or an HTTPS address,
    // as the real controller does; anything else keeps the old one.
    void setFeed(const QString &feed)
    {
        // Counted before the check, so a refused feed is a write too. A count of 0 therefore means
        // that the page didn't call a setter.
        ++writes;
        if (!feed.isEmpty() && !feed.startsWith(QLatin1Char('/')) && !feed.startsWith(QLatin1String("https://")))
            status = QStringLiteral("Use an HTTPS update feed or an absolute local feed directory.");
        else
            m_feed = feed;
        // Sent after a refusal too. The status has changed then, and bindings on the feed are read
        // again.
        emit changed();
    }
    void setAutoCheck(bool on)
    {
        ++writes;
        m_autoCheck = on;
        // Automatic installing needs automatic checking. Turning the check off takes the install
        // with it, and setAutoInstall() turns the check on, so the two setters never leave install
        // on with check off.
        if (!on)
            m_autoInstall = false;
        emit changed();
    }
    void setAutoInstall(bool on)
    {
        ++writes;
        m_autoInstall = on;
        if (on)
            m_autoCheck = true;
        emit changed();
    }
    // Sets a state by its property name, which must be one declared above: setProperty() would
    // quietly make a dynamic property of another name. The extra signal goes out even if the value
    // is the same as before.
    void set(const char *name, const QVariant &value)
    {
        setProperty(name, value);
        emit changed();
    }

    // The invokable calls just note their name and leave the state alone, so a test can click
    // several buttons in one state.
    Q_INVOKABLE void check() { calls << QStringLiteral("check"); }
    Q_INVOKABLE void download() { calls << QStringLiteral("download"); }
    Q_INVOKABLE void install() { calls << QStringLiteral("install"); }
    Q_INVOKABLE void scheduleOnClose() { calls << QStringLiteral("scheduleOnClose"); }
    Q_INVOKABLE void dismissNotification() { calls << QStringLiteral("dismissNotification"); }

    bool busy = false;
    bool available = false;
    bool downloaded = false;
    // Starts as an installed program with a feed and nothing pending, so a test need only set what
    // differs from that.
    bool installed = true;
    QString version = QStringLiteral("1.4.0");
    QString status = QStringLiteral("Ready to check for updates.");
    bool installOnClose = false;
    bool installRequested = false;
    int writes = 0;
    QStringList calls;

signals:
    void changed();

private:
    QString m_feed = QStringLiteral("https://updates.example.invalid/velmora");
    bool m_autoCheck = true;
    bool m_autoInstall = true;
};

// Gives the privacy tab its status line; nothing here sends data.
class FakeTelemetry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status MEMBER status NOTIFY changed)

public:
    QString status = QStringLiteral("Required release telemetry");

signals:
    void changed();
};

class FakeDiscord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString status MEMBER status NOTIFY changed)

public:
    bool enabled() const { return m_enabled; }
    // Changes the status along with the switch, so a test can see from the text that the page
    // follows the service.
    void setEnabled(bool on)
    {
        ++writes;
        m_enabled = on;
        status = on ? QStringLiteral("Waiting for Discord") : QStringLiteral("Discord presence disabled");
        emit changed();
    }

    QString status = QStringLiteral("Waiting for Discord");
    int writes = 0;

signals:
    void changed();

private:
    bool m_enabled = true;
};

// A file that can't be opened counts as empty. Comparing before and after thus also works when the
// settings file doesn't exist yet: its creation with content shows up as a difference.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window with the fakes in place of the three services.
struct Preferences {
    // The fakes outlive the views that bind to them.
    FakeUpdates updates;
    FakeTelemetry telemetry;
    FakeDiscord discord;
    QmlViewFixture fixture;
    // Null until open() has loaded the window. The helpers below that search the scene need it.
    QQuickWindow *window = nullptr;

    // The names must be in the context before the window is loaded, or its bindings to Updates,
    // Telemetry and Discord would find nothing.
    Preferences()
    {
        QQmlContext *context = fixture.engine.rootContext();
        context->setContextProperty(QStringLiteral("Updates"), &updates);
        context->setContextProperty(QStringLiteral("Telemetry"), &telemetry);
        context->setContextProperty(QStringLiteral("Discord"), &discord);
    }

    // Kept apart from the constructor so that a test can set stored values or attach signal spies
    // before the window first reads them.
    bool open()
    {
        // The cast gives null both when loading failed and when the loaded object isn't a window.
        window = qobject_cast<QQuickWindow *>(fixture.load(QStringLiteral("SettingsWindow")));
        if (!window)
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window) && frame();
    }
    bool frame()
    {
        // The spy is attached before the update is requested, so the frame can't slip by unseen.
        // The wait ends after 5 seconds at the latest and then returns false.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        return frames.wait(5000);
    }
    AppController &app() { return fixture.services.app; }
    ThemeController &theme() { return fixture.services.theme; }
    QQuickItem *root() const { return window->contentItem(); }
    QQuickItem *at(const QString &name) const { return QmlViewFixture::findItem(root(), name); }
    QObject *tabs() const { return fixture.find(window, QStringLiteral("settingsTabs")); }
    void showTab(int index)
    {
        tabs()->setProperty("currentIndex", index);
        // The frame lets the new tab lay itself out; a click before that could miss its target.
        frame();
    }
    // The control showing the text that is of the class.
    QQuickItem *control(const QString &text, const char *className) const
    {
        // A text can belong to several items, such as a button and the label inside it, so the
        // class decides. inherits() also accepts types derived from it, which lets the styled
        // controls match by their Qt base class.
        for (QQuickItem *item : itemsWithText(root(), text)) {
            if (item->inherits(className))
                return item;
        }
        return nullptr;
    }
    QQuickItem *box(const QString &text) const { return control(text, "QQuickCheckBox"); }
    // The combo box in the same row or grid cell pair as the label.
    QQuickItem *comboBeside(const QString &label) const
    {
        QQuickItem *text = itemsWithText(root(), label).value(0);
        if (!text)
            return nullptr;
        const QList<QQuickItem *> siblings = text->parentItem()->childItems();
        const qsizetype at = siblings.indexOf(text);
        // Searches from the label onward, because a grid holds the labels and boxes of several
        // rows as siblings. The first combo box after the label is the one that belongs to it.
        for (qsizetype i = at + 1; i < siblings.size(); ++i) {
            if (siblings[i]->inherits("QQuickComboBox"))
                return siblings[i];
        }
        return nullptr;
    }
    // The slider is reached by its place: it is the first child of the item that follows the label
    // "Interface size". If several items show that text, the last one is used. A change to this
    // layout has to be followed here.
    QQuickItem *scaleSlider() const
    {
        QQuickItem *label = nullptr;
        for (QQuickItem *item : itemsWithText(root(), QStringLiteral("Interface size")))
            label = item;
        const QList<QQuickItem *> siblings = label->parentItem()->childItems();
        QQuickItem *row = siblings.value(siblings.indexOf(label) + 1);
        return row->childItems().value(0);
    }
    void activate(QQuickItem *combo, int index) const
    {
        // Setting the index from code doesn't emit activated, the signal for a choice by the user.
        // Both are done, so a handler finds the new index whether it reads the argument or the
        // property.
        combo->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
    }
    // Sends a real click through the window, so it works for buttons and swatches as well as for
    // check boxes, and a disabled item doesn't react.
    void toggle(QQuickItem *box) const { click(window, box); }
};

} // namespace

// Each test builds its own Preferences, and with it a fresh home directory and fresh fakes. The
// last step is a check that QML gave no warnings.
class PreferencesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void freshInstallationShownWithoutWriting();
    void interfaceSizeWrittenOncePerRelease();
    void scaleOutsideTheSliderSnapsToItsEnd();
    void fontLimitEntries_data();
    void fontLimitEntries();
    void trailLabel_data();
    void trailLabel();
    void tableColoursAndAccent();
    void tableOrientationSentTogether();
    void behaviourSwitchesWriteTheirProperty_data();
    void behaviourSwitchesWriteTheirProperty();
    void updateButtonsFollowTheState_data();
    void updateButtonsFollowTheState();
    void updateFeedAndSwitches();
    void discordSwitchAndPrivacyText();
    void closeKeepsTheWindowAndItsTab();
    void grabsOfEveryTab_data();
    void grabsOfEveryTab();
};

void PreferencesWindowTest::freshInstallationShownWithoutWriting()
{
    Preferences prefs;
    const QString settingsFile = QDir(prefs.fixture.home.path()).filePath(QStringLiteral("Velmora/settings.json"));
    // Read before the window is opened, as the state that the end of the test compares with.
    const QByteArray before = fileBytes(settingsFile);
    // The spies are attached before opening, since a control that writes back its start value
    // would do so while it loads.
    QSignalSpy appChanges(&prefs.app(), &AppController::settingsChanged);
    QSignalSpy themeChanges(&prefs.theme(), &ThemeController::themeChanged);
    QSignalSpy metricChanges(&prefs.theme(), &ThemeController::metricsChanged);
    QSignalSpy trailChanges(prefs.app().tableEditor(), &TableEditorController::trailSecondsChanged);
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    QCOMPARE(prefs.window->title(), QStringLiteral("Preferences"));
    QCOMPARE(prefs.window->size(), QSize(560, 520));
    QCOMPARE(prefs.window->minimumSize(), QSize(460, 400));
    QCOMPARE(prefs.tabs()->property("currentIndex").toInt(), 0);

    // The display texts are checked instead of indices, so a shift in a list's order or an entry
    // with the wrong label is found too.
    QCOMPARE(prefs.comboBeside("Theme")->property("displayText").toString(), QStringLiteral("Dark"));
    QCOMPARE(prefs.at("tableThemeSetting")->property("displayText").toString(), QStringLiteral("FENK"));
    QCOMPARE(prefs.at("tableFontLimitSetting")->property("displayText").toString(), QStringLiteral("16 px"));
    QCOMPARE(prefs.at("traceTrailSetting")->property("value").toDouble(), 2.0);
    // The label is checked next to the slider's value because it is formatted separately, with one
    // decimal even for a whole number.
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("2.0 s")).isEmpty());
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("100%")).isEmpty());
    for (const char *text : {"Swap X and Y axes", "Reverse X", "Reverse Y", "X axis bins at the bottom"})
        QVERIFY2(!prefs.box(text)->property("checked").toBool(), qPrintable(text));

    // Going through the tabs is part of the test: a control on a later tab might write its start
    // value only when it is first shown.
    prefs.showTab(1);
    QVERIFY(!prefs.box("Reopen the last project on startup")->property("checked").toBool());
    QVERIFY(!prefs.box("Auto-hide the project explorer")->property("checked").toBool());
    // The self-test data directory turns maximising off; the box shows the stored value.
    QCOMPARE(prefs.box("Maximize the window on launch")->property("checked").toBool(), prefs.app().maximizeOnLaunch());
    QVERIFY(!prefs.at("dialogPopoutsSetting")->property("checked").toBool());
    QCOMPARE(prefs.comboBeside("Navigation")->property("displayText").toString(), QStringLiteral("Explorer and menus"));
    // Showing disabled menus is on from the start, unlike the two options checked around it.
    QVERIFY(prefs.at("showDisabledMenusSetting")->property("checked").toBool());
    QVERIFY(!prefs.at("showEnableConditionSetting")->property("checked").toBool());

    prefs.showTab(2);
    // The expected feed is read from the fake, so the address is kept in one place.
    QCOMPARE(prefs.at("updateFeed")->property("text").toString(), prefs.updates.feed());
    QVERIFY(prefs.at("automaticUpdateInstall")->property("checked").toBool());
    QVERIFY(prefs.at("automaticUpdateCheck")->property("checked").toBool());
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("Installed version: 1.4.0")).isEmpty());

    prefs.showTab(3);
    QVERIFY(prefs.at("discordPresenceSetting")->property("checked").toBool());

    // No signal and no write after the tour of the four tabs: looking at the preferences changes
    // nothing.
    QCOMPARE(appChanges.count(), 0);
    QCOMPARE(themeChanges.count(), 0);
    QCOMPARE(metricChanges.count(), 0);
    QCOMPARE(trailChanges.count(), 0);
    QCOMPARE(prefs.updates.writes, 0);
    QVERIFY(prefs.updates.calls.isEmpty());
    QCOMPARE(prefs.discord.writes, 0);
    // The file is compared as well, because a write that sends no signal would escape the spies.
    QCOMPARE(fileBytes(settingsFile), before);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::interfaceSizeWrittenOncePerRelease()
{
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    QSignalSpy metricChanges(&prefs.theme(), &ThemeController::metricsChanged);
    QQuickItem *slider = prefs.scaleSlider();
    QVERIFY(slider && slider->inherits("QQuickSlider"));

    // Turns a fraction of the slider's width into a window position at half its height. 0 is the
    // left edge and 1 the right one.
    const auto at = [slider](double position) {
        return slider->mapToScene(QPointF(slider->width() * position, slider->height() / 2)).toPoint();
    };
    // The drag begins at 0.35 and passes several points, so a slider that writes on each move
    // would be caught with several changes.
    QTest::mousePress(prefs.window, Qt::LeftButton, {}, at(0.35));
    for (double position : {0.5, 0.7, 0.9, 0.95})
        QTest::mouseMove(prefs.window, at(position));
    QVERIFY(slider->property("pressed").toBool());
    // The button is still down here. The handle has moved, but neither the metrics nor the stored
    // scale may have changed.
    QCOMPARE(metricChanges.count(), 0);
    QCOMPARE(prefs.theme().uiScale(), 1.0);
    // The percentage follows the handle while it is dragged.
    const double dragged = slider->property("value").toDouble();
    // Close to the right end of a range that goes up to 1.5 the value must lie above 1.3, which
    // proves that the moves reached the slider.
    QVERIFY(dragged > 1.3);
    QVERIFY(!itemsWithText(prefs.root(), QString::number(qRound(dragged * 100)) + "%").isEmpty());

    // Released where the last move ended, so the value that is written equals the one read during
    // the drag.
    QTest::mouseRelease(prefs.window, Qt::LeftButton, {}, at(0.95));
    // Exactly one change for the whole drag.
    QCOMPARE(metricChanges.count(), 1);
    QCOMPARE(prefs.theme().uiScale(), dragged);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::scaleOutsideTheSliderSnapsToItsEnd()
{
    Preferences prefs;
    // Set before opening and beyond the slider's range. The slider then stands at its end, 1.5,
    // and the label follows the slider with 150%.
    prefs.theme().setUiScale(2.0);
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    QQuickItem *slider = prefs.scaleSlider();
    QCOMPARE(slider->property("value").toDouble(), 1.5);
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("150%")).isEmpty());
    // Press and release on the handle without moving: the end value is stored.
    QQuickItem *handle = qvariant_cast<QQuickItem *>(slider->property("handle"));
    // Pressing the centre of the handle keeps the value as it is. A press elsewhere on the slider
    // would move it first and prove nothing about the end value.
    const QPoint centre = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(prefs.window, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(prefs.window, Qt::LeftButton, {}, centre);
    QCOMPARE(prefs.theme().uiScale(), 1.5);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::fontLimitEntries_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("12") << 12 << "12 px";
    QTest::newRow("24") << 24 << "24 px";
    // 0 is the stored form of no limit and has a text of its own instead of "0 px".
    QTest::newRow("no limit") << 0 << "No limit";
    // 13 isn't among the entries, nor is 72 in the next row. The box falls back to its first
    // entry, 12 px, without touching the stored number.
    QTest::newRow("not listed") << 13 << "12 px";
    QTest::newRow("largest") << 72 << "12 px";
}

void PreferencesWindowTest::fontLimitEntries()
{
    QFETCH(int, stored);
    QFETCH(QString, shown);
    Preferences prefs;
    // Stored before the window opens, so the box has to find its entry from the value while
    // loading.
    prefs.app().setTableFontLimit(stored);
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    QQuickItem *box = prefs.at("tableFontLimitSetting");
    QCOMPARE(box->property("displayText").toString(), shown);
    // Showing the first entry for an unlisted value writes nothing.
    QCOMPARE(prefs.app().tableFontLimit(), stored);

    // Entry 6 is "No limit" and stores 0; entry 1 stores 14. What is stored is the number of
    // pixels, not the index.
    prefs.activate(box, 6);
    QCOMPARE(prefs.app().tableFontLimit(), 0);
    prefs.activate(box, 1);
    QCOMPARE(prefs.app().tableFontLimit(), 14);
    QCOMPARE(box->property("displayText").toString(), QStringLiteral("14 px"));
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::trailLabel_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("label");
    // At 0 the trail is off and the label says so; the other rows show one decimal, so 10 reads
    // "10.0 s".
    QTest::newRow("off") << 0.0 << "Off";
    QTest::newRow("half") << 0.5 << "0.5 s";
    QTest::newRow("two and a half") << 2.5 << "2.5 s";
    QTest::newRow("longest") << 10.0 << "10.0 s";
}

void PreferencesWindowTest::trailLabel()
{
    QFETCH(double, seconds);
    QFETCH(QString, label);
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    // Set through the editor while the window is open, so the slider and its label have to follow
    // a change that didn't come from them.
    prefs.app().tableEditor()->setTrailSeconds(seconds);
    QCOMPARE(prefs.at("traceTrailSetting")->property("value").toDouble(), seconds);
    // Exactly one item may show the text, so an old label left beside the new one would fail.
    QCOMPARE(itemsWithText(prefs.root(), label).size(), 1);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::tableColoursAndAccent()
{
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    TableEditorController *editor = prefs.app().tableEditor();
    const QStringList names = editor->colormapNames();
    // The test switches to another colour map, which takes at least two.
    QVERIFY(names.size() >= 2);
    QQuickItem *colours = prefs.at("tableThemeSetting");
    // Picks an entry that differs from the current one: 1 if the current map is the first,
    // otherwise 0. Choosing the current map again would pass without a write.
    const int other = names.indexOf(editor->colormapName()) == 0 ? 1 : 0;
    prefs.activate(colours, other);
    QCOMPARE(editor->colormapName(), names[other]);
    QCOMPARE(colours->property("displayText").toString(), names[other]);

    // The theme list names each theme as the first-run page does.
    QQuickItem *themes = prefs.comboBeside("Theme");
    prefs.activate(themes, 2);
    // The stored theme name and the text in the list differ: entry 2 stores DarkOrange and shows
    // an amber label. Code that compares names must use the stored one.
    QCOMPARE(prefs.theme().themeName(), QStringLiteral("DarkOrange"));
    QCOMPARE(themes->property("displayText").toString(), QStringLiteral("Dark \u00b7 Amber"));
    prefs.activate(themes, 0);
    QCOMPARE(prefs.theme().themeName(), QStringLiteral("Dark"));

    // The swatches: nine circles, the marked one has the wide border.
    QList<QQuickItem *> swatches;
    // A std::function, because the search calls itself for the children and a plain lambda has no
    // name for that.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        // The swatches are recognised by their shape, 22 by 22 with radius 11. An item without a
        // radius reads as 0 and is passed over. Another swatch size has to be changed here as
        // well.
        if (item->width() == 22 && item->height() == 22 && item->property("radius").toDouble() == 11)
            swatches.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(prefs.root());
    // The swatches were collected in child order, so index 0 is the first one drawn and the
    // indices below depend on that order.
    QCOMPARE(swatches.size(), 9);
    const auto border = [](QQuickItem *swatch) {
        // The border width sits in a grouped property, which QObject::property() can't reach by a
        // dotted name; QQmlProperty can.
        return QQmlProperty::read(swatch, QStringLiteral("border.width")).toInt();
    };
    // Without an accent of its own the theme marks the first swatch, the one that stands for no
    // override.
    QCOMPARE(border(swatches[0]), 2);
    prefs.toggle(swatches[4]);
    // Upper case on both sides, so the spelling of the hex digits doesn't matter.
    QCOMPARE(prefs.theme().accentOverride().toUpper(), QStringLiteral("#4CAF50"));
    QCOMPARE(border(swatches[4]), 2);
    QCOMPARE(border(swatches[0]), 1);
    prefs.toggle(swatches[0]);
    // Clicking the first swatch removes the override: the stored text is empty, not the colour of
    // the theme.
    QCOMPARE(prefs.theme().accentOverride(), QString());
    QCOMPARE(border(swatches[0]), 2);
    // A valid colour other than the nine leaves no swatch marked.
    prefs.theme().setAccentOverride(QStringLiteral("#123456"));
    for (QQuickItem *swatch : swatches)
        QCOMPARE(border(swatch), 1);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::tableOrientationSentTogether()
{
    Preferences prefs;
    // Starts with Reverse X alone turned on. It has to survive the clicks on the other boxes,
    // which shows that each click sends the current state of the rest along.
    prefs.app().setTableOrientation(false, true, false);
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    QVERIFY(prefs.box("Reverse X")->property("checked").toBool());
    QSignalSpy changes(&prefs.app(), &AppController::settingsChanged);

    prefs.toggle(prefs.box("Reverse Y"));
    // The whole map is compared, so a flag lost or swapped while sending is found: after this
    // click invertX and invertY are on and the other two are off.
    QCOMPARE(prefs.app().tableOrientation(),
             (QVariantMap{{"flipXy", false}, {"invertX", true}, {"invertY", true}, {"xBinsBottom", false}}));
    prefs.toggle(prefs.box("Swap X and Y axes"));
    QCOMPARE(prefs.app().tableOrientation(),
             (QVariantMap{{"flipXy", true}, {"invertX", true}, {"invertY", true}, {"xBinsBottom", false}}));
    prefs.toggle(prefs.at("xBinsBottomSetting"));
    QCOMPARE(prefs.app().tableOrientation().value("xBinsBottom").toBool(), true);
    // One change for each of the three clicks, the axis bins included.
    QCOMPARE(changes.count(), 3);

    // The file is read right after the clicks, so the settings must be written without waiting for
    // the program to end.
    const QByteArray stored = fileBytes(QDir(prefs.fixture.home.path()).filePath(QStringLiteral("Velmora/settings.json")));
    // Accepts the JSON with or without a space after the colon, since the layout of the file isn't
    // what is tested.
    QVERIFY(stored.contains("\"FlipXy\": true") || stored.contains("\"FlipXy\":true"));

    // Set elsewhere (Project Settings), the open window shows it.
    prefs.app().setTableOrientation(false, false, true);
    QVERIFY(!prefs.box("Swap X and Y axes")->property("checked").toBool());
    QVERIFY(!prefs.box("Reverse X")->property("checked").toBool());
    QVERIFY(prefs.box("Reverse Y")->property("checked").toBool());
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::behaviourSwitchesWriteTheirProperty_data()
{
    // Pairs the text on a check box with the name of the AppController property behind it.
    // Renaming either means changing its row here.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("reopen") << "Reopen the last project on startup" << QByteArray("autoOpenLastProject");
    QTest::newRow("auto-hide") << "Auto-hide the project explorer" << QByteArray("autoHideProjectExplorer");
    QTest::newRow("maximize") << "Maximize the window on launch" << QByteArray("maximizeOnLaunch");
    QTest::newRow("popouts") << "Open tuning dialogs in popout windows" << QByteArray("usePopoutsOnly");
    QTest::newRow("disabled menus") << "Show disabled menus" << QByteArray("showDisabledMenus");
    QTest::newRow("enable conditions") << "Show enable condition in tooltips"
                                       << QByteArray("showEnableConditionTooltips");
}

void PreferencesWindowTest::behaviourSwitchesWriteTheirProperty()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, property);
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    prefs.showTab(1);
    QQuickItem *box = prefs.box(text);
    QVERIFY(box && box->isVisible());
    // The start value is read and not assumed, because the rows differ in their default and the
    // test data directory changes one of them.
    const bool before = prefs.app().property(property).toBool();
    QCOMPARE(box->property("checked").toBool(), before);
    prefs.toggle(box);
    // The property is read through the meta-object by its name, so one body serves the six rows.
    QCOMPARE(prefs.app().property(property).toBool(), !before);
    // The box follows the property when it changes elsewhere.
    prefs.app().setProperty(property, before);
    QCOMPARE(box->property("checked").toBool(), before);
    // The second click shows that the box still works after the value was set from outside: a
    // click that had replaced the binding would leave box and property apart.
    prefs.toggle(box);
    QCOMPARE(prefs.app().property(property).toBool(), !before);

    // Entry 0 stores navigation mode 0. A fresh installation shows "Explorer and menus" instead,
    // as the first test checks.
    prefs.activate(prefs.comboBeside("Navigation"), 0);
    QCOMPARE(prefs.app().navigationMode(), 0);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::updateButtonsFollowTheState_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<bool>("installRequested");
    QTest::addColumn<bool>("installOnClose");
    QTest::addColumn<QString>("feed");
    // Check now, Download update, Update now, Update when I close, Cancel scheduled (shown).
    QTest::addColumn<QList<bool>>("states");
    QTest::newRow("idle") << false << true << false << false << false << false << "https://a.invalid"
                          << QList<bool>{true, false, false, false, false};
    // Checking needs an installed program; the next row shows that it needs a feed too. Either one
    // missing turns the button off while the program is otherwise idle.
    QTest::newRow("not installed") << false << false << false << false << false << false << "https://a.invalid"
                                   << QList<bool>{false, false, false, false, false};
    QTest::newRow("no feed") << false << true << false << false << false << false << ""
                             << QList<bool>{false, false, false, false, false};
    // While busy, checking and downloading are locked, but an update already found can still be
    // installed now or planned for closing.
    QTest::newRow("busy with an update") << true << true << true << false << false << false << "https://a.invalid"
                                         << QList<bool>{false, false, true, true, false};
    // The one state in these rows that offers the download: an update is there, it isn't on disk
    // yet and nothing is running.
    QTest::newRow("update found") << false << true << true << false << false << false << "https://a.invalid"
                                  << QList<bool>{true, true, true, true, false};
    // Once downloaded, the download button goes off and checking for a newer version stays
    // possible.
    QTest::newRow("downloaded") << false << true << true << true << false << false << "https://a.invalid"
                                << QList<bool>{true, false, true, true, false};
    // With the install planned, checking and planning again are off and the cancel button appears.
    // Update now remains, for a user who doesn't want to wait for closing.
    QTest::newRow("install on close") << false << true << true << true << true << true << "https://a.invalid"
                                      << QList<bool>{false, false, true, false, true};
}

void PreferencesWindowTest::updateButtonsFollowTheState()
{
    QFETCH(bool, busy);
    QFETCH(bool, installed);
    QFETCH(bool, available);
    QFETCH(bool, downloaded);
    QFETCH(bool, installRequested);
    QFETCH(bool, installOnClose);
    QFETCH(QString, feed);
    QFETCH(QList<bool>, states);
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    prefs.showTab(2);
    // The feed goes through its setter and is one of the two forms that it accepts here, an HTTPS
    // address or empty; another form would leave the default in place.
    prefs.updates.setFeed(feed);
    // The states are set one after the other, so the page passes through mixed ones. The checks
    // start when the last one is set.
    prefs.updates.set("busy", busy);
    prefs.updates.set("installed", installed);
    prefs.updates.set("available", available);
    prefs.updates.set("downloaded", downloaded);
    prefs.updates.set("installRequested", installRequested);
    prefs.updates.set("installOnClose", installOnClose);
    QCOMPARE(prefs.at("checkUpdates")->isEnabled(), states[0]);
    QCOMPARE(prefs.at("downloadUpdate")->isEnabled(), states[1]);
    QCOMPARE(prefs.at("installUpdate")->isEnabled(), states[2]);
    QCOMPARE(prefs.control("Update when I close Velmora", "QQuickButton")->isEnabled(), states[3]);
    // This button is judged by whether it is visible, the four before it by whether they are
    // enabled.
    QCOMPARE(prefs.control("Cancel scheduled update", "QQuickButton")->isVisible(), states[4]);
    // The feed can't be edited while a check or download is running on it.
    QCOMPARE(prefs.at("updateFeed")->isEnabled(), !busy);
    QQuickItem *indicator = nullptr;
    // The busy indicator is looked up by its class, through the whole scene.
    std::function<void(QQuickItem *)> search = [&](QQuickItem *item) {
        if (item->inherits("QQuickBusyIndicator"))
            indicator = item;
        for (QQuickItem *child : item->childItems())
            search(child);
    };
    search(prefs.root());
    // Both are checked because a hidden indicator could still be running its animation.
    QCOMPARE(indicator->isVisible(), busy);
    QCOMPARE(indicator->property("running").toBool(), busy);

    // Pairs the item name of each button with the call it must make on the controller.
    const QList<std::pair<QString, QString>> actions{{"checkUpdates", "check"},
                                                     {"downloadUpdate", "download"},
                                                     {"installUpdate", "install"}};
    for (const auto &[name, call] : actions) {
        // Buttons that are off in this row are passed over, since a click on them has no effect.
        if (prefs.at(name)->isEnabled()) {
            prefs.toggle(prefs.at(name));
            QVERIFY2(prefs.updates.calls.contains(call), qPrintable(call));
        }
    }
    if (states[4]) {
        prefs.toggle(prefs.control("Cancel scheduled update", "QQuickButton"));
        // Cancelling a planned update has no call of its own on the controller; it goes through
        // dismissNotification().
        QVERIFY(prefs.updates.calls.contains(QStringLiteral("dismissNotification")));
    }
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::updateFeedAndSwitches()
{
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    prefs.showTab(2);
    const QString stored = prefs.updates.feed();
    QQuickItem *feed = prefs.at("updateFeed");

    // A refused feed: the field shows the stored one again.
    feed->forceActiveFocus();
    // Setting the text from code doesn't end the editing, so the signal for it is sent by hand in
    // the next line. The http address is one the controller refuses.
    feed->setProperty("text", QStringLiteral("http://elsewhere.invalid/feed"));
    QMetaObject::invokeMethod(feed, "editingFinished");
    QCOMPARE(prefs.updates.feed(), stored);
    // The controller's feed didn't change, so the field has to put the old text back by itself
    // after the refusal.
    QCOMPARE(feed->property("text").toString(), stored);
    QVERIFY(!itemsWithText(prefs.root(),
                           QStringLiteral("Use an HTTPS update feed or an absolute local feed directory."))
                 .isEmpty());
    // An empty feed is taken and turns "Check now" off.
    feed->setProperty("text", QString());
    QMetaObject::invokeMethod(feed, "editingFinished");
    QCOMPARE(prefs.updates.feed(), QString());
    // Without a feed there is nothing to ask, although the field itself accepted the empty text.
    QVERIFY(!prefs.at("checkUpdates")->isEnabled());

    // The two switches follow the coupled properties.
    prefs.toggle(prefs.at("automaticUpdateCheck"));
    // A single click on the check switch turned both off, through the coupling in setAutoCheck().
    QVERIFY(!prefs.updates.autoCheck());
    QVERIFY(!prefs.at("automaticUpdateCheck")->property("checked").toBool());
    QVERIFY(!prefs.at("automaticUpdateInstall")->property("checked").toBool());
    // And the other way round: turning the install on brings the check back, and both boxes show
    // it without a click on the second.
    prefs.toggle(prefs.at("automaticUpdateInstall"));
    QVERIFY(prefs.updates.autoInstall());
    QVERIFY(prefs.at("automaticUpdateCheck")->property("checked").toBool());
    QVERIFY(prefs.at("automaticUpdateInstall")->property("checked").toBool());

    // The status is plain text.
    prefs.updates.set("status", QStringLiteral("<b>Update available: 2.0</b>"));
    // Found by the text with its tags, so the label still holds the markup as characters.
    QQuickItem *status = itemsWithText(prefs.root(), QStringLiteral("<b>Update available: 2.0</b>")).value(0);
    QVERIFY(status);
    // Plain text keeps a status with tags in it from being laid out as rich text. The label must
    // state this format, as Qt's default is to detect it.
    QCOMPARE(status->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::discordSwitchAndPrivacyText()
{
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    prefs.showTab(3);
    // The statement is compared character for character; the pieces join into one string without a
    // break. A change to what is sent has to reach both the page and this text.
    QVERIFY(!itemsWithText(prefs.root(),
                           QStringLiteral("Velmora sends required product telemetry to Halvern, including a random "
                                          "installation ID, a random session ID, the session's start time, "
                                          "launches, running and foreground time, features used, app and OS "
                                          "versions, the processor architecture, and the brand, firmware version "
                                          "and serial number of connected Dralvex/rusEFI ECUs. When offline, it "
                                          "waits and sends later."))
                 .isEmpty());
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("Required release telemetry")).isEmpty());
    prefs.toggle(prefs.at("discordPresenceSetting"));
    QCOMPARE(prefs.discord.enabled(), false);
    // The new line comes from the service's status, so the page must follow it and not just flip
    // its own switch.
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("Discord presence disabled")).isEmpty());
    prefs.toggle(prefs.at("discordPresenceSetting"));
    QCOMPARE(prefs.discord.enabled(), true);
    QVERIFY(!itemsWithText(prefs.root(), QStringLiteral("Waiting for Discord")).isEmpty());
    // One write for each click. A box that wrote again when the service's signal came back would
    // count more.
    QCOMPARE(prefs.discord.writes, 2);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::closeKeepsTheWindowAndItsTab()
{
    Preferences prefs;
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    // A tab other than the first, so that a window built anew would be noticed by its index 0.
    prefs.showTab(2);
    prefs.toggle(prefs.control("Close", "QQuickButton"));
    // Closing hides the window; the object stays, which is why the pointer can be used to show it
    // again below.
    QTRY_VERIFY(!prefs.window->isVisible());
    prefs.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(prefs.window));
    QCOMPARE(prefs.tabs()->property("currentIndex").toInt(), 2);
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

void PreferencesWindowTest::grabsOfEveryTab_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("Dark") << "Dark";
    QTest::newRow("Light") << "Light";
}

void PreferencesWindowTest::grabsOfEveryTab()
{
    QFETCH(QString, theme);
    Preferences prefs;
    // The theme is chosen before the window opens, so the first frame is already drawn in it.
    prefs.theme().setThemeName(theme);
    QVERIFY2(prefs.open(), qPrintable(failures(prefs.fixture)));
    // The pictures go into a folder beside the test program, where they can be looked at after the
    // run.
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("grabs"));
    QDir().mkpath(folder);
    // In the order of the tabs, because the index serves both to choose the tab and to name its
    // picture, such as preferences-updates-Dark.png for tab 2.
    const QStringList names{"customization", "behavior", "updates", "privacy"};
    for (int tab = 0; tab < names.size(); ++tab) {
        prefs.showTab(tab);
        const QImage image = prefs.window->grabWindow();
        QVERIFY(!image.isNull());
        image.save(QDir(folder).filePath(QStringLiteral("preferences-%1-%2.png").arg(names[tab], theme)));
        // One point near the top left corner and one by the right edge at half height. Both lie in
        // the margin, so they must have the theme's background; content that spills over or a tab
        // that leaves the window unpainted would show here.
        QCOMPARE(image.pixelColor(2, 2), prefs.theme().appBackground());
        QCOMPARE(image.pixelColor(image.width() - 3, image.height() / 2), prefs.theme().appBackground());
    }
    QVERIFY2(prefs.fixture.warnings.isEmpty(), qPrintable(failures(prefs.fixture)));
}

QTEST_MAIN(PreferencesWindowTest)
#include "tst_preferenceswindow.moc"
