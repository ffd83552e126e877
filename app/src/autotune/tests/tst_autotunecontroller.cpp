// AutoTuneController over a real application controller: binding and
// project hooks, the configuration gate, live runs on the simulated ECU,
// undo, the learning-table edits and datalog replay.

#include "AutoTuneProject.h"
#include "MlgShortRecords.h"

#include "autotune/AutoTuneReplay.h"

#include "editors/TableEditorController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// A [VeAnalyze] section appended to the fixture definition. It names afr where the controller
// alone would pick AFRValue, mixes four built-in filters with three spelled-out ones, and so makes
// tests that open with it see different names, filters and one preset more.
const QByteArray kVeAnalyze = R"(
[VeAnalyze]
   veAnalyzeMap = veTable, afrTable, afr, egoCorrection
      filter = std_xAxisMax
      filter = std_yAxisMax
      filter = std_DeadLambda
      filter = std_Custom
      filter = knockFilter, "Knock", TPS, >, 90, true
      filter = neFilter, "Not equal", TPS, !=, 3, true
      filter = geFilter, "At least", TPS, >=, 3, true
)";

// Labels for four channels. The picker test reads them as titles, and the replay tests use them to
// match log columns named by label, such as RPM for RPMValue. TPS and coolant stay without a label
// on purpose of coverage: a log must name them by channel.
const QByteArray kDatalog = R"(
[Datalog]
   entry = RPMValue, "RPM", int, "%d"
   entry = MAPValue, "MAP", int, "%d"
   entry = AFRValue, "AFR", float, "%.2f"
   entry = AFRTarget, "AFR Target", float, "%.2f"
)";

// Feeds one sample every 10 ms from `from` for `seconds` at one operating point.
void feed(AutoTuneController &tune, double from, double seconds, double afr, double rpm = 2400, double map = 60)
{
    // Time is handed over as a number, so no test waits for it. The step is added up in floating
    // point, so the sample count can differ by one from seconds / 0.01; callers check bounds and
    // not exact counts.
    for (double t = from; t < from + seconds; t += 0.01)
        tune.applySample(AutoTuneProject::channels(rpm, map, afr), t);
}

// The session as the project settings hold it: compact JSON text, or an empty string when nothing
// has been stored.
QString sessionText(AutoTuneProject &p)
{
    return p.manager().setting(QStringLiteral("AutoTuneSession"));
}

} // namespace

// Slots share nothing: each test builds its own AutoTuneProject, so a project, its settings and
// its run records never reach the next test. Where a slot has a partner ending in _data, Qt Test
// runs it once per row, again with a fresh project.
class AutoTuneControllerTest : public QObject
{
    Q_OBJECT

private slots:
    // With no [VeAnalyze] section the controller has to choose its own table and channels. This
    // pins those choices, as a session that was never configured starts from them.
    void loadPicksNamesAndBinds()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        QCOMPARE(tune.status(), QStringLiteral("Ready"));
        QCOMPARE(tune.config().value("VeTableName").toString(), QStringLiteral("veTable"));
        QCOMPARE(tune.config().value("AfrChannelName").toString(), QStringLiteral("AFRValue")); // candidate order
        // Nothing in the plain definition names an EGO correction channel, so the name stays empty
        // instead of being guessed.
        QCOMPARE(tune.config().value("EgoCorrectionChannelName").toString(), QString());
        QCOMPARE(tune.tables(), QStringList({"veTable", "afrTable", "extraTbl", "pcTbl"}));
        QCOMPARE(tune.channels().first(), QStringLiteral("afr")); // sorted without regard to case
        QCOMPARE(tune.grid().value("rows").toList().size(), 16);
        QCOMPARE(tune.resistancePresets().size(), 5);
        QCOMPARE(tune.editor()->tableId(), QStringLiteral("veTable"));
    }

    // The pickers show the titles the program shows elsewhere: a table's
    // title, a channel's datalog label, else its name; a title two
    // channels share names each of them.
    void pickersShowTitles()
    {
        AutoTuneProject p;
        // kDatalog already labels AFRValue as AFR. The added entry gives afr the same label, which
        // forces both titles to carry the channel name in brackets, while AFR Target stays as it
        // is.
        QVERIFY(p.open(kDatalog + "   entry = afr, \"AFR\", float, \"%.2f\"\n"));
        // Joins each choice as name=title, so that one list comparison checks the names, the
        // titles and their order together.
        const auto shown = [](const QVariantList &choices) {
            QStringList out;
            for (const QVariant &choice : choices)
                out.append(choice.toMap().value("name").toString() + '=' + choice.toMap().value("title").toString());
            return out;
        };
        QCOMPARE(shown(p.tune().tableChoices()),
                 (QStringList{"afrTable=AFR Target", "extraTbl=Extra", "pcTbl=PC", "veTable=VE Table"}));
        QCOMPARE(shown(p.tune().channelChoices()),
                 (QStringList{"afr=AFR (afr)", "AFRValue=AFR (AFRValue)", "AFRTarget=AFR Target", "battery=battery",
                              "coolant=coolant", "hasCriticalError=hasCriticalError", "lambda1=lambda1", "MAPValue=MAP",
                              "RPMValue=RPM", "seconds=seconds", "TPS=TPS"}));
    }

    // A correction channel that VE Analyze alone uses has no title of its
    // own: the EGO picker names it by that part, as the view's figures do.
    void egoPickerNamesTheCorrectionChannel()
    {
        AutoTuneProject p;
        QVERIFY(p.open("[OutputChannels]\n   egoCorrectionForVeAnalyze = { 100 }\n"
                       "[VeAnalyze]\n   veAnalyzeMap = veTable, afrTable, afr, egoCorrectionForVeAnalyze\n"));
        QCOMPARE(p.tune().config().value("EgoCorrectionChannelName").toString(),
                 QStringLiteral("egoCorrectionForVeAnalyze"));
        // Stays empty if the picker does not offer the channel, so the title check below fails in
        // that case too.
        QVariantMap shown;
        for (const QVariant &choice : p.tune().channelChoices()) {
            if (choice.toMap().value("name") == QLatin1String("egoCorrectionForVeAnalyze"))
                shown = choice.toMap();
        }
        QCOMPARE(shown.value("title").toString(), QStringLiteral("EGO correction"));
    }

    // The section's names take precedence over the controller's own choice of AFRValue, and its
    // filters arrive in the order of the definition.
    void veAnalyzeNamesAndFilters()
    {
        AutoTuneProject p;
        QVERIFY(p.open(kVeAnalyze));
        AutoTuneController &tune = p.tune();
        QCOMPARE(tune.config().value("AfrChannelName").toString(), QStringLiteral("afr"));
        QCOMPARE(tune.config().value("TargetAfrTableName").toString(), QStringLiteral("afrTable"));
        // One more than the five of a definition without the section; the sixth, index 5, is the
        // one that takes names and filters from the definition.
        QCOMPARE(tune.resistancePresets().size(), 6);
        QStringList rows;
        for (const QVariant &f : tune.filters()) {
            const QVariantMap m = f.toMap();
            // One text per filter: title, channel, operator number, threshold, and 1 or 0 for
            // whether the user may adjust it. The two texts go in with a single arg call, so a
            // percent sign in the first could not be taken for a place marker of the second.
            rows.append(QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(m["DisplayName"].toString(), m["ChannelName"].toString())
                            .arg(m["Operator"].toInt())
                            .arg(m["ThresholdValue"].toDouble())
                            .arg(m["UserAdjustable"].toBool()));
        }
        // The axis filters take their channel from the table's axes and the O2 filter from the
        // map's AFR channel. The operators >, != and >= arrive as 1, 5 and 3.
        QCOMPARE(rows, (QStringList{"Max RPMValue|RPMValue|1|12000|1", "Max MAPValue|MAPValue|1|250|1",
                                    "O2 Out of Range|afr|8|0|0", "Custom Filter||7|0|1",
                                    "Knock|TPS|1|90|1", "Not equal|TPS|5|3|1",
                                    "At least|TPS|3|3|1"}));
    }

    // Each row leads to a different reason why a table cannot be tuned: axes that do not rise,
    // values that are not stored in the ECU, and a field the definition forbids writing.
    void bindingRefusals_data()
    {
        QTest::addColumn<QByteArray>("sections");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("status");
        QTest::newRow("equal axis values") << QByteArray() << "extraTbl"
                                           << "VE table needs valid, strictly monotonic axes and matching dimensions";
        QTest::newRow("PC variable") << QByteArray() << "pcTbl" << "VE table is not an ECU field";
        QTest::newRow("read-only") << QByteArray("[ConstantsExtensions]\n   readOnly = veTable\n") << "veTable"
                                   << "VE table is read-only";
    }
    void bindingRefusals()
    {
        QFETCH(QByteArray, sections);
        QFETCH(QString, table);
        QFETCH(QString, status);
        AutoTuneProject p;
        QVERIFY(p.open(sections));
        // The base tune fills these bins with 10, 20, 30, 40, which is a valid axis, so the fault
        // has to be made here.
        if (table == "extraTbl")
            p.manager().setValue("extraBins", 2, 20); // 10, 20, 20, 40
        if (table == "pcTbl")
            p.manager().setValue("extraBins", 0, 10);
        AutoTuneController &tune = p.tune();
        // Loading has already picked veTable, so the read-only row needs no change of table.
        if (table != "veTable")
            tune.setConfig("VeTableName", table);
        // Binding is asked for directly, so that the status checked next is the one this attempt
        // leaves, whatever loading or setConfig said before.
        QVERIFY(!tune.bindVeTable());
        QCOMPARE(tune.status(), status);
    }

    // While stopped, the warning that the VE axes cannot be used follows
    // the axes: a rebin that makes them usable ends it before Start, an edit
    // that spoils them again brings it back.
    void theAxesWarningFollowsTheAxes()
    {
        const QString unusable = QStringLiteral("VE table needs valid, strictly monotonic axes and matching dimensions");
        AutoTuneProject p;
        QVERIFY(p.open());
        auto &manager = p.manager();
        // A fresh tune: every breakpoint 0.
        manager.beginEditGroup();
        // Both axes go flat inside one edit group, so they count as one change and not as 32.
        for (int i = 0; i < 16; ++i) {
            manager.setValue(QStringLiteral("veRpmBins"), i, 0);
            manager.setValue(QStringLiteral("veLoadBins"), i, 0);
        }
        manager.endEditGroup();
        AutoTuneController &tune = p.tune();
        tune.loadProject();
        QCOMPARE(tune.status(), unusable);

        TableEditorController *editor = p.app->tableEditor();
        QVERIFY(editor->load(QStringLiteral("veTable")));
        QVariantList rpm;
        QVariantList load;
        for (int i = 0; i < 16; ++i) {
            // Gives 500 to 8000 rpm and, below, 20 to 245 for the load: both rise strictly, which
            // is what the bind asks for. Index 1 becomes 1000, the value read back from the engine
            // later.
            rpm << 500.0 + 500 * i;
            load << 20.0 + 15 * i;
        }
        // An empty string means that the rebin succeeded; the text would otherwise be its error.
        QCOMPARE(editor->rebin(rpm, load, false), QString());
        // Nothing was called on the controller since the rebin. It has to notice the changed axes
        // by itself and also bind them, which the engine's column axis proves.
        QCOMPARE(tune.status(), QStringLiteral("Ready"));
        QCOMPARE(tune.engine().columnAxis.size(), 16);
        QCOMPARE(tune.engine().columnAxis.at(1), 1000.0);

        // Breakpoint 1 now equals breakpoint 0, both 500, so the axis no longer rises strictly.
        manager.setValue(QStringLiteral("veRpmBins"), 1, 500);
        QCOMPARE(tune.status(), unusable);
    }

    // A session that cannot be read must not be lost when the defaults are saved over it. The
    // steps follow two such sessions through load, the kept copies and the messages, and then a
    // save without a project.
    void loadStatusesAndUnreadableSession()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        tune.save();
        const QString saved = sessionText(p);
        // QJsonObject keeps its keys sorted, so a stored session begins with this key.
        QVERIFY(saved.startsWith(R"({"AfrDelayTable")"));

        // The second argument of the signal is the message text, hence at(1) in the checks below.
        QSignalSpy told(p.app.get(), &AppController::errorOccurred);
        const QString settingsFile =
            vl::project::changeSuffix(p.manager().projectPath, QStringLiteral(".vlsettings"));
        // Not JSON at all, so this load fails in the parser and the message can give the byte
        // where it stopped.
        p.manager().setSetting("AutoTuneSession", "not json");
        tune.loadProject();
        QCOMPARE(tune.status(), QStringLiteral("Saved session is invalid; defaults loaded"));
        QCOMPARE(p.manager().setting("AutoTuneSessionUnreadable"), QStringLiteral("not json"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.last().at(1).toString(),
                 QStringLiteral("The stored AutoTune session could not be read (illegal value at byte 1). It is kept "
                                "in the project settings file %1 under \"AutoTuneSessionUnreadable\"; AutoTune "
                                "starts from defaults.")
                     .arg(settingsFile));
        tune.save(); // the unreadable text is kept apart before this overwrites it
        QCOMPARE(p.manager().setting("AutoTuneSessionUnreadable"), QStringLiteral("not json"));

        // A second unreadable session keeps a copy of its own: the first stays.
        QJsonObject newer = QJsonDocument::fromJson(saved.toUtf8()).object();
        // Well-formed JSON with a version that is not read: this takes the other way to fail,
        // after parsing, and the message gives that reason in place of a byte position.
        newer["Version"] = 3;
        p.manager().setSetting("AutoTuneSession", QString::fromUtf8(QJsonDocument(newer).toJson()));
        tune.loadProject();
        QCOMPARE(tune.status(), QStringLiteral("Saved session is invalid; defaults loaded"));
        QCOMPARE(p.manager().setting("AutoTuneSessionUnreadable"), QStringLiteral("not json"));
        // toJson writes the indented form by default, hence the space after the colon here, unlike
        // the compact text the controller itself stores.
        QVERIFY(p.manager().setting("AutoTuneSessionUnreadable.2").contains("\"Version\": 3"));
        QCOMPARE(told.size(), 2);
        QVERIFY(told.last().at(1).toString().contains(
            QStringLiteral("(it is not a session this version reads). It is kept in the project settings file %1 "
                           "under \"AutoTuneSessionUnreadable.2\"")
                .arg(settingsFile)));

        // After this the controller has no project to save for, though the project manager still
        // has its project open and could take the setting.
        tune.clearProject();
        p.manager().setSetting("AutoTuneSession", QString());
        tune.save(); // no project key: nothing written
        QCOMPARE(sessionText(p), QString());
    }

    void noCandidateTable()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        // A table that the definition knows is accepted even if it is not one the controller would
        // pick by itself; a name it does not know is refused.
        QVERIFY(p.tune().setConfig("VeTableName", "extraTbl"));
        QVERIFY(!p.tune().setConfig("VeTableName", "noSuchTable"));
        QCOMPARE(p.tune().status(), QStringLiteral("Table is not in this INI"));
    }

    // Settings pass one gate: unknown keys and invalid ranges are refused before anything changes,
    // an equal value succeeds silently, and a real change is announced once and stored at once. A
    // running session narrows the gate further.
    void setConfigGate()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        QSignalSpy configChanged(&tune, &AutoTuneController::configChanged);
        QVERIFY(!tune.setConfig("NoSuchKey", 1));
        QCOMPARE(tune.status(), QStringLiteral("Unknown setting: NoSuchKey"));
        QVERIFY(!tune.setConfig("MinAfr", 25));
        QCOMPARE(tune.status(), QStringLiteral("Invalid AFR range"));
        // A refused setting must not announce a change, or the view would reload a configuration
        // that is still the old one.
        QCOMPARE(configChanged.size(), 0);
        QVERIFY(tune.setConfig("MaxRpm", 8000)); // already so: nothing happens
        QCOMPARE(configChanged.size(), 0);
        QVERIFY(tune.setConfig("MaxRpm", 6000));
        QCOMPARE(configChanged.size(), 1);
        QVERIFY(sessionText(p).contains("\"MaxRpm\":6000"));

        // The form with true runs without an ECU, which lets this test have an active session
        // while offline; the live tests pass false.
        QVERIFY(tune.startSession(true, 0));
        // Limits may be moved during a run, while the lambda mode and channel names may not, since
        // the bound table and the samples being read depend on them.
        QVERIFY(tune.setConfig("MaxRpm", 6500));
        QVERIFY(!tune.setConfig("UseLambdaMode", true));
        QCOMPARE(tune.status(), QStringLiteral("Stop tuning before changing table or channel setup"));
        QVERIFY(!tune.setConfig("RpmChannelName", "afr"));
        // No channel called knock exists in the definition. During a run an enabled filter on it
        // is refused, as its value could never be read; the same filter disabled is harmless and
        // is accepted.
        QJsonObject filter{{"Name", "k"}, {"DisplayName", "K"}, {"ChannelName", "knock"}, {"Operator", 1},
                           {"ThresholdValue", 5}, {"IsEnabled", true}};
        tune.setFilters({filter.toVariantMap()});
        QCOMPARE(tune.status(), QStringLiteral("Filter not changed: channel unavailable: knock"));
        filter["IsEnabled"] = false;
        tune.setFilters({filter.toVariantMap()});
        QCOMPARE(tune.filters().size(), 1);
        tune.stop();
    }

    void presetsAndReset()
    {
        AutoTuneProject p;
        QVERIFY(p.open(kVeAnalyze));
        AutoTuneController &tune = p.tune();
        // Preset 3 sets a base weight of 20, and the learning table follows: all 16 x 16 = 256
        // cells take the new weight.
        tune.applyResistancePreset(3);
        QCOMPARE(tune.config().value("BaseWeight").toDouble(), 20.0);
        QCOMPARE(tune.config().value("WeightThreshold").toDouble(), 0.1);
        QCOMPARE(tune.engine().resistance, QList<double>(256, 20.0));
        // The mode chooses which table the cell edits go to; 2 is the resistance table.
        tune.setMode(2);
        // A negative entry is accepted but held at 0, unlike in a paste, where a negative value
        // refuses the whole text.
        QVERIFY(tune.editCell(0, 0, -5));
        QCOMPARE(tune.engine().resistance[0], 0.0);
        tune.applyResistancePreset(5); // names and filters from the definition; weights stay
        QCOMPARE(tune.config().value("BaseWeight").toDouble(), 20.0);
        // The cell set to 0 above has to come back to the base weight of 20, so a reset also
        // discards manual edits of the learning tables.
        tune.reset();
        QCOMPARE(tune.status(), QStringLiteral("Statistics and learning tables reset; VE values retained"));
        QCOMPARE(tune.engine().resistance, QList<double>(256, 20.0));
    }

    void learningTableEdits()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        QString clipboard;
        // Both clipboard hooks go to one local string, so the test neither depends on nor changes
        // the system clipboard.
        tune.readClipboard = [&] { return clipboard; };
        tune.writeClipboard = [&](const QString &text) { clipboard = text; };
        tune.setMode(7);
        // A mode past the end is held at the last one, 5.
        QCOMPARE(tune.mode(), 5);
        QVERIFY(!tune.editCell(0, 0, 1)); // not a learning table
        tune.setMode(2);
        // The four corners of a 3 x 3 block. A cell's index in the list is row * 16 + column, so
        // they are entries 0, 2, 32 and 34.
        QVERIFY(tune.editCell(0, 0, 10));
        QVERIFY(tune.editCell(0, 2, 20));
        QVERIFY(tune.editCell(2, 0, 30));
        QVERIFY(tune.editCell(2, 2, 40));
        // The corners are given from bottom right to top left, so the region must be put in order
        // first. The edges become the means of their corners, (10 + 20) / 2 = 15 and (10 + 30) / 2
        // = 20, and the centre is 25.
        QVERIFY(tune.editRegion(2, 2, 0, 0, 0, "interpolate"));
        // A reference into the engine, not a copy: the checks after later pastes read the values
        // of that moment through it.
        const QList<double> &r = tune.engine().resistance;
        QCOMPARE((QList<double>{r[1], r[16], r[17], r[18], r[33]}), (QList<double>{15, 20, 25, 30, 35}));
        // Row 16 is one past the last, and NaN is no weight; both are refused instead of being
        // held at a limit.
        QVERIFY(!tune.editCell(16, 0, 1));
        QVERIFY(!tune.editCell(0, 0, qQNaN()));

        // Again with the corners reversed: rows 0 to 2 of columns 1 and 2. Columns are parted by
        // tabs and rows by line breaks, as spreadsheets expect.
        tune.copyRegion(2, 2, 0, 1);
        QCOMPARE(clipboard, QStringLiteral("15\t20\n25\t30\n35\t40"));
        // Rows of different length are allowed, and the comma parts values: 4,5 fills two cells
        // and is not read as 4.5.
        clipboard = "1\t2\t3\n4,5";
        QVERIFY(tune.pasteRegion(0, 0));
        QCOMPARE((QList<double>{r[0], r[1], r[2], r[16], r[17]}), (QList<double>{1, 2, 3, 4, 5}));
        // In turn: a negative value, a word, a separator with nothing after it, an empty line
        // between rows, and no text at all.
        for (const char *bad : {"1 -2", "1 x", "1,", "1\n\n2", ""}) {
            clipboard = bad;
            QVERIFY(!tune.pasteRegion(0, 0));
            QCOMPARE(tune.status(), QStringLiteral("Invalid table value"));
        }
        // Three values from column 14 would need column 16, but the last column is 15. The paste
        // is refused and not cut to fit.
        clipboard = "1 2 3";
        QVERIFY(!tune.pasteRegion(0, 14));
        QCOMPARE(tune.status(), QStringLiteral("Paste exceeds table bounds"));
        QCOMPARE(r[0], 1.0);
        tune.copyRegion(0, 0, 0, 16);
        QCOMPARE(clipboard, QStringLiteral("1 2 3")); // outside the grid: nothing copied
    }

    // The checks before a run: a live start needs the ECU, and both a session and a replay need a
    // VE table without zeros.
    void startRefusals()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        tune.start();
        QCOMPARE(tune.status(), QStringLiteral("Connect to the ECU before starting live tuning"));
        p.manager().setValue("veTable", 5, 0);
        QVERIFY(!tune.startSession(true, 0));
        QCOMPARE(tune.status(), QStringLiteral("VE values must be positive before tuning"));
        // It is the zero cell that refuses here, not the path: with a valid table a missing file
        // is accepted first and reported later, as replayFailures shows.
        QVERIFY(!tune.replayLog("/nonexistent.mlg"));
        QVERIFY(!tune.active());
    }

    // A whole live run with the time under the test's control: learning, writing in steps,
    // skipping a late sample, stopping, and undo with its guard against overwriting user edits.
    void liveRunWritesUndoesAndStops()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        QVERIFY(p.connect());
        // The ECU's own polls stay away; this test hands the samples over.
        QObject::disconnect(p.app->commsController(), &CommsController::autoTuneSample, p.app.get(), nullptr);
        AutoTuneController &tune = p.tune();
        const QList<double> before = p.ve();
        int groups = 0;
        QObject::connect(p.app.get(), &AppController::projectChanged, [&] { ++groups; });
        // An arbitrary start. The samples count from it, while liveSample below is measured
        // against the controller's own clock.
        const double t0 = 5000;
        QVERIFY(tune.startSession(false, t0));
        QCOMPARE(tune.status(), QStringLiteral("Learning"));
        QVERIFY(!tune.canUndo());

        // AFR 16 against a target of 14.7 is lean, so the engine has a reason to raise the VE
        // cells around 2400 rpm and 60 kPa.
        tune.applySample(AutoTuneProject::channels(2400, 60, 16), t0);
        tune.applySample(AutoTuneProject::channels(2400, 60, 16), t0 + 0.2);
        QCOMPARE(tune.engine().totalCorrections, 0); // the first write step waits 0.25 s
        // Counts from here on, so that changes announced by the start do not mix with those of the
        // write steps.
        groups = 0;
        // One second of samples at a write step of 0.25 s has room for four steps at most,
        // although about a hundred samples arrive. Writing per sample would show up as far more
        // changes.
        feed(tune, t0 + 0.25, 1.0, 16.0);
        QVERIFY(tune.engine().totalCorrections > 0);
        QVERIFY2(groups >= 1 && groups <= 4, qPrintable(QString::number(groups))); // one change per write step
        const QList<double> written = p.ve();
        QVERIFY(written != before);
        // Stored to the field's 0.1 steps.
        for (double v : written)
            QCOMPARE(std::round(v * 10) / 10, v);

        // A stale live sample is skipped and counted.
        tune.liveSample(AutoTuneProject::channels(2400, 60, 15), tune.clock() - 1.6);
        // The sample was 1.6 s old. It is dropped and the run goes on: a short delay on the link
        // is no reason to stop.
        QCOMPARE(tune.delayedSamples(), 1);
        QCOMPARE(tune.status(), QStringLiteral("Skipping delayed live data"));
        QVERIFY(tune.active());

        tune.stop();
        QCOMPARE(tune.status(),
                 QStringLiteral("Stopped. Save the project to keep the VE changes. Burning is a separate step."));
        QVERIFY(tune.canUndo());
        // The simulated ECU holds what AutoTune wrote.
        QTRY_COMPARE_WITH_TIMEOUT(p.ecuPage(2).left(512), p.manager().pageImages().value(2).left(512), 5000);

        // Undo refuses over a user's edit and works once it is put back.
        const double kept = p.ve()[0];
        // Undo compares the table with what the run left. One changed cell is enough to refuse the
        // whole undo, and the comparison is by value, so putting the number back makes it possible
        // again.
        p.manager().setValue("veTable", 0, kept + 1);
        tune.undo();
        QCOMPARE(tune.status(), QStringLiteral("VE table changed after AutoTune; undo would overwrite those edits"));
        p.manager().setValue("veTable", 0, kept);
        tune.undo();
        QCOMPARE(tune.status(), QStringLiteral("AutoTune run undone"));
        QCOMPARE(p.ve(), before);
        // Undo also takes back the correction count, and the run can be undone once.
        QCOMPARE(tune.engine().totalCorrections, 0);
        QVERIFY(!tune.canUndo());
    }

    // Each fault has to end the run with its own message. A row's first value selects what
    // liveStopsOnFaults breaks.
    void liveStopsOnFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("status");
        QTest::newRow("VE edited outside") << "edit" << "Stopped: VE table or axes changed outside AutoTune";
        QTest::newRow("axis edited outside") << "axis" << "Stopped: VE table or axes changed outside AutoTune";
        QTest::newRow("missing load channel") << "map" << "Stopped: missing or invalid channel MAPValue";
        QTest::newRow("filter channel") << "filter" << "Stopped: filter channel unavailable: knock";
        QTest::newRow("disconnect") << "offline" << "Stopped: ECU disconnected";
        QTest::newRow("VE field gone at a write") << "field" << "Stopped: VE field disappeared";
    }
    void liveStopsOnFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        AutoTuneProject p;
        QVERIFY(p.open());
        QVERIFY(p.connect());
        QObject::disconnect(p.app->commsController(), &CommsController::autoTuneSample, p.app.get(), nullptr);
        AutoTuneController &tune = p.tune();
        // Set before the start, when a filter's channel is not yet checked against the definition.
        // IsEnabled is left out, and the run still stops on the filter, so a filter without it
        // counts as enabled.
        if (fault == "filter")
            tune.setFilters({QVariantMap{{"Name", "k"}, {"ChannelName", "knock"}, {"Operator", 1},
                                         {"ThresholdValue", 5}}});
        QVERIFY(tune.startSession(false, 100));
        // The AFR is on target, so this sample gives no reason for a correction and the stop comes
        // from the fault alone.
        QHash<QString, double> sample = AutoTuneProject::channels(2400, 60, 14.7);
        if (fault == "edit")
            p.manager().setValue("veTable", 3, 33);
        else if (fault == "axis")
            p.manager().setValue("veRpmBins", 15, 7000);
        else if (fault == "map")
            sample.remove("MAPValue");
        else if (fault == "offline")
            p.app->setWorkOffline(true);
        if (fault == "field") {
            // The definition no longer knows the field while the tune still
            // holds its values: the identity check passes, the write fails.
            for (auto &[number, page] : p.manager().definition->Pages)
                for (vl::ini::IniField &field : page.Fields)
                    if (field.Name == QLatin1String("veTable"))
                        field.Name = QStringLiteral("veTableRemoved");
            p.manager().notifyTuneChanged();
            // A write has to fall due for this fault to appear: the samples are lean, and half a
            // second of them passes the 0.25 s write step.
            feed(tune, 100.1, 0.5, 16.0);
        } else {
            tune.applySample(sample, 100.1);
        }
        QCOMPARE(tune.status(), status);
        QVERIFY(!tune.active());
        // A write that fails must not leave its edit group open, or later edits by the user would
        // be gathered into it.
        QVERIFY(!p.manager().isEditGroupOpen());
    }

    void runRecordsAreCapped()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        // Two runs more than are kept. A run leaves a record even if it saw no sample.
        for (int i = 0; i < 22; ++i) {
            QVERIFY(tune.startSession(true, i));
            tune.stop();
        }
        QCOMPARE(tune.runs().size(), 20);
        // The records hold values of the old table, which must not be undone into another one.
        QVERIFY(tune.setConfig("VeTableName", "afrTable"));
        QVERIFY(!tune.canUndo()); // a new VE table empties the run records
    }

    void replayAppliesALog_data()
    {
        QTest::addColumn<bool>("labels");
        QTest::addColumn<bool>("url");
        QTest::newRow("channel names, plain path") << false << false;
        QTest::newRow("datalog labels, file URL") << true << true;
    }
    void replayAppliesALog()
    {
        QFETCH(bool, labels);
        QFETCH(bool, url);
        AutoTuneProject p;
        QVERIFY(p.open(kDatalog));
        AutoTuneController &tune = p.tune();
        const QList<double> before = p.ve();
        // The label variant renames just the four channels that kDatalog labels. Time is no
        // channel of the definition; it carries the log's own clock.
        const QStringList names = labels ? QStringList{"Time", "RPM", "MAP", "TPS", "coolant", "AFR", "AFR Target"}
                                         : QStringList{"Time", "RPMValue", "MAPValue", "TPS", "coolant", "AFRValue",
                                                       "AFRTarget"};
        QList<QList<double>> records;
        // 2000 records at 0.02 s make 40 s at one steady lean operating point.
        for (int i = 0; i < 2000; ++i)
            records.append({i * 0.02, 2400, 60, 30, 90, 16.0, 14.7});
        const QString path = p.projects.filePath("run.mlg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mlgLog(names, records));
        file.close();

        QVERIFY(tune.replayLog(url ? QUrl::fromLocalFile(path).toString() : path));
        // replayLog returns before the file is read. The rest happens while the event loop runs,
        // which is why the end is awaited with QTRY below.
        QCOMPARE(tune.status(), QStringLiteral("Loading datalog\u2026"));
        QVERIFY(tune.replaying());
        tune.togglePause(); // ignored while replaying
        QVERIFY(tune.paused());
        QTRY_VERIFY_WITH_TIMEOUT(!tune.active(), 10000);
        QCOMPARE(tune.status(), QStringLiteral("Datalog applied: 2000 samples; Undo run is available"));
        QVERIFY(!tune.replaying());
        QVERIFY(tune.canUndo());
        QVERIFY(p.ve() != before);
        // Lean by 16 / 14.7 throughout: against the start table every
        // learned cell moves towards 8.8 % up, not beyond.
        for (qsizetype i = 0; i < before.size(); ++i)
            QVERIFY(p.ve()[i] <= before[i] * 16.0 / 14.7 + 0.1);
        tune.undo();
        QCOMPARE(p.ve(), before);
    }

    // A cell held above its limit (as after a change of a mode that a
    // limit follows) that a run lowers to the limit comes back from Undo
    // as it was, its bytes included: Undo gives back, no limit holds it.
    void undoGivesBackACellOutsideItsLimits()
    {
        AutoTuneProject p;
        QVERIFY(p.open(kDatalog));
        AutoTuneController &tune = p.tune();
        QList<QList<double>> records;
        for (int i = 0; i < 2000; ++i)
            records.append({i * 0.02, 2400, 60, 30, 90, 16.0, 14.7});
        const QString path = p.projects.filePath("run.mlg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mlgLog({"Time", "RPMValue", "MAPValue", "TPS", "coolant", "AFRValue", "AFRTarget"}, records));
        file.close();

        // The cells the run moves, found on a first run and undone; the
        // undo gives back the record of what the user chose as well.
        const QList<double> start = p.ve();
        // The project never saw an ECU; the fixture's own writes are taken
        // as held by it, so that the run's are the only choices.
        p.manager().tune->chosen.clear();
        // A copy of which cells count as chosen by the user, to compare with after the undo.
        const QHash<QString, QSet<qint32>> chosen = p.manager().tune->chosen.table();
        QVERIFY(tune.replayLog(path));
        QTRY_VERIFY_WITH_TIMEOUT(!tune.active(), 10000);
        // The first cell that the run raised. The search reads the result instead of assuming an
        // index, so the test does not depend on the axes; -1 means that nothing moved.
        qsizetype moved = -1;
        for (qsizetype i = 0; i < start.size() && moved < 0; ++i) {
            if (p.ve()[i] > start[i])
                moved = i;
        }
        QVERIFY(moved >= 0);
        QVERIFY(p.manager().tune->chosen.table() != chosen);
        tune.undo();
        QCOMPARE(p.ve(), start);
        QCOMPARE(p.manager().tune->chosen.table(), chosen);

        vl::project::ProjectManager &manager = p.manager();
        // With limits enforced the project would not take 250 for this cell. They are switched on
        // again at once, so that the run itself works under them.
        manager.enforceLimits = false;
        manager.setValue(QStringLiteral("veTable"), int(moved), 250.0); // above its maximum 200
        manager.enforceLimits = true;
        const QList<double> before = p.ve();
        // The raw pages are compared as well, since equal values alone would not show that the
        // stored bytes are the same.
        const QMap<int, QByteArray> bytes = manager.pageImages();
        QCOMPARE(before[moved], 250.0);
        // The same log as before, so the run is known to reach this cell.
        QVERIFY(tune.replayLog(path));
        QTRY_VERIFY_WITH_TIMEOUT(!tune.active(), 10000);
        QVERIFY2(p.ve()[moved] != 250.0, qPrintable(QString::number(p.ve()[moved])));
        tune.undo();
        QCOMPARE(tune.status(), QStringLiteral("AutoTune run undone"));
        QCOMPARE(p.ve(), before);
        QCOMPARE(manager.pageImages(), bytes);
    }

    void replayTimeReset()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        QList<QList<double>> records;
        // 8 s at 2400 rpm and 60 kPa; the second part then starts again at 0 and runs for 20 s at
        // another operating point, so that its cells can have learned from it alone.
        for (int i = 0; i < 400; ++i)
            records.append({i * 0.02, 2400, 60, 30, 90, 16.0, 14.7});
        for (int i = 0; i < 1000; ++i) // the ECU restarted: its time starts again
            records.append({i * 0.02, 4000, 100, 30, 90, 16.0, 14.7});
        const QString path = p.projects.filePath("reset.mlg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mlgLog({"Time", "RPMValue", "MAPValue", "TPS", "coolant", "AFRValue", "AFRTarget"}, records));
        file.close();
        QVERIFY(tune.replayLog(path));
        QTRY_VERIFY_WITH_TIMEOUT(!tune.active(), 10000);
        // Cells around 4000 rpm and 100 kPa, seen only after the reset, were written.
        const QVariantList row = tune.grid()["values"].toList()[8].toList();
        // Row 8, column 8 lies by the second operating point. A replay that took the repeated
        // times for old samples would lose the start of that part.
        QVERIFY(row[8].toMap()["corrections"].toInt() > 0);
    }

    // A record may hold fewer values than the log has fields: the missing
    // raw values read 0 and still go through the field's transform and
    // scale; a datalog label also fills its channel.
    void replaySampleFromRecord_data()
    {
        QTest::addColumn<QList<double>>("raw");
        QTest::addColumn<QList<double>>("expected"); // rpm, AFR (scaled), AFR by its label
        // The AFR field below adds 4 and then halves: 26 gives (26 + 4) * 0.5 = 15, and a missing
        // value gives (0 + 4) * 0.5 = 2, not 0. The RPM field keeps its raw value.
        QTest::newRow("full record") << QList<double>{2400, 26} << QList<double>{2400, 15.0, 15.0};
        QTest::newRow("short record") << QList<double>{2400} << QList<double>{2400, 2.0, 2.0};
        QTest::newRow("empty record") << QList<double>{} << QList<double>{0, 2.0, 2.0};
    }
    void replaySampleFromRecord()
    {
        QFETCH(QList<double>, raw);
        QFETCH(QList<double>, expected);
        vl::mlg::MlgField rpm;
        rpm.name = QStringLiteral("RPMValue");
        vl::mlg::MlgField afr;
        afr.name = QStringLiteral("AFR");
        afr.scale = 0.5f;
        afr.transform = 4.0f;
        vl::mlg::MlgRecord record;
        record.values = raw;
        // The channel already holds 99, so the test shows that the value found by the label
        // replaces an older one and adds no second entry.
        QHash<QString, double> sample{{QStringLiteral("AFRValue"), 99}};
        fillReplaySample({rpm, afr}, record, {{QStringLiteral("AFR"), QStringLiteral("AFRValue")}}, sample);
        QCOMPARE(sample.size(), 3);
        QCOMPARE(sample.value("RPMValue"), expected[0]);
        QCOMPARE(sample.value("AFR"), expected[1]);
        QCOMPARE(sample.value("AFRValue"), expected[2]);

        // A later record fills only its own values; what it lacks stays as
        // the first record left it.
        vl::mlg::MlgRecord later;
        later.values = raw;
        if (!later.values.isEmpty())
            later.values[0] = 3000;
        // A value that no record could give here, so that it can be told whether the call below
        // wrote the field or left it.
        sample.insert(QStringLiteral("AFR"), 7);
        // The last argument marks a later record: missing values are then skipped and not filled
        // from 0.
        fillReplaySample({rpm, afr}, later, {{QStringLiteral("AFR"), QStringLiteral("AFRValue")}}, sample, true);
        QCOMPARE(sample.value("RPMValue"), raw.isEmpty() ? expected[0] : 3000.0);
        // With two raw values the AFR is computed again as 15; with fewer the 7 stays.
        QCOMPARE(sample.value("AFR"), raw.size() > 1 ? expected[1] : 7.0);
    }

    // Some of these logs fail and some still apply as far as they can be read. The expected texts
    // are beginnings, as the message for a missing file ends with its path.
    void replayFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::newRow("missing file") << "missing" << "Datalog failed: Cannot open MLG file: ";
        QTest::newRow("no records") << "empty" << "Datalog contains no records";
        QTest::newRow("over the size cap") << "huge" << "Datalog failed: MLG file is larger than 1024 MB";
        QTest::newRow("field past the record reads 0")
            << "short" << "Datalog applied: 3 samples; Undo run is available";
        QTest::newRow("cut tail") << "cut" << "Datalog applied: 2 samples; Undo run is available";
        QTest::newRow("stop while loading") << "stop" << "Stopped. Save the project to keep the VE changes.";
    }
    void replayFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        const QString path = p.projects.filePath("log.mlg");
        const QStringList names{"Time", "RPMValue", "MAPValue", "TPS", "coolant", "AFRValue", "AFRTarget"};
        QByteArray bytes = mlgLog(names, kind == "empty" ? QList<QList<double>>{}
                                                          : QList<QList<double>>{{0, 2400, 60, 30, 90, 15, 14.7},
                                                                                 {0.1, 2400, 60, 30, 90, 15, 14.7},
                                                                                 {0.2, 2400, 60, 30, 90, 15, 14.7}});
        // Cuts into the last of three records. The damaged one is dropped and the two before it
        // still count.
        if (kind == "cut")
            bytes.chop(5);
        // Four bytes are one F32, so the AFR target falls outside the record and reads 0; the
        // three samples are still counted.
        if (kind == "short")
            bytes = withShorterRecords(bytes, 4); // the last float no longer fits
        if (kind != "missing") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            // Just over the 1024 MB limit. Growing the file by resize writes no data.
            if (kind == "huge")
                QVERIFY(file.resize(qint64(1025) * 1024 * 1024)); // sparse
            file.close();
        }
        // Accepted in all these cases, even for a missing file: the outcome arrives later through
        // the status.
        QVERIFY(tune.replayLog(path));
        // Stops before the event loop has run, so the result of loading is still to come and has
        // to be dropped when it does.
        if (kind == "stop")
            tune.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!tune.active(), 10000);
        QTest::qWait(50); // a dropped result must not change the status afterwards
        QVERIFY2(tune.status().startsWith(status), qPrintable(tune.status()));
    }

    void replayRefusedWhileActive()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        QVERIFY(tune.startSession(true, 0));
        // The file does not exist, but the active session is checked first, and the refusal leaves
        // that session running.
        QVERIFY(!tune.replayLog("x.mlg"));
        QCOMPARE(tune.status(), QStringLiteral("Stop tuning before replaying a log"));
        QVERIFY(tune.active());
        tune.stop();
        // No ECU is connected here. Leaving the offline mode is enough for a replay to be refused.
        p.app->setWorkOffline(false);
        QVERIFY(!tune.replayLog("x.mlg"));
        QCOMPARE(tune.status(), QStringLiteral("Go offline before applying a datalog"));
    }

    void stateAndGridMaps()
    {
        AutoTuneProject p;
        QVERIFY(p.open());
        AutoTuneController &tune = p.tune();
        // Before any sample the state already holds usable defaults: 0 rpm, no reasons, and an EGO
        // correction of 100, which means no correction.
        const QVariantMap state = tune.state();
        QCOMPARE(state["rpm"].toDouble(), 0.0);
        QCOMPARE(state["reasons"].toString(), QString());
        QCOMPARE(state["ego"].toDouble(), 100.0);
        const QVariantMap cell = tune.grid()["values"].toList()[0].toList()[0].toMap();
        QCOMPARE(cell.keys().size(), 12);
        // A cell without a suggestion gives an invalid QVariant and not 0, so the view can tell
        // the two apart.
        QVERIFY(!cell["suggested"].isValid());
        QCOMPARE(cell["active"].toBool(), false);

        QVERIFY(tune.startSession(true, 0));
        tune.applySample(AutoTuneProject::channels(2400, 60, 14.7), 0); // paused before the log loads? no: started only
        QCOMPARE(tune.state()["rpm"].toDouble(), 2400.0);
        int activeCells = 0;
        for (const QVariant &row : tune.grid()["values"].toList())
            for (const QVariant &c : row.toList())
                activeCells += c.toMap()["active"].toBool() ? 1 : 0;
        // The operating point lies between two columns and two rows, so the four cells around it
        // share the sample.
        QCOMPARE(activeCells, 4);
        tune.stop();
    }
};

// Supplies main with the application object that signals and timed waits need. The class with
// Q_OBJECT is defined in this source file, so its moc code has to be included after it.
QTEST_MAIN(AutoTuneControllerTest)
#include "tst_autotunecontroller.moc"
