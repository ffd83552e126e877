/* The framework's header is plain C: this file only has to compile as C. */
#include "updatefw/Velopack.h"

size_t velopack_header_compiles_as_c(void);

size_t velopack_header_compiles_as_c(void)
{
    vpkc_update_info_t info = {0};
    return sizeof info + sizeof(vpkc_asset_t);
}
