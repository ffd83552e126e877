#pragma once

// Bounds that keep a hostile definition from hurting the program. Real
// definitions stay far below every one of them.

#include <QtGlobal>

#include <stdexcept>

namespace vl::ini {

// Largest file (main definition or include) that is read.
inline constexpr qint64 kMaxDefinitionFileBytes = 16LL * 1024 * 1024;
// Most lines one file may hold.
inline constexpr qsizetype kMaxDefinitionFileLines = 1'000'000;
// Total bytes of distinct files one parse reads.
inline constexpr qint64 kMaxBytesPerParse = 64LL * 1024 * 1024;
// Lines one preprocessor pass visits over the main file and all its
// includes (an included file counts each time it is included).
inline constexpr qsizetype kMaxLinesPerPass = 2'000'000;
// Deepest chain of nested #include lines, and the most #include lines that
// one pass follows.
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr int kMaxIncludesPerPass = 10'000;
// Deepest nesting of #if blocks, over the main file and its includes. Each
// line kept is checked against every open block, so the bound also keeps a
// pass linear in the lines.
inline constexpr int kMaxConditionDepth = 256;
// Most conditions that a line left out by the choices in force is kept
// under as another branch's declaration (IniAlternativeField.h); real
// definitions nest two or three. A definition that leaves out a constant or
// PC variable line under more is refused, and each chain of #elif lines
// keeps at most this many, so that a pass stays linear.
inline constexpr int kMaxAlternativeTerms = 32;

// Most setting groups a definition declares, and most options one group
// offers. Real definitions declare one to six groups of at most three
// options (the built-in groups merged in offer up to twelve).
inline constexpr int kMaxSettingGroups = 64;
inline constexpr int kMaxSettingOptions = 64;
// Most constant and PC variable lines that the choices in force leave out:
// the declarations other choices give fields, each kept for them
// (IniAlternativeField.h); a definition that leaves out more is refused.
// A real definition leaves out a few hundred. With kMaxAlternativeTerms a
// hostile file thus keeps at most some 16 MB of them.
inline constexpr qsizetype kMaxLeftOutLines = 16'384;

// Longest text that macro expansion may make of one value, and the total
// growth that expansion may add over a whole parse (in characters). A real
// definition lists the 65,536 values of a 16-bit field through macros: its
// longest value expands to 721,331 characters, and all its values together
// grow by 7.2 million. A definition that passes either bound is refused.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr qsizetype kMaxExpandedValueLength = 4 * 1024 * 1024;
inline constexpr qint64 kMaxExpansionGrowthPerParse = 64LL * 1024 * 1024;
#else
// The fuzz tree meets the same checks far sooner: a fuzzer that copies
// megabytes for every mutation of a doubling chain learns nothing more from
// them and runs a hundred times slower.
inline constexpr qsizetype kMaxExpandedValueLength = 64 * 1024;
inline constexpr qint64 kMaxExpansionGrowthPerParse = 256 * 1024;
#endif

// Largest page, field or output-channel block size a definition may declare;
// a field must also end within the 32-bit range.
inline constexpr qint64 kMaxDeclaredBytes = 16LL * 1024 * 1024;
// Largest page count a definition may declare.
inline constexpr qint32 kMaxPageCount = 65535;

// A definition that passes one of the bounds above as it is parsed; the
// text begins with "INI:". The parse ends and reports it as its read error.
class IniLimitError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace vl::ini
