#pragma once

// The proposal text of a tune change: the change label, then one line per
// cell write ("field<TAB>index<TAB>expected<TAB>value"), at most 64 writes
// and 4096 bytes per text.

#include "plugin/Plan.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::primecal {

inline constexpr std::size_t MaxBatchWrites = 64;

// A number in general notation with 17 significant digits, locale-free.
std::string proposalNumber(double value);

// One proposal text, or nothing with error set to the reason.
std::optional<std::string> encodeProposal(std::string const &label, std::span<PlanCell const> writes,
                                          std::string &error);

// The writes cut into batches of 64 (the last may hold fewer), each encoded;
// empty with error set when one cannot be encoded.
std::vector<std::string> batchProposals(std::string const &label, std::vector<PlanCell> const &writes,
                                        std::string &error);

} // namespace vl::primecal
