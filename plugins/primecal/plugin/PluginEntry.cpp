// The exported entry of primecal.so and the instance's start, stop and
// event callbacks.

#include "plugin/Primecal.h"

#include <cstring>
#include <exception>

namespace vl::primecal {

namespace {

// Bits beyond the required mask do no harm: 0x7FF passes, while 0x70F lacks 0x80 and fails.
bool grantsAll(vl_capability granted) { return (granted & RequiredCapabilities) == RequiredCapabilities; }

} // namespace

int checkHostInfo(std::uint32_t abiVersion, vl_capability granted)
{
    // Only the high 16 bits are compared, so hosts at 0x10000 and 0x10001 are treated alike here.
    if ((abiVersion >> 16) != VL_ABI_MAJOR)
        return VL_ERROR_ABI;
    return grantsAll(granted) ? VL_OK : VL_ERROR_CAPABILITY;
}

int Primecal::start(vl_host_api const *api, void **instance)
{
    if (!instance)
        return VL_ERROR_ARGUMENT;
    *instance = nullptr;
    // The size is tested before log is read, so a shorter struct is never read past its end.
    if (!api || api->struct_size < 32 || !api->log)
        return VL_ERROR_ARGUMENT;
    if (int const code = checkHostInfo(api->abi_version, api->capabilities); code != VL_OK)
        return code;
    try {
        auto plugin = std::make_unique<Primecal>();
        // The event handlers use wizard without a null check, so it has to exist before connect
        // gives the host a way to call in.
        plugin->wizard = std::make_unique<Wizard>(plugin->loadData());
        int const code = plugin->connect(api);
        // The unique_ptr frees the half-started instance on this return, and *instance stays null.
        if (code != VL_OK)
            return code;
        *instance = plugin.release();
        return VL_OK;
    } catch (...) {
        return VL_ERROR_CALLBACK;
    }
}

int Primecal::stop(void *instance)
{
    if (!instance)
        return VL_ERROR_ARGUMENT;
    auto *plugin = static_cast<Primecal *>(instance);
    // Set before the delete so that a callback running during destruction returns early:
    // onUiEvent, handleReply and retryDone all test it.
    plugin->stopping = true;
    delete plugin;
    return VL_OK;
}

int Primecal::onEvent(void *instance, vl_event const *event)
{
    // The u32 length at offset 32 and the reserved word after it are the
    // two halves of text_len: a length above 4096 covers both checks.
    if (!instance || !event || event->struct_size < 40 || event->text_len > 4096)
        return VL_ERROR_ARGUMENT;
    // A null text is accepted when its length is 0.
    if (event->text_len > 0 && !event->text)
        return VL_ERROR_ARGUMENT;
    return VL_OK;
}

} // namespace vl::primecal

extern "C" VL_PLUGIN_EXPORT vl_result vl_plugin_query(vl_host_info const *host, vl_plugin_table *table)
{
    using namespace vl::primecal;
    if (!host || !table || host->struct_size < 16 || table->struct_size < 56)
        return VL_ERROR_ARGUMENT;
    if (int const code = checkHostInfo(host->abi_version, host->capabilities); code != VL_OK)
        return code;
    table->struct_size = 56;
    // The lower of the two versions is reported: a 0x10000 host gets 0x10000, a 0x10005 host gets
    // 0x10001.
    table->abi_version = host->abi_version < 0x10001u ? host->abi_version : 0x10001u;
    table->capabilities = RequiredCapabilities;
    table->id = PluginId;
    table->id_len = std::strlen(PluginId);
    table->start = &Primecal::start;
    table->stop = &Primecal::stop;
    table->on_event = &Primecal::onEvent;
    return VL_OK;
}
