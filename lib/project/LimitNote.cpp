// What a field's limits or its storage did to the numbers of the last edit,
// told in the words the views use: the field's title, the number asked for,
// the limit that took it and the value kept.

#include "project/ProjectManager.h"

#include "base/NumberText.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace vl::project {
namespace {

// The fields a note of held values names; the rest are counted.
constexpr qsizetype kHeldFieldsNamed = 5;

QString asked(double value)
{
    return QString::fromLatin1(json::formatNumber(value));
}

// A bound or a kept number with the field's digits, or, where those would
// show another number (a storage step finer than the digits) or run past
// fifteen figures, in its shortest form.
QString boundText(double value, int digits)
{
    if (std::fabs(value) >= 1e15)
        return asked(value);
    const QString text = fixedText(value, digits);
    const double shown = text.toDouble();
    if (std::fabs(shown - value) <= 1e-9 * std::max(1.0, std::fabs(value)))
        return text;
    return asked(value);
}

QString boundWords(const LimitedValue &value)
{
    if (value.storage)
        return value.above ? QStringLiteral("above its storage maximum") : QStringLiteral("below its storage minimum");
    return value.above ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum");
}

// The values of one field that one of its limits took, as one clause.
QString clause(const std::vector<const LimitedValue *> &values, int digits)
{
    const LimitedValue &first = *values.front();
    const QString bound = boundWords(first);
    const QString limit = first.storage ? boundText(first.limit, digits) : fixedText(first.limit, digits);
    const QString kept = first.storage ? boundText(first.kept, digits) : fixedText(first.kept, digits);
    const bool sameNumber = std::all_of(values.begin(), values.end(),
                                        [&](const LimitedValue *v) { return v->requested == first.requested; });
    const qsizetype count = qsizetype(values.size());
    if (!sameNumber)
        return QStringLiteral("%1 values are %2 %3; %4 kept").arg(count).arg(bound, limit, kept);
    QString text = QStringLiteral("%1 is %2 %3; %4 kept").arg(asked(first.requested), bound, limit, kept);
    if (count > 1)
        text += QStringLiteral(" in %1 cells").arg(count);
    return text;
}

// Of the elements a shared write reached, those now outside one of the
// field's limits, as one clause: "which now reads 0.06, below its minimum
// 0.60", "which now reads 0.06 in 4 cells, …", "where 3 values now lie
// below its minimum 0.60".
QString reachClause(const QList<double> &values, bool above, double limit, int digits)
{
    const QString bound = above ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum");
    const QString limitText = fixedText(limit, digits);
    const QString first = fixedText(values.front(), digits);
    const bool sameText = std::all_of(values.begin(), values.end(),
                                      [&](double v) { return fixedText(v, digits) == first; });
    if (!sameText)
        return QStringLiteral("where %1 values now lie %2 %3").arg(values.size()).arg(bound, limitText);
    QString text = QStringLiteral("which now reads %1").arg(first);
    if (values.size() > 1)
        text += QStringLiteral(" in %1 cells").arg(values.size());
    return text + QStringLiteral(", %1 %2").arg(bound, limitText);
}

} // namespace

QString ProjectManager::sharedLimitNote()
{
    QStringList sentences;
    for (auto it = lastReached.cbegin(); it != lastReached.cend(); ++it) {
        const ini::IniField *field = findField(it.key()).field;
        if (!field)
            continue;
        const int page = findField(it.key()).page;
        const bool hasLow = field->HasMin || (field->MinExpression && !field->MinExpression->isEmpty());
        const bool hasHigh = field->HasMax || (field->MaxExpression && !field->MaxExpression->isEmpty());
        const double low = hasLow ? minimumOf(*field) : -qInf();
        const double high = hasHigh ? maximumOf(*field) : qInf();
        QList<qint32> indices = it.value().indices.values();
        std::sort(indices.begin(), indices.end());
        QList<double> below;
        QList<double> over;
        for (const qint32 index : std::as_const(indices)) {
            const double v = valueOf(*field, page, index);
            if (std::isfinite(low) && v < low)
                below.append(v);
            else if (std::isfinite(high) && v > high)
                over.append(v);
        }
        if (below.isEmpty() && over.isEmpty())
            continue;
        const int digits = std::clamp(digitsOf(*field), 0, 20);
        QStringList clauses;
        if (!over.isEmpty())
            clauses.append(reachClause(over, true, high, digits));
        if (!below.isEmpty())
            clauses.append(reachClause(below, false, low, digits));
        sentences.append(QStringLiteral("%1 shares its bytes with %2, %3.")
                             .arg(tune::fieldTitle(*definition, it.value().writtenField),
                                  tune::fieldTitle(*definition, it.key()), clauses.join(QStringLiteral("; "))));
    }
    return sentences.join(QLatin1Char(' '));
}

QString ProjectManager::limitNote()
{
    if (!definition)
        return {};
    const QString held = heldValuesNote();
    const QString shared = lastReached.isEmpty() ? QString() : sharedLimitNote();
    if (held.isEmpty() || shared.isEmpty())
        return held + shared;
    return held + QLatin1Char(' ') + shared;
}

QString ProjectManager::heldValuesNote()
{
    if (!definition || lastLimited.empty())
        return {};
    // The held values grouped by field, in the order each was first held,
    // and within a field by what held them: its limits above and below,
    // then its storage above and below. One pass, so an import that held
    // every value of a large file costs what it wrote, and the sentence
    // names at most kHeldFieldsNamed fields.
    using Groups = std::array<std::vector<const LimitedValue *>, 4>;
    QStringList order;
    QHash<QString, Groups> groups;
    for (const LimitedValue &value : lastLimited) {
        auto found = groups.find(value.field);
        if (found == groups.end()) {
            order.append(value.field);
            found = groups.insert(value.field, Groups{});
        }
        (*found)[size_t((value.storage ? 2 : 0) + (value.above ? 0 : 1))].push_back(&value);
    }
    QStringList sentences;
    const qsizetype named = std::min(order.size(), kHeldFieldsNamed);
    for (qsizetype i = 0; i < named; ++i) {
        const QString &name = order.at(i);
        const ini::IniField *field = findField(name).field;
        const int digits = field ? std::clamp(digitsOf(*field), 0, 20) : 0;
        QStringList clauses;
        for (const std::vector<const LimitedValue *> &taken : groups.value(name)) {
            if (!taken.empty())
                clauses.append(clause(taken, digits));
        }
        sentences.append(tune::fieldTitle(*definition, name) + QStringLiteral(": ") + clauses.join(QStringLiteral("; "))
                         + QLatin1Char('.'));
    }
    if (order.size() > named)
        sentences.append(QStringLiteral("%1 more field(s) held the same way.").arg(order.size() - named));
    return sentences.join(QLatin1Char(' '));
}

} // namespace vl::project
