// One tune field for the views: its information map (units, digits, limits,
// kind, value and bits options) and the writes of a number, a text and a
// dialog's setting preset.

#include "appcontroller/AppController.h"
#include "viewdata/CheckedFieldEdits.h"

#include "project/HeldNumberText.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The limit is exclusive: 16 options keep the definition's order, 17 are sorted.
constexpr int kSortedOptionThreshold = 16;

QVariantMap optionEntry(int index, const QString &label)
{
    return {{QStringLiteral("index"), index}, {QStringLiteral("label"), label}};
}

// 0 for the words that mean "nothing", 2 for an empty label, 1 otherwise.
int optionRank(const QString &trimmed)
{
    static const QStringList kNothing{QStringLiteral("none"), QStringLiteral("off"), QStringLiteral("disabled"),
                                      QStringLiteral("unused")};
    if (trimmed.isEmpty())
        return 2;
    return kNothing.contains(trimmed.toLower()) ? 0 : 1;
}

// Case-insensitive order in which a run of digits compares by its number,
// so that PA2 comes before PA10.
int naturalCompare(const QString &a, const QString &b)
{
    // Each text has its own position, because equal numbers can differ in length: "07" and "7"
    // take two characters and one. For PA2 and PA10 the letters match, then the run "2" is shorter
    // than "10" and PA2 comes first.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Compare the runs by value: without leading zeros, the longer
            // run is the larger number.
            const QStringView runA = QStringView(a).mid(i, endA - i);
            const QStringView runB = QStringView(b).mid(j, endB - j);
            qsizetype skipA = 0;
            qsizetype skipB = 0;
            // Stops at the last digit, so "000" is reduced to "0" and not to an empty run.
            while (skipA + 1 < runA.size() && runA[skipA] == QLatin1Char('0'))
                ++skipA;
            while (skipB + 1 < runB.size() && runB[skipB] == QLatin1Char('0'))
                ++skipB;
            const QStringView digitsA = runA.mid(skipA);
            const QStringView digitsB = runB.mid(skipB);
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size() ? -1 : 1;
            // With equal lengths and no leading zeros, the order of the characters is the order of
            // the numbers.
            if (const int order = digitsA.compare(digitsB); order != 0)
                return order;
            // The runs are equal in value, so both positions jump past them whole. "PA02" and
            // "PA2" therefore compare as equal.
            i = endA;
            j = endB;
            continue;
        }
        const QChar left = a[i].toCaseFolded();
        const QChar right = b[j].toCaseFolded();
        if (left != right)
            return left < right ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has run out here, and the shorter one comes first: "PA" before "PA1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// Builds either the full list of choices or, for a view that shows only the current setting, a
// single entry without going through the rest.
QVariantList bitsOptions(const vl::ini::IniField &field, int current, bool selectedOnly)
{
    if (selectedOnly) {
        // A value without a label has a negative position and is shown as its number.
        const qsizetype position = field.BitValues.positionOf(current);
        const QString label =
            position >= 0 ? field.BitValues[std::size_t(position)].OptionText : QString::number(current);
        return {optionEntry(current, label)};
    }
    std::vector<vl::ini::IniBitValue> options;
    // Options labelled INVALID are hidden, except the one that is currently set; without it the
    // list would have no entry for the value in the tune.
    for (const vl::ini::IniBitLabel &option : field.BitValues)
        if (option.OptionText != QLatin1String("INVALID") || option.OptionValue == current)
            options.push_back(option.toValue());
    // Only a long list that comes from a macro is sorted; others keep the order of the definition.
    // The count is taken after the INVALID options are gone.
    if (!field.BitValuesMacro.isEmpty() && options.size() > std::size_t(kSortedOptionThreshold)) {
        // Words for "nothing" come first and empty labels last, with natural order in between. The
        // sort is stable, so labels that compare as equal, such as "PA02" and "PA2", keep their
        // order.
        std::stable_sort(options.begin(), options.end(), [&](const auto &a, const auto &b) {
            const QString left = a.OptionText.trimmed();
            const QString right = b.OptionText.trimmed();
            const int rankLeft = optionRank(left);
            const int rankRight = optionRank(right);
            if (rankLeft != rankRight)
                return rankLeft < rankRight;
            return naturalCompare(left, right) < 0;
        });
    }
    QVariantList list;
    for (const vl::ini::IniBitValue &option : options)
        list.append(optionEntry(option.OptionValue, option.OptionText));
    return list;
}

QString failureText(const QString &field, const QString &reason)
{
    return QStringLiteral("Failed to set %1: %2").arg(field, reason);
}

} // namespace

// Gives an empty map without a project, a tune or a matching field. Which further keys are present
// depends on the field's kind and on what could be read, so a caller must be ready for missing
// ones.
QVariantMap AppController::tuneFieldInfo(const QString &fieldName, bool selectedOptionOnly)
{
    if (!m_project.project || !m_project.tune)
        return {};
    const vl::ini::IniField *field = m_project.lookupField(fieldName).field;
    if (!field)
        return {};
    QVariantMap info{{QStringLiteral("name"), fieldName},
                     {QStringLiteral("units"), displayText(field->UnitsExpression.value_or(field->Units))},
                     {QStringLiteral("digits"), m_project.digitsOf(*field)},
                     {QStringLiteral("isBits"), field->Type == vl::ini::IniFieldKind::Bits},
                     {QStringLiteral("isString"), field->Type == vl::ini::IniFieldKind::String}};
    // A limit that gives no number is not shown as one: the field says why.
    const double low = m_project.minimumOf(*field);
    const double high = m_project.maximumOf(*field);
    if (std::isfinite(low))
        info.insert(QStringLiteral("min"), low);
    if (std::isfinite(high))
        info.insert(QStringLiteral("max"), high);
    // Passes on the limits worked out above, and adds the note only when there is something to
    // tell.
    if (const std::optional<QString> note =
            vl::tune::limitsRefusal(*field, *m_project.tune, *m_project.definition, low, high))
        info.insert(QStringLiteral("limitNote"), *note);
    switch (field->Type) {
    case vl::ini::IniFieldKind::Bits: {
        // The tune keeps the value under the definition's spelling.
        const vl::tune::TuneValue *stored = m_project.tune->fields.find(field->Name);
        // A bits field the tune does not hold counts as raw value 0, with an empty displayValue.
        const int current = stored && stored->bitsRawValue ? *stored->bitsRawValue : 0;
        info.insert(QStringLiteral("options"), bitsOptions(*field, current, selectedOptionOnly));
        info.insert(QStringLiteral("value"), current);
        info.insert(QStringLiteral("displayValue"), stored ? stored->enumValue.value_or(QString()) : QString());
        break;
    }
    case vl::ini::IniFieldKind::String:
        // A text that cannot be read only leaves displayValue out; the rest of the map is still
        // returned.
        try {
            info.insert(QStringLiteral("displayValue"), m_project.valueText(fieldName, 0));
        } catch (const std::exception &) {
        }
        break;
    default:
        try {
            const double value = m_project.value(fieldName, 0);
            info.insert(QStringLiteral("value"), value);
            // A number between the field's digits (63.5 in whole degrees)
            // shows as held, as the sentence of a hold tells it.
            info.insert(QStringLiteral("valueDigits"), vl::project::shownDigits(value, m_project.digitsOf(*field)));
        } catch (const std::exception &) {
            // After a failed read the value is 0.0, so the key is present for every numeric field.
            info.insert(QStringLiteral("value"), 0.0);
        }
        break;
    }
    return info;
}

// Writes element 0. A value that is not finite, or a missing project, returns false without a
// message; an unknown field and a failed write are reported in the status line.
bool AppController::setTuneFieldValue(const QString &fieldName, double value)
{
    if (!std::isfinite(value) || !m_project.project)
        return false;
    if (!m_project.lookupField(fieldName).field) {
        setStatusMessage(failureText(fieldName, QStringLiteral("the definition has no such field")));
        return false;
    }
    try {
        m_project.setValue(fieldName, 0, value);
    } catch (const vl::tune::ScaleUnavailable &refusal) {
        // This refusal is shown in its own words, without the "Failed to set" prefix, which is why
        // its clause stands ahead of the general one.
        setStatusMessage(QString::fromUtf8(refusal.what()));
        return false;
    } catch (const std::exception &error) {
        setStatusMessage(failureText(fieldName, QString::fromUtf8(error.what())));
        return false;
    }
    tellHeldValues();
    return true;
}

// A number the limits or the storage held is stored as they hold it, and
// said so.
void AppController::tellHeldValues()
{
    // An empty note leaves the present status message alone.
    if (const QString note = m_project.limitNote(); !note.isEmpty())
        setStatusMessage(note);
}

// The text counterpart of setTuneFieldValue, with the same early checks but no report of held
// values, which concerns numbers.
bool AppController::setTuneFieldString(const QString &fieldName, const QString &value)
{
    if (!m_project.project)
        return false;
    if (!m_project.lookupField(fieldName).field) {
        setStatusMessage(failureText(fieldName, QStringLiteral("the definition has no such field")));
        return false;
    }
    try {
        m_project.setValueText(fieldName, value, 0);
        return true;
    } catch (const std::exception &error) {
        setStatusMessage(failureText(fieldName, QString::fromUtf8(error.what())));
        return false;
    }
}

// Unlike writeCheckedGroup, this goes on after a refused write: the remaining settings are still
// written, and the result is false if one or more failed.
bool AppController::applySettingOption(const QVariantList &sets)
{
    if (!m_project.project)
        return false;
    bool allWritten = true;
    // The group opened here is closed after the loop. Failures of setValue are caught inside the
    // loop, so they cannot skip the closing call.
    m_project.beginEditGroup();
    for (const QVariant &entry : sets) {
        const QVariantMap assignment = entry.toMap();
        const double value = assignment.value(QStringLiteral("value")).toDouble();
        // An entry that is not a finite number is passed over and does not count as a failure.
        if (!std::isfinite(value))
            continue;
        const QString field = assignment.value(QStringLiteral("field")).toString();
        try {
            m_project.setValue(field, 0, value);
        } catch (const vl::tune::ScaleUnavailable &refusal) {
            setStatusMessage(QString::fromUtf8(refusal.what()));
            allWritten = false;
        } catch (const std::exception &error) {
            setStatusMessage(failureText(field, QString::fromUtf8(error.what())));
            allWritten = false;
        }
    }
    m_project.endEditGroup();
    // After a refused write its text stays in view.
    if (allWritten)
        tellHeldValues();
    return allWritten;
}

// For callers that want the refusal in the status line; writeCheckedGroup itself hands the text
// back and leaves it to the caller to show.
bool AppController::applyFieldEditsOrReport(const std::vector<vl::viewdata::FieldEdit> &edits)
{
    if (const QString error = writeCheckedGroup(edits); !error.isEmpty()) {
        setStatusMessage(error);
        return false;
    }
    return true;
}

// Turns an exception from the group write into its text, with the empty text for success. The
// services for the standard screens write their fields through it.
QString AppController::writeCheckedGroup(const std::vector<vl::viewdata::FieldEdit> &edits)
{
    try {
        vl::viewdata::applyFieldEdits(m_project, edits);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    // Reached only when the edits went through, so a note about held values does not follow a
    // refusal.
    tellHeldValues();
    return {};
}
