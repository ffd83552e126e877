// primecal.so is the primecal library linked whole; its exports are chosen
// by primecal.exports (vl_plugin_query and the vl::primecal interface).

#include <velmora/plugin.h>

static_assert(sizeof(vl_plugin_table) == 56, "the plug-in table the worker fills");
