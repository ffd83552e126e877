// The ECU holds numbers above a table's and a curve's limits (as after a
// change of the mode their limits follow). A number typed past the limit
// is held and told; Undo gives back the ECU's own bytes from before the
// edit and Redo those from after it, through the main table editor (the
// Edit menu's Undo and Redo), a dialog's own table editor and a dialog's
// own curve editor. No limit holds what Undo and Redo put back.

#include "AppFixture.h"
#include "EditorTestSupport.h"

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"

namespace {

constexpr int kPage = 2;

const QByteArray kDutyFields = QByteArrayLiteral(
    "\n[Constants]\npage = 2\n"
    "   dutyCells = array, U08, 304, [2x2], \"%\", 2, 0, 0, 100, 0\n"
    "   dutyX     = array, U08, 308, [2], \"rpm\", 100, 0, 0, 25500, 0\n"
    "   dutyY     = array, U08, 310, [2], \"kPa\", 1, 0, 0, 255, 0\n"
    "   dutyCurve = array, U08, 312, [2], \"%\", 2, 0, 0, 100, 0\n"
    "\n[TableEditor]\n"
    "   table = dutyTbl, dutyMap, \"Duty Cells\", 2\n"
    "   xBins = dutyX, rpm\n"
    "   yBins = dutyY, map\n"
    "   zBins = dutyCells\n"
    "\n[CurveEditor]\n"
    "   curve = dutyCrv, \"Duty Curve\"\n"
    "      xBins = dutyY, map\n"
    "      yBins = dutyCurve\n");

// The bytes of two images that differ, by offset.
QMap<int, int> differing(const QByteArray &a, const QByteArray &b)
{
    QMap<int, int> bytes;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            bytes.insert(i, int(quint8(b[i])));
    return bytes;
}

} // namespace

class UndoAfterHoldTest : public QObject
{
    Q_OBJECT

private slots:
    void undoGivesBackTheEcuBytes_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("held");
        const QString cell = QStringLiteral("Duty Cells, row 1 from the top, column 1 at dutyX 0 rpm, dutyY 0 kPa: 150 is "
                                            "above its maximum 100; 100 kept.");
        QTest::newRow("the main table editor") << "main table" << cell;
        QTest::newRow("a dialog's table editor") << "dialog table" << cell;
        QTest::newRow("a dialog's curve editor")
            << "dialog curve" << "Duty Curve, point 2 at dutyY 0 kPa: 150 is above its maximum 100; 100 kept.";
    }

    void undoGivesBackTheEcuBytes()
    {
        QFETCH(QString, editor);
        QFETCH(QString, held);
        EcuPageMirror ecu;
        AppFixture fixture;
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Duty"), kDutyFields));
        QVERIFY(fixture.waitForStatus(QStringLiteral("Connected")));
        AppController &app = *fixture.app;
        vl::project::ProjectManager &project = app.projectManager();
        ecu.install(app.commsController(), kPage, project.pageImages().value(kPage));
        // What the ECU holds: 276, 246, 280 and 300 % in the cells, 276 and
        // 246 % on the curve.
        QCOMPARE(project.overwriteRawBytes(kPage, 304, QByteArray::fromHex("8a7b8c96"), nullptr), QString());
        QCOMPARE(project.overwriteRawBytes(kPage, 312, QByteArray::fromHex("8a7b"), nullptr), QString());
        const auto ecuHolds = [&](const QByteArray &bytes) {
            return QTest::qWaitFor([&] { return ecu.current() == bytes && project.pageImages().value(kPage) == bytes; },
                                   kSessionTimeoutMs);
        };
        const QByteArray before = project.pageImages().value(kPage);
        QVERIFY(ecuHolds(before));

        TableEditorController *table = nullptr;
        CurveEditorController *curve = nullptr;
        if (editor == "main table") {
            table = app.tableEditor();
            QVERIFY(table->load(QStringLiteral("dutyTbl")));
        } else if (editor == "dialog table") {
            table = qobject_cast<TableEditorController *>(app.createTableEditor(QStringLiteral("dutyTbl")));
            QVERIFY(table && table->hasTable());
        } else {
            curve = qobject_cast<CurveEditorController *>(app.createCurveEditor(QStringLiteral("dutyCrv")));
            QVERIFY(curve && curve->hasCurve());
        }
        const auto step = [&](bool redo) {
            app.setStatusMessage(QStringLiteral("before the step"));
            if (editor == "main table")
                app.runCommand(redo ? QStringLiteral("redo") : QStringLiteral("undo"));
            else if (table)
                redo ? table->redo() : table->undo();
            else
                redo ? curve->redo() : curve->undo();
            // Nothing was held, so nothing is told: the step only ends the
            // text that told of what was done before it.
            QCOMPARE(app.statusMessage(), QStringLiteral("Ready"));
        };

        if (table)
            QVERIFY(table->commitCellText(1, 1, QStringLiteral("150")));
        else
            QVERIFY(curve->setYValue(1, 150));
        QCOMPARE(app.statusMessage(), held);
        QVERIFY(QTest::qWaitFor([&] { return differing(before, ecu.current()).size() == 1; }, kSessionTimeoutMs));
        const QByteArray after = ecu.current();
        QCOMPARE(differing(before, after).first(), 0x32);

        step(false);
        QVERIFY(ecuHolds(before));
        step(true);
        QVERIFY(ecuHolds(after));
        step(false);
        QVERIFY(ecuHolds(before));
        if (editor != "main table")
            app.releaseEditor(table ? static_cast<QObject *>(table) : curve);
    }
};

QTEST_MAIN(UndoAfterHoldTest)
#include "tst_undoafterhold.moc"
