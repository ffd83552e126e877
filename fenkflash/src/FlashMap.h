#pragma once

// Where a write may land in a layout: its sectors folded into disjoint,
// sorted address runs, each either programmable (every sector there is
// erasable and writable) or not, with the reason. The flash plan checks every
// byte of an image and every byte the session will send against it before
// anything is erased. Plain values; any thread.

#include "fenkflash/MemoryLayout.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace fenkflash::detail {

enum class FlashFault : std::uint8_t {
    None,        // erasable and writable
    Gap,         // no sector holds the address
    NotWritable, // a sector there lacks the writable flag
    NotErasable, // a sector there is writable but lacks the erasable flag
};

struct FlashFaultAt {
    std::uint64_t address = 0;
    FlashFault fault = FlashFault::None;
    std::uint64_t end = 0; // where the same fault stops: the next run, or the faulty run's end
};

class FlashMap {
public:
    // Where sectors overlap (a layout may list them so), an address counts as
    // programmable only when every sector holding it is.
    explicit FlashMap(const MemoryLayout &layout);

    // The first address of [begin, end) where a write may not land, and why;
    // none when every address may take one.
    std::optional<FlashFaultAt> firstFault(std::uint64_t begin, std::uint64_t end) const;
    // The stretches of [begin, end) where every address may take a write,
    // in address order, each as long as it goes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> programmable(std::uint64_t begin, std::uint64_t end) const;

private:
    struct Run {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        FlashFault fault = FlashFault::None;
    };
    std::vector<Run> m_runs; // sorted, disjoint; addresses outside every run lie in no sector
};

} // namespace fenkflash::detail
