// Table files (XML of one table's axes and values): the reader gives the
// table or nothing with its reason; a table it gives holds the values its
// sizes promise.

#include "FuzzInput.h"

#include "tableops/TableFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const auto table = vl::tableops::readTableXml(fuzz::bytesOf(data, size), &error);
    if (table && (table->grid.rows < 1 || table->grid.cols < 1
                  || table->grid.values.size() != std::size_t(table->grid.rows) * std::size_t(table->grid.cols)))
        std::abort();
    return 0;
}
