// A definition from a download or someone else's project must not hurt the
// program: includes stay inside the definition's folders, reads and macro
// expansion are bounded, and shapes that no page could hold are refused.

#include "ini/IniExpressionBounds.h"
#include "ini/IniLimits.h"
#include "ini/IniParser.h"

#include "base/ArithmeticParser.h"

#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

// Each test writes small or deliberately huge definitions, parses them with a new IniParser and
// looks at two things: readError and what is left in the result. A refused definition has an error
// and comes back empty; a skipped include leaves the error empty and the lines around it read.
// Most sizes and messages are built from the limit constants, so the tests follow when a limit is
// changed.
class IniHostileTest : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, deleted with this object. Tests keep apart by subfolder or
    // file name, and rows of one test may overwrite each other's file.
    QTemporaryDir m_dir;

    // Makes the parent folders as needed and returns the full path, or an empty string if the file
    // cannot be opened. The QFile closes on return, so the text is flushed to disk before a parser
    // opens the path.
    QString write(const QString &relative, const QByteArray &text)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(text);
        return path;
    }

private slots:
    void includesStayInsideTheDefinitionFolder()
    {
        write("outside.ini", "   outside = read\n");
        write("def/projectCfg/allowed.ini", "   allowed = read\n");
        write("def/sub/inner.ini", "   inner = read\n");
        // The link's own path lies inside the definition's folder and only its target lies
        // outside, so a check of the path as written would let it through.
        QVERIFY(QFile::link(m_dir.filePath("outside.ini"), m_dir.filePath("def/link.ini")));
        // The first four includes lead outside: by a parent step, a link, an absolute path, and a
        // climb that starts in an allowed folder. The next two are to be read, allowed.ini
        // although it lies in projectCfg and is named without it. The last names a folder, not a
        // file.
        const QString main = write("def/main.ini", "[Constants]\n"
                                                   "#include ../outside.ini\n"
                                                   "#include link.ini\n"
                                                   "#include /etc/hostname\n"
                                                   "#include projectCfg/../../outside.ini\n"
                                                   "#include allowed.ini\n"
                                                   "#include sub/inner.ini\n"
                                                   "#include sub\n"
                                                   "   main = read\n");
        IniParser parser;
        const IniFile d = parser.parse(main);
        // The order shows that included lines take the place of their include line, and main at
        // the end shows that the refused ones did not stop the parse.
        QCOMPARE(d.Constants.keys(), QStringList({"allowed", "inner", "main"}));
    }

    void includeDepthIsBounded()
    {
        // Writes level0 to level20, each with its own constant and an include of the next. The
        // highest level has to stay above kMaxIncludeDepth, or the bound would not be reached.
        // Only level0 opens a section; the included files go on in it.
        for (int level = 0; level <= 20; ++level) {
            write(QStringLiteral("deep/level%1.ini").arg(level),
                  QStringLiteral("%1   level%2 = read\n#include level%3.ini\n")
                      .arg(level == 0 ? "[Constants]\n" : "")
                      .arg(level)
                      .arg(level + 1)
                      .toUtf8());
        }
        IniParser parser;
        const IniFile d = parser.parse(m_dir.filePath("deep/level0.ini"));
        // The main file and sixteen nested includes.
        QCOMPARE(d.Constants.size(), kMaxIncludeDepth + 1);
        // Together with the count this pins which levels were read: level0 up to the one at the
        // bound, without a gap.
        QVERIFY(d.Constants.contains(QStringLiteral("level%1").arg(kMaxIncludeDepth)));
    }

    void repeatedIncludesAreBounded()
    {
        // Each file includes the next one a hundred times: a hundred million
        // lines if nothing stopped it.
        QByteArray hundred;
        for (int i = 0; i < 100; ++i)
            hundred += "#include next.ini\n";
        write("wide/main.ini", "[Constants]\n#include a.ini\n   main = read\n");
        // replace() changes the array it is called on, so each file is made from a copy and the
        // template keeps its "next".
        write("wide/a.ini", QByteArray(hundred).replace("next", "b"));
        write("wide/b.ini", QByteArray(hundred).replace("next", "c"));
        write("wide/c.ini", QByteArray(hundred).replace("next", "d"));
        write("wide/d.ini", "   leaf = read\n");
        IniParser parser;
        const IniFile d = parser.parse(m_dir.filePath("wide/main.ini"));
        // The leaf is read at least once, and main, which stands after the include, is still
        // reached: the bound cuts off the repeats, not the rest of the file.
        QCOMPARE(d.Constants.keys(), QStringList({"leaf", "main"}));
    }

    void oversizedFileIsRefused()
    {
        // One byte over the limit, and nothing but blanks, so that only the size can be the cause
        // of the refusal.
        const QString path = write("big.ini", QByteArray(kMaxDefinitionFileBytes + 1, ' '));
        IniParser parser;
        const IniFile d = parser.parse(path);
        QVERIFY(parser.readError().startsWith("INI: file is too large"));
        QVERIFY(d.Pages.isEmpty());
        // Starts as true so that the check below proves the call itself cleared it. An empty list
        // alone could also mean an empty file.
        bool ok = true;
        QVERIFY(readDefinitionLines(path, &ok).isEmpty());
        QVERIFY(!ok);
    }

    // A named pipe or a device given as the definition, or included by it,
    // is refused at once as no regular file.
    void specialFilesAreRefusedUnread_data()
    {
        // The kind travels as an int and is cast back in the test, so the enum needs no meta type
        // of its own.
        QTest::addColumn<int>("kind");
        QTest::newRow("named pipe") << int(SpecialFile::Pipe);
        QTest::newRow("link to /dev/zero") << int(SpecialFile::LinkToZero);
    }

    void specialFilesAreRefusedUnread()
    {
        QFETCH(int, kind);
        // The kind is part of the name because both rows share one folder, and a pipe or link
        // cannot be made where one already exists.
        const QString path = m_dir.filePath(QStringLiteral("special-%1.ini").arg(kind));
        QVERIFY(makeSpecialFile(path, SpecialFile(kind)));
        IniParser parser;
        // Opening a pipe that nobody writes to blocks, and /dev/zero never ends. The file type
        // therefore has to be checked before anything is opened or read; if that order is lost,
        // this test hangs instead of failing a comparison.
        const IniFile d = parser.parse(path);
        QCOMPARE(parser.readError(), QStringLiteral("INI: not a regular file: ") + path);
        QVERIFY(d.Signature.isEmpty());

        // The same file as an include: it is passed over without an error, and the signature line
        // behind it must still be read.
        const QString main = write(QStringLiteral("includes-special-%1.ini").arg(kind),
                                   "[MegaTune]\n#include \"" + QFileInfo(path).fileName().toUtf8()
                                       + "\"\n   signature = \"kept\"\n");
        IniParser including;
        QCOMPARE(including.parse(main).Signature, QStringLiteral("kept"));
        QVERIFY(including.readError().isEmpty());
    }

    void fileWithTooManyLinesIsRefused()
    {
        // Bare newlines make the most lines out of the fewest bytes, so the line bound is met and
        // not the file size bound.
        const QString path = write("lines.ini", QByteArray(kMaxDefinitionFileLines + 1, '\n'));
        IniParser parser;
        parser.parse(path);
        QVERIFY(parser.readError().startsWith("INI: file has more than"));
    }

    void oversizedIncludeIsSkipped()
    {
        write("bigincl/big.ini", QByteArray(kMaxDefinitionFileBytes + 1, ' '));
        const QString main = write("bigincl/main.ini", "[Constants]\n#include big.ini\n   main = read\n");
        IniParser parser;
        const IniFile d = parser.parse(main);
        // The size that refuses a main file only drops an include: no error is set, and the
        // constant after the include line is kept.
        QVERIFY(parser.readError().isEmpty());
        QCOMPARE(d.Constants.keys(), QStringList({"main"}));
    }

    void macroExpansionPastABoundRefusesTheDefinition_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        const QString valueBound = QStringLiteral("INI: macro expansion makes a value longer than %1 characters")
                                       .arg(kMaxExpandedValueLength);
        QTest::newRow("doubling chain") << QStringLiteral(VL_FIXTURE_DIR "/macro-growth.ini") << valueBound;
        // Once a second per parse while the passes rescanned the text.
        QTest::newRow("self-naming doubling chain")
            << QStringLiteral(VL_SOURCE_DIR "/fuzz/corpus/fuzz_definition/self-naming-doubling-chain.ini")
            << valueBound;

        // Each value grows to 512 Ki characters, within its bound; 200 of
        // them pass the bound of the whole parse. Nothing keeps them.
        QByteArray text = "#define m00 = xxxxxxxx\n";
        const auto name = [](int i) { return QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')); };
        // m00 has 8 characters and every macro names the one before it twice, so m16 expands to 8
        // * 2^16 = 524,288 characters.
        for (int i = 1; i <= 16; ++i)
            text += QStringLiteral("#define %1 = $%2$%2\n").arg(name(i), name(i - 1)).toUtf8();
        text += "[NoSuchSection]\n";
        // 200 values of 524,288 characters come to 104,857,600, although each of them alone is
        // allowed.
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("   v%1 = $m16\n").arg(i).toUtf8();
        const QString growthBound = QStringLiteral("INI: macro expansion adds more than %1 characters to the definition")
                                        .arg(kMaxExpansionGrowthPerParse);
        QTest::newRow("growth over the parse") << write("growth.ini", text) << growthBound;

        // The same growth through bits fields that all name one label list:
        // the list is read once, and every field still counts its text.
        QByteArray fields = text.left(text.indexOf("[NoSuchSection]"));
        fields += "[Constants]\n   nPages = 1\n   pageSize = 200\npage = 1\n";
        // The offsets run from 0 to 199 on a page of 200 bytes, so every field fits and only the
        // growth can refuse the definition.
        for (int i = 0; i < 200; ++i)
            fields += QStringLiteral("   b%1 = bits, U08, %1, [0:7], $m16\n").arg(i).toUtf8();
        QTest::newRow("growth over the parse through one label list") << write("growth-labels.ini", fields)
                                                                       << growthBound;

        // The same growth in lines the choices leave out, which the other
        // choices' declarations are read from.
        QByteArray leftOut = text.left(text.indexOf("[NoSuchSection]"));
        // NEVER is not set, so the block is left out of the fields. Its lines still have to be
        // expanded to be kept as declarations, and that text has to count as well.
        leftOut += "[Constants]\n   nPages = 1\n   pageSize = 1\npage = 1\n#if NEVER\n";
        for (int i = 0; i < 200; ++i)
            leftOut += QStringLiteral("   s%1 = scalar, U08, 0, \"$m16\", 1, 0, 0, 255, 0\n").arg(i).toUtf8();
        leftOut += "#endif\n";
        QTest::newRow("growth over the parse through left-out lines") << write("growth-left-out.ini", leftOut)
                                                                      << growthBound;
    }

    void macroExpansionPastABoundRefusesTheDefinition()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        IniParser parser;
        const IniFile d = parser.parse(path);
        QCOMPARE(parser.readError(), error);
        // A refusal leaves nothing behind, not even the constants and macros read before the bound
        // was passed.
        QVERIFY(d.Constants.isEmpty());
        QVERIFY(d.Defines.isEmpty());
    }

    void macroExpansionUpToTheBoundIsKept()
    {
        // Doublings of 8 characters up to exactly the longest value.
        QByteArray text = "#define m0 = xxxxxxxx\n";
        int doublings = 0;
        // Each step writes a macro twice as long as the last, and the counter ends at the number
        // of the longest. With a bound of 32 it would write m1 with 16 characters and m2 with 32,
        // then stop at 2. This meets the bound exactly only while the bound is 8 times a power of
        // two.
        for (qsizetype length = 8; length < kMaxExpandedValueLength; length *= 2, ++doublings)
            text += QStringLiteral("#define m%1 = $m%2$m%2\n").arg(doublings + 1).arg(doublings).toUtf8();
        text += QStringLiteral("[Constants]\n   longest = $m%1\n").arg(doublings).toUtf8();
        IniParser parser;
        const IniFile d = parser.parse(write("longest.ini", text));
        QVERIFY(parser.readError().isEmpty());
        // Compares the whole text and not just its length, so a value cut short or expanded only
        // in part fails too.
        QCOMPARE(*d.Constants.find("longest"), QString(kMaxExpandedValueLength, u'x'));
    }

    // #if blocks nest as deep as the bound; one more refuses the
    // definition, and a file of nothing but nested blocks is refused at
    // once instead of checking every line against all of them.
    void conditionNestingIsBounded_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("error");
        const QString tooDeep = QStringLiteral("INI: #if blocks nested deeper than %1 levels").arg(kMaxConditionDepth);
        QTest::newRow("at the bound") << kMaxConditionDepth << QString();
        QTest::newRow("one level more") << kMaxConditionDepth + 1 << tooDeep;
        // With the 200,000 constants written below, checking every line against every level would
        // take 40,000,000,000 steps; the refusal has to come while the levels are being opened.
        QTest::newRow("200,000 levels") << 200000 << tooDeep;
    }

    void conditionNestingIsBounded()
    {
        QFETCH(int, levels);
        QFETCH(QString, error);
        // A is set, so every block is taken and the constants inside them count as read. Otherwise
        // the row at the bound could not tell kept lines from lost ones.
        QByteArray text = "#set A\n" + QByteArray("#if A\n").repeated(levels) + "[Constants]\n";
        for (int i = 0; i < 200000; ++i)
            text += "   k" + QByteArray::number(i) + " = 1\n";
        text += QByteArray("#endif\n").repeated(levels);
        IniParser parser;
        const IniFile d = parser.parse(write("conditions.ini", text));
        QCOMPARE(parser.readError(), error);
        // All or nothing: every constant at the bound, none past it.
        QCOMPARE(d.Constants.size(), error.isEmpty() ? 200000 : 0);
    }

    // A text the program reads as arithmetic (a field's scale, translate,
    // limits or digits, or the named text a bare scale stands for) may nest
    // parentheses as deep as the arithmetic parser follows them; one level
    // more refuses the definition when it is read.
    void expressionNestingIsBounded_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("error");
        // Taken from the arithmetic parser itself, so that whatever the reader accepts can also be
        // followed when it is evaluated later.
        const int bound = vl::project::ArithmeticParser::kMaxNesting;
        const auto tooDeep = [bound](const char *what) {
            return QStringLiteral("INI: the %1 of f nests parentheses deeper than %2 levels").arg(what).arg(bound);
        };
        // This line and the next two differ only in the member that holds the nested text; the
        // error has to name that member.
        const QString scale = QStringLiteral("   f = scalar, U08, 0, \"ms\", {%1}, 0, 0, 255, 0");
        const QString limit = QStringLiteral("   f = scalar, U08, 0, \"ms\", 1, 0, {%1}, 255, 0");
        const QString digits = QStringLiteral("   f = scalar, U08, 0, \"ms\", 1, 0, 0, 255, {%1}");
        // The scale is a bare name whose text stands in a later section, so its depth is not known
        // when the field's line is read. The error names the expression as well as the field.
        const QString named = QStringLiteral("   f = scalar, U08, 0, \"ms\", deepScale, 0, 0, 255, 0\n"
                                             "[PcVariables]\n"
                                             "   deepScale = {%1}");
        // The last depth is far past the bound: the check itself must not recurse once per
        // parenthesis and run out of stack.
        for (const int levels : {bound, bound + 1, 100000}) {
            const bool over = levels > bound;
            QTest::addRow("scale, %d levels", levels) << scale << levels << (over ? tooDeep("scale") : QString());
            QTest::addRow("lower limit, %d levels", levels) << limit << levels
                                                            << (over ? tooDeep("lower limit") : QString());
            QTest::addRow("digits, %d levels", levels) << digits << levels << (over ? tooDeep("digits") : QString());
            QTest::addRow("named scale, %d levels", levels)
                << named << levels << (over ? tooDeep("expression deepScale") : QString());
        }
    }

    void expressionNestingIsBounded()
    {
        QFETCH(QString, line);
        QFETCH(int, levels);
        QFETCH(QString, error);
        // With 2 levels this gives ((0.1 / stoich)). stoich is declared as a field of its own in
        // the text below, so the name in the formula is a known one.
        const QString expression = QString(levels, u'(') + "0.1 / stoich" + QString(levels, u')');
        const QString text = "[Constants]\n   nPages = 1\n   pageSize = 16\npage = 1\n"
                             "   stoich = scalar, U08, 1, \":1\", 0.1, 0, 0, 25.5, 1\n"
                             + line.arg(expression) + "\n";
        IniParser parser;
        const IniFile d = parser.parse(write("nesting.ini", text.toUtf8()));
        QCOMPARE(parser.readError(), error);
        QCOMPARE(d.Pages.size(), error.isEmpty() ? 1 : 0);
    }

    // A formula may be as long as the bound; one character more refuses the
    // definition when it is read, with a sentence that names the field or
    // the formula.
    void formulaLengthIsBounded_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        const auto tooLong = [](const QString &what) {
            return QStringLiteral("INI: the %1 is longer than %2 characters").arg(what).arg(vl::ini::kMaxFormulaLength);
        };
        const QString scale = QStringLiteral("   f = scalar, U08, 0, \"ms\", {%1}, 0, 0, 255, 0");
        const QString limit = QStringLiteral("   f = scalar, U08, 0, \"ms\", 1, 0, {%1}, 255, 0");
        // The long text stands behind a name. The error names both the expression and the field
        // that uses it, since the field's own line is short.
        const QString named = QStringLiteral("   f = scalar, U08, 0, \"ms\", longScale, 0, 0, 255, 0\n"
                                             "[PcVariables]\n"
                                             "   longScale = {%1}");
        // An output channel's formula belongs to no field, so its error names the channel alone.
        // The template opens its own section because the text in front of it ends in [Constants].
        const QString channel = QStringLiteral("[OutputChannels]\n   computed = {%1}");
        const int bound = int(vl::ini::kMaxFormulaLength);
        for (const int length : {bound, bound + 1, 1'000'000}) {
            const bool over = length > bound;
            QTest::addRow("scale, %d characters", length) << scale << length
                                                          << (over ? tooLong("scale of f") : QString());
            QTest::addRow("lower limit, %d characters", length) << limit << length
                                                                << (over ? tooLong("lower limit of f") : QString());
            QTest::addRow("named scale, %d characters", length)
                << named << length << (over ? tooLong("expression longScale of f") : QString());
            QTest::addRow("output channel, %d characters", length)
                << channel << length << (over ? tooLong("expression computed") : QString());
        }
    }

    void formulaLengthIsBounded()
    {
        QFETCH(QString, line);
        QFETCH(int, length);
        QFETCH(QString, error);
        // "00+0+0…" or "0+0+0…": a sum of exactly `length` characters.
        const QString formula = (length % 2 ? QStringLiteral("0") : QStringLiteral("00"))
                                + QStringLiteral("+0").repeated((length - 1) / 2);
        // Odd lengths start with one digit and even ones with two, as each "+0" adds two
        // characters: 5 gives 0+0+0, and 6 gives 00+0+0. The rows stand exactly at the bound and
        // one past it, so a formula one character off would test the wrong side.
        QCOMPARE(formula.size(), length);
        const QString text = "[Constants]\n   nPages = 1\n   pageSize = 16\npage = 1\n" + line.arg(formula) + "\n";
        IniParser parser;
        const IniFile d = parser.parse(write("formula-length.ini", text.toUtf8()));
        QCOMPARE(parser.readError(), error);
        QCOMPARE(d.Pages.size(), error.isEmpty() ? 1 : 0);
    }

    // A definition declares as many setting groups, and a group as many
    // options, as the bounds allow (a group declared again counts once);
    // one more refuses the definition when it is read, with a sentence.
    void settingGroupsAndOptionsAreBounded_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("options");
        QTest::addColumn<bool>("declaredTwice");
        QTest::addColumn<QString>("error");
        const QString groups = QStringLiteral("INI: the definition declares more than %1 setting groups").arg(kMaxSettingGroups);
        const QString options = QStringLiteral("INI: the setting group g0 has more than %1 options").arg(kMaxSettingOptions);
        // The settings left out here, kMaxSettingGroups * (kMaxSettingOptions - 1) lines, must
        // themselves stay within kMaxLeftOutLines. Raising either bound can make this row fail
        // with the error about left-out lines.
        QTest::newRow("at both bounds") << kMaxSettingGroups << kMaxSettingOptions << false << QString();
        QTest::newRow("at both bounds, each group declared twice")
            << kMaxSettingGroups << kMaxSettingOptions << true << QString();
        // Two options per group keep the option count low, so only the number of groups can be the
        // cause.
        QTest::newRow("one group more") << kMaxSettingGroups + 1 << 2 << false << groups;
        QTest::newRow("one option more") << 1 << kMaxSettingOptions + 1 << false << options;
        QTest::newRow("20,000 groups of 5 options") << 20000 << 5 << false << groups;
    }

    void settingGroupsAndOptionsAreBounded()
    {
        QFETCH(int, groups);
        QFETCH(int, options);
        QFETCH(bool, declaredTwice);
        QFETCH(QString, error);
        QByteArray group;
        QByteArray conditions;
        for (int g = 0; g < groups; ++g) {
            QByteArray declaration = "   settingGroup = g" + QByteArray::number(g) + ", \"G\"\n";
            for (int o = 0; o < options; ++o) {
                const QByteArray name = "g" + QByteArray::number(g) + "o" + QByteArray::number(o);
                declaration += "   settingOption = " + name + ", \"O\"\n";
                // Every option gets a field under its own #if. All of them lie at offset 0 of a
                // page of one byte, where they may overlap.
                conditions += "#if " + name + "\n   k" + name + " = scalar, U08, 0, \"\", 1, 0, 0, 255, 0\n#endif\n";
            }
            // The repeat follows directly and is the same text; neither the group nor its options
            // may be counted a second time.
            group += declaredTwice ? declaration + declaration : declaration;
        }
        const QByteArray text = "[SettingGroups]\n" + group + "[Constants]\n   nPages = 1\n   pageSize = 1\npage = 1\n"
                                + conditions;
        IniParser parser;
        const IniFile d = parser.parse(write("setting-groups.ini", text));
        QCOMPARE(parser.readError(), error);
        if (!error.isEmpty()) {
            QVERIFY(d.SettingGroups.isEmpty());
            QVERIFY(d.Pages.isEmpty());
            return;
        }
        QCOMPARE(d.SettingGroups.size(), groups);
        // Each group keeps its first option's field and leaves out the others'.
        QCOMPARE(d.Pages.find(1)->Fields.size(), size_t(groups));
        // No selection is given, so the first option of each group is in force. 3 groups of 4
        // options would keep 3 fields and leave out 9 lines.
        QCOMPARE(d.LeftOutLines.size(), size_t(groups * (options - 1)));
        // The names tested by the #if lines all belong to declared options, and none of them may
        // turn up as a separate flag.
        QVERIFY(d.SettingFlags.isEmpty());
    }

    // The choices in force may leave out as many constant and PC variable
    // lines as the bound, each under as many conditions as that bound; one
    // more of either refuses the definition, so that no declaration another
    // option gives a field is dropped unsaid. The count is of the lines left
    // out: the other option keeps them.
    void leftOutLinesAreBounded_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("conditions");
        QTest::addColumn<bool>("chained");
        QTest::addColumn<QString>("error");
        const QString tooMany =
            QStringLiteral("INI: the setting choices leave out more than %1 constant and PC variable lines")
                .arg(kMaxLeftOutLines);
        const QString tooDeep = QStringLiteral("INI: the constant or PC variable line k1, which the setting choices "
                                               "leave out, stands under more than %1 #if and #elif conditions")
                                    .arg(kMaxAlternativeTerms);
        const int bound = int(kMaxLeftOutLines);
        const QString cold = QStringLiteral("CELSIUS");
        const QString hot = QStringLiteral("DEFAULT");
        // With DEFAULT chosen the Celsius branch is left out, and with it all the lines; with
        // CELSIUS chosen only the single #else line is. That is why the same text of one line too
        // many is refused for one option and read for the other.
        QTest::addRow("%d lines left out", bound) << bound << hot << 1 << false << QString();
        QTest::addRow("%d lines left out", bound + 1) << bound + 1 << hot << 1 << false << tooMany;
        QTest::addRow("%d lines kept", bound + 1) << bound + 1 << cold << 1 << false << QString();
        QTest::addRow("200,000 lines left out") << 200000 << hot << 1 << false << tooMany;
        // Conditions are the open #if levels and the earlier branches of
        // each one's chain.
        const int terms = kMaxAlternativeTerms;
        QTest::addRow("lines under %d levels", terms) << 3 << hot << terms << false << QString();
        QTest::addRow("lines under %d levels", terms + 1) << 3 << hot << terms + 1 << false << tooDeep;
        QTest::addRow("lines after %d branches", terms - 1) << 3 << hot << terms << true << QString();
        QTest::addRow("lines after %d branches", terms) << 3 << hot << terms + 1 << true << tooDeep;
        // Here the line left out is the one in #else. It stands under the negation of every branch
        // before it, the Celsius one included, so it carries as many conditions as a line in the
        // Celsius branch.
        QTest::addRow("the other option's line after %d branches", terms) << 3 << cold << terms + 1 << true << tooDeep;
        QTest::addRow("lines after 200,000 branches") << 3 << hot << 200001 << true << tooDeep;
    }

    void leftOutLinesAreBounded()
    {
        QFETCH(int, lines);
        QFETCH(QString, option);
        QFETCH(int, conditions);
        QFETCH(bool, chained);
        QFETCH(QString, error);
        // The Celsius branch holds the lines, one of them a PC variable; its
        // #else one line. The constants' block stands inside levels of a
        // flag that is set, or its Celsius branch after branches of flags
        // that are not.
        QByteArray text = "#set ON\n[SettingGroups]\n   settingGroup = temperature, \"Temperature\"\n"
                          "   settingOption = DEFAULT, \"F\"\n   settingOption = CELSIUS, \"C\"\n"
                          "[PcVariables]\n#if CELSIUS\n   pcCold = scalar, U08, \"C\", 1, 0, 0, 255, 0\n#endif\n"
                          "[Constants]\n   nPages = 1\n   pageSize = 1\npage = 1\n";
        if (chained) {
            text += "#if OFF0\n";
            // For 4 conditions this writes #if OFF0, #elif OFF1 and #elif OFF2, and the Celsius
            // branch follows. A line in that branch depends on the three before it being false and
            // its own being true, which makes 4.
            for (int i = 1; i < conditions - 1; ++i)
                text += "#elif OFF" + QByteArray::number(i) + "\n";
            text += "#elif CELSIUS\n";
        } else {
            // One level fewer than asked for, because #if CELSIUS is the last condition.
            text += QByteArray("#if ON\n").repeated(conditions - 1) + "#if CELSIUS\n";
        }
        // Starts at 1 because pcCold above already is one of the lines: 3 lines are pcCold, k1 and
        // k2.
        for (int i = 1; i < lines; ++i)
            text += "   k" + QByteArray::number(i) + " = scalar, U08, 0, \"C\", 1, 0, 0, 255, 0\n";
        text += "#else\n   k1 = scalar, U08, 0, \"F\", 1.8, -22.23, 0, 255, 0\n#endif\n";
        // A chain is one block and is closed by the #endif above; nested levels each need one
        // more.
        if (!chained)
            text += QByteArray("#endif\n").repeated(conditions - 1);
        IniParser parser;
        // Has to be set before parse, which decides while reading which branches are kept and
        // which are left out.
        parser.settingGroupSelections = IniParser::GroupSelections{{QStringLiteral("temperature"), option}};
        const IniFile d = parser.parse(write("left-out-lines.ini", text));
        QCOMPARE(parser.readError(), error);
        if (!error.isEmpty()) {
            QVERIFY(d.Pages.isEmpty());
            QVERIFY(d.LeftOutLines.empty());
            return;
        }
        const bool cold = option == u"CELSIUS";
        QCOMPARE(d.LeftOutLines.size(), cold ? size_t(1) : size_t(lines));
        // Page 1 holds the constants only. With CELSIUS these are k1 up to k(lines - 1), without
        // pcCold; with DEFAULT it is the one k1 from the #else.
        QCOMPARE(d.Pages.find(1)->Fields.size(), cold ? size_t(lines - 1) : size_t(1));
        // The last line left out is taken because pcCold, the first one with DEFAULT, stands under
        // a single #if whatever the row asks for.
        QCOMPARE(d.LeftOutLines.back().When.size(), size_t(conditions));
    }

    // A definition's formulas may hold as many characters together as the
    // bound; one more refuses it when it is read.
    void formulaTextIsBounded_data()
    {
        QTest::addColumn<int>("formulas");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QString>("error");
        const QString tooMuch = QStringLiteral("INI: the definition's formulas are longer than %1 characters together")
                                    .arg(kMaxFormulaText);
        const int longest = int(kMaxFormulaLength);
        // Meets the bound exactly only if kMaxFormulaText is a multiple of kMaxFormulaLength. With
        // a remainder, the row with one character more would still be within it.
        const int atBound = int(kMaxFormulaText / kMaxFormulaLength);
        QTest::newRow("at the bound") << atBound << longest << 0 << QString();
        QTest::newRow("one character more") << atBound << longest << 1 << tooMuch;
        // No formula here is too long by itself; 4,150 * 3,900 = 16,185,000 characters together
        // are too many.
        QTest::newRow("4,150 formulas of 3,900 characters") << 4150 << 3900 << 0 << tooMuch;
    }

    void formulaTextIsBounded()
    {
        QFETCH(int, formulas);
        QFETCH(int, length);
        QFETCH(int, extra);
        QFETCH(QString, error);
        const QByteArray formula = (length % 2 ? QByteArray("0") : QByteArray("00")) + QByteArray("+0").repeated((length - 1) / 2);
        QByteArray text = "[Constants]\n   nPages = 1\n   pageSize = 1\npage = 1\n";
        for (int i = 0; i < formulas; ++i)
            text += "   f" + QByteArray::number(i) + " = scalar, U08, 0, \"ms\", {" + formula + "}, 0, 0, 255, 0\n";
        // The extra text goes into a channel of its own, since the fields' formulas already have
        // the greatest length and one more character there would raise the other error.
        if (extra > 0)
            text += "[OutputChannels]\n   computed = {" + QByteArray("0").repeated(extra) + "}\n";
        IniParser parser;
        const IniFile d = parser.parse(write("formula-text.ini", text));
        QCOMPARE(parser.readError(), error);
        QCOMPARE(d.Pages.size(), error.isEmpty() ? 1 : 0);
        // Counts the text between the braces and not the braces; the plain numbers on the same
        // lines add nothing. The cast comes first so that the product is worked out in 64 bits.
        if (error.isEmpty())
            QCOMPARE(formulaTextLength(d), qint64(formulas) * length + extra);
    }

    // A computed channel's formula is one formula, counted once, wherever
    // the definition keeps it: up to the bound's worth of them read.
    void computedChannelFormulasCountOnce_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("error");
        const int atBound = int(kMaxFormulaText / kMaxFormulaLength);
        const QString tooMuch = QStringLiteral("INI: the definition's formulas are longer than %1 characters together")
                                    .arg(kMaxFormulaText);
        // Both spellings of a computed channel are tried, with and without units behind the
        // braces, as the formula must be counted once in either.
        for (const QByteArray &after : {QByteArray(), QByteArray(", \"ms\"")}) {
            const char *form = after.isEmpty() ? "braced" : "with units";
            QTest::addRow("129 of the longest, %s", form) << 129 << after << QString();
            QTest::addRow("as many as the bound holds, %s", form) << atBound << after << QString();
            QTest::addRow("one more than the bound holds, %s", form) << atBound + 1 << after << tooMuch;
        }
    }

    void computedChannelFormulasCountOnce()
    {
        QFETCH(int, channels);
        QFETCH(QByteArray, after);
        QFETCH(QString, error);
        const int length = int(kMaxFormulaLength);
        // Two digits in front make the length right only while kMaxFormulaLength is even: a length
        // of 6 gives 00+0+0.
        const QByteArray formula = QByteArray("00") + QByteArray("+0").repeated((length - 1) / 2);
        QByteArray text = "[Constants]\n   nPages = 1\n   pageSize = 1\npage = 1\n   f = scalar, U08, 0, \"ms\", 1, 0, 0, 255, 0\n"
                          "[OutputChannels]\n";
        for (int i = 0; i < channels; ++i)
            text += "   c" + QByteArray::number(i) + " = { " + formula + " }" + after + "\n";
        IniParser parser;
        const IniFile d = parser.parse(write("computed-channels.ini", text));
        QCOMPARE(parser.readError(), error);
        if (error.isEmpty()) {
            QCOMPARE(d.OutputChannels.size(), size_t(channels));
            // The blanks inside the braces are not counted, and a formula counted twice would
            // double this sum.
            QCOMPARE(formulaTextLength(d), qint64(channels) * length);
        }
    }

    void shapesAndOffsetsNoPageCouldHold()
    {
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/shape-and-offset-limits.ini"));
        QCOMPARE(d.NPages, 0);
        QCOMPARE(d.PageSizes, std::vector<qint32>({128, 0, -1}));
        QStringList names;
        // Name and offset are joined into one text, so that a single comparison covers which
        // fields are kept, their order and where they lie.
        for (const IniField &field : d.Pages.find(1)->Fields)
            names.append(field.Name + u'@' + QString::number(field.Offset));
        // 2147483646 is one below the highest qint32, so a field there has room for a single byte
        // before its end would no longer fit the type.
        QCOMPARE(names, QStringList({"lastByte@2147483646", "overlay@2147483646", "fine@0"}));
        QCOMPARE(d.Pages.find(0)->Fields.size(), size_t(1));
        QCOMPARE(d.Pages.find(0)->Fields[0].Name, QString("pcFine"));
        QCOMPARE(d.OutputChannels.keys(), QStringList({"chanFine"}));
        QCOMPARE(d.OchBlockSize, 0);
    }

    void byteSizeNeverOverflows()
    {
        IniField field;
        field.Type = IniFieldKind::Array;
        field.DataType = "U64";
        // 2147483647 * 2147483647 elements of 8 bytes are about 3.7 * 10^19, more than a signed
        // 64-bit number holds. Widening the product is therefore not enough: the size has to be
        // capped on the way, at the highest qint32.
        field.Shape = {2147483647, 2147483647};
        field.IsOddArray = true;
        QCOMPARE(field.byteSize(), 2147483647);
        // A negative extent gives an empty field. The bare product, -3 * 4 * 8 = -96, would be a
        // negative size, which would put the end of the field before its start.
        field.Shape = {-3, 4};
        QCOMPARE(field.byteSize(), 0);
    }
};

// Runs under QCoreApplication and needs no display. The moc output is included below because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(IniHostileTest)
#include "tst_inihostile.moc"
