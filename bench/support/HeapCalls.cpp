// The heap calls counted on their way to the C library's allocator; the
// allocator, and what it gives, stay the C library's own.

#include "HeapCalls.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

std::int64_t bench::heapCallsOnThisThread()
{
    return -1;
}

#else

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
}

namespace {

[[gnu::tls_model("initial-exec")]] thread_local std::int64_t t_heapCalls = 0;

} // namespace

extern "C" void *malloc(std::size_t size)
{
    ++t_heapCalls;
    return __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    ++t_heapCalls;
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *pointer, std::size_t size)
{
    ++t_heapCalls;
    return __libc_realloc(pointer, size);
}

std::int64_t bench::heapCallsOnThisThread()
{
    return t_heapCalls;
}

#endif
