// The dashboard's property form, list, page and transfer dialogs offscreen
// against a test application whose dashboard controller records every call:
// what the form sends for typed text, the list dialog's rows and Apply
// payloads, the page dialog's draft, and the transfer dialog's enable rule
// and the one call each of its entries makes.

#include "DashboardDialogTestApp.h"
#include "QmlViewFixture.h"

#include <QTemporaryFile>

namespace {

// Opens one dialog, or the property form, at a time in a small QML host and checks it from two
// sides: the state and text it shows, and the calls the test dashboard recorded. init sets the
// test application as App before QML is loaded, and a test fills in pages, widgets and sources
// before the call that opens the dialog. Text and clicks go in as key and mouse events, while
// drop-downs and file pickers have their properties set directly. Setting the dashboard's answer
// to false makes it refuse, which leads to the failure paths. cleanup fails a test that left a
// warning behind.
QVariantMap source(const QString &key, const QString &kind, const QString &displayName, const QString &channel)
{
    // The limits of plus and minus 1.79e308 lie just inside the range of a double and mean "no
    // limit"; the row editor shows them as empty boxes.
    QVariantMap s{{"key", key}, {"kind", kind}, {"displayName", displayName}, {"channelName", channel},
                  {"fieldName", channel}, {"units", "u"}, {"decimalPlaces", 1}, {"digits", 1},
                  {"warningLow", -1.79e308}, {"warningHigh", 1.79e308}};
    // Tables and curves are told apart by this id, not by their channel: "table:boostTbl" has the
    // channel RPM, yet counts as a different source from "channel:RPM".
    if (kind == QLatin1String("Table") || kind == QLatin1String("Curve"))
        s.insert("tableOrCurveId", key);
    return s;
}

// The id is what an export of a single page passes on, such as "t2", while an import names the
// page by its index.
QVariantMap page(const QString &id, const QString &title)
{
    return {{"id", id}, {"title", title}};
}

} // namespace

class TestDashboardDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    std::unique_ptr<DashboardDialogTestApp> app;
    QQuickItem *root = nullptr;

    DashboardDialogTestDashboard *dashboard() { return app->dashboard(); }

    // False means the QML gave no root item. Tests wrap the call in QVERIFY, so they stop before
    // they use root.
    bool show(const QByteArray &qml, QSize size = {1280, 800})
    {
        root = fixture->show(qml, size);
        return root != nullptr;
    }
    // Searches from the window's content item because an open popup is drawn in the window's
    // overlay, outside the host's own item tree. Gives null for a name that is not there, which
    // some tests rely on.
    QQuickItem *item(const QString &name) const
    {
        return QmlViewFixture::findItem(fixture->window->contentItem(), name);
    }
    // Looks through the object tree first, since a file picker is not a visual item and item alone
    // would not find it.
    QObject *object(const QString &name) const
    {
        if (QObject *found = QmlViewFixture::find(root, name))
            return found;
        return item(name);
    }
    // Clicks the centre of the target in window coordinates: a button of 100 x 30 at (40, 20) is
    // hit at (90, 35). Hidden, disabled or not yet laid out targets fail here with a reason,
    // instead of the click landing on something else.
    void click(QQuickItem *target)
    {
        QVERIFY2(target && target->isVisible() && target->isEnabled(), "not clickable");
        QVERIFY2(QmlViewFixture::waitUntilClickable(fixture->window.get(), target), "not laid out");
        QTest::mouseClick(fixture->window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Replaces the field's text by typing, as the user does.
    void type(QQuickItem *field, const QString &text)
    {
        QVERIFY(field);
        // Key events go to the item with the focus, so the field needs it before the first key.
        field->forceActiveFocus();
        QMetaObject::invokeMethod(field, "selectAll");
        // Deleting the selection is an edit of its own. That is why typing an empty text still
        // works: a box showing 5 becomes empty and reports it.
        QTest::keyClick(fixture->window.get(), Qt::Key_Backspace);
        // Each character is sent as one Latin-1 key, so test texts have to stay within that range.
        if (!text.isEmpty())
            for (const QChar c : text)
                QTest::keyClick(fixture->window.get(), c.toLatin1());
    }
    // Plays the part of the user choosing a file: sets the picker's selectedFile and then raises
    // its accepted signal, without opening the picker. False means the picker was not found or did
    // not take the value.
    bool acceptFile(const QString &picker, const QString &path)
    {
        QObject *chooser = object(picker);
        return chooser && chooser->setProperty("selectedFile", QUrl::fromLocalFile(path))
               && QMetaObject::invokeMethod(chooser, "accepted");
    }
    // Calls a function of the dialog with one argument, or with two when b is valid. The untyped
    // QML parameters need QVariant arguments, and the count has to match: openFor takes one,
    // openForTab takes two.
    void call(const char *method, const QVariant &a = {}, const QVariant &b = {})
    {
        QObject *dialog = popup();
        QVERIFY(dialog);
        if (!b.isValid())
            QVERIFY(QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a)));
        else
            QVERIFY(QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b)));
        // Lets the dialog be laid out before the test looks at it or clicks in it.
        QVERIFY(fixture->nextFrame());
    }
    // The one dialog of the host.
    QObject *popup() const
    {
        // findChildren also goes into nested objects, where drop-downs have popups of their own;
        // the check on the parent keeps the one placed directly in the host. Comparing by class
        // name avoids Qt's private popup header.
        for (QObject *child : root->findChildren<QObject *>()) {
            if (child->inherits("QQuickPopup") && child->parent() == root)
                return child;
        }
        return nullptr;
    }
    // For hosts that hold a dialog. The form tests have none and read the properties of root
    // instead.
    QVariant dialogValue(const char *name) const { return popup()->property(name); }

    // "WidgetListDialog" becomes "Item { WidgetListDialog { } }", which makes the dialog a direct
    // child of root, as popup() expects.
    static QByteArray host(const QByteArray &type) { return "Item { " + type + " { } }"; }

private slots:
    void init()
    {
        // If cleanup stopped at a warning, the previous fixture is still here. This assignment
        // destroys it while the previous app is alive, so the order of these two lines matters.
        fixture = std::make_unique<QmlViewFixture>();
        app = std::make_unique<DashboardDialogTestApp>();
        fixture->engine.rootContext()->setContextProperty(QStringLiteral("App"), app.get());
    }
    void cleanup()
    {
        // Catches QML trouble, such as a binding that failed, even when the test's own checks all
        // passed.
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(fixture->warnings.join(QLatin1Char('\n'))));
        // The engine goes before the application object: it does not own App, and its QML still
        // refers to it until it is destroyed.
        fixture.reset();
        app.reset();
        root = nullptr;
    }

    // Every named item of a dialog exists once it is open.
    void namedItems_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QStringList>("names");
        // The argument is a QVariant because each opener takes something else: the page dialog an
        // index, the transfer dialog whether it imports, the list dialog a widget id.
        QTest::newRow("page") << QByteArray("DashboardPageDialog") << "openFor" << QVariant(0)
                              << QStringList{"dashboardPageDialog", "dashboardPageName", "dashboardPageImage",
                                             "dashboardPageBrowse", "dashboardPageSizing", "dashboardPageClear",
                                             "dashboardPageHideBackground", "dashboardPagePreview",
                                             "dashboardPageCancel", "dashboardPageApply"};
        QTest::newRow("transfer") << QByteArray("DashboardTransferDialog") << "openForImport" << QVariant(true)
                                  << QStringList{"dashboardTransferDialog", "dashboardTransferPath",
                                                 "dashboardTransferBrowse", "dashboardTransferRead",
                                                 "dashboardTransferLayout", "dashboardTransferScope",
                                                 "dashboardTransferPage", "dashboardTransferReplace",
                                                 "dashboardTransferCancel", "dashboardTransferApply"};
        // Two of these names depend on the data set in namedItems: the Add button on the source
        // idleTarget, and row 0 on the single item of widget s1.
        QTest::newRow("list") << QByteArray("WidgetListDialog") << "openFor" << QVariant("s1")
                              << QStringList{"widgetListDialog", "widgetListSearch", "widgetListKind",
                                             "widgetListAvailable", "widgetListAdd:idleTarget", "widgetListShowNames",
                                             "widgetListFormatted", "widgetListSelected", "widgetListRow:0",
                                             "widgetListUp", "widgetListDown", "widgetListRemove",
                                             "widgetListCancel", "widgetListApply"};
    }
    void namedItems()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, opener);
        QFETCH(QVariant, argument);
        QFETCH(QStringList, names);
        // The data for all three dialogs is set each time, so one body serves every row.
        // idleTarget is not among the items of s1 and is therefore still offered.
        dashboard()->pages = {QVariantMap{{"id", "p1"}, {"title", "Main"}}};
        app->scalarSources = {source("idleTarget", "Scalar", "Idle speed", "idleTarget")};
        dashboard()->widgets.insert("s1", {{"id", "s1"}, {"widgetType", 8},
                                           {"scalarListItems", QVariantList{QVariantMap{{"fieldName", "launch"}}}}});
        QVERIFY(show(host(type)));
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // for the whole call.
        call(opener.toLatin1().constData(), argument);
        QVERIFY(dialogValue("visible").toBool());
        // The dialog's own name is compared with the popup's objectName, because the popup is not
        // an item that item() could find.
        for (const QString &name : names)
            QVERIFY2(popup()->objectName() == name || item(name), qPrintable(name));
    }

    // ---- the property form ----

    void formSendsTypedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // The expected value is held as text, so that numbers, NaN and null can be compared in the
        // same way.
        QTest::newRow("spaces around") << " 12 " << "12";
        QTest::newRow("exponent") << "1e3" << "1000";
        QTest::newRow("hexadecimal") << "0x10" << "16";
        // The whole text has to be a number; reading just the leading digits would have given 12.
        QTest::newRow("units typed") << "12px" << "NaN";
        // A blank box means "no value" and is sent as null. A plain JavaScript conversion would
        // turn it into 0.
        QTest::newRow("empty") << "" << "null";
        QTest::newRow("spaces only") << "   " << "null";
    }
    void formSendsTypedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        // The handler writes null as "null" and anything else through String, so 1e3 arrives as
        // "1000". The initial "-" makes a missing signal fail the comparison.
        QVERIFY(show(R"(
Item {
    property var values: ({ n: 5, o: null })
    property string sent: "-"
    property string key: ""
    WidgetPropertyForm {
        width: 600
        fields: [{ key: "n", label: "N", kind: "number" }, { key: "o", label: "O", kind: "optional" }]
        values: parent.values
        onEdited: (k, v) => { parent.key = k; parent.sent = v === null ? "null" : String(v) }
    }
})", {700, 300}));
        QQuickItem *box = item(QStringLiteral("widgetProperty:n"));
        QCOMPARE(box->property("text").toString(), QStringLiteral("5"));
        QCOMPARE(box->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
        // An optional field whose value is null stays empty and shows "None" as its placeholder.
        QCOMPARE(item(QStringLiteral("widgetProperty:o"))->property("placeholderText").toString(), QStringLiteral("None"));
        type(box, typed);
        // No Return is pressed, so the form has to report edits while the user types; the host
        // keeps the last key and value.
        QCOMPARE(root->property("key").toString(), QStringLiteral("n"));
        QCOMPARE(root->property("sent").toString(), sent);
    }

    void formRowsByKind_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("swatch"); // empty: transparent
        // The swatch takes only # with six or eight digits. In the eight-digit form the first pair
        // is the alpha: #80112233 is #112233 at 128 of 255.
        QTest::newRow("6 digits") << "#112233" << "#112233";
        QTest::newRow("8 digits") << "#80112233" << "#80112233";
        // QColor would understand both "#abc" and "red", so a transparent swatch here is the
        // form's own rule.
        QTest::newRow("3 digits") << "#abc" << "";
        QTest::newRow("name") << "red" << "";
        QTest::newRow("7 digits") << "#1122334" << "";
    }
    void formRowsByKind()
    {
        QFETCH(QString, colour);
        QFETCH(QString, swatch);
        QVERIFY(show(R"(
Item {
    property var values: ({})
    property int edits: 0
    WidgetPropertyForm {
        width: 600
        fields: [{ key: "fillColor", label: "Fill", kind: "text" },
                 { key: "plainColor", label: "Plain" },
                 { key: "flag", label: "Flag", kind: "bool", choices: ["a", "b"] },
                 { key: "dir", label: "Dir", kind: "number", choices: ["L", "R"], numeric: true },
                 { key: "weight", label: "Weight", kind: "text", choices: ["Light", "Bold"] }]
        values: parent.values
        onEdited: parent.edits++
    }
})", {700, 400}));
        // flag and dir are left out to show how rows without a value are drawn, and "Heavy" is not
        // among the choices for weight.
        root->setProperty("values", QVariantMap{{"fillColor", colour}, {"plainColor", "#112233"}, {"weight", "Heavy"}});
        QVERIFY(fixture->nextFrame());
        QQuickItem *fill = item(QStringLiteral("widgetPropertySwatch:fillColor"));
        QVERIFY(fill->isVisible());
        const QColor drawn = fill->property("color").value<QColor>();
        // For a transparent swatch the alpha alone decides; its colour parts do not matter.
        if (swatch.isEmpty())
            QCOMPARE(drawn.alpha(), 0);
        else
            QCOMPARE(drawn, QColor(swatch));
        // A row without a kind is a plain text box, never a colour row.
        QVERIFY(!item(QStringLiteral("widgetPropertySwatch:plainColor"))->isVisible());
        QVERIFY(item(QStringLiteral("widgetProperty:plainColor"))->width()
                > item(QStringLiteral("widgetProperty:fillColor"))->width());
        // A flag with choices is a check box; a numeric drop-down over no
        // value shows its first choice, a text one over an unknown value none.
        QVERIFY(QByteArray(item(QStringLiteral("widgetProperty:flag"))->metaObject()->className()).contains("CheckBox"));
        QVERIFY(!item(QStringLiteral("widgetProperty:flag"))->property("checked").toBool());
        QCOMPARE(item(QStringLiteral("widgetProperty:dir"))->property("currentIndex").toInt(), 0);
        QCOMPARE(item(QStringLiteral("widgetProperty:weight"))->property("currentIndex").toInt(), -1);
        // Showing values must not count as editing, not even for the missing dir or the unknown
        // "Heavy"; otherwise just opening a form would change the widget.
        QCOMPARE(root->property("edits").toInt(), 0);
    }

    // ---- the widget list dialog ----

    void listDialogOpensOnlyForLists()
    {
        // Type 0 is not one of the list types, and the id "missing" has no widget at all. Both
        // calls leave the dialog closed with an empty widgetId.
        dashboard()->widgets.insert("g1", {{"id", "g1"}, {"widgetType", 0}});
        QVERIFY(show(host("WidgetListDialog")));
        call("openFor", QStringLiteral("g1"));
        QVERIFY(!dialogValue("visible").toBool());
        call("openFor", QStringLiteral("missing"));
        QVERIFY(!dialogValue("visible").toBool());
        QCOMPARE(dialogValue("widgetId").toString(), QString());
    }

    void channelListRowsAndPayload()
    {
        // The name of MAP contains a placeholder for its units, and the table shares the channel
        // RPM with a plain source. The search and the "already used" rule below depend on these
        // two.
        app->channelSources = {source("channel:MAP", "Channel", "{units} pressure", "MAP"),
                               source("channel:RPM", "Channel", "Engine speed", "RPM"),
                               source("table:boostTbl", "Table", "Boost target", "RPM"),
                               source("curve:iatCurve", "Curve", "IAT correction", "IAT")};
        QVariantMap rpmRow{{"channelName", "RPM"}, {"displayName", "Engine speed"}, {"units", "rpm"},
                           {"decimalPlaces", 0}, {"warningLow", -1.79e308}, {"warningHigh", 1.79e308},
                           {"isTableOrCurve", false}};
        dashboard()->widgets.insert("l1", {{"id", "l1"}, {"widgetType", 7}, {"channelListItems", QVariantList{rpmRow}}});
        QVERIFY(show(host("WidgetListDialog")));
        call("openFor", QStringLiteral("l1"));
        QVERIFY(dialogValue("visible").toBool());
        // A list that has rows opens with the first one selected; an empty list opens with -1.
        QCOMPARE(dialogValue("selectedRow").toInt(), 0);

        // The source used as a row is not offered; the search matches the
        // name as shown and the full key.
        auto offered = [this] {
            QStringList keys;
            for (const QVariant &s : dialogValue("filtered").toList())
                keys << s.toMap().value("key").toString();
            return keys;
        };
        // The RPM row hides "channel:RPM" but not the table on the same channel, because a table
        // counts by its id.
        QCOMPARE(offered(), QStringList({"channel:MAP", "table:boostTbl", "curve:iatCurve"}));
        // The stored name is "{units} pressure", so this text can only match once the placeholder
        // has been filled in.
        type(item("widgetListSearch"), QStringLiteral("KPA"));
        QCOMPARE(offered(), QStringList({"channel:MAP"}));
        // No display name contains "table:", so the match comes from the key.
        type(item("widgetListSearch"), QStringLiteral("table:"));
        QCOMPARE(offered(), QStringList({"table:boostTbl"}));
        type(item("widgetListSearch"), QString());
        // Kind 3 leaves the curves, and kind 0 below offers all kinds again.
        item("widgetListKind")->setProperty("currentIndex", 3);
        QCOMPARE(offered(), QStringList({"curve:iatCurve"}));
        item("widgetListKind")->setProperty("currentIndex", 0);
        // "Engine speed" has no placeholder, so the application must not be asked to expand it.
        QVERIFY(!app->expanded.contains(QStringLiteral("Engine speed")));

        // The no-limit warnings show as empty boxes.
        QVERIFY(fixture->nextFrame());
        QCOMPARE(item("widgetProperty:warningLow")->property("text").toString(), QString());
        QCOMPARE(item("widgetProperty:warningHigh")->property("text").toString(), QString());
        // Zero is a real value here and is shown as such, unlike the limits above.
        QCOMPARE(item("widgetProperty:decimalPlaces")->property("text").toString(), QStringLiteral("0"));

        // Adding selects the new row; editing its channel changes its identity.
        click(item("widgetListAdd:table:boostTbl"));
        // The table joins behind the RPM row, so it is row 1 and the last one: it can move up but
        // not down.
        QCOMPARE(dialogValue("selectedRow").toInt(), 1);
        QVERIFY(dialogValue("selectedLookup").toBool());
        QVERIFY(fixture->nextFrame());
        QVERIFY(item("widgetListUp")->property("enabled").toBool());
        QVERIFY(!item("widgetListDown")->property("enabled").toBool());
        // Selecting row 0 first directs the edit to the RPM row. With its channel changed to MAP,
        // "channel:RPM" is offered again and "channel:MAP" is not; the table stays hidden because
        // row 1 uses it.
        click(item("widgetListRow:0"));
        type(item("widgetProperty:channelName"), QStringLiteral("MAP"));
        QCOMPARE(offered(), QStringList({"channel:RPM", "curve:iatCurve"}));
        // Moves MAP from row 0 to row 1 and the selection with it, so the payload below has the
        // table first.
        click(item("widgetListDown"));
        QCOMPARE(dialogValue("selectedRow").toInt(), 1);

        click(item("widgetListApply"));
        // Each recorded call is the list of its arguments: here the widget id, then the map of
        // properties.
        const auto applied = dashboard()->callsOf("applyWidgetProperties");
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied[0][0].toString(), QStringLiteral("l1"));
        const QVariantMap payload = applied[0][1].toMap();
        // Only the rows are sent, so Apply passes no other property of the widget.
        QCOMPARE(payload.keys(), QStringList({"channelListItems"}));
        const QVariantList rows = payload.value("channelListItems").toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toMap().value("tableOrCurveId").toString(), QStringLiteral("table:boostTbl"));
        QCOMPARE(rows[1].toMap().value("channelName").toString(), QStringLiteral("MAP"));
        QVERIFY(!dialogValue("visible").toBool());
    }

    void scalarListPayloadAndRefusal()
    {
        app->scalarSources = {source("idleTarget", "Scalar", "Idle speed", "idleTarget"),
                              source("launchMode", "Bitfield", "Launch", "launchMode")};
        // The record has no scalarListItems, which the dialog treats as an empty list: nothing is
        // selected, Remove is off and the row editor is hidden.
        dashboard()->widgets.insert("s1", {{"id", "s1"}, {"widgetType", 8}, {"scalarListShowDisplayName", true}});
        dashboard()->answer = false;
        QVERIFY(show(host("WidgetListDialog")));
        call("openFor", QStringLiteral("s1"));
        QCOMPARE(dialogValue("selectedRow").toInt(), -1);
        QVERIFY(!item("widgetListRemove")->property("enabled").toBool());
        QVERIFY(!item("widgetListRowEditor")->isVisible());
        // Each Add selects its new row, so after both clicks idleTarget is selected as row 1.
        click(item("widgetListAdd:launchMode"));
        click(item("widgetListAdd:idleTarget"));
        QVERIFY(item("widgetListRowEditor")->isVisible());
        // Rows of a scalar list have no channel to edit; the field may be absent or merely hidden.
        QVERIFY(!item("widgetProperty:channelName") || !item("widgetProperty:channelName")->isVisible());
        // The row editor just appeared: let it be laid out before clicking in it.
        QVERIFY(fixture->nextFrame());
        click(item("widgetListFormatted"));
        QTRY_VERIFY(item("widgetListFormatted")->property("checked").toBool());
        // Removes idleTarget, the selected last row. The selection falls back to row 0,
        // launchMode, which is the one item in the payload.
        click(item("widgetListRemove"));
        QCOMPARE(dialogValue("selectedRow").toInt(), 0);
        click(item("widgetListApply"));
        // If no call was recorded, the two value() lookups give an empty map, and the next
        // comparison fails without an index out of range.
        const QVariantMap payload = dashboard()->callsOf("applyWidgetProperties").value(0).value(1).toMap();
        // Both display switches go along with the rows: the display name setting as it came from
        // the widget, the string value setting as ticked above.
        QCOMPARE(payload.keys(), QStringList({"scalarListItems", "scalarListShowDisplayName", "scalarListUseStringValue"}));
        QCOMPARE(payload.value("scalarListItems").toList().size(), 1);
        QCOMPARE(payload.value("scalarListShowDisplayName").toBool(), true);
        QCOMPARE(payload.value("scalarListUseStringValue").toBool(), true);
        // A refusal keeps the dialog open with its own text.
        QVERIFY(dialogValue("visible").toBool());
        QCOMPARE(item("widgetListError")->property("text").toString(),
                 QStringLiteral("Check row names, decimal places (0–10), and warning limits."));
        // Removing the only row leaves no selection, so the index goes back to -1.
        click(item("widgetListRemove"));
        QCOMPARE(dialogValue("selectedRow").toInt(), -1);
    }

    // ---- the page dialog ----

    void pageDialogClearAndBrowse()
    {
        // The file has no name until it is opened, and it is deleted when this object goes out of
        // scope, so it has to live as long as the dialog uses it. Closing it further down keeps it
        // on disk.
        QTemporaryFile image(QDir::temp().filePath("page-XXXXXX.png"));
        QVERIFY(image.open());
        QImage pixels(8, 8, QImage::Format_RGB32);
        pixels.fill(Qt::darkCyan);
        QVERIFY(pixels.save(&image, "PNG"));
        image.close();
        // The page starts with sizing 2, Tile, and a path to a file that does not exist, so both
        // the failing preview and the kept sizing can be checked.
        dashboard()->pages = {QVariantMap{{"id", "p1"}, {"title", "Main"}, {"backgroundImagePath", "/missing/bg.png"},
                                          {"backgroundStretchMode", 2}, {"useNoBackground", false},
                                          {"canvasWidth", 1920.0}, {"canvasHeight", 1080.0}}};
        QVERIFY(show(host("DashboardPageDialog")));
        // There is one page, so index 5 is out of range and the dialog stays closed.
        call("openFor", 5);
        QVERIFY(!dialogValue("visible").toBool());
        call("openFor", 0);
        QVERIFY(dialogValue("visible").toBool());
        // A path that names no file cannot be drawn.
        QTRY_VERIFY(item("dashboardPagePreviewText")->isVisible());
        QCOMPARE(item("dashboardPagePreviewText")->property("text").toString(), QStringLiteral("Unable to load this image"));

        // Browsing keeps Tile; Clear image empties the path, sizing and shows no background.
        QVERIFY(acceptFile(QStringLiteral("dashboardPageImagePicker"), image.fileName()));
        QCOMPARE(dialogValue("draft").toMap().value("backgroundStretchMode").toInt(), 2);
        QCOMPARE(dialogValue("draft").toMap().value("backgroundImagePath").toString(), image.fileName());
        click(item("dashboardPageClear"));
        // dialogValue gives a copy of the draft at this moment; it has to be read again after each
        // later step.
        QVariantMap draft = dialogValue("draft").toMap();
        QCOMPARE(draft.value("backgroundImagePath").toString(), QString());
        QCOMPARE(draft.value("backgroundStretchMode").toInt(), 0);
        QCOMPARE(draft.value("useNoBackground").toBool(), true);
        QVERIFY(fixture->nextFrame());
        QCOMPARE(item("dashboardPagePreviewText")->property("text").toString(), QStringLiteral("No background"));
        QVERIFY(item("dashboardPageHideBackground")->property("checked").toBool());
        // Browsing with sizing None switches to Stretch and shows the background.
        QVERIFY(acceptFile(QStringLiteral("dashboardPageImagePicker"), image.fileName()));
        draft = dialogValue("draft").toMap();
        QCOMPARE(draft.value("backgroundStretchMode").toInt(), 1);
        QCOMPARE(draft.value("useNoBackground").toBool(), false);

        // Refused: the controller's text, else the dialog's own.
        dashboard()->answer = false;
        // The dialog does not stop a blank name itself: it sends the page and reports the refusal.
        // Its own text is used as long as the controller has given none.
        type(item("dashboardPageName"), QStringLiteral("   "));
        click(item("dashboardPageApply"));
        QCOMPARE(item("dashboardPageError")->property("text").toString(), QStringLiteral("Enter a page name."));
        dashboard()->setTransferError(QStringLiteral("Asset exceeds 256 MB: big.png"));
        click(item("dashboardPageApply"));
        QCOMPARE(item("dashboardPageError")->property("text").toString(), QStringLiteral("Asset exceeds 256 MB: big.png"));
        QVERIFY(dialogValue("visible").toBool());
        const auto applied = dashboard()->callsOf("applyPageProperties");
        // Both clicks reached the controller, the first with the three spaces untrimmed. The
        // canvas width shows that values nobody edited are sent as well.
        QCOMPARE(applied.size(), 2);
        QCOMPARE(applied[0][0].toString(), QStringLiteral("p1"));
        QCOMPARE(applied[0][1].toMap().value("title").toString(), QStringLiteral("   "));
        QCOMPARE(applied[0][1].toMap().value("canvasWidth").toDouble(), 1920.0);
        // Reopening forgets the message and the draft.
        call("openFor", 0);
        QVERIFY(!item("dashboardPageError")->isVisible());
        QCOMPARE(item("dashboardPageName")->property("text").toString(), QStringLiteral("Main"));
        // A background that names no file is not handed to the image
        // element: the preview says it cannot be loaded, and no "Cannot
        // open" line is written.
        QVERIFY(!fixture->warnings.join(u'\n').contains(QStringLiteral("Cannot open")));
    }

    // ---- the transfer dialog ----

    void transferCalls_data()
    {
        // tab stands for opening from a page's tab, which uses openForTab and fixes the layout;
        // dash sets the dashboard's mode, which decides which layout that is.
        QTest::addColumn<bool>("importing");
        QTest::addColumn<bool>("tab");
        QTest::addColumn<bool>("dash");
        QTest::addColumn<bool>("onePage");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariantList>("args");
        // The spaces and the # show that the path is passed on exactly as typed, neither trimmed
        // nor read as a URL.
        const QString p = QStringLiteral(" my dash #1.vldash ");
        // An import is given the path, the layout, whether to replace, and the index of the page
        // in the file, with -1 for all pages.
        QTest::newRow("import all, add") << true << false << false << false << false << "importDashboard"
                                         << QVariantList{p, "tuning", false, -1};
        QTest::newRow("import all, replace") << true << false << false << false << true << "importDashboard"
                                             << QVariantList{p, "tuning", true, -1};
        QTest::newRow("import one, add") << true << false << false << true << false << "importDashboard"
                                         << QVariantList{p, "tuning", false, 1};
        QTest::newRow("import one, replace") << true << false << false << true << true << "importDashboard"
                                             << QVariantList{p, "tuning", true, 1};
        QTest::newRow("import tab, add") << true << true << true << true << false << "importDashboard"
                                         << QVariantList{p, "dash", false, 1};
        QTest::newRow("import tab, replace") << true << true << true << true << true << "importDashboard"
                                             << QVariantList{p, "dash", true, 1};
        // An export is given the path, the layout and the id of the page, with an empty id for all
        // pages.
        QTest::newRow("export all") << false << false << false << false << false << "exportDashboard"
                                    << QVariantList{p, "tuning", ""};
        QTest::newRow("export one") << false << false << false << true << false << "exportDashboard"
                                    << QVariantList{p, "tuning", "t2"};
        // The tab is opened with index 1, and the second page of the dash layout is "d2".
        QTest::newRow("export tab") << false << true << true << true << false << "exportDashboard"
                                    << QVariantList{p, "dash", "d2"};
    }
    void transferCalls()
    {
        QFETCH(bool, importing);
        QFETCH(bool, tab);
        QFETCH(bool, dash);
        QFETCH(bool, onePage);
        QFETCH(bool, replace);
        QFETCH(QString, call);
        QFETCH(QVariantList, args);
        dashboard()->dashMode = dash;
        dashboard()->layoutPages = {{"tuning", QVariantList{page("t1", "T1"), page("t2", "T2")}},
                                    {"dash", QVariantList{page("d1", "D1"), page("d2", "D2")}}};
        dashboard()->inspection = {{"pages", QVariantList{page("a", "A"), page("b", "B")}}, {"error", ""}};
        QVERIFY(show(host("DashboardTransferDialog")));
        // QFETCH has declared a local variable named call, which hides the helper, so it has to be
        // reached through this.
        if (tab)
            this->call("openForTab", importing, 1);
        else
            this->call("openForImport", importing);
        QVERIFY(dialogValue("visible").toBool());
        // Importing into a tab first makes that page the active one.
        if (tab && importing)
            QCOMPARE(dashboard()->callsOf("setActivePageIndex"), QList<QVariantList>({{1}}));
        QCOMPARE(item("dashboardTransferLayout")->isVisible(), !tab);
        // The path is still empty, so there is nothing to send yet.
        QVERIFY(!item("dashboardTransferApply")->isEnabled());

        type(item("dashboardTransferPath"), args[0].toString());
        // An import also needs the file to be read: typing the path leaves the button off, and
        // Return in the path field does the reading.
        if (importing) {
            QVERIFY(!item("dashboardTransferApply")->isEnabled());
            QTest::keyClick(fixture->window.get(), Qt::Key_Return);
            QCOMPARE(dashboard()->callsOf("inspectDashboard"), QList<QVariantList>({{args[0]}}));
        }
        // Opened from a tab, the scope is already one page, so the test sets it only in the other
        // cases.
        if (!tab)
            item("dashboardTransferScope")->setProperty("currentIndex", onePage ? 1 : 0);
        QVERIFY(fixture->nextFrame());
        // The page choice is shown when one page is to be sent, except for an export from a tab,
        // where the tab itself is the page.
        QCOMPARE(item("dashboardTransferPage")->isVisible(), onePage && !(tab && !importing));
        if (onePage && !(tab && !importing))
            item("dashboardTransferPage")->setProperty("currentIndex", 1);
        if (replace)
            click(item("dashboardTransferReplace"));
        QVERIFY(fixture->nextFrame());
        click(item("dashboardTransferApply"));
        QList<QVariantList> made = dashboard()->callsOf(call);
        // Compares the whole list of calls, so a second call would fail as well as wrong
        // arguments.
        QCOMPARE(made, QList<QVariantList>({args}));
        QCOMPARE(dashboard()->callsOf(importing ? "exportDashboard" : "importDashboard").size(), 0);
        QVERIFY(!dialogValue("visible").toBool());
    }

    void transferEnableRuleAndFailures()
    {
        dashboard()->layoutPages = {{"tuning", QVariantList{page("t1", "T1")}}};
        QVERIFY(show(host("DashboardTransferDialog")));
        QQuickItem *apply = nullptr;
        call("openForImport", false);
        // The button is looked up once and used to the end of the test, also after the dialog is
        // reopened for importing.
        apply = item("dashboardTransferApply");
        QCOMPARE(apply->property("text").toString(), QStringLiteral("Export"));
        type(item("dashboardTransferPath"), QStringLiteral("   "));
        QVERIFY(!apply->isEnabled());
        // An export needs no reading: a path that is not blank is enough.
        type(item("dashboardTransferPath"), QStringLiteral("out.json"));
        QVERIFY(apply->isEnabled());
        // One page over an empty page list cannot be sent.
        dashboard()->layoutPages = {{"tuning", QVariantList{}}, {"dash", QVariantList{page("d1", "D1")}}};
        // Switching the layout away and back makes the dialog take up the page lists that were
        // just replaced.
        item("dashboardTransferLayout")->setProperty("currentIndex", 1);
        item("dashboardTransferLayout")->setProperty("currentIndex", 0);
        item("dashboardTransferScope")->setProperty("currentIndex", 1);
        QVERIFY(!apply->isEnabled());
        // The dash layout has one page, which is selected as index 0, so the export can go ahead
        // again.
        item("dashboardTransferLayout")->setProperty("currentIndex", 1);
        QCOMPARE(item("dashboardTransferPage")->property("currentIndex").toInt(), 0);
        QVERIFY(apply->isEnabled());

        // Import: a read error shows and keeps the button off; spaces are
        // never read; typing forgets a read.
        call("openForImport", true);
        // Reopening goes back to the first layout, although the second was chosen during the
        // export.
        QCOMPARE(item("dashboardTransferLayout")->property("currentIndex").toInt(), 0);
        dashboard()->inspection = {{"error", "This file does not contain a dashboard layout."}};
        type(item("dashboardTransferPath"), QStringLiteral("   "));
        QTest::keyClick(fixture->window.get(), Qt::Key_Return);
        QCOMPARE(dashboard()->callsOf("inspectDashboard").size(), 0);
        type(item("dashboardTransferPath"), QStringLiteral("bad.vldash"));
        click(item("dashboardTransferRead"));
        QCOMPARE(item("dashboardTransferMessage")->property("text").toString(),
                 QStringLiteral("This file does not contain a dashboard layout."));
        QVERIFY(!apply->isEnabled());
        // The path stays the same; reading it again with a good result clears the error and turns
        // the button on.
        dashboard()->inspection = {{"pages", QVariantList{page("a", "A")}}, {"error", ""}};
        click(item("dashboardTransferRead"));
        QVERIFY(!item("dashboardTransferMessage")->isVisible());
        QCOMPARE(item("dashboardTransferPageCount")->property("text").toString(), QStringLiteral("1 page(s) available"));
        QVERIFY(apply->isEnabled());
        // A refused import keeps the dialog open and shows the controller's text. The file still
        // counts as read, so the button stays on for another try.
        dashboard()->answer = false;
        dashboard()->setTransferError(QStringLiteral("This dashboard has no gauges, indicators or lists to import."));
        click(apply);
        QVERIFY(dialogValue("visible").toBool());
        QCOMPARE(item("dashboardTransferMessage")->property("text").toString(),
                 QStringLiteral("This dashboard has no gauges, indicators or lists to import."));
        QVERIFY(apply->isEnabled());
        // A changed path makes the earlier reading void: the button goes off and the message
        // disappears until the new file is read.
        type(item("dashboardTransferPath"), QStringLiteral("bad.vldash2"));
        QVERIFY(!apply->isEnabled());
        QVERIFY(!item("dashboardTransferMessage")->isVisible());
    }
};

QTEST_MAIN(TestDashboardDialogs)
#include "tst_dashboarddialogs.moc"
