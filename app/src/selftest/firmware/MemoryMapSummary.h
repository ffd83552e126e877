#pragma once

// The figures the memory-map self-test prints for one block of the
// application controller's memory map: how many bytes entries use, the runs
// of unused bytes by length, the entries nothing refers to and what removing
// them would free, and whether every byte's owner really covers it.

#include <QString>
#include <QVariantMap>

#include <array>

struct MemoryBlockSummary {
    int used = 0;    // bytes below the declared size with an owner
    int unused = 0;  // declared size minus used
    int unreferencedEntries = 0;
    int unreferencedBytes = 0; // what removing those entries would free
    std::array<int, 4> gaps{}; // runs of unused bytes of 1, 2, 3, and 4 or more
    int largestGap = 0;
    QString biggestUnreferenced; // the six largest, "name (bytes)", joined with ", "
    int uncoveredByte = -1;      // first byte whose owner does not cover it; -1 when none
};

// A block map of AppController::memoryMap(): "declaredSize", "fields"
// (entries with "name", "offset", "length", "unreferenced", "freeBytes",
// "bits") and "owner" (per byte the index of its entry, negative when unused).
MemoryBlockSummary summarizeMemoryBlock(const QVariantMap &block);
