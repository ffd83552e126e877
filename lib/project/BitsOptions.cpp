/*
 * Tells whether a number is among the options of a bits field, and words the refusal when it is
 * not. Both answers rest on the same test of a label, so the refusal does not offer a number the
 * check turns down. notAnOptionText() does not check the number again; it expects one that
 * holdsOption() refused.
 */
#include "project/BitsOptions.h"

#include "project/HeldNumberText.h"

#include <cmath>

namespace vl::project {

namespace {

// Blanks around the word are ignored but case counts: " INVALID " names no option, "Invalid" does.
bool namesAnOption(const QString &label)
{
    return label.trimmed() != QLatin1StringView("INVALID");
}

} // namespace

bool holdsOption(const ini::IniField &field, qint32 number)
{
    if (field.BitValues.empty())
        return true;
    const QString *label = field.BitValues.labelOf(number);
    return label && namesAnOption(*label);
}

QString notAnOptionText(const ini::IniField &field, qint32 number, std::optional<double> given)
{
    constexpr qsizetype kNamed = 16;
    QStringList named;
    qsizetype options = 0;
    for (const ini::IniBitLabel label : field.BitValues) {
        // Compares addresses, not texts: only the label labelOf() finds for its number is listed,
        // so a number labelled twice appears once.
        if (!namesAnOption(label.OptionText) || field.BitValues.labelOf(label.OptionValue) != &label.OptionText)
            continue;
        // Counting goes on past 16, so 20 options give 16 names "and 4 more".
        if (++options <= kNamed)
            named.append(QStringLiteral("%1 \"%2\"").arg(label.OptionValue).arg(label.OptionText.trimmed()));
    }
    QString list = named.join(QStringLiteral(", "));
    if (options > kNamed)
        list += QStringLiteral(" and %1 more").arg(options - kNamed);
    QString refused = QString::number(number);
    QString held;
    // Rounded first, so 7.3 written as 7 does not count as held to a bound.
    if (given && std::isfinite(*given) && std::nearbyint(*given) != double(number)) {
        refused = heldNumberText(*given, 0);
        held = QStringLiteral(" (%1 %2, which is none either)")
                   .arg(*given > number ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum"))
                   .arg(number);
    }
    return QStringLiteral("%1 holds only its options, and %2 is none of them%3: %4. Nothing was written.")
        .arg(field.Name, refused, held, list);
}

} // namespace vl::project
