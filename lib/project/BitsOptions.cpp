#include "project/BitsOptions.h"

namespace vl::project {

namespace {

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

QString notAnOptionText(const ini::IniField &field, qint32 number)
{
    constexpr qsizetype kNamed = 16;
    QStringList named;
    qsizetype options = 0;
    for (const ini::IniBitLabel label : field.BitValues) {
        if (!namesAnOption(label.OptionText) || field.BitValues.labelOf(label.OptionValue) != &label.OptionText)
            continue;
        if (++options <= kNamed)
            named.append(QStringLiteral("%1 \"%2\"").arg(label.OptionValue).arg(label.OptionText.trimmed()));
    }
    QString list = named.join(QStringLiteral(", "));
    if (options > kNamed)
        list += QStringLiteral(" and %1 more").arg(options - kNamed);
    return QStringLiteral("%1 holds only its options, and %2 is none of them: %3. Nothing was written.")
        .arg(field.Name)
        .arg(number)
        .arg(list);
}

} // namespace vl::project
