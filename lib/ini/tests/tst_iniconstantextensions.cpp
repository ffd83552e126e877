/*
 * Parses two fixture definitions and checks what their constant extensions and maintained values
 * become. The first test compares the whole extension list in order, then the flags the same lines
 * set on page fields. The second looks up one constant per row and compares the expression found
 * for it.
 */
#include "ini/IniConstantExtensions.h"
#include "ini/IniParser.h"

#include <QTest>

using namespace vl::ini;

class IniConstantExtensionsTest : public QObject
{
    Q_OBJECT

private slots:
    void extensions()
    {
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/constant-extensions.ini"));
        // The field has two such extensions in the list below, yet is named here once.
        QCOMPARE(d.RequiresPowerCycleFields, QStringList({"twice"}));

        struct Expected {
            const char *name;
            IniExtensionType type;
            const char *value;
            std::vector<double> numbers;
        };
        // Value holds the text and numbers holds the members read from it. In "spaced" the
        // backslash and n are two literal characters that separate 2 from 3. In "stops" reading
        // ends at x, so 3 is not reached. A lone number, as in "single", or a quoted list gives
        // text and no numbers.
        const std::vector<Expected> expected = {
            {"twice", IniExtensionType::RequiresPowerCycle, "", {}},
            {"twice", IniExtensionType::RequiresPowerCycle, "", {}},
            {"twice", IniExtensionType::NoMsqSave, "", {}},
            {"hexField", IniExtensionType::DisplayInHex, "", {}},
            {"channelOnly", IniExtensionType::DisplayInHex, "", {}},
            {"prio", IniExtensionType::ControllerPriority, "", {}},
            {"a, b", IniExtensionType::ReadOnly, "", {}},
            {"spaced", IniExtensionType::DefaultValue, "1 2\\n3", {1, 2, 3}},
            {"members", IniExtensionType::DefaultValue, "", {1, 2, 3}},
            {"stops", IniExtensionType::DefaultValue, "1 x 3", {1}},
            {"single", IniExtensionType::DefaultValue, "5", {}},
            {"quoted", IniExtensionType::DefaultValue, "\"1 2 3\"", {}},
            {"arr", IniExtensionType::MaximumElements, "8", {}},
            {"raw", IniExtensionType::RawValue, "\"0x10\"", {}},
        };
        // Compared before the loop, so that indexing the parsed list by the expected positions
        // stays in range.
        QCOMPARE(d.ConstantExtensions.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const IniConstantExtension &extension = d.ConstantExtensions[i];
            QCOMPARE(extension.ConstantName, QString(expected[i].name));
            QCOMPARE(extension.ExtensionType, expected[i].type);
            QCOMPARE(extension.Value, QString(expected[i].value));
            QCOMPARE(extension.ArrayValues, expected[i].numbers);
        }

        const IniPage &one = *d.Pages.find(1);
        QVERIFY(one.Fields[0].NoMsqSave);
        QVERIFY(!one.Fields[0].DisplayInHex);
        QVERIFY(one.Fields[1].DisplayInHex);
        QVERIFY(one.Fields[2].ControllerPriority);
        // Only the first declaration in page order is marked.
        QVERIFY(!d.Pages.find(2)->Fields[0].NoMsqSave);
        // Output channels are not searched.
        QVERIFY(!d.OutputChannels.find("channelOnly")->DisplayInHex);
    }

    void maintainedExpressions_data()
    {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("expression");
        // The expected text has no outer braces, and a later line for the same constant does not
        // replace it.
        QTest::newRow("braced, the first line wins") << "cylindersCount" << "selectExpression(firingOrder, 1, 4, 6)";
        QTest::newRow("name in other case") << "CYLINDERSCOUNT" << "selectExpression(firingOrder, 1, 4, 6)";
        QTest::newRow("without braces") << "bare" << "3";
        // An empty result means that no maintained expression applies; this row and the next reach
        // it with different kinds of name.
        QTest::newRow("a field of its own") << "plain" << "";
        QTest::newRow("unknown") << "firingOrder" << "";
    }

    void maintainedExpressions()
    {
        QFETCH(QString, constant);
        QFETCH(QString, expression);
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/maintained-values.ini"));
        // The lookup works on the parsed definition, with the constant's name matched regardless
        // of case, as the second row shows.
        QCOMPARE(maintainedExpression(d, constant), expression);
    }
};

QTEST_GUILESS_MAIN(IniConstantExtensionsTest)
#include "tst_iniconstantextensions.moc"
