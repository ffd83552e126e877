// velmora-fake-flash: the whole firmware run against an in-memory bootloader,
// for tests and for trying bundles without hardware.
//
//   velmora-fake-flash [--edit-after-inspection] [--layout TEXT] [--preload FILE]
//                      (--bundle ZIP --board B | IMAGE INI) OUT
//
// Inspects the image with its INI (or unpacks the bundle for the board into
// OUT/bundle), then runs the flash session with a full backup on a simulated
// 1 MiB STM32F4 Internal Flash (or the DfuSe layout TEXT) filled with 0x37,
// or holding FILE's bytes from its start. OUT holds the run's files and
// device.bin, the simulated flash afterwards, on every path. Prints what the
// run left undone by design, one line each; exits 1 with the message on any
// failure.

#include "firmware/FirmwarePackage.h"
#include "firmware/FlashRun.h"

#include <fenkflash/DfuSession.h>
#include <fenkflash/MemoryLayout.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: velmora-fake-flash [--edit-after-inspection] [--layout TEXT] [--preload FILE] "
                         "(--bundle ZIP --board B | IMAGE INI) OUT\n");
    return 2;
}

void writeDevice(const fenkflash::FakeDfuSession &session, const QString &outDir)
{
    QDir().mkpath(outDir);
    QFile file(QDir(outDir).filePath(QStringLiteral("device.bin")));
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char *>(session.memory.data()), qsizetype(session.memory.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool edit = args.removeAll(QStringLiteral("--edit-after-inspection")) > 0;
    QString bundle;
    QString board;
    if (const qsizetype at = args.indexOf(QStringLiteral("--bundle")); at >= 0 && at + 1 < args.size()) {
        bundle = args.takeAt(at + 1);
        args.removeAt(at);
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--board")); at >= 0 && at + 1 < args.size()) {
        board = args.takeAt(at + 1);
        args.removeAt(at);
    }
    QString layoutText = QStringLiteral("@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg");
    if (const qsizetype at = args.indexOf(QStringLiteral("--layout")); at >= 0 && at + 1 < args.size()) {
        layoutText = args.takeAt(at + 1);
        args.removeAt(at);
    }
    QByteArray preload;
    if (const qsizetype at = args.indexOf(QStringLiteral("--preload")); at >= 0 && at + 1 < args.size()) {
        QFile file(args.takeAt(at + 1));
        args.removeAt(at);
        if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
            return usage();
        preload = file.readAll();
    }
    if ((bundle.isEmpty() && args.size() != 3) || (!bundle.isEmpty() && args.size() != 1))
        return usage();
    const QString outDir = args.last();

    fenkflash::MemoryLayout layout;
    try {
        layout = fenkflash::parseDfuSeLayout(layoutText.toStdString());
    } catch (const std::exception &) {
        return usage();
    }
    fenkflash::FakeDfuSession session(layout, {}, 2048);
    if (std::size_t(preload.size()) > session.memory.size())
        return usage();
    std::fill(session.memory.begin(), session.memory.end(), 0x37);
    std::copy(preload.begin(), preload.end(), session.memory.begin());
    try {
        vl::firmware::FlashJob job;
        job.package = bundle.isEmpty()
                          ? vl::firmware::inspectFirmware(args.at(0), args.at(1))
                          : vl::firmware::unpackBundle(bundle, QDir(outDir).filePath(QStringLiteral("bundle")), board);
        if (edit) {
            QFile image(job.package.imagePath);
            if (!image.open(QIODevice::Append) || image.write("\n", 1) != 1)
                throw std::runtime_error("Cannot edit the inspected image.");
        }
        job.outputDir = outDir;
        job.backupFlash = true;
        const vl::firmware::FlashResult result = vl::firmware::runSession(session, job, {});
        writeDevice(session, outDir);
        if (!result.success || !result.error.isEmpty())
            throw std::runtime_error(result.error.toStdString());
        for (const QString &note : result.notes)
            std::printf("%s\n", qPrintable(note));
    } catch (const std::exception &error) {
        writeDevice(session, outDir);
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
