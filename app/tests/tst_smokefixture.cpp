// The self-test's own definitions (tests/smoke/*.ini) carry every name and
// shape their scenarios rely on, so that a changed fixture fails here with
// the name instead of skipping a phase or failing deep inside a run.

#include "base/ZipReader.h"
#include "dash/DashboardPackage.h"
#include "ini/IniFile.h"
#include "ini/IniParser.h"

#include <QSet>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

using vl::ini::IniField;
using vl::ini::IniFile;

IniFile fixture(const char *name)
{
    return vl::ini::IniParser().parse(QStringLiteral(VL_SOURCE_DIR "/tests/smoke/") + QLatin1String(name));
}

const IniField *constant(const IniFile &definition, const QString &name)
{
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            if (field.Name == name)
                return &field;
        }
    }
    return nullptr;
}

int elements(const IniField &field)
{
    int count = 1;
    for (const qint32 extent : field.Shape)
        count *= extent;
    return count;
}

QStringList labels(const IniField &field)
{
    QStringList texts;
    for (std::size_t i = 0; i < field.BitValues.size(); ++i)
        texts.append(field.BitValues[i].OptionText);
    return texts;
}

// Every named constant is there with at least the given element count.
void requireConstants(const IniFile &definition, const QList<std::pair<const char *, int>> &names)
{
    for (const auto &[name, count] : names) {
        const IniField *field = constant(definition, QLatin1String(name));
        QVERIFY2(field, name);
        QVERIFY2(elements(*field) >= count, name);
    }
}

void requireChannels(const IniFile &definition, const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY2(definition.OutputChannels.find(name), qPrintable(name));
}

const QStringList kSyncLabels{QStringLiteral("No sync"), QStringLiteral("Half-sync"), QStringLiteral("Full sync")};

} // namespace

class TestSmokeFixture : public QObject
{
    Q_OBJECT

private slots:
    void standardScreens()
    {
        const IniFile d = fixture("std-targets.ini");
        requireConstants(d, {{"tpsMin", 1}, {"tpsMax", 1}, {"nCylinders", 1}, {"nInjectors", 1}, {"divider", 1},
                             {"reqFuel", 1}, {"alternate", 1}, {"TrigAng", 1}, {"FixAng", 1}, {"fixAngEnable", 1},
                             {"enginesize", 1}, {"staged_pri_size", 1}, {"stoich", 1}});
        // Page 2 of the constants screen must name what it misses, and the
        // timing lock must be the "fixAngEnable" pair.
        QVERIFY(!constant(d, QStringLiteral("reqFuel2")));
        QVERIFY(!constant(d, QStringLiteral("timingMode")));
        QVERIFY(!constant(d, QStringLiteral("triggerOffset")));
        QVERIFY(constant(d, QStringLiteral("tpsMax"))->HasMax);
        requireChannels(d, {QStringLiteral("rpm"), QStringLiteral("tpsADC"), QStringLiteral("advance")});
    }

    void editorWidgets()
    {
        const IniFile d = fixture("widget-editors.ini");
        requireConstants(d, {{"xs", 4}, {"ys", 4}});
        const auto *table = d.Tables.find(QStringLiteral("pwm_duties_Tbl_a"));
        QVERIFY(table);
        QCOMPARE(table->XBinSource, QStringLiteral("RPMValue"));
        QCOMPARE(table->YBinSource, QStringLiteral("TPSdot"));
        QStringList curves;
        for (const auto &[id, curve] : d.Curves) {
            curves.append(id);
            QCOMPARE(curve.XBinVariable, QStringLiteral("xs"));
            QCOMPARE(curve.YBinVariable, QStringLiteral("ys"));
        }
        QCOMPARE(curves, (QStringList{"pwm_curve_a", "shift_4spd"})); // the second entry is chosen by keyboard
        QCOMPARE(constant(d, QStringLiteral("ys"))->Max, 100.0);
        requireChannels(d, {QStringLiteral("RPMValue"), QStringLiteral("TPSdot")});
    }

    void displayTexts()
    {
        const IniFile d = fixture("widget-text.ini");
        const IniField *sync = d.OutputChannels.find(QStringLiteral("triggerSyncCodeList"));
        QVERIFY(sync);
        QCOMPARE(labels(*sync), kSyncLabels);
        requireChannels(d, {QStringLiteral("triggerSyncState"), QStringLiteral("RPMValue")});
        requireConstants(d, {{"scriptCurveName1", 1}, {"userTables1_xAxis", 1}, {"fuelAlgorithm", 1}});
        QCOMPARE(constant(d, QStringLiteral("scriptCurveName1"))->Type, vl::ini::IniFieldKind::String);
        for (const char *list : {"outputChannelLabels", "fuelUnits"})
            QVERIFY2(labels(*constant(d, QLatin1String(list))).size() >= 3, list);
        QVERIFY(constant(d, QStringLiteral("veLoadBins"))->UnitsExpression.has_value());
        bool dynamicAxis = false;
        for (const auto &[id, table] : d.Tables)
            dynamicAxis = dynamicAxis || table.XyLabels.value(0).contains(QLatin1String("userTables1_xAxis"));
        QVERIFY(dynamicAxis);
        bool syncIndicator = false;
        for (const auto &indicator : d.FrontPage.Indicators)
            syncIndicator = syncIndicator || indicator.OnBitStringList == QStringLiteral("triggerSyncCodeList");
        QVERIFY(syncIndicator);
    }

    void rebinAndRestore()
    {
        const IniFile d = fixture("rebin-restore.ini");
        requireConstants(d, {{"xs", 4}, {"ys", 4}, {"zs", 16}});
        // 200 is out of range; whole numbers, so 0.1 collapses onto 0.
        QCOMPARE(constant(d, QStringLiteral("xs"))->Max, 100.0);
        QCOMPARE(constant(d, QStringLiteral("xs"))->Digits, 0);
        QVERIFY(d.Tables.find(QStringLiteral("pwm_duties_Tbl_a")));
        QVERIFY(d.Curves.find(QStringLiteral("pwm_curve_a")));
        QVERIFY(d.Dialogs.find(QStringLiteral("all_components")));
    }

    void indicators()
    {
        const IniFile d = fixture("widget-indicators.ini");
        QVERIFY(d.FrontPage.Indicators.size() >= 2);
        QCOMPARE(d.FrontPage.Indicators.back().Condition.trimmed(), QStringLiteral("status")); // last, after the sync one
        bool sync = false;
        for (const auto &indicator : d.FrontPage.Indicators)
            sync = sync || indicator.OnLabel.contains(QLatin1String("triggerSyncCodeList"))
                   || indicator.OnBitStringList == QStringLiteral("triggerSyncCodeList");
        QVERIFY(sync);
        QCOMPARE(d.FrontPage.IndicatorTemplates.size(), std::size_t(1));
        QVERIFY(d.FrontPage.IndicatorTemplates.front().Condition.contains(QLatin1String("tcu_isShifting")));
        QCOMPARE(labels(*d.OutputChannels.find(QStringLiteral("triggerSyncCodeList"))), kSyncLabels);
    }

    // Every optional phase of the dialog types run has its marker, so none
    // is skipped without a word.
    void dialogTypes()
    {
        const IniFile d = fixture("dialog-types.ini");
        requireConstants(d, {{"injectionMode", 1}, {"ignitionPins1", 1}, {"globalTriggerAngleOffset", 1},
                             {"timingMode", 1}, {"fixedTiming", 1}, {"pwm_opt_on_a", 1}, {"xs", 4},
                             {"channelOffset", 1}, {"channelSize", 1}, {"canDevice", 1}, {"logSizes", 2}});
        QCOMPARE(labels(*constant(d, QStringLiteral("injectionMode"))),
                 (QStringList{"Simultaneous", "Sequential", "Batch", "Single Point"}));
        // Written out of order, behind a macro and longer than 16, so that
        // the drop-down has to sort it.
        const IniField *pins = constant(d, QStringLiteral("ignitionPins1"));
        QVERIFY(!pins->BitValuesMacro.isEmpty());
        QVERIFY(pins->BitValues.size() > 16);
        QCOMPARE_NE(pins->BitValues[0].OptionText, QStringLiteral("NONE"));

        QVERIFY(d.PortEditor);
        const IniField *operators = constant(d, d.PortEditor->OperatorsFieldName);
        QVERIFY(operators);
        QCOMPARE(operators->Shape, (std::vector<qint32>{64, 3}));
        QVERIFY(d.PortEditor->ExtendedDataInSize);
        QCOMPARE(elements(*constant(d, d.PortEditor->EnabledFieldName)), 64);

        // Exactly two raw channels: a CAN device with this definition offers two.
        requireChannels(d, {"TPSdot", "RPMValue", "rpmPlusRate", "correctedIgnitionAdvance"});
        int raw = 0;
        for (const auto &[name, channel] : d.OutputChannels)
            raw += channel.Expression ? 0 : 1;
        QCOMPARE(raw, 2);
        QCOMPARE(d.OutputChannels.find(QStringLiteral("TPSdot"))->Offset, 2);

        for (const char *dialog : {"all_components", "numericComponents", "selectionComponents"})
            QVERIFY2(d.Dialogs.find(QLatin1String(dialog)), dialog);
        QVERIFY(d.HelpDefinitions.find(QStringLiteral("fixtureHelp")));
        QVERIFY(!d.IndicatorPanels.isEmpty());
        QVERIFY(!d.ReadoutPanels.isEmpty());
        QCOMPARE(d.Tools.size(), std::size_t(1));
        QVERIFY(d.Tables.find(d.Tools.front().Target));
    }

    // The alphabetical variant differs only where its run must fail.
    void dialogTypesAlphabetical()
    {
        const IniFile d = fixture("dialog-types-alphabetical.ini");
        QCOMPARE(labels(*constant(d, QStringLiteral("injectionMode"))),
                 (QStringList{"Batch", "Sequential", "Simultaneous", "Single Point"}));
    }

    void curveLayout()
    {
        const IniFile d = fixture("curve-layout.ini");
        requireConstants(d, {{"primeBins", 8}, {"primeValues", 8}, {"cranking_rpm", 1}, {"crankingReentryTimeout", 1},
                             {"afterCrankingTimingTaperCycles", 1}, {"afterCrankingIACtaperHoldCycles", 1}});
        const auto *curve = d.Curves.find(QStringLiteral("primingPulse"));
        QVERIFY(curve);
        QCOMPARE(curve->XBinVariable, QStringLiteral("primeBins"));
        QCOMPARE(curve->YBinVariable, QStringLiteral("primeValues"));
        QCOMPARE(curve->ColumnLabels, (QStringList{"Coolant", "Prime Pulse"}));
        QVERIFY(d.Dialogs.find(QStringLiteral("primingFuelPulsePanel")));
        QVERIFY(d.Dialogs.find(QStringLiteral("crankingDialog")));
    }

    void widgetAuthoring()
    {
        const IniFile d = fixture("widget-authoring.ini");
        requireChannels(d, {QStringLiteral("triggerSyncState"), QStringLiteral("RPMValue")});
    }

    void dialogLayout()
    {
        const IniFile d = fixture("dialog-layout.ini");
        requireConstants(d, {{"xs", 4}, {"ys", 4}, {"zs", 16}, {"pwm_opt_on_a", 1}, {"pwm_opt_curve_a", 1},
                             {"visible_a", 1}});
        for (const char *curve : {"shift_4spd", "shift_out_3_curve", "shift_out_2_curve", "shift_out_1_curve"})
            QVERIFY2(d.Curves.find(QLatin1String(curve)), curve);
        for (const char *dialog : {"gen_pwm_a", "priority_card", "shiftTblsIndex_4sp", "live_graph_dialog",
                                   "runtime_card", "graph_panel_reference"})
            QVERIFY2(d.Dialogs.find(QLatin1String(dialog)), dialog);
        // Three lines: two channels the simulated ECU moves, one that does
        // not exist.
        const auto *graph = d.LiveGraphs.find(QStringLiteral("layoutGraph"));
        QVERIFY(graph);
        QCOMPARE(graph->Channels, (QStringList{"RPMValue", "duty", "missingChannel"}));
        requireChannels(d, {QStringLiteral("RPMValue"), QStringLiteral("duty"), QStringLiteral("coolant")});
        QVERIFY(!d.OutputChannels.find(QStringLiteral("missingChannel")));
    }

    // The audio alert watches "triggerSyncState".
    void widgetAudio()
    {
        requireChannels(fixture("widget-audio.ini"), {QStringLiteral("triggerSyncState")});
    }

    // The package self-test's foreign package: written by another ZIP writer
    // with every entry deflated and no data descriptors, its layout first,
    // and a page whose image widget "DotNet image" shows a packed picture.
    void foreignPackage()
    {
        vl::ZipReader zip(QStringLiteral(VL_FOREIGN_DASHBOARD_PACKAGE));
        QCOMPARE(zip.entries().size(), 2);
        QCOMPARE(zip.entries().first().name, QStringLiteral("dashboard.json"));
        for (const vl::ZipEntry &entry : zip.entries()) {
            QCOMPARE(entry.method, quint16(8));
            QVERIFY(!entry.hasDataDescriptor());
            QVERIFY2(entry.compressedSize < entry.uncompressedSize, qPrintable(entry.name));
        }
        const vl::dash::DashboardBundle bundle = vl::dash::readBundle(QStringLiteral(VL_FOREIGN_DASHBOARD_PACKAGE));
        QVERIFY(bundle.packaged);
        QVERIFY(!bundle.layout.pages.isEmpty());
        const auto &widgets = bundle.layout.pages.first().widgets;
        const auto image = std::find_if(widgets.cbegin(), widgets.cend(),
                                        [](const auto &widget) { return widget.title == QLatin1String("DotNet image"); });
        QVERIFY(image != widgets.cend());
        QCOMPARE(image->widgetType, 11);
        QVERIFY(image->isStaticImage);
        QVERIFY(bundle.assets.count(image->staticImagePath) == 1);
        QVERIFY(!QImage::fromData(bundle.assets.at(image->staticImagePath)).isNull());
    }

    // The UI performance probe's definition: the demonstration definition
    // with its two trigger dialogs and a dialog of six live graphs, each
    // graph drawing channels that exist, and the VE table of the dash-page
    // variant.
    void uiPerformance()
    {
        const IniFile d = vl::ini::IniParser().parse(QStringLiteral(VL_UI_PERF_INI));
        QVERIFY(d.Dialogs.find(QStringLiteral("trigger_primary")));
        QVERIFY(d.Dialogs.find(QStringLiteral("trigger_settings")));
        QVERIFY(d.Tables.find(QStringLiteral("veTableTbl")));
        const auto *graphs = d.Dialogs.find(QStringLiteral("fuel_computerDialog"));
        QVERIFY(graphs);
        int count = 0;
        for (const vl::ini::IniDialogItem &item : graphs->Items) {
            const auto *graph = d.LiveGraphs.find(item.Action);
            if (!graph)
                continue;
            ++count;
            QVERIFY(!graph->Channels.isEmpty());
            requireChannels(d, graph->Channels);
        }
        QCOMPARE(count, 6);
        // The demonstration dialogs are all still there.
        QVERIFY(d.Dialogs.find(QStringLiteral("veTableDialog")));
    }

    // The list widgets' lookups: the checks' breakpoints reach 1000 on the
    // table's X axis and 900 on the curve's, the last table cell lies away
    // from the first lookup point, and a curve of four points can be made
    // non-monotonic.
    void widgetLists()
    {
        const IniFile d = fixture("widget-lists.ini");
        requireChannels(d, {"RPMValue", "TPSValue", "boostOpenLoopYAxisValue", "transBrakePressure"});
        const auto *table = d.Tables.find(QStringLiteral("boostTableTbl"));
        QVERIFY(table);
        QCOMPARE(table->XBinSource, QStringLiteral("RPMValue"));
        QCOMPARE(table->YBinSource, QStringLiteral("boostOpenLoopYAxisValue"));
        const int cols = elements(*constant(d, table->XBinVariable));
        const int rows = elements(*constant(d, table->YBinVariable));
        QVERIFY(cols >= 3 && rows >= 3 && (cols > 3 || rows > 3) && cols <= 32 && rows <= 101);
        QVERIFY(constant(d, table->XBinVariable)->Max >= (cols - 1) * (cols - 1) * 100 + 100);
        QCOMPARE(elements(*constant(d, table->ZBinVariable)), cols * rows);
        const auto *curve = d.Curves.find(QStringLiteral("brakeForceCurve"));
        QVERIFY(curve);
        QCOMPARE(curve->XBinChannel, QStringLiteral("transBrakePressure"));
        const int points = elements(*constant(d, curve->XBinVariable));
        QVERIFY(points >= 4 && points <= 32);
        QVERIFY(constant(d, curve->XBinVariable)->Max >= (points - 1) * (points - 1) * 100);
        const IniField *cranking = constant(d, QStringLiteral("cranking_rpm"));
        QVERIFY(cranking);
        QCOMPARE(cranking->Units, QStringLiteral("RPM"));
        QCOMPARE(cranking->Digits, 0);
        const IniField *algorithm = constant(d, QStringLiteral("fuelAlgorithm"));
        QVERIFY(algorithm);
        QVERIFY(labels(*algorithm).size() > 3); // an option after index 2
        const IniField *name = constant(d, QStringLiteral("scriptCurveName1"));
        QVERIFY(name);
        QCOMPARE(name->Type, vl::ini::IniFieldKind::String);
    }

    // The preset selector run: "Common CLT Sensors" in "cltSensor" starts on
    // "Custom" at clt_tempC_1 = 7 and its first preset "GM CLT" sets the three
    // values the run checks; clt_tempC_2 is a single-precision field of page
    // 1; "iatSensor" is a second dialog; the bias resistor is no preset's, so
    // its edit always changes the tune.
    void presetSelector()
    {
        const IniFile d = fixture("preset-selector.ini");
        const auto *dialog = d.Dialogs.find(QStringLiteral("cltSensor"));
        QVERIFY(dialog);
        QVERIFY(d.Dialogs.find(QStringLiteral("iatSensor")));
        const auto selector = std::find_if(dialog->Items.cbegin(), dialog->Items.cend(), [](const auto &item) {
            return item.Type == QLatin1String("SettingSelector") && item.Label == QLatin1String("Common CLT Sensors");
        });
        QVERIFY(selector != dialog->Items.cend());
        QVERIFY(!selector->SettingOptions.empty());
        const auto &first = selector->SettingOptions.front();
        QCOMPARE(first.Label, QStringLiteral("GM CLT"));
        const struct {
            const char *name;
            double value;
        } sets[] = {{"clt_tempC_1", -40}, {"clt_resistance_1", 100000}, {"clt_resistance_3", 70}};
        for (const auto &set : sets) {
            const double *value = first.Values.find(QLatin1String(set.name));
            QVERIFY2(value && *value == set.value, set.name);
        }
        for (const auto &option : selector->SettingOptions) {
            const double *temperature = option.Values.find(QStringLiteral("clt_tempC_1"));
            QVERIFY(!temperature || *temperature != 7);
            QVERIFY(!option.Values.find(QStringLiteral("clt_bias_resistor")));
        }
        const IniField *second = constant(d, QStringLiteral("clt_tempC_2"));
        QVERIFY(second);
        QCOMPARE(second->DataType, QStringLiteral("F32"));
        const auto *page = d.Pages.find(1);
        QVERIFY(page);
        QVERIFY(std::any_of(page->Fields.cbegin(), page->Fields.cend(),
                            [](const IniField &field) { return field.Name == QLatin1String("clt_tempC_2"); }));
        requireConstants(d, {{"clt_adcChannel", 1}, {"clt_bias_resistor", 1}, {"clt_resistance_1", 1}});
    }

    void widgetDesigner()
    {
        const IniFile d = fixture("widget-designer.ini");
        requireConstants(d, {{"channelOffset", 1}});
        QVERIFY(constant(d, QStringLiteral("channelOffset"))->Max >= 45); // the value typed through the overlay
        requireChannels(d, {QStringLiteral("RPMValue")});
    }

    // The reversed gauges run needs a gauge with its limits the wrong way
    // round and an ordinary one in the demonstration definition; its
    // failing fixture lacks the first.
    void reversedGauges()
    {
        const IniFile demo = vl::ini::IniParser().parse(QStringLiteral(VL_SOURCE_DIR
                                                                       "/app/resources/demo/rusefi_simulator_windows.ini"));
        const auto *reversed = demo.Gauges.find(QStringLiteral("reversedGauge"));
        QVERIFY(reversed);
        QCOMPARE(reversed->Min, 100.0);
        QCOMPARE(reversed->Max, 0.0);
        QCOMPARE(reversed->Channel, QStringLiteral("TPSdot"));
        const auto *plain = demo.Gauges.find(QStringLiteral("rpmGauge"));
        QVERIFY(plain);
        QVERIFY(plain->Min < plain->Max);
        requireChannels(demo, {QStringLiteral("TPSdot")});
        const IniFile missing = fixture("widget-reversed-missing.ini");
        QVERIFY(!missing.Gauges.find(QStringLiteral("reversedGauge")));
        QVERIFY(missing.Gauges.find(QStringLiteral("rpmGauge")));
    }

    // The pinout report must scroll and build rows lazily: more than 79
    // distinct pins, each a bits field whose values 1 and 2 name pins; a
    // pin named in two report dialogs counts once.
    void pinoutReport()
    {
        const IniFile d = fixture("pinout-report.ini");
        QSet<QString> pins;
        int named = 0;
        for (const auto &[name, dialog] : d.Dialogs) {
            if (!name.startsWith(QLatin1String("generatedPinout")))
                continue;
            for (const vl::ini::IniDialogItem &item : dialog.Items) {
                if (item.Type != QLatin1String("DisplayOnlyField"))
                    continue;
                ++named;
                pins.insert(item.FieldName);
                const IniField *field = constant(d, item.FieldName);
                QVERIFY2(field && field->Type == vl::ini::IniFieldKind::Bits, qPrintable(item.FieldName));
                QVERIFY2(field->BitValues.size() > 2, qPrintable(item.FieldName));
            }
        }
        QVERIFY(pins.contains(QStringLiteral("mainRelayPin")));
        QVERIFY(pins.size() > 79);
        QVERIFY(named > pins.size());
        // A pin at 0 leaves the report: the report shows each pin's panel
        // only while the pin is not 0.
        const vl::ini::IniDialog *report = d.Dialogs.find(QStringLiteral("generatedPinout"));
        QVERIFY(report);
        QCOMPARE(report->Items.front().Action, QStringLiteral("generatedPinoutPin_mainRelayPin"));
        QCOMPARE(report->Items.front().VisibilityCondition.trimmed(), QStringLiteral("mainRelayPin != 0"));
    }

    // The throttle and VE fixture of the readability and offline dialog edit
    // runs: the curves of 16 points, the 32x32 table with its load axis named
    // through a list, and the dialogs and fields both runs drive.
    void etbTuning()
    {
        const IniFile d = fixture("etb-tuning.ini");
        requireConstants(d, {{"etbFunctions1", 1}, {"etbMode", 1}, {"etbAccepted", 1}, {"etb_pFactor", 1},
                             {"veRpmBins", 32}, {"veLoadBins", 32}, {"veTable", 1024}});
        for (const char *id : {"etbTpsBiasCurve", "etbCloseFfCurve"}) {
            const auto *curve = d.Curves.find(QLatin1String(id));
            QVERIFY2(curve, id);
            requireConstants(d, {{qPrintable(curve->XBinVariable), 16}, {qPrintable(curve->YBinVariable), 16}});
        }
        const vl::ini::IniDialog *etb = d.Dialogs.find(QStringLiteral("etbDialog"));
        QVERIFY(etb);
        QCOMPARE(etb->Items.back().Action, QStringLiteral("etbTestModeFields"));
        QStringList curves;
        for (const vl::ini::IniDialogItem &item : etb->Items) {
            if (d.Curves.find(item.Action))
                curves.append(item.Action);
        }
        QCOMPARE(curves, (QStringList{"etbTpsBiasCurve", "etbCloseFfCurve"}));
        QCOMPARE(d.Tables.find(QStringLiteral("veTableTbl"))->XyLabels.value(1),
                 QStringLiteral("{ bitStringValue(loadAxisLabels, loadAxisMode) }"));
        QCOMPARE(labels(*constant(d, QStringLiteral("loadAxisLabels"))).value(0), QStringLiteral("load"));
        QVERIFY(labels(*constant(d, QStringLiteral("etbTestModeKind"))).size() >= 3);
        QCOMPARE(labels(*constant(d, QStringLiteral("etb1HbridgeInverted"))), (QStringList{"false", "true"}));
        for (const char *dialog : {"etbPidDialog", "etb1InvertRow", "etbTestModeFields", "veTableDialog"})
            QVERIFY2(d.Dialogs.find(QLatin1String(dialog)), dialog);
    }
};

QTEST_GUILESS_MAIN(TestSmokeFixture)
#include "tst_smokefixture.moc"
