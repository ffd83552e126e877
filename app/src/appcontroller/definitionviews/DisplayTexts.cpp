// Definition texts as the views show them: the expansion of braces and
// string calls with a cache that a live tick revalidates by the live values
// each text read, indicator labels and the line records of a live graph.

#include "appcontroller/AppController.h"

#include "viewdata/DisplayText.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Expands definition texts for display and caches each result by its source text, together with
// the live values it read. When the display revision moves on, an entry is kept if those values
// still compare equal, so expansion is repeated only for texts whose inputs changed. Indicator
// labels go through the same cache for their on, off and prefix texts, while the bit label itself
// is looked up anew on each call. The graph line records are built straight from the definition.
constexpr int kGraphLineLimit = 4;

// NaN counts as equal to NaN here; with plain == a text that had read NaN would be expanded again
// at each new revision.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

QString AppController::displayText(const QString &source, int)
{
    const auto cached = m_displayTexts.find(source);
    if (cached != m_displayTexts.end()) {
        if (cached->revision == m_displayRevision)
            return cached->text;
        // An entry that read no live values passes this check at once, so constant text is kept
        // across revisions.
        const bool current = std::all_of(cached->liveInputs.cbegin(), cached->liveInputs.cend(),
                                         [this](const auto &input) { return sameValue(input.second, liveValue(input.first)); });
        if (current) {
            cached->revision = m_displayRevision;
            return cached->text;
        }
    }

    // Taken before the expansion, so an entry is never marked newer than the values it was built
    // from.
    const int revision = m_displayRevision;
    QList<QPair<QString, double>> inputs;
    QList<QPair<QString, double>> *outer = m_liveInputs;
    QString text;
    {
        // Points m_liveInputs at this call's own list and puts the previous pointer back at the
        // end of the block, also when the expansion throws.
        const QScopedValueRollback collector(m_liveInputs, &inputs);
        const DisplayTextContext context(&m_project, [this](const QString &expression) { return displayNumber(expression); });
        text = expandStringCalls(context, source);
    }
    // A text expanded inside another one hands its inputs to the outer list, as the outer text
    // depends on them too.
    if (outer)
        outer->append(inputs);
    m_displayTexts.insert(source, {text, inputs, revision});
    return text;
}

QString AppController::indicatorText(const QVariantMap &widget, int)
{
    const QString onText = widget.value(QStringLiteral("onText")).toString();
    const QString offText = widget.value(QStringLiteral("offText")).toString();
    const QString bitList = widget.value(QStringLiteral("bitStringList")).toString();
    const QString bitChannel = widget.value(QStringLiteral("bitStringChannel")).toString();
    if (!bitList.isEmpty() && !bitChannel.isEmpty() && !onText.contains(QLatin1String("bitStringValue"))) {
        // The range check comes before the cast because converting NaN or an out-of-range double
        // to qint32 is undefined.
        const double value = displayNumber(bitChannel);
        if (!std::isfinite(value) || value < double(std::numeric_limits<qint32>::min())
            || value > double(std::numeric_limits<qint32>::max()))
            return missingValueText();
        const DisplayTextContext context(&m_project, [this](const QString &expression) { return displayNumber(expression); });
        const std::optional<QString> label = context.bitStringLabel(bitList, qint32(value));
        if (!label)
            return missingValueText();
        const QString prefix = displayText(onText);
        if (prefix.isEmpty())
            return *label;
        // "Gear", "Gear:" and "Gear: " with the label "Third" all give "Gear: Third".
        if (prefix.endsWith(QLatin1String(": ")))
            return prefix + *label;
        if (prefix.endsWith(QLatin1Char(':')))
            return prefix + QLatin1Char(' ') + *label;
        return prefix + QLatin1String(": ") + *label;
    }
    const QString channel = widget.value(QStringLiteral("channel")).toString();
    const double level = channel.isEmpty() ? 0.0 : dialogExpression(channel);
    // Without a channel the level is 0 and the off text shows; so it does for NaN, while -1 counts
    // as on.
    const bool on = std::isfinite(level) && std::abs(level) > 0.001;
    return displayText(on ? onText : offText);
}

QVariantList AppController::liveGraphLines(const QStringList &channels) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    QVariantList lines;
    // The limit applies before empty names are skipped, so an empty name among the first four uses
    // up a place.
    for (const QString &channel : channels.mid(0, kGraphLineLimit)) {
        if (channel.isEmpty())
            continue;
        const vl::ini::IniField *output = definition ? definition->OutputChannels.find(channel) : nullptr;
        int digits = 2;
        if (definition) {
            // The first gauge on the channel decides the digits; without one they stay at 2.
            for (const auto &entry : definition->Gauges) {
                if (entry.second.Channel == channel) {
                    digits = std::clamp(int(entry.second.ValueDigits), 0, 8);
                    break;
                }
            }
        }
        lines.append(QVariantMap{{QStringLiteral("channel"), channel},
                                 {QStringLiteral("available"), output != nullptr},
                                 {QStringLiteral("units"), output ? output->Units : QString()},
                                 {QStringLiteral("digits"), digits},
                                 {QStringLiteral("min"), 0},
                                 {QStringLiteral("max"), 100},
                                 {QStringLiteral("autoMin"), true},
                                 {QStringLiteral("autoMax"), true}});
    }
    return lines;
}
