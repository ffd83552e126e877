/*
 * Pins down the small text readers that the parser builds on: splitting values at commas,
 * stripping characters, reading numbers and braced conditions, comparing keys, replacing words and
 * expanding macros. Most tests are tables of rows that feed one function each, and the splitting
 * rows serve two tests. Many rows hold malformed input, because definitions are read leniently and
 * the exact result of a bad text is part of the behaviour. Output variables start with marker
 * values, so that a test can tell "left alone" from "written".
 */
#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

#include <QTest>

#include <algorithm>

using namespace vl::ini;

class IniValueSyntaxTest : public QObject
{
    Q_OBJECT

private slots:
    void splitValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("members");
        // Even an empty text has one member, an empty one, so callers get at least one element; a
        // trailing comma likewise adds an empty last member.
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("trailing comma") << "a, b," << QStringList{"a", " b", ""};
        QTest::newRow("quoted comma") << "\"a,b\", c" << QStringList{"\"a,b\"", " c"};
        // A comma inside braces, brackets, parentheses or quotes belongs to its member. Nothing is
        // trimmed and the quotes stay, so callers do their own stripping.
        QTest::newRow("braced comma") << "{ a ? 1, 2 }, x" << QStringList{"{ a ? 1, 2 }", " x"};
        QTest::newRow("bracket pair") << "[1, 2], 3" << QStringList{"[1, 2]", " 3"};
        QTest::newRow("call") << "f(a, b),c" << QStringList{"f(a, b)", "c"};
        QTest::newRow("spaces kept") << "  a ,  b  " << QStringList{"  a ", "  b  "};
        // A closing bracket without an opening one stops the splitting: the commas after it no
        // longer count, and the whole text is one member.
        QTest::newRow("stray closing paren") << "a), b, c" << QStringList{"a), b, c"};
        // A quote left open runs to the end of the text and takes the commas with it.
        QTest::newRow("unmatched quote") << "\"a, b, c" << QStringList{"\"a, b, c"};
        QTest::newRow("no comma") << "a b" << QStringList{"a b"};
        QTest::newRow("stray closing brace") << "a}, b" << QStringList{"a}, b"};
        // Brackets within quotes are plain text; if they were counted, the comma after the closing
        // quote would not split.
        QTest::newRow("quoted bracket") << "\"{(\", a" << QStringList{"\"{(\"", " a"};
        QTest::newRow("text after closing quote") << "\"a\"b, \"c,d\"" << QStringList{"\"a\"b", " \"c,d\""};
    }
    void splitValues()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, members);
        QCOMPARE(vl::ini::splitValues(text), members);
    }

    // Splitting off the first members and then the rest gives the members
    // of the whole text, wherever the cut falls.
    void leadingMembersThenRest_data() { splitValues_data(); }
    void leadingMembersThenRest()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, members);
        // Runs from taking no member to asking for one more than there are, so both ends of the
        // range are covered.
        for (qsizetype count = 0; count <= members.size() + 1; ++count) {
            // The views point into text and own nothing, so text has to outlive them.
            std::vector<QStringView> views = splitLeadingValueViews(text, count);
            const qsizetype leading = std::min(count, members.size());
            // When members remain, one extra view holds the unsplit rest. For "a, b," and a count
            // of 1 the views are "a" and " b,", which is two; for a count of 3 or 4 there are
            // three members and no rest.
            QCOMPARE(qsizetype(views.size()), leading == members.size() ? leading : leading + 1);
            QStringList joined = toStringList({views.begin(), views.begin() + leading});
            // The rest has to be split again before comparing: " b," gives " b" and "", which
            // completes the three members.
            if (qsizetype(views.size()) > leading)
                joined += vl::ini::splitValues(views.back());
            QCOMPARE(joined, members);
        }
    }

    void stripChars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("result");
        // A text made up of stripped characters alone ends empty; the trimming from the left and
        // from the right must not cross.
        QTest::newRow("only quotes") << "\"\"\"" << "\"" << "";
        QTest::newRow("inner quotes stay") << "\"a\"b\"" << "\"" << "a\"b";
        // The second argument is a set of characters, not a prefix: brace and space are both
        // removed, in any order, from the two ends only.
        QTest::newRow("braced name") << "{ name }" << "{} " << "name";
        QTest::newRow("nothing to strip") << "abc" << "\"" << "abc";
    }
    void stripChars()
    {
        QFETCH(QString, text);
        QFETCH(QString, set);
        QFETCH(QString, result);
        QCOMPARE(vl::ini::stripChars(text, set), result);
    }

    void parseInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("spaces") << " 42 " << true << 42;
        QTest::newRow("plus") << "+7" << true << 7;
        // Written as a subtraction because 2147483648 does not fit an int, so negating that
        // literal would have a wider type.
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // A leading plus is dropped before the number is read, which lets "+-7" through as -7.
        QTest::newRow("plus minus") << "+-7" << true << -7;
        // Failing rows expect 99, the value the output holds beforehand: a failed read must leave
        // it alone, so that callers can preset a default.
        QTest::newRow("empty") << "" << false << 99;
        QTest::newRow("lone plus") << "+" << false << 99;
        QTest::newRow("lone minus") << "-" << false << 99;
        QTest::newRow("one past largest") << "2147483648" << false << 99;
        QTest::newRow("one past smallest") << "-2147483649" << false << 99;
        QTest::newRow("many digits") << "99999999999999999999999" << false << 99;
        QTest::newRow("decimal") << "1.0" << false << 99;
        QTest::newRow("hex") << "0x10" << false << 99;
        QTest::newRow("trailing letter") << "12a" << false << 99;
        // Only ASCII digits count, although Unicode classes these characters as digits too.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << false << 99;
    }
    void parseInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        qint32 out = 99;
        QCOMPARE(vl::ini::parseInt(text, &out), ok);
        QCOMPARE(out, value);
    }

    void parseDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("trailing point") << "1." << true << 1.0;
        // One trailing point is ignored, so "1.5." reads as 1.5, while a point alone is no number.
        QTest::newRow("two points") << "1.5." << true << 1.5;
        QTest::newRow("exponent") << "-2e3" << true << -2000.0;
        QTest::newRow("plus fraction") << "+.5" << true << 0.5;
        // Infinity is accepted when spelled out, but a number too large for a double, such as
        // "1e999" below, is refused and not turned into infinity. Code using the result can
        // therefore still meet an infinite value.
        QTest::newRow("infinity") << "inf" << true << qInf();
        QTest::newRow("spaces") << "  0.1 " << true << 0.1;
        QTest::newRow("lone point") << "." << false << 7.0;
        QTest::newRow("lone plus") << "+" << false << 7.0;
        QTest::newRow("bare exponent") << "1e" << false << 7.0;
        QTest::newRow("hex float") << "0x1p3" << false << 7.0;
        QTest::newRow("inner space") << "1 000" << false << 7.0;
        QTest::newRow("too large") << "1e999" << false << 7.0;
    }
    void parseDouble()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double out = 7.0;
        QCOMPARE(vl::ini::parseDouble(text, &out), ok);
        // QCOMPARE allows a small relative difference between doubles, so this does not check the
        // last bits.
        QCOMPARE(out, value);
    }

    void smallReaders()
    {
        QVERIFY(parseBool(u"TRUE"));
        QVERIFY(parseBool(u"1"));
        // Unlike the number readers, this one does not trim. An unrecognised word reads as false
        // and is not reported as an error.
        QVERIFY(!parseBool(u" true"));
        QVERIFY(!parseBool(u"yes"));
        QVERIFY(isPlacement(u"center"));
        QVERIFY(!isPlacement(u" North"));

        IniFieldKind kind = IniFieldKind::Scalar;
        QVERIFY(parseFieldKind(u"ARRAY", &kind));
        QCOMPARE(kind, IniFieldKind::Array);
        // Set back to Scalar, or the Array left by the first call would hide a second call that
        // writes nothing.
        kind = IniFieldKind::Scalar;
        // A kind may also be given as the enumerator's number; "4" and "-1" fall outside the range
        // and are refused.
        QVERIFY(parseFieldKind(u"2", &kind));
        QCOMPARE(kind, IniFieldKind::Array);
        QVERIFY(!parseFieldKind(u"4", &kind));
        QVERIFY(!parseFieldKind(u"-1", &kind));
        QVERIFY(!parseFieldKind(u"oddArray", &kind));

        // The size in bytes comes from the bits named in the text: 16 in "S16" gives 2, 64 in
        // "S64" gives 8. A text without digits, such as "F" or "ASCII", counts as one byte.
        QCOMPARE(dataTypeSize(u"U08"), 1);
        QCOMPARE(dataTypeSize(u"S16"), 2);
        QCOMPARE(dataTypeSize(u"F32"), 4);
        QCOMPARE(dataTypeSize(u"S64"), 8);
        QCOMPARE(dataTypeSize(u"8"), 1);
        QCOMPARE(dataTypeSize(u"F"), 1);
        QCOMPARE(dataTypeSize(u"ASCII"), 1);

        // Braces around nothing but spaces count as blank, the same as spaces alone.
        QVERIFY(isBlankValue(u"{ }"));
        QVERIFY(isBlankValue(u"   "));
        QVERIFY(!isBlankValue(u"{ name }"));
    }

    void bracedMembers()
    {
        QString out = "untouched";
        // A brace anywhere in the member is enough. Stripping works on the ends only, so the
        // closing brace goes and the inner one stays: "a{b".
        QVERIFY(bracedValueAt({"a{b}"}, 0, &out));
        QCOMPARE(out, QString("a{b"));
        out = "untouched";
        QVERIFY(!bracedValueAt({"plain"}, 0, &out));
        QCOMPARE(out, QString("untouched"));
        // Empty braces return false yet still clear the output, whereas a member without braces
        // returns false and leaves it. False alone does not tell a caller that the old value
        // survived.
        QVERIFY(!bracedValueAt({"{ }"}, 0, &out));
        QCOMPARE(out, QString(""));
        // An index past the last member is allowed and simply finds nothing.
        QVERIFY(!bracedValueAt({"a"}, 3, &out));

        QString first = "x", second = "y";
        // Starts at index 1, where "{ a }" fills the first text. The second loses its "y" and ends
        // empty, not "c": the empty braces come before "{ c }", which is not used.
        takeBracedPair(first, second, {"label", "{ a }", "plain", "{}", "{ c }"}, 1);
        QCOMPARE(first, QString("a"));
        QCOMPARE(second, QString(""));

        first.clear();
        second.clear();
        takeItemConditions(first, second, {"field", "name", "{ on }", "x", "{ shown }"});
        QCOMPARE(first, QString("on"));
        QCOMPARE(second, QString("shown"));
        first.clear();
        second.clear();
        // The first condition is tied to the third member: "plain" there leaves it empty, even
        // though braces follow. The second then comes from the next braced member, "three", and "{
        // four }" is ignored.
        takeItemConditions(first, second, {"field", "name", "plain", "{ three }", "{ four }"});
        QCOMPARE(first, QString(""));
        QCOMPARE(second, QString("three"));
    }

    // Keys compare without case exactly as Qt's own compare without case
    // does, Unicode folding included.
    void equalsIgnoringCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::newRow("same") << "dialog" << "dialog";
        QTest::newRow("upper") << "DIALOG" << "dialog";
        QTest::newRow("mixed") << "topicHelp" << "TOPICHELP";
        QTest::newRow("other letter") << "dialoh" << "dialog";
        QTest::newRow("longer") << "dialogs" << "dialog";
        QTest::newRow("empty") << "" << "";
        // These pairs differ only in bit 0x20, just as "A" and "a" do: "@" is 0x40 and the
        // backtick 0x60. Folding by that bit without checking for letters would call them equal;
        // the next two rows do the same with 0x5B and 0x7B, and with 0x31 and 0x11.
        QTest::newRow("at and backtick") << "@" << "`";
        QTest::newRow("bracket and brace") << "[x]" << "{x}";
        QTest::newRow("digit and symbol") << "1" << "\x11";
        // The Kelvin sign folds to the ASCII letter k, and the long s of the next row to s. A
        // shortcut that settles ASCII letters by themselves has to leave such characters to the
        // full folding.
        QTest::newRow("kelvin sign") << QString(QChar(0x212A)) << "k";
        QTest::newRow("long s") << QStringLiteral("\u017Fet") << "SET";
        QTest::newRow("accented") << QStringLiteral("\u00C9t\u00E9") << QStringLiteral("\u00E9T\u00C9");
        QTest::newRow("accented other") << QStringLiteral("\u00C9te") << QStringLiteral("\u00E9t\u00E9");
    }
    void equalsIgnoringCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        const bool qt = text.size() == word.size() && text.compare(word, Qt::CaseInsensitive) == 0;
        QCOMPARE(vl::ini::equalsIgnoringCase(text, word), qt);
        // Compared the other way round too, since the special character may stand on either side.
        QCOMPARE(vl::ini::equalsIgnoringCase(word, text), qt);
    }

    // Counted in blocks: a count across the edge of one is still whole.
    void countOf()
    {
        // Commas stand at 0, 7, 14 and so on up to 199997, which makes 28572 of them, spread so
        // that they fall differently in each block.
        QString text(200000, u'a');
        for (qsizetype i = 0; i < text.size(); i += 7)
            text[i] = u',';
        const qsizetype expected = std::count(text.cbegin(), text.cend(), QChar(u','));
        QCOMPARE(vl::ini::countOf(text, u','), expected);
        // 70000 hits are more than 16 bits can count (65535), so a narrow counter that is not
        // emptied in time would wrap.
        QCOMPARE(vl::ini::countOf(QString(70000, u','), u','), qsizetype(70000));
        QCOMPARE(vl::ini::countOf(QString(), u','), qsizetype(0));
    }

    void replaceWord()
    {
        QCOMPARE(vl::ini::replaceWord("rpm + rpmMax + (rpm)", "rpm", "3000"), QString("3000 + rpmMax + (3000)"));
        // An empty word matches nothing; the text comes back unchanged instead of being filled
        // with replacements.
        QCOMPARE(vl::ini::replaceWord("a + b", "", "1"), QString("a + b"));
        QCOMPARE(vl::ini::replaceWord("a + b", "c", "1"), QString("a + b"));
        // The replacement is inserted literally: "\1" and "$0" are not taken as references to a
        // match.
        QCOMPARE(vl::ini::replaceWord("x.y", "x", "\\1$0"), QString("\\1$0.y"));
    }

    // Only whole words are replaced, from left to right; a text with a
    // character beyond ASCII (the second check) gives the same result.
    void replaceWordBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside a longer word") << "aa aaa aa" << "aa" << "X aaa X";
        // The first six letters are one word: there is no boundary between the two halves, so
        // neither is replaced.
        QTest::newRow("joined to itself") << "rpmrpm rpm" << "rpm" << "rpmrpm X";
        QTest::newRow("underscore is a word character") << "_a a_ a" << "a" << "_a a_ X";
        QTest::newRow("between operators") << "a-b-a" << "a" << "X-b-X";
        QTest::newRow("word with a point") << "xa.b a.b" << "a.b" << "xa.b X";
        // A boundary lies where a word character meets another kind. Between "a" and "." there is
        // one, so ".b" matches; in the next row the character before the match is a point too, and
        // nothing is replaced.
        QTest::newRow("word starting with a point") << "a.b" << ".b" << "aX";
        QTest::newRow("no boundary before a point") << "..b" << ".b" << "..b";
        // Neither the start of the text nor "+" forms a boundary with a point, so a number written
        // like this is not found at all.
        QTest::newRow("number with a point") << ".5+.5" << ".5" << ".5+.5";
    }
    void replaceWordBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(vl::ini::replaceWord(text, word, "X"), expected);
        // The space keeps the accented letter from touching the last word, whose boundary it could
        // otherwise change.
        const QString beyondAscii = QStringLiteral(" \u00e9");
        QCOMPARE(vl::ini::replaceWord(text + beyondAscii, word, "X"), expected + beyondAscii);
    }

    void bitStringLabel()
    {
        QString label;
        std::optional<QString> prefix, list, index;
        // The text before the call inside the braces becomes the label when nothing stands before
        // the braces. The third case below has text in both places: the outer part is the label
        // and the inner one the prefix.
        parseBitStringLabel("{Prefix bitStringValue(triggerSyncCodeList, triggerSyncState)}", label, prefix, list,
                            index);
        QCOMPARE(label, QString("Prefix"));
        QCOMPARE(*list, QString("triggerSyncCodeList"));
        QCOMPARE(*index, QString("triggerSyncState"));

        // Cleared so that the check below sees what this call writes and not a leftover.
        prefix.reset();
        parseBitStringLabel("{ bitStringValue( list , idx ) }", label, prefix, list, index);
        QCOMPARE(label, QString(""));
        QCOMPARE(*prefix, QString(""));
        QCOMPARE(*list, QString("list"));

        parseBitStringLabel("Sync: {Code: bitStringValue(l, i)}", label, prefix, list, index);
        QCOMPARE(label, QString("Sync:"));
        QCOMPARE(*prefix, QString("Code:"));

        // Fresh optionals show that a plain text sets none of the three; the label then takes the
        // whole text.
        std::optional<QString> a, b, c;
        parseBitStringLabel("plain text", label, a, b, c);
        QCOMPARE(label, QString("plain text"));
        QVERIFY(!a && !b && !c);
    }

    void expandMacros()
    {
        IniParser parser;
        parser.macros.insertOrAssign("a", "$b");
        parser.macros.insertOrAssign("b", "7");
        QCOMPARE(parser.expandMacros("x $a y"), QString("x 7 y"));

        IniParser reversed;
        reversed.macros.insertOrAssign("b", "7");
        // The macro that is used by the other now comes first in the table; the result must not
        // depend on that order.
        reversed.macros.insertOrAssign("a", "$b");
        QCOMPARE(reversed.expandMacros("$a"), QString("7"));

        IniParser unknown;
        unknown.macros.insertOrAssign("k", "v");
        QCOMPARE(unknown.expandMacros("$other $k"), QString("$other v"));

        IniParser self;
        self.macros.insertOrAssign("loop", "<$loop>");
        // A macro that names itself stops after 20 replacements. Each adds one pair of angle
        // brackets, and the reference still inside is left as text.
        QCOMPARE(self.expandMacros("$loop"), QString(20, u'<') + "$loop" + QString(20, u'>'));
    }

    void macroReferencesNameWholeNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expanded");
        // Macros, in table order: ab = 1, abc = 2, list = "$list_1, $list_5",
        // list_1 = A; list_5 is not defined.
        QTest::newRow("longer name listed after the shorter") << "$abc" << "2";
        // A name reaches over all letters, digits and underscores after the "$". "$abx" is
        // therefore an unknown name and stays, rather than becoming "1x".
        QTest::newRow("undefined longer name stays") << "$abx" << "$abx";
        QTest::newRow("digit continues the name") << "$ab1" << "$ab1";
        QTest::newRow("underscore continues the name") << "$ab_" << "$ab_";
        QTest::newRow("punctuation ends the name") << "$ab, ($ab)." << "1, (1).";
        QTest::newRow("adjacent references") << "$ab$abc$ab" << "121";
        QTest::newRow("reference at the end") << "x$ab" << "x1";
        // If "$list" also matched the start of "$list_5", the value would go on growing by its own
        // text with every round.
        QTest::newRow("value naming a longer undefined macro") << "$list" << "A, $list_5";
    }

    void macroReferencesNameWholeNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, expanded);
        IniParser parser;
        parser.macros.insertOrAssign("ab", "1");
        parser.macros.insertOrAssign("abc", "2");
        parser.macros.insertOrAssign("list", "$list_1, $list_5");
        parser.macros.insertOrAssign("list_1", "A");
        QCOMPARE(parser.expandMacros(text), expanded);
    }
};

QTEST_GUILESS_MAIN(IniValueSyntaxTest)
#include "tst_inivaluesyntax.moc"
