// The dashboard controller as the views first see it.

#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"

#include <QTest>

class DashboardMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    // The state after construction, and ids made without the test seam.
    void freshController()
    {
        vl::project::ProjectManager manager;
        DashboardController dashboard(&manager);
        QVERIFY(!dashboard.hasLayout());
        QVERIFY(!dashboard.canPaste());
        QVERIFY(dashboard.transferError().isEmpty());
        QCOMPARE(dashboard.activePageIndex(), 0);
        QCOMPARE(dashboard.canvasWidth(), 1920.0);
        QVERIFY(!dashboard.backgroundEnabled());
        const QVariantMap area = dashboard.textViewArea();
        QCOMPARE(area.value("x").toDouble(), 150.0);
        QCOMPARE(area.value("height").toDouble(), 500.0);
        const QString id = dashboard.newId();
        QCOMPARE(id.size(), 36);
        QVERIFY(!id.startsWith(u'{'));
        QVERIFY(dashboard.newId() != id);
    }
};

QTEST_MAIN(DashboardMetaObjectTest)
#include "tst_dashboardmetaobject.moc"
