// Lua colouring block by block: long brackets carried across lines, quoted
// strings, names and calls, numbers, and diagnostic underlines.

#include "lua/LuaHighlighter.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// One letter per character of a block: c comment, s string, k keyword,
// f called function, n number, . uncoloured.
QString tokens(const QTextBlock &block)
{
    // A block's length counts its closing separator, so one less is the number of visible
    // characters; an empty line has length 1 and gives an empty string.
    QString out(block.length() - 1, QLatin1Char('.'));
    const QHash<QRgb, QChar> letters{{QColor(QStringLiteral("#73a66b")).rgb(), QLatin1Char('c')},
                                     {QColor(QStringLiteral("#ce9178")).rgb(), QLatin1Char('s')},
                                     {QColor(QStringLiteral("#c586c0")).rgb(), QLatin1Char('k')},
                                     {QColor(QStringLiteral("#dcdcaa")).rgb(), QLatin1Char('f')},
                                     {QColor(QStringLiteral("#b5cea8")).rgb(), QLatin1Char('n')}};
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // A range that carries only an underline has no text colour. Read anyway, its default
        // brush would come out as black and put a '?' over the letter already found.
        if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
            continue;
        // The lookup goes by exact colour, so a changed shade in the highlighter shows up as '?'
        // and fails the comparison instead of passing as uncoloured.
        const QChar letter = letters.value(range.format.foreground().color().rgb(), QLatin1Char('?'));
        for (int k = range.start; k < range.start + range.length && k < out.size(); ++k)
            out[k] = letter;
    }
    return out;
}

// u for a red wave underline, w for a yellow one, . for none.
QString underlineMarks(const QTextBlock &block)
{
    QString out(block.length() - 1, QLatin1Char('.'));
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() != QTextCharFormat::WaveUnderline)
            continue;
        // Only the exact red is told apart; a wave underline of a different colour reads as 'w'.
        const QChar letter = range.format.underlineColor() == QColor(QStringLiteral("#ff6b6b")) ? QLatin1Char('u')
                                                                                            : QLatin1Char('w');
        for (int k = range.start; k < range.start + range.length && k < out.size(); ++k)
            out[k] = letter;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as test cases and feeds a slot row by row from the one with the
// same name plus _data. The test cases build their own document and highlighter, so no state
// passes between them. The document is declared first and therefore outlives the highlighter
// attached to it.
class LuaHighlighterTest : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected"); // per block: "<state> <tokens>"
        // The state tells the next block what is still open: here a level 2 string leaves 3, a
        // closed one 0. The "]]" in the second line has the wrong level and stays string text, so
        // the colour runs for 8 characters, up to the end of "]==]".
        QTest::newRow("long string level 2 across lines")
            << QStringLiteral("x = [==[abc\nq]]r]==] y\nz")
            << QStringList{"3 ....sssssss", "0 ssssssss..", "0 ."};
        // The empty line has no characters to colour but must still hand on state 1001, or "]]" in
        // the third line would not close the comment. Its expected entry ends in a blank because
        // the token part is empty.
        QTest::newRow("long comment kept by empty line")
            << QStringLiteral("--[[ note\n\n]] a")
            << QStringList{"1001 ccccccccc", "1001 ", "0 cc.."};
        QTest::newRow("level-1 opener without second bracket is a line comment")
            << QStringLiteral("--[= x\nb") << QStringList{"0 cccccc", "0 ."};
        // The escaped quote does not end the first string, which spans 6 characters. The
        // unterminated one stops with its line and leaves state 0, so "t" is plain.
        QTest::newRow("escaped quote, unterminated quote")
            << QStringLiteral("s = \"a\\\"b\" .. 'x\nt")
            << QStringList{"0 ....ssssss....ss", "0 ."};
        // Blanks between a name and its parenthesis still make a call, while "function" stays a
        // keyword although a parenthesis follows. "f" and "tail" have none and stay plain.
        QTest::newRow("calls and keywords")
            << QStringLiteral("local f = getSensor  (\"x\")\nfunction(a) end\ntail")
            << QStringList{"0 kkkkk.....fffffffff...sss.", "0 kkkkkkkk....kkk", "0 ...."};
        // The minus inside 1e-5 is not part of a number token, so the exponent form comes out as
        // "nn.n".
        QTest::newRow("numbers")
            << QStringLiteral("a = 0x1F + 3.14 - 1e-5")
            << QStringList{"0 ....nnnn...nnnn...nn.n"};
        // Only a parenthesis marks a call: a name directly before a long string stays uncoloured.
        QTest::newRow("name then long string")
            << QStringLiteral("print[[hi]]") << QStringList{"0 .....ssssss"};
        // A letter outside ASCII starts a name, the 1 after it belongs to that name, and the
        // Arabic-Indic digit counts as a number.
        QTest::newRow("non-ASCII name and digit")
            << QStringLiteral("é1(٣)") << QStringList{"0 ff.n."};
    }

    void blocks()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QTextDocument document;
        document.setPlainText(script);
        LuaHighlighter highlighter(&document);
        // Attaching to a filled document only queues the colouring. Without a turn of the event
        // loop the blocks would have no formats and still report the default state of -1.
        QCoreApplication::processEvents(); // the highlighter's own first pass
        QStringList seen;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            seen << QStringLiteral("%1 %2").arg(block.userState()).arg(tokens(block));
        // Comparing whole lists also checks the number of blocks.
        QCOMPARE(seen, expected);
    }

    // Closing a long bracket re-highlights the lines below it.
    void closingUpdatesFollowingBlocks()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("x = [[\nlocal\nlocal"));
        document.documentLayout(); // edits are announced only to a laid-out document
        LuaHighlighter highlighter(&document);
        QCoreApplication::processEvents(); // the highlighter's own first pass
        QCOMPARE(tokens(document.lastBlock()), QStringLiteral("sssss"));
        // The cursor stands at the start of the second block, which becomes "]]local" and so
        // closes the string opened above.
        QTextCursor cursor(document.findBlockByNumber(1));
        cursor.insertText(QStringLiteral("]]"));
        // No event loop runs in between: the changed state of the edited block has to carry the
        // colouring on to the next block within the edit itself.
        QCOMPARE(document.lastBlock().userState(), 0);
        QCOMPARE(tokens(document.lastBlock()), QStringLiteral("kkkkk"));
    }

    void underlines_data()
    {
        QTest::addColumn<int>("severity");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("second");
        // The end is exclusive: 10 - 8 = 2 and 15 - 8 = 7 give the five characters 2 to 6.
        QTest::newRow("error") << 1 << 15 << QStringLiteral("..uuuuu..");
        QTest::newRow("warning") << 2 << 15 << QStringLiteral("..wwwww..");
        QTest::newRow("hint") << 4 << 15 << QStringLiteral("..wwwww..");
        // An end of 7 lies below the start of 10 and ahead of the block's offset 8, so nothing may
        // be underlined.
        QTest::newRow("ends before the block") << 1 << 7 << QStringLiteral(".........");
    }

    // Offsets 10 to 15 with the second block at offset 8: its characters 2 to
    // 6, keeping their token colours.
    void underlines()
    {
        QFETCH(int, severity);
        QFETCH(int, end);
        QFETCH(QString, second);
        QTextDocument document;
        document.setPlainText(QStringLiteral("x = 1 a\nb local c"));
        LuaHighlighter highlighter(&document);
        highlighter.setDiagnostics({QVariantMap{{QStringLiteral("start"), 10},
                                                {QStringLiteral("end"), end},
                                                {QStringLiteral("severity"), severity}}});
        // This colours the whole document within the call, so the queued first pass need not run
        // before the checks.
        highlighter.rehighlight();
        const QTextBlock block = document.findBlockByNumber(1);
        QCOMPARE(underlineMarks(block), second);
        // The mark covers exactly the keyword, so colour and underline have to share the same
        // characters.
        QCOMPARE(tokens(block), QStringLiteral("..kkkkk.."));
    }

    // Replacing the marks re-colours their blocks only, with the same result
    // as colouring everything again.
    void replaceMatchesFullPass()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("x = 1 a\nb local c\nlocal d = [[\nz]]"));
        document.documentLayout();
        LuaHighlighter highlighter(&document);
        QCoreApplication::processEvents();
        const QVariantList first{QVariantMap{{"start", 10}, {"end", 15}, {"severity", 1}}};
        const QVariantList second{QVariantMap{{"start", 0}, {"end", 3}, {"severity", 2}}};
        highlighter.replaceDiagnostics(first);
        QCOMPARE(underlineMarks(document.findBlockByNumber(1)), QStringLiteral("..uuuuu.."));
        // The new mark lies in the first block and the old one in the second, so both blocks need
        // new formats: one gains an underline, the other loses it.
        highlighter.replaceDiagnostics(second);
        QStringList replaced;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            replaced << underlineMarks(block) + tokens(block);
        highlighter.rehighlight();
        QStringList full;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            full << underlineMarks(block) + tokens(block);
        QCOMPARE(replaced, full);
        // The comparison above would also hold if both passes kept the old mark, so its absence is
        // checked separately.
        QCOMPARE(underlineMarks(document.findBlockByNumber(1)), QStringLiteral("........."));
    }

    // An edit drops every mark at once, also where it moved the marked text
    // (a new line above it), and leaves the token colours.
    void editDropsEveryUnderline()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("x = 1 a\nb local c\nlocal d = [[\nz]]"));
        document.documentLayout();
        LuaHighlighter highlighter(&document);
        QCoreApplication::processEvents();
        highlighter.replaceDiagnostics({QVariantMap{{"start", 10}, {"end", 15}, {"severity", 1}},
                                        QVariantMap{{"start", 18}, {"end", 23}, {"severity", 2}}});
        QCOMPARE(underlineMarks(document.findBlockByNumber(2)), QStringLiteral("wwwww......."));
        // The insertion at offset 0 moves everything by two characters. A mark left at 10 to 15
        // would now lie on "b loc" instead of "local".
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("y\n"));
        QVERIFY(highlighter.diagnostics().isEmpty());
        QStringList marks;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            marks << underlineMarks(block) + QLatin1Char(' ') + tokens(block);
        QCOMPARE(marks, QStringList({". .", "....... ....n..", "......... ..kkkkk..", "............ kkkkk.....ss",
                                     "... sss"}));
    }
};

// Supplies main() with the application object that text layout and the event loop need. The moc
// output is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(LuaHighlighterTest)
#include "tst_luahighlighter.moc"
