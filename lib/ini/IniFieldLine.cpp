#include "ini/IniFieldLine.h"

#include "ini/IniLimits.h"
#include "ini/IniValueSyntax.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace vl::ini {
namespace {

using Members = std::vector<QStringView>;

qsizetype count(const Members &values)
{
    return qsizetype(values.size());
}

QStringView member(const Members &values, qsizetype index)
{
    return trimmedView(values[size_t(index)]);
}

bool present(const Members &values, qsizetype index)
{
    return index < count(values) && !member(values, index).isEmpty();
}

// "7 = label": an option value given explicitly.
bool readExplicitLabel(QStringView trimmed, IniOptionListBuilder &labels, bool *matched)
{
    *matched = false;
    if (trimmed.isEmpty() || !trimmed.front().isDigit())
        return false;
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\s*=\\s*(.*)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(trimmed);
    if (!match.hasMatch())
        return false;
    *matched = true;
    qint32 optionValue = 0;
    if (!parseInt(match.capturedView(1), &optionValue))
        return false;
    labels.addExplicit(optionValue, stripCharsView(match.capturedView(2).trimmed(), u"\""));
    return true;
}

constexpr qsizetype kMostReservedLabels = qsizetype(1) << 16;

IniOptionList readBitsLabelsUncached(QStringView text)
{
    IniValueMembers members(text);
    IniOptionListBuilder labels;
    // Every member but the last ends at a comma; room for more than the
    // values of 16 bits is made only as labels come.
    const qsizetype commas = countOf(text, u',');
    labels.reserve(std::min<qsizetype>(commas + 1, kMostReservedLabels));
    qint32 counter = 0;
    while (!members.atEnd()) {
        // Most labels are one quoted text: its quotes go, as below.
        QStringView quoted;
        if (members.nextQuoted(&quoted)) {
            labels.setPositional(counter++, quoted);
            // Generated lists fill the values they leave unused with one
            // label, tens of thousands of times over. Put together from
            // macros, such a run may change its blanks from one stretch to
            // the next: once a label repeats, the same text again carries
            // the run on.
            qsizetype repeats = members.skipRepeats();
            while (repeats > 0 && members.nextQuotedAs(quoted))
                repeats += 1 + members.skipRepeats();
            labels.setPositionalRun(counter, quoted, repeats);
            counter += qint32(repeats);
            continue;
        }
        const QStringView trimmed = members.next().trimmed();
        if (trimmed.isEmpty())
            continue;
        bool explicitEntry = false;
        readExplicitLabel(trimmed, labels, &explicitEntry);
        if (explicitEntry)
            continue;
        labels.setPositional(counter++, stripCharsView(trimmed, u"\""));
    }
    return labels.build();
}

// The labels of a bits field: the members of text, a view into the line.
// Fields given the same long list share the one read first.
IniOptionList readBitsLabels(const QString &line, QStringView text, IniLabelCache *cache)
{
    if (!cache || text.size() < IniLabelCache::kShortestText)
        return readBitsLabelsUncached(text);
    if (const IniOptionList *cached = cache->find(text))
        return *cached;
    IniOptionList labels = readBitsLabelsUncached(text);
    cache->insert(line, text, labels);
    return labels;
}

IniOptionList readPositionalLabels(const Members &values, qsizetype first)
{
    IniOptionListBuilder labels;
    if (first < count(values))
        labels.reserve(count(values) - first);
    qint32 counter = 0;
    for (qsizetype i = first; i < count(values); ++i) {
        const QStringView label = stripCharsView(member(values, i), u"\"");
        if (label.isEmpty())
            continue;
        labels.setPositional(counter++, label);
    }
    return labels.build();
}

// The members a field line gives before its labels or units: kind, data
// type, offset and shape (or a string's length).
constexpr qsizetype kLeadingMembers = 4;

// The fourth member as a shape or bit range: "[...]".
bool isShape(QStringView member)
{
    return member.startsWith(u'[') && member.endsWith(u']') && member.size() >= 2;
}

// The remaining members after the leading ones.
void splitRest(Members &values)
{
    if (count(values) <= kLeadingMembers)
        return;
    const QStringView rest = values.back();
    values.pop_back();
    const Members more = splitValueViews(rest);
    values.insert(values.end(), more.begin(), more.end());
}

// A member that is neither braced nor a number but a bare name is kept for
// the end of the parse, which reads it as an expression when the
// definition declares it.
void keepBareName(QStringView text, IniValueSlot slot, IniField &field)
{
    if (isBareName(text))
        field.SlotNames.push_back({slot, text.toString()});
}

// Scale, translate, limits and digits from position p on, each read only
// when present; braced members become expressions.
void readNumbers(const Members &values, qsizetype p, IniField &field, bool translateBraced)
{
    if (present(values, p + 1)) {
        const QStringView text = member(values, p + 1);
        if (isBraced(text))
            field.ScaleExpression = braceContent(text);
        else if (!parseDouble(text, &field.Scale))
            keepBareName(text, IniValueSlot::Scale, field);
    }
    if (present(values, p + 2)) {
        const QStringView text = member(values, p + 2);
        if (isBraced(text)) {
            if (translateBraced)
                field.TranslateExpression = braceContent(text);
        } else if (!parseDouble(text, &field.Translate) && translateBraced) {
            keepBareName(text, IniValueSlot::Translate, field);
        }
    }
    if (present(values, p + 3)) {
        const QStringView text = member(values, p + 3);
        if (isBraced(text)) {
            field.MinExpression = braceContent(text);
            field.HasMin = true;
        } else if (parseDouble(text, &field.Min)) {
            field.HasMin = true;
        } else {
            keepBareName(text, IniValueSlot::Min, field);
        }
    }
    if (present(values, p + 4)) {
        const QStringView text = member(values, p + 4);
        if (isBraced(text)) {
            field.MaxExpression = braceContent(text);
            field.HasMax = true;
        } else if (parseDouble(text, &field.Max)) {
            field.HasMax = true;
        } else {
            keepBareName(text, IniValueSlot::Max, field);
        }
    }
    if (present(values, p + 5)) {
        const QStringView text = member(values, p + 5);
        if (isBraced(text))
            field.DigitsExpression = braceContent(text);
        else if (!parseInt(text, &field.Digits))
            keepBareName(text, IniValueSlot::Digits, field);
    }
}

} // namespace

IniField parseFieldLine(const QString &name, const QString &value, bool *ok, IniLabelCache *labelCache)
{
    IniField field;
    *ok = false;
    // A bits field's labels are split only when no earlier field gave the
    // same list: they may be a macro's hundreds of thousands of characters.
    Members values = splitLeadingValueViews(value, kLeadingMembers);
    if (count(values) < 3)
        return field;
    field.Name = name;
    QStringView kindText = member(values, 0);
    if (kindText.compare(u"oddArray", Qt::CaseInsensitive) == 0) {
        kindText = u"array";
        field.IsOddArray = true;
    }
    if (!parseFieldKind(kindText, &field.Type))
        return field;
    if (field.Type != IniFieldKind::Bits)
        splitRest(values);
    bool lengthRead = false;
    if (field.Type == IniFieldKind::String && count(values) > 3) {
        qint32 length = 0;
        if (parseInt(member(values, 3), &length)) {
            field.Shape = {length};
            lengthRead = true;
        }
    }
    field.DataType = member(values, 1).toString();
    const QStringView offset = member(values, 2);
    if (offset.compare(u"nextOffset", Qt::CaseInsensitive) == 0)
        field.Offset = kNextOffset;
    else if (offset.compare(u"lastOffset", Qt::CaseInsensitive) == 0)
        field.Offset = kLastOffset;
    else
        parseInt(offset, &field.Offset);

    if (count(values) > 3) {
        qsizetype p = 3;
        const QStringView shape = member(values, 3);
        if (isShape(shape)) {
            field.parseShape(shape.mid(1, shape.size() - 2), true);
            p = 4;
        }
        if (lengthRead)
            p = 4;
        if (field.Type == IniFieldKind::Bits) {
            if (p < count(values))
                field.BitValues = readBitsLabels(value, QStringView(value).mid(values[size_t(p)].data() - value.constData()),
                                                 labelCache);
        } else {
            separateQuotedMember(values, p);
            if (present(values, p)) {
                const QStringView units = member(values, p);
                if (isBraced(units))
                    field.UnitsExpression = units.toString();
                else
                    field.Units = unquote(units);
            }
            readNumbers(values, p, field, true);
            field.BitValues = readPositionalLabels(values, p + 6);
        }
    }
    *ok = true;
    return field;
}

qsizetype bitsLabelsStart(QStringView value)
{
    const Members values = splitLeadingValueViews(value, kLeadingMembers);
    IniFieldKind kind = IniFieldKind::Scalar;
    if (count(values) < 4 || !parseFieldKind(member(values, 0), &kind) || kind != IniFieldKind::Bits)
        return -1;
    const qsizetype p = isShape(member(values, 3)) ? 4 : 3;
    return p < count(values) ? values[size_t(p)].data() - value.data() : -1;
}

IniField parsePcBitsVariable(const QString &name, const QString &value, bool *ok)
{
    IniField field;
    *ok = false;
    const Members values = splitValueViews(value);
    if (count(values) < 3 || member(values, 0).compare(u"bits", Qt::CaseInsensitive) != 0)
        return field;
    field.Name = name;
    field.Type = IniFieldKind::Bits;
    field.DataType = member(values, 1).toString();
    field.Offset = 0;
    const QString range = stripChars(member(values, 2), u"[]");
    const QStringList parts = range.split(u':');
    if (parts.size() == 2) {
        parseInt(parts.at(0), &field.BitStart);
        parseInt(parts.at(1), &field.BitEnd);
    }
    field.BitValues = readPositionalLabels(values, 3);
    *ok = true;
    return field;
}

IniField parsePcVariable(const QString &name, const QString &value, bool *ok)
{
    IniField field;
    *ok = false;
    Members values = splitValueViews(value);
    if (count(values) < 2)
        return field;
    if (!parseFieldKind(member(values, 0), &field.Type) || field.Type == IniFieldKind::Bits)
        return field;
    field.Name = name;
    field.DataType = member(values, 1).toString();
    field.Offset = 0;
    if (field.Type == IniFieldKind::String) {
        qint32 length = 0;
        if (count(values) > 2 && parseInt(member(values, 2), &length))
            field.Shape = {length};
        *ok = true;
        return field;
    }
    qsizetype p = 2;
    if (count(values) > 2) {
        const QStringView shape = member(values, 2);
        if (shape.startsWith(u'[') && shape.endsWith(u']') && shape.size() >= 2) {
            field.parseShape(shape.mid(1, shape.size() - 2).trimmed(), false);
            p = 3;
        }
    }
    separateQuotedMember(values, p);
    if (p < count(values))
        field.Units = unquote(member(values, p));
    readNumbers(values, p, field, false);
    *ok = true;
    return field;
}

void addPcVariable(IniFile &definition, const IniField &field)
{
    IniPage *page = definition.Pages.find(0);
    if (!page) {
        page = &definition.Pages.findOrInsert(0);
        page->PageNumber = 0;
        page->Size = 0;
    }
    page->Fields.push_back(field);
}

bool fieldWithinLimits(const IniField &field)
{
    for (const qint32 dimension : field.Shape) {
        if (dimension < 0)
            return false;
    }
    const qint64 size = field.byteSize64();
    if (size > kMaxDeclaredBytes)
        return false;
    return qint64(field.Offset) + size <= std::numeric_limits<qint32>::max();
}

} // namespace vl::ini
