// The start pages' frame and controls offscreen: the regular and compact
// layouts, the step list, the logo plate of the light theme, sizes that
// follow the interface scale, and the card button's sizes and colours.

#include "QmlViewFixture.h"

#include <QFontMetricsF>

// Loads short QML snippets through a fresh QmlViewFixture per test and compares properties of
// items, found by object name, with fixed numbers or the theme's own colours. Scale and theme name
// are set on fixture.services.theme before show(), so the items are built with them. A null result
// from show() ends the test with the collected warnings as its message. Many tests also require at
// the end that no warnings were collected, which catches QML errors that leave the checked values
// intact.
class StartupFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutFollowsThePageSize_data();
    void layoutFollowsThePageSize();
    void emptyTextsTakeNoRoom();
    void descriptionYieldsToStepsWhenCompact_data();
    void descriptionYieldsToStepsWhenCompact();
    void stepMarks_data();
    void stepMarks();
    void logoReadsOnEveryTheme_data();
    void logoReadsOnEveryTheme();
    void textSizesFollowTheScale();
    void buttonSizes();
    void disabledPrimaryButtonKeepsTheAccentBorder();
    void longButtonLabelTakesTwoLinesAndAnEllipsis();
    void fieldIsTallAndMarksFocus();
};

namespace {

QString failures(const QmlViewFixture &fixture)
{
    return fixture.warnings.join(QLatin1Char('\n'));
}

// Gives null when no item has the name; the logo test relies on that to show that an item is
// absent.
QQuickItem *item(QQuickItem *root, const QString &name)
{
    return QmlViewFixture::findItem(root, name);
}

} // namespace

void StartupFrameTest::layoutFollowsThePageSize_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<int>("headingSize");

    // One pixel under 1100 wide is already compact: the margin is 24 and the frame 1099 - 48 =
    // 1051.
    QTest::newRow("narrow by one pixel") << QSize(1099, 800) << true << 24 << 1051 << 235 << 32;
    QTest::newRow("regular at the edge") << QSize(1100, 650) << false << 32 << 1036 << 300 << 42;
    // Height alone can make the page compact: 649 is under the 650 limit although the width is
    // ample, and the frame is 1400 - 48 = 1352.
    QTest::newRow("low by one pixel") << QSize(1400, 649) << true << 24 << 1352 << 235 << 32;
    // The page leaves 2000 - 64 = 1936, but the frame stops at 1600 and keeps its left edge at the
    // margin.
    QTest::newRow("wide page, frame not centred") << QSize(2000, 900) << false << 32 << 1600 << 300 << 42;
}

void StartupFrameTest::layoutFollowsThePageSize()
{
    QFETCH(QSize, page);
    QFETCH(bool, compact);
    QFETCH(int, margin);
    QFETCH(int, frameWidth);
    QFETCH(int, columnWidth);
    QFETCH(int, headingSize);
    QmlViewFixture fixture;
    QQuickItem *frame = fixture.show("StartupFrame {}", page);
    QVERIFY2(frame, qPrintable(failures(fixture)));

    QCOMPARE(frame->property("compact").toBool(), compact);
    QCOMPARE(frame->property("pageMargin").toInt(), margin);
    QQuickItem *body = item(frame, "startupFrameBody");
    QCOMPARE(body->position(), QPointF(margin, margin));
    QCOMPARE(body->width(), frameWidth);
    QCOMPARE(body->height(), page.height() - 2 * margin);
    QCOMPARE(item(frame, "startupColumn")->width(), columnWidth);
    QCOMPARE(item(frame, "startupLogo")->width(), columnWidth);
    QCOMPARE(item(frame, "startupHeading")->property("font").value<QFont>().pixelSize(), headingSize);
    QQuickItem *panel = item(frame, "startupPanel");
    // Mapped into the body because the panel's own x counts from its direct parent. The gap is 24
    // or 40, so the panel starts at 235 + 24 = 259 or 300 + 40 = 340.
    QCOMPARE(panel->mapToItem(body, QPointF(0, 0)).x(), columnWidth + (compact ? 24 : 40));
    // The panel's right edge meets the frame's, so it takes all the width that the column and the
    // gap leave.
    QCOMPARE(panel->mapToItem(body, QPointF(panel->width(), 0)).x(), frameWidth);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void StartupFrameTest::emptyTextsTakeNoRoom()
{
    QmlViewFixture fixture;
    QQuickItem *frame = fixture.show("StartupFrame { heading: \"Only a heading\" }", {1280, 800});
    QVERIFY2(frame, qPrintable(failures(fixture)));
    // These items exist even without text and are merely hidden, so the lookup succeeds and
    // visibility is what counts.
    for (const QString &name : {QStringLiteral("startupEyebrow"), QStringLiteral("startupDescription"),
                               QStringLiteral("startupNote"), QStringLiteral("startupSteps")})
        QVERIFY2(!item(frame, name)->isVisible(), qPrintable(name));
    // Zero shows that the hidden eyebrow above leaves neither height nor spacing behind.
    QCOMPARE(item(frame, "startupHeading")->y(), 0);

    frame->setProperty("eyebrow", QStringLiteral("Step one"));
    // Retried because the heading may move only when the layout is next updated, not at the moment
    // the property is set.
    QTRY_VERIFY(item(frame, "startupHeading")->y() > 0);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void StartupFrameTest::descriptionYieldsToStepsWhenCompact_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<bool>("withSteps");
    QTest::addColumn<bool>("shown");

    QTest::newRow("compact with steps") << QSize(1000, 800) << true << false;
    // With no steps to make room for, the description stays even on a compact page.
    QTest::newRow("compact without steps") << QSize(1000, 800) << false << true;
    QTest::newRow("regular with steps") << QSize(1280, 800) << true << true;
}

void StartupFrameTest::descriptionYieldsToStepsWhenCompact()
{
    QFETCH(QSize, page);
    QFETCH(bool, withSteps);
    QFETCH(bool, shown);
    QmlViewFixture fixture;
    const QByteArray steps = withSteps ? "steps: [\"One\", \"Two\"]" : "";
    QQuickItem *frame = fixture.show("StartupFrame { description: \"What this page does\"; " + steps + " }", page);
    QVERIFY2(frame, qPrintable(failures(fixture)));
    QCOMPARE(item(frame, "startupDescription")->isVisible(), shown);
}

void StartupFrameTest::stepMarks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("marks");

    // The current step counts from zero: with 2, indexes 0 and 1 are ticked and index 2 shows 03.
    QTest::newRow("third of four") << 4 << 2 << QStringList{"✓", "✓", "03", "04"};
    // A current step past the end is allowed: each index is below 5, so all are ticked and no
    // circle is filled.
    QTest::newRow("beyond the last") << 3 << 5 << QStringList{"✓", "✓", "✓"};
    // Padding goes to two digits and no further: index 8 gives 09 and index 9 gives 10.
    QTest::newRow("ten steps, two digits")
        << 10 << 0 << QStringList{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
}

void StartupFrameTest::stepMarks()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QStringList, marks);
    QmlViewFixture fixture;
    QQuickItem *frame = fixture.show("StartupFrame {}", {1280, 800});
    QVERIFY2(frame, qPrintable(failures(fixture)));
    QStringList steps;
    for (int i = 0; i < count; ++i)
        steps << QStringLiteral("Step %1").arg(i);
    // Set after the frame is shown, so the step list has to follow changes and not just its
    // initial values.
    frame->setProperty("steps", steps);
    frame->setProperty("currentStep", current);
    ThemeController &theme = fixture.services.theme;

    QStringList shown;
    for (int i = 0; i < count; ++i) {
        QQuickItem *step = item(frame, QStringLiteral("startupStep:%1").arg(i));
        QVERIFY(step);
        QQuickItem *mark = item(step, "stepMark");
        QVERIFY(mark);
        shown << mark->property("text").toString();
        // The circle is the mark's visual parent; its border is a grouped property, reached as an
        // object of its own.
        QObject *circle = mark->parentItem();
        const QColor fill = circle->property("color").value<QColor>();
        const QColor border = circle->property("border").value<QObject *>()->property("color").value<QColor>();
        // Only the current step is filled with the accent. Finished steps share the card fill with
        // later ones and differ from them by border and mark colour.
        QCOMPARE(fill, i == current ? theme.accent() : theme.cardBackground());
        QCOMPARE(border, i <= current ? theme.accent() : theme.border());
        QCOMPARE(mark->property("color").value<QColor>(),
                 i == current ? QColor(Qt::white) : i < current ? theme.accent() : theme.textSecondary());
    }
    QCOMPARE(shown, marks);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void StartupFrameTest::logoReadsOnEveryTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("plate");

    QTest::newRow("Light") << "Light" << true;
    QTest::newRow("Dark") << "Dark" << false;
    QTest::newRow("DarkOrange") << "DarkOrange" << false;
}

void StartupFrameTest::logoReadsOnEveryTheme()
{
    QFETCH(QString, theme);
    QFETCH(bool, plate);
    QmlViewFixture fixture;
    fixture.services.theme.setThemeName(theme);
    QQuickItem *frame = fixture.show("StartupFrame {}", {1280, 800});
    QVERIFY2(frame, qPrintable(failures(fixture)));
    QQuickItem *logo = item(frame, "startupLogo");
    // The image may still be loading when show() returns, so its status is awaited before the logo
    // is measured.
    QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
    // The page is regular, so the logo is 300 wide and its height follows the ratio 214 to 1147,
    // about 55.97. Writing 300.0 avoids an integer division that would give 55.
    QCOMPARE(logo->height(), 300.0 * 214 / 1147);
    // In Light the mark stands beside the word in the theme's text colour,
    // with no dark plate behind it; the dark themes draw the whole logo.
    QCOMPARE(item(frame, "startupLogoLight")->isVisible(), plate);
    // The whole logo is made transparent in Light, not hidden, and the height check above holds
    // for it there too.
    QCOMPARE(logo->opacity(), plate ? 0.0 : 1.0);
    QVERIFY(!item(frame, "startupLogoPlate"));
    if (plate) {
        QCOMPARE(item(frame, "startupLogoWord")->property("color").value<QColor>(),
                 fixture.services.theme.property("textPrimary").value<QColor>());
        // The word has to leave room for the mark beside it: under 225 of the 300 pixels.
        QVERIFY(item(frame, "startupLogoWord")->width() < logo->width() * 0.75);
    }
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void StartupFrameTest::textSizesFollowTheScale()
{
    QmlViewFixture fixture;
    fixture.services.theme.setUiScale(1.5);
    // This page is large enough for the regular layout, so the heading starts from 42 and not from
    // the compact 32.
    QQuickItem *frame = fixture.show(
        "StartupFrame { description: \"About\"; note: \"Small print\"; steps: [\"One\"] }", {1400, 900});
    QVERIFY2(frame, qPrintable(failures(fixture)));
    const auto size = [&](const char *name) { return item(frame, name)->property("font").value<QFont>().pixelSize(); };
    // At a scale of 1.5 the heading and the note grow by 1.2 only, while the description takes the
    // full factor; a fully scaled heading would be 63.
    QCOMPARE(size("startupHeading"), 50);     // 42 × 1.2, cut
    QCOMPARE(size("startupDescription"), 21); // 14 × 1.5
    QCOMPARE(size("startupNote"), 14);        // 12 × 1.2, cut
}

void StartupFrameTest::buttonSizes()
{
    QmlViewFixture fixture;
    fixture.services.theme.setUiScale(1.25);
    QQuickItem *row = fixture.show(R"(Row {
        StartupButton { objectName: "plain"; text: "Continue" }
        StartupButton { objectName: "detailed"; text: "Create"; detail: "From the ECU definition" }
    })");
    QVERIFY2(row, qPrintable(failures(fixture)));
    QQuickItem *plain = item(row, "plain");
    QCOMPARE(plain->implicitHeight(), 42);
    QCOMPARE(plain->property("font").value<QFont>().pixelSize(), 18); // 14 × 1.25 = 17.5, halves up
    // Measured with the button's own font, so the expected width holds whichever font the machine
    // supplies.
    const QFontMetricsF metrics(plain->property("font").value<QFont>());
    // The label's advance plus 40 for both sides together; the tolerance of one pixel absorbs
    // rounding.
    QVERIFY(qAbs(plain->implicitWidth() - (metrics.horizontalAdvance(QStringLiteral("Continue")) + 40)) < 1);
    // A lower bound, since the height of two lines of text can vary with the font.
    QVERIFY(item(row, "detailed")->implicitHeight() >= 72);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

void StartupFrameTest::disabledPrimaryButtonKeepsTheAccentBorder()
{
    QmlViewFixture fixture;
    QQuickItem *button = fixture.show("StartupButton { text: \"Continue\"; primary: true; enabled: false }");
    QVERIFY2(button, qPrintable(failures(fixture)));
    auto *background = button->property("background").value<QQuickItem *>();
    const ThemeController &theme = fixture.services.theme;
    // Retried to let the fill settle on its final colour; the border and the label are then read
    // once.
    QTRY_COMPARE(background->property("color").value<QColor>(), theme.surfaceBackground());
    QCOMPARE(background->property("border").value<QObject *>()->property("color").value<QColor>(), theme.accent());
    QCOMPARE(item(button, "startupButtonLabel")->property("color").value<QColor>(), theme.textMuted());
}

void StartupFrameTest::longButtonLabelTakesTwoLinesAndAnEllipsis()
{
    QmlViewFixture fixture;
    QQuickItem *page = fixture.show(
        "Item { StartupButton { width: 160; text: \"A label far too long to fit on two lines of a narrow card button\" } }");
    QVERIFY2(page, qPrintable(failures(fixture)));
    QQuickItem *label = item(page, "startupButtonLabel");
    // Both checks are needed: two lines alone would also fit a label that just fills them, while
    // truncation shows that text was cut off.
    QCOMPARE(label->property("lineCount").toInt(), 2);
    QVERIFY(label->property("truncated").toBool());
}

void StartupFrameTest::fieldIsTallAndMarksFocus()
{
    QmlViewFixture fixture;
    fixture.services.theme.setUiScale(1.25);
    QQuickItem *page = fixture.show(R"(Column { StartupField { objectName: "field" } })");
    QVERIFY2(page, qPrintable(failures(fixture)));
    QQuickItem *field = item(page, "field");
    QCOMPARE(field->height(), 44);
    QCOMPARE(field->property("leftPadding").toDouble(), 12);
    QCOMPARE(field->property("font").value<QFont>().pixelSize(), 18);
    // Kept across the focus change, so the same border object is read before and after.
    QObject *border = field->property("background").value<QQuickItem *>()->property("border").value<QObject *>();
    const ThemeController &theme = fixture.services.theme;
    // Checked before focus is given, so a field that took focus on loading would fail here.
    QCOMPARE(border->property("color").value<QColor>(), theme.borderLight());
    QCOMPARE(border->property("width").toInt(), 1);

    field->forceActiveFocus();
    // Read without a retry: colour and width have to change as soon as the field has focus.
    QCOMPARE(border->property("color").value<QColor>(), theme.accent());
    QCOMPARE(border->property("width").toInt(), 2);
    QVERIFY2(fixture.warnings.isEmpty(), qPrintable(failures(fixture)));
}

// Quick items and font metrics need a GUI application, so the guiless main would not do here.
QTEST_MAIN(StartupFrameTest)
#include "tst_startupframe.moc"
