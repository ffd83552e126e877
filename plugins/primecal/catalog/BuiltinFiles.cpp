/*
 * Copies the embedded texts into a map on the first call; later calls return the same map.
 */
#include "catalog/BuiltinFiles.h"

namespace vl::primecal {

FileMap const &builtinFiles()
{
    static FileMap const files = [] {
        FileMap map;
        for (auto const &[name, text] : detail::embeddedFiles())
            map.emplace(name, std::string(text));
        return map;
    }();
    return files;
}

} // namespace vl::primecal
