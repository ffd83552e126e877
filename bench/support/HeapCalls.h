#pragma once

// The calls a thread makes to the heap (malloc, calloc, realloc), counted
// in the benchmark programs that link HeapCalls.cpp: every allocation of
// the program's code and of the libraries it uses goes through them.

#include <cstdint>

namespace bench {

// The heap calls this thread made so far; -1 where they are not counted
// (a sanitizer's build keeps the heap calls to itself).
std::int64_t heapCallsOnThisThread();

} // namespace bench
