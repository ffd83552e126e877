// fenkflash-scripted-flash [--fault NAME] [--layout TEXT] [--transfer-size N]
//                          [--preload FILE] [--base HEX] IMAGE TRACE OUT
//
// Programs IMAGE into the scripted bootloader (opened through openDfuSession;
// the F4 layout advertising 2048-byte transfers unless --layout and
// --transfer-size say otherwise) with verify and a backup to OUT.bak, ends the
// trace with the summary or the failure record and writes the bootloader's
// flash to OUT, on every path. The flash starts erased, or holds FILE's bytes
// from its start. A raw image is placed at HEX (0x08000000 unless given).
// On failure it prints the message and exits 1. Faults:
// verify, stall, write-error, gone, short-upload, mass-erase.

#include "Clock.h"
#include "ScriptedBootloader.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Failure.h"
#include "fenkflash/Image.h"
#include "fenkflash/MemoryLayout.h"
#include "fenkflash/ProgramSession.h"
#include "fenkflash/Trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace fenkflash;

namespace {

struct Arguments {
    std::string fault, layout, transferSize, preload, base, image, trace, out;
};

bool parseArguments(int argc, char **argv, Arguments &args)
{
    int i = 1;
    const std::pair<const char *, std::string *> options[] = {{"--fault", &args.fault},
                                                             {"--layout", &args.layout},
                                                             {"--transfer-size", &args.transferSize},
                                                             {"--preload", &args.preload},
                                                             {"--base", &args.base}};
    for (bool found = true; found && i + 1 < argc;) {
        found = false;
        for (const auto &[name, value] : options)
            if (std::strcmp(argv[i], name) == 0) {
                *value = argv[i + 1];
                i += 2;
                found = true;
                break;
            }
    }
    if (argc - i != 3)
        return false;
    args.image = argv[i];
    args.trace = argv[i + 1];
    args.out = argv[i + 2];
    return true;
}

bool applyFault(const std::string &fault, testing::ScriptedFaults &faults)
{
    if (fault.empty())
        return true;
    if (fault == "verify")
        faults.corruptReadBack = true;
    else if (fault == "stall")
        faults.uploadStalls = 1 << 20;
    else if (fault == "write-error")
        faults.writeErrorStatus = true;
    else if (fault == "gone")
        faults.goneAfterRequests = 400;
    else if (fault == "short-upload")
        faults.shortUpload = true;
    else if (fault == "mass-erase")
        faults.massEraseRejected = true;
    else
        return false;
    return true;
}

// The device as the arguments describe it; false when they do not make one.
bool setUpDevice(const Arguments &args, testing::ScriptedBootloader &device)
{
    if (!applyFault(args.fault, device.faults))
        return false;
    if (!args.layout.empty()) {
        try {
            const MemoryLayout layout = parseDfuSeLayout(args.layout);
            std::uint64_t low = UINT64_MAX, end = device.flashBase;
            for (const MemoryRegion &region : layout.regions) {
                low = std::min<std::uint64_t>(low, region.address);
                end = std::max<std::uint64_t>(end, region.end());
            }
            if (low < device.flashBase || end - device.flashBase > 64u * 1024 * 1024)
                return false;
            device.layoutString = args.layout;
            device.flash.assign(static_cast<std::size_t>(end - device.flashBase), 0xFF);
        } catch (const FlashError &) {
            return false;
        }
    }
    if (!args.transferSize.empty()) {
        char *end = nullptr;
        const unsigned long size = std::strtoul(args.transferSize.c_str(), &end, 10);
        if (*end != '\0' || size == 0 || size > 0xFFFF)
            return false;
        device.descriptorTransferSize = static_cast<std::uint16_t>(size);
    }
    if (!args.preload.empty()) {
        std::ifstream in(args.preload, std::ios::binary);
        std::vector<char> bytes(device.flash.size() + 1);
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) && !in.eof())
            return false;
        if (static_cast<std::size_t>(in.gcount()) > device.flash.size())
            return false;
        std::copy_n(bytes.begin(), in.gcount(), device.flash.begin());
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    Arguments args;
    detail::VirtualClock clock;
    auto device = std::make_shared<testing::ScriptedBootloader>(&clock);
    if (!parseArguments(argc, argv, args) || !setUpDevice(args, *device)) {
        std::fprintf(stderr, "usage: fenkflash-scripted-flash [--fault verify|stall|write-error|gone|short-upload|mass-erase] "
                             "[--layout TEXT] [--transfer-size N] [--preload FILE] [--base HEX] IMAGE TRACE OUT\n");
        return 2;
    }
    std::uint32_t baseAddress = 0x08000000;
    if (!args.base.empty()) {
        char *end = nullptr;
        const unsigned long value = std::strtoul(args.base.c_str(), &end, 16);
        if (*end != '\0' || value > 0xFFFFFFFFul) {
            std::fprintf(stderr, "--base takes a hexadecimal address\n");
            return 2;
        }
        baseAddress = static_cast<std::uint32_t>(value);
    }
    detail::ScopedClock virtualTime(clock);
    testing::ScopedScriptedDevice scripted(device);
    if (!startTrace(folderOf(args.trace), args.trace)) {
        std::fprintf(stderr, "%s\n", lastTraceError().c_str());
        return 1;
    }
    std::string stage = stageName(Stage::FindImage);
    try {
        const Image image = loadImage(args.image, baseAddress);
        stage = stageName(Stage::ConnectDfu);
        DfuDevice found;
        found.path = "/dev/bus/usb/001/007";
        found.product = "STM32  BOOTLOADER";
        found.bus = 1;
        found.address = 7;
        std::unique_ptr<DfuSession> session = openDfuSession(found);
        FlashOptions options;
        options.backup = true;
        options.backupPath = args.out + ".bak";
        FlashReport report;
        programSession(*session, image, options, [&](const FlashProgress &p) { stage = stageName(p.stage); }, report);
        session.reset();
        writeFile(args.out, device->flash);
        traceSummary(report.verified ? "SUCCESS" : "NOT_VERIFIED");
        closeTrace();
        return 0;
    } catch (const std::exception &error) {
        traceFailure(stage, error);
        closeTrace();
        std::fprintf(stderr, "%s\n", error.what());
        try {
            writeFile(args.out, device->flash);
        } catch (const FlashError &) {
        }
        return 1;
    }
}
