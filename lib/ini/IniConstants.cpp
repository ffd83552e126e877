// [Constants] and [PcVariables]: page lines, fields placed on the current
// page, and PC variables declared without a page.

#include "ini/IniFieldLine.h"
#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace vl::ini {
namespace {

// The offset a marker stands for, or the written offset; none when the
// result would leave the 32-bit range.
std::optional<qint32> resolveOffset(qint32 written, qint32 previousOffset, qint32 previousSize)
{
    qint64 offset = written;
    if (written == kNextOffset)
        offset = qint64(previousOffset) + previousSize;
    else if (written == kLastOffset)
        offset = previousOffset;
    if (offset > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(offset);
}

// The name after the first "$" that one follows, as the pattern "\$(\w+)"
// finds it; an ASCII text is read directly.
QString firstMacroReference(const QString &rawValue)
{
    if (!rawValue.contains(u'$'))
        return {};
    if (!std::all_of(rawValue.begin(), rawValue.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        static const QRegularExpression pattern(QStringLiteral("\\$(\\w+)"));
        const auto match = pattern.match(rawValue);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    const auto word = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    };
    const QStringView text(rawValue);
    for (qsizetype at = text.indexOf(u'$'); at >= 0; at = text.indexOf(u'$', at + 1)) {
        qsizetype end = at + 1;
        while (end < text.size() && word(text[end]))
            ++end;
        if (end > at + 1)
            return text.mid(at + 1, end - at - 1).toString();
    }
    return {};
}

IniField connectTimeVariable(const QString &name, QStringView rest, IniPcVariableType type)
{
    IniField field;
    field.Name = name;
    field.Type = IniFieldKind::Scalar;
    field.DataType = QStringLiteral("F32");
    field.Scale = 1.0;
    field.IsPcVariable = true;
    field.PcVariableType = type;
    field.ReferencedChannel = stripChars(rest.trimmed(), u", ");
    return field;
}

// The labels of a bits field line as written when they name macros and
// nothing before them does: the line's expansion is then the text before
// the labels followed by the expansion of the labels alone. Empty for
// any other line.
QStringView labelsOfMacros(const QString &rawValue)
{
    const qsizetype start = rawValue.contains(u'$') ? bitsLabelsStart(rawValue) : -1;
    if (start < 0 || QStringView(rawValue).left(start).contains(u'$'))
        return {};
    return QStringView(rawValue).mid(start);
}

} // namespace

void IniParser::parsePageLine(IniFile &definition, QStringView trimmed)
{
    const auto parts = trimmed.split(u'=');
    qint32 number = 0;
    if (parts.size() < 2 || !parseInt(parts.at(1).trimmed(), &number))
        return;
    IniPage &page = definition.Pages.findOrInsert(number);
    page = IniPage{};
    page.PageNumber = number;
    m_pageNumber = number;
    previousOffset = 0;
    previousSize = 0;
}

bool IniParser::placeFieldOfKnownLabels(IniFile &definition, const QString &key, const QString &rawValue)
{
    if (m_section != IniSection::Constants && m_section != IniSection::PcVariables)
        return false;
    IniPage *page = m_pageNumber >= 0 ? definition.Pages.find(m_pageNumber) : nullptr;
    const QStringView labels = labelsOfMacros(rawValue);
    if (!page || labels.isEmpty() || macros.isEmpty())
        return false;
    const IniOptionList *known = m_labelCache.findUnexpanded(labels, m_macroExpander.tableVersion(macros));
    if (!known)
        return false;
    // The bounds count the text the line would have expanded to.
    chargeExpansion(rawValue);
    placeField(*page, key, rawValue, rawValue, known);
    return true;
}

void IniParser::placeField(IniPage &page, const QString &key, const QString &value, const QString &rawValue,
                           const IniOptionList *knownLabels)
{
    bool ok = false;
    IniField field = parseFieldLine(key, value, &ok, knownLabels ? nullptr : &m_labelCache);
    if (!ok)
        return;
    if (field.Type == IniFieldKind::Bits) {
        if (knownLabels)
            field.BitValues = *knownLabels;
        else if (const QStringView labels = labelsOfMacros(rawValue); !labels.isEmpty())
            m_labelCache.insertUnexpanded(labels, m_macroExpander.tableVersion(macros), field.BitValues);
    }
    const std::optional<qint32> offset = resolveOffset(field.Offset, previousOffset, previousSize);
    if (!offset)
        return;
    field.Offset = *offset;
    if (!fieldWithinLimits(field))
        return;
    previousOffset = field.Offset;
    previousSize = field.byteSize();
    field.IsPcVariable = m_section == IniSection::PcVariables;
    if (field.Type == IniFieldKind::Bits)
        field.BitValuesMacro = firstMacroReference(rawValue);
    page.Fields.push_back(std::move(field));
}

namespace {

// The key and the value as written (its comment cut) of a left-out line
// that readAlternativeFields() reads; false for any other line.
bool readableLeftOutLine(const QString &line, QString &key, QString &rawValue)
{
    const QStringView t = trimmedView(line);
    const qsizetype equals = t.indexOf(u'=');
    if (equals <= 0 || t.startsWith(u'#') || t.startsWith(u'[') || t.startsWith(u"page ="))
        return false;
    key = trimmedView(t.left(equals)).toString();
    rawValue = cutComment(trimmedView(t.mid(equals + 1))).toString();
    const QStringView kind = trimmedView(QStringView(rawValue).left(rawValue.indexOf(u',')));
    return kind.compare(u"bits", Qt::CaseInsensitive) != 0 && kind.compare(u"string", Qt::CaseInsensitive) != 0;
}

} // namespace

void IniParser::keepLeftOutLine(IniFile &definition, const QString &line, std::vector<IniConditionTerm> terms)
{
    if (m_section != IniSection::Constants && m_section != IniSection::PcVariables)
        return;
    // What reading it later expands counts against this parse's bounds, so
    // that the reading never stops short of a line.
    QString key;
    QString rawValue;
    if (readableLeftOutLine(line, key, rawValue))
        chargeExpansion(rawValue);
    const bool onPage = m_pageNumber >= 0 && definition.Pages.find(m_pageNumber);
    definition.LeftOutLines.push_back({line, onPage ? m_pageNumber : -1, m_section == IniSection::PcVariables,
                                       previousOffset, previousSize, std::move(terms)});
}

std::vector<IniAlternativeField> readAlternativeFields(const IniFile &definition)
{
    std::vector<IniAlternativeField> fields;
    IniParser reader;
    for (const auto &[name, text] : definition.Defines)
        reader.macros.insertOrAssign(name, text);
    for (const IniLeftOutLine &left : definition.LeftOutLines) {
        QString key;
        QString rawValue;
        if (!readableLeftOutLine(left.Line, key, rawValue))
            continue;
        QString value;
        try {
            value = reader.expandMacros(rawValue); // the parse counted it against its bounds
        } catch (const IniLimitError &) {
            break;
        }
        bool ok = false;
        IniField field;
        if (left.Page >= 0) {
            field = parseFieldLine(key, value, &ok);
            if (!ok)
                continue;
            // Placed after the kept field before it, as a kept line would be.
            const std::optional<qint32> offset = resolveOffset(field.Offset, left.PreviousOffset, left.PreviousSize);
            if (!offset)
                continue;
            field.Offset = *offset;
            field.IsPcVariable = left.PcVariables;
        } else if (left.PcVariables) {
            if (QStringView(value).trimmed().startsWith(u'{'))
                continue;
            field = parsePcVariable(key, value, &ok);
            if (!ok)
                continue;
            field.IsPcVariable = true;
        } else {
            continue;
        }
        if (field.Type == IniFieldKind::Bits || field.Type == IniFieldKind::String || !fieldWithinLimits(field))
            continue;
        fields.push_back({std::move(field), left.Page >= 0 ? left.Page : 0, left.When});
    }
    return fields;
}

void IniParser::parsePcVariableLine(IniFile &definition, const QString &key, const QString &value)
{
    static constexpr QStringView kOnConnect = u"channelValueOnConnect";
    static constexpr QStringView kContinuous = u"continuousChannelValue";
    const QStringView text = QStringView(value).trimmed();
    if (text.startsWith(kOnConnect, Qt::CaseInsensitive)) {
        addPcVariable(definition, connectTimeVariable(key, text.mid(kOnConnect.size()),
                                                      IniPcVariableType::ChannelValueOnConnect));
        return;
    }
    if (text.startsWith(kContinuous, Qt::CaseInsensitive)) {
        addPcVariable(definition, connectTimeVariable(key, text.mid(kContinuous.size()),
                                                      IniPcVariableType::ContinuousChannelValue));
        return;
    }
    if (isBraced(text))
        definition.PcVariableExpressions.insertOrAssign(key, braceContent(text));

    bool ok = false;
    IniField field = parsePcBitsVariable(key, value, &ok);
    if (!ok)
        field = parsePcVariable(key, value, &ok);
    if (!ok || !fieldWithinLimits(field))
        return;
    field.IsPcVariable = true;
    addPcVariable(definition, field);
}

} // namespace vl::ini
