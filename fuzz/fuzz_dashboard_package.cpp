// Dashboard files of every form: the first byte picks the name the bytes
// are read under (a package, a bare layout JSON file or a legacy dashboard),
// the rest are the file. Reading gives a bundle or throws std::runtime_error.

#include "FuzzInput.h"

#include "dash/DashboardPackage.h"
#include "dash/LayoutJson.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    static const char *const names[] = {"/fuzz/in.vldash", "/fuzz/in.json", "/fuzz/in.dash"};
    const char *name = names[input.byte() % 3];
    const QByteArray bytes = input.rest();
    try {
        const vl::dash::DashboardBundle bundle = vl::dash::readBundleBytes(bytes, QString::fromLatin1(name));
        vl::dash::toJson(bundle.layout);
    } catch (const std::runtime_error &) {
    }
    return 0;
}
