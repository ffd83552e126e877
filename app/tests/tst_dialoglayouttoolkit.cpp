// The dialog-layout scenario's helpers on small views: the pop-out window
// found by name (the first of two, none without a resize), samples handed to
// a graph's script function and its history read back, and list properties
// that hold script arrays.

#include "selftest/DialogLayoutToolkit.h"

#include "QmlViewFixture.h"

namespace {

// A graph stand-in with the script surface the helpers use.
constexpr char kGraph[] = R"(
Item {
    property var samples: []
    property var lines: [{ "max": 8000, "units": "RPM" }, { "min": -2000, "autoMin": true }]
    function appendSample(time, values) { samples.push({ "time": time, "values": values }) }
    function history() { return samples }
}
)";

constexpr char kPlain[] = "Item { property int count: 3 }";

} // namespace

class TestDialogLayoutToolkit : public QObject
{
    Q_OBJECT

private slots:
    void samplesReachTheGraphAndComeBack()
    {
        QObject *graph = m_fixture.create(kGraph);
        QVERIFY(graph);
        QVERIFY(appendGraphSample(graph, 65, 3000, -2500.5));
        QVERIFY(appendGraphSample(graph, 130, 3100, 0));
        const QVariantList history = graphHistory(graph);
        QCOMPARE(history.size(), 2);
        const QVariantMap first = history.at(0).toMap();
        QCOMPARE(first.value(QStringLiteral("time")).toDouble(), 65.0);
        const QVariantList values = first.value(QStringLiteral("values")).toList();
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.at(0).toDouble(), 3000.0);
        QCOMPARE(values.at(1).toDouble(), -2500.5);
        QCOMPARE(values.at(2).toInt(), 1);
    }

    void anItemWithoutTheGraphFunctionsGivesNothing()
    {
        QObject *plain = m_fixture.create(kPlain);
        QVERIFY(plain);
        QVERIFY(!appendGraphSample(plain, 0, 1, 2));
        QVERIFY(graphHistory(plain).isEmpty());
        QVERIFY(!appendGraphSample(nullptr, 0, 1, 2));
        QVERIFY(graphHistory(nullptr).isEmpty());
        QVERIFY(listProperty(plain, "count").isEmpty());
    }

    void scriptArraysReadAsListsOfMaps()
    {
        QObject *graph = m_fixture.create(kGraph);
        const QVariantList lines = listProperty(graph, "lines");
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("max")).toDouble(), 8000.0);
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("units")).toString(), QStringLiteral("RPM"));
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("min")).toDouble(), -2000.0);
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("autoMin")).toBool(), true);
        QVERIFY(listProperty(graph, "noSuchProperty").isEmpty());
    }

    // Of two windows with the pop-out's name the first is taken and sized;
    // a name without a window gives none and resizes nothing.
    void theFirstPopoutOfTheNameIsOpened()
    {
        AppController &app = m_fixture.services.app;
        QQuickWindow first;
        QQuickWindow second;
        first.setObjectName(QStringLiteral("tuningPopout:layoutDialog"));
        second.setObjectName(QStringLiteral("tuningPopout:layoutDialog"));
        first.resize(300, 200);
        second.resize(300, 200);
        QCOMPARE(openLayoutPopout(app, QStringLiteral("layoutDialog")), &first);
        QCOMPARE(first.size(), QSize(1100, 850));
        QCOMPARE(second.size(), QSize(300, 200));

        QCOMPARE(openLayoutPopout(app, QStringLiteral("otherDialog")), nullptr);
        QCOMPARE(second.size(), QSize(300, 200));
    }

    void editorViewsAreFoundInTheirWindow()
    {
        QQuickItem *root = m_fixture.show(R"(
Item {
    Item { objectName: "curveEditorView"; width: 10; height: 10 }
    Item { objectName: "tableEditorView"; visible: false }
}
)");
        QVERIFY(root);
        QVERIFY(findCurveEditorView(m_fixture.window.get()));
        QVERIFY(!findTableEditorView(m_fixture.window.get()));
        QVERIFY(!findCurveEditorView(nullptr));
    }

    void cleanupTestCase() { QVERIFY2(m_fixture.warnings.isEmpty(), qPrintable(m_fixture.warnings.join('\n'))); }

private:
    QmlViewFixture m_fixture;
};

QTEST_MAIN(TestDialogLayoutToolkit)
#include "tst_dialoglayouttoolkit.moc"
