// The demonstration definition that `velmora --smoke` runs against: every
// table, dialog, field, channel, gauge and menu that the self-test's steps
// look up by name is there with the shape the step needs, so that a
// missing name fails here instead of skipping part of the run.

#include "ini/IniParser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <optional>

using namespace vl::ini;

namespace {

const QString kDemo = QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini");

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

qint32 length(const IniField *field)
{
    if (!field || field->Shape.empty())
        return 0;
    qint32 product = 1;
    for (const qint32 dimension : field->Shape)
        product *= dimension;
    return product;
}

// Data rows and columns of a table: its Y and X axis lengths, which must
// multiply to its values.
std::optional<std::pair<qint32, qint32>> tableShape(const IniFile &definition, const QString &id)
{
    const IniTable *table = definition.Tables.find(id);
    if (!table)
        return std::nullopt;
    const qint32 rows = length(constant(definition, table->YBinVariable));
    const qint32 columns = length(constant(definition, table->XBinVariable));
    if (rows * columns != length(constant(definition, table->ZBinVariable)))
        return std::nullopt;
    return std::pair{rows, columns};
}

QStringList itemsOfType(const IniDialog &dialog, const char *type)
{
    QStringList names;
    for (const IniDialogItem &item : dialog.Items) {
        if (item.Type == QLatin1String(type))
            names << (item.FieldName.isEmpty() ? item.Action : item.FieldName);
    }
    return names;
}

QString placementOf(const IniDialog &dialog, const QString &panel)
{
    for (const IniDialogItem &item : dialog.Items) {
        if (item.Type == QLatin1String("Panel") && item.Action == panel)
            return item.LayoutPlacement;
    }
    return QStringLiteral("<none>");
}

// Targets of the definition's own menus, groups included.
QSet<QString> menuTargets(const IniFile &definition)
{
    QSet<QString> targets;
    for (const IniMenu &menu : definition.Menus) {
        for (const IniMenuItem &item : menu.Items) {
            targets.insert(item.Action);
            for (const IniMenuItem &child : item.SubItems)
                targets.insert(child.Action);
        }
    }
    return targets;
}

} // namespace

class TestSmokeFixture : public QObject
{
    Q_OBJECT

    IniFile definition;

private slots:
    void initTestCase() { definition = IniParser().parse(kDemo); }

    void tablesHaveTheirShapes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("leastRows");
        QTest::addColumn<int>("leastColumns");
        // The crosshair puts a bin at row and column 12; table selection needs 4 x 4.
        QTest::newRow("VE table") << "veTableTbl" << 12 << 12;
        QTest::newRow("ignition table") << "ignitionTableTbl" << 4 << 4;
        QTest::newRow("lambda deviation table") << "lambdaMaxDeviationTableTbl" << 4 << 4;
        QTest::newRow("AFR target table") << "afrTableTbl" << 4 << 4;
    }

    void tablesHaveTheirShapes()
    {
        QFETCH(QString, table);
        QFETCH(int, leastRows);
        QFETCH(int, leastColumns);
        const auto shape = tableShape(definition, table);
        QVERIFY2(shape, qPrintable(table + QStringLiteral(": missing or axes that do not fit its values")));
        QVERIFY(shape->first >= leastRows);
        QVERIFY(shape->second >= leastColumns);
    }

    void dialogsHoldWhatTheStepsOpen()
    {
        const IniDialog *ve = definition.Dialogs.find(QStringLiteral("veTableDialog"));
        QVERIFY(ve);
        QCOMPARE(ve->LayoutType.toLower(), QStringLiteral("border"));
        QCOMPARE(placementOf(*ve, QStringLiteral("veTableTbl")), QStringLiteral("Center"));
        const IniDialog *north = nullptr;
        for (const IniDialogItem &item : ve->Items) {
            if (item.Type == QLatin1String("Panel") && item.LayoutPlacement == QLatin1String("North"))
                north = definition.Dialogs.find(item.Action);
        }
        QVERIFY2(north && !itemsOfType(*north, "Field").isEmpty(), "veTableDialog needs a north panel of fields");

        const IniDialog *ignition = definition.Dialogs.find(QStringLiteral("IgnitionTableDialog"));
        QVERIFY(ignition);
        QCOMPARE(itemsOfType(*ignition, "Panel"), QStringList{QStringLiteral("ignitionTableTbl")});
        QVERIFY(itemsOfType(*ignition, "Field").isEmpty());

        const IniDialog *lambda = definition.Dialogs.find(QStringLiteral("lambdaProtection"));
        QVERIFY(lambda);
        QVERIFY(itemsOfType(*lambda, "Panel").contains(QStringLiteral("lambdaMaxDeviationTableTbl")));
        QVERIFY(!itemsOfType(*lambda, "Field").isEmpty());

        const IniDialog *limits = definition.Dialogs.find(QStringLiteral("limitsAndFallback"));
        QVERIFY(limits);
        QVERIFY(itemsOfType(*limits, "Field").size() >= 2);

        for (const auto &[name, dialog] : definition.Dialogs) {
            for (const QString &field : itemsOfType(dialog, "Field"))
                QVERIFY2(constant(definition, field), qPrintable(name + QStringLiteral(": no constant ") + field));
        }
    }

    // The shell check wants at least ten entries in each grouped menu and a
    // group named after a definition menu.
    void groupedMenusHaveEnoughEntries()
    {
        QVERIFY(definition.Tables.size() >= 10);
        QVERIFY(definition.Curves.size() >= 10);
        const QSet<QString> targets = menuTargets(definition);
        QVERIFY(targets.contains(QStringLiteral("veTableTbl")));
        QVERIFY(targets.contains(QStringLiteral("warmupCurve")));
        for (const char *dialog : {"veTableDialog", "IgnitionTableDialog", "limitsAndFallback", "lambdaProtection"})
            QVERIFY2(targets.contains(QLatin1String(dialog)), dialog);
        for (const auto &[id, curve] : definition.Curves) {
            QVERIFY2(length(constant(definition, curve.XBinVariable)) >= 2, qPrintable(id));
            QCOMPARE(length(constant(definition, curve.XBinVariable)), length(constant(definition, curve.YBinVariable)));
        }
    }

    // A new project's tune is all zeros: the curve that the editor checks
    // undo on, and the tables the steps edit, must take a zero.
    void aNewTunesZerosAreValid()
    {
        const IniCurve &first = definition.Curves.begin()->second;
        QCOMPARE(first.Id, QStringLiteral("warmupCurve"));
        for (const char *name : {"wueRates", "veTable", "veRpmBins", "veLoadBins", "ignitionTable",
                                 "lambdaMaxDeviationTable"}) {
            const IniField *field = constant(definition, QLatin1String(name));
            QVERIFY2(field && field->Min <= 0, name);
        }
        // Paste special's percent step gives 20.4: the VE table keeps tenths.
        QVERIFY(constant(definition, QStringLiteral("veTable"))->Scale <= 0.1);
        // The crosshair's axis bins: 1000 rpm and 50 kPa must be storable.
        QVERIFY(constant(definition, QStringLiteral("veRpmBins"))->Max >= 1000);
        QVERIFY(constant(definition, QStringLiteral("veLoadBins"))->Max >= 50);
    }

    // The shell check opens the File menu with Alt+F: no definition menu may
    // take a mnemonic of the program's own top menus.
    void menuMnemonicsStayFree()
    {
        const QString taken = QStringLiteral("FEVDTO3C");
        for (const IniMenu &menu : definition.Menus) {
            const qsizetype at = menu.Name.indexOf(QLatin1Char('&'));
            if (at < 0 || at + 1 >= menu.Name.size())
                continue;
            QVERIFY2(!taken.contains(menu.Name.at(at + 1).toUpper()), qPrintable(menu.Name));
        }
    }

    void channelsAndFieldsTheStepsUse()
    {
        QVERIFY(definition.OutputChannels.find(QStringLiteral("RPMValue")));
        QVERIFY(definition.OutputChannels.find(QStringLiteral("coolant")));
        QVERIFY(!definition.OutputChannels.find(QStringLiteral("vlSmokeCustom")));
        const IniField *gain = constant(definition, QStringLiteral("idleRpmPid_pFactor"));
        QVERIFY(gain);
        // The sync and MSQ checks move it by up to 9 from a new tune's 0.
        QVERIFY(gain->Min <= 0 && gain->Max >= 9);
    }

    void gaugesForReadoutsAndTemplates()
    {
        int matched = 0;
        for (const QString &name : definition.FrontPage.GaugeRefs)
            matched += definition.Gauges.find(name) ? 1 : 0;
        QVERIFY(matched > 0);
        bool noDigits = false;
        bool digits = false;
        bool percent = false;
        for (const auto &[name, gauge] : definition.Gauges) {
            noDigits = noDigits || gauge.ValueDigits <= 0;
            digits = digits || gauge.ValueDigits > 0;
            percent = percent || gauge.Units == QLatin1String("%");
        }
        QVERIFY(noDigits);
        QVERIFY(digits);
        QVERIFY(percent);
    }

    void analysisPartsStayInPlace()
    {
        QCOMPARE(definition.VeAnalyzeMaps.size(), std::size_t(1));
        QCOMPARE(definition.VeAnalyzeMaps.front().VeTableName, QStringLiteral("veTableTbl"));
        // The AutoTune check applies the map's own channels.
        QVERIFY(definition.OutputChannels.find(definition.VeAnalyzeMaps.front().LambdaChannelName));
        QVERIFY(definition.OutputChannels.find(definition.VeAnalyzeMaps.front().EgoCorrectionChannelName));
        QCOMPARE(definition.LoggerDefinitions.size(), qsizetype(5));
    }

    // The Lua editor's capacity checks fill exactly 64999 characters: the
    // script field is one 65000-byte ASCII string, the only one named
    // after Lua, so that the editor finds no other.
    void luaScriptHoldsItsCapacity()
    {
        const IniField *script = constant(definition, QStringLiteral("luaScript"));
        QVERIFY(script);
        QCOMPARE(script->Type, IniFieldKind::String);
        QCOMPARE(script->Shape, std::vector<qint32>{65000});
        for (const auto &[number, page] : definition.Pages) {
            for (const IniField &field : page.Fields)
                QVERIFY2(&field == script || !field.Name.contains(QLatin1String("lua"), Qt::CaseInsensitive),
                         qPrintable(field.Name));
        }
    }

    // The trace heat run's definition: a 4 x 4 table whose axes hold the
    // bins 0 to 100 it writes and whose values step by whole numbers.
    void traceHeatFixtureHoldsItsTable()
    {
        const IniFile heat = IniParser().parse(QStringLiteral(VL_SOURCE_DIR "/tests/smoke/trace-heat.ini"));
        const auto shape = tableShape(heat, QStringLiteral("pwm_duties_Tbl_a"));
        QVERIFY(shape);
        QCOMPARE(*shape, (std::pair<qint32, qint32>{4, 4}));
        const IniTable *table = heat.Tables.find(QStringLiteral("pwm_duties_Tbl_a"));
        for (const QString &axis : {table->XBinVariable, table->YBinVariable}) {
            const IniField *field = constant(heat, axis);
            QVERIFY(field->Min <= 0 && field->Max >= 100);
        }
        const IniField *values = constant(heat, table->ZBinVariable);
        QCOMPARE(values->Scale, 1.0);
        QVERIFY(values->Min <= 20 && values->Max >= 65 + 9);
    }

    // The plug-in tune run's definition: the values it proposes must be
    // storable, the bounds it tests must lie outside, and the table and
    // curve its panels edit must be made of the fields it seeds.
    void tuneFixtureHoldsWhatTheTuneRunProposes()
    {
        const IniFile tune = IniParser().parse(QStringLiteral(VL_SOURCE_DIR "/tests/smoke/tune.ini"));
        const IniField *setting = constant(tune, QStringLiteral("setting"));
        QVERIFY(setting);
        QCOMPARE(setting->Digits, 0);
        QVERIFY(setting->Min <= 0 && setting->Max >= 18 && setting->Max < 256);
        const IniField *fuel = constant(tune, QStringLiteral("fuel"));
        QCOMPARE(length(fuel), 16);
        QCOMPARE(fuel->Scale, 0.1);
        QVERIFY(fuel->Min <= 1 && fuel->Max >= 130);
        for (const char *name : {"xAxis", "yAxis", "warmup"})
            QVERIFY2(length(constant(tune, QLatin1String(name))) == 4, name);
        const IniField *warmup = constant(tune, QStringLiteral("warmup"));
        QVERIFY(warmup->Min <= 100 && warmup->Max >= 115);
        const IniField *limit = constant(tune, QStringLiteral("rpmHardLimit"));
        QVERIFY(limit && limit->Max > limit->Min);

        const IniTable *table = tune.Tables.find(QStringLiteral("fuelTable"));
        QVERIFY(table);
        QCOMPARE(table->ZBinVariable, QStringLiteral("fuel"));
        QCOMPARE(table->XBinVariable, QStringLiteral("xAxis"));
        QCOMPARE(table->YBinVariable, QStringLiteral("yAxis"));
        QVERIFY(table->XBinReadOnly);
        QVERIFY(!table->YBinReadOnly);
        const IniCurve *curve = tune.Curves.find(QStringLiteral("warmupCurve"));
        QVERIFY(curve);
        QCOMPARE(curve->YBinVariable, QStringLiteral("warmup"));
    }

    // The start-up run previews a VE table that it writes into its recent
    // projects: the table and its two bin arrays, shaped alike, with limits
    // that hold the written values (bins from 650 rpm in 233 rpm steps and
    // from 15 kPa in 3.7 kPa steps, cells up to 94 %), and a signature the
    // loopback ECU answers with.
    void startupVeFixtureFits()
    {
        QVERIFY(!definition.Signature.trimmed().isEmpty());
        const IniField *table = constant(definition, QStringLiteral("veTable"));
        const IniField *rpm = constant(definition, QStringLiteral("veRpmBins"));
        const IniField *load = constant(definition, QStringLiteral("veLoadBins"));
        QVERIFY(table && rpm && load);
        QCOMPARE(table->Shape.size(), std::size_t(2));
        QCOMPARE(table->Shape[0], length(rpm));
        QCOMPARE(table->Shape[1], length(load));
        QVERIFY(length(rpm) >= 2 && length(load) >= 2);
        QVERIFY(rpm->Max >= 650 + 233 * (length(rpm) - 1));
        QVERIFY(load->Max >= 15 + 3.7 * (length(load) - 1));
        QVERIFY(table->Max >= 94);
    }

    // The update run's deferral marks the tune modified by writing 37 to
    // element 0 of "channelOffset".
    void updateGateFieldTakesItsValue()
    {
        const IniField *offset = constant(definition, QStringLiteral("channelOffset"));
        QVERIFY(offset);
        QVERIFY(length(offset) >= 1);
        QVERIFY(offset->Min <= 37 && offset->Max >= 37);
    }

    // The primecal run's definition: a rusEFI-family signature, every field
    // the plug-in's rusEFI mapping writes, the option labels that mapping
    // picks, a 24 x 24 VE table, and a dead-time table of 12 voltage
    // columns, so that its flat element 12 starts the second row. Every
    // value the wizard's fixed inputs write must lie within its field's
    // range.
    void primecalFixtureHoldsWhatTheWizardWrites()
    {
        const IniFile primecal = IniParser().parse(QStringLiteral(VL_SOURCE_DIR "/tests/smoke/primecal.ini"));
        QVERIFY(primecal.Signature.startsWith(QLatin1String("rusEFI ")));
        const struct {
            const char *name;
            double written; // a value the run writes, within range
        } written[] = {{"displacement", 5.7}, {"cylindersCount", 8}, {"compressionRatio", 10.5},
                       {"injector_flow", 484.98}, {"fuelReferencePressure", 400}, {"etb_pFactor", 2.5},
                       {"etb_iFactor", 0.3}, {"etb_dFactor", 0.01}, {"mapLowValueVoltage", 0.4},
                       {"mapHighValueVoltage", 4.65}, {"map_sensor_lowValue", 20}, {"map_sensor_highValue", 105},
                       {"trigger_customTotalToothCount", 36}, {"trigger_customSkippedToothCount", 1},
                       {"globalTriggerAngleOffset", 80}, {"clt_tempC_1", -20}, {"clt_tempC_3", 80},
                       {"clt_resistance_1", 28680}, {"clt_resistance_2", 3520}, {"clt_resistance_3", 332},
                       {"iat_tempC_1", -20}, {"iat_resistance_1", 28680}, {"injector_battLagCorrBattBins", 16},
                       {"injector_battLagCorrTable", 1.6}, {"dwellVoltageCorrVoltBins", 16},
                       {"dwellRpmVsBatvTable", 5}, {"veRpmBins", 6500}, {"veLoadBins", 100}, {"veTable", 98},
                       {"ignitionRpmBins", 6500}, {"ignitionLoadBins", 100}, {"ignitionTable", 40},
                       {"lambdaTable", 1}, {"cltIdleRpmBins", -20}, {"cltIdleRpm", 1400}};
        for (const auto &field : written) {
            const IniField *found = constant(primecal, QLatin1String(field.name));
            QVERIFY2(found, field.name);
            QVERIFY2(found->Min <= field.written && field.written <= found->Max, field.name);
        }
        const struct {
            const char *name;
            const char *option;
        } options[] = {{"ignitionMode", "Individual Coils"}, {"isForcedInduction", "false"},
                       {"fuelAlgorithm", "Speed Density"}, {"injectorFlowAsMassFlow", "cc/min"},
                       {"map_sensor_type", "Custom"}, {"injectorCompensationMode", "Manifold Referenced Pressure Regulator"},
                       {"trigger_type", "custom toothed wheel"}, {"firingOrder", "1-8-4-3-6-5-7-2"},
                       {"firingOrder", "1-8-7-2-6-5-4-3"}};
        for (const auto &option : options) {
            const IniField *found = constant(primecal, QLatin1String(option.name));
            QVERIFY2(found && found->Type == IniFieldKind::Bits, option.name);
            bool listed = false;
            for (const IniBitLabel &value : found->BitValues)
                listed = listed || value.OptionText == QLatin1String(option.option);
            QVERIFY2(listed, option.option);
        }
        // The run reads the coil type back as 1.
        QCOMPARE(constant(primecal, QStringLiteral("ignitionMode"))->BitValues[1].OptionText,
                 QStringLiteral("Individual Coils"));
        QCOMPARE(constant(primecal, QStringLiteral("veTable"))->Shape, (std::vector<qint32>{24, 24}));
        QCOMPARE(length(constant(primecal, QStringLiteral("veRpmBins"))), 24);
        QCOMPARE(length(constant(primecal, QStringLiteral("veLoadBins"))), 24);
        QCOMPARE(constant(primecal, QStringLiteral("injector_battLagCorrTable"))->Shape, (std::vector<qint32>{12, 2}));
        QCOMPARE(length(constant(primecal, QStringLiteral("injector_battLagCorrBattBins"))), 12);
    }

    // The primecal data folder: its one engine is row 1 of the wizard's
    // engine list with 6162 cc and 8 cylinders, and its tables file holds a
    // VE and an ignition table whose first RPM bin and first cell the run
    // compares with the tune.
    void primecalDataFolderHoldsTheFixtureEngine()
    {
        const QString folder = QStringLiteral(VL_SOURCE_DIR "/tests/smoke/primecal-data");
        QFile partsFile(folder + QStringLiteral("/parts.json"));
        QVERIFY(partsFile.open(QIODevice::ReadOnly));
        const QJsonObject parts = QJsonDocument::fromJson(partsFile.read(1 << 20)).object();
        QCOMPARE(parts.value(QLatin1String("schema")).toInt(), 1);
        const QJsonArray engines = parts.value(QLatin1String("engines")).toArray();
        QCOMPARE(engines.size(), 1);
        const QJsonObject engine = engines.first().toObject();
        QCOMPARE(engine.value(QLatin1String("id")).toString(), QStringLiteral("test-v8"));
        QCOMPARE(engine.value(QLatin1String("displacementCc")).toDouble(), 6162.0);
        QCOMPARE(engine.value(QLatin1String("cylinders")).toInt(), 8);
        QCOMPARE(engine.value(QLatin1String("firingOrder")).toString().split(QLatin1Char('-')).size(), 8);
        QCOMPARE(engine.value(QLatin1String("tables")).toString(), QStringLiteral("test-v8"));

        QFile tablesFile(folder + QStringLiteral("/tables/test-v8.json"));
        QVERIFY(tablesFile.open(QIODevice::ReadOnly));
        const QJsonObject tables =
            QJsonDocument::fromJson(tablesFile.read(1 << 20)).object().value(QLatin1String("tables")).toObject();
        for (const char *name : {"ve", "ignition"}) {
            const QJsonObject table = tables.value(QLatin1String(name)).toObject();
            const QJsonArray x = table.value(QLatin1String("x")).toArray();
            const QJsonArray z = table.value(QLatin1String("z")).toArray();
            QVERIFY2(x.size() >= 2 && z.size() == table.value(QLatin1String("y")).toArray().size(), name);
            for (const QJsonValue &row : z)
                QVERIFY2(row.toArray().size() == x.size(), name);
        }
        // Bins the plug-in lays from 800 rpm start exactly there.
        QCOMPARE(tables.value(QLatin1String("ve")).toObject().value(QLatin1String("x")).toArray().first().toDouble(),
                 800.0);
    }
};

QTEST_GUILESS_MAIN(TestSmokeFixture)
#include "tst_smoke_fixture.moc"
