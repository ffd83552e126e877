// The application controller's services for single tune fields, table and
// curve data, the table display preferences and the definition texts the
// views show, on the application test definition with a few more fields,
// a curve, dialogs and gauges.

#include "AppFixture.h"

#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

#include <QSignalSpy>

namespace {

// Fields added to the settings page of the test definition.
const QByteArray kPageOneFields = QByteArrayLiteral(
    "   pinSelect  = bits, U08, 5, [0:4], $pins\n"
    "   fewPins    = bits, U08, 6, [0:1], $few\n"
    "   sparkMode  = bits, U08, 7, [0:1], \"Off\", \"On\", \"INVALID\", \"Auto\"\n");

// Goes in front of the definition, so the names exist before the fields that refer to them as
// $pins and $few. The position in the list is the stored number: PA10 is 0, PA2 is 1, NONE is 2,
// PB1 is 3. The empty label in the middle is intended, and indicatorTexts() relies on the 17
// entries in this order.
const QByteArray kLists = QByteArrayLiteral(
    "#define pins = \"PA10\", \"PA2\", \"NONE\", \"PB1\", \"PB2\", \"PB3\", \"PB4\", \"unused\", \"\", \"PC1\", "
    "\"PC2\", \"PC3\", \"PC4\", \"PD1\", \"PD2\", \"PD3\", \"PD4\"\n"
    "#define few = \"PA10\", \"PA2\", \"NONE\"\n");

// Appended after the definition. The entries are chosen for their edge cases: idleTbl has a single
// scalar as its cells, xyLabels names only one axis, the dialogs are not in alphabetical order,
// and the gauges ask for 12 and -1 digits, which liveGraphLineRecords() expects to be limited.
const QByteArray kSections = QByteArrayLiteral(
    "\n[TableEditor]\n"
    "   table = veTbl, veMap, \"VE Table\", 2\n"
    "   xBins = veRpmBins, rpm\n"
    "   yBins = veLoadBins, map\n"
    "   xyLabels = \"RPM\"\n"
    "   zBins = veTable\n"
    "   table = idleTbl, idleMap, \"Idle\", 1\n"
    "   xBins = veRpmBins, rpm\n"
    "   yBins = veLoadBins, map\n"
    "   zBins = idleTarget\n"
    "\n[CurveEditor]\n"
    "   curve = loadCurve, \"Load by RPM\"\n"
    "   columnLabel = \"RPM\", \"Load\"\n"
    "   xAxis = -40, 120, 8\n"
    "   yAxis = 0, 255, 5\n"
    "   xBins = veRpmBins, readOnly\n"
    "   yBins = veLoadBins\n"
    "\n[UserDefined]\n"
    "   dialog = zeta, \"Z\"\n"
    "   dialog = Alpha, \"A\"\n"
    "   dialog = beta, \"B\"\n"
    "\n[GaugeConfigurations]\n"
    "   rpmGauge = rpm, \"Engine Speed\", \"rpm\", 0, 8000, 0, 0, 7000, 7500, 12, 0\n"
    "   mapGauge = map, \"MAP\", \"kPa\", 0, 250, 0, 0, 200, 220, -1, 0\n");

// A fixture with an open project on the extended definition. open() has to succeed before app() is
// asked for fields, tables or curves, so each test wraps it in QVERIFY.
struct Project {
    AppFixture fixture;
    AppController &app() { return *fixture.app; }
    bool open()
    {
        QByteArray text = kLists + readFixture(QStringLiteral("app-ecu.ini")) + kSections;
        // The line after which the extra fields go. It holds the field at offset 4, so the new
        // ones take offsets 5, 6 and 7.
        const QByteArray anchor("   launchMode = bits,   U08, 4, [0:1], \"Off\", \"On\", \"Auto\", \"Launch\"\n");
        // Without this check a changed test definition would leave replace() with nothing to do,
        // and the tests would fail much later on fields that are not there.
        if (!text.contains(anchor))
            return false;
        text.replace(anchor, anchor + kPageOneFields);
        const QString path = fixture.projects.filePath(QStringLiteral("services-ecu.ini"));
        QFile file(path);
        // A short write counts as a failure too, since a definition cut off in the middle could
        // still be read in part.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        // Closing flushes the buffer. createProject() opens the file by its path and could
        // otherwise find it incomplete.
        file.close();
        // Creation alone is not enough: the tests start only once the mock connection reports
        // Connected, and the wait is skipped when creation has failed.
        return fixture.app->createProject(QStringLiteral("Services"), fixture.projects.path(), QString(), path,
                                          AppFixture::mockConnection())
               && fixture.waitForStatus(QStringLiteral("Connected"));
    }
};

// Keeps the order of the options, which is what bitsOptionLists() is about. An option without a
// label gives an empty string.
QStringList labelsOf(const QVariantList &options)
{
    QStringList labels;
    for (const QVariant &option : options)
        labels << option.toMap().value(QStringLiteral("label")).toString();
    return labels;
}

} // namespace

// Every test opens a project of its own, so values, preferences and status messages do not carry
// over from one test or row to the next.
class ViewDataServicesTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- tune fields -----------------------------------------------------------------

    void fieldInformationByKind_data()
    {
        QTest::addColumn<QString>("name");
        // The complete set of keys, not a selection: a key added to the field information has to
        // be added here. An empty list stands for an empty map, the answer for a name that is not
        // found.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariant>("value");
        const QStringList common{QStringLiteral("digits"), QStringLiteral("isBits"), QStringLiteral("isString"),
                                 QStringLiteral("max"),    QStringLiteral("min"),    QStringLiteral("name"),
                                 QStringLiteral("units")};
        const QStringList number{QStringLiteral("value"), QStringLiteral("valueDigits")};
        QTest::newRow("scalar") << QStringLiteral("idleTarget") << common + number << QVariant(850.0);
        // Fields are found in any letter case, and the name comes back as it was asked for,
        // VETABLE and not veTable. The value is the 7 written to the array in the test.
        QTest::newRow("array, any letter case") << QStringLiteral("VETABLE") << common + number << QVariant(7.0);
        // For a bits field the value is the index of the option: Off is 0, On is 1, Auto is 2.
        QTest::newRow("bits") << QStringLiteral("launchMode")
                              << common
                                     + QStringList{QStringLiteral("displayValue"), QStringLiteral("options"),
                                                   QStringLiteral("value")}
                              << QVariant(2);
        QTest::newRow("unknown") << QStringLiteral("noSuchField") << QStringList() << QVariant();
        QTest::newRow("empty") << QString() << QStringList() << QVariant();
    }

    void fieldInformationByKind()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, keys);
        QFETCH(QVariant, value);
        Project project;
        QVERIFY(project.open());
        QVERIFY(project.app().setTuneFieldValue(QStringLiteral("idleTarget"), 850));
        QVERIFY(project.app().setTuneFieldValue(QStringLiteral("veTable"), 7));
        // The blanks and the small letter are deliberate: the text is still matched to the option
        // Auto.
        QVERIFY(project.app().setTuneFieldString(QStringLiteral("launchMode"), QStringLiteral(" auto ")));
        const QVariantMap info = project.app().tuneFieldInfo(name);
        // A QVariantMap lists its keys in sorted order, so the expected keys, written in groups
        // above, are sorted before the comparison.
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(info.keys(), sorted);
        // For an unknown name the comparison of keys has already shown that the map is empty, so
        // there is nothing more to look at.
        if (!keys.isEmpty()) {
            QCOMPARE(info.value(QStringLiteral("name")).toString(), name);
            QCOMPARE(info.value(QStringLiteral("value")), value);
        }
    }

    void bitsOptionLists()
    {
        Project project;
        QVERIFY(project.open());
        AppController &app = project.app();
        // A long named list: nothing-words first, then numeric order, the
        // empty label last; a short one keeps definition order.
        const QStringList pins = labelsOf(app.tuneFieldInfo(QStringLiteral("pinSelect")).value(QStringLiteral("options")).toList());
        // PA2 stands before PA10 because 2 is less than 10; sorted as plain text they would change
        // places. In the definition NONE is third and unused eighth, yet both come first here.
        QCOMPARE(pins.mid(0, 4), (QStringList{QStringLiteral("NONE"), QStringLiteral("unused"), QStringLiteral("PA2"),
                                              QStringLiteral("PA10")}));
        QCOMPARE(pins.last(), QString());
        // With three entries the list is left alone: PA10 stays before PA2, and NONE stays last.
        QCOMPARE(labelsOf(app.tuneFieldInfo(QStringLiteral("fewPins")).value(QStringLiteral("options")).toList()),
                 (QStringList{QStringLiteral("PA10"), QStringLiteral("PA2"), QStringLiteral("NONE")}));

        // "INVALID" shows only while it is the current value.
        QCOMPARE(labelsOf(app.tuneFieldInfo(QStringLiteral("sparkMode")).value(QStringLiteral("options")).toList()),
                 (QStringList{QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto")}));
        // A number "INVALID" names is none of the options a step may set;
        // the ECU may hold it all the same (put as an Undo puts it back).
        QVERIFY(!app.setTuneFieldValue(QStringLiteral("sparkMode"), 2));
        // The refusal names the field and the number, so the user learns why nothing changed.
        QVERIFY2(app.statusMessage().contains(QStringLiteral("sparkMode holds only its options, and 2 is none of them")),
                 qPrintable(app.statusMessage()));
        {
            // The inner block limits the life of this guard to the one write. The value goes
            // straight to the project manager, past the check in setTuneFieldValue() that has just
            // refused the same 2.
            const vl::project::ProjectManager::Restoring restoring(app.projectManager());
            app.projectManager().setValue(QStringLiteral("sparkMode"), 0, 2);
        }
        // Off, On and Auto, and now INVALID as well, because the field holds its index 2.
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("sparkMode")).value(QStringLiteral("options")).toList().size(), 4);
        // With true as second argument the list holds only the current option. Its index is the
        // stored number, not its place in the shortened list.
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("sparkMode"), true).value(QStringLiteral("options")).toList(),
                 (QVariantList{QVariantMap{{QStringLiteral("index"), 2}, {QStringLiteral("label"), QStringLiteral("INVALID")}}}));
    }

    void fieldWritesAndTheirRefusals()
    {
        Project project;
        QVERIFY(project.open());
        AppController &app = project.app();
        const QString before = app.statusMessage();
        // NaN is refused silently: the status message stays as it was, unlike the refusals further
        // down, which explain themselves.
        QVERIFY(!app.setTuneFieldValue(QStringLiteral("idleTarget"), qQNaN()));
        QCOMPARE(app.statusMessage(), before);
        // Too large a number is no refusal. The call succeeds and the value is limited, so 99999
        // is read back as 3000.
        QVERIFY(app.setTuneFieldValue(QStringLiteral("idleTarget"), 99999));
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("idleTarget")).value(QStringLiteral("value")).toDouble(), 3000.0);

        // The name is looked up before anything is written, and the message starts with the name
        // as it was given.
        QVERIFY(!app.setTuneFieldValue(QStringLiteral("noSuchField"), 1));
        QVERIFY(app.statusMessage().startsWith(QStringLiteral("Failed to set noSuchField: ")));
        QVERIFY(!app.setTuneFieldString(QStringLiteral("noSuchField"), QStringLiteral("x")));
        QVERIFY(!app.setTuneFieldString(QStringLiteral("launchMode"), QStringLiteral("Sometimes")));
        QCOMPARE(app.statusMessage(),
                 QStringLiteral("Failed to set launchMode: 'Sometimes' is not an option of launchMode"));

        int changes = 0;
        // The earlier callback is kept and called from the new one, so the application goes on
        // hearing of changes while they are counted here.
        auto previous = app.projectManager().tuneModified;
        app.projectManager().tuneModified = [&] {
            ++changes;
            if (previous)
                previous();
        };
        // A non-finite value is skipped without failing the preset.
        QVERIFY(app.applySettingOption({QVariantMap{{QStringLiteral("field"), QStringLiteral("idleTarget")}, {QStringLiteral("value"), 700}},
                                         QVariantMap{{QStringLiteral("field"), QStringLiteral("launchMode")}, {QStringLiteral("value"), qQNaN()}},
                                         QVariantMap{{QStringLiteral("field"), QStringLiteral("rpmLimit")}, {QStringLiteral("value"), 6500}}}));
        // Two fields were written, idleTarget and rpmLimit, but the preset reports one change. One
        // notification per field would make this 2.
        QCOMPARE(changes, 1);
        QCOMPARE(app.tuneFieldInfo(QStringLiteral("rpmLimit")).value(QStringLiteral("value")).toDouble(), 6500.0);
        // A preset without entries has nothing that could fail, so it counts as applied.
        QVERIFY(app.applySettingOption({}));
        // The counting callback refers to a local variable, so it must be gone before this
        // function returns and the project is closed.
        app.projectManager().tuneModified = previous;
    }

    // ---- tables, curves, names ------------------------------------------------------

    void tableAndCurveMaps()
    {
        Project project;
        QVERIFY(project.open());
        AppController &app = project.app();
        // Table names must match exactly, unlike field names: VETBL finds nothing, and the answer
        // is an empty map.
        QVERIFY(app.tableData(QStringLiteral("VETBL")).isEmpty());
        const QVariantMap table = app.tableData(QStringLiteral("veTbl"));
        // The number of keys is fixed on purpose, so a key added to or dropped from the map is
        // noticed here.
        QCOMPARE(table.size(), 18);
        QCOMPARE(table.value(QStringLiteral("rows")).toInt(), 16);
        // The cells come as one flat list: 16 rows of 16 make 256.
        QCOMPARE(table.value(QStringLiteral("z")).toList().size(), 256);
        QCOMPARE(table.value(QStringLiteral("xLabel")).toString(), QStringLiteral("RPM"));
        // xyLabels gives only the text for x, so the one for y is empty and not a substitute.
        QCOMPARE(table.value(QStringLiteral("yLabel")).toString(), QString());
        QCOMPARE(table.value(QStringLiteral("zDigits")).toInt(), 0);
        const QVariantMap scalar = app.tableData(QStringLiteral("idleTbl"));
        // idleTarget is a scalar, so the table has one cell and one column, although its bins come
        // from the same arrays as those of veTbl.
        QCOMPARE(scalar.value(QStringLiteral("z")).toList().size(), 1);
        QCOMPARE(scalar.value(QStringLiteral("cols")).toInt(), 1);

        const QVariantMap curve = app.curveData(QStringLiteral("loadCurve"));
        QCOMPARE(curve.size(), 11);
        QCOMPARE(curve.value(QStringLiteral("xLabel")).toString(), QStringLiteral("-40, 120, 8"));
        // Comes from the word readOnly after the x bins of the curve.
        QVERIFY(curve.value(QStringLiteral("xBinReadOnly")).toBool());
        QCOMPARE(curve.value(QStringLiteral("yBins")).toList().size(), 16);

        // The dialogs come sorted, although the definition has zeta first. The tables below keep
        // the order of the definition, veTbl before idleTbl.
        QCOMPARE(app.dialogIds(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zeta")}));
        QCOMPARE(app.tableIds(), (QStringList{QStringLiteral("veTbl"), QStringLiteral("idleTbl")}));
        QCOMPARE(app.curveIds(), QStringList{QStringLiteral("loadCurve")});
        QVERIFY(app.outputChannelNames().startsWith(QStringLiteral("seconds")));
    }

    void displayPreferencesReachTheEditors()
    {
        Project project;
        QVERIFY(project.open());
        AppController &app = project.app();
        QVERIFY(app.tableEditor()->load(QStringLiteral("veTbl")));
        // The empty name makes an editor without a table. It shows which preferences reach an
        // editor that has nothing to display.
        auto *idle = qobject_cast<TableEditorController *>(app.createTableEditor(QString()));
        QSignalSpy settings(&app, &AppController::settingsChanged);
        QSignalSpy resets(app.tableEditor()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy idleResets(idle->model(), &QAbstractItemModel::modelReset);
        QSignalSpy idleColours(idle, &TableEditorController::colormapChanged);

        app.setTableOrientation(true, false, false);
        QCOMPARE(app.tableOrientation().value(QStringLiteral("flipXy")).toBool(), true);
        // The editor with a table rebuilds its model once for the new orientation, and the change
        // is announced once for the whole call, not once for each of the three flags.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(idleResets.count(), 0); // without a table
        QCOMPARE(settings.count(), 1);
        // Already false at this point, so nothing is announced; the true that follows is a real
        // change and brings the count to 2.
        app.setXBinsBottom(false);
        QCOMPARE(settings.count(), 1);
        app.setXBinsBottom(true);
        QCOMPARE(settings.count(), 2);

        app.setTableTheme(QStringLiteral("fenk"));
        QCOMPARE(settings.count(), 2);
        app.setTableTheme(QStringLiteral("Abyssal"));
        QCOMPARE(app.tableEditor()->colormapName(), QStringLiteral("Abyssal"));
        // The colours reach the editor without a table too, while the orientation did not reset
        // its model. The count of 1 also shows that the earlier call with fenk changed nothing for
        // it.
        QCOMPARE(idleColours.count(), 1);
        QCOMPARE(settings.count(), 3);
        // An editor from createTableEditor() is handed back to the controller; idle is not used
        // after this.
        app.releaseEditor(idle);
    }

    // ---- display texts ---------------------------------------------------------------

    void displayTextsFollowTheTune()
    {
        Project project;
        QVERIFY(project.open());
        AppController &app = project.app();
        // Text without braces passes through unchanged.
        QCOMPARE(app.displayText(QStringLiteral("Plain words")), QStringLiteral("Plain words"));
        QVERIFY(app.setTuneFieldValue(QStringLiteral("idleTarget"), 900));
        const QString before = app.displayText(QStringLiteral("Idle {idleTarget}"));
        QVERIFY(before.contains(QStringLiteral("900")));
        // Asking again with no change in between must give the same text. After the next write a
        // text kept from before would still say 900, which the last check rules out.
        QCOMPARE(app.displayText(QStringLiteral("Idle {idleTarget}")), before);
        QVERIFY(app.setTuneFieldValue(QStringLiteral("idleTarget"), 950));
        QVERIFY(app.displayText(QStringLiteral("Idle {idleTarget}")).contains(QStringLiteral("950")));
    }

    void indicatorTexts_data()
    {
        // The values are given as texts, so the rows also cover their conversion to numbers.
        QTest::addColumn<QVariantMap>("widget");
        QTest::addColumn<QString>("text");
        const QString on = QStringLiteral("onText");
        const QString off = QStringLiteral("offText");
        const QString channel = QStringLiteral("channel");
        const QString list = QStringLiteral("bitStringList");
        const QString source = QStringLiteral("bitStringChannel");
        QTest::newRow("on above a thousandth") << QVariantMap{{on, "Lit"}, {off, "Dark"}, {channel, "0.002"}} << QStringLiteral("Lit");
        // -5 lights the indicator although it is less than 0.001, so the size of the value counts
        // and not whether it is positive.
        QTest::newRow("on below zero") << QVariantMap{{on, "Lit"}, {off, "Dark"}, {channel, "-5"}} << QStringLiteral("Lit");
        // The limit itself is still off: 0.001 is dark, 0.002 is lit.
        QTest::newRow("off at a thousandth") << QVariantMap{{on, "Lit"}, {off, "Dark"}, {channel, "0.001"}} << QStringLiteral("Dark");
        QTest::newRow("off without channel") << QVariantMap{{on, "Lit"}, {off, "Dark"}} << QStringLiteral("Dark");
        // The 1 is an index into the pins list, which gives PA2; a colon and a blank join it to
        // the text.
        QTest::newRow("label after a word") << QVariantMap{{on, "Pin"}, {list, "pinSelect"}, {source, "1"}} << QStringLiteral("Pin: PA2");
        QTest::newRow("label after a colon") << QVariantMap{{on, "Pin:"}, {list, "pinSelect"}, {source, "3.9"}}
                                             << QStringLiteral("Pin: PB1");
        // Without a text there is no colon in front either. Index 0 is a valid entry and must not
        // be taken for a missing one.
        QTest::newRow("label alone") << QVariantMap{{list, "pinSelect"}, {source, "0"}} << QStringLiteral("PA10");
        // The list ends at index 16, so 99 has no label. The whole text becomes a dash, and the
        // word Pin is dropped with it.
        QTest::newRow("no label") << QVariantMap{{on, "Pin"}, {list, "pinSelect"}, {source, "99"}}
                                  << QString(QChar(0x2014));
        // More than a 32-bit int can hold. The number must not wrap round or be cut to an index
        // that happens to exist.
        QTest::newRow("too large") << QVariantMap{{on, "Pin"}, {list, "pinSelect"}, {source, "3000000000"}}
                                   << QString(QChar(0x2014));
    }

    void indicatorTexts()
    {
        QFETCH(QVariantMap, widget);
        QFETCH(QString, text);
        Project project;
        QVERIFY(project.open());
        QCOMPARE(project.app().indicatorText(widget), text);
    }

    void liveGraphLineRecords()
    {
        Project project;
        QVERIFY(project.open());
        const QVariantList lines = project.app().liveGraphLines(
            {QStringLiteral("rpm"), QString(), QStringLiteral("map"), QStringLiteral("nothing"),
             QStringLiteral("seconds"), QStringLiteral("rpm")});
        // Six names give three records: the empty name and the second rpm are among those that add
        // none, so a channel is not drawn twice.
        QCOMPARE(lines.size(), 3);
        // The gauge for rpm asks for 12 digits and gets 8, the one for map asks for -1 and gets 0.
        QCOMPARE(lines[0].toMap().value(QStringLiteral("digits")).toInt(), 8);
        QCOMPARE(lines[1].toMap().value(QStringLiteral("digits")).toInt(), 0);
        QCOMPARE(lines[1].toMap().value(QStringLiteral("units")).toString(), QStringLiteral("kPa"));
        // The last record is kept although it has no data, marked as not available and with two
        // digits, so the view can still show the line.
        QCOMPARE(lines[2].toMap().value(QStringLiteral("available")).toBool(), false);
        QCOMPARE(lines[2].toMap().value(QStringLiteral("digits")).toInt(), 2);
    }
};

// The controller and its editors run inside this process, unlike in the start-up tests, so it
// needs the application object that this main creates.
QTEST_MAIN(ViewDataServicesTest)
#include "tst_viewdataservices.moc"
