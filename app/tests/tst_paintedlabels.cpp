// The labels painted on canvases (the datalog's plot, the dyno's graph, the
// curve editor's graph), the project explorer's rows and the status bar in
// the main window of 1280 x 800 at 75, 100 and 150 %: each follows the
// interface size as the other texts do and is unchanged at 100 %; the
// labels of an axis thin out rather than meet, and none is cut at the
// canvas's edge. Grabs of each size, dark and light, go under the build
// folder. VL_DEFINITION names another definition by an absolute path.

#include "QmlViewFixture.h"

#include "appcontroller/AppController.h"
#include "editors/CurveEditorController.h"
#include "startup/ThemeController.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>

#include <cmath>

namespace {

const QString kDemonstration = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");

// The definition VL_DEFINITION names by an absolute path, else the
// program's demonstration definition.
QString definitionUnderTest()
{
    const QString given = qEnvironmentVariable("VL_DEFINITION");
    return given.isEmpty() ? kDemonstration : given;
}

// The pixel size of a text of `base` px at 100 %, as the theme rounds it.
int scaled(int base, double size)
{
    return int(std::lround(base * size));
}

struct Shell {
    explicit Shell(QSize size = {1280, 800}) : windowSize(size) {}
    ~Shell()
    {
        fixture.services.theme.setUiScale(1.0);
        fixture.services.app.closeProject();
        settle();
    }

    bool open(const QByteArray &qml = "MainView { }")
    {
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!fixture.services.app.createProject(QStringLiteral("Labels"), folder, QString(), definitionUnderTest(),
                                                {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        fixture.services.app.setWorkOffline(true);
        view = fixture.show(qml, windowSize);
        return view && settle();
    }

    bool settle()
    {
        for (int i = 0; i < 3; ++i) {
            if (!fixture.nextFrame())
                return false;
        }
        return true;
    }

    QQuickItem *item(const QString &name) const
    {
        return QmlViewFixture::findItem(fixture.window->contentItem(), name);
    }

    // Grabs the window in both themes under the build folder.
    void grab(const QString &name, double size)
    {
        const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/painted-labels");
        QDir().mkpath(folder);
        for (const QString &theme : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
            fixture.services.theme.setThemeName(theme);
            settle();
            fixture.window->grabWindow().save(
                QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(name).arg(qRound(size * 100)).arg(theme)));
        }
    }

    QString warnings() const { return fixture.warnings.join(QLatin1Char('\n')); }

    QSize windowSize;
    QmlViewFixture fixture;
    QQuickItem *view = nullptr;
};

void addSizes()
{
    QTest::addColumn<double>("size");
    QTest::newRow("75 %") << 0.75;
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("150 %") << 1.5;
}

// The labels (left edge, width) in order meet nowhere and lie within 0 … width.
QString labelsApartWithin(const QList<std::pair<double, double>> &labels, double width)
{
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const auto [left, extent] = labels.at(i);
        if (left < -0.01 || left + extent > width + 0.01)
            return QStringLiteral("label %1 at %2 … %3 is cut in %4 px").arg(i).arg(left).arg(left + extent).arg(width);
        if (i > 0 && labels.at(i - 1).first + labels.at(i - 1).second > left)
            return QStringLiteral("labels %1 and %2 meet").arg(i - 1).arg(i);
    }
    return {};
}

} // namespace

class PaintedLabelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    // The datalog's plot: its labels' size and font, the room above and
    // below the plot for them, and the times under the grid apart and whole.
    void datalogLabels_data() { addSizes(); }
    void datalogLabels()
    {
        QFETCH(double, size);
        Shell shell;
        QVERIFY(shell.open());
        shell.fixture.services.theme.setUiScale(size);
        shell.fixture.services.app.showView(QStringLiteral("datalog"));
        QVERIFY(shell.settle());
        shell.grab(QStringLiteral("datalog"), size);
        QQuickItem *graph = shell.item(QStringLiteral("datalogGraph:0"));
        QQuickItem *plot = shell.item(QStringLiteral("datalogPlot:0"));
        QVERIFY(graph && plot);
        QCOMPARE(graph->property("labelPixelSize").toInt(), scaled(11, size));
        QCOMPARE(graph->property("labelFont").toString(), QStringLiteral("%1px sans-serif").arg(scaled(11, size)));
        // The room above and below the plot grows as its labels do.
        const QVariantMap area = plot->property("area").toMap();
        const double labels = scaled(11, size) / 11.0;
        QCOMPARE(area.value(QStringLiteral("top")).toInt(), int(std::lround(20 * labels)));
        QCOMPARE(plot->height() - area.value(QStringLiteral("bottom")).toDouble(), double(std::lround(36 * labels)));
        QList<std::pair<double, double>> shown;
        for (int n = 0; n <= 4; ++n) {
            QQuickItem *time = shell.item(QStringLiteral("datalogTime:0:%1").arg(n));
            QVERIFY(time);
            QCOMPARE(time->property("font").value<QFont>().pixelSize(), scaled(11, size));
            if (time->isVisible()) {
                shown << std::pair{time->x(), time->property("textWidth").toDouble()};
                QVERIFY2(time->y() + time->height() <= plot->height() + 0.5, qPrintable(QString::number(n)));
            }
        }
        QVERIFY(shown.size() >= 2);
        const QString apart = labelsApartWithin(shown, plot->width());
        QVERIFY2(apart.isEmpty(), qPrintable(apart));
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The dyno's graph: the font it paints its labels in.
    void dynoLabels_data() { addSizes(); }
    void dynoLabels()
    {
        QFETCH(double, size);
        Shell shell;
        QVERIFY(shell.open());
        shell.fixture.services.theme.setUiScale(size);
        shell.fixture.services.app.showView(QStringLiteral("dyno"));
        QVERIFY(shell.settle());
        shell.grab(QStringLiteral("dyno"), size);
        QQuickItem *canvas = shell.item(QStringLiteral("dynoCanvas"));
        QVERIFY(canvas);
        QCOMPARE(canvas->property("labelPixelSize").toInt(), scaled(11, size));
        QCOMPARE(canvas->property("labelFont").toString(), QStringLiteral("%1px sans-serif").arg(scaled(11, size)));
        QCOMPARE(canvas->property("valueFont").toString(), QStringLiteral("500 %1px sans-serif").arg(scaled(11, size)));
        // The values of each axis stand in one column beside the frame, a
        // line apart at least, within the canvas.
        const QVariantMap axes = shell.item(QStringLiteral("dynoCanvas"))->parentItem()->property("axes").toMap();
        const double line = scaled(11, size);
        for (const bool left : {true, false}) {
            QVariant labels;
            QVERIFY(QMetaObject::invokeMethod(canvas, "axisLabels", Q_RETURN_ARG(QVariant, labels),
                                              Q_ARG(QVariant, axes.value(left ? "left" : "right")), Q_ARG(QVariant, left)));
            const QVariantList list = labels.toList();
            QVERIFY(list.size() >= 2);
            const double column = list.first().toMap().value("x").toDouble();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QVariantMap label = list.at(i).toMap();
                QCOMPARE(label.value("x").toDouble(), column);
                const double y = label.value("y").toDouble();
                QVERIFY2(y >= line && y <= canvas->height(), qPrintable(label.value("text").toString()));
                if (i > 0)
                    QVERIFY2(list.at(i - 1).toMap().value("y").toDouble() - y >= line, qPrintable(label.value("text").toString()));
            }
        }
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The curve editor's graph, at the window's size and in a small box:
    // the ticks' font, and the x ticks' labels apart and whole.
    void curveLabels_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QSize>("box");
        for (const double size : {0.75, 1.0, 1.5}) {
            QTest::addRow("%d %% in 1280 x 800", qRound(size * 100)) << size << QSize(1280, 800);
            QTest::addRow("%d %% in 420 x 300", qRound(size * 100)) << size << QSize(420, 300);
        }
    }
    void curveLabels()
    {
        QFETCH(double, size);
        QFETCH(QSize, box);
        Shell shell(box);
        QVERIFY(shell.open("Item { }"));
        const QStringList curves = shell.fixture.services.app.curveIds();
        QVERIFY(!curves.isEmpty());
        QVERIFY(shell.fixture.services.app.curveEditor()->load(curves.first()));
        shell.fixture.services.theme.setUiScale(size);
        shell.view = shell.fixture.show("CurveEditorView { }", box);
        QVERIFY(shell.view && shell.settle());
        shell.grab(QStringLiteral("curve-%1").arg(box.width()), size);
        QQuickItem *graph = shell.item(QStringLiteral("curveGraph"));
        QVERIFY(graph);
        QCOMPARE(graph->property("tickPixelSize").toInt(), scaled(9, size));
        QCOMPARE(graph->property("tickFont").toString(), QStringLiteral("%1px monospace").arg(scaled(9, size)));
        QCOMPARE(graph->property("legendPixelSize").toInt(), scaled(11, size));
        QVariant labels;
        QVERIFY(QMetaObject::invokeMethod(graph, "xTickLabels", Q_RETURN_ARG(QVariant, labels)));
        QList<std::pair<double, double>> shown;
        for (const QVariant &entry : labels.toList()) {
            const QVariantMap label = entry.toMap();
            const double width = label.value(QStringLiteral("width")).toDouble();
            shown << std::pair{label.value(QStringLiteral("x")).toDouble() - width / 2, width};
        }
        QVERIFY(!shown.isEmpty());
        const QString apart = labelsApartWithin(shown, graph->width());
        QVERIFY2(apart.isEmpty(), qPrintable(apart));
        QVERIFY(graph->property("yLabelWidth").toDouble() + 4 <= graph->property("pads").toMap().value("left").toDouble());
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }

    // The explorer's rows and the status bar grow with their texts; the
    // status line's whole text is read under the pointer where it is cut.
    void explorerAndStatusBar_data() { addSizes(); }
    void explorerAndStatusBar()
    {
        QFETCH(double, size);
        Shell shell;
        QVERIFY(shell.open());
        shell.fixture.services.theme.setUiScale(size);
        QVERIFY(shell.settle());
        shell.grab(QStringLiteral("explorer-status"), size);
        QList<QQuickItem *> rows;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName().startsWith(QStringLiteral("explorerRow:")) && item->isVisible())
                rows << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(shell.fixture.window->contentItem());
        QVERIFY(!rows.isEmpty());
        for (QQuickItem *row : std::as_const(rows)) {
            QCOMPARE(row->height(), double(scaled(22, size)));
            QQuickItem *name = QmlViewFixture::findItem(row, QStringLiteral("explorerRowName"));
            QVERIFY(name);
            QCOMPARE(name->property("font").value<QFont>().pixelSize(), scaled(12, size));
            QVERIFY2(name->property("implicitHeight").toDouble() <= row->height(), qPrintable(row->objectName()));
        }
        QQuickItem *status = shell.item(QStringLiteral("statusLine"));
        QVERIFY(status);
        QCOMPARE(status->property("font").value<QFont>().pixelSize(), scaled(11, size));
        QQuickItem *bar = status->parentItem()->parentItem();
        QCOMPARE(bar->height(), double(scaled(22, size)));
        QVERIFY(status->property("implicitHeight").toDouble() <= bar->height());

        const QString whole = QStringLiteral("A status of many words ").repeated(12).trimmed();
        shell.fixture.services.app.setStatusMessage(whole);
        QVERIFY(shell.settle());
        QVERIFY(status->property("truncated").toBool());
        QTest::mouseMove(shell.fixture.window.get(), status->mapToScene(QPointF(20, status->height() / 2)).toPoint());
        auto *tip = shell.fixture.engine.property("_q_QQuickToolTip").value<QObject *>();
        QTRY_VERIFY(tip && tip->property("visible").toBool());
        QCOMPARE(tip->property("text").toString(), whole);
        QVERIFY2(shell.fixture.warnings.isEmpty(), qPrintable(shell.warnings()));
    }
};

QTEST_MAIN(PaintedLabelsTest)
#include "tst_paintedlabels.moc"
