// MLG logs, format 1 and 2: parse gives a log (perhaps marked truncated) or
// throws its runtime error.

#include "FuzzInput.h"

#include "mlg/MlgFile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const vl::mlg::MlgFile log = vl::mlg::MlgFile::parse(fuzz::bytesOf(data, size));
        log.times();
        log.truncationNote();
        if (!log.records.isEmpty())
            log.records.last();
        if (!log.markers.isEmpty())
            log.markers.last();
    } catch (const std::runtime_error &) {
    }
    return 0;
}
