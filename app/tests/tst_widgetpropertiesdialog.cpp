// The widget properties dialog on widgets of the real dashboard controller
// in a project on the simulated ECU: the sections of each kind, Apply and its
// refusals (a non-number in "Decimal places" read as 0), click actions,
// image states, live graph channel slots, the list-row button, and grabs in
// the dark and the light theme.

#include "DialogHostFixture.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace {

// The two dialogs as the dashboard view joins them: the properties dialog
// asks for the list editor of a list widget.
const QByteArray kHost = R"(
Item {
    WidgetPropertiesDialog { onSelectListRequested: id => rows.openFor(id) }
    WidgetListDialog { id: rows }
})";

// A red GIF of that size with that many frames, each of one pixel on a red
// screen, a tenth of a second apart, looping for ever.
QByteArray redGif(QSize screen, int frames)
{
    // GIF stores its 16-bit numbers low byte first: 300 is 0x012c and goes out as 2c 01. Values
    // above 65535 would lose their upper bits.
    const auto le16 = [](QByteArray &bytes, int value) {
        bytes += char(value & 0xff);
        bytes += char((value >> 8) & 0xff);
    };
    QByteArray gif("GIF89a");
    le16(gif, screen.width());
    le16(gif, screen.height());
    // These literals hold zero bytes, so the length is passed along; without it QByteArray would
    // stop at the first zero and the file would be cut short. A changed literal needs its count
    // changed too.
    gif += QByteArray("\x80\0\0", 3);           // a global table of two colours
    gif += QByteArray("\xff\0\0\0\xff\0", 6); // red and green
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19); // looping for ever
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\0\x0a\0\0\0", 8);
        gif += char(0x2c);
        // The one-pixel frame moves along the top row and wraps at the width, so it stays inside
        // the screen for any number of frames.
        le16(gif, i % screen.width());
        le16(gif, 0);
        le16(gif, 1);
        le16(gif, 1);
        gif += char(0);
        gif += QByteArray("\x02\x02\x44\x01\0", 5); // one pixel of colour 0
    }
    // The trailer byte that ends a GIF stream.
    gif += char(0x3b);
    return gif;
}

// Keeps the order of the groups, so callers check the order as well as the names. A value that is
// not a list gives an empty result.
QStringList titles(const QVariant &groups)
{
    QStringList list;
    for (const QVariant &group : groups.toList())
        list << group.toMap().value(QStringLiteral("title")).toString();
    return list;
}

} // namespace

// QObject has to stay the first base class, since moc requires it. The dialog pointer belongs to
// the host that init() opens, so it is valid for one test or data row only.
class TestWidgetPropertiesDialog : public QObject, public DialogHostFixture
{
    Q_OBJECT

    QObject *dialog = nullptr;

    DashboardController *dashboard() { return f->services.app.dashboard(); }

    // Makes a widget on the "rpm" channel, except for a live graph, which gets no channel here.
    // Refused properties are only logged and the id is still returned, so a test that depends on
    // them fails at its own comparison, with the reason in the log.
    QString add(const QString &kind, const QVariantMap &props = {})
    {
        const QString id = dashboard()->addWidget(kind, kind == QLatin1String("LiveGraph") ? QString() : QStringLiteral("rpm"));
        if (!props.isEmpty() && !dashboard()->applyWidgetProperties(id, props))
            qWarning("properties refused: %s", qPrintable(dashboard()->transferError()));
        return id;
    }
    // Opens the dialog through its QML function and lets a frame pass before looking at it, so the
    // rows have been laid out when the test goes on. False means that the call failed or the
    // dialog stayed hidden.
    bool openFor(const QString &id)
    {
        // An untyped parameter of a QML function is a QVariant to the meta-object system, so the
        // id is passed as one; Q_ARG with QString would not match.
        if (!QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, id)))
            return false;
        return f->nextFrame() && dialog->property("visible").toBool();
    }
    // A copy taken at the time of the call, so tests read it again after each edit.
    QVariantMap draft() const { return dialog->property("draft").toMap(); }
    // Calls a QML function of the dialog with one to three arguments. An invalid QVariant stands
    // for an argument not given, because invokeMethod finds the function by its argument count as
    // well as its name.
    void invoke(const char *method, const QVariant &a, const QVariant &b = {}, const QVariant &c = {})
    {
        if (!c.isValid() && !b.isValid())
            QVERIFY(QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a)));
        else if (!c.isValid())
            QVERIFY(QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b)));
        else
            QVERIFY(QMetaObject::invokeMethod(dialog, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b), Q_ARG(QVariant, c)));
    }

private slots:
    // By default Qt quits the application when its last window closes, and here windows come and
    // go between tests.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void init()
    {
        QVERIFY(openHost(kHost));
        // The dialog is created with the host, so it has to be found again after each openHost().
        dialog = QmlViewFixture::find(root, QStringLiteral("widgetPropertiesDialog"));
        QVERIFY(dialog);
    }
    void cleanup() { closeHost(); }

    void sectionsPerKind_data()
    {
        // The groups column lists the section titles in the order they appear; the three flags say
        // whether the preview, the channel box and the decimal places are visible.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("decimals");
        QTest::newRow("gauge") << "Gauge" << QStringList{"Colors", "Range and limits", "Gauge", "Gauge images"} << true
                               << true << true;
        QTest::newRow("readout") << "Readout" << QStringList{"Colors", "Range and limits"} << true << true << true;
        QTest::newRow("bar") << "Bar" << QStringList{"Colors", "Range and limits", "Bar"} << true << true << true;
        QTest::newRow("indicator") << "TextIndicator" << QStringList{"Colors", "Indicator"} << true << true << true;
        QTest::newRow("channel list") << "ChannelList" << QStringList{"Colors"} << true << false << false;
        QTest::newRow("scalar list") << "ScalarList" << QStringList{"Colors", "List"} << true << false << false;
        // A table has neither preview nor channel box but does have decimal places, so the three
        // flags do not follow from one another.
        QTest::newRow("table") << "Table" << QStringList{"Colors"} << false << false << true;
        QTest::newRow("image") << "Image" << QStringList{"Image"} << true << true << false;
        QTest::newRow("text") << "Text" << QStringList{"Colors", "Text"} << true << true << true;
        // A live graph has no appearance groups at all and picks its channels in four slots
        // instead.
        QTest::newRow("live graph") << "LiveGraph" << QStringList{} << false << false << false;
        QTest::newRow("button") << "Button" << QStringList{"Colors"} << true << true << true;
    }
    void sectionsPerKind()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, groups);
        QFETCH(bool, preview);
        QFETCH(bool, channel);
        QFETCH(bool, decimals);
        QVERIFY(openFor(add(kind)));
        QVariant result;
        // The function returns a JavaScript array, which arrives wrapped in a QVariant; titles()
        // unpacks it.
        QVERIFY(QMetaObject::invokeMethod(dialog, "appearanceGroups", Q_RETURN_ARG(QVariant, result)));
        QCOMPARE(titles(result), groups);
        QCOMPARE(item("widgetPreview")->isVisible(), preview);
        QCOMPARE(item("widgetChannelField")->isVisible(), channel);
        // Some kinds do not create this row at all while others could hide it, so a missing item
        // counts as not visible. The items read without such a check have to exist for all kinds
        // listed.
        QCOMPARE(item("widgetProperty:decimalPlaces") != nullptr && item("widgetProperty:decimalPlaces")->isVisible(),
                 decimals);
        QCOMPARE(item("widgetSelectListRows")->isVisible(), kind.endsWith(QLatin1String("List")));
        // Slots count from 0, so slot 3 is the last of four; its presence stands for the whole
        // set.
        QCOMPARE(item("graphChannel:3") != nullptr, kind == QLatin1String("LiveGraph"));
        QCOMPARE(item("addImageState") != nullptr && item("addImageState")->isVisible(), kind == QLatin1String("Image"));
        QVERIFY(item("widgetAction:clickAction")->isVisible());
        QVERIFY(item("widgetProperty:isClickThrough")->isVisible());
        // The preview item may appear after the dialog itself, so it is waited for.
        if (preview)
            QTRY_VERIFY(item("widgetPreviewItem") != nullptr);
    }

    void applyStoresTheDraftAndRefusals()
    {
        const QString id = add(QStringLiteral("Gauge"));
        QVERIFY(openFor(id));
        type(item("widgetProperty:title"), QStringLiteral("Engine"));
        // Text that is no number goes into the draft as NaN, and Apply stores it as 0 instead of
        // refusing it.
        type(item("widgetProperty:decimalPlaces"), QStringLiteral("two"));
        QVERIFY(std::isnan(draft().value("decimalPlaces").toDouble()));
        type(item("widgetProperty:max"), QStringLiteral("9000"));
        // The preview follows the draft before anything is stored.
        QTRY_COMPARE(item("widgetPreviewItem")->property("widgetData").toMap().value("title").toString(),
                     QStringLiteral("Engine"));
        // The stored title is still the one the new gauge was given, so editing the draft has not
        // touched the dashboard.
        QCOMPARE(dashboard()->widgetById(id).value("title").toString(), QStringLiteral("rpm"));
        QQuickItem *channel = item("widgetChannelField");
        // Writing the edit text stands in for typing; an expression is accepted as well as a
        // channel name.
        channel->setProperty("editText", QStringLiteral("map * 2"));
        click(item("applyWidgetProperties"));
        QVERIFY(!dialog->property("visible").toBool());
        const QVariantMap stored = dashboard()->widgetById(id);
        QCOMPARE(stored.value("title").toString(), QStringLiteral("Engine"));
        QCOMPARE(stored.value("decimalPlaces").toInt(), 0);
        QCOMPARE(stored.value("max").toDouble(), 9000.0);
        QCOMPARE(stored.value("channel").toString(), QStringLiteral("map * 2"));

        // Refusals keep the dialog open with the general text.
        QVERIFY(openFor(id));
        QCOMPARE(item("widgetChannelField")->property("editText").toString(), QStringLiteral("map * 2"));
        // 15 is one below the smallest width allowed, so Apply has to refuse the whole draft.
        type(item("widgetProperty:width"), QStringLiteral("15"));
        click(item("applyWidgetProperties"));
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(item("errorText")->property("text").toString(),
                 QStringLiteral("Check the colors and numbers. Width and height must be at least 16, and opacity "
                                "between 0 and 1."));
        // A refusal leaves the rejected number in the draft, so the user can correct it.
        QCOMPARE(draft().value("width").toDouble(), 15.0);
        click(item("cancelWidgetProperties"));
        // After Cancel a new opening starts from the stored widget: the message is gone and the
        // width of 15 is dropped.
        QVERIFY(openFor(id));
        QVERIFY(!item("errorText")->isVisible());
        QCOMPARE(draft().value("width").toDouble(), dashboard()->widgetById(id).value("width").toDouble());
    }

    // The channel drop-down names each channel by its title and its name; the
    // filter keeps the ones whose title or name holds its text; a pick puts
    // the name into the box.
    void channelsByTitleWithAFilter()
    {
        const QString id = add(QStringLiteral("Readout"));
        QVERIFY(openFor(id));
        // Each opening makes the dialog's rows anew: the box is looked up
        // every time.
        const auto labels = [this] {
            QStringList list;
            for (const QVariant &entry : item("widgetChannelField")->property("model").toList())
                list << entry.toMap().value(QStringLiteral("label")).toString();
            return list;
        };
        // An entry reads title, long dash, name. On failure the whole list is printed.
        QVERIFY2(labels().contains(QStringLiteral("Engine speed \u2014 rpm")), qPrintable(labels().join('|')));
        QQuickItem *box = item("widgetChannelField");
        QCOMPARE(box->property("editText").toString(), QStringLiteral("rpm"));

        // Capitals do not matter: "RPM" finds both "doubleRpm" and "rpm".
        type(item("widgetChannelFilter"), QStringLiteral("RPM"));
        QCOMPARE(labels(), (QStringList{"Double RPM \u2014 doubleRpm", "Engine speed \u2014 rpm"}));
        QCOMPARE(box->property("editText").toString(), QStringLiteral("rpm")); // the filter keeps the choice
        // Emitting the signal by hand imitates a pick from the list. The index counts within the
        // filtered list, so 0 is "Double RPM" and not the first of all channels.
        QVERIFY(QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 0)));
        QCOMPARE(box->property("editText").toString(), QStringLiteral("doubleRpm"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "apply"));
        QCOMPARE(dashboard()->widgetById(id).value("channel").toString(), QStringLiteral("doubleRpm"));

        QVERIFY(openFor(id)); // a new opening clears the filter
        QCOMPARE(item("widgetChannelFilter")->property("text").toString(), QString());
        // More than the two filtered entries shows that the list itself is whole again, not just
        // the filter text emptied.
        QVERIFY(labels().size() > 2);
    }

    // A channel is listed by every title the definition gives it, that of
    // its log entry and those of its gauges, each once, and the filter
    // finds it by any of them, as by its name.
    void channelFilterMatchesWhatIsShown_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("labels");
        // This channel has two titles, joined by a middle dot ahead of the name, which makes it
        // the test case for a match on any of them.
        const QString seconds = QStringLiteral("Time \u00b7 Running time \u2014 seconds");
        QTest::newRow("a gauge's title") << "running time" << QStringList{seconds};
        QTest::newRow("a gauge's title in capitals") << "RUNNING" << QStringList{seconds};
        QTest::newRow("the log entry's title") << "engine speed" << QStringList{"Engine speed \u2014 rpm"};
        QTest::newRow("the name") << "seconds" << QStringList{seconds};
        // This text runs from one title into the next, so it matches only if the filter is held
        // against the joined text that the list shows.
        QTest::newRow("a title and the name") << "time \u00b7 running" << QStringList{seconds};
        // A filter that matches nothing leaves the list empty and does not fall back to all
        // channels.
        QTest::newRow("nothing of it") << "coolant" << QStringList{};
    }
    void channelFilterMatchesWhatIsShown()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, labels);
        QVERIFY(openFor(add(QStringLiteral("Readout"))));
        type(item("widgetChannelFilter"), filter);
        QStringList shown;
        for (const QVariant &entry : item("widgetChannelField")->property("model").toList())
            shown << entry.toMap().value(QStringLiteral("label")).toString();
        QCOMPARE(shown, labels);
    }

    // What is typed into the channel box stays what was typed or completes
    // to a channel's name, never to the title the list shows beside it.
    void typedChannelCompletesToAName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("channel");
        // "Engine" begins the title "Engine speed" but no channel's name, so it has to stay as
        // typed.
        QTest::newRow("the start of a title") << "Engine" << "Engine";
        QTest::newRow("the start of a name") << "doub" << "doubleRpm";
        QTest::newRow("an expression") << "map * 2" << "map * 2";
    }
    void typedChannelCompletesToAName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, channel);
        QVERIFY(openFor(add(QStringLiteral("Readout"))));
        QQuickItem *box = item("widgetChannelField");
        // Keys go to the text field inside the combo box, because completion happens as its text
        // is edited.
        auto *editor = qobject_cast<QQuickItem *>(box->property("contentItem").value<QObject *>());
        QVERIFY(editor);
        type(editor, typed);
        QCOMPARE(box->property("editText").toString(), channel);
    }

    // One click on the channel box's text drops its list down, also when
    // the filter had dropped it down before: the click leaves it open
    // instead of closing it.
    void channelBoxOpensOnTheFirstClick_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("list closed") << false;
        QTest::newRow("list dropped down by the filter") << true;
    }
    void channelBoxOpensOnTheFirstClick()
    {
        QFETCH(bool, filtered);
        const QString id = add(QStringLiteral("Readout"));
        QVERIFY(openFor(id));
        QQuickItem *box = item("widgetChannelField");
        QVERIFY(box && box->isVisible());
        QObject *popup = box->property("popup").value<QObject *>();
        if (filtered) {
            // Typing into the filter drops the list down by itself, which is the state that the
            // second row needs before the click.
            type(item("widgetChannelFilter"), QStringLiteral("rpm"));
            QTRY_VERIFY(popup->property("opened").toBool());
            // Filtering the list leaves the widget's channel in the box.
            QCOMPARE(box->property("editText").toString(), QStringLiteral("rpm"));
        }
        // 30 pixels from the left edge at half height is on the text, well away from the arrow at
        // the other end, where a click would test something else.
        const QPoint text = box->mapToScene(QPointF(30, box->height() / 2)).toPoint();
        QTest::mouseClick(f->window.get(), Qt::LeftButton, {}, text);
        // In the filtered case the list is open already, so this line passes at once; the checks
        // after the next two frames are what would notice a click that closes it.
        QTRY_VERIFY(popup->property("opened").toBool());
        QVERIFY(f->nextFrame());
        QVERIFY(f->nextFrame());
        QVERIFY(popup->property("visible").toBool());
        QCOMPARE(box->property("editText").toString(), QStringLiteral("rpm"));
    }

    void clickActionsEncodeAndDecode()
    {
        // A stored action is its name, a question mark and an argument. "mystery" is no action the
        // dialog knows.
        const QString id = add(QStringLiteral("Button"), {{"clickAction", "showDialog?idleDialog"},
                                                          {"longClickAction", "mystery?x"}});
        QVERIFY(openFor(id));
        // Inside this test the variable hides the click() helper, so the draft is applied by
        // calling the dialog's function below.
        QQuickItem *click = item("widgetAction:clickAction");
        QCOMPARE(click->property("currentText").toString(), QStringLiteral("Show settings dialog"));
        QQuickItem *arg = item("widgetActionArg:clickAction");
        QVERIFY(arg->isVisible());
        QCOMPARE(arg->property("editText").toString(), QStringLiteral("idleDialog"));
        // An action that shows as None has no argument to edit, so its argument box stays hidden
        // even though the stored text holds one.
        QVERIFY(!item("widgetActionArg:longClickAction")->isVisible());
        // An unknown action shows as None and stays stored until another is picked.
        QCOMPARE(item("widgetAction:longClickAction")->property("currentIndex").toInt(), 0);
        // Entry 1 is an action without an argument, and the question mark is still written. Entry
        // 0 is None and is stored as an empty string, without the mark.
        QVERIFY(QMetaObject::invokeMethod(click, "activated", Q_ARG(int, 1)));
        QCOMPARE(draft().value("clickAction").toString(), QStringLiteral("burn?"));
        QVERIFY(QMetaObject::invokeMethod(click, "activated", Q_ARG(int, 0)));
        QCOMPARE(draft().value("clickAction").toString(), QString());
        // Picking the dialog action afresh starts with an empty argument; the earlier "idleDialog"
        // does not come back until it is chosen in the argument box.
        QVERIFY(QMetaObject::invokeMethod(click, "activated", Q_ARG(int, 5)));
        QCOMPARE(draft().value("clickAction").toString(), QStringLiteral("showDialog?"));
        QVERIFY(QMetaObject::invokeMethod(item("widgetActionArg:clickAction"), "activated", Q_ARG(int, 0)));
        QCOMPARE(draft().value("clickAction").toString(), QStringLiteral("showDialog?idleDialog"));
        QVERIFY(QMetaObject::invokeMethod(dialog, "apply"));
        const QVariantMap stored = dashboard()->widgetById(id);
        QCOMPARE(stored.value("clickAction").toString(), QStringLiteral("showDialog?idleDialog"));
        // The unknown action was never touched, so Apply has to hand it back unchanged.
        QCOMPARE(stored.value("longClickAction").toString(), QStringLiteral("mystery?x"));
    }

    void imageStatesAndEmptyFrame()
    {
        const QString id = add(QStringLiteral("Image"));
        QVERIFY(openFor(id));
        // Width 400 and height 100 make a 4:1 shape, which the preview shrinks to 136 by 34 with
        // the ratio kept.
        invoke("edit", QStringLiteral("width"), 400);
        invoke("edit", QStringLiteral("height"), 100);
        QVERIFY(f->nextFrame());
        QQuickItem *frame = item("widgetPreviewFrame");
        QVERIFY(frame->isVisible());
        QCOMPARE(QSizeF(frame->width(), frame->height()), QSizeF(136, 34));

        for (int i = 0; i < 3; ++i)
            click(item("addImageState"));
        auto states = [this] { return draft().value("imageStates").toList(); };
        QCOMPARE(states().size(), 3);
        // The first state has no threshold, which is null and not 0; the second starts at 0, so
        // the two have to be told apart by isNull().
        QVERIFY(states()[0].toMap().value("threshold").isNull());
        QCOMPARE(states()[1].toMap().value("threshold").toDouble(), 0.0);
        // The folder and its pictures have to last to the end of the test, since the draft refers
        // to the files by path.
        QTemporaryDir pictures;
        for (int i = 0; i < 3; ++i) {
            QImage pixels(4, 4, QImage::Format_RGB32);
            pixels.fill(Qt::darkGreen);
            // Different file names let the checks below follow a state as it moves.
            const QString path = QDir(pictures.path()).filePath(QStringLiteral("s%1.png").arg(i));
            QVERIFY(pixels.save(path));
            invoke("editState", i, QStringLiteral("imagePath"), path);
        }
        QVERIFY(f->nextFrame());
        // The empty frame is shown only while there is no picture to preview.
        QVERIFY(!item("widgetPreviewFrame")->isVisible());
        // Gives each state as file name, "@" and order number, so one comparison covers both the
        // place in the list and the stored order.
        auto paths = [&] {
            QStringList list;
            for (const QVariant &s : states())
                list << QFileInfo(s.toMap().value("imagePath").toString()).fileName() + "@"
                            + s.toMap().value("order").toString();
            return list;
        };
        // Moving the first state up and the last one down has to change nothing.
        click(item("imageStateUp:0"));
        click(item("imageStateDown:2"));
        QCOMPARE(paths(), QStringList({"s0.png@0", "s1.png@1", "s2.png@2"}));
        click(item("imageStateDown:0"));
        // The pictures changed places while the order numbers still run 0, 1, 2 from the top.
        QCOMPARE(paths(), QStringList({"s1.png@0", "s0.png@1", "s2.png@2"}));
        click(item("imageStateRemove:0"));
        // Removal does not renumber: the remaining states keep 1 and 2, which still sorts them
        // correctly.
        QCOMPARE(paths(), QStringList({"s0.png@1", "s2.png@2"}));
        // Index 1 is now s2.png, because the removal moved it up. Return commits the number typed
        // into the field.
        type(item("imageStateThreshold:1"), QStringLiteral("40"));
        QTest::keyClick(f->window.get(), Qt::Key_Return);
        QCOMPARE(states()[1].toMap().value("threshold").toDouble(), 40.0);
        // A static image hides the states.
        invoke("edit", QStringLiteral("isStaticImage"), true);
        QVERIFY(f->nextFrame());
        QVERIFY(!item("addImageState")->isVisible());
    }

    // A picture widget's preview shows its picture, a still one and an
    // animation alike.
    void picturePreviewShowsThePicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("outside");
        QTest::newRow("still") << "red.png" << false;
        QTest::newRow("animated GIF") << "red.gif" << false;
        // The large case has 40 frames of 400 by 300, against 12 of 64 by 48 for the small one.
        QTest::newRow("large animated GIF") << "large.gif" << false;
        // Typed before Apply copies it into the project.
        QTest::newRow("still, outside the project") << "red.png" << true;
        QTest::newRow("animated GIF, outside the project") << "red.gif" << true;
    }
    void picturePreviewShowsThePicture()
    {
        QFETCH(QString, file);
        QFETCH(bool, outside);
        // Removed with its contents when the row ends, so it is declared ahead of everything that
        // uses a path inside it.
        QTemporaryDir elsewhere;
        const QString folder =
            outside ? elsewhere.path() : QFileInfo(f->services.app.projectManager().projectPath).absolutePath();
        const QString path = QDir(folder).filePath(file);
        // Confirms that the row really tests the case it names before the preview is looked at.
        QCOMPARE(dashboard()->isOutsideAsset(path), outside);
        if (file.endsWith(u".png")) {
            QImage pixels(64, 48, QImage::Format_RGB32);
            pixels.fill(Qt::red);
            QVERIFY(pixels.save(path));
        } else {
            // The file object ends with this block, which closes it and writes out its buffer
            // before the dialog reads the picture.
            QFile gif(path);
            QVERIFY(gif.open(QIODevice::WriteOnly));
            gif.write(file == u"red.gif" ? redGif({64, 48}, 12) : redGif({400, 300}, 40));
        }
        const QString id = add(QStringLiteral("Image"));
        QVERIFY(openFor(id));
        // 400 by 300 has the same 4:3 shape as all the pictures used here, so the picture fills
        // the preview without empty margins.
        invoke("edit", QStringLiteral("width"), 400);
        invoke("edit", QStringLiteral("height"), 300);
        invoke("edit", QStringLiteral("isStaticImage"), true);
        invoke("edit", QStringLiteral("staticImagePath"), path);
        QQuickItem *preview = item("widgetPreviewItem");
        QVERIFY(preview);
        // The centre is converted to window coordinates, because the colour is read from a grab of
        // the whole window.
        const QPoint centre = preview->mapToScene(QPointF(preview->width() / 2, preview->height() / 2)).toPoint();
        // The grab is repeated on each try, since the picture may need some frames to load and
        // appear.
        QTRY_COMPARE(f->window->grabWindow().pixelColor(centre), QColor(Qt::red));
    }

    // An animation that plays on the page, at the widget's size there,
    // plays in the preview too, though the preview draws it smaller.
    void picturePreviewPlaysWhatThePagePlays()
    {
        const QString path = QDir(QFileInfo(f->services.app.projectManager().projectPath).absolutePath())
                                 .filePath(QStringLiteral("mid.gif"));
        QFile gif(path);
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(redGif({100, 100}, 10)); // 100 000 pixels held: more than a small picture's
        // The file object lives on to the end of the test, so it is closed here; otherwise part of
        // the data could still sit in its buffer when the picture is read.
        gif.close();
        // Establishes the starting point: at 400 by 300, the size given to the draft below, the
        // page plays this file.
        QVERIFY(dashboard()->playsAnimated(path, 400, 300));
        const QString id = add(QStringLiteral("Image"));
        QVERIFY(openFor(id));
        invoke("edit", QStringLiteral("width"), 400);
        invoke("edit", QStringLiteral("height"), 300);
        invoke("edit", QStringLiteral("isStaticImage"), true);
        invoke("edit", QStringLiteral("staticImagePath"), path);
        invoke("edit", QStringLiteral("loopGif"), true);
        QQuickItem *preview = item("widgetPreviewItem");
        QVERIFY(preview);
        // Searches the visual tree depth first and stops at the first animated picture that is
        // playing. The function calls itself, so it has to be a std::function captured by
        // reference; a lambda held in an auto variable could not name itself.
        const std::function<bool(QQuickItem *)> playing = [&playing](QQuickItem *at) {
            if (at->objectName() == QLatin1String("animatedPicture") && at->property("playing").toBool())
                return true;
            const QList<QQuickItem *> children = at->childItems();
            return std::any_of(children.cbegin(), children.cend(), playing);
        };
        QTRY_VERIFY(playing(preview));
    }

    void liveGraphSlots()
    {
        const QString id = add(QStringLiteral("LiveGraph"), {{"graphChannels", QStringList{"rpm"}}});
        QVERIFY(openFor(id));
        QCOMPARE(item("graphChannel:0")->property("editText").toString(), QStringLiteral("rpm"));
        // Each slot lists the channels as the channel box does, by title
        // and name with a filter, after an entry for an empty slot.
        for (int slot = 0; slot < 4; ++slot) {
            // The box is looked up by its slot number, and on failure the message names the slot
            // along with its list.
            const QString box = QStringLiteral("graphChannel:%1").arg(slot);
            QStringList labels;
            for (const QVariant &entry : item(box)->property("model").toList())
                labels << entry.toMap().value(QStringLiteral("label")).toString();
            QVERIFY2(labels.size() > 3 && labels.first() == QStringLiteral("None")
                         && labels.contains(QStringLiteral("Engine speed \u2014 rpm")),
                     qPrintable(box + QLatin1Char(' ') + labels.join('|')));
        }
        // The filter belongs to slot 1 alone. Its result has no "None" entry, so index 0 below is
        // the first matching channel.
        type(item("graphChannelFilter:1"), QStringLiteral("RPM"));
        QStringList filtered;
        for (const QVariant &entry : item("graphChannel:1")->property("model").toList())
            filtered << entry.toMap().value(QStringLiteral("label")).toString();
        QCOMPARE(filtered, (QStringList{"Double RPM \u2014 doubleRpm", "Engine speed \u2014 rpm"}));
        QVERIFY(QMetaObject::invokeMethod(item("graphChannel:1"), "activated", Q_ARG(int, 0)));
        // The draft always holds four places here, with empty strings for the unused slots.
        QCOMPARE(draft().value("graphChannels").toStringList(), QStringList({"rpm", "doubleRpm", "", ""}));
        // Clearing the text empties the slot without moving the later ones up.
        item("graphChannel:1")->setProperty("editText", QString());
        // What the user types into the box arrives as its edit text.
        item("graphChannel:2")->setProperty("editText", QStringLiteral("map"));
        QCOMPARE(draft().value("graphChannels").toStringList(), QStringList({"rpm", "", "map", ""}));
        click(item("applyWidgetProperties"));
        QVERIFY(!dialog->property("visible").toBool());
        // Empty slots are dropped on storing, so "rpm", "", "map", "" becomes "rpm", "map".
        QCOMPARE(dashboard()->widgetById(id).value("graphChannels").toStringList(), QStringList({"rpm", "map"}));
        // The controller's own message is shown as it comes.
        QVERIFY(openFor(id));
        // After reopening, "map" sits in slot 1, since the gap was not stored. Overwriting it with
        // a name that is no channel makes the dashboard refuse the draft.
        item("graphChannel:1")->setProperty("editText", QStringLiteral("nothing"));
        click(item("applyWidgetProperties"));
        QCOMPARE(item("errorText")->property("text").toString(), QStringLiteral("Unknown graph channel: nothing"));
    }

    void listRowsFollowTheStoredWidget()
    {
        const QString id = add(QStringLiteral("ChannelList"));
        QVERIFY(openFor(id));
        QCOMPARE(item("widgetListRowCount")->property("text").toString(), QStringLiteral("0 rows"));
        // The signal is declared in QML and has no C++ member to point at, so the spy takes it by
        // its text signature.
        QSignalSpy asked(dialog, SIGNAL(selectListRequested(QString)));
        // Typed but not applied, so it exists only in the draft when the rows change underneath
        // it.
        type(item("widgetProperty:title"), QStringLiteral("Kept"));
        click(item("widgetSelectListRows"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0][0].toString(), id);
        // Rows stored meanwhile replace only the rows of the draft.
        const QVariantMap row{{"channelName", "rpm"}, {"displayName", "RPM"}, {"decimalPlaces", 0}};
        // Stores the row directly in the dashboard while the properties dialog is still open, as
        // the list dialog's Apply would.
        QVERIFY(dashboard()->applyWidgetProperties(id, {{"channelListItems", QVariantList{row}}}));
        // The count uses the singular for one row, unlike the "0 rows" above.
        QTRY_COMPARE(item("widgetListRowCount")->property("text").toString(), QStringLiteral("1 row"));
        QCOMPARE(draft().value("title").toString(), QStringLiteral("Kept"));
    }

    void listRowsThroughBothDialogs()
    {
        const QString id = add(QStringLiteral("ChannelList"));
        QVERIFY(openFor(id));
        type(item("widgetProperty:title"), QStringLiteral("Engine"));
        click(item("widgetSelectListRows"));
        // The host joins the two dialogs: the button's signal carries the widget's id, and the
        // list dialog opens for that widget.
        QObject *rows = QmlViewFixture::find(root, QStringLiteral("widgetListDialog"));
        QVERIFY(rows->property("visible").toBool());
        click(item("widgetListAdd:channel:rpm"));
        click(item("widgetListAdd:channel:map"));
        // The row added last is the one being edited, so the name and the warning limit go to
        // "map", which is index 1 in the stored list.
        type(item("widgetProperty:displayName"), QStringLiteral("Manifold"));
        type(item("widgetProperty:warningHigh"), QStringLiteral("250"));
        click(item("widgetListApply"));
        QVERIFY(!rows->property("visible").toBool());
        const QVariantList stored = dashboard()->widgetById(id).value("channelListItems").toList();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[1].toMap().value("displayName").toString(), QStringLiteral("Manifold"));
        QCOMPARE(stored[1].toMap().value("warningHigh").toDouble(), 250.0);
        // The properties dialog shows the new rows and keeps its own edits.
        QTRY_COMPARE(item("widgetListRowCount")->property("text").toString(), QStringLiteral("2 rows"));
        // Applying the properties must not write back the empty list this dialog was opened with;
        // both rows have to survive.
        click(item("applyWidgetProperties"));
        QCOMPARE(dashboard()->widgetById(id).value("title").toString(), QStringLiteral("Engine"));
        QCOMPARE(dashboard()->widgetById(id).value("channelListItems").toList().size(), 2);
    }

    // A picture outside the project offers "Copy into project". At every
    // UI scale the row's label keeps its room with nothing over it, the
    // path stays readable and the button lies whole inside the form.
    void fileRowKeepsItsLabel_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<double>("scale");
        QTest::newRow("dark") << "Dark" << 1.0;
        QTest::newRow("light") << "Light" << 1.0;
        QTest::newRow("light, larger") << "Light" << 1.5;
        QTest::newRow("dark, largest") << "Dark" << 2.0;
    }
    void fileRowKeepsItsLabel()
    {
        QFETCH(QString, theme);
        QFETCH(double, scale);
        // Theme and scale are set before the dialog opens, so its rows are built at the size under
        // test.
        f->services.theme.setThemeName(theme);
        f->services.theme.setUiScale(scale);
        // A long path with spaces, more than the field can show at once, so the row is under real
        // pressure for room.
        const QString outside = QDir(f->home.path()).filePath(
            QStringLiteral("pictures kept outside the project folder/for the dashboard/logo picture.png"));
        QDir().mkpath(QFileInfo(outside).path());
        // The picture has to exist on disk before the draft names it.
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(outside));
        // A file just picked: the draft names it until Apply copies it in.
        QVERIFY(openFor(add(QStringLiteral("Image"), {{"isStaticImage", true}})));
        invoke("edit", QStringLiteral("staticImagePath"), outside);
        QQuickItem *adopt = item(QStringLiteral("widgetPropertyAdopt:staticImagePath"));
        QQuickItem *path = item(QStringLiteral("widgetProperty:staticImagePath"));
        QQuickItem *label = item(QStringLiteral("widgetPropertyLabel:staticImagePath"));
        QVERIFY(adopt && path && label);
        QTRY_VERIFY(adopt->isVisible());
        QVERIFY(f->nextFrame());
        const auto scene = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        // Measures the text as painted, not the label's whole box: an item may cover the empty
        // part of the label but not its letters.
        const QRectF text = label->mapRectToScene(QRectF(0, 0, label->property("contentWidth").toReal(), label->height()));
        // Half a pixel is allowed for rounding at fractional scales. Text wider than its label
        // would be cut off or run into its neighbour.
        QVERIFY(label->property("contentWidth").toReal() <= label->width() + 0.5);
        QList<QQuickItem *> others{adopt};
        // The button is put in by name and the rest are the items that share the path field's
        // parent, so both possible sources of overlap are checked.
        others += path->parentItem()->childItems();
        for (QQuickItem *other : std::as_const(others)) {
            // The label itself, hidden items and items without width cover nothing.
            if (other == label || !other->isVisible() || other->width() <= 0)
                continue;
            // Rectangles that merely touch along an edge do not intersect, so neighbours may sit
            // directly against the label.
            QVERIFY2(!scene(other).intersects(text), qPrintable(QStringLiteral("%1 covers the label").arg(other->objectName())));
        }
        const qreal fontBase = f->services.theme.property("fontBase").toReal();
        // Readable means at least eight times the base font size, so the demand grows with the
        // scale: a base of 14 asks for 112 pixels, less the half for rounding.
        QVERIFY2(path->width() >= 8 * fontBase - 0.5, qPrintable(QStringLiteral("path field %1 px").arg(path->width())));
        // The form is taken as two levels above the button, so a change in how the row is nested
        // has to be matched here.
        QQuickItem *form = adopt->parentItem()->parentItem();
        QVERIFY(scene(adopt).right() <= scene(form).right() + 0.5);
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard-dialogs");
        QDir().mkpath(folder);
        // The scale is written as a percentage, so 1.5 in the light theme becomes
        // widget-properties-image-light-150.png and the rows do not overwrite each other's
        // picture.
        QVERIFY(f->window->grabWindow().save(QDir(folder).filePath(
            QStringLiteral("widget-properties-image-%1-%2.png").arg(theme.toLower()).arg(int(scale * 100)))));
    }

    // The dialog closed by Apply or Cancel, then the interface size changed:
    // the window lays out again and the dialog opens anew, also for a widget
    // of another kind, whose rows differ; a list's rows are chosen on the way
    // through the list dialog where the row says so.
    void interfaceSizeAfterClosing_data()
    {
        // First and second are widget kinds, and closer is the object name of the button that ends
        // the first opening.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("closer");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("listRows");
        QTest::newRow("gauge, apply") << "Gauge" << "applyWidgetProperties" << "Gauge" << false;
        QTest::newRow("gauge, cancel") << "Gauge" << "cancelWidgetProperties" << "Bar" << false;
        QTest::newRow("live graph, then image") << "LiveGraph" << "cancelWidgetProperties" << "Image" << false;
        QTest::newRow("scalar list, then text") << "ScalarList" << "applyWidgetProperties" << "Text" << false;
        // Both kinds have to be lists when listRows is set, because the button that opens the list
        // dialog is visible for those alone.
        QTest::newRow("channel rows, then scalar rows") << "ChannelList" << "applyWidgetProperties" << "ScalarList"
                                                         << true;
    }
    void interfaceSizeAfterClosing()
    {
        QFETCH(QString, first);
        QFETCH(QString, closer);
        QFETCH(QString, second);
        QFETCH(bool, listRows);
        // Opens the list dialog from the properties dialog, then either adds a channel and applies
        // or cancels without adding. The properties dialog stays open behind it.
        const auto chooseRows = [this](bool apply) {
            click(item(QStringLiteral("widgetSelectListRows")));
            QVERIFY(QmlViewFixture::find(root, QStringLiteral("widgetListDialog"))->property("visible").toBool());
            if (apply)
                click(item(QStringLiteral("widgetListAdd:channel:rpm")));
            click(item(apply ? QStringLiteral("widgetListApply") : QStringLiteral("widgetListCancel")));
        };
        QVERIFY(openFor(add(first)));
        if (listRows)
            chooseRows(true);
        click(item(closer));
        QVERIFY(!dialog->property("visible").toBool());
        // Each size gets a frame of its own, so the window really lays out at 1.5 and 0.75 before
        // the scale returns to 1.
        for (const double scale : {1.5, 0.75, 1.0}) {
            f->services.theme.setUiScale(scale);
            QVERIFY(f->nextFrame());
        }
        // The second widget is new, so the dialog has to replace the rows of the first kind, and
        // it opens after the layout changes made while it was closed.
        QVERIFY(openFor(add(second)));
        QVERIFY(item("widgetProperty:title")->isVisible());
        if (listRows)
            chooseRows(false);
        click(item(QStringLiteral("cancelWidgetProperties")));
        // Repeats the change of size after the second closing, so the rows of the second kind go
        // through a layout while hidden as well.
        f->services.theme.setUiScale(1.25);
        QVERIFY(f->nextFrame());
    }

    void grabs_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    void grabs()
    {
        QFETCH(QString, theme);
        f->services.theme.setThemeName(theme);
        QVERIFY(openFor(add(QStringLiteral("Gauge"), {{"title", "Boost"}, {"units", "kPa"}})));
        QVERIFY(f->nextFrame());
        // The build folder is a string macro joined to the literal at compile time, so the
        // pictures land in the build tree.
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dashboard-dialogs");
        QDir().mkpath(folder);
        const QImage image = f->window->grabWindow();
        // The size is checked in image pixels, so a screen with a device pixel ratio of 2, which
        // would give 2560 by 1600, fails here.
        QCOMPARE(image.size(), QSize(1280, 800));
        QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("widget-properties-%1.png").arg(theme.toLower()))));
    }
};

// The test class is defined in this .cpp file, so the moc output has to be included after it;
// without that include its meta-object would be missing at link time.
QTEST_MAIN(TestWidgetPropertiesDialog)
#include "tst_widgetpropertiesdialog.moc"
