// fenkflash-scripted-flash [--fault NAME] IMAGE TRACE OUT
//
// Programs IMAGE into the scripted bootloader (F4 layout, opened through
// openDfuSession) with verify and a backup to OUT.bak, ends the trace with the
// summary or the failure record and writes the bootloader's flash to OUT. On
// failure it prints the message and exits 1. Faults: verify, stall, write-error,
// gone, short-upload, mass-erase.

#include "Clock.h"
#include "ScriptedBootloader.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Failure.h"
#include "fenkflash/Image.h"
#include "fenkflash/ProgramSession.h"
#include "fenkflash/Trace.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace fenkflash;

namespace {

struct Arguments {
    std::string fault, image, trace, out;
};

bool parseArguments(int argc, char **argv, Arguments &args)
{
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--fault") == 0) {
        args.fault = argv[i + 1];
        i += 2;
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
    if (!parseArguments(argc, argv, args) || !applyFault(args.fault, device->faults)) {
        std::fprintf(stderr, "usage: fenkflash-scripted-flash [--fault verify|stall|write-error|gone|short-upload|mass-erase] "
                             "IMAGE TRACE OUT\n");
        return 2;
    }
    detail::ScopedClock virtualTime(clock);
    testing::ScopedScriptedDevice scripted(device);
    if (!startTrace(folderOf(args.trace), args.trace)) {
        std::fprintf(stderr, "%s\n", lastTraceError().c_str());
        return 1;
    }
    std::string stage = stageName(Stage::FindImage);
    try {
        const Image image = loadImage(args.image, 0x08000000);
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
        return 1;
    }
}
