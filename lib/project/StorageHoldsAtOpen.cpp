// The values of an opened tune document that their storage cannot hold (a
// file written by hand, or by another program): each is held as the storage
// holds it at once, so that what reaches the ECU is the number the project
// shows, and the open tells it in the words of every other storage hold.

#include "project/ProjectManager.h"

#include "tune/ScaleReaders.h"
#include "tune/TuneCodec.h"

#include <QHash>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vl::project {
namespace {

// The holds of this open replace those the file kept for the same elements,
// each element once, where it was held last: one pass over the holds.
void keepHeld(tune::Tune &tune, const std::vector<tune::HeldAtOpen> &held)
{
    if (held.empty())
        return;
    QHash<std::pair<QString, qint32>, size_t> last;
    last.reserve(qsizetype(held.size()));
    for (size_t i = 0; i < held.size(); ++i)
        last.insert({held[i].field, held[i].index}, i);
    tune.heldAtOpen.removeIf([&](const tune::HeldAtOpen &entry) { return last.contains({entry.field, entry.index}); });
    for (size_t i = 0; i < held.size(); ++i) {
        if (last.value({held[i].field, held[i].index}) == i)
            tune.heldAtOpen.append(held[i]);
    }
}

} // namespace

QString ProjectManager::holdStoredValues()
{
    if (!hasProject())
        return {};
    lastLimited.clear();
    lastReached.clear();
    lastChanged.clear();
    std::vector<tune::HeldAtOpen> held;
    for (const auto &[number, page] : definition->Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable || field.Type == ini::IniFieldKind::String)
                continue;
            tune::TuneValue *entry = tune->fields.find(field.Name);
            if (!entry || tune::scaleRefusal(field, *tune, *definition))
                continue;
            // The earlier build read an infinity its bytes hold as the
            // largest double of its sign; over page bytes that hold that
            // infinity, the number is the infinity, as it reads now.
            std::optional<tune::TuneValue> fromBytes;
            const int pageNumber = number;
            const auto infinityHeld = [&](qint32 index, double value) -> std::optional<double> {
                const auto image = tune->pages ? tune->pages->constFind(pageNumber) : tune::PageImages::const_iterator();
                if (std::fabs(value) != std::numeric_limits<double>::max() || !tune->pages
                    || image == tune->pages->constEnd())
                    return std::nullopt;
                if (!fromBytes) {
                    const auto [scale, translate] = codec.scalingOf(field, *tune, *definition);
                    fromBytes = codec.decodeFieldValue(*image, field, tune::isBigEndian(*definition), scale, translate);
                }
                if (!fromBytes)
                    return std::nullopt;
                const double read = fromBytes->arrayValues ? fromBytes->arrayValues->value(index)
                                                           : fromBytes->scalarValue.value_or(0.0);
                if (!std::isinf(read) || std::signbit(read) != std::signbit(value))
                    return std::nullopt;
                return read;
            };
            const auto hold = [&](qint32 index, double &value) {
                if (const std::optional<double> infinity = infinityHeld(index, value)) {
                    value = *infinity;
                    return;
                }
                if (!std::isfinite(value))
                    return;
                const tune::StoredNumber stored = storedNumber(field, value);
                if (!stored.held)
                    return;
                lastLimited.push_back(
                    LimitedValue{field.Name, index, value, stored.held->bound, stored.held->above, stored.value, true});
                // Nobody chose the held number: a burn does not write it unasked.
                held.push_back({field.Name, index, value, stored.value});
                value = stored.value;
            };
            if (field.Type == ini::IniFieldKind::Array && entry->arrayValues) {
                for (qsizetype i = 0; i < entry->arrayValues->size(); ++i)
                    hold(qint32(i), (*entry->arrayValues)[i]);
            } else if (field.Type == ini::IniFieldKind::Scalar && entry->scalarValue) {
                hold(0, *entry->scalarValue);
            } else if (field.Type == ini::IniFieldKind::Bits && entry->bitsRawValue) {
                double raw = *entry->bitsRawValue;
                hold(0, raw);
                entry->bitsRawValue = int(raw);
            }
        }
    }
    keepHeld(*tune, held);
    if (lastLimited.empty())
        return {};
    pageImagesStale = true;
    const QString note = heldValuesNote();
    lastLimited.clear();
    return note;
}

} // namespace vl::project
