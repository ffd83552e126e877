// Numbers the fields' own limits let through but their storage cannot hold,
// typed online with the simulated ECU through every road of the window: the
// dialog's value box and array rows, a setting option, a table cell, a math
// operation on a selection, a paste and a curve point. Each stores what the
// storage holds, sends that value's bytes only and says so on the status
// line; rounding to the field's step is not told. A tune file's number
// the storage cannot hold is told after the import's count, and after the
// open of a project whose own tune file holds one.

#include "AppFixture.h"
#include "EditorTestSupport.h"

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "tune/MsqReader.h"

#include "base/NumberText.h"

namespace {

constexpr int kPage = 2;

const QByteArray kWideFields = QByteArrayLiteral(
    "\n[Constants]\npage = 2\n"
    "   wideByte  = scalar, U08, 300, \"\", 1, 0, 0, 1000, 0\n"
    "   tenths    = scalar, U08, 301, \"\", 0.1, 0, 0, 100, 1\n"
    "   threeBits = bits, U08, 302, [2:4], \"A\", \"B\", \"C\", \"D\", \"E\", \"F\", \"G\", \"H\"\n"
    "   wideCells = array, U08, 304, [2x2], \"%\", 1, 0, 0, 1000, 0\n"
    "   wideX     = array, U08, 308, [2], \"rpm\", 100, 0, 0, 25500, 0\n"
    "   wideY     = array, U08, 310, [2], \"kPa\", 1, 0, 0, 255, 0\n"
    "   wideCurve = array, U16, 312, [2], \"\", 1, 0, 0, 100000, 0\n"
    "   halfAngle = scalar, S08, 303, \"deg\", 0.5, 0, -27, 100, 0\n"
    "\n[TableEditor]\n"
    "   table = wideTbl, wideMap, \"Wide Cells\", 2\n"
    "   xBins = wideX, rpm\n"
    "   yBins = wideY, map\n"
    "   zBins = wideCells\n"
    "\n[CurveEditor]\n"
    "   curve = wideCrv, \"Wide Curve\"\n"
    "      xBins = wideY, map\n"
    "      yBins = wideCurve\n"
    "\n[UserDefined]\n"
    "   dialog = holds, \"Holds\"\n"
    "      field = \"Wide byte\", wideByte\n"
    "      field = \"Tenths\", tenths\n"
    "      field = \"Half angle\", halfAngle\n");

struct WideProject {
    EcuPageMirror ecu;
    AppFixture fixture;

    AppController &app() { return *fixture.app; }
    vl::project::ProjectManager &project() { return fixture.app->projectManager(); }
    QByteArray tunePage() { return project().pageImages().value(kPage); }

    bool open()
    {
        if (!fixture.createProjectWithSections(QStringLiteral("Wide"), kWideFields)
            || !fixture.waitForStatus(QStringLiteral("Connected")))
            return false;
        ecu.install(app().commsController(), kPage, tunePage());
        return true;
    }
    bool ecuHoldsTune()
    {
        return QTest::qWaitFor([&] { return ecu.current() == tunePage(); }, kSessionTimeoutMs);
    }
    // The bytes of the page that differ between two images, by offset.
    static QMap<int, int> differing(const QByteArray &a, const QByteArray &b)
    {
        QMap<int, int> bytes;
        for (int i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                bytes.insert(i, int(quint8(b[i])));
        return bytes;
    }
};

} // namespace

class StorageHoldsToldTest : public QObject
{
    Q_OBJECT

private slots:
    void everyRoadTellsTheHold_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<int>>("offsets"); // the bytes sent, each now 255; {-n}: n cells of the table
        QTest::newRow("dialog value box")
            << "value box" << "Wide byte: 300 is above its storage maximum 255; 255 kept." << QList<int>{300};
        QTest::newRow("dialog array row")
            << "array row"
            << "Wide Cells, row 1 from the top, column 2 at wideX 0 rpm, wideY 0 kPa: 300 is above its storage maximum "
               "255; 255 kept."
            << QList<int>{305};
        QTest::newRow("setting option") << "option" << "threeBits: 9 is above its storage maximum 7; 7 kept."
                                        << QList<int>{};
        QTest::newRow("table cell") << "cell"
                                    << "Wide Cells, row 1 from the top, column 1 at wideX 0 rpm, wideY 0 kPa: 300 is "
                                       "above its storage maximum 255; 255 kept."
                                    << QList<int>{-1};
        QTest::newRow("math operation on a selection")
            << "selection" << "Wide Cells: 300 is above its storage maximum 255; 255 kept in 4 cells."
            << QList<int>{304, 305, 306, 307};
        QTest::newRow("paste") << "paste" << "Wide Cells: 2 values are above its storage maximum 255; 255 kept."
                               << QList<int>{-2};
        QTest::newRow("curve point")
            << "curve" << "Wide Curve, point 1 at wideY 0 kPa: 70000 is above its storage maximum 65535; 65535 kept."
            << QList<int>{312, 313};
        QTest::newRow("a view's own curve editor")
            << "view's curve"
            << "Wide Curve, point 2 at wideY 0 kPa: 100000 is above its storage maximum 65535; 65535 kept."
            << QList<int>{314, 315};
        QTest::newRow("rounded to a step") << "rounded" << "" << QList<int>{};
        QTest::newRow("tune file import")
            << "import" << "Imported 1 field(s). Wide byte: 300 is above its storage maximum 255; 255 kept."
            << QList<int>{300};
    }

    void everyRoadTellsTheHold()
    {
        QFETCH(QString, road);
        QFETCH(QString, status);
        QFETCH(QList<int>, offsets);
        WideProject wide;
        QVERIFY(wide.open());
        QVERIFY(wide.ecuHoldsTune());
        const QByteArray start = wide.ecu.current();
        wide.app().setStatusMessage(QStringLiteral("before"));
        TableEditorController *table = wide.app().tableEditor();
        if (road == "value box") {
            QVERIFY(wide.app().setTuneFieldValue(QStringLiteral("wideByte"), 300));
        } else if (road == "array row") {
            QVERIFY(wide.app().setArrayElement(QStringLiteral("wideCells"), 1, 300));
        } else if (road == "option") {
            QVERIFY(wide.app().applySettingOption(
                {QVariantMap{{QStringLiteral("field"), QStringLiteral("threeBits")}, {QStringLiteral("value"), 9}}}));
        } else if (road == "cell") {
            QVERIFY(table->load(QStringLiteral("wideTbl")));
            QVERIFY(table->commitCellText(1, 1, QStringLiteral("300")));
        } else if (road == "selection") {
            QVERIFY(table->load(QStringLiteral("wideTbl")));
            table->selectAll();
            table->setSelectedValue(300);
        } else if (road == "paste") {
            QVERIFY(table->load(QStringLiteral("wideTbl")));
            table->selectCell(1, 1, false);
            table->readClipboard = [] { return QStringLiteral("300\t400"); };
            table->pasteAtCursor();
        } else if (road == "curve") {
            CurveEditorController *curve = wide.app().curveEditor();
            QVERIFY(curve->load(QStringLiteral("wideCrv")));
            QVERIFY(curve->setYValue(0, 70000));
        } else if (road == "view's curve") {
            auto *curve = qobject_cast<CurveEditorController *>(wide.app().createCurveEditor(QStringLiteral("wideCrv")));
            QVERIFY(curve && curve->hasCurve());
            QVERIFY(curve->setYValue(1, 100000));
            wide.app().releaseEditor(curve);
        } else if (road == "import") {
            vl::tune::MsqDocument document;
            vl::tune::MsqConstant wideByte;
            wideByte.name = QStringLiteral("wideByte");
            wideByte.numericValue = 300;
            wideByte.isNumeric = true;
            document.fields.insertOrAssign(wideByte.name, wideByte);
            QVERIFY(wide.app().importMsqDocument(document, {wideByte.name}, false, QString(), nullptr));
        } else if (road == "rounded") {
            QVERIFY(wide.app().setTuneFieldValue(QStringLiteral("tenths"), 25.54));
            QCOMPARE(wide.project().value(QStringLiteral("tenths"), 0), 25.5);
        }
        // A number only rounded to its step tells nothing: the edit ends the
        // text before it and the line reads idle.
        QCOMPARE(wide.app().statusMessage(), status.isEmpty() ? QStringLiteral("Ready") : status);
        QVERIFY(wide.ecuHoldsTune());
        const QMap<int, int> sent = WideProject::differing(start, wide.ecu.current());
        if (road == "option") {
            QCOMPARE(sent, (QMap<int, int>{{302, 7 << 2}}));
        } else if (road == "rounded") {
            QCOMPARE(sent, (QMap<int, int>{{301, 255}}));
        } else if (offsets.size() == 1 && offsets.front() < 0) {
            QCOMPARE(sent.size(), -offsets.front());
            QVERIFY(sent.firstKey() >= 304 && sent.lastKey() < 308);
            for (const int byte : sent)
                QCOMPARE(byte, 255);
        } else {
            QCOMPARE(sent.keys(), offsets);
            for (const int byte : sent)
                QCOMPARE(byte, 255);
        }
    }

    // A tune file whose number its storage cannot hold (written by hand,
    // or by another program): the open holds it as the storage holds it,
    // before anything goes to the ECU, and its status line says so.
    void anOpenTellsWhatTheStorageHeld()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Wide"), kWideFields));
        app.setWorkOffline(true);
        vl::project::ProjectManager &project = app.projectManager();
        project.tune->fields.find(QStringLiteral("wideByte"))->scalarValue = 5000;
        project.save();
        QVERIFY(app.openProject(project.projectPath));
        QCOMPARE(app.statusMessage(), QStringLiteral("Project loaded: Wide. Wide byte: 5000 is above its storage "
                                                     "maximum 255; 255 kept."));
        QCOMPARE(app.projectManager().value(QStringLiteral("wideByte"), 0), 255.0);
    }

    // Whole degrees in half-degree steps: the number kept lies between the
    // field's digits, and the field shows it as the sentence tells it.
    void aHeldNumberShowsAsTold()
    {
        WideProject wide;
        QVERIFY(wide.open());
        QVERIFY(wide.app().setTuneFieldValue(QStringLiteral("halfAngle"), 70));
        QCOMPARE(wide.app().statusMessage(), QStringLiteral("Half angle: 70 is above its storage maximum 63.5; 63.5 kept."));
        const QVariantMap info = wide.app().tuneFieldInfo(QStringLiteral("halfAngle"), false);
        QCOMPARE(info.value(QStringLiteral("value")).toDouble(), 63.5);
        QCOMPARE(vl::fixedText(info.value(QStringLiteral("value")).toDouble(),
                               info.value(QStringLiteral("valueDigits"), info.value(QStringLiteral("digits"))).toInt()),
                 QStringLiteral("63.5"));
        QVERIFY(wide.app().setTuneFieldValue(QStringLiteral("halfAngle"), 20));
        QCOMPARE(wide.app().tuneFieldInfo(QStringLiteral("halfAngle"), false).value(QStringLiteral("valueDigits")).toInt(), 0);
    }
};

QTEST_MAIN(StorageHoldsToldTest)
#include "tst_storageholdstold.moc"
