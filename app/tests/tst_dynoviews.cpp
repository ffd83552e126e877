// The Dyno page offscreen over the real dyno controller: the graph's axis
// arithmetic, the run cards, the RPM range handles, the settings dialog and
// grabbed images of two runs in both themes.

#include "dyno/DynoController.h"

#include "DynoPulls.h"
#include "QmlViewFixture.h"

#include <QDir>
#include <QTest>

#include <cmath>

namespace {

// Calls a function of a QML object by name. Arguments and result travel as QVariant, the type QML
// gives untyped function parameters. If the call can't be made, the result stays an invalid
// QVariant, which reads as 0 or an empty text.
QVariant call(QObject *item, const char *method, const QVariantList &args)
{
    QVariant result;
    // Three slots, so `args` may hold at most three values. Slots left unfilled stay default
    // arguments, which invokeMethod takes as absent. Each filled slot points into `args` rather
    // than copying, so the list must live until the call returns.
    QGenericArgument a[3];
    for (qsizetype i = 0; i < args.size(); ++i)
        a[i] = Q_ARG(QVariant, args.at(i));
    QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2]);
    return result;
}

QVariantMap axisMap(double lo, double hi, double step)
{
    return {{"lo", lo}, {"hi", hi}, {"step", step}};
}

// Compares just the three keys the axis tests care about; further keys in `actual` are ignored.
// The small tolerance absorbs rounding in steps worked out with fractions, such as 0.5.
bool sameAxis(const QVariantMap &actual, const QVariantMap &expected)
{
    for (const char *key : {"lo", "hi", "step"}) {
        if (std::abs(actual.value(key).toDouble() - expected.value(key).toDouble()) > 1e-9)
            return false;
    }
    return true;
}

} // namespace

// The fixture and the folder belong to the test object, and QtTest runs the slots on that one
// object in declared order. The dyno controller's state therefore carries over from one test to
// the next, including the log that pageWithTwoRuns opens.
class DynoViewsTest : public QObject
{
    Q_OBJECT

private:
    QmlViewFixture fixture;
    QTemporaryDir dir;

    DynoController &dyno() { return *fixture.services.app.dyno(); }

    // Creates a new graph on each call, so properties one test sets don't reach another. Gives
    // null if the component can't be created as an item.
    QQuickItem *graph()
    {
        return qobject_cast<QQuickItem *>(fixture.create("DynoGraph {}"));
    }

private slots:
    // The rows fit a fifth of the span rounded up to 1, 2 or 5 times a power of ten: 8 / 5 = 1.6
    // gives 2, and 1.5 / 5 = 0.3 gives 0.5. A zero span still has to give a step above zero, or an
    // axis could not be divided by it.
    void niceSteps_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("step");
        QTest::newRow("500") << 500.0 << 100.0;
        QTest::newRow("8") << 8.0 << 2.0;
        QTest::newRow("1.5") << 1.5 << 0.5;
        QTest::newRow("zero") << 0.0 << 2e-10;
    }
    void niceSteps()
    {
        QFETCH(double, span);
        QFETCH(double, step);
        QQuickItem *item = graph();
        QVERIFY(item);
        // The tolerance is relative to the step. A fixed 1e-9 would accept 0 as the answer for the
        // 2e-10 row.
        QVERIFY(std::abs(call(item, "niceStep", {span}).toDouble() - step) < step * 1e-9);
    }

    void axes_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<QVariantMap>("axis");
        // A highest value that lies on a step still gets room above it: 400 with steps of 100 ends
        // at 500. Where lo equals hi, the value sits in the middle of a made-up span, 46 to 54
        // around 50, and an infinite bound falls back to 0 to 100.
        QTest::newRow("shared peaks") << 0.0 << 400.0 << axisMap(0, 500, 100);
        QTest::newRow("flat channel") << 50.0 << 50.0 << axisMap(46, 54, 2);
        QTest::newRow("no values") << 0.0 << 1.0 << axisMap(0, 1.5, 0.5);
        QTest::newRow("not finite") << 0.0 << qInf() << axisMap(0, 100, 20);
    }
    void axes()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(QVariantMap, axis);
        QQuickItem *item = graph();
        const QVariantMap actual = call(item, "axis", {lo, hi}).toMap();
        QVERIFY2(sameAxis(actual, axis), qPrintable(QVariant(actual).toString()));
    }

    void valuesAt_data()
    {
        QTest::addColumn<double>("rpm");
        QTest::addColumn<QVariant>("value");
        // The value is linear between neighbours: halfway from 100 at 3000 to 200 at 4000 is 150.
        // Past the last point nothing is extrapolated.
        QTest::newRow("between") << 3500.0 << QVariant(150.0);
        QTest::newRow("on a point") << 4000.0 << QVariant(200.0);
        QTest::newRow("beyond") << 6000.0 << QVariant();
        // 4500 lies between 200 and a point without a number. Taking the gap as 0 would give 100,
        // so the graph must answer with no value at all.
        QTest::newRow("missing value") << 4500.0 << QVariant();
    }
    void valuesAt()
    {
        QFETCH(double, rpm);
        QFETCH(QVariant, value);
        QQuickItem *item = graph();
        const QVariantList points{QVariantMap{{"rpm", 3000}, {"power", 100}}, QVariantMap{{"rpm", 4000}, {"power", 200}},
                                  QVariantMap{{"rpm", 5000}, {"power", QVariant()}}};
        const QVariant actual = call(item, "valueAt", {points, rpm, QStringLiteral("power")});
        // An invalid expectation stands for "no value". QML may answer that with null or
        // undefined, which arrive as a null and an invalid QVariant, so both pass.
        if (value.isValid())
            QCOMPARE(actual.toDouble(), value.toDouble());
        else
            QVERIFY(actual.isNull() || !actual.isValid());
    }

    void rpmAxis()
    {
        QQuickItem *item = graph();
        // Without runs the axis has a default range, so the empty graph can still draw its grid.
        QVERIFY(sameAxis(item->property("rpm").toMap(), axisMap(1000, 7000, 1000)));
        const QVariantList points{QVariantMap{{"rpm", 2500}, {"power", 1}}, QVariantMap{{"rpm", 6800}, {"power", 2}}};
        item->setProperty("runs", QVariantList{QVariantMap{{"visible", true}, {"points", points}}});
        // The points' range is widened outward to whole steps: 2500 goes down to 2000 and 6800 up
        // to 7000.
        QVERIFY(sameAxis(item->property("rpm").toMap(), axisMap(2000, 7000, 1000)));
        item->setProperty("rpmSpan", axisMap(3000, 3000, 500)); // no span: ignored
        QVERIFY(sameAxis(item->property("rpm").toMap(), axisMap(2000, 7000, 1000)));
    }

    void pageWithTwoRuns()
    {
        const QString path = dir.filePath(QStringLiteral("dyno-day.mlg"));
        writeStandardLog(path, pulls({180, 220}));
        QVERIFY(dyno().openLogSync(path));
        QQuickItem *view = fixture.show("DynoView {}", {1280, 800});
        QVERIFY(view);
        QVERIFY(fixture.nextFrame());
        QVERIFY(QmlViewFixture::findItem(view, QStringLiteral("dynoRun:1")));
        // Run names count from 0, so with two pulls in the log the absence of number 2 shows that
        // no third run was detected.
        QVERIFY(!QmlViewFixture::findItem(view, QStringLiteral("dynoRun:2")));
        QVERIFY(QmlViewFixture::findItem(view, QStringLiteral("dynoClear"))->isEnabled());
        QCOMPARE(call(view, "ordinal", {1}).toString(), QStringLiteral("1st"));
        QCOMPARE(call(view, "ordinal", {3}).toString(), QStringLiteral("3rd"));
        QCOMPARE(call(view, "ordinal", {0}).toString(), QStringLiteral("0th"));
        // Halves round upward, as JavaScript's Math.round does: -2.5 becomes -2, where rounding
        // away from zero would give -3.
        QCOMPARE(call(view, "whole", {-2.5}).toString(), QStringLiteral("-2"));

        // A handle pressed and released sends the range once.
        QSignalSpy runs(&dyno(), &DynoController::runsChanged);
        QQuickItem *range = QmlViewFixture::findItem(view, QStringLiteral("dynoRange:0"));
        QVERIFY(range);
        // `first` is the range slider's lower end, an object of its own that holds the handle
        // item. Going through it finds the handle wherever the style puts it.
        auto *handle = range->property("first").value<QObject *>()->property("handle").value<QQuickItem *>();
        QVERIFY(handle);
        const QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(fixture.window.get(), Qt::LeftButton, {}, at);
        QTest::mouseMove(fixture.window.get(), at + QPoint(40, 0));
        // The count must still be 0 while the button is down: the range reaches the controller at
        // the release, not with each move of the handle.
        QCOMPARE(runs.count(), 0);
        QTest::mouseRelease(fixture.window.get(), Qt::LeftButton, {}, at + QPoint(40, 0));
        QCOMPARE(runs.count(), 1);
        // Dragging 40 pixels to the right has to raise the lower bound above the run's lowest RPM,
        // which also shows that the right handle was taken.
        QVERIFY(dyno().runs().at(0).toMap().value("rangeLo").toDouble()
                > dyno().runs().at(0).toMap().value("rpmMin").toDouble());

        view->setProperty("selectedRpm", 5000);
        for (const char *theme : {"Dark", "Light"}) {
            fixture.services.theme.setThemeName(QString::fromLatin1(theme));
            // The frame after the theme change must be drawn before the grab. The images are saved
            // for looking at and compared with nothing, so this part fails only if drawing or
            // saving does.
            QVERIFY(fixture.nextFrame());
            const QImage image = fixture.window->grabWindow();
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dyno");
            QDir().mkpath(folder);
            QVERIFY(image.save(QStringLiteral("%1/two-runs-%2.png").arg(folder, QString::fromLatin1(theme).toLower())));
        }
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }

    // The car tab: every caption stands level with its field, and the note
    // below the last field keeps clear of it.
    void carTabCaptionsBesideTheirFields()
    {
        QQuickItem *view = fixture.show("DynoView {}", {1280, 800});
        QVERIFY(view);
        // A dialog is a popup, a QObject but no item, so it is looked up as a plain QObject under
        // the view.
        auto *dialog = QmlViewFixture::find<QObject>(view, QStringLiteral("dynoSettings"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        QVERIFY(fixture.nextFrame());
        QVERIFY(fixture.nextFrame());
        for (const char *theme : {"Dark", "Light"}) {
            fixture.services.theme.setThemeName(QString::fromLatin1(theme));
            QVERIFY(fixture.nextFrame());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dyno");
            QDir().mkpath(folder);
            QVERIFY(fixture.window->grabWindow().save(
                QStringLiteral("%1/settings-car-%2.png").arg(folder, QString::fromLatin1(theme).toLower())));
        }
        // Caption, field and note may have different parents. Their positions can be compared only
        // in the scene's coordinates.
        const auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // Searches from the window's root because an open popup's items hang in the window's
        // overlay, not under the view.
        const auto find = [this](const QString &name) {
            return QmlViewFixture::findItem(fixture.window->contentItem(), name);
        };
        // Overwritten in each round, so after the loop it holds the rectangle of the last key. The
        // note is checked against it, so the lowest field must stay last in the list.
        QRectF lastField;
        for (const char *key : {"weightLb", "occupantLb", "tireDiameterIn", "finalDrive", "gear1", "gear6",
                                "dragCoefficient", "frontalAreaSqFt"}) {
            QQuickItem *label = find(QStringLiteral("dynoSettingLabel:") + QLatin1String(key));
            QQuickItem *field = find(QStringLiteral("dynoSetting:") + QLatin1String(key));
            QVERIFY2(label && field, key);
            // Where the caption's text is drawn: a caption reads from its top.
            const double text = sceneRect(label).top() + label->property("topPadding").toDouble()
                                + label->property("contentHeight").toDouble() / 2;
            lastField = sceneRect(field);
            // A caption at 100 with a top padding of 6 and text 16 high has its middle at 114, so
            // the field's middle may lie from 112 to 116.
            QVERIFY2(std::abs(text - lastField.center().y()) <= 2.0,
                     qPrintable(QStringLiteral("%1: caption at %2, field at %3")
                                    .arg(QLatin1String(key)).arg(text).arg(lastField.center().y())));
        }
        QQuickItem *note = find(QStringLiteral("dynoCarNote"));
        QVERIFY(note && note->isVisible());
        QVERIFY2(sceneRect(note).top() >= lastField.bottom(),
                 qPrintable(QStringLiteral("note at %1, field ends at %2").arg(sceneRect(note).top()).arg(lastField.bottom())));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }

    // The dialog shows stored values and restores them after a refusal.
    void settingsDialog()
    {
        QQuickItem *view = fixture.show("DynoView {}", {1280, 800});
        QVERIFY(view);
        auto *dialog = QmlViewFixture::find<QObject>(view, QStringLiteral("dynoSettings"));
        QVERIFY(dialog);
        QMetaObject::invokeMethod(dialog, "open");
        QVERIFY(fixture.nextFrame());
        auto *weight = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("dynoSetting:weightLb"));
        QVERIFY(weight);
        QCOMPARE(weight->property("text").toString(), QStringLiteral("3000"));
        // Setting the text from code does not count as finished typing, so the signal is raised by
        // hand to make the field hand its text over.
        weight->setProperty("text", QStringLiteral("-5"));
        QMetaObject::invokeMethod(weight, "editingFinished");
        QCOMPARE(weight->property("text").toString(), QStringLiteral("3000"));
        QCOMPARE(dyno().status(), QStringLiteral("Car weight: -5 is out of range"));
        // A text that is no number gets the same message as a number outside the range.
        weight->setProperty("text", QStringLiteral("abc"));
        QMetaObject::invokeMethod(weight, "editingFinished");
        QCOMPARE(dyno().status(), QStringLiteral("Car weight: abc is out of range"));
        auto *gear6 = QmlViewFixture::findItem(fixture.window->contentItem(), QStringLiteral("dynoSetting:gear6"));
        gear6->setProperty("text", QString());
        QMetaObject::invokeMethod(gear6, "editingFinished");
        QCOMPARE(gear6->property("text").toString(), QStringLiteral("0.000"));
        dyno().setSetting(QStringLiteral("metric"), true);
        // 3000 lb × 0.45359 is 1360.8 kg, shown as 1361. The open field has to follow the switch
        // of units without the dialog being reopened.
        QCOMPARE(weight->property("text").toString(), QStringLiteral("1361"));
        dyno().setSetting(QStringLiteral("metric"), false);
        dialog->setProperty("settingsTab", 1);
        QVERIFY(fixture.nextFrame());
        const QImage image = fixture.window->grabWindow();
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/dyno");
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QStringLiteral("/settings-correction.png")));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join('\n')));
    }
};

// The application object is made before the test object. That order matters here, as the fixture
// is a member and is built along with the test object.
QTEST_MAIN(DynoViewsTest)
#include "tst_dynoviews.moc"
