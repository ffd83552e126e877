// The widget model keyed by id: every change of the widget list arrives as
// row insertions, removals, moves and updates of the changed rows only,
// never as a reset, so the rows (and the items made for them) of untouched
// widgets live on.

#include "dashboard/DashboardWidgetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// "a:1" is widget a with x = 1; a bare "a" has x = 0.
QVariantList widgets(const QString &spec)
{
    QVariantList list;
    for (const QString &entry : spec.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':');
        list << QVariantMap{{"id", parts.at(0)}, {"x", parts.value(1, "0").toInt()}};
    }
    return list;
}

QString rows(const DashboardWidgetModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QVariantMap data = model.index(i).data(DashboardWidgetModel::WidgetDataRole).toMap();
        out << data.value("id").toString() + (data.value("x").toInt() ? ":" + data.value("x").toString() : QString());
    }
    return out.join(u' ');
}

// A widget source as the dashboard controller is one.
class Source : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList widgets MEMBER list NOTIFY widgetsChanged)
public:
    QVariantList list;
signals:
    void widgetsChanged();
};

} // namespace

class DashboardWidgetModelTest : public QObject
{
    Q_OBJECT

private slots:
    void sync_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::newRow("nothing changes") << "a b c" << "a b c" << 0 << 0 << 0 << 0;
        QTest::newRow("one moves on the page") << "a b c" << "a b:30 c" << 0 << 0 << 0 << 1;
        QTest::newRow("append") << "a b" << "a b c" << 1 << 0 << 0 << 0;
        QTest::newRow("remove middle") << "a b c" << "a c" << 0 << 1 << 0 << 0;
        QTest::newRow("bring to front") << "a b c" << "b c a" << 0 << 0 << 2 << 0;
        QTest::newRow("send to back") << "a b c" << "c a b" << 0 << 0 << 1 << 0;
        QTest::newRow("reverse") << "a b c d" << "d c b a" << 0 << 0 << 3 << 0;
        QTest::newRow("page switch") << "a b" << "x y z" << 3 << 2 << 0 << 0;
        QTest::newRow("mixed") << "a b c d" << "d:5 e a" << 1 << 2 << 1 << 1;
        QTest::newRow("empty") << "a b" << "" << 0 << 2 << 0 << 0;
        QTest::newRow("repeated id") << "a" << "a a" << 1 << 0 << 0 << 0;
    }
    void sync()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        QFETCH(int, changed);
        DashboardWidgetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.sync(widgets(before));
        QList<QPersistentModelIndex> kept;
        for (int i = 0; i < model.rowCount(); ++i)
            kept << QPersistentModelIndex(model.index(i));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy updates(&model, &QAbstractItemModel::dataChanged);
        model.sync(widgets(after));

        QCOMPARE(rows(model), after.split(u' ', Qt::SkipEmptyParts).join(u' ').replace(":0", ""));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removals.size(), removed);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(updates.size(), changed);
        // A widget that stays keeps its row, wherever it went.
        const QStringList afterIds = rows(model).split(u' ', Qt::SkipEmptyParts);
        for (const QPersistentModelIndex &index : kept) {
            if (!index.isValid())
                continue;
            QVERIFY(afterIds.value(index.row()).startsWith(index.data(DashboardWidgetModel::WidgetIdRole).toString()));
        }
    }

    // The text indicators among the rows are counted at every sync, before
    // it is told: the front page's indicator block looks over a page's
    // widgets only where the count is not 0. "a=5" is widget a of type 5
    // (a text indicator); a bare "a" has no type.
    void countsTextIndicators_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("count");
        QTest::newRow("a page of readouts") << "" << "a=1 b=1 c=1" << 0;
        QTest::newRow("widgets without a type") << "" << "a b" << 0;
        QTest::newRow("indicator lights are not text indicators") << "" << "a=4 b=4" << 0;
        QTest::newRow("a front page") << "" << "a=0 b=5 c=5 d=1 e=5" << 3;
        QTest::newRow("added beside the others") << "a=1" << "a=1 b=5" << 1;
        QTest::newRow("removed") << "a=5 b=5" << "b=5" << 1;
        QTest::newRow("turned into a readout in place") << "a=5 b=5" << "a=1 b=5" << 1;
        QTest::newRow("turned into a text indicator in place") << "a=1" << "a=5" << 1;
        QTest::newRow("the page switched to readouts") << "a=5 b=5" << "x=1 y=1" << 0;
        QTest::newRow("the page emptied") << "a=5" << "" << 0;
    }
    void countsTextIndicators()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, count);
        const auto typed = [](const QString &spec) {
            QVariantList list;
            for (const QString &entry : spec.split(u' ', Qt::SkipEmptyParts)) {
                const QStringList parts = entry.split(u'=');
                QVariantMap map{{"id", parts.at(0)}};
                if (parts.size() > 1)
                    map.insert("widgetType", parts.at(1).toInt());
                list << map;
            }
            return list;
        };
        DashboardWidgetModel model;
        model.sync(typed(before));
        int seen = -1;
        QObject::connect(&model, &DashboardWidgetModel::synced, &model, [&] { seen = model.textIndicatorCount(); });
        model.sync(typed(after));
        QCOMPARE(model.textIndicatorCount(), count);
        QCOMPARE(seen, count);
        QCOMPARE(model.property("textIndicatorCount").toInt(), count);
    }

    // The model follows its source's notify signal and lets go of it.
    void followsSource()
    {
        Source source;
        source.list = widgets("a b");
        DashboardWidgetModel model;
        model.setSource(&source);
        QCOMPARE(rows(model), QStringLiteral("a b"));
        source.list = widgets("b:10");
        emit source.widgetsChanged();
        QCOMPARE(rows(model), QStringLiteral("b:10"));
        QCOMPARE(model.roleNames().value(DashboardWidgetModel::WidgetDataRole), QByteArray("widgetData"));
        model.setSource(nullptr);
        QCOMPARE(model.rowCount(), 0);
        source.list = widgets("c");
        emit source.widgetsChanged();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(DashboardWidgetModelTest)
#include "tst_dashboardwidgetmodel.moc"
