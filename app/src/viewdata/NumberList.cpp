/*
 * Converts both ways entry by entry, so order and length are kept. Each direction reserves the
 * full size first, so the list does not grow again while it is filled.
 */
#include "viewdata/NumberList.h"

namespace vl::viewdata {

QVariantList toVariantList(const std::vector<double> &values)
{
    QVariantList list;
    list.reserve(qsizetype(values.size()));
    for (double value : values)
        list.append(value);
    return list;
}

std::vector<double> toNumbers(const QVariant &list)
{
    const QVariantList entries = list.toList();
    std::vector<double> numbers;
    numbers.reserve(std::size_t(entries.size()));
    for (const QVariant &entry : entries)
        numbers.push_back(entry.toDouble());
    return numbers;
}

} // namespace vl::viewdata
