/*
 * Wraps calls across the C interface: results become readable names in the host's log, and a C
 * reply becomes a value that owns its strings. A step's code goes through check, which logs a
 * failure and hands the code back for the caller to act on.
 */
#include "plugin/HostClient.h"

#include <array>

namespace vl::sdk {

char const *resultName(int code)
{
    // The position in this array is the numeric code, so the order must follow the codes.
    static constexpr std::array<char const *, 16> names = {
        "VL_OK", "VL_ERROR_ARGUMENT", "VL_ERROR_ABI", "VL_ERROR_CAPABILITY", "VL_ERROR_LIMIT",
        "VL_ERROR_STATE", "VL_ERROR_CALLBACK", "VL_ERROR_UNSUPPORTED", "VL_ERROR_STALE",
        "VL_ERROR_CANCELLED", "VL_ERROR_TIMEOUT", "VL_ERROR_PROTOCOL", "VL_ERROR_CONFLICT",
        "VL_ERROR_NOT_FOUND", "VL_ERROR_IO", "VL_ERROR_BUSY"};
    if (code < 0 || code >= int(names.size()))
        return "VL_ERROR_UNKNOWN";
    return names[std::size_t(code)];
}

void Context::log(int level, std::string_view text) const
{
    // Without a table or a log entry the text is dropped. The length is passed along because a
    // string_view need not end in a zero byte.
    if (m_api && m_api->log)
        m_api->log(m_api->context, level, text.data(), clampedLength(text));
}

int Context::check(int code, std::string_view step) const
{
    // Code 4 from a step "define" is logged as "define returned VL_ERROR_LIMIT (4)".
    if (code != VL_OK)
        log(3, std::string(step) + " returned " + resultName(code) + " (" + std::to_string(code) + ")");
    return code;
}

Reply convertReply(vl_read_reply const &reply)
{
    Reply out;
    out.code = reply.code;
    out.generation = reply.generation;
    out.handle = reply.handle;
    out.total = reply.total;
    out.offset = reply.offset;
    out.schema = reply.schema;
    out.flags = reply.flags;
    out.event = reply.event;
    out.text = textOf(reply.text, reply.text_len);
    // A null array leaves the list empty, whatever item_count says.
    if (!reply.items)
        return out;
    out.items.reserve(reply.item_count);
    for (std::uint32_t i = 0; i < reply.item_count; ++i) {
        vl_read_item const &item = reply.items[i];
        // The values are given by position and must stay in the order of ReplyItem's members.
        out.items.push_back({textOf(item.id, item.id_len), textOf(item.label, item.label_len),
                             textOf(item.units, item.units_len), item.value, item.timestamp, item.sequence,
                             item.flags});
    }
    return out;
}

} // namespace vl::sdk
