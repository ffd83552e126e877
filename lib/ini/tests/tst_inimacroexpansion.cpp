// Macro expansion gives what passes over the #define table give: here a
// plain pass-by-pass expansion stands beside the parser's, for chosen
// tables and for many generated ones.

#include "ini/IniLimits.h"
#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

#include <QRandomGenerator>
#include <QTest>

#include <optional>

using namespace vl::ini;

namespace {

using Table = std::vector<std::pair<QString, QString>>;

// A run of characters, or a reference with the name it was written with.
struct Token {
    QString text;
    bool reference = false;
};

std::vector<Token> tokensOf(const QString &text)
{
    std::vector<Token> tokens;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(u'$'); at >= 0; at = text.indexOf(u'$', at + 1)) {
        qsizetype end = at + 1;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        if (at > copied)
            tokens.push_back({text.mid(copied, at - copied), false});
        tokens.push_back({text.mid(at + 1, end - at - 1), true});
        copied = end;
    }
    if (copied < text.size())
        tokens.push_back({text.mid(copied), false});
    return tokens;
}

// At most 20 passes; in each, every macro in table order replaces the
// references to it that the text holds, and what it puts in waits for the
// next macro. Empty when the text would pass limit tokens.
std::optional<QString> expandByPasses(const Table &table, const QString &text, size_t limit)
{
    std::vector<Token> tokens = tokensOf(text);
    for (int pass = 0; pass < 20; ++pass) {
        bool changed = false;
        for (const auto &[name, value] : table) {
            const std::vector<Token> valueTokens = tokensOf(value);
            std::vector<Token> next;
            for (const Token &token : tokens) {
                if (token.reference && token.text == name) {
                    next.insert(next.end(), valueTokens.begin(), valueTokens.end());
                    changed = true;
                } else {
                    next.push_back(token);
                }
                if (next.size() > limit)
                    return std::nullopt;
            }
            tokens = std::move(next);
        }
        if (!changed)
            break;
    }
    QString text2;
    for (const Token &token : tokens)
        text2 += token.reference ? u'$' + token.text : token.text;
    return text2;
}

QString expandByParser(IniParser &parser, const Table &table, const QString &text)
{
    parser.macros.clear();
    for (const auto &[name, value] : table)
        parser.macros.insertOrAssign(name, value);
    return parser.expandMacros(text);
}

} // namespace

class IniMacroExpansionTest : public QObject
{
    Q_OBJECT

private slots:
    void expandsAsThePassesDo_data()
    {
        QTest::addColumn<Table>("table");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expanded");

        Table forward;
        Table backward;
        for (int i = 0; i <= 21; ++i)
            forward.push_back({QStringLiteral("c%1").arg(i), i == 21 ? QStringLiteral("end") : QStringLiteral("$c%1").arg(i + 1)});
        backward.assign(forward.rbegin(), forward.rend());
        QTest::newRow("chain listed in the order it is followed") << forward << "$c0" << "end";
        // Each link names a macro listed before it, so each waits a pass.
        QTest::newRow("chain listed backwards stops after 20 passes") << backward << "$c0" << "$c20";
        QTest::newRow("two macros naming each other") << Table{{"a", "$b"}, {"b", "$a"}} << "($a)" << "($a)";
        QTest::newRow("self-naming macro grows a step per pass")
            << Table{{"n", "$n."}} << "$n" << "$n" + QString(20, u'.');
        QTest::newRow("macro named twice in one value")
            << Table{{"d", "$e-$e"}, {"e", "[$f]"}, {"f", "x"}} << "$d|$d" << "[x]-[x]|[x]-[x]";
        QTest::newRow("same macro reached in different passes")
            << Table{{"late", "<$early>"}, {"early", "$late"}} << "$early $late"
            << QString(19, u'<') + "$late" + QString(19, u'>') + " " + QString(20, u'<') + "$late"
                   + QString(20, u'>');
        QTest::newRow("empty value") << Table{{"none", ""}, {"pair", "$none$none"}} << "[$pair]" << "[]";
        QTest::newRow("text without a known name") << Table{{"k", "v"}} << "$ka $ $" << "$ka $ $";
        QTest::newRow("reference ends with its value")
            << Table{{"dollar", "$"}, {"word", "k"}, {"k", "no"}} << "$dollar$word" << "$k";
    }

    void expandsAsThePassesDo()
    {
        QFETCH(Table, table);
        QFETCH(QString, text);
        QFETCH(QString, expanded);
        IniParser parser;
        QCOMPARE(expandByPasses(table, text, 100000), std::optional<QString>(expanded));
        QCOMPARE(expandByParser(parser, table, text), expanded);
    }

    void generatedTablesExpandAsThePassesDo()
    {
        // Names that share starts, references to undefined names and lone
        // dollar signs, in tables of up to six macros in any order.
        const QStringList names{"a", "ab", "b", "c", "d", "e"};
        const QStringList parts{"x", ",", "$a", "$ab", "$b", "$c", "$d", "$e", "$f", "$", "$abc", "$a_"};
        QRandomGenerator random(28);
        const auto someParts = [&](int most) {
            QString text;
            for (int n = random.bounded(most + 1); n > 0; --n)
                text += parts[random.bounded(parts.size())];
            return text;
        };
        IniParser parser;
        int compared = 0;
        for (int round = 0; round < 3000; ++round) {
            Table table;
            QStringList shuffled = names;
            for (qsizetype i = shuffled.size() - 1; i > 0; --i)
                shuffled.swapItemsAt(i, random.bounded(int(i + 1)));
            for (int i = random.bounded(1, int(names.size()) + 1) - 1; i >= 0; --i)
                table.push_back({shuffled[i], someParts(3)});
            const QString text = someParts(4);
            const std::optional<QString> expected = expandByPasses(table, text, 2000);
            if (!expected)
                continue; // grows too far for the plain passes to follow
            QCOMPARE(expandByParser(parser, table, text), *expected);
            ++compared;
        }
        QVERIFY(compared > 2000);
    }

    void changedTableIsFollowed()
    {
        IniParser parser;
        parser.macros.insertOrAssign("a", "$b");
        parser.macros.insertOrAssign("b", "1");
        QCOMPARE(parser.expandMacros("$a"), QString("1"));
        *parser.macros.find("b") = "2";
        QCOMPARE(parser.expandMacros("$a"), QString("2"));
        parser.macros.insertOrAssign("c", "3");
        *parser.macros.find("a") = "$c";
        QCOMPARE(parser.expandMacros("$a"), QString("3"));
        parser.macros.clear();
        QCOMPARE(parser.expandMacros("$a"), QString("$a"));
    }

    void valuePastTheBoundThrows()
    {
        IniParser parser;
        // Each macro names the one after it in the table: one pass.
        for (int i = 60; i >= 1; --i)
            parser.macros.insertOrAssign(QStringLiteral("m%1").arg(i), QStringLiteral("$m%1$m%1").arg(i - 1));
        parser.macros.insertOrAssign("m0", "x");
        static_assert(kMaxExpandedValueLength == qsizetype(1) << 22);
        QCOMPARE(parser.expandMacros("$m22").size(), kMaxExpandedValueLength);
        // Two to the sixtieth characters: measured, never built.
        QVERIFY_THROWS_EXCEPTION(IniLimitError, parser.expandMacros("$m60"));
        QVERIFY_THROWS_EXCEPTION(IniLimitError, parser.expandMacros("$m22."));
    }
};

QTEST_GUILESS_MAIN(IniMacroExpansionTest)
#include "tst_inimacroexpansion.moc"
