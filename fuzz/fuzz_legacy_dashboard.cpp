// Legacy dashboard files (XML, possibly compressed): the import gives a page
// with notes or throws its runtime error.

#include "FuzzInput.h"

#include "dash/LegacyDashboardImport.h"

#include <QStringList>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    vl::dash::isLegacyDashboard(bytes);
    QStringList notes;
    try {
        vl::dash::importLegacyDashboard(bytes, QStringLiteral("fuzz"), &notes);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
