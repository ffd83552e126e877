// The program's styled controls offscreen against the real Theme: button
// colours by variant and state, the combo box popup's height limits and its
// rows, the scroll bar's overflow rule, the check box's partial state and
// restyling on theme and scale changes.

#include "QmlViewFixture.h"
#include "TextsShownWhole.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// Reads the expected colour from the live Theme, so the tests hold for whatever colours the theme
// sets. A name the Theme does not have gives an invalid colour, which then fails the comparison.
QColor themeColour(QmlViewFixture &fixture, const char *name)
{
    return fixture.services.theme.property(name).value<QColor>();
}

// A null item gives an invalid colour, so an item that was not found fails the comparison instead
// of crashing the test.
QColor colourOf(QObject *item, const char *property = "color")
{
    return item ? item->property(property).value<QColor>() : QColor();
}

// The scene position serves as the window position for the mouse calls, since the item's scene
// fills the fixture's window. It is rounded because those calls take whole pixels.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in and reports
// that line; in a helper it would end only the helper.
#define VERIFY_NO_WARNINGS(fixture) QVERIFY2((fixture).warnings.isEmpty(), qPrintable((fixture).warnings.join(QLatin1Char('\n'))))

} // namespace

// Each test makes its own QmlViewFixture, shows a short piece of QML in it, finds the controls by
// objectName and reads their properties after acting on them with the mouse, the keys or the
// theme. No state is shared between tests, so theme and scale changes end with the fixture.
// Conditions that need events or frames are awaited with QTRY, while plain comparisons expect the
// value at once. Every test ends by checking that the QML gave no warnings.
class TestStyledControls : public QObject
{
    Q_OBJECT

private slots:
    void buttonColours_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("state");
        // Where a colour is worked out from another, the part before the colon names the
        // operation: "darker:accent" is the theme's accent made darker.
        QTest::addColumn<QString>("background"); // a Theme property, a fixed colour, or "<fn>:<Theme property>"
        QTest::addColumn<QString>("text");

        QTest::newRow("plain idle") << "" << "idle" << "surfaceBackground" << "textPrimary";
        QTest::newRow("plain hovered") << "" << "hovered" << "borderLight" << "textPrimary";
        QTest::newRow("plain pressed") << "" << "pressed" << "darker:surfaceBackground" << "textPrimary";
        // The three disabled rows expect the same pair of colours, so a disabled button looks the
        // same whatever its variant.
        QTest::newRow("plain disabled") << "" << "disabled" << "surfaceBackground" << "textMuted";
        QTest::newRow("accent idle") << "accent" << "idle" << "accent" << "#ffffff";
        QTest::newRow("accent hovered") << "accent" << "hovered" << "lighter:accent" << "#ffffff";
        // The pointer has to be over the button to press it, so hovered and down are both true
        // here and the darker colour shows which one decides.
        QTest::newRow("accent pressed wins over hovered") << "accent" << "pressed" << "darker:accent" << "#ffffff";
        QTest::newRow("accent disabled") << "accent" << "disabled" << "surfaceBackground" << "textMuted";
        QTest::newRow("danger idle") << "danger" << "idle" << "#d32f2f" << "#ffffff";
        QTest::newRow("danger hovered") << "danger" << "hovered" << "#f44336" << "#ffffff";
        QTest::newRow("danger pressed") << "danger" << "pressed" << "darker:#d32f2f" << "#ffffff";
        QTest::newRow("danger disabled") << "danger" << "disabled" << "surfaceBackground" << "textMuted";
        // The variant text may name both flags, as the test looks for each word in it; with both
        // set, danger decides the colours.
        QTest::newRow("accent and danger idle") << "accent danger" << "idle" << "#d32f2f" << "#ffffff";
        QTest::newRow("accent and danger hovered") << "accent danger" << "hovered" << "#f44336" << "#ffffff";
    }

    void buttonColours()
    {
        QFETCH(QString, variant);
        QFETCH(QString, state);
        QFETCH(QString, background);
        QFETCH(QString, text);

        QmlViewFixture fixture;
        // The QML is put together from the row: each flag is written only when its word occurs, so
        // a plain button keeps its defaults. The offset of 20 keeps the window's corner free for a
        // pointer that is not on the button.
        QQuickItem *root = fixture.show(QByteArray("Item { EButton { objectName: \"button\"; x: 20; y: 20; text: \"Burn\"; hoverEnabled: true; ")
                                        + (variant.contains(QLatin1String("accent")) ? "accent: true; " : "")
                                        + (variant.contains(QLatin1String("danger")) ? "danger: true; " : "")
                                        + (state == QLatin1String("disabled") ? "enabled: false; " : "") + "} }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *button = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("button"));
        QVERIFY(button);
        const QPoint centre = centreOf(button);
        // Pressed takes the hover steps as well, as a real press does.
        if (state == QLatin1String("hovered") || state == QLatin1String("pressed")) {
            // A first move to a point outside makes the next one enter the button; without it the
            // pointer could already count as being there and no hover change would come.
            QTest::mouseMove(fixture.window.get(), QPoint(1, 1));
            QTest::mouseMove(fixture.window.get(), centre);
            QTRY_VERIFY(button->property("hovered").toBool());
        }
        if (state == QLatin1String("pressed")) {
            QTest::mousePress(fixture.window.get(), Qt::LeftButton, {}, centre);
            QTRY_VERIFY(button->property("down").toBool());
        }

        // Turns a row's colour text into a colour. "darker:#d32f2f" splits into "darker" and
        // "#d32f2f", takes the fixed colour and darkens it; "accent" has no colon and is the
        // theme's colour unchanged.
        const auto expected = [&](const QString &spec) {
            const QString fn = spec.section(QLatin1Char(':'), 0, 0);
            const QString name = spec.contains(QLatin1Char(':')) ? spec.section(QLatin1Char(':'), 1) : spec;
            // A leading # marks a fixed colour; anything else is looked up in the Theme.
            const QColor base = name.startsWith(QLatin1Char('#')) ? QColor(name) : themeColour(fixture, qPrintable(name));
            if (spec.contains(QLatin1Char(':')))
                return fn == QLatin1String("darker") ? base.darker(120) : base.lighter(115);
            return base;
        };
        QCOMPARE(colourOf(QmlViewFixture::find(button, QStringLiteral("buttonBackground"))), expected(background));
        QCOMPARE(colourOf(QmlViewFixture::find(button, QStringLiteral("buttonText"))), expected(text));

        // Released only after the colours are compared, because the release ends the pressed look.
        if (state == QLatin1String("pressed"))
            QTest::mouseRelease(fixture.window.get(), Qt::LeftButton, {}, centre);
        VERIFY_NO_WARNINGS(fixture);
    }

    void buttonFocusOutlineAndRestyling()
    {
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show("Item { EButton { objectName: \"button\"; text: \"Open\" } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *button = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("button"));
        QObject *background = QmlViewFixture::find(button, QStringLiteral("buttonBackground"));
        // The border is a grouped property, an object of its own, so its width and colour are read
        // from it and not from the background.
        QObject *border = background->property("border").value<QObject *>();
        // No outline without focus; this also makes sure that the width of 1 below comes from the
        // focus.
        QCOMPARE(border->property("width").toInt(), 0);
        button->forceActiveFocus();
        QCOMPARE(border->property("width").toInt(), 1);
        QCOMPARE(colourOf(border), themeColour(fixture, "accent"));

        // A theme change recolours at once; a scale change resizes the
        // paddings and the control height.
        fixture.services.theme.setThemeName(QStringLiteral("Light"));
        // Both sides are read after the change, so a background still holding the former theme's
        // colour would fail.
        QCOMPARE(colourOf(background), themeColour(fixture, "surfaceBackground"));
        QCOMPARE(button->property("horizontalPadding").toInt(), 10);
        fixture.services.theme.setUiScale(2.0);
        // The padding follows the scale on a button that already exists: 10 at scale 1 becomes 20
        // at scale 2.
        QCOMPARE(button->property("horizontalPadding").toInt(), 20);
        QCOMPARE(background->property("implicitHeight").toInt(), 52);
        VERIFY_NO_WARNINGS(fixture);
    }

    // The height is the least of three: the rows plus 2, 300 times the scale, and the window's
    // height less 16, but not under 40. The rows with 200 entries have more content than fits, so
    // the other limits decide there.
    void comboPopupHeight_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("expected"); // -1: two rows plus 2 px

        // 30 - 16 leaves 14, too little to use, so the lower bound of 40 applies even though it is
        // more than the window.
        QTest::newRow("30 px window: lower bound 40") << 30 << 1.0 << 200 << 40;
        QTest::newRow("1000 px window: 300 at scale 1") << 1000 << 1.0 << 200 << 300;
        QTest::newRow("1000 px window: 600 at scale 2") << 1000 << 2.0 << 200 << 600;
        // At scale 2 the cap would be 600, but 400 - 16 = 384 is less.
        QTest::newRow("400 px window: window height less 16") << 400 << 2.0 << 200 << 384;
        // The height of a row depends on the font, so the expected number cannot be written here
        // and -1 asks the test to measure it.
        QTest::newRow("two short entries: their rows plus 2") << 1000 << 1.0 << 2 << -1;
    }

    void comboPopupHeight()
    {
        QFETCH(int, windowHeight);
        QFETCH(double, scale);
        QFETCH(int, entries);
        QFETCH(int, expected);

        QmlViewFixture fixture;
        // Set before the QML is shown, so the box and its popup are made at this scale.
        fixture.services.theme.setUiScale(scale);
        // A whole number as the model gives that many rows.
        QQuickItem *root = fixture.show(QByteArray("Item { EComboBox { objectName: \"combo\"; model: ")
                                            + QByteArray::number(entries) + " } }",
                                        QSize(400, windowHeight));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *combo = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("combo"));
        QObject *popup = combo->property("popup").value<QObject *>();
        auto *list = QmlViewFixture::find<QQuickItem>(popup, QStringLiteral("comboList"));
        QVERIFY(list);
        QCOMPARE(list->property("count").toInt(), 0); // a closed box creates no rows

        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        // The rows come with the opening, so a screen with many boxes does not pay for lists
        // nobody has opened.
        QCOMPARE(list->property("count").toInt(), entries);
        if (expected < 0) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
            QVERIFY(row);
            // Measured only now because a row exists only once the list is open. Rows of 30 px,
            // for example, would give 2 * 30 + 2 = 62.
            expected = int(2 * row->height() + 2);
        }
        // Awaited, as the height may settle after the popup reports itself open.
        QTRY_COMPARE(popup->property("height").toDouble(), double(expected));
        // The popup hangs directly below the box when there is room with 8 px to spare. Where
        // there is not, its position is left unchecked: in the 30 px window the popup's 40 alone
        // is too much.
        if (combo->height() + expected + 8 <= windowHeight)
            QCOMPARE(popup->property("y").toDouble(), combo->height());
        QCOMPARE(popup->property("width").toDouble(), combo->width());
        VERIFY_NO_WARNINGS(fixture);
    }

    // A drop-down reads its choice whole at every interface size: laid out
    // at its own size it is as wide as its text, its arrow and its
    // paddings; narrower, it elides the choice and holds the whole text in
    // a tooltip, never runs it under the arrow. Its list reads in the
    // box's own text size.
    void comboReadsItsChoiceWhole_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("editable");
        for (const double scale : {0.75, 1.0, 1.5}) {
            // Names the rows by percent, as in "75 %" and "75 %, editable", so a failure tells the
            // size and the kind of box.
            const QByteArray size = QByteArray::number(qRound(scale * 100)) + " %";
            QTest::newRow(size) << scale << false;
            QTest::newRow(size + ", editable") << scale << true;
        }
    }
    void comboReadsItsChoiceWhole()
    {
        QFETCH(double, scale);
        QFETCH(bool, editable);
        QmlViewFixture fixture;
        fixture.services.theme.setUiScale(scale);
        // Both boxes get the same model and choice; they differ in that one takes its own natural
        // width and the other is held to 140 px.
        const QByteArray box = QByteArray("model: [\"None\", \"Stepper Closed+Open loop\"]; currentIndex: 1; editable: ")
                               + (editable ? "true" : "false");
        QQuickItem *root = fixture.show("Column { EComboBox { objectName: \"natural\"; " + box
                                            + " } EComboBox { objectName: \"narrow\"; width: 140; font.pixelSize: "
                                            + QByteArray::number(qRound(14 * scale)) + "; " + box + " } }",
                                        QSize(600, 200));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // Widths and elided text are settled by layout, so a frame has to pass before they are
        // measured.
        QVERIFY(fixture.nextFrame());
        auto *natural = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("natural"));
        auto *narrow = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("narrow"));
        QVERIFY(natural && narrow);
        const QString whole = QStringLiteral("Stepper Closed+Open loop");
        // Measured in the font the box really uses, so the check holds with whatever font the
        // machine has.
        const QFontMetricsF metrics(natural->property("font").value<QFont>());
        auto *field = natural->property("contentItem").value<QQuickItem *>();
        QVERIFY2(field->width() >= metrics.horizontalAdvance(whole) + field->property("leftPadding").toDouble(),
                 qPrintable(QStringLiteral("%1 px for %2 px of text").arg(field->width()).arg(metrics.horizontalAdvance(whole))));
        QCOMPARE(textsCut(natural), QStringList());
        // The text's box ends left of the arrow, with a gap, in both.
        for (QQuickItem *each : {natural, narrow}) {
            auto *text = each->property("contentItem").value<QQuickItem *>();
            auto *arrow = each->property("indicator").value<QQuickItem *>();
            QVERIFY(text && arrow);
            // The end of the space the text may use: the field's right edge less its right
            // padding. At least 1 px must remain before the arrow starts.
            const double textEnd = text->x() + text->width() - text->property("rightPadding").toDouble();
            QVERIFY2(textEnd <= arrow->x() - 1,
                     qPrintable(QStringLiteral("%1: the text runs to %2, the arrow starts at %3")
                                    .arg(each->objectName()).arg(textEnd).arg(arrow->x())));
        }
        // An editable box holds its text in an input field that can be scrolled by the cursor, so
        // the ellipsis and the tip are expected of the plain box only.
        if (!editable) {
            // The narrow box elides, and its tooltip holds the whole choice.
            auto *narrowField = narrow->property("contentItem").value<QQuickItem *>();
            // U+2026 is the single ellipsis character that Qt puts at the end of elided text.
            QVERIFY(narrowField->property("text").toString().endsWith(QChar(0x2026)));
            QCOMPARE(narrow->property("wholeTextTip").toString(), whole);
            QCOMPARE(textsCut(narrow), QStringList());
        }
        // The list's rows take the box's text size.
        QObject *popup = narrow->property("popup").value<QObject *>();
        auto *list = QmlViewFixture::find<QQuickItem>(popup, QStringLiteral("comboList"));
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *row = nullptr;
        // The list may make its rows a little after opening, and itemAtIndex gives null until
        // then, so the call is repeated until row 1, the long choice, exists.
        QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 1)) && row);
        auto *rowText = row->property("contentItem").value<QQuickItem *>();
        QCOMPARE(rowText->property("font").value<QFont>().pixelSize(), qRound(14 * scale));
        // The list must be wide enough for the long entry even though its box is only 140 px wide,
        // or the choice could not be read there either.
        QVERIFY2(popup->property("width").toDouble()
                     >= QFontMetricsF(rowText->property("font").value<QFont>()).horizontalAdvance(whole),
                 qPrintable(QString::number(popup->property("width").toDouble())));
        VERIFY_NO_WARNINGS(fixture);
    }

    // A closed drop-down shows its choice elided to its field as the box's
    // font, width and choice change after it is made, and measures it with
    // the box's one font measure: a window of many boxes makes no text
    // measure per box.
    void comboShownChoiceFollowsItsFontWidthAndChoice_data()
    {
        // Steps of (property, value), each taken after the last has shown.
        QTest::addColumn<QVariantList>("steps");
        // Whether the choice is cut after the last step; the states in between are not compared.
        QTest::addColumn<bool>("elided");
        // Packs a name and a value into one variant so that a row can hold a list of steps of
        // different value types.
        const auto step = [](const char *name, const QVariant &value) {
            return QVariant(QVariantList{QByteArray(name), value});
        };
        QTest::newRow("a larger font elides it") << QVariantList{step("pixelSize", 30)} << true;
        QTest::newRow("a narrower box elides it") << QVariantList{step("width", 80.0)} << true;
        // Goes narrow first and then wide, since a text that was elided once must be worked out
        // again from the whole choice and not from its shortened form.
        QTest::newRow("a wider box again shows it whole")
            << QVariantList{step("width", 80.0), step("width", 600.0)} << false;
        QTest::newRow("a smaller font again shows it whole")
            << QVariantList{step("pixelSize", 30), step("pixelSize", 12)} << false;
        // The box stays 80 px wide, but "None" fits in it, so the change of choice alone has to
        // bring the whole text back.
        QTest::newRow("a shorter choice shows whole") << QVariantList{step("width", 80.0), step("currentIndex", 0)}
                                                      << false;
        // The box keeps its 300 px while the text grows with the interface size, so the text
        // outgrows it.
        QTest::newRow("a larger interface size elides it") << QVariantList{step("uiScale", 2.5)} << true;
        QTest::newRow("a smaller interface size again shows it whole")
            << QVariantList{step("uiScale", 1.5), step("uiScale", 0.75)} << false;
    }
    void comboShownChoiceFollowsItsFontWidthAndChoice()
    {
        QFETCH(QVariantList, steps);
        QFETCH(bool, elided);
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show("Column { EComboBox { objectName: \"box\"; width: 300; textSize: 12; "
                                        "model: [\"None\", \"Stepper Closed+Open loop\"]; currentIndex: 1 } }",
                                        QSize(700, 200));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QVERIFY(fixture.nextFrame());
        auto *box = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("box"));
        QVERIFY(box);
        auto *field = box->property("contentItem").value<QQuickItem *>();
        QVERIFY(field);
        // Starts from a choice shown whole, so any elision found later was caused by the steps.
        QCOMPARE(field->property("text").toString(), box->property("displayText").toString());
        for (const QVariant &each : steps) {
            const QVariantList change = each.toList();
            const QByteArray name = change.at(0).toByteArray();
            // The font is a value: it is read as a copy, changed and written back, since changing
            // the copy alone would not reach the box.
            if (name == "pixelSize") {
                QFont font = box->property("font").value<QFont>();
                font.setPixelSize(change.at(1).toInt());
                box->setProperty("font", font);
            } else if (name == "uiScale") {
                // The interface size belongs to the theme and not to the box, which has to follow
                // it by its bindings.
                fixture.services.theme.setUiScale(change.at(1).toDouble());
            } else {
                box->setProperty(name.constData(), change.at(1));
            }
            // Each step is drawn before the next is taken, so the box passes through the middle
            // state instead of seeing only the last value.
            QVERIFY(fixture.nextFrame());
        }
        // Read after the steps, because a step on currentIndex changes the choice itself.
        const QString choice = box->property("displayText").toString();
        // The width left for the text between the two paddings.
        const double room = field->width() - field->property("leftPadding").toDouble()
                            - field->property("rightPadding").toDouble();
        const QString shown = field->property("text").toString();
        // Qt's own elision for this font and room is the reference, so a text cut from a stale
        // font or width differs even when it also ends in an ellipsis.
        QCOMPARE(shown, QFontMetricsF(box->property("font").value<QFont>()).elidedText(choice, Qt::ElideRight, room));
        QCOMPARE(shown != choice, elided);
        // The tip is empty when nothing is cut, so a choice that can be read whole offers no tip.
        QCOMPARE(box->property("wholeTextTip").toString(), elided ? choice : QString());
        // The field asks for the whole choice's width in the font it has now.
        const double asked = field->implicitWidth() - field->property("leftPadding").toDouble()
                             - field->property("rightPadding").toDouble();
        const double whole = QFontMetricsF(box->property("font").value<QFont>()).horizontalAdvance(choice);
        // Half a pixel is allowed for rounding between the two ways of measuring.
        QVERIFY2(qAbs(asked - whole) < 0.5, qPrintable(QStringLiteral("%1 px asked for %2 px of text").arg(asked).arg(whole)));
        int measures = 0;
        // Counted by class name, as this class behind QML's TextMetrics is not part of Qt's public
        // C++ headers.
        for (QObject *each : box->findChildren<QObject *>())
            measures += each->inherits("QQuickTextMetrics") ? 1 : 0;
        QCOMPARE(measures, 0);
        VERIFY_NO_WARNINGS(fixture);
    }

    // A button, field or drop-down too narrow for its text holds the whole
    // text in a tip that is made only when the pointer rests on one of them:
    // a view of many such controls makes no tip up front, one tip serves
    // them all and moves to the control hovered, and it goes from a control
    // taken away while it shows.
    void wholeTextTipIsMadeForTheHoveredControlOnly_data()
    {
        QTest::addColumn<QByteArray>("control");
        // The QML is left open at its end, because the test adds an objectName and the closing
        // brace to each of its two copies.
        QTest::newRow("button") << QByteArray("EButton { width: 70; hoverEnabled: true; text: \"Write the whole tune to the ECU\"");
        QTest::newRow("field") << QByteArray("ETextField { width: 70; hoverEnabled: true; text: \"A name longer than its field\"");
        QTest::newRow("drop-down")
            << QByteArray("EComboBox { width: 90; hoverEnabled: true; model: [\"Stepper Closed+Open loop\"]");
    }
    void wholeTextTipIsMadeForTheHoveredControlOnly()
    {
        QFETCH(QByteArray, control);
        QmlViewFixture fixture;
        // Away from where the pointer rests when the window shows.
        QQuickItem *root = fixture.show("Item { Column { x: 200; y: 100; spacing: 20; " + control
                                            + "; objectName: \"first\" } " + control + "; objectName: \"second\" } } }",
                                        QSize(400, 300));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QVERIFY(fixture.nextFrame());
        auto *first = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("first"));
        auto *second = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("second"));
        QVERIFY(first && second);
        // Both controls already know that their text is cut and hold it as a string; what must not
        // exist yet is the tip object that shows it.
        QVERIFY(!first->property("wholeTextTip").toString().isEmpty());
        QVERIFY(!second->property("wholeTextTip").toString().isEmpty());
        // Counts tip objects among all descendants of the view, by class name, so one made by any
        // control would be found.
        const auto tipsUnder = [root] {
            int count = 0;
            for (QObject *each : root->findChildren<QObject *>())
                count += each->inherits("QQuickToolTip") ? 1 : 0;
            return count;
        };
        QCOMPARE(tipsUnder(), 0);
        // The tip is held by a singleton of the QML engine, which is what lets all controls of the
        // view share it. Its tip property is null until a control is first hovered.
        QObject *tips = fixture.engine.singletonInstance<QObject *>(qmlTypeId("Velmora.App", 1, 0, "WholeTextTip"));
        QVERIFY(tips);
        QVERIFY(!tips->property("tip").value<QObject *>());

        const QPoint away(5, 5);
        // Starts from a point outside both controls, so the move to the first one counts as
        // entering it.
        QTest::mouseMove(fixture.window.get(), away);
        QObject *tip = nullptr;
        for (QQuickItem *hovered : {first, second}) {
            QTest::mouseMove(fixture.window.get(), centreOf(hovered));
            QTRY_VERIFY(hovered->property("hovered").toBool());
            // All three conditions are needed. On the second control the tip exists and may still
            // be visible on the first, so its parent tells whether it has moved. The assignment is
            // repeated with each try, since the tip may not exist at the first one.
            QTRY_VERIFY((tip = tips->property("tip").value<QObject *>()) && tip->property("visible").toBool()
                        && tip->property("parent").value<QQuickItem *>() == hovered);
            QCOMPARE(tip->property("text").toString(), hovered->property("wholeTextTip").toString());
        }
        // The count is still 0 after the tip has been shown, as the singleton's tip is not a child
        // of the view.
        QCOMPARE(tipsUnder(), 0);
        QTest::mouseMove(fixture.window.get(), away);
        QTRY_VERIFY(!tip->property("visible").toBool());

        QTest::mouseMove(fixture.window.get(), centreOf(first));
        QTRY_VERIFY(tip->property("visible").toBool() && tip->property("parent").value<QQuickItem *>() == first);
        // The same object comes back after it was hidden, so hovering again makes no second tip.
        QCOMPARE(tips->property("tip").value<QObject *>(), tip);
        // Taken away while the tip is attached to it and visible. The tip has to let go of its
        // parent and hide, and the frame drawn afterwards would bring out a warning from a binding
        // that still used the control. first must not be used from here on.
        delete first;
        QTRY_VERIFY(!tip->property("visible").toBool());
        QVERIFY(fixture.nextFrame());
        VERIFY_NO_WARNINGS(fixture);
    }

    // While the pointer rests on a control, its tip follows its text as it
    // changes: a text grown too long for the control shows whole in the
    // tip, one that fits again takes the tip away, and once the pointer has
    // left, a change of the text shows no tip.
    void wholeTextTipFollowsTheHoveredControlsText_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("tooLong");
        QTest::addColumn<QVariant>("fits");
        QTest::newRow("button") << QByteArray("EButton { width: 70; hoverEnabled: true; text: \"Go\"") << QByteArray("text")
                                << QVariant(QStringLiteral("Write the whole tune to the ECU")) << QVariant(QStringLiteral("Go"));
        QTest::newRow("field") << QByteArray("ETextField { width: 70; hoverEnabled: true; text: \"A\"")
                               << QByteArray("text") << QVariant(QStringLiteral("A name longer than its field"))
                               << QVariant(QStringLiteral("A"));
        // The shown text of a drop-down comes from its model, so the model is what the test
        // changes, not a text property.
        QTest::newRow("drop-down") << QByteArray("EComboBox { width: 90; hoverEnabled: true; model: [\"Off\"]")
                                   << QByteArray("model") << QVariant(QStringList{QStringLiteral("Stepper Closed+Open loop")})
                                   << QVariant(QStringList{QStringLiteral("Off")});
    }
    void wholeTextTipFollowsTheHoveredControlsText()
    {
        QFETCH(QByteArray, control);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, tooLong);
        QFETCH(QVariant, fits);
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show("Item { " + control + "; x: 200; y: 100; objectName: \"control\" } }",
                                        QSize(400, 300));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QVERIFY(fixture.nextFrame());
        auto *item = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("control"));
        QVERIFY(item);
        // The start text fits the control, so any tip seen later comes from a change of the text
        // under a resting pointer.
        QCOMPARE(item->property("wholeTextTip").toString(), QString());
        QObject *tips = fixture.engine.singletonInstance<QObject *>(qmlTypeId("Velmora.App", 1, 0, "WholeTextTip"));
        QVERIFY(tips);
        // True only when the shared tip exists, is visible and sits on this control; before the
        // first long text the tip may not have been made at all.
        const auto tipShown = [tips, item] {
            QObject *tip = tips->property("tip").value<QObject *>();
            return tip && tip->property("visible").toBool() && tip->property("parent").value<QQuickItem *>() == item;
        };
        const QPoint away(5, 5);
        QTest::mouseMove(fixture.window.get(), away);
        QTest::mouseMove(fixture.window.get(), centreOf(item));
        QTRY_VERIFY(item->property("hovered").toBool());
        // Resting the pointer on a control whose text fits shows nothing.
        QVERIFY(!tipShown());

        // The first round may have to make the tip, the second finds one that was hidden before,
        // and the control must bring it back without the pointer leaving and entering again.
        for (int round = 0; round < 2; ++round) {
            item->setProperty(property.constData(), tooLong);
            QTRY_VERIFY(tipShown());
            QVERIFY(!item->property("wholeTextTip").toString().isEmpty());
            QCOMPARE(tips->property("tip").value<QObject *>()->property("text").toString(),
                     item->property("wholeTextTip").toString());
            item->setProperty(property.constData(), fits);
            QTRY_VERIFY(!tipShown());
        }
        // The pointer leaves while the text fits. The long text set afterwards fills wholeTextTip,
        // since that depends on the text alone, but the tip must stay hidden, since that depends
        // on the hover too.
        QTest::mouseMove(fixture.window.get(), away);
        QTRY_VERIFY(!item->property("hovered").toBool());
        item->setProperty(property.constData(), tooLong);
        QVERIFY(!item->property("wholeTextTip").toString().isEmpty());
        // A tip shown by mistake gets a frame to appear. The check after it is made once, where
        // waiting for it to be hidden would pass at the first look.
        QVERIFY(fixture.nextFrame());
        QVERIFY(!tipShown());
        VERIFY_NO_WARNINGS(fixture);
    }

    void comboScrollsToTheCurrentEntryOnOpening()
    {
        QmlViewFixture fixture;
        // Entry 80 of 100 lies far below what the list can show from its top, so it is visible
        // only if opening scrolls to it.
        QQuickItem *root = fixture.show("Item { EComboBox { objectName: \"combo\"; model: 100; currentIndex: 80 } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *combo = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("combo"));
        QObject *popup = combo->property("popup").value<QObject *>();
        auto *list = QmlViewFixture::find<QQuickItem>(popup, QStringLiteral("comboList"));
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *current = nullptr;
        // The list keeps rows only around what it shows, so a row for index 80 already means that
        // the list has moved.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, current), Q_ARG(int, 80));
        QVERIFY(current);
        // A row's y counts from the start of the content; less contentY it is the distance from
        // the top edge of the visible part. The row must lie inside it at both ends, with half a
        // pixel allowed at the bottom.
        const double top = current->y() - list->property("contentY").toDouble();
        QVERIFY(top >= 0);
        QVERIFY(top + current->height() <= list->height() + 0.5);
        VERIFY_NO_WARNINGS(fixture);
    }

    void comboShowsItsPlaceholderWhenEmpty()
    {
        QmlViewFixture fixture;
        // Index -1 means that no entry is chosen, the case the placeholder is for.
        QQuickItem *root = fixture.show(R"(Item { EComboBox { objectName: "combo"; model: ["a", "b"]; currentIndex: -1; placeholderText: "Pick one" } })");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *combo = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("combo"));
        QObject *field = combo->property("contentItem").value<QObject *>();
        QCOMPARE(field->property("text").toString(), QString());
        // The box draws the placeholder itself, as plain text.
        QCOMPARE(field->property("placeholderText").toString(), QString());
        auto *placeholder = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("comboPlaceholder"));
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(placeholder->property("text").toString(), QStringLiteral("Pick one"));
        // As plain text, any markup in a placeholder is shown as written and not interpreted.
        QCOMPARE(placeholder->property("textFormat").toInt(), int(Qt::PlainText));
        // The box is not editable, so its field takes no input and leaves the clicks to the box.
        QCOMPARE(field->property("enabled").toBool(), false);
        VERIFY_NO_WARNINGS(fixture);
    }

    void editableComboOpensFromATapOnItsText()
    {
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show(R"(Item { EComboBox { objectName: "combo"; width: 200; editable: true; model: ["alpha", "beta"] } })");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *combo = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("combo"));
        QObject *popup = combo->property("popup").value<QObject *>();
        // 30 px from the left is over the text, well away from the arrow at the right of the 200
        // px box, so the text area itself has to open the list.
        QTest::mouseClick(fixture.window.get(), Qt::LeftButton, {}, QPoint(30, int(combo->height() / 2)));
        QTRY_VERIFY(popup->property("visible").toBool());
        // The click opens the list without changing the text or the choice.
        QCOMPARE(combo->property("editText").toString(), QStringLiteral("alpha"));
        VERIFY_NO_WARNINGS(fixture);
    }

    // Typing into an editable box while its list is open edits the text;
    // Enter then takes the text as typed (the box's accepted signal, as with
    // the list closed) and no row, unless a row was highlighted after it.
    void editableComboTakesTypingWhileItsListIsOpen()
    {
        QmlViewFixture fixture;
        // The log takes both signals in the order they come, so the test can tell a typed text
        // accepted from a row chosen, which the final text alone would not always show.
        QQuickItem *root = fixture.show(R"(Item { EComboBox {
            objectName: "combo"; width: 200; editable: true; model: ["alpha", "beta"]
            property string log
            onActivated: index => log += "activated " + textAt(index) + ";"
            onAccepted: log += "accepted " + editText + ";"
        } })");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *combo = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("combo"));
        QObject *popup = combo->property("popup").value<QObject *>();
        auto *field = combo->property("contentItem").value<QQuickItem *>();
        QQuickWindow *window = fixture.window.get();
        const QPoint onText(30, int(combo->height() / 2));

        QTest::mouseClick(window, Qt::LeftButton, {}, onText);
        QTRY_VERIFY(popup->property("visible").toBool());
        // The typed letters replace the selected "alpha"; without the selection they would be
        // added to it.
        QMetaObject::invokeMethod(field, "selectAll");
        // The keys are sent to the window, which hands them to the item with the focus, so this
        // also shows that the field keeps the focus while the list is open.
        for (const char c : QByteArray("gamma"))
            QTest::keyClick(window, c);
        QVERIFY(popup->property("visible").toBool());
        QCOMPARE(combo->property("editText").toString(), QStringLiteral("gamma"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(combo->property("editText").toString(), QStringLiteral("gamma"));
        // The whole log is compared: one accepted signal and no activated one, as no row was
        // highlighted after the typing.
        QCOMPARE(combo->property("log").toString(), QStringLiteral("accepted gamma;"));

        // Emptied so that the second part sees only its own signals.
        combo->setProperty("log", QString());
        QTest::mouseClick(window, Qt::LeftButton, {}, onText);
        QTRY_VERIFY(popup->property("visible").toBool());
        QTest::keyClick(window, 'x');
        // Pressed after the typing, so the highlight is the newer wish and Enter takes the row
        // instead of the text.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!popup->property("visible").toBool());
        // Only the end of the log is fixed: the row's activation must come last, whatever was
        // logged before it.
        QVERIFY2(combo->property("log").toString().endsWith(QLatin1String("activated alpha;")),
                 qPrintable(combo->property("log").toString()));
        QCOMPARE(combo->property("editText").toString(), QStringLiteral("alpha"));
        VERIFY_NO_WARNINGS(fixture);
    }

    void everyControlLoads()
    {
        QmlViewFixture fixture;
        // One QML type that does not load makes the whole column fail, and root is then null, so
        // this covers every control named here.
        QQuickItem *root = fixture.show(R"(Column {
            EButton { text: "Save"; accent: true }
            ESlider { objectName: "slider"; value: 0.5; enabled: false }
            ERangeSlider { objectName: "range"; first.value: 0.2; second.value: 0.7; fillColor: "lime" }
            ECheckBox { text: "On"; checked: true }
            EComboBox { model: ["a"] }
            ETextField { objectName: "field"; placeholderText: "Name"; enabled: false }
        })");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *field = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("field"));
        QCOMPARE(colourOf(field), themeColour(fixture, "textPrimary")); // also when disabled
        QCOMPARE(colourOf(field, "placeholderTextColor"), themeColour(fixture, "textMuted"));
        auto *range = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("range"));
        // A range slider has two ends, each an object with its own value and handle, so the handle
        // is reached through first and not from the slider.
        QObject *first = range->property("first").value<QObject *>();
        auto *handle = first->property("handle").value<QQuickItem *>();
        QCOMPARE(handle->width(), 12.0);
        VERIFY_NO_WARNINGS(fixture);
    }

    // The marks a control draws beside its text grow with the interface
    // size as the text does: a larger size never gives a box smaller than
    // its text.
    void marksGrowWithTheInterfaceSize_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("75 %") << 0.75;
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
    }
    void marksGrowWithTheInterfaceSize()
    {
        QFETCH(double, scale);
        QmlViewFixture fixture;
        fixture.services.theme.setUiScale(scale);
        QQuickItem *root = fixture.show(R"(Column {
            ECheckBox { objectName: "box"; text: "On"; checked: true }
            ESlider { objectName: "slider"; value: 0.5 }
            ERangeSlider { objectName: "range"; first.value: 0.2; second.value: 0.7 }
            EComboBox { objectName: "combo"; model: ["a"] }
        })");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // Gives the item that a control keeps in the named property, or null when the control is
        // missing, which the check below reports before anything is measured.
        const auto markOf = [&](const char *name, const char *property) {
            auto *control = QmlViewFixture::find<QQuickItem>(root, QString::fromLatin1(name));
            return control ? control->property(property).value<QQuickItem *>() : nullptr;
        };
        QQuickItem *box = markOf("box", "indicator");
        QQuickItem *handle = markOf("slider", "handle");
        auto *range = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("range"));
        // Needs one step more than markOf can take, from the slider to its first end and from
        // there to the handle.
        auto *rangeHandle = range->property("first").value<QObject *>()->property("handle").value<QQuickItem *>();
        auto *combo = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("combo"));
        QVERIFY(box && handle && rangeHandle && combo);
        // Sizes are rounded to whole pixels after scaling: the 15 px box is 11, 15 and 23 px at
        // the three scales, and the 12 px handles are 9, 12 and 18 px.
        QCOMPARE(box->width(), double(qRound(15 * scale)));
        QCOMPARE(handle->width(), double(qRound(12 * scale)));
        QCOMPARE(rangeHandle->width(), double(qRound(12 * scale)));
        // A lower bound and not an exact width, since a long entry or a wide font may make the box
        // wider: at least 90, 120 and 180 px.
        QVERIFY(combo->implicitWidth() >= qRound(120 * scale));
        const int text = fixture.services.theme.property("fontBase").toInt();
        // Compared with the text size of the theme at this scale, so the box and the text cannot
        // drift apart if the sizes above are changed.
        QVERIFY2(box->height() >= text, qPrintable(QStringLiteral("a box of %1 px beside text of %2 px").arg(box->height()).arg(text)));
        VERIFY_NO_WARNINGS(fixture);
    }

    void scrollBarShowsOnlyWhileTheContentOverflows()
    {
        QmlViewFixture fixture;
        // The numbers sit on the edge of the rule: 5 rows of 20 px fill the 100 px exactly, which
        // is not yet an overflow.
        QQuickItem *root = fixture.show(R"(ListView {
            objectName: "list"
            height: 100
            model: 5
            delegate: Item { width: 10; height: 20 }
            ScrollBar.vertical: EScrollBar { objectName: "bar" }
        })", QSize(200, 100));
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *bar = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("bar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("overflowing").toBool(), false);
        QCOMPARE(bar->isVisible(), false);
        // A sixth row makes 120 px of content in 100 px. The model is changed on the list already
        // shown, so the bar has to follow and not only start out right.
        root->setProperty("model", 6);
        // The list lays out its new row later, so the content height and with it the bar change
        // after a moment.
        QTRY_VERIFY(bar->property("overflowing").toBool());
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->property("policy").toInt(), 2); // always on: drawn while idle
        VERIFY_NO_WARNINGS(fixture);
    }

    void partiallyCheckedBoxLooksUnchecked_data()
    {
        // The state is a piece of QML put into the source as it stands, so the box is created in
        // that state and not clicked into it.
        QTest::addColumn<QByteArray>("checkState");
        QTest::addColumn<bool>("marked");
        QTest::newRow("unchecked") << QByteArray("Qt.Unchecked") << false;
        // Expects the same as the unchecked row: only a full check gives the mark.
        QTest::newRow("partially checked") << QByteArray("Qt.PartiallyChecked") << false;
        QTest::newRow("checked") << QByteArray("Qt.Checked") << true;
    }

    void partiallyCheckedBoxLooksUnchecked()
    {
        QFETCH(QByteArray, checkState);
        QFETCH(bool, marked);
        QmlViewFixture fixture;
        QQuickItem *root = fixture.show(QByteArray("Item { ECheckBox { objectName: \"box\"; text: \"Log\"; tristate: true; checkState: ")
                                        + checkState + " } }");
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        auto *box = QmlViewFixture::find<QQuickItem>(root, QStringLiteral("box"));
        QObject *indicator = box->property("indicator").value<QObject *>();
        QCOMPARE(indicator->property("marked").toBool(), marked);
        // The colour is checked along with the mark, as the accent alone would make a partly
        // checked box look checked.
        QCOMPARE(colourOf(indicator), themeColour(fixture, marked ? "accent" : "surfaceBackground"));
        VERIFY_NO_WARNINGS(fixture);
    }
};

QTEST_MAIN(TestStyledControls)
#include "tst_styledcontrols.moc"
