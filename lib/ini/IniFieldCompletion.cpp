#include "ini/IniFieldCompletion.h"

#include <QSet>

#include <optional>

namespace vl::ini {
namespace {

template <typename Visit>
void forEachField(IniFile &definition, Visit visit)
{
    for (auto &[number, page] : definition.Pages) {
        for (IniField &field : page.Fields)
            visit(field);
    }
    for (auto &[name, channel] : definition.OutputChannels)
        visit(channel);
    if (definition.ReplayChannels) {
        for (auto &[name, channel] : *definition.ReplayChannels)
            visit(channel);
    }
}

// Names an expression may stand for.
QSet<QString> expressionNames(const IniFile &definition)
{
    QSet<QString> names;
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields)
            names.insert(field.Name);
    }
    for (const auto &[name, channel] : definition.OutputChannels) {
        if (channel.Expression)
            names.insert(name);
    }
    for (const auto &[name, text] : definition.ExpressionDefinitions)
        names.insert(name);
    for (const auto &[name, text] : definition.PcVariableExpressions)
        names.insert(name);
    return names;
}

void readAsExpression(IniField &field, const IniSlotName &slotName)
{
    switch (slotName.Slot) {
    case IniValueSlot::Scale:
        field.ScaleExpression = slotName.Name;
        break;
    case IniValueSlot::Translate:
        field.TranslateExpression = slotName.Name;
        break;
    case IniValueSlot::Min:
        field.MinExpression = slotName.Name;
        field.HasMin = true;
        break;
    case IniValueSlot::Max:
        field.MaxExpression = slotName.Name;
        field.HasMax = true;
        break;
    case IniValueSlot::Digits:
        field.DigitsExpression = slotName.Name;
        break;
    }
}

// The number of values bits BitStart to BitEnd hold; none for a malformed
// range, or one so wide that no label can lie outside it.
std::optional<qint64> rangeCapacity(const IniField &field)
{
    const qint64 width = qint64(field.BitEnd) - field.BitStart + 1;
    if (field.BitStart < 0 || width < 1 || width > 31)
        return std::nullopt;
    return qint64(1) << width;
}

// Keeps the labels the range holds, in their order, in a list of the
// field's own; labels given by position stay indexed. Gives the number
// dropped.
qsizetype dropLabelsBeyond(IniField &field, qint64 capacity)
{
    const IniOptionList &labels = field.BitValues;
    if (qint64(labels.size()) <= capacity && labels.highestValue() < capacity)
        return 0;
    IniOptionListBuilder kept;
    for (size_t i = 0; i < labels.size(); ++i) {
        const IniBitLabel value = labels[i];
        if (value.OptionValue < 0 || value.OptionValue >= capacity || kept.count() >= capacity)
            continue;
        if (labels.positionOf(value.OptionValue) == qsizetype(i))
            kept.setPositional(value.OptionValue, value.OptionText);
        else
            kept.addExplicit(value.OptionValue, value.OptionText);
    }
    const qsizetype dropped = qsizetype(labels.size()) - kept.count();
    field.BitValues = kept.build();
    return dropped;
}

} // namespace

void resolveSlotNames(IniFile &definition)
{
    // The names an expression may stand for are gathered only when some
    // field kept a name to look up; most definitions keep none.
    bool anyKept = false;
    forEachField(definition, [&](const IniField &field) { anyKept = anyKept || !field.SlotNames.empty(); });
    if (!anyKept)
        return;
    const QSet<QString> names = expressionNames(definition);
    forEachField(definition, [&](IniField &field) {
        for (const IniSlotName &slotName : field.SlotNames) {
            if (names.contains(slotName.Name))
                readAsExpression(field, slotName);
        }
        field.SlotNames = {};
    });
}

QStringList limitLabelsToBitRanges(IniFile &definition)
{
    QStringList notes;
    forEachField(definition, [&](IniField &field) {
        if (field.Type != IniFieldKind::Bits)
            return;
        const std::optional<qint64> capacity = rangeCapacity(field);
        if (!capacity)
            return;
        const qsizetype dropped = dropLabelsBeyond(field, *capacity);
        if (dropped > 0) {
            notes.append(QStringLiteral("INI: %1: bits %2:%3 hold %4 option labels; %5 more dropped")
                             .arg(field.Name)
                             .arg(field.BitStart)
                             .arg(field.BitEnd)
                             .arg(*capacity)
                             .arg(dropped));
        }
    });
    return notes;
}

} // namespace vl::ini
