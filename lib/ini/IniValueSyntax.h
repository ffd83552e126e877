#pragma once

// Readers of definition values: comma-separated lists whose members are
// numbers, double-quoted texts, braced expressions, bracketed shapes or bare
// words. Every section reads its values with these, so lists split, quotes
// go and numbers read in one way everywhere. None of them reports an error:
// each returns a success flag or a neutral result, and out parameters are
// written only on success.

#include "ini/IniField.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace vl::ini {

// Members at top-level commas (outside quotes, parentheses, brackets and
// braces). Members are raw: untrimmed, with their quotes and brackets. An
// empty text gives one empty member.
QStringList splitValues(QStringView text);

// The same members as views into the text.
std::vector<QStringView> splitValueViews(QStringView text);

// The first count members as splitValueViews gives them and, when the text
// holds more, the rest of it from the start of the next member on as one
// more view; splitting that view gives the remaining members.
std::vector<QStringView> splitLeadingValueViews(QStringView text, qsizetype count);

// The members of a text one at a time, as splitValueViews gives them,
// without a list of them all: for values of hundreds of thousands of
// members.
class IniValueMembers
{
public:
    explicit IniValueMembers(QStringView text);

    // True once the last member was read; an empty text has one member.
    bool atEnd() const { return m_start > m_text.size(); }

    // The next member, raw.
    QStringView next();

    // When the next member is one double-quoted text with nothing but
    // blanks around it, the text between its quotes; the member is then
    // read. Otherwise false, and nothing is read.
    bool nextQuoted(QStringView *inner);

    // The same when the text between the quotes is that text; otherwise
    // false, and nothing is read.
    bool nextQuotedAs(QStringView text);

    // Right after nextQuoted() read a member that a comma ended: reads the
    // members that follow as long as each repeats that member exactly (its
    // blanks and comma too), so that each reads as the same quoted text, and
    // returns how many it read. Otherwise reads nothing and returns 0.
    qsizetype skipRepeats();

    // The text from the next member on; splitting it gives the members
    // left to read.
    QStringView rest() const;

private:
    QStringView m_text;
    qsizetype m_start = 0;
    // The length, with its comma, of the quoted member that nextQuoted()
    // read last, when a comma ended it and nothing was read since; else 0.
    qsizetype m_repeatLength = 0;
};

// A member meant as one double-quoted text whose comma after it was left
// out ("%"   1.0): the quoted text stays the member, and what follows its
// closing quote becomes the next member, so that the members after it stand
// where the line meant them. Any other member is left as it is.
void separateQuotedMember(std::vector<QStringView> &values, qsizetype index);

// Each view as a text of its own.
QStringList toStringList(const std::vector<QStringView> &views);

// How many times the code unit stands in the text.
qsizetype countOf(QStringView text, char16_t unit);

// The text without blanks at either end, as QStringView::trimmed() gives
// it; inline, for the many short texts of a parse.
inline QStringView trimmedView(QStringView text)
{
    const char16_t *begin = text.utf16();
    const char16_t *end = begin + text.size();
    while (begin < end && QChar::isSpace(end[-1]))
        --end;
    while (begin < end && QChar::isSpace(*begin))
        ++begin;
    return QStringView(begin, end - begin);
}

// Removes every character of the set at both ends.
QString stripChars(QStringView text, QStringView set);
QStringView stripCharsView(QStringView text, QStringView set);

// Removes every leading and trailing double quote.
inline QString unquote(QStringView text) { return stripChars(text, u"\""); }

// Trims, then removes every leading and trailing double quote.
inline QString unquoteTrimmed(QStringView text) { return stripChars(text.trimmed(), u"\""); }

// Trims, then removes every leading and trailing brace and blank.
inline QString removeBraces(QStringView text) { return stripChars(text.trimmed(), u"{} \t"); }

// Equal but for letter case, as QStringView::compare without case finds
// it. That compare folds code unit by code unit, so texts of different
// lengths never match and are not looked at. ASCII, which keys nearly
// always are, folds only A-Z, so it is compared here directly; the first
// other code unit that differs leaves the whole text to that compare.
inline bool equalsIgnoringCase(QStringView text, QStringView word)
{
    if (text.size() != word.size())
        return false;
    const char16_t *const a = text.utf16();
    const char16_t *const b = word.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if ((a[i] | b[i]) >= 0x80)
            return text.compare(word, Qt::CaseInsensitive) == 0;
        const char16_t lower = a[i] | 0x20;
        if (lower != (b[i] | 0x20) || lower < u'a' || lower > u'z')
            return false;
    }
    return true;
}

// Whether a key is the given word: definition keys and keywords compare
// without regard to case.
inline bool keyIs(QStringView key, QStringView word) { return equalsIgnoringCase(key, word); }

// Splits a line at its first "=" into the trimmed key and value; false for
// a line without "=".
bool splitKeyValue(QStringView line, QStringView *key, QStringView *value);

// A letter, a decimal digit or an underscore: the characters of a name.
bool isNameCharacter(QChar c);

// A name as a whole (trimmed) text: a letter or underscore, then name
// characters only.
bool isBareName(QStringView text);

// The value with its comment removed. Only the first ";" is looked at: it
// ends the value (which is then trimmed) when it stands outside double
// quotes and outside braces; otherwise the value stays whole.
QStringView cutComment(QStringView value);

// The whole (trimmed) text as a 32-bit decimal integer; one leading plus
// sign may precede an optional minus sign.
bool parseInt(QStringView text, qint32 *out);

// The whole (trimmed) text as a decimal number; one trailing full stop and
// one leading plus sign are allowed.
bool parseDouble(QStringView text, double *out);

// "true" in any case, or the single digit 1. The text is not trimmed.
bool parseBool(QStringView text);

// North, South, East, West or Center in any case.
bool isPlacement(QStringView text);

// scalar, bits, array, string (any case) or the numbers 0 to 3.
bool parseFieldKind(QStringView text, IniFieldKind *out);

// Element size in bytes from the last two characters of a data type.
int dataTypeSize(QStringView dataType);

// Empty, or an empty brace pair.
bool isBlankValue(QStringView text);

// True when the trimmed text starts with "{" and ends with "}".
bool isBraced(QStringView trimmedText);

// The text between the outer braces of a braced member, trimmed.
QString braceContent(QStringView trimmedText);

// Member i, when it contains "{", stripped of "{} " at both ends into out;
// succeeds when that text is not blank.
bool bracedValueAt(const QStringList &values, qsizetype index, QString *out);
bool bracedValueAt(const std::vector<QStringView> &values, qsizetype index, QString *out);

// The first two braced members from an index on, stripped of "{} ".
void takeBracedPair(QString &first, QString &second, const QStringList &values, qsizetype start);

// Braced members 2 and 3 (member 4 when 3 gave nothing) of a dialog item.
void takeItemConditions(QString &first, QString &second, const QStringList &values);
void takeItemConditions(QString &first, QString &second, const std::vector<QStringView> &values);

// Replaces every whole-word occurrence of a word.
QString replaceWord(const QString &text, const QString &word, const QString &replacement);

// Reads the label of a text that may hold a braced bitStringValue call; the
// three optional texts are set only when the call is there.
void parseBitStringLabel(const QString &text, QString &label, std::optional<QString> &prefix,
                         std::optional<QString> &listName, std::optional<QString> &indexName);

} // namespace vl::ini
