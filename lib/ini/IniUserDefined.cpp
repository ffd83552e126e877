// [UserDefined]: line preparation and dispatch, dialogs and their items.
// Panels, live graphs, help topics, display-only fields and gauges of the
// same section are read in IniUserDefinedPanels.cpp.

#include "ini/IniUserDefinedLine.h"
#include "ini/IniValueSyntax.h"

#include <algorithm>

namespace vl::ini {
namespace {

// Splits off the comment: the first ";" outside double quotes and outside
// braces ends the value. A comment that begins with "+" is a tooltip.
void cutUserDefinedComment(QStringView &value, QString &tooltip)
{
    // Spares a value without a semicolon the walk through its characters.
    if (!value.contains(u';'))
        return;
    const char16_t *const data = value.utf16();
    bool inQuotes = false;
    int depth = 0;
    // In the value "a;b", {x;y} ; +Hint the first semicolon is inside quotes and the second at
    // depth 1, so the third ends the value and the tooltip becomes Hint.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = data[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            // Braces inside quotes are not counted, so a label that contains a lone opening brace
            // does not hide the comment after it.
            if (c == u'{') {
                ++depth;
            } else if (c == u'}') {
                --depth;
            } else if (c == u';' && depth == 0) {
                const QStringView comment = value.mid(i + 1).trimmed();
                if (comment.startsWith(u'+'))
                    tooltip = comment.mid(1).trimmed().toString();
                value = value.left(i).trimmed();
                return;
            }
        }
    }
}

// Fills the line from source, the line as given or its text once its
// macros are expanded; false for a line without "=". Its parts are views
// into source, which outlives the line, so that a value of millions of
// characters is not copied again.
bool prepareLine(QStringView source, IniUserDefinedLine &line)
{
    QStringView key;
    QStringView value;
    if (!splitKeyValue(source, &key, &value))
        return false;
    // The comment has to go before the value is split, or its text would end up among the values.
    cutUserDefinedComment(value, line.tooltip);
    line.key = key;
    line.value = value;
    line.values = splitValueViews(value);
    return true;
}

// Words match by exact case, and a match is returned in lower case, so "indexCard" gives
// "indexcard". readPanel relies on this when it compares the layout with "border".
QString layoutType(QStringView written)
{
    for (const QStringView word : {u"yAxis", u"xAxis", u"border", u"card", u"indexCard"}) {
        if (written == word)
            return word.toString().toLower();
    }
    return QStringLiteral("yAxis");
}

// A letter or underscore of ASCII, then ASCII letters, digits and
// underscores only.
bool isAsciiIdentifier(QStringView text)
{
    const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    if (text.isEmpty() || !letter(text.front().unicode()))
        return false;
    return std::all_of(text.begin() + 1, text.end(), [&](QChar c) {
        return letter(c.unicode()) || (c.unicode() >= u'0' && c.unicode() <= u'9');
    });
}

using Values = std::vector<QStringView>;

// A quoted label directly followed by an identifier ("Label"name) stands
// for the two values label and name.
void separateLabelAndName(Values &values)
{
    // There must be at least one value, since the first is read without a check.
    const QStringView first = values.at(0).trimmed();
    if (!first.startsWith(u'"'))
        return;
    const qsizetype closing = first.indexOf(u'"', 1);
    if (closing < 0)
        return;
    const QStringView rest = first.mid(closing + 1).trimmed();
    // For "Idle"idleRpm the rest is idleRpm and becomes a value of its own. A label alone leaves
    // an empty rest, which is no identifier, so the values stay as they are.
    if (!isAsciiIdentifier(rest))
        return;
    // Both parts are views into the line's text and not into the vector, so they stay valid while
    // the vector is overwritten and grows.
    values[0] = first.left(closing + 1);
    values.insert(values.begin() + 1, rest);
}

// A field name directly followed by its braced condition (name { cond },
// the comma left out) stands for the two values name and condition.
void separateNameAndCondition(Values &values)
{
    if (values.size() < 2)
        return;
    const QStringView second = values.at(1).trimmed();
    const qsizetype brace = second.indexOf(u'{');
    // The brace must come after at least one character: at 0 the value is a condition standing by
    // itself, and at -1 there is none. The value rpm {a > 1} is split into rpm and {a > 1}.
    if (brace <= 0 || !second.endsWith(u'}'))
        return;
    const QStringView name = second.left(brace).trimmed();
    if (!isAsciiIdentifier(name))
        return;
    values[1] = name;
    values.insert(values.begin() + 2, second.mid(brace));
}

// Value n brace-removed into target when it contains "{".
void takeCondition(const IniUserDefinedLine &line, qsizetype n, QString &target)
{
    // A value that is missing or has no opening brace leaves the target untouched.
    if (line.has(n) && line.at(n).contains(u'{'))
        target = removeBraces(line.at(n));
}

void readField(IniDialogItem &item, const IniUserDefinedLine &line)
{
    // A copy, because the two calls below may insert values while the line itself is constant.
    Values values = line.values;
    separateLabelAndName(values);
    separateNameAndCondition(values);
    // A lone quoted value is a plain label. A lone unquoted one names a field that also serves as
    // its own label, so rpm sets both FieldName and Label to rpm.
    if (values.size() == 1) {
        const QStringView only = values.at(0).trimmed();
        if (only.startsWith(u'"') && only.endsWith(u'"')) {
            item.Type = QStringLiteral("Label");
            item.Label = unquote(only);
        } else {
            item.FieldName = only.toString();
            item.Label = item.FieldName;
        }
    } else {
        item.Label = unquoteTrimmed(values.at(0));
        if (isBlankValue(values.at(1)))
            item.Type = QStringLiteral("Label");
        else
            item.FieldName = values.at(1).trimmed().toString();
    }
    // The conditions are read from the repaired copy, because only there does a condition written
    // directly after the field name stand as a value of its own.
    takeItemConditions(item.Condition, item.VisibilityCondition, values);
}

void readPanel(IniDialogItem &item, const IniDialog &dialog, const IniUserDefinedLine &line)
{
    item.Action = line.trimmedAt(1);
    if (!line.has(2))
        return;
    const bool border = dialog.LayoutType == QLatin1StringView("border");
    const QStringView second = line.at(2).trimmed();
    // The position of the first condition, which moves up by one when the placement is left out.
    // Outside a border layout "p, {a}, {b}" has its conditions at 2 and 3, and "p, North, {a}" has
    // its first at 3.
    qsizetype conditions = 3;
    if (!border && second.startsWith(u'{')) {
        conditions = 2;
    } else {
        // In a border layout a word that is no placement falls back to Center; other layouts keep
        // the word as written.
        item.LayoutPlacement = border && !isPlacement(second) ? QStringLiteral("Center") : second.toString();
    }
    takeCondition(line, conditions, item.Condition);
    takeCondition(line, conditions + 1, item.VisibilityCondition);
}

void readChannelSelector(IniDialogItem &item, const IniUserDefinedLine &line)
{
    item.Label = unquoteTrimmed(line.at(1));
    item.OffsetConstant = line.trimmedAt(2);
    item.SizeConstant = line.trimmedAt(3);
    item.CanIdConstant = line.trimmedAt(4);
    takeCondition(line, 5, item.Condition);
    takeCondition(line, 6, item.VisibilityCondition);
    // Without its CAN-id constant the conditions stand one place earlier.
    if (item.CanIdConstant.startsWith(u'{')) {
        // For "L", off, size, {a}, {b} the reads above put {a} into CanIdConstant and {b} into
        // Condition. The overrides then take {a} as the condition and {b} as the visibility
        // condition. The index is 3 because line.values counts from zero, while line.at counts
        // from one.
        bracedValueAt(line.values, 3, &item.ConditionOverride);
        bracedValueAt(line.values, 4, &item.VisibilityConditionOverride);
    }
}

} // namespace

IniDialog *IniParser::currentDialog(IniFile &definition) const
{
    if (!currentDialogName)
        return nullptr;
    IniDialog *dialog = definition.Dialogs.find(*currentDialogName);
    // The name alone does not identify a dialog, since it can be declared again. The sequence
    // number must match too, and otherwise the caller gets null, as it does when no dialog is
    // open.
    return dialog && dialog->Sequence == currentDialogSequence ? dialog : nullptr;
}

void IniParser::parseUserDefinedLine(IniFile &definition, QStringView trimmed)
{
    IniUserDefinedLine line;
    // The expanded text is kept in line.text, and the key and values may be views into it, so it
    // must not change while the line is in use.
    if (!prepareLine(expandedView(trimmed, line.text), line))
        return;
    const QStringView key = line.key;
    const QStringView value = line.value;

    // This stands apart from the chain below, so a text line is recorded here even when its value
    // is braced or a dialog is open, two cases in which TextLines does not receive it.
    if (keyIs(key, u"text") && pendingHelpTopic)
        pendingHelpTopic->AllTextLines.append(unquoteTrimmed(line.value));

    // The order of the tests matters. These four keywords come before the test for a braced value,
    // so they keep their meaning with one, while a later keyword such as field or dialog with a
    // wholly braced value defines an expression instead.
    if (keyIs(key, u"indicatorPanel")) {
        openIndicatorPanel(definition, line);
    } else if (keyIs(key, u"readoutPanel")) {
        openReadoutPanel(definition, line);
    } else if (keyIs(key, u"readout")) {
        parseReadout(definition, line);
    } else if (keyIs(key, u"indicator")) {
        parseIndicator(definition, line);
    } else if (isBraced(value)) {
        // A line whose whole value is one braced expression names that
        // expression, whatever its key.
        const QString expression = stripChars(value, u"{}").trimmed();
        // Nothing is stored for a line without a key or with nothing between its braces. A key
        // used again takes the newer expression.
        if (!line.key.isEmpty() && !expression.isEmpty())
            definition.ExpressionDefinitions.insertOrAssign(line.key.toString(), expression);
    } else if (keyIs(key, u"help")) {
        openHelpTopic(definition, line);
    } else if (keyIs(key, u"text") && pendingHelpTopic && !currentDialogName) {
        pendingHelpTopic->TextLines.append(unquoteTrimmed(line.value));
    } else if (keyIs(key, u"dialog")) {
        openDialog(definition, line);
    } else if (keyIs(key, u"topicHelp")) {
        if (IniDialog *dialog = currentDialog(definition))
            dialog->TopicHelp = unquoteTrimmed(line.value);
    } else if (keyIs(key, u"webHelp")) {
        // A help topic takes the address only while no dialog is open; otherwise it goes to the
        // open dialog, and with neither it is dropped.
        if (pendingHelpTopic && !currentDialogName)
            pendingHelpTopic->WebHelp = unquoteTrimmed(line.value);
        else if (IniDialog *dialog = currentDialog(definition))
            dialog->WebHelp = unquoteTrimmed(line.value);
    } else if (currentDialogName) {
        // While a dialog is open, its displayOnlyField and gauge lines arrive here as items, so
        // the two branches below see such lines only outside a dialog.
        if (IniDialog *dialog = currentDialog(definition))
            parseDialogItem(definition, *dialog, line);
    } else if (keyIs(key, u"displayOnlyField")) {
        definition.DisplayOnlyFields.push_back(
            {unquoteTrimmed(line.at(1)), line.trimmedAt(2), removeBraces(line.at(3))});
    } else if (keyIs(key, u"gauge")) {
        parseGaugeOutsideDialog(definition, line);
    }
}

void IniParser::openDialog(IniFile &definition, const IniUserDefinedLine &line)
{
    // A dialog line ends what was open before it: the pending help topic is stored and both panels
    // are closed before the new dialog becomes the current one.
    storePendingHelpTopic(definition);
    m_currentIndicatorPanel.reset();
    m_currentReadoutPanel.reset();

    IniDialog dialog;
    dialog.Name = line.trimmedAt(1);
    dialog.Label = unquoteTrimmed(line.at(2));
    dialog.LayoutType = layoutType(line.at(3).trimmed());
    // Each dialog line gets a new number, so when a name is declared twice, say as 1 and then 2,
    // currentDialog and parseSettingOption can tell the new dialog from the old one.
    dialog.Sequence = ++m_dialogCounter;
    currentDialogName = dialog.Name;
    currentDialogSequence = dialog.Sequence;
    // A dialog declared again keeps its place and starts afresh.
    IniDialog &slot = definition.Dialogs.findOrInsert(dialog.Name);
    // The assignment replaces the whole earlier dialog, items included. It has to come last, since
    // the name is still needed above for the current dialog and for the lookup.
    slot = std::move(dialog);
}

// Appends the item of one item line to the dialog; a key that is no item
// keyword adds nothing.
void IniParser::parseDialogItem(IniFile &definition, IniDialog &dialog, const IniUserDefinedLine &line)
{
    const QStringView key = line.key;
    // The branches fill this one item and go on to the append at the end. Those that return early
    // add no item: an option belongs to an existing selector, and graph lines are handed to their
    // own methods.
    IniDialogItem item;
    item.Tooltip = line.tooltip;
    if (keyIs(key, u"field")) {
        readField(item, line);
    } else if (keyIs(key, u"commandButton")) {
        item.Type = QStringLiteral("CommandButton");
        // With fewer than two values the button is still added, but without label and action.
        if (line.has(2)) {
            item.Label = unquoteTrimmed(line.at(1));
            item.Action = line.trimmedAt(2);
        }
    } else if (keyIs(key, u"panel")) {
        item.Type = QStringLiteral("Panel");
        readPanel(item, dialog, line);
    } else if (keyIs(key, u"radio")) {
        item.Type = QStringLiteral("Radio");
        // The orientation comes first for a radio item and third for a slider; both are stored in
        // lower case.
        item.Orientation = line.at(1).trimmed().toString().toLower();
        item.Label = unquoteTrimmed(line.at(2));
        item.FieldName = line.trimmedAt(3);
        takeCondition(line, 4, item.Condition);
        takeCondition(line, 5, item.VisibilityCondition);
    } else if (keyIs(key, u"slider")) {
        item.Type = QStringLiteral("Slider");
        item.Label = unquoteTrimmed(line.at(1));
        item.FieldName = line.trimmedAt(2);
        if (line.has(3))
            item.Orientation = line.at(3).trimmed().toString().toLower();
    } else if (keyIs(key, u"array1D")) {
        item.Type = QStringLiteral("Array1D");
        item.Label = unquoteTrimmed(line.at(2));
        item.FieldName = line.trimmedAt(3);
    } else if (keyIs(key, u"settingSelector")) {
        item.Type = QStringLiteral("SettingSelector");
        item.Label = unquoteTrimmed(line.at(1));
        // Taken before the item is appended, so the current size is the index the item is about to
        // get: 3 in a dialog with three items. An index stays good when the vector grows, where a
        // pointer to the item might not.
        m_currentSettingSelector = SettingSelectorRef{dialog.Name, dialog.Sequence, qsizetype(dialog.Items.size())};
    } else if (keyIs(key, u"settingOption")) {
        parseSettingOption(definition, line);
        return;
    } else if (keyIs(key, u"runtimeValue")) {
        item.Type = QStringLiteral("RuntimeValue");
        item.Label = unquoteTrimmed(line.at(1));
        item.FieldName = line.trimmedAt(2);
        takeCondition(line, 3, item.Condition);
        takeCondition(line, 4, item.VisibilityCondition);
    } else if (keyIs(key, u"liveGraph")) {
        parseLiveGraph(definition, dialog, line);
        return;
    } else if (keyIs(key, u"graphLine")) {
        parseGraphLine(definition, line);
        return;
    } else if (keyIs(key, u"gauge")) {
        item.Type = QStringLiteral("Gauge");
        item.Action = line.trimmedAt(1);
        item.Tooltip.clear();
    } else if (keyIs(key, u"displayOnlyField")) {
        item.Type = QStringLiteral("DisplayOnlyField");
        item.Label = unquoteTrimmed(line.at(1));
        item.FieldName = line.trimmedAt(2);
        // The condition is taken with or without braces, unlike in takeCondition, which ignores a
        // value that has none.
        item.Condition = removeBraces(line.at(3));
        item.Tooltip.clear();
        // The field is listed both here and as a dialog item. This copy has to be made before the
        // item is moved into the dialog below.
        definition.DisplayOnlyFields.push_back({item.Label, item.FieldName, item.Condition});
    } else if (keyIs(key, u"logFieldSelector")) {
        item.Type = QStringLiteral("LogFieldSelector");
        item.SelectorName = line.trimmedAt(1);
        item.Label = unquoteTrimmed(line.at(2));
        item.OffsetConstant = line.trimmedAt(3);
        item.LenConstant = line.trimmedAt(4);
        item.MaxBytesExpression = line.trimmedAt(5);
        // Braces are removed only when they enclose the whole expression; one that merely contains
        // a braced part stays as written.
        if (isBraced(item.MaxBytesExpression))
            item.MaxBytesExpression = removeBraces(item.MaxBytesExpression);
    } else if (keyIs(key, u"channelSelector")) {
        item.Type = QStringLiteral("ChannelSelector");
        readChannelSelector(item, line);
    } else if (keyIs(key, u"canDeviceSelector") || keyIs(key, u"canClientIdSelector")) {
        item.Type = keyIs(key, u"canDeviceSelector") ? QStringLiteral("CanDeviceSelector")
                                                  : QStringLiteral("CanClientIdSelector");
        item.Label = unquoteTrimmed(line.at(1));
        item.DeviceCanIdConstant = line.trimmedAt(2);
        // The two selectors share one layout: label, constant, then the two conditions, which are
        // the third and fourth values and so have indexes 2 and 3.
        bracedValueAt(line.values, 2, &item.ConditionOverride);
        bracedValueAt(line.values, 3, &item.VisibilityConditionOverride);
    } else {
        return;
    }
    dialog.Items.push_back(std::move(item));
}

void IniParser::parseSettingOption(IniFile &definition, const IniUserDefinedLine &line)
{
    if (!m_currentSettingSelector)
        return;
    IniDialog *dialog = definition.Dialogs.find(m_currentSettingSelector->dialogName);
    const qsizetype index = m_currentSettingSelector->itemIndex;
    // The selector is found again by name, sequence and index. If its dialog has since been
    // declared anew, the sequence differs and the option is dropped instead of landing on an
    // unrelated item; the range test guards the access below.
    if (!dialog || dialog->Sequence != m_currentSettingSelector->sequence || index < 0
        || index >= qsizetype(dialog->Items.size()))
        return;
    IniDialogSettingOption option;
    option.Label = unquoteTrimmed(line.at(1));
    // Starts at 1 because index 0 is the label. From "Four", cyl=4, cyl the pair cyl=4 is stored
    // as 4, and the last value is skipped for want of an equals sign.
    for (qsizetype i = 1; i < qsizetype(line.values.size()); ++i) {
        const QStringView pair = line.values[size_t(i)].trimmed();
        const qsizetype equals = pair.indexOf(u'=');
        // Zero is rejected along with -1, since a pair that begins with the equals sign has no
        // name to store its number under.
        if (equals <= 0)
            continue;
        double number = 0.0;
        // Text that is no number drops only its own pair. When a name appears twice in one option,
        // the later number counts.
        if (parseDouble(pair.mid(equals + 1), &number))
            option.Values.insertOrAssign(pair.left(equals).trimmed().toString(), number);
    }
    // The option is added even when none of its pairs could be read, so its label is still there
    // to choose.
    dialog->Items[size_t(index)].SettingOptions.push_back(std::move(option));
}

} // namespace vl::ini
