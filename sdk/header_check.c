/* The interface header as a C11 translation unit. */
#include <velmora/plugin.h>
