#include "lua/LuaHighlighter.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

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

const QRegularExpression &opener()
{
    static const QRegularExpression pattern(QStringLiteral("\\[(=*)\\["));
    return pattern;
}

QString closerFor(int level)
{
    return QLatin1Char(']') + QString(level, QLatin1Char('=')) + QLatin1Char(']');
}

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

bool isNumberPart(QChar c)
{
    return c == QLatin1Char('.') || c.isLetterOrNumber();
}

} // namespace

LuaHighlighter::LuaHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

LuaHighlighter::~LuaHighlighter() = default;

void LuaHighlighter::setDiagnostics(const QVariantList &diagnostics)
{
    m_diagnostics = diagnostics;
    m_underlines.clear();
    m_underlines.reserve(diagnostics.size());
    for (const QVariant &entry : diagnostics) {
        const QVariantMap d = entry.toMap();
        m_underlines.append({d.value(QStringLiteral("start")).toInt(), d.value(QStringLiteral("end")).toInt(),
                             d.value(QStringLiteral("severity")).toInt() == 1});
    }
}

void LuaHighlighter::addMarkedBlocks(QList<int> *blocks) const
{
    const QTextDocument *doc = document();
    for (const Underline &u : m_underlines) {
        const int last = qMax(u.start, u.end - 1);
        for (QTextBlock block = doc->findBlock(qMax(0, u.start)); block.isValid() && block.position() <= last;
             block = block.next())
            blocks->append(block.blockNumber());
    }
}

void LuaHighlighter::replaceDiagnostics(const QVariantList &diagnostics)
{
    QList<int> blocks;
    addMarkedBlocks(&blocks);
    setDiagnostics(diagnostics);
    addMarkedBlocks(&blocks);
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    for (int number : std::as_const(blocks)) {
        const QTextBlock block = document()->findBlockByNumber(number);
        if (block.isValid())
            rehighlightBlock(block);
    }
}

int LuaHighlighter::longBracket(const QString &text, int from, int contentFrom, int level, bool comment)
{
    const int closer = int(text.indexOf(closerFor(level), contentFrom));
    const int end = closer < 0 ? int(text.size()) : closer + level + 2;
    setFormat(from, end - from, comment ? kComment : kString);
    if (closer < 0) {
        setCurrentBlockState(level + (comment ? kCommentState + 1 : 1));
        return -1;
    }
    return end;
}

void LuaHighlighter::highlightBlock(const QString &text)
{
    setCurrentBlockState(0);
    const int previous = qMax(0, previousBlockState());
    const int length = int(text.size());
    int p = 0;
    if (length == 0) {
        if (previous > 0)
            setCurrentBlockState(previous);
        p = length;
    } else if (previous > 0) {
        const bool comment = previous > kCommentState - 1;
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
            while (q < length && text.at(q) != c)
                q += text.at(q) == QLatin1Char('\\') ? 2 : 1;
            const int end = qMin(length, q + 1);
            setFormat(p, end - p, kString);
            p = end;
        } else if (isNameStart(c)) {
            int end = p + 1;
            while (end < length && isNamePart(text.at(end)))
                ++end;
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
    underlineDiagnostics(text);
}

void LuaHighlighter::underlineDiagnostics(const QString &text)
{
    const int blockStart = currentBlock().position();
    const int length = int(text.size());
    for (const Underline &u : std::as_const(m_underlines)) {
        const int from = qMax(0, u.start - blockStart);
        const int to = qMin(length, u.end - blockStart);
        const QColor &colour = u.error ? kError : kWarning;
        for (int k = from; k < to; ++k) {
            QTextCharFormat f = format(k);
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            f.setUnderlineColor(colour);
            setFormat(k, 1, f);
        }
    }
}
