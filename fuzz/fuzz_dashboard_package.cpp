// Dashboard files of every form: the first byte picks the name the bytes
// are read under (a package, a bare layout JSON file or a legacy dashboard),
// the rest are the file. Reading gives a bundle or throws std::runtime_error.
//
// A package is also read from a file as the import dialog reads it: listed
// with its members set aside as they are checked, then imported from what
// was set aside. That import must give every member with the bytes and the
// digest a plain reading of the file gives, or fail with the same message.

#include "FuzzInput.h"

#include "base/Sha256.h"
#include "dash/DashboardPackage.h"
#include "dash/LayoutJson.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace {

struct Read {
    std::map<QString, QByteArray> members;
    QString error;
};

Read readFile(const QString &path, const vl::dash::PackageReading &how, vl::dash::DashboardBundle *bundle = nullptr)
{
    Read read;
    try {
        vl::dash::DashboardBundle got = vl::dash::readBundle(
            path,
            [&read, &how](const vl::dash::DashboardLayout &, const QString &name, const QByteArray &bytes,
                          const QString &digest) {
                if (how.digests && digest != QString::fromLatin1(vl::Sha256::hexOf(bytes)))
                    std::abort();
                read.members[name] = bytes;
            },
            how);
        if (bundle)
            *bundle = std::move(got);
    } catch (const std::runtime_error &error) {
        read.error = QString::fromUtf8(error.what());
    }
    return read;
}

void compareListedImport(const QByteArray &bytes)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        return;
    const QString path = folder.filePath(QStringLiteral("in.vldash"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return;
    file.close();
    const Read plain = readFile(path, {});
    vl::dash::DashboardBundle listed;
    const Read listing = readFile(path, {.digests = false, .keep = true}, &listed);
    if (!listing.members.empty() || listing.error != plain.error)
        std::abort();
    if (!listing.error.isEmpty())
        return;
    const Read imported = readFile(path, {.checked = listed.checked});
    if (imported.error != plain.error || imported.members != plain.members)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    static const char *const names[] = {"/fuzz/in.vldash", "/fuzz/in.json", "/fuzz/in.dash"};
    const int form = input.byte() % 3;
    const QByteArray bytes = input.rest();
    try {
        const vl::dash::DashboardBundle bundle = vl::dash::readBundleBytes(bytes, QString::fromLatin1(names[form]));
        vl::dash::toJson(bundle.layout);
    } catch (const std::runtime_error &) {
    }
    if (form == 0)
        compareListedImport(bytes);
    return 0;
}
