/*
 * Runs a whole flash: it picks and loads the image, brings the ECU into DFU, programs it, then
 * waits for it to come back. The image is loaded and checked before the device is touched, so a
 * bad file stops the run early. Errors up to the end of programming leave as exceptions, while an
 * ECU that stays silent or a ts_shim that fails to start with a FlashError only yields a progress
 * note. The steps fill one shared report along the way.
 */
#include "fenkflash/FlashRun.h"

#include "fenkflash/DfuDevice.h"
#include "fenkflash/EnterDfu.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Image.h"
#include "fenkflash/Trace.h"
#include "fenkflash/TsShim.h"
#include "fenkflash/Util.h"

namespace fenkflash {

namespace {

void note(const ProgressCallback &progress, Stage stage, const std::string &message, double fraction)
{
    reportProgress(progress, stage, message, std::nullopt, {}, fraction);
}

void traceImage(const Image &image)
{
    traceEvent("INFO", "IMAGE", "LOADED",
               {{"path", image.path},
                {"bytes_in_records", formatString("%zu", static_cast<std::size_t>(image.bytesInRecords))},
                {"span_count", formatString("%zu", image.spans.size())},
                {"start", formatString("0x%08X", image.start)},
                {"end", formatString("0x%08X", image.end)}});
    // Normalizing the image has joined touching spans, so two SPAN records in a row always have a
    // hole between them.
    for (std::size_t i = 0; i < image.spans.size(); ++i) {
        const ImageSpan &span = image.spans[i];
        traceEvent("INFO", "IMAGE", "SPAN",
                   {{"index", formatString("%zu", i)},
                    {"address", formatString("0x%08X", span.address)},
                    {"bytes", formatString("%zu", span.data.size())},
                    {"crc32", formatString("%08X", crc32(span.data.data(), span.data.size()))}});
    }
}

void programDevice(const Image &image, const FlashOptions &options, const ProgressCallback &progress,
                   FlashReport &report)
{
    // The devices are listed afresh here, after enterDfu, and exactly one must be present: with
    // two there is no telling which ECU is meant.
    const std::vector<DfuDevice> devices = listDfuDevices();
    if (devices.empty())
        throw DiscoveryError("DFU device disappeared before connect");
    // classifyFailure matches on this wording: "dfu devices are plugged" leads to
    // MULTIPLE_DFU_DEVICES, as "disappeared" above leads to DFU_DEVICE_LOST. Rewording either
    // message changes the failure code.
    if (devices.size() > 1)
        throw DiscoveryError(formatString("%zu STM32 DFU devices are plugged in; leave one", devices.size()));
    note(progress, Stage::ConnectDfu, devices.front().path, 0.2);
    // The session is owned by this function and destroyed when it returns or throws, so it is gone
    // before waitForEcu looks for the COM port.
    std::unique_ptr<DfuSession> session = openDfuSession(devices.front());
    programSession(*session, image, options, progress, report);
}

void waitForEcu(const FlashOptions &options, const ProgressCallback &progress, FlashReport &report)
{
    note(progress, Stage::WaitForEcu, "closing DFU, waiting for the ECU", 0.1);
    stopTsShim(options.programDir);
    // A missing port is not an error. After the first wait the user is told to cycle power and a
    // longer wait follows; the probe is then tried whatever that wait returned.
    if (!waitForCdcPort(progress, 8.0)) {
        note(progress, Stage::WaitForEcu, "no COM port yet -- cycle 12 V if needed, do not hold BOOT", 0.4);
        waitForCdcPort(progress, 20.0);
    }
    // The ECU may show its port before it answers, so a failed probe is repeated once after a
    // second. The outcome is then read from the report, not from the second return value.
    if (!probeEcuAfterFlash(report, progress, options)) {
        note(progress, Stage::WaitForEcu, "COM port present, waiting for TunerStudio", 0.8);
        sleepSeconds(1.0);
        probeEcuAfterFlash(report, progress, options);
    }
    if (report.ecuAnswered) {
        const std::string &shown = report.postFlashVersion.empty() ? report.postFlashSignature : report.postFlashVersion;
        note(progress, Stage::WaitForEcu, "SUCCESS  " + shown, 1.0);
    } else {
        note(progress, Stage::WaitForEcu, "programmed; no TunerStudio reply yet -- cycle 12 V (do not hold BOOT)", 1.0);
    }
}

void restartShim(const FlashOptions &options, const ProgressCallback &progress, FlashReport &report)
{
    note(progress, Stage::RestartTsShim, "starting ts_shim", 0.2);
    // The ECU is already programmed at this point, so a FlashError here is shown as a note and the
    // flash still counts as done. Other exception types pass through.
    try {
        const TsShimBinary binary = selectTsShimBinary(options.programDir);
        report.tsShimPath = startTsShim(binary.path, options.programDir);
        note(progress, Stage::RestartTsShim, report.tsShimPath, 1.0);
    } catch (const FlashError &error) {
        note(progress, Stage::RestartTsShim, formatString("flash ok, ts_shim not started: %s", error.what()), 1.0);
    }
}

} // namespace

// The given folder is searched before the program's own, and within a folder the order of names
// decides: with dralvex.bin and rusefi.hex side by side, dralvex.bin is taken. The result is empty
// when nothing is found.
std::string findFirmwareImage(const std::string &folder)
{
    for (const std::string &dir : {folder, executableDir()}) {
        // An empty path or "." is skipped, so the current directory is not searched under that
        // name.
        if (dir.empty() || dir == ".")
            continue;
        for (const char *name : {"dralvex.hex", "dralvex.bin", "rusefi.hex", "rusefi.bin"}) {
            const std::string path = joinPath(dir, name);
            if (isRegularFile(path))
                return path;
        }
    }
    return {};
}

FlashReport runFlash(const FlashOptions &given, const ProgressCallback &progress)
{
    FlashReport report;
    // Works on a copy so that the defaults filled in below reach the later steps without changing
    // the caller's options.
    FlashOptions options = given;
    if (options.programDir.empty())
        options.programDir = executableDir();
    // A restore path overrides an image path given with it, and the file then passes the same
    // checks as any other image.
    if (!options.restorePath.empty())
        options.imagePath = options.restorePath;
    if (options.imagePath.empty())
        options.imagePath = findFirmwareImage(options.programDir);
    if (options.imagePath.empty())
        throw DiscoveryError("no dralvex.hex / dralvex.bin next to this program");
    report.imagePath = options.imagePath;
    note(progress, Stage::FindImage,
         options.restorePath.empty() ? options.imagePath : "restore " + options.imagePath, 1.0);

    // A HEX file cut short still reads; nothing is flashed from one.
    bool endRecord = false;
    // A raw binary sets the flag to true itself, so the check below can only stop HEX text.
    const Image image = loadImage(options.imagePath, options.baseAddress, &endRecord);
    if (!endRecord)
        throw ImageError(formatString("%s has no end-of-file record; the HEX image is incomplete",
                                      options.imagePath.c_str()));
    traceImage(image);
    note(progress, Stage::FindImage,
         formatString("%s  %zu bytes  0x%08X-0x%08X", fileNameOf(image.path).c_str(),
                      static_cast<std::size_t>(image.bytesInRecords), image.start, image.end),
         1.0);

    enterDfu(options, progress, report);
    programDevice(image, options, progress, report);
    // Without leaveDfu the run ends right after programming: there is no wait or probe, and
    // ts_shim is not restarted even if that was asked for.
    if (options.leaveDfu) {
        waitForEcu(options, progress, report);
        if (options.restartTsShim)
            restartShim(options, progress, report);
    }
    note(progress, Stage::Done, report.ecuAnswered ? "SUCCESS" : "ok", 1.0);
    return report;
}

} // namespace fenkflash
