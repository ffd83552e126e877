/*
 * Builds the sorted runs by sweeping over sector starts and ends while counting the sectors, and
 * the faulty ones among them, that cover the current address. The constructor does all the
 * folding; the two queries only read the runs and depend on their being sorted, disjoint and
 * joined where they touch.
 */
#include "FlashMap.h"

#include <algorithm>

namespace fenkflash::detail {

namespace {

// A sector's start or end, with what it adds to (or takes from) the counts
// of the sectors holding the addresses from here on.
struct Edge {
    std::uint64_t address = 0;
    int sectors = 0;
    int unwritable = 0;
    int unerasable = 0;
};

// With several faults at one address a missing write flag outranks a missing erase flag, so
// NotErasable implies that the sectors there are writable.
FlashFault faultOf(int sectors, int unwritable, int unerasable)
{
    if (sectors == 0)
        return FlashFault::Gap;
    if (unwritable > 0)
        return FlashFault::NotWritable;
    if (unerasable > 0)
        return FlashFault::NotErasable;
    return FlashFault::None;
}

} // namespace

FlashMap::FlashMap(const MemoryLayout &layout)
{
    std::vector<Edge> edges;
    for (const MemoryRegion &region : layout.regions)
        for (const FlashSector &sector : region.sectors) {
            const int w = (sector.flags & SectorWritable) ? 0 : 1;
            const int e = (sector.flags & SectorErasable) ? 0 : 1;
            edges.push_back({sector.address, 1, w, e});
            edges.push_back({static_cast<std::uint64_t>(sector.address) + sector.size, -1, -w, -e});
        }
    // The order of edges sharing an address does not matter, because the sweep applies them all
    // before it looks at the counts.
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.address < b.address; });
    int sectors = 0, unwritable = 0, unerasable = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint64_t at = edges[i].address;
        // Where one sector ends at 0x4000 and the next starts there, -1 and +1 cancel and no false
        // gap appears. An empty sector cancels itself the same way.
        for (; i < edges.size() && edges[i].address == at; ++i) {
            sectors += edges[i].sectors;
            unwritable += edges[i].unwritable;
            unerasable += edges[i].unerasable;
        }
        if (i == edges.size())
            break;
        const FlashFault fault = faultOf(sectors, unwritable, unerasable);
        // Gaps are not stored; firstFault recognises them by the space between runs.
        if (fault == FlashFault::Gap)
            continue;
        const std::uint64_t next = edges[i].address;
        if (!m_runs.empty() && m_runs.back().end == at && m_runs.back().fault == fault)
            m_runs.back().end = next;
        else
            m_runs.push_back({at, next, fault});
    }
}

std::optional<FlashFaultAt> FlashMap::firstFault(std::uint64_t begin, std::uint64_t end) const
{
    // Finds the first run that ends after begin, which either holds begin or lies beyond it.
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), begin,
                                [](std::uint64_t address, const Run &r) { return address < r.end; });
    for (std::uint64_t at = begin; at < end; ++run) {
        if (run == m_runs.end())
            return FlashFaultAt{at, FlashFault::Gap, UINT64_MAX};
        // With runs 0x100-0x200 and 0x300-0x400, both programmable, a query from 0x180 to 0x380
        // moves on to 0x200 and reports a gap ending at 0x300. The reported end may lie past the
        // queried range.
        if (run->begin > at)
            return FlashFaultAt{at, FlashFault::Gap, run->begin};
        if (run->fault != FlashFault::None)
            return FlashFaultAt{at, run->fault, run->end};
        at = run->end;
    }
    return std::nullopt;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> FlashMap::programmable(std::uint64_t begin, std::uint64_t end) const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;
    for (const Run &run : m_runs) {
        const std::uint64_t from = std::max(begin, run.begin), to = std::min(end, run.end);
        // Runs outside the range end up with from at or above to and are dropped, as is everything
        // for an empty range.
        if (run.fault == FlashFault::None && from < to)
            stretches.push_back({from, to});
    }
    return stretches;
}

} // namespace fenkflash::detail
