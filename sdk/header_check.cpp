// The interface header as a C++ translation unit.
#include <velmora/plugin.h>
