// Expansion of definition texts with brace segments, conditionals and the
// two string calls, against a small project and a table of live values.

#include "viewdata/DisplayText.h"

#include "project/ProjectManager.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Expands display texts in a throwaway project and compares the result with the exact string
// expected. Slots that need a project build their own DisplayProject, which writes a patched
// definition to a temporary folder, opens it and adds lists in memory. Expansion then goes through
// a DisplayTextContext, whose number lookups come back to the fixture's value(), so a row sets a
// channel simply by filling the live table. The dash is what a segment shows when it cannot be
// resolved, as opposed to one that resolves to empty text.
const QString kDash(QChar(0x2014));

// The test definition with a string constant, a bits constant of the same
// name as a list, and live channels with and without option labels.
QByteArray displayDefinition()
{
    QByteArray text = readFixture(QStringLiteral("app-ecu.ini"));
    // The anchor is repeated at the end of the replacement, so the fixture's own line survives.
    // QByteArray::replace does nothing when the anchor is absent, so a change of spacing in the
    // fixture would drop these constants without an error here.
    text.replace("   launchMode = bits,", "   scriptCurveName1 = string, ASCII, 8, 8\n"
                                          "   LaunchLabels = bits, U08, 16, [0:1], \"L0\", \"L1\", \"L2\", \"L3\"\n"
                                          "   launchMode = bits,");
    text.replace("   doubleRpm        = { rpm * 2 }",
                 "   doubleRpm        = { rpm * 2 }\n"
                 "   triggerSyncState = scalar, U08, 6, \"\", 1, 0\n"
                 "   syncBits         = bits, U08, 7, [0:1], \"off\", \"half\", \"full\", \"lost\"\n"
                 "   number           = scalar, U08, 8, \"\", 1, 0\n");
    return text;
}

// A project on that definition and the live values of its channels.
struct DisplayProject {
    // Declared first and so destroyed last: the folder is removed only after the manager that
    // works in it is gone.
    QTemporaryDir dir;
    vl::project::ProjectManager manager;
    QHash<QString, double> live;

    DisplayProject()
    {
        manager.clock = [] { return QStringLiteral("2025-01-31T14:05:09"); };
        const QString ini = dir.filePath(QStringLiteral("display.ini"));
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the definition");
        file.write(displayDefinition());
        // Closing flushes the buffered bytes, so createProject reads a complete definition from
        // disk.
        file.close();
        manager.createProject(QStringLiteral("Display"), ini, dir.filePath(QStringLiteral("project")), {});
        // The lists go into the loaded definition, not the ini file, so this has to follow
        // createProject.
        manager.definition->Lists.insertOrAssign(QStringLiteral("triggerSyncCodeList"),
                                                  {QStringLiteral("No sync"), QStringLiteral("Half-sync"),
                                                   QStringLiteral("Full sync")});
        manager.definition->Lists.insertOrAssign(QStringLiteral("named"), {QStringLiteral("zero"), QStringLiteral("one")});
        // Entry 0 exists but is empty, which lets a row tell an empty label from a missing one.
        manager.definition->BitValueLists.insertOrAssign(QStringLiteral("bits"), {QString(), QStringLiteral("enabled")});
        // Differs from the constant LaunchLabels only in letter case, for labelLookupOrder.
        manager.definition->Lists.insertOrAssign(QStringLiteral("launchlabels"), {QStringLiteral("from the list")});
    }

    // Numbers, live channels and tune constants; NaN for anything else.
    double value(const QString &text)
    {
        // Literals win over live channels, and live channels over tune fields of the same name.
        // Arithmetic is not evaluated: "triggerSyncState * 2" matches none of the three and ends
        // as NaN.
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number;
        if (live.contains(text))
            return live.value(text);
        if (manager.findField(text).field)
            return manager.value(text, 0);
        return std::numeric_limits<double>::quiet_NaN();
    }

    QString expand(const QString &text)
    {
        // The lambda reads the fixture through this at the time of the call, so values put into
        // live before expand() are seen.
        const DisplayTextContext context(&manager, [this](const QString &t) { return value(t); });
        return expandStringCalls(context, text);
    }
};

QString nested(int pairs, const QString &inner)
{
    // With 2 pairs and "42" this gives "{((42))}".
    return QStringLiteral("{") + QString(pairs, u'(') + inner + QString(pairs, u')') + QStringLiteral("}");
}

} // namespace

// Qt Test runs each private slot by itself, and a slot ending in _data supplies the rows for the
// slot it is named after.
class DisplayTextTest : public QObject
{
    Q_OBJECT

private slots:
    void expansion_data()
    {
        // Rows must stream their values in this column order and with these exact types, hence 2.0
        // and not 2 for the state.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("state"); // triggerSyncState
        QTest::addColumn<QString>("shown");

        QTest::newRow("list entry by number") << "{bitStringValue(triggerSyncCodeList, 0)}" << 2.0 << "No sync";
        QTest::newRow("call without braces, blank before the bracket")
            << "bitStringValue (triggerSyncCodeList, 1)" << 2.0 << "Half-sync";
        QTest::newRow("prefix and channel index")
            << "{ Prefix bitStringValue(triggerSyncCodeList, triggerSyncState) }" << 2.0 << "Prefix Full sync";
        QTest::newRow("index beyond the list") << "{bitStringValue(triggerSyncCodeList, 300)}" << 2.0 << kDash;
        QTest::newRow("unknown list") << "{bitStringValue(missing_list, 0)}" << 2.0 << kDash;
        QTest::newRow("unknown channel") << "{bitStringValue(triggerSyncCodeList, missing_channel)}" << 2.0 << kDash;
        QTest::newRow("no comma") << "{bitStringValue(triggerSyncCodeList)}" << 2.0 << kDash;
        // Both conditions are non-zero (2, then 1), so the inner first branch is shown. Splitting
        // has to skip the marks inside quotes and pair the first bare colon with the inner
        // question mark.
        QTest::newRow("quoted ? and : do not count")
            << "{triggerSyncState ? 1 ? \"yes: really?\" : \"no\" : \"off\"}" << 2.0 << "yes: really?";
        const QString sync = QStringLiteral("Sync: { bitStringValue(triggerSyncCodeList, triggerSyncState) } / "
                                            "{triggerSyncState ? \"running\" : \"stopped\"}");
        // State 2 picks the third entry and the true branch; the next row gives the same text
        // state 0, for the first entry and the false branch.
        QTest::newRow("segments and literal text, running") << sync << 2.0 << "Sync: Full sync / running";
        QTest::newRow("segments and literal text, stopped") << sync << 0.0 << "Sync: No sync / stopped";
        QTest::newRow("conditional without colon") << "{triggerSyncState ? \"a\"}" << 2.0 << kDash;
        // The unknown name yields NaN, which selects neither branch.
        QTest::newRow("NaN condition") << "{missing ? \"a\" : \"b\"}" << 2.0 << kDash;
        QTest::newRow("named list") << "{bitStringValue(named, 0)}" << 0.0 << "zero";
        QTest::newRow("empty bit-value entry is empty, not a dash") << "{bitStringValue(bits, 0)}" << 0.0 << "";
        QTest::newRow("bit-value list") << "{bitStringValue(bits, 1)}" << 0.0 << "enabled";
        QTest::newRow("plain text keeps its blanks") << "  plain text  " << 0.0 << "  plain text  ";
        QTest::newRow("unclosed brace kept from there") << "a {b c" << 0.0 << "a {b c";
        // The closing brace lies inside the open quote, so it does not end the segment and the
        // text stays as written.
        QTest::newRow("unterminated quote is a missing brace") << "x {\"abc}" << 0.0 << "x {\"abc}";
        QTest::newRow("channel value") << "{triggerSyncState}" << 1500.0 << "1500";
        QTest::newRow("fraction") << "{triggerSyncState}" << 0.1 << "0.1";
        // Together with the two rows above this pins the number format: no trailing zeros, no
        // binary rounding digits, and an exponent at 1e15.
        QTest::newRow("exponent form") << "{triggerSyncState}" << 1e15 << "1e+15";
        QTest::newRow("NaN channel") << "{triggerSyncState}" << std::nan("") << kDash;
        QTest::newRow("arithmetic is not shown") << "{triggerSyncState * 2}" << 2.0 << kDash;
        QTest::newRow("empty parentheses") << "{()}" << 0.0 << kDash;
        QTest::newRow("15 nested pairs") << nested(15, "42") << 0.0 << "42";
        // One pair more than the row above, so the two rows fix the nesting limit from both sides.
        QTest::newRow("16 nested pairs") << nested(16, "42") << 0.0 << kDash;
        QTest::newRow("index 1.9 is entry 1") << "{bitStringValue(triggerSyncCodeList, 1.9)}" << 0.0 << "Half-sync";
        // Truncation goes towards zero, so -0.5 becomes 0 and is not refused as negative, just as
        // 1.9 becomes 1.
        QTest::newRow("index -0.5 is entry 0") << "{bitStringValue(triggerSyncCodeList, -0.5)}" << 0.0 << "No sync";
        // 3e9 is above 2147483647, and converting such a double to int is undefined in C++, so the
        // range has to be checked first.
        QTest::newRow("index out of int range") << "{bitStringValue(triggerSyncCodeList, 3e9)}" << 0.0 << kDash;
        QTest::newRow("call without closing bracket") << "a {bitStringValue(named, 0} b" << 0.0 << "a {bitStringValue(named, 0} b";
        // The second brace makes the difference: the segment now closes and becomes a dash, while
        // the row above stays literal.
        QTest::newRow("call missing its bracket inside a segment") << "a {bitStringValue(named, 0}} b" << 0.0 << "a " + kDash + " b";
        QTest::newRow("channel option labels") << "{bitStringValue(syncBits, 2)}" << 0.0 << "full";
        QTest::newRow("quoted list name") << "{bitStringValue(\"named\", 1)}" << 0.0 << "one";
        QTest::newRow("stringValue of a non-string") << "{stringValue(rpmLimit)}" << 0.0 << kDash;
        // The chosen branch is expanded again, so state 3 turns its inner segment into 3. The
        // quoted braces must not end the outer segment.
        QTest::newRow("braces in quoted text expand") << "{triggerSyncState ? \"n={triggerSyncState}\" : \"\"}" << 3.0 << "n=3";
    }
    void expansion()
    {
        QFETCH(QString, text);
        QFETCH(double, state);
        QFETCH(QString, shown);
        DisplayProject project;
        project.live.insert(QStringLiteral("triggerSyncState"), state);
        QCOMPARE(project.expand(text), shown);
    }

    void stringValueFollowsTheTune()
    {
        DisplayProject project;
        // Each name is shorter than the one before, so characters left over from "Boost" would
        // show up after "Fuel". The empty name must give nothing, not a dash.
        for (const QString &name : {QStringLiteral("Boost"), QStringLiteral("Fuel"), QString()}) {
            project.manager.setValueText(QStringLiteral("scriptCurveName1"), name, 0);
            QCOMPARE(project.expand(QStringLiteral("Curve: {stringValue(scriptCurveName1)}")),
                     QStringLiteral("Curve: ") + name);
        }
    }

    // A name that matches a tune field only in letter case is looked up on
    // the pages by its exact name, then in the lists.
    void labelLookupOrder()
    {
        DisplayProject project;
        const DisplayTextContext context(&project.manager, [&](const QString &t) { return project.value(t); });
        QCOMPARE(context.bitStringLabel(QStringLiteral("LaunchLabels"), 3), std::optional<QString>("L3"));
        QCOMPARE(context.bitStringLabel(QStringLiteral("launchlabels"), 0), std::optional<QString>("from the list"));
        // Past the four labels the answer is nullopt, not an empty string, so callers can tell the
        // two apart.
        QCOMPARE(context.bitStringLabel(QStringLiteral("LaunchLabels"), 9), std::nullopt);
        QCOMPARE(context.bitStringLabel(QStringLiteral("nothing"), 0), std::nullopt);
    }

    void bareNamesNeverReachTheValueSource()
    {
        DisplayProject project;
        // The source answers 1.0 to everything, so only NaN and this count reveal whether it was
        // asked.
        int calls = 0;
        const DisplayTextContext context(&project.manager, [&](const QString &) {
            ++calls;
            return 1.0;
        });
        QVERIFY(std::isnan(context.symbolValue(QStringLiteral("unknownName"))));
        QVERIFY(std::isnan(context.symbolValue(QStringLiteral("  "))));
        QCOMPARE(calls, 0);
        QCOMPARE(context.symbolValue(QStringLiteral(" rpm + 1 ")), 1.0);
        QCOMPARE(context.symbolValue(QStringLiteral("rpmLimit")), 1.0);
        // The expression and rpmLimit each reach the source once.
        QCOMPARE(calls, 2);
    }

    void withoutProject()
    {
        vl::project::ProjectManager manager;
        const DisplayTextContext context(&manager, [](const QString &) { return 1.0; });
        // The source would give 1.0 for rpm, yet a dash is expected without a project. The literal
        // 7 needs neither and still shows.
        QCOMPARE(expandStringCalls(context, QStringLiteral("{bitStringValue(any, 0)} {rpm} {7}")),
                 kDash + " " + kDash + " 7");
    }

    void unquoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("double quotes") << " \"a b\" " << "a b";
        QTest::newRow("apostrophes") << "'x'" << "x";
        QTest::newRow("escapes in order") << "\"q\\\" a\\' b\\\\ c\"" << "q\" a' b\\ c";
        QTest::newRow("mismatched quotes stay") << "\"a'" << "\"a'";
        // A lone quote is both first and last character, so matching ends is not enough to strip
        // it.
        QTest::newRow("one quote") << "\"" << "\"";
    }
    void unquoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(unquoteText(text), result);
    }

    void indicatorStates()
    {
        vl::ini::IniIndicator indicator;
        indicator.OnLabel = QStringLiteral("{ Sync bitStringValue(triggerSyncCodeList, triggerSyncState) }");
        indicator.OffLabel = QStringLiteral("Off");
        indicator.OnLabelPrefix = QStringLiteral("Sync");
        indicator.OnBitStringList = QStringLiteral("triggerSyncCodeList");
        indicator.OnBitStringChannel = QStringLiteral("triggerSyncState");
        QCOMPARE(indicatorStateText(indicator, true),
                 QStringLiteral("{ Sync bitStringValue(triggerSyncCodeList, triggerSyncState) }"));
        QCOMPARE(indicatorStateText(indicator, false), QStringLiteral("Off"));
        // OnLabel still contains "Sync", so its absence from the next result shows that the text
        // is put together from the separate parts.
        indicator.OnLabelPrefix = QString();
        QCOMPARE(indicatorStateText(indicator, true),
                 QStringLiteral("{ bitStringValue(triggerSyncCodeList, triggerSyncState) }"));
        // A list name holding "%1" is not filled twice.
        indicator.OnBitStringList = QStringLiteral("list%2");
        // Were the parts filled in one after another, a later one could replace the %2 inside the
        // list name.
        QCOMPARE(indicatorStateText(indicator, true), QStringLiteral("{ bitStringValue(list%2, triggerSyncState) }"));
    }
};

// The class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(DisplayTextTest)
#include "tst_displaytext.moc"
