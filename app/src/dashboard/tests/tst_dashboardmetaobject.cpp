// The property, signal and method surfaces the views are written against.

#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"

#include "MetaObjectRows.h"

#include <QTest>

class DashboardMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void dashboardController()
    {
        const QMetaObject &meta = DashboardController::staticMetaObject;
        QCOMPARE(propertyRows(meta),
                 (QStringList{"pages QVariantList r layoutChanged",
                              "activePageIndex int rw layoutChanged",
                              "widgets QVariantList r widgetsChanged",
                              "editMode bool rw editModeChanged",
                              "canvasWidth double r layoutChanged",
                              "canvasHeight double r layoutChanged",
                              "backgroundImage QString r layoutChanged",
                              "backgroundColor QString r layoutChanged",
                              "backgroundStretchMode int r layoutChanged",
                              "dashMode bool r layoutChanged",
                              "backgroundEnabled bool r layoutChanged",
                              "canPaste bool r clipboardChanged",
                              "hasLayout bool r layoutChanged",
                              "transferError QString r transferErrorChanged",
                              "textViewArea QVariantMap r layoutChanged"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Signal),
                 (QStringList{"transferErrorChanged()", "clipboardChanged()", "layoutChanged()", "widgetsChanged()",
                              "editModeChanged()"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Method),
                 (QStringList{"moveWidget(QString,double,double)",
                              "moveWidgets(QStringList,double,double)",
                              "resizeWidget(QString,double,double)",
                              "removeWidget(QString)",
                              "setWidgetLocked(QString,bool)",
                              "bringToFront(QString)",
                              "sendToBack(QString)",
                              "addWidget(QString,QString)",
                              "widgetById(QString)",
                              "predefinedGaugeCategories()",
                              "predefinedIndicators()",
                              "applyPredefinedIndicator(QString,QString)",
                              "applyPredefinedGauge(QString,QString)",
                              "iniGaugeWidget(QString)",
                              "applyWidgetProperties(QString,QVariantMap)",
                              "copyWidgets(QStringList)",
                              "pasteWidgets()",
                              "removeWidgets(QStringList)",
                              "moveWidgetsLayer(QStringList,QString)",
                              "addPage(QString)",
                              "removePage(int)",
                              "renamePage(int,QString)",
                              "pageProperties(int)",
                              "applyPageProperties(QString,QVariantMap)",
                              "setTextViewArea(double,double,double,double)",
                              "saveLayout()",
                              "resetToDefaultLayout()",
                              "indicatorState(QVariantList,double,QString)",
                              "bitStringText(QString,int)",
                              "resolveAssetPath(QString)",
                              "assetUrl(QString)",
                              "exportPages(QString)",
                              "inspectDashboard(QString)",
                              "exportDashboard(QString,QString,QString)",
                              "exportDashboard(QString,QString)",
                              "importDashboard(QString,QString,bool,int)",
                              "importDashboard(QString,QString,bool)",
                              "importDashboard(QString,QString)"}));
    }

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
