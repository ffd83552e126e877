// The sanitizer settings every fuzz target starts with; ASAN_OPTIONS in the
// environment still takes precedence.
//
// A freed block is held back (poisoned, so that a late use of it is caught)
// until the held blocks pass the quarantine size. The default of 256 MB
// makes every input allocate fresh, unmapped memory again: the targets that
// build XML readers or long strings per input then spend most of their time
// in page faults and fills and run at 50-150 inputs per second. 16 MB still
// holds back everything one input frees (inputs are at most 64 KB) and lets
// them run at thousands per second.

extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
