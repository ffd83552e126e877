// The wizard panel at start: building the 90-node definition and the first
// full render of an opened panel (goal: under 2 ms together).

#include "plugin/Primecal.h"
#include "plugin/WizardPanel.h"

#include <benchmark/benchmark.h>

using namespace vl::primecal;

namespace {

vl_result patchTaken(void *, vl_handle, vl_ui_patch const *, std::uint32_t, std::uint32_t, std::uint32_t,
                     vl_async_options const *)
{
    return VL_OK;
}

void BM_PanelDefinitionAndFirstRender(benchmark::State &state)
{
    Primecal plugin;
    plugin.wizard = std::make_unique<Wizard>(DataSet{});
    plugin.ui.table.patch = &patchTaken;
    plugin.panelHandle.slot = 1;
    for (auto _ : state) {
        PanelBuilder builder;
        buildWizardPanel(*plugin.wizard, builder);
        std::vector<vl_ui_node> const nodes = builder.records();
        vl_ui_panel const panel = panelRecord(builder, nodes);
        benchmark::DoNotOptimize(panel);
        plugin.sentProperties.clear();
        plugin.patchInFlight = false;
        plugin.render();
        benchmark::DoNotOptimize(plugin.pendingPatch);
    }
    state.counters["entries"] = double(plugin.pendingPatch.size());
}
BENCHMARK(BM_PanelDefinitionAndFirstRender)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
