/*
 * Colours Lua source one text block at a time and draws wavy underlines under reported problems.
 * highlightBlock colours the tokens, carries open long brackets to the next block through the
 * block state, and puts the underlines on last. replaceDiagnostics takes a shorter path: it
 * rewrites the underlines in the stored block formats and leaves the token colours alone. Both
 * read m_underlines, which setDiagnostics fills with document-wide offsets, so an edit to the text
 * drops the marks until new ones are supplied.
 */
#include "lua/LuaHighlighter.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

const QColor kComment(QStringLiteral("#73a66b"));
const QColor kString(QStringLiteral("#ce9178"));
const QColor kKeyword(QStringLiteral("#c586c0"));
const QColor kCall(QStringLiteral("#dcdcaa"));
const QColor kNumber(QStringLiteral("#b5cea8"));
const QColor kError(QStringLiteral("#ff6b6b"));
const QColor kWarning(QStringLiteral("#e5c365"));

const QSet<QString> &keywords()
{
    static const QSet<QString> words{
        QStringLiteral("and"),    QStringLiteral("break"), QStringLiteral("do"),     QStringLiteral("else"),
        QStringLiteral("elseif"), QStringLiteral("end"),   QStringLiteral("false"),  QStringLiteral("for"),
        QStringLiteral("function"), QStringLiteral("goto"), QStringLiteral("if"),    QStringLiteral("in"),
        QStringLiteral("local"),  QStringLiteral("nil"),   QStringLiteral("not"),    QStringLiteral("or"),
        QStringLiteral("repeat"), QStringLiteral("return"), QStringLiteral("then"),  QStringLiteral("true"),
        QStringLiteral("until"),  QStringLiteral("while")};
    return words;
}

// Matches a long bracket opener. The length of the captured run of equals signs is its level: 0
// for "[[", 2 for "[==[".
const QRegularExpression &opener()
{
    static const QRegularExpression pattern(QStringLiteral("\\[(=*)\\["));
    return pattern;
}

// Level 2 gives "]==]". The result is level + 2 characters long, which the callers add to step
// past it.
QString closerFor(int level)
{
    return QLatin1Char(']') + QString(level, QLatin1Char('=')) + QLatin1Char(']');
}

// Letters beyond ASCII count as name characters too, so such a word is scanned as one run.
bool isNameStart(QChar c)
{
    return (c.unicode() < 128 && (c.isLetter() || c == QLatin1Char('_'))) || (c.unicode() >= 128 && c.isLetter());
}

bool isNamePart(QChar c)
{
    return c == QLatin1Char('_') || c.isLetterOrNumber();
}

bool isNumberStart(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.unicode() >= 128 && c.isDigit());
}

// Taking letters and dots as well keeps 0x1F, 1e5 and 3.14 each in one run.
bool isNumberPart(QChar c)
{
    return c == QLatin1Char('.') || c.isLetterOrNumber();
}

// Changes nothing but the underline, so the token colour already in the format stays.
void underline(QTextCharFormat *format, bool error)
{
    format->setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format->setUnderlineColor(error ? kError : kWarning);
}

} // namespace

LuaHighlighter::LuaHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    // Connected after the base class's own re-colouring of the edited block.
    m_editWatch = connect(document, &QTextDocument::contentsChange, this, &LuaHighlighter::dropStaleUnderlines);
}

LuaHighlighter::~LuaHighlighter()
{
    // The base class clears the document's colours as it goes, which the
    // document announces as an edit.
    disconnect(m_editWatch);
}

// Stores the marks without drawing them. The caller has to follow with rehighlight(), or use
// replaceDiagnostics, which does both.
void LuaHighlighter::setDiagnostics(const QVariantList &diagnostics)
{
    m_diagnostics = diagnostics;
    m_underlines.clear();
    m_underlines.reserve(diagnostics.size());
    for (const QVariant &entry : diagnostics) {
        const QVariantMap d = entry.toMap();
        // Severity 1 is an error in the language server protocol; the other values get the warning
        // colour.
        m_underlines.append({d.value(QStringLiteral("start")).toInt(), d.value(QStringLiteral("end")).toInt(),
                             d.value(QStringLiteral("severity")).toInt() == 1});
    }
}

void LuaHighlighter::addMarkedBlocks(QList<int> *blocks) const
{
    const QTextDocument *doc = document();
    for (const Underline &u : m_underlines) {
        // The end is exclusive, so a mark from 10 to 20 does not reach a block starting at 20. The
        // maximum keeps an empty mark on its starting block.
        const int last = qMax(u.start, u.end - 1);
        for (QTextBlock block = doc->findBlock(qMax(0, u.start)); block.isValid() && block.position() <= last;
             block = block.next())
            blocks->append(block.blockNumber());
    }
}

// Notices with nothing removed or added are ignored. The check for existing marks spares further
// edits the walk over all blocks in replaceDiagnostics.
void LuaHighlighter::dropStaleUnderlines(int, int removed, int added)
{
    // An edit makes every mark's offsets stale. Clearing them here, while the
    // document is still announcing the edit, lets it lay out the changed
    // blocks once together with the edit.
    if ((removed != 0 || added != 0) && !m_underlines.isEmpty())
        replaceDiagnostics({});
}

void LuaHighlighter::replaceDiagnostics(const QVariantList &diagnostics)
{
    QTextDocument *doc = document();
    // The blocks to change: those underlined now (found by their formats, as
    // an edit may have moved the old marks' text) and those of the new marks.
    QList<int> blocks;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        if (std::any_of(formats.cbegin(), formats.cend(), [](const QTextLayout::FormatRange &range) {
                return range.format.underlineStyle() == QTextCharFormat::WaveUnderline;
            }))
            blocks.append(block.blockNumber());
    }
    // Has to come after the search for old underlines and before the two steps that read the new
    // marks, addMarkedBlocks and remarkedFormats.
    setDiagnostics(diagnostics);
    addMarkedBlocks(&blocks);
    // Marks can share blocks with each other and with the old ones; std::unique removes only
    // neighbouring duplicates, hence the sort.
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

    // Only the underlines change, so each block keeps its token colours and
    // gets its new marks without being coloured again. The formats are set
    // straight on the block layouts and the document is told once about the
    // whole range: it lays out the blocks in one pass, not once per block.
    int from = -1;
    int to = -1;
    for (int number : std::as_const(blocks)) {
        const QTextBlock block = doc->findBlockByNumber(number);
        if (!block.isValid())
            continue;
        const QList<QTextLayout::FormatRange> formats = remarkedFormats(block);
        // A block whose marks come out the same is left out of the range to lay out again. If no
        // block differs, from stays -1 and the document is not told at all.
        if (formats == block.layout()->formats())
            continue;
        block.layout()->setFormats(formats);
        from = from < 0 ? block.position() : qMin(from, block.position());
        to = qMax(to, block.position() + block.length());
    }
    if (from >= 0)
        doc->markContentsDirty(from, to - from);
}

// Spreads the block's formats over single characters, swaps the underlines there, and joins equal
// neighbours into ranges again.
QList<QTextLayout::FormatRange> LuaHighlighter::remarkedFormats(const QTextBlock &block) const
{
    // A block's length includes its separator, which carries no format here.
    const int length = block.length() - 1;
    QList<QTextCharFormat> chars(qMax(0, length));
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        QTextCharFormat token = range.format;
        // All three properties go, as setUnderlineStyle also writes FontUnderline. A plain
        // character that was marked is thus back to no properties and yields no range below.
        token.clearProperty(QTextFormat::TextUnderlineStyle);
        token.clearProperty(QTextFormat::TextUnderlineColor);
        token.clearProperty(QTextFormat::FontUnderline);
        for (int k = qMax(0, range.start); k < qMin(length, range.start + range.length); ++k)
            chars[k] = token;
    }
    const int blockStart = block.position();
    for (const Underline &u : std::as_const(m_underlines)) {
        // Clip the mark to this block: with the block at 100, a mark from 95 to 103 covers
        // characters 0 to 2.
        const int first = qMax(0, u.start - blockStart);
        const int last = qMin(length, u.end - blockStart);
        for (int k = first; k < last; ++k)
            underline(&chars[k], u.error);
    }
    QList<QTextLayout::FormatRange> formats;
    for (int k = 0; k < length;) {
        int end = k + 1;
        while (end < length && chars.at(end) == chars.at(k))
            ++end;
        if (chars.at(k).propertyCount() > 0)
            formats.append({k, end - k, chars.at(k)});
        k = end;
    }
    return formats;
}

// Colours a long string or comment from its opener and returns the offset after the closer, or -1
// if it stays open. In "--[=[ a ]=] b" the content starts at 5, the closer is at 8 and the result
// is 8 + 1 + 2 = 11.
int LuaHighlighter::longBracket(const QString &text, int from, int contentFrom, int level, bool comment)
{
    const int closer = int(text.indexOf(closerFor(level), contentFrom));
    const int end = closer < 0 ? int(text.size()) : closer + level + 2;
    setFormat(from, end - from, comment ? kComment : kString);
    if (closer < 0) {
        // The state holds level + 1, with kCommentState added for comments, so 0 stays free for no
        // open bracket. "[==[" gives 3 and "--[==[" gives kCommentState + 3.
        setCurrentBlockState(level + (comment ? kCommentState + 1 : 1));
        return -1;
    }
    return end;
}

void LuaHighlighter::highlightBlock(const QString &text)
{
    setCurrentBlockState(0);
    // Qt reports -1 when there is no previous block or it has no state yet; both count as nothing
    // open.
    const int previous = qMax(0, previousBlockState());
    const int length = int(text.size());
    int p = 0;
    if (length == 0) {
        // An empty line inside a long bracket must pass the state on, or the following lines would
        // be coloured as code.
        if (previous > 0)
            setCurrentBlockState(previous);
        p = length;
    } else if (previous > 0) {
        const bool comment = previous > kCommentState - 1;
        // Undoes the encoding of longBracket: kCommentState + 3 leaves 3, which is level 2.
        const int level = qMax(0, previous % kCommentState - 1);
        const int closer = int(text.indexOf(closerFor(level)));
        const int end = closer < 0 ? length : closer + level + 2;
        setFormat(0, end, comment ? kComment : kString);
        if (closer < 0) {
            setCurrentBlockState(previous);
            p = length;
        } else {
            p = end;
        }
    }

    while (p < length) {
        const bool comment = text.mid(p, 2) == QLatin1String("--");
        const int at = comment ? p + 2 : p;
        // Anchored, so the bracket must stand right at this place. "--[[" opens a long comment,
        // while "-- [[" fails to match and becomes a line comment below.
        const QRegularExpressionMatch open =
            opener().match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (open.hasMatch()) {
            const int end = longBracket(text, p, int(open.capturedEnd()), int(open.capturedLength(1)), comment);
            if (end < 0)
                break;
            p = end;
            continue;
        }
        if (comment) {
            setFormat(p, length - p, kComment);
            break;
        }
        const QChar c = text.at(p);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int q = p + 1;
            // A backslash skips the next character too, so an escaped quote does not end the
            // string. That can carry q past the end of the line, which the minimum below corrects.
            while (q < length && text.at(q) != c)
                q += text.at(q) == QLatin1Char('\\') ? 2 : 1;
            const int end = qMin(length, q + 1);
            setFormat(p, end - p, kString);
            p = end;
        } else if (isNameStart(c)) {
            int end = p + 1;
            while (end < length && isNamePart(text.at(end)))
                ++end;
            // Look past spaces for a parenthesis so that "print (x)" counts as a call. Keywords
            // are tested first, which keeps "if (" from being coloured as one.
            int q = end;
            while (q < length && text.at(q).isSpace())
                ++q;
            if (keywords().contains(text.mid(p, end - p)))
                setFormat(p, end - p, kKeyword);
            else if (q < length && text.at(q) == QLatin1Char('('))
                setFormat(p, end - p, kCall);
            p = end;
        } else if (isNumberStart(c)) {
            int end = p + 1;
            while (end < length && isNumberPart(text.at(end)))
                ++end;
            setFormat(p, end - p, kNumber);
            p = end;
        } else {
            ++p;
        }
    }
    // Comes last because setFormat replaces a character's whole format, so colouring a token
    // afterwards would wipe its underline.
    underlineDiagnostics(text);
}

void LuaHighlighter::underlineDiagnostics(const QString &text)
{
    const int blockStart = currentBlock().position();
    const int length = int(text.size());
    for (const Underline &u : std::as_const(m_underlines)) {
        const int from = qMax(0, u.start - blockStart);
        const int to = qMin(length, u.end - blockStart);
        // One character at a time, as a mark may span tokens of different colours and each must
        // keep its own.
        for (int k = from; k < to; ++k) {
            QTextCharFormat f = format(k);
            underline(&f, u.error);
            setFormat(k, 1, f);
        }
    }
}
