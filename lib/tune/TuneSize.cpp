#include "tune/TuneSize.h"

#include "tune/TuneCodec.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace vl::tune {

qint64 tuneValueCount(const ini::IniFile &definition)
{
    QHash<QString, qint64> values;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            // A shape past 32 bits counts past the bound, as it could never be read.
            const qint64 count = field.Shape.empty() ? 1 : arrayElementCount(field).value_or(kMaxTuneValues + 1);
            qint64 &held = values[field.Name];
            held = std::max(held, count);
        }
    }
    qint64 total = 0;
    for (const qint64 count : std::as_const(values)) {
        total += count;
        if (total > kMaxTuneValues)
            break;
    }
    return total;
}

void checkTuneSize(const ini::IniFile &definition)
{
    const qint64 count = tuneValueCount(definition);
    if (count > kMaxTuneValues)
        throw std::runtime_error(QStringLiteral("Tune: the definition's fields hold more than %1 values, more than a "
                                                "tune file can be read back with.")
                                     .arg(kMaxTuneValues)
                                     .toStdString());
}

} // namespace vl::tune
