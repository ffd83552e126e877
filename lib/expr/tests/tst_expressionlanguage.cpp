// Tokens, number literals, precedence, the top-level search, the postfix
// conversion, compilation and the preparation of texts with function calls.

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionLanguage.h"

#include "TestHost.h"
#include "TestSeeds.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using vl::expr::ExpressionEvaluator;
using Compiled = ExpressionEvaluator::Compiled;
using Step = ExpressionEvaluator::Step;

// Qt Test runs each private slot as a test and feeds it once per row of the slot with the same
// name plus _data. The slots go from the free functions (tokens, numbers, levels, top-level
// search) through the static toPostfix and compile to an evaluator that reads its variables from a
// TestHost. A change to the tokenizer can therefore fail rows far down the class; the earliest
// failing slot is the best place to start.
class ExpressionLanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void tokenize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks") << " \t\r\n " << QStringList{};
        QTest::newRow("comparison") << "rpm > 100" << QStringList{"rpm", ">", "100"};
        QTest::newRow("two-character operators")
            << "a||b&&c==d!=e<=f>=g<<h>>i"
            << QStringList{"a", "||", "b", "&&", "c", "==", "d", "!=", "e", "<=", "f", ">=", "g", "<<", "h", ">>", "i"};
        QTest::newRow("lone operator characters")
            << "a|b&c=d!e<f>g" << QStringList{"a", "|", "b", "&", "c", "=", "d", "!", "e", "<", "f", ">", "g"};
        // The two-character operator is taken first and the rest stands alone. No three-character
        // operator exists, which is why precedence gives 0 for "<<=".
        QTest::newRow("shift then equals") << "<<=" << QStringList{"<<", "="};
        QTest::newRow("exponent with plus") << "2e+3" << QStringList{"2e+3"};
        QTest::newRow("exponent with minus") << "1.5E-07*x" << QStringList{"1.5E-07", "*", "x"};
        QTest::newRow("fraction exponent") << ".5e-2" << QStringList{".5e-2"};
        // A sign joins the token only when the run before the e is a number by itself and a digit
        // follows the sign. "x2" starts with a letter, so this is the name x2e minus 3.
        QTest::newRow("letter before e takes no sign") << "x2e-3" << QStringList{"x2e", "-", "3"};
        QTest::newRow("name ending in e") << "rpme-5" << QStringList{"rpme", "-", "5"};
        QTest::newRow("lone e") << "e-5" << QStringList{"e", "-", "5"};
        QTest::newRow("two points take no sign") << "1.2.3e-4" << QStringList{"1.2.3e", "-", "4"};
        QTest::newRow("sign without digit") << "5e-x" << QStringList{"5e", "-", "x"};
        // After a signed exponent only digits are taken. The x starts a token of its own here,
        // just as the point does in the next row.
        QTest::newRow("exponent ends at a letter") << "1e-5x" << QStringList{"1e-5", "x"};
        QTest::newRow("exponent ends at a point") << "1e-5.5" << QStringList{"1e-5", ".5"};
        QTest::newRow("array name is one token") << "arrayValue(array.afrTable, 2)"
                                                 << QStringList{"arrayValue", "(", "array.afrTable", ",", "2", ")"};
        // "u-" is the mark toPostfix gives a unary minus. Typed text must not yield it, or a
        // variable u minus 1 would turn into a negation.
        QTest::newRow("written u-") << "u-1" << QStringList{"u", "-", "1"};
        QTest::newRow("ternary and quotes") << "\"a?\" ? b : c"
                                            << QStringList{"\"", "a", "?", "\"", "?", "b", ":", "c"};
        // The run stays whole so that parseNumber can refuse it as a unit. Split into 0 and x1F,
        // it would pass as a number followed by a name.
        QTest::newRow("hexadecimal is one run") << "0x1F" << QStringList{"0x1F"};
        QTest::newRow("brackets and braces") << "{[x]}" << QStringList{"{", "[", "x", "]", "}"};
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("größe+1") << QStringList{QString::fromUtf8("größe"), "+", "1"};
        QTest::newRow("no-break space separates") << QString::fromUtf8("a\u00A0b") << QStringList{"a", "b"};
        // A character that is neither blank, letter, digit nor operator is kept as a token of its
        // own, so it still separates a from b.
        QTest::newRow("control character") << QString::fromUtf8("a\u0001b") << QStringList{"a", QString(QChar(1)), "b"};
    }

    void tokenize()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(vl::expr::tokenize(text), tokens);
    }

    // Cut at a character where tokens part, a text tokenizes as its two
    // pieces one after the other, whatever stands around the cut.
    void tokensPartAtPartingCharacters()
    {
        // Few characters, so that exponents ("1e+5") and operators ("<=")
        // come up often; and some beyond ASCII, blank or not.
        const QString alphabet = QStringLiteral("1e+-5.x_=<>!|&*( ?\"\u00e9\u2003\ue000");
        QCOMPARE(vl::expr::partsTokens(u' '), true);
        QCOMPARE(vl::expr::partsTokens(u'*'), true);
        // These three can stand inside a longer token, as in "1e-5", "<=" and "1.5". Cutting
        // "1e-5" before the minus would give 1e, - and 5 in place of one number.
        QCOMPARE(vl::expr::partsTokens(u'-'), false);
        QCOMPARE(vl::expr::partsTokens(u'='), false);
        QCOMPARE(vl::expr::partsTokens(u'.'), false);
        for (const quint32 seed : testSeeds<quint32>({7u, 151u})) {
            QRandomGenerator random(seed);
            for (int i = 0; i < 10000; ++i) {
                QString text;
                // Lengths run from 1 to 20, so the loop over cuts has at least one character to
                // look at.
                const int length = 1 + int(random.bounded(20));
                for (int j = 0; j < length; ++j)
                    text += alphabet[int(random.bounded(int(alphabet.size())))];
                const QStringList whole = vl::expr::tokenize(text);
                for (qsizetype at = 0; at < text.size(); ++at) {
                    if (!vl::expr::partsTokens(text[at]))
                        continue;
                    // The parting character goes to the right piece here and to the left piece in
                    // the next line; both cuts must give the same tokens. At the ends of the text
                    // one piece is empty, which first() and sliced() allow.
                    const QStringList before = vl::expr::tokenize(text.first(at)) + vl::expr::tokenize(text.sliced(at));
                    const QStringList after = vl::expr::tokenize(text.first(at + 1)) + vl::expr::tokenize(text.sliced(at + 1));
                    // The message names the seed, text and position, so a failure can be repeated.
                    // The alphabet has no percent sign, so the text put in for %2 cannot be
                    // mistaken for a place marker by the arg() after it.
                    if (before != whole || after != whole)
                        QFAIL(qPrintable(QStringLiteral("seed %1: \"%2\" cut at %3").arg(seed).arg(text).arg(at)));
                }
            }
        }
    }

    void parseNumber_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("integer") << "12" << true << 12.0;
        QTest::newRow("fraction") << "0.5" << true << 0.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("point before exponent") << "5.e3" << true << 5000.0;
        QTest::newRow("exponent") << "1e5" << true << 1e5;
        QTest::newRow("signed exponent") << "1.5E-07" << true << 1.5e-07;
        QTest::newRow("plus exponent") << "2e+3" << true << 2000.0;
        // The words must read as numbers because substituteCalls writes results in this form: in
        // min(-exp(1000)) the inner call becomes Infinity, and the outer call then has to parse
        // it.
        QTest::newRow("Infinity") << "Infinity" << true << inf;
        QTest::newRow("INFINITY") << "INFINITY" << true << inf;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("lone point") << "." << false << 0.0;
        QTest::newRow("exponent only") << "e5" << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("exponent sign without digits") << "1e+" << false << 0.0;
        // A sign is never part of a number token, except in an exponent. "-1" reaches the parser
        // as two tokens, and the minus becomes an operator.
        QTest::newRow("leading minus") << "-1" << false << 0.0;
        QTest::newRow("leading plus") << "+1" << false << 0.0;
        QTest::newRow("second point") << "1.2.3" << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
        // A value too large for a double is refused rather than turned into infinity, and one that
        // would round to zero is refused too. 1e-310 lies below the normal range but can still be
        // held, with fewer digits, so it passes.
        QTest::newRow("beyond a double") << "1e400" << false << 0.0;
        QTest::newRow("below a double") << "1e-400" << false << 0.0;
        QTest::newRow("subnormal") << "1e-310" << true << 1e-310;
        QTest::newRow("inf is no word") << "inf" << false << 0.0;
        QTest::newRow("blank around") << " 1" << false << 0.0;
        QTest::newRow("trailing letters") << "3abc" << false << 0.0;
    }

    void parseNumber()
    {
        QFETCH(QString, token);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // A value that no row expects, so a write to the output on failure shows up. Callers may
        // rely on their variable keeping its old value when parseNumber returns false.
        double parsed = -123.0;
        QCOMPARE(vl::expr::parseNumber(token, &parsed), ok);
        if (ok)
            QCOMPARE(parsed, value);
        else
            QCOMPARE(parsed, -123.0);
    }

    void nanLiterals()
    {
        for (const char *token : {"nan", "NaN", "NAN", "nAn"}) {
            // Starts as an ordinary number, so the NaN can only have come from the parser. It is
            // tested with isnan because NaN does not equal itself.
            double parsed = 0;
            QVERIFY(vl::expr::parseNumber(QString::fromLatin1(token), &parsed));
            QVERIFY(std::isnan(parsed));
        }
    }

    void precedence_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("level");
        // A higher level binds tighter, and 0 means "not an operator", which covers parentheses,
        // names, numbers and a single "=". The order is that of C, so x & 1 == 0 reads as x & (1
        // == 0), with == at 6 above & at 5.
        const std::pair<const char *, int> table[] = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {">", 7},
            {"<", 7}, {">=", 7}, {"<=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10},
            {"/", 10}, {"%", 10}, {"!", 11}, {"~", 11}, {"u-", 11}, {"(", 0}, {")", 0},
            {"rpm", 0}, {"12", 0}, {"=", 0}, {"?", 0}, {"u", 0}, {"", 0}, {"<<=", 0},
        };
        for (const auto &[token, level] : table)
            QTest::newRow(token[0] ? token : "empty") << QString::fromLatin1(token) << level;
    }

    void precedence()
    {
        QFETCH(QString, token);
        QFETCH(int, level);
        QCOMPARE(vl::expr::precedence(token), level);
    }

    void findTopLevel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("ch");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("index");
        QTest::newRow("plain") << "a ? b : c" << QChar('?') << 0 << 2;
        // The search starts just behind the question mark at 2, as a split of a ternary needs, and
        // finds the colon at 6.
        QTest::newRow("colon after question") << "a ? b : c" << QChar(':') << 3 << 6;
        QTest::newRow("inside parentheses") << "(a ? b) ? c" << QChar('?') << 0 << 8;
        QTest::newRow("inside brackets and braces") << "[?]{?}?" << QChar('?') << 0 << 6;
        QTest::newRow("inside quotes") << "\"?\" ?" << QChar('?') << 0 << 4;
        QTest::newRow("none") << "a + b" << QChar('?') << 0 << -1;
        QTest::newRow("from beyond the text") << "a?b" << QChar('?') << 3 << -1;
        // A negative start is not moved up to 0; that would have found the question mark at 1.
        QTest::newRow("negative from") << "a?b" << QChar('?') << -1 << -1;
        // A closing bracket without a partner hides what follows it, so the question mark at 2 is
        // not reported as top level.
        QTest::newRow("after a stray closing bracket") << ")a?b" << QChar('?') << 0 << -1;
        QTest::newRow("empty") << "" << QChar('?') << 0 << -1;
    }

    void findTopLevel()
    {
        QFETCH(QString, text);
        QFETCH(QChar, ch);
        QFETCH(int, from);
        QFETCH(int, index);
        QCOMPARE(vl::expr::findTopLevel(text, ch, from), index);
    }

    void callPatternFindsInnermostCall()
    {
        // The argument part cannot hold parentheses, so the match is abs(x) although max stands
        // first. Once the inner call is replaced by its value, the outer one can match in turn.
        const QRegularExpressionMatch match = vl::expr::callPattern().match(QStringLiteral("max(abs(x), 2)"));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), QStringLiteral("abs"));
        QCOMPARE(match.captured(2), QStringLiteral("x"));
        // Equal addresses mean that both calls return the same object, so the expression is not
        // built anew for each search.
        QCOMPARE(&vl::expr::callPattern(), &vl::expr::callPattern());
    }

    void toPostfix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("postfix");
        // A minus is unary at the start of the text, after an opening parenthesis and after an
        // operator. It is then written "u-", so that later steps can tell it from a subtraction.
        QTest::newRow("leading minus") << "-x" << "x u-";
        QTest::newRow("minus after parenthesis") << "(-x)" << "x u-";
        QTest::newRow("minus after operator") << "a * -b" << "a b u- *";
        // The second minus follows an operator and is unary: 2 - (-3), which is 5.
        QTest::newRow("double minus") << "2 - - 3" << "2 3 u- -";
        QTest::newRow("minus after name") << "a - b" << "a b -";
        QTest::newRow("minus after closing parenthesis") << "(a) - b" << "a b -";
        // Neither a comma nor a question mark counts as an operator here, so the minus takes the
        // operands on both sides of it, a and b.
        QTest::newRow("minus after comma stays binary") << "a , - b" << "a b -";
        QTest::newRow("minus after question stays binary") << "a ? - b" << "a b -";
        QTest::newRow("product before sum") << "1 + 2 * 3" << "1 2 3 * +";
        // Operators of equal level are taken from the left: (1 - 2) - 3 is -4, whereas grouping
        // from the right would give 2.
        QTest::newRow("left associative") << "1 - 2 - 3" << "1 2 - 3 -";
        // Prefix operators share level 11 but must not push each other out early. They wait for
        // the operand and then come out innermost first.
        QTest::newRow("prefixes nest") << "!~-a" << "a u- ~ !";
        QTest::newRow("prefix binds tighter") << "-a * b" << "a u- b * ";
        QTest::newRow("logic levels") << "a || b && c" << "a b c && ||";
        QTest::newRow("bit levels") << "a | b ^ c & d" << "a b c d & ^ |";
        QTest::newRow("equality below comparison") << "a == b < c" << "a b c < ==";
        // The sum is made first: 1 << 5 is 32, not (1 << 2) + 3, which is 7.
        QTest::newRow("shift below sum") << "1 << 2 + 3" << "1 2 3 + <<";
        QTest::newRow("ternary marks dropped") << "a ? b : c" << "a b c";
        // The conversion knows no calls: f becomes a plain operand and the comma vanishes. Calls
        // therefore have to be replaced by their values before a text gets this far.
        QTest::newRow("call arguments group") << "f(a, b)" << "f a b";
        // A token starting with a digit that does not parse is dropped without an error, which
        // leaves the plus with a single operand.
        QTest::newRow("hexadecimal dropped") << "0x1F + 1" << "1 +";
        QTest::newRow("digit run dropped") << "3abc" << "";
        // A parenthesis that is never closed ends up in the output, while a closing one without a
        // partner leaves no trace.
        QTest::newRow("unmatched opening parenthesis") << "(a" << "a (";
        QTest::newRow("unmatched closing parenthesis") << "a) + 1" << "a 1 +";
        QTest::newRow("quotes and brackets dropped") << "\"a\" [b] {c}" << "a b c";
        QTest::newRow("underscore name") << "_x + 1" << "_x 1 +";
    }

    void toPostfix()
    {
        QFETCH(QString, text);
        QFETCH(QString, postfix);
        // Empty parts must go: an empty text would otherwise give a list with one empty string,
        // and the row "prefix binds tighter" ends in a blank.
        const QStringList expected = postfix.split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(ExpressionEvaluator::toPostfix(vl::expr::tokenize(text)), expected);
    }

    void compileKinds_data()
    {
        // Three outcomes are told apart: a Program holds finished steps, a Ternary holds three
        // texts, and Dynamic covers texts with a call or with a question mark that cannot be split
        // at the top level.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("parts"); // condition, whenTrue, whenFalse of a ternary
        QTest::newRow("empty") << "" << int(Compiled::Program) << QStringList{};
        QTest::newRow("blank") << "   " << int(Compiled::Program) << QStringList{};
        QTest::newRow("plain") << "rpm > 100" << int(Compiled::Program) << QStringList{};
        QTest::newRow("ternary") << " a ? b : c " << int(Compiled::Ternary) << QStringList{"a", "b", "c"};
        // The enclosing layers have to go before the search, because findTopLevel skips anything
        // inside parentheses.
        QTest::newRow("outer parentheses stripped")
            << "((a ? b : c))" << int(Compiled::Ternary) << QStringList{"a", "b", "c"};
        QTest::newRow("nests to the right")
            << "a ? b : c ? d : e" << int(Compiled::Ternary) << QStringList{"a", "b", "c ? d : e"};
        QTest::newRow("quoted colon is not split")
            << "x == \"a:b\" ? 1 : 2" << int(Compiled::Ternary) << QStringList{"x == \"a:b\"", "1", "2"};
        // The first and last characters are parentheses but not a pair. Removing them would leave
        // "a)+(b".
        QTest::newRow("separate groups keep parentheses") << "(a)+(b)" << int(Compiled::Program) << QStringList{};
        QTest::newRow("ternary inside a part") << "(a ? b : c) + 1" << int(Compiled::Dynamic) << QStringList{};
        QTest::newRow("question without colon") << "a ? b" << int(Compiled::Dynamic) << QStringList{};
        QTest::newRow("built-in call") << "abs(x - 3)" << int(Compiled::Dynamic) << QStringList{};
        // A name in front of a parenthesis is enough for Dynamic; whether the function exists
        // plays no part in the choice.
        QTest::newRow("unknown call") << "foo(x)" << int(Compiled::Dynamic) << QStringList{};
        QTest::newRow("empty call") << "timeNow()" << int(Compiled::Dynamic) << QStringList{};
        QTest::newRow("parentheses without name") << "(x)*2" << int(Compiled::Program) << QStringList{};
        QTest::newRow("blanks inside enclosing parentheses")
            << "( ( a ? b : c )\t)" << int(Compiled::Ternary) << QStringList{"a", "b", "c"};
        // One layer comes off. What is left, "(a) ? b : (c)", again starts and ends with
        // parentheses, but these belong to different groups and must stay.
        QTest::newRow("group at the start stops stripping")
            << "((a) ? b : (c))" << int(Compiled::Ternary) << QStringList{"(a)", "b", "(c)"};
        QTest::newRow("unclosed parenthesis is stripped")
            << "((a ? b : c)" << int(Compiled::Dynamic) << QStringList{};
        QTest::newRow("stray closing parenthesis")
            << "(a ? b : c))" << int(Compiled::Dynamic) << QStringList{};
        // The text has 200,009 characters. Recursion per layer could exhaust the stack, and a
        // fresh scan per layer would visit about ten billion characters, so stripping has to work
        // in few passes.
        const QString deep = QString(100000, u'(') + "a ? b : c" + QString(100000, u')');
        QTest::newRow("100,000 enclosing parentheses") << deep << int(Compiled::Ternary) << QStringList{"a", "b", "c"};
        // The added group means that the first parenthesis no longer pairs with the last one, so
        // nothing is stripped and the question mark stays hidden.
        QTest::newRow("100,000 parentheses and one more group")
            << deep + "+(d)" << int(Compiled::Dynamic) << QStringList{};
    }

    void compileKinds()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QStringList, parts);
        const Compiled compiled = ExpressionEvaluator::compile(text);
        QCOMPARE(int(compiled.kind), kind);
        if (kind == Compiled::Ternary) {
            QCOMPARE(QStringList({compiled.condition, compiled.whenTrue, compiled.whenFalse}), parts);
            QVERIFY(!compiled.program);
        } else if (kind == Compiled::Program) {
            QVERIFY(compiled.program);
            // An empty text still gets a program, only one without steps. A null program marks the
            // other two kinds, so the two cases must not be mixed up.
            if (text.trimmed().isEmpty())
                QVERIFY(compiled.program->isEmpty());
        } else {
            QVERIFY(!compiled.program);
            QVERIFY(compiled.condition.isEmpty());
        }
    }

    // A program compiles the same whether or not parentheses enclose the
    // whole text; unbalanced ones stay in it as written.
    void enclosedPrograms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("postfix");
        QTest::newRow("enclosed unary minus") << "((-a + b) * c)" << "a u- b + c *";
        QTest::newRow("blanks between layers") << " ( ( 1 - -2 ) ) " << "1 2 u- -";
        QTest::newRow("unclosed outer parenthesis") << "(1+(2)" << "1 2 + (";
        QTest::newRow("enclosed groups") << "((a)*(b))" << "a b *";
    }

    void enclosedPrograms()
    {
        QFETCH(QString, text);
        QFETCH(QString, postfix);
        const Compiled compiled = ExpressionEvaluator::compile(text);
        // QCOMPARE leaves the function on a mismatch, so the program is not dereferenced below
        // when the kind is a different one.
        QCOMPARE(compiled.kind, Compiled::Program);
        QStringList steps;
        // A number step keeps its value in number and leaves text empty, so it has to be printed
        // from the value to compare with the postfix form.
        for (const Step &step : *compiled.program)
            steps.append(step.kind == Step::Number ? QString::number(step.number) : step.text);
        QCOMPARE(steps.join(u' '), postfix);
        // toPostfix gets the text with its parentheses, compile strips them first; equal results
        // show that stripping changes nothing.
        QCOMPARE(ExpressionEvaluator::toPostfix(vl::expr::tokenize(text)).join(u' '), postfix);
    }

    void compileSteps()
    {
        const Compiled compiled = ExpressionEvaluator::compile(QStringLiteral("-rpm > 1.5e3 && !x"));
        QCOMPARE(compiled.kind, Compiled::Program);
        const QList<Step> &steps = *compiled.program;
        // Checked before the loop, which reads indexes 0 to 6 without looking at the size.
        QCOMPARE(steps.size(), 7);
        const std::pair<int, QString> expected[] = {
            {Step::Symbol, "rpm"}, {Step::UnaryOperator, "u-"}, {Step::Number, ""},
            {Step::BinaryOperator, ">"}, {Step::Symbol, "x"}, {Step::UnaryOperator, "!"},
            {Step::BinaryOperator, "&&"},
        };
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(int(steps[i].kind), expected[i].first);
            QCOMPARE(steps[i].text, expected[i].second);
        }
        QCOMPARE(steps[2].number, 1500.0);
    }

    void substituteCalls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("call replaced, rest kept") << "abs(x - 3)  +  1" << "2  +  1";
        // With y = -5 the inner call gives 5, the text becomes max(5, 2), and the next round gives
        // 5.
        QTest::newRow("innermost first") << "max(abs(y), 2)" << "5";
        QTest::newRow("name in capitals") << "ABS(y)" << "5";
        QTest::newRow("unknown call kept") << "foo(2) + abs(-2)" << "foo(2) + 2";
        // The whole word fooabs is unknown, so the search moves on one character at a time until
        // abs fits. The letters before it stay in the text.
        QTest::newRow("known name ending a longer word") << "fooabs(-2)" << "foo2";
        // The result is put in without parentheses. That works because toPostfix reads the second
        // minus as unary, giving 5.
        QTest::newRow("negative result") << "2 - min(-3, 1)" << "2 - -3";
        // Results may come back with a capital E and a signed exponent, which is why the tokenizer
        // has to keep "1.5E-07" in one piece.
        QTest::newRow("small result") << "abs(-1.5e-7)" << "1.5E-07";
        QTest::newRow("large result") << "abs(1e20)" << "1E+20";
        QTest::newRow("NaN result") << "sqrt(-1)" << "NaN";
        QTest::newRow("infinite result") << "exp(1000)" << "Infinity";
        QTest::newRow("negative infinite result") << "min(-exp(1000))" << "-Infinity";
        QTest::newRow("array argument is NaN") << "isnan(array.table1)" << "1";
        QTest::newRow("blank between name and parenthesis") << "abs  (y)" << "5";
        QTest::newRow("no call") << "a + b" << "a + b";
    }

    void substituteCalls()
    {
        QFETCH(QString, text);
        QFETCH(QString, prepared);
        TestHost host;
        host.values = {{"x", 1.0}, {"y", -5.0}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.substituteCalls(text), prepared);
    }

    void substitutionBudget_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rest");
        QString replaced;
        QString skipped;
        // Each text holds as many calls as the budget has units, and one more follows. In the
        // first row just that last call is left over. In the second, foo(1) takes three units, for
        // foo, oo and o, so the search ends well before abs.
        for (int i = 0; i < ExpressionEvaluator::kSubstitutionBudget; ++i) {
            replaced += QStringLiteral("abs(1)+");
            skipped += QStringLiteral("foo(1)+");
        }
        QTest::newRow("a budget of replacements") << replaced + "abs(1)" << "+abs(1)";
        QTest::newRow("a budget of skipped matches") << skipped + "abs(1)" << "foo(1)+abs(1)";
    }

    void substitutionBudget()
    {
        QFETCH(QString, text);
        QFETCH(QString, rest);
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        const QString prepared = evaluator.substituteCalls(text);
        // Only the end is compared and printed, since the texts grow with the budget.
        QVERIFY2(prepared.endsWith(rest), qPrintable(prepared.right(40)));
        QCOMPARE(prepared.count(QStringLiteral("abs(")), 1);
    }

    // Every call a long formula makes is made: 1,000 of them.
    void everyCallOfALongFormula()
    {
        QString text;
        // The second argument runs from 2 to 1001 and x is 1, so each call gives 1 and the sum
        // counts the calls: a skipped one would show in the result.
        for (int i = 0; i < 1000; ++i)
            text += QStringLiteral("min(x, %1) + ").arg(i + 2);
        text += QStringLiteral("0");
        TestHost host;
        host.values = {{"x", 1.0}};
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.evaluate(text), 1000.0);
        // The same evaluator and text must give the same sum with this switch off, so both
        // settings have to handle a formula of this length.
        evaluator.usesPreparedCalls = false;
        QCOMPARE(evaluator.evaluate(text), 1000.0);
    }

    // Every match inside an unknown name uses a unit of the budget, one for
    // each character the search moves on, so a long name ends the search.
    void budgetInsideLongNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prepared");
        // With n letters in front, reaching abs takes n units and replacing it one more. For n =
        // budget - 1 that is exactly the budget; for n = budget nothing is left when abs is
        // reached.
        const int budget = ExpressionEvaluator::kSubstitutionBudget;
        const QString below(budget - 2, u'q');
        const QString under(budget - 1, u'q');
        const QString at(budget, u'q');
        QTest::newRow("known name after budget - 2 letters") << below + "abs(-2)" << below + "2";
        QTest::newRow("known name after budget - 1 letters") << under + "abs(-2)" << under + "2";
        QTest::newRow("known name after budget letters") << at + "abs(-2)" << at + "abs(-2)";
        QTest::newRow("call after an unknown name of budget - 1 letters") << under + "(1) + abs(-2)" << under + "(1) + 2";
        QTest::newRow("call after an unknown name of budget letters") << at + "(1) + abs(-2)" << at + "(1) + abs(-2)";
        QTest::newRow("known names in capitals inside a word") << "qqSQRT(4) + qABS(-2)" << "qq2 + q2";
    }

    void budgetInsideLongNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, prepared);
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        QCOMPARE(evaluator.substituteCalls(text), prepared);
    }

    void argumentsSplitAtCommas()
    {
        // a,,b gives three raw pieces and two values; a trailing comma adds a
        // raw piece but no value.
        TestHost host;
        ExpressionEvaluator evaluator(&host);
        // The empty piece is passed over, so the values are 1, 10 and 20, and index 1, counted
        // from 0, picks 20. Were it counted as a value, the result would be 10.
        QCOMPARE(evaluator.evaluate(QStringLiteral("selectExpression(1,,10,20)")), 20.0);
        QCOMPARE(evaluator.evaluate(QStringLiteral("selectExpression(1,10,20,)")), 20.0);
    }
};

// The tests run without an application object, so code under test must not depend on one. The moc
// file has to be included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(ExpressionLanguageTest)
#include "tst_expressionlanguage.moc"
