/* The interface header as a C11 translation unit. */
#include <vl_plugin.h>
