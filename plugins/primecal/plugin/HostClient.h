#pragma once

// The thin layer between the plug-in and the worker's C tables: the host
// context with its step check, the result names, the read-service table and
// the reply value that handlers receive instead of the C record.
//
// Everything here runs on the worker's dispatcher thread.

#include <velmora/plugin.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl::sdk {

using Reads = vl_read_service;

// The most bytes a length field carries: one more than the host takes, so an
// over-long text is refused instead of arriving cut.
inline constexpr std::uint64_t MaxTextLength = 4097;

inline std::uint32_t clampedLength(std::string_view text)
{
    return std::uint32_t(text.size() < MaxTextLength ? text.size() : MaxTextLength);
}

char const *resultName(int code);

class Context
{
public:
    Context() = default;
    explicit Context(vl_host_api const *api) : m_api(api) {}

    vl_host_api const *api() const { return m_api; }

    // Hands a text to the host's log; the result is ignored.
    void log(int level, std::string_view text) const;

    // Returns code; a failure is logged first as "<step> returned <name> (<code>)".
    int check(int code, std::string_view step) const;

private:
    vl_host_api const *m_api = nullptr;
};

struct ReplyItem
{
    std::string id;
    std::string label;
    std::string units;
    double value = 0;
    double timestamp = 0;
    std::uint64_t sequence = 0;
    std::uint32_t flags = 0;
};

struct Reply
{
    int code = VL_OK;
    std::uint64_t generation = 0;
    vl_handle handle{};
    std::uint32_t total = 0;
    std::uint32_t offset = 0;
    std::uint32_t schema = 0;
    std::uint32_t flags = 0;
    std::uint32_t event = 0;
    std::string text;
    std::vector<ReplyItem> items;
};

Reply convertReply(vl_read_reply const &reply);

inline std::string textOf(char const *data, std::uint64_t length)
{
    return data ? std::string(data, std::size_t(length)) : std::string();
}

} // namespace vl::sdk
