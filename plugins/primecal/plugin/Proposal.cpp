/*
 * Turns planned cell changes into the text form in which they are proposed to the tune: the label
 * on the first line, then one line per cell with field, index, old value and new value separated
 * by tabs. batchProposals cuts the list into runs of at most MaxBatchWrites and has encodeProposal
 * check and write each one. Failures come back as an empty result with the reason in error, and
 * one bad cell rejects the whole list.
 */
#include "plugin/Proposal.h"

#include <charconv>
#include <cmath>

namespace vl::primecal {

namespace {

constexpr std::size_t MaxLabel = 128;
constexpr std::size_t MaxText = 4096;

// The length 4 is needed because the set begins with a zero byte; without it the string would end
// there and nothing would be found. Such a character in a label or field name would break the line
// layout.
bool hasLineBreaker(std::string const &text) { return text.find_first_of(std::string("\0\t\n\r", 4)) != std::string::npos; }

bool appendNumber(std::string &text, double value, std::string &error)
{
    if (!std::isfinite(value)) {
        error = "Non-finite change";
        return false;
    }
    char buffer[64];
    // 17 significant digits let a double be read back unchanged: 0.1 becomes 0.10000000000000001.
    // to_chars also ignores the locale, so the decimal sign is a point.
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    if (result.ec != std::errc()) {
        error = "Invalid number";
        return false;
    }
    text.append(buffer, result.ptr);
    return true;
}

} // namespace

// Gives an empty text for a value that is not finite, and drops the reason.
std::string proposalNumber(double value)
{
    std::string text;
    std::string error;
    appendNumber(text, value, error);
    return text;
}

std::optional<std::string> encodeProposal(std::string const &label, std::span<PlanCell const> writes,
                                          std::string &error)
{
    if (label.empty() || label.size() > MaxLabel || hasLineBreaker(label) || writes.empty()
        || writes.size() > MaxBatchWrites) {
        error = "Invalid proposal";
        return std::nullopt;
    }
    std::string text = label;
    for (PlanCell const &write : writes) {
        if (write.field.empty() || hasLineBreaker(write.field) || write.index < 0) {
            error = "Invalid field";
            return std::nullopt;
        }
        std::string line = "\n" + write.field + "\t" + std::to_string(write.index) + "\t";
        std::string value;
        // The old value is appended to the line first and the new one after it: field "f", index
        // 3, from 1 to 2, reads f, 3, 1, 2.
        if (!appendNumber(value, write.after, error) || !appendNumber(line, write.before, error))
            return std::nullopt;
        text += line + "\t" + value;
    }
    if (text.size() > MaxText) {
        error = "Proposal exceeds string limit";
        return std::nullopt;
    }
    return text;
}

std::vector<std::string> batchProposals(std::string const &label, std::vector<PlanCell> const &writes,
                                        std::string &error)
{
    std::vector<std::string> batches;
    std::span<PlanCell const> const all(writes);
    for (std::size_t start = 0; start < all.size(); start += MaxBatchWrites) {
        std::size_t const count = std::min(MaxBatchWrites, all.size() - start);
        // Each batch is encoded as it grows, so a failure names the first
        // write that breaks it.
        std::optional<std::string> text;
        for (std::size_t n = 1; n <= count; ++n) {
            text = encodeProposal(label, all.subspan(start, n), error);
            // Batches finished earlier are dropped too, so a caller cannot send part of a change.
            if (!text)
                return {};
        }
        batches.push_back(std::move(*text));
    }
    return batches;
}

} // namespace vl::primecal
