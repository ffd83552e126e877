// The left-out lines one switch of a setting group or flag may let in:
// looked up, they must be every line that holds under the switch and that
// the switch changes, whatever the groups share and however the terms mix.

#include "ini/IniParser.h"
#include "ini/IniSettingSymbols.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

// Checks the indexed lookup of IniSwitchableLines against a plain scan. The scan asks
// IniSettingSymbols about every line under every switch, and the lookup has to give the same
// lines, so a change to how lines are indexed shows up as a difference between the two lists.
class IniSettingSymbolsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes the text over the same file in the temporary directory and parses it from there. A
    // failed open or a short write returns a default IniFile, which the caller notices because its
    // three setting groups are missing.
    IniFile parse(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("symbols.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return {};
        // Closing flushes the buffered bytes; the parser opens the file by path and could
        // otherwise read a cut text.
        file.close();
        IniParser parser;
        return parser.parse(path);
    }

    // Every switch the definition offers: each other option of each group,
    // each flag turned either way.
    static std::vector<IniSettingSwitch> everySwitch(const IniFile &definition, const IniSettingSymbols &symbols)
    {
        std::vector<IniSettingSwitch> switches;
        for (const auto &[name, group] : definition.SettingGroups) {
            for (const IniSettingOption &option : group.Options) {
                // The option already selected is skipped, as choosing it again switches nothing.
                if (option.Name != group.SelectedOption)
                    switches.push_back(symbols.groupSwitched(name, option.Name));
            }
        }
        for (const auto &[name, flag] : definition.SettingFlags) {
            // Both values are tried, so one of the two can repeat what the flag already is, a
            // switch for which the scan expects no line.
            switches.push_back(IniSettingSymbols::flagSwitched(name, true));
            switches.push_back(IniSettingSymbols::flagSwitched(name, false));
        }
        // A group the definition does not have must also yield a switch that can be looked up,
        // with the same answer as the scan.
        switches.push_back(symbols.groupSwitched(QStringLiteral("noSuchGroup"), QStringLiteral("DEFAULT")));
        return switches;
    }

    static QString describe(const IniSettingSwitch &choice)
    {
        return choice.Group >= 0 ? QStringLiteral("group %1 to %2").arg(choice.Group).arg(choice.Option)
                                 : QStringLiteral("flag %1 %2").arg(choice.Flag).arg(choice.FlagActive);
    }

private slots:
    void candidatesAreEveryLineASwitchLetsIn_data()
    {
        QTest::addColumn<QByteArray>("settings");
        // Groups that share option names (DEFAULT chosen in each, "shared"
        // offered by both), flags set, unset and only tested.
        const QByteArray groups = "[SettingGroups]\n"
                                  "   settingGroup = g0, \"First\"\n"
                                  "   settingOption = DEFAULT, \"Default\"\n"
                                  "   settingOption = g0o1, \"One\"\n"
                                  "   settingOption = shared, \"Shared\"\n"
                                  "   settingGroup = g1, \"Second\"\n"
                                  "   settingOption = DEFAULT, \"Default\"\n"
                                  "   settingOption = shared, \"Shared\"\n"
                                  "   settingOption = g1o2, \"Two\"\n"
                                  "   settingGroup = g2, \"Third\"\n"
                                  "   settingOption = g2o0, \"Zero\"\n"
                                  "   settingOption = g2o1, \"One\"\n";
        // The name "tested" appears in an #if alone, neither set nor unset, in both rows.
        const QByteArray constants = "[Constants]\n   nPages = 1\n   pageSize = 1\npage = 1\n"
                                     "#if tested\n#endif\n"
                                     "   f = scalar, U08, 0, \"ms\", 1, 0, 0, 255, 0\n";
        QTest::newRow("groups sharing names") << QByteArray(groups + constants);
        QTest::newRow("with flags set and unset") << QByteArray("#set F1\n#unset F2\n" + groups + constants);
    }

    void candidatesAreEveryLineASwitchLetsIn()
    {
        QFETCH(QByteArray, settings);
        const IniFile definition = parse(settings);
        // Stops here if writing or parsing failed, before an empty definition could make the
        // comparisons meaningless.
        QVERIFY(definition.SettingGroups.size() == 3);
        const IniSettingSymbols symbols(definition);
        const QStringList names{"DEFAULT", "g0o1", "shared", "g1o2", "g2o0", "g2o1",
                                "F1",      "F2",   "tested", "unknown"};
        // The fixed seed gives the same 3000 lines on each run, so a failing switch can be
        // reproduced.
        QRandomGenerator random(130);
        std::vector<IniAlternativeField> lines(3000);
        for (IniAlternativeField &line : lines) {
            // The upper bound is exclusive: a line gets one to five terms. Names are drawn with
            // repetition, so a line may carry one symbol twice, even with both values of its bool.
            const int terms = random.bounded(1, 6);
            for (int t = 0; t < terms; ++t)
                line.When.push_back({names.at(random.bounded(int(names.size()))), random.bounded(2) == 1});
        }
        const IniSwitchableLines switchable(symbols, lines);
        const std::vector<IniSettingSwitch> switches = everySwitch(definition, symbols);
        // With one option selected in each group, the groups give 2 + 2 + 1 = 5 switches and the
        // unknown group a sixth, so more than six means that flags took part too.
        QVERIFY(switches.size() > 6);
        qsizetype letIn = 0;
        for (const IniSettingSwitch &choice : switches) {
            std::vector<qsizetype> expected;
            for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
                const std::vector<IniConditionTerm> &when = lines[size_t(i)].When;
                // Compares the symbol before and after the switch, whatever sense the term asks
                // for. A term that holds after its symbol flipped did not hold before, so the
                // lines kept below are newly let in.
                const bool changed = std::any_of(when.begin(), when.end(), [&](const IniConditionTerm &term) {
                    return symbols.holds(term.Symbol) != symbols.holds(term.Symbol, choice);
                });
                if (changed && symbols.termsHold(when, choice))
                    expected.push_back(i);
            }
            const std::vector<qsizetype> candidates = switchable.candidates(choice);
            // The order matters twice: adjacent_find sees only neighbouring duplicates, and the
            // lists below are compared element by element with the scan's ascending indexes.
            QVERIFY2(std::is_sorted(candidates.begin(), candidates.end())
                         && std::adjacent_find(candidates.begin(), candidates.end()) == candidates.end(),
                     qPrintable(describe(choice)));
            std::vector<qsizetype> found;
            // Candidates may include lines that do not hold under the switch; these are dropped
            // here. One that holds but that the switch did not change stays in and fails the
            // comparison, as does a line left out.
            for (const qsizetype i : candidates) {
                if (symbols.termsHold(lines[size_t(i)].When, choice))
                    found.push_back(i);
            }
            QVERIFY2(found == expected, qPrintable(describe(choice)));
            letIn += qsizetype(found.size());
        }
        // Without this, a run in which no switch let in a line would pass by comparing empty
        // lists.
        QVERIFY(letIn > 0);
    }
};

QTEST_GUILESS_MAIN(IniSettingSymbolsTest)
#include "tst_inisettingsymbols.moc"
