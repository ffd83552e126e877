/*
 * Expands display texts by mutual recursion. expandStringCalls enters expandBraces at level 0,
 * which copies literal text and hands brace segments to evaluateTextExpression; that picks a
 * conditional branch, unquotes, replaces calls or formats a number, and may return to expandBraces
 * for text it uncovers. The level grows by one with each such step. Numbers come from the
 * context's value source, labels and string values from the project, and a failed lookup becomes
 * the dash in place of the segment or call.
 */
#include "viewdata/DisplayText.h"

#include "project/ProjectManager.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Levels 0 to 16 are worked; a step to 17 gives the dash, which bounds the recursion on deeply
// nested text.
constexpr int kDeepestLevel = 16;

const QRegularExpression &stringCallPattern()
{
    // The match takes in the opening bracket, so its end is where the arguments start. The word
    // boundary, with Unicode properties on, keeps a longer name that merely ends in one of these
    // from matching.
    static const QRegularExpression pattern(QStringLiteral("\\b(bitStringValue|stringValue)\\s*\\("),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &identifierPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    return pattern;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// The position of target at nesting level 0 from start, with quoted runs
// passed over; -1 when the text ends first or a quoted run stays open.
qsizetype scanFor(const QString &text, qsizetype start, QChar target)
{
    // Round brackets and braces share one depth count. Looking for a comma in "a(b,c),d" gives 6,
    // because the one at 3 lies at depth 1.
    int depth = 0;
    const qsizetype size = text.size();
    for (qsizetype i = start; i < size; ++i) {
        const QChar c = text.at(i);
        if (isQuote(c)) {
            ++i;
            while (i < size && text.at(i) != c) {
                // A backslash hides the next character, so an escaped quote does not end the run.
                if (text.at(i) == u'\\')
                    ++i;
                ++i;
            }
            if (i >= size)
                return -1;
            continue;
        }
        // Tested before the depth changes, so a search that starts just after an opening bracket
        // finds its own closing partner at depth 0.
        if (c == target && depth == 0)
            return i;
        if (c == u'(' || c == u'{')
            ++depth;
        else if (c == u')' || c == u'}')
            --depth;
    }
    return -1;
}

bool isQuotedText(const QString &text)
{
    return text.size() > 1 && isQuote(text.front()) && text.back() == text.front();
}

std::optional<QString> optionLabel(const vl::ini::IniField &field, std::int32_t value)
{
    if (const qsizetype position = field.BitValues.positionOf(value); position >= 0)
        return field.BitValues[size_t(position)].OptionText;
    for (const vl::ini::IniBitLabel &option : field.BitValues) {
        if (option.OptionValue == value)
            return option.OptionText;
    }
    return std::nullopt;
}

const vl::ini::IniField *outputChannel(vl::project::ProjectManager *manager, const QString &name)
{
    if (!manager || !manager->definition)
        return nullptr;
    return manager->definition->OutputChannels.find(name);
}

const vl::ini::IniField *tuneField(vl::project::ProjectManager *manager, const QString &name)
{
    return manager ? manager->findField(name).field : nullptr;
}

QString numberText(double value)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    return std::isfinite(value) ? QString::number(value, 'g', 12) : missingValueText();
}

// The replacement of one call: its argument text is between the brackets.
QString callReplacement(const DisplayTextContext &context, const QString &function, const QString &arguments)
{
    if (function == QLatin1String("bitStringValue")) {
        // The first comma outside quotes and brackets splits the arguments, so a quoted list name
        // may contain commas.
        const qsizetype comma = scanFor(arguments, 0, u',');
        if (comma < 0)
            return missingValueText();
        const double index = context.symbolValue(arguments.mid(comma + 1).trimmed());
        // The range check must come before the cast, because converting a double that does not fit
        // is undefined behaviour. The fraction is then dropped toward zero: 2.9 asks for label 2.
        if (!std::isfinite(index) || index < double(std::numeric_limits<std::int32_t>::min())
            || index > double(std::numeric_limits<std::int32_t>::max()))
            return missingValueText();
        const std::optional<QString> label =
            context.bitStringLabel(unquoteText(arguments.left(comma)), std::int32_t(std::trunc(index)));
        return label ? *label : missingValueText();
    }
    const QString name = unquoteText(arguments);
    const vl::ini::IniField *field = tuneField(context.manager, name);
    // Only a tune field of the String kind has text to show; an output channel or a numeric field
    // gives the dash.
    if (field && field->Type == vl::ini::IniFieldKind::String)
        return context.manager->valueText(name, 0);
    return missingValueText();
}

} // namespace

const QString &missingValueText()
{
    static const QString text(QChar(0x2014));
    return text;
}

double DisplayTextContext::symbolValue(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Text that is not a bare name, such as "a + 1", skips this check and goes to the value
    // source.
    if (identifierPattern().match(trimmed).hasMatch() && !tuneField(manager, trimmed)
        && !outputChannel(manager, trimmed))
        return std::numeric_limits<double>::quiet_NaN();
    return value(trimmed);
}

// Searches the output channels, then the tune field, then in some cases the definition's pages,
// and last the text lists. A source that has the name but no label for the number does not end the
// search.
std::optional<QString> DisplayTextContext::bitStringLabel(const QString &name, std::int32_t number) const
{
    if (!manager || !manager->definition)
        return std::nullopt;
    const vl::ini::IniFile &definition = *manager->definition;
    if (const vl::ini::IniField *channel = definition.OutputChannels.find(name)) {
        if (std::optional<QString> label = optionLabel(*channel, number))
            return label;
    }

    // The pages are scanned when the field found goes by a different name than the one asked for,
    // or when no field is found and no tune is open. A field with exactly this name but no
    // matching label skips them.
    bool scanPages = false;
    if (const vl::ini::IniField *field = tuneField(manager, name)) {
        if (field->Name == name) {
            if (std::optional<QString> label = optionLabel(*field, number))
                return label;
        } else {
            scanPages = true;
        }
    } else {
        scanPages = !manager->tune;
    }
    if (scanPages) {
        for (const auto &entry : definition.Pages) {
            for (const vl::ini::IniField &field : entry.second.Fields) {
                if (field.Name != name)
                    continue;
                if (std::optional<QString> label = optionLabel(field, number))
                    return label;
            }
        }
    }

    // The number is a zero-based index here, so 2 picks the third entry. An index outside the
    // first list still tries the second.
    for (const auto *lists : {&definition.Lists, &definition.BitValueLists}) {
        const QStringList *list = lists->find(name);
        if (list && number >= 0 && number < list->size())
            return list->at(number);
    }
    return std::nullopt;
}

QString unquoteText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!isQuotedText(trimmed))
        return trimmed;
    QString inner = trimmed.mid(1, trimmed.size() - 2);
    inner.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    inner.replace(QStringLiteral("\\'"), QStringLiteral("'"));
    inner.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return inner;
}

QString expandBraces(const DisplayTextContext &context, const QString &text, int level)
{
    if (level > kDeepestLevel)
        return missingValueText();
    // Text without braces or calls comes back unchanged, spaces included; with a call, the whole
    // text is evaluated as one segment.
    if (!text.contains(u'{'))
        return stringCallPattern().match(text).hasMatch() ? evaluateTextExpression(context, text, level + 1) : text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'{') {
            result.append(text.at(i));
            ++i;
            continue;
        }
        const qsizetype close = scanFor(text, i + 1, u'}');
        // A brace that never closes is not an error: the rest of the text is kept literally, brace
        // included.
        if (close < 0) {
            result.append(QStringView(text).mid(i));
            break;
        }
        result.append(evaluateTextExpression(context, text.mid(i + 1, close - i - 1), level + 1));
        i = close + 1;
    }
    return result;
}

// The order of the cases matters: the conditional is settled before calls are replaced, so the
// branch not taken is never evaluated.
QString evaluateTextExpression(const DisplayTextContext &context, const QString &input, int level)
{
    if (level > kDeepestLevel)
        return missingValueText();
    const QString text = input.trimmed();

    if (text.startsWith(u'(')) {
        const qsizetype close = scanFor(text, 1, u')');
        // The brackets are stripped only when the first one closes at the very end: "(a)+(b)"
        // closes at 2, not 6, and stays whole.
        if (close == text.size() - 1)
            return evaluateTextExpression(context, text.mid(1, close - 1), level + 1);
    }

    const qsizetype question = scanFor(text, 0, u'?');
    if (question >= 0) {
        qsizetype position = question + 1;
        // Pairs the first question mark with its own colon by counting nested conditionals. In "a
        // ? b ? 1 : 2 : 3" the question mark at 6 raises open to 1, the colon at 10 lowers it to
        // 0, and the colon at 14 is the one taken.
        int open = 0;
        qsizetype colon = -1;
        while (true) {
            const qsizetype nextQuestion = scanFor(text, position, u'?');
            const qsizetype nextColon = scanFor(text, position, u':');
            if (nextColon < 0)
                return missingValueText();
            if (nextQuestion >= 0 && nextQuestion < nextColon) {
                ++open;
                position = nextQuestion + 1;
            } else if (open > 0) {
                --open;
                position = nextColon + 1;
            } else {
                colon = nextColon;
                break;
            }
        }
        const double condition = context.symbolValue(text.left(question));
        // An unknown condition gives the dash instead of falling into the else branch.
        if (!std::isfinite(condition))
            return missingValueText();
        if (condition != 0)
            return evaluateTextExpression(context, text.mid(question + 1, colon - question - 1), level + 1);
        return evaluateTextExpression(context, text.mid(colon + 1), level + 1);
    }

    // Quoted text can itself hold braces or calls, so it is expanded again once the quotes are
    // off.
    if (isQuotedText(text))
        return expandBraces(context, unquoteText(text), level + 1);

    QString result;
    qsizetype position = 0;
    bool anyCall = false;
    QRegularExpressionMatch call = stringCallPattern().match(text, position);
    while (call.hasMatch()) {
        const qsizetype open = call.capturedEnd(0);
        const qsizetype close = scanFor(text, open, u')');
        // One call without its closing bracket turns the whole text into the dash, including calls
        // already replaced.
        if (close < 0)
            return missingValueText();
        anyCall = true;
        result.append(QStringView(text).mid(position, call.capturedStart(0) - position));
        result.append(callReplacement(context, call.captured(1), text.mid(open, close - open)));
        position = close + 1;
        // The search goes on in the original text, so a replacement that happens to look like a
        // call is not expanded again.
        call = stringCallPattern().match(text, position);
    }
    // Once a call was replaced, the text around it is literal and is not evaluated as a number or
    // name.
    if (anyCall)
        return result.append(QStringView(text).mid(position));

    if (text.contains(u'{'))
        return expandBraces(context, text, level + 1);
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber)
        return numberText(number);
    if (tuneField(context.manager, text) || outputChannel(context.manager, text))
        return numberText(context.symbolValue(text));
    return missingValueText();
}

QString expandStringCalls(const DisplayTextContext &context, const QString &text)
{
    return expandBraces(context, text, 0);
}

QString indicatorStateText(const vl::ini::IniIndicator &indicator, bool on)
{
    const std::optional<QString> &list = on ? indicator.OnBitStringList : indicator.OffBitStringList;
    const std::optional<QString> &channel = on ? indicator.OnBitStringChannel : indicator.OffBitStringChannel;
    const std::optional<QString> &prefix = on ? indicator.OnLabelPrefix : indicator.OffLabelPrefix;
    // Both the list and the channel are needed to build a call; with either absent, the state's
    // plain label is used.
    if (!list || !channel)
        return on ? indicator.OnLabel : indicator.OffLabel;
    const QString lead = prefix && !prefix->isEmpty() ? *prefix + QLatin1Char(' ') : QString();
    // Prefix "Fan", list L and channel C give "{ Fan bitStringValue(L, C) }". The three values are
    // filled in together, so a percent sign in one is not taken for a placeholder.
    return QStringLiteral("{ %1bitStringValue(%2, %3) }").arg(lead, *list, *channel);
}
