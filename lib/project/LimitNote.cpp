// What a field's limits did to the numbers of the last edit, told in the
// words the views use: the field's title, the number asked for, the limit
// that took it and the value kept.

#include "project/ProjectManager.h"

#include "base/NumberText.h"

#include <algorithm>

namespace vl::project {
namespace {

QString asked(double value)
{
    return QString::fromLatin1(json::formatNumber(value));
}

// The values of one field that one of its limits took, as one clause.
QString clause(const std::vector<const LimitedValue *> &values, int digits)
{
    const LimitedValue &first = *values.front();
    const QString bound = first.above ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum");
    const QString limit = fixedText(first.limit, digits);
    const QString kept = fixedText(first.kept, digits);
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

} // namespace

QString ProjectManager::limitNote()
{
    if (!definition || lastLimited.empty())
        return {};
    QStringList fields;
    for (const LimitedValue &value : lastLimited) {
        if (!fields.contains(value.field))
            fields.append(value.field);
    }
    QStringList sentences;
    for (const QString &name : std::as_const(fields)) {
        const ini::IniField *field = findField(name).field;
        const int digits = field ? std::clamp(digitsOf(*field), 0, 20) : 0;
        QStringList clauses;
        for (const bool above : {true, false}) {
            std::vector<const LimitedValue *> taken;
            for (const LimitedValue &value : lastLimited) {
                if (value.field == name && value.above == above)
                    taken.push_back(&value);
            }
            if (!taken.empty())
                clauses.append(clause(taken, digits));
        }
        sentences.append(tune::fieldTitle(*definition, name) + QStringLiteral(": ") + clauses.join(QStringLiteral("; "))
                         + QLatin1Char('.'));
    }
    return sentences.join(QLatin1Char(' '));
}

} // namespace vl::project
