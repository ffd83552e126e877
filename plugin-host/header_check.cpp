// The interface header as a C++ translation unit.
#include <vl_plugin.h>
