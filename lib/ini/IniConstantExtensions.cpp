// [ConstantsExtensions]: extra properties of constants declared elsewhere.

#include "ini/IniConstantExtensions.h"

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

struct Keyword {
    const char16_t *word;
    IniExtensionType type;
};

constexpr Keyword kKeywords[] = {
    {u"requiresPowerCycle", IniExtensionType::RequiresPowerCycle},
    {u"defaultValue", IniExtensionType::DefaultValue},
    {u"rawValue", IniExtensionType::RawValue},
    {u"controllerPriority", IniExtensionType::ControllerPriority},
    {u"readOnly", IniExtensionType::ReadOnly},
    {u"reverseIndex", IniExtensionType::ReverseIndex},
    {u"oppositeEndian", IniExtensionType::OppositeEndian},
    {u"useMappingTable", IniExtensionType::UseMappingTable},
    {u"maintainConstantValue", IniExtensionType::MaintainConstantValue},
    {u"maximumElements", IniExtensionType::MaximumElements},
    {u"noMsqSave", IniExtensionType::NoMsqSave},
    {u"displayInHex", IniExtensionType::DisplayInHex},
};

std::optional<IniExtensionType> extensionType(const QString &key)
{
    for (const Keyword &keyword : kKeywords) {
        if (equalsIgnoringCase(key, QStringView(keyword.word)))
            return keyword.type;
    }
    return std::nullopt;
}

// The pieces of a text between runs of ASCII white space (tab, line feed,
// vertical tab, form feed, carriage return, space), empty pieces left out.
std::vector<QStringView> asciiBlankSeparatedPieces(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || (c.unicode() >= 9 && c.unicode() <= 13); };
    std::vector<QStringView> pieces;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && blank(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !blank(text[i]))
            ++i;
        if (i > start)
            pieces.push_back(text.mid(start, i - start));
    }
    return pieces;
}

// The numbers of a one-member default: written "\n" sequences count as
// spaces; reading stops at the first piece that is no number.
std::vector<double> numbersOfOneMember(const QString &text)
{
    // The pieces are views into this text, so it must stay alive and unchanged until the loop
    // below ends.
    QString spaced = text;
    // As written in the definition, "1\n2 3" gives 1, 2 and 3, and "1 2 x 4" gives just 1 and 2.
    spaced.replace(QLatin1StringView("\\n"), QLatin1StringView(" "));
    const std::vector<QStringView> pieces = asciiBlankSeparatedPieces(spaced);
    std::vector<double> numbers;
    // A lone value is no array; it stays in Value alone.
    if (pieces.size() < 2)
        return numbers;
    for (const QStringView piece : pieces) {
        double number = 0.0;
        if (!parseDouble(piece, &number))
            break;
        numbers.push_back(number);
    }
    return numbers;
}

// Needs at least two members, which the caller checks. Two members fill Value, and ArrayValues too
// when the second holds several numbers; with more members, Value stays empty and the numbers go
// to ArrayValues alone.
IniConstantExtension readDefaultValue(const QStringList &values)
{
    IniConstantExtension extension{values.at(0).trimmed(), IniExtensionType::DefaultValue, {}, {}};
    if (values.size() == 2) {
        extension.Value = values.at(1).trimmed();
        extension.ArrayValues = numbersOfOneMember(extension.Value);
        return extension;
    }
    // Unlike in the one-member form, a member that is no number is skipped and reading goes on:
    // "1", "x", "3" gives 1 and 3, so later numbers move up a place.
    for (qsizetype i = 1; i < values.size(); ++i) {
        double number = 0.0;
        if (parseDouble(values.at(i), &number))
            extension.ArrayValues.push_back(number);
    }
    return extension;
}

} // namespace

// The keyword decides how the rest of the line is read: as a bare name, as a name with one value,
// or as a default. Lines with an unknown keyword, a blank bare name or too few members are dropped
// without a message. The others are appended in the order they arrive, duplicates included, which
// matters to the lookups below because they take the first match.
void IniParser::parseConstantsExtension(IniFile &definition, const QString &key, const QString &value)
{
    const std::optional<IniExtensionType> type = extensionType(key);
    if (!type)
        return;
    switch (*type) {
    case IniExtensionType::RequiresPowerCycle: {
        const QString name = value.trimmed();
        if (name.isEmpty())
            return;
        // This list holds each name once, although ConstantExtensions records repeated lines.
        if (!definition.RequiresPowerCycleFields.contains(name))
            definition.RequiresPowerCycleFields.append(name);
        definition.ConstantExtensions.push_back({name, *type, {}, {}});
        return;
    }
    case IniExtensionType::ControllerPriority:
    case IniExtensionType::ReadOnly:
    case IniExtensionType::ReverseIndex:
    case IniExtensionType::OppositeEndian:
    case IniExtensionType::NoMsqSave:
    case IniExtensionType::DisplayInHex: {
        const QString name = value.trimmed();
        if (!name.isEmpty())
            definition.ConstantExtensions.push_back({name, *type, {}, {}});
        return;
    }
    case IniExtensionType::RawValue:
    case IniExtensionType::UseMappingTable:
    case IniExtensionType::MaintainConstantValue:
    case IniExtensionType::MaximumElements: {
        const QStringList values = splitValues(value);
        if (values.size() >= 2)
            definition.ConstantExtensions.push_back({values.at(0).trimmed(), *type, values.at(1).trimmed(), {}});
        return;
    }
    case IniExtensionType::DefaultValue: {
        const QStringList values = splitValues(value);
        if (values.size() >= 2)
            definition.ConstantExtensions.push_back(readDefaultValue(values));
        return;
    }
    }
}

// Copies three of the extension kinds onto the fields as flags. Both Pages and ConstantExtensions
// must be filled before it runs, because a name that matches no field is passed over and not kept
// for later.
void applyConstantExtensions(IniFile &definition)
{
    for (const IniConstantExtension &extension : definition.ConstantExtensions) {
        bool IniField::*mark = nullptr;
        switch (extension.ExtensionType) {
        case IniExtensionType::NoMsqSave: mark = &IniField::NoMsqSave; break;
        case IniExtensionType::DisplayInHex: mark = &IniField::DisplayInHex; break;
        case IniExtensionType::ControllerPriority: mark = &IniField::ControllerPriority; break;
        default: continue;
        }
        // The lambda is there for its return, which leaves both loops at once: only the first
        // field of that name, in page order, is marked.
        [&] {
            for (auto &[number, page] : definition.Pages) {
                for (IniField &field : page.Fields) {
                    if (field.Name == extension.ConstantName) {
                        field.*mark = true;
                        return;
                    }
                }
            }
        }();
    }
}

// The first matching line wins, even when its expression is blank, and the name is compared
// without regard to case. An empty result therefore stands for both a blank expression and no such
// line.
QString maintainedExpression(const IniFile &definition, const QString &constant)
{
    for (const IniConstantExtension &extension : definition.ConstantExtensions) {
        if (extension.ExtensionType != IniExtensionType::MaintainConstantValue
            || extension.ConstantName.compare(constant, Qt::CaseInsensitive) != 0)
            continue;
        QString expression = extension.Value.trimmed();
        // Braces go only as a pair: "{ a + b }" gives "a + b".
        if (expression.startsWith(u'{') && expression.endsWith(u'}'))
            expression = expression.mid(1, expression.size() - 2).trimmed();
        return expression;
    }
    return {};
}

// Returns a pointer into the definition's own list, so it may be used only while the definition
// lives and that list is unchanged.
const IniConstantExtension *defaultValueOf(const IniFile &definition, const QString &constant)
{
    for (const IniConstantExtension &extension : definition.ConstantExtensions) {
        if (extension.ExtensionType == IniExtensionType::DefaultValue
            && extension.ConstantName.compare(constant, Qt::CaseInsensitive) == 0)
            return &extension;
    }
    return nullptr;
}

} // namespace vl::ini
