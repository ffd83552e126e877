#include "fenkflash/EnterDfu.h"

#include "fenkflash/AllowDfuWithIgn.h"
#include "fenkflash/DfuDevice.h"
#include "fenkflash/EcuIdentity.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/TsRequests.h"
#include "fenkflash/TsShim.h"
#include "fenkflash/Util.h"

namespace fenkflash {

namespace {

constexpr double serialTimeout = 1.5;
constexpr double tcpTimeout = 2.0;

void note(const ProgressCallback &progress, const std::string &message, double fraction)
{
    reportProgress(progress, Stage::EnterDfu, message, std::nullopt, {}, fraction);
}

bool isEcuPort(const CdcPort &port)
{
    if (port.vendorId == 0x0483 && port.productId == 0x5740)
        return true;
    return port.vendorId < 0 && port.device.find("ttyACM") != std::string::npos;
}

std::vector<CdcPort> ecuPorts()
{
    std::vector<CdcPort> ports;
    for (CdcPort &port : listCdcPorts())
        if (isEcuPort(port))
            ports.push_back(std::move(port));
    return ports;
}

void allowDfuWithIgnition(TsExchange &link, const FlashOptions &options, const ProgressCallback &progress)
{
    try {
        setAllowDfuWithIgn(link, options, progress);
    } catch (const FlashError &error) {
        note(progress, formatString("allowDFUwithIgn not set (%s)", error.what()), 0.28);
    }
}

double waitFraction(double deadline, double timeout)
{
    return timeout > 0 ? 1.0 - (deadline - monotonicSeconds()) / timeout : 1.0;
}

// The shim route; true when a DFU device appeared.
bool rebootViaShim(const FlashOptions &options, const ProgressCallback &progress, FlashReport &report,
                   std::string &error, bool &shimAnswered)
{
    std::unique_ptr<TsExchange> link;
    try {
        note(progress, formatString("reboot_dfu via ts_shim %s:%d", options.tsHost.c_str(), options.tsPort), 0.3);
        link = openTcpLink(options.tsHost, options.tsPort, tcpTimeout);
        identifyEcu(*link, report, progress, options);
        allowDfuWithIgnition(*link, options, progress);
        const bool portBefore = ecuCdcPortPresent();
        executeCommand(*link, "reboot_dfu", 0.8);
        if (waitForDfuDevice(progress, options.timeoutSeconds)) {
            link->close();
            return true;
        }
        error = dfuMissingHint(portBefore);
        link->close();
        if (error.empty())
            error = "ts_shim answered but the ECU did not enter DFU";
        shimAnswered = true;
    } catch (const FlashError &failure) {
        if (link)
            link->close();
        error = failure.what();
        traceEvent("WARN", "TS", "SHIM_REBOOT_ATTEMPT_FAILED", {{"error", error}});
    }
    return false;
}

} // namespace

void enterDfu(const FlashOptions &options, const ProgressCallback &progress, FlashReport &report)
{
    if (!listDfuDevices().empty()) {
        note(progress, "already in DFU", 1.0);
        return;
    }
    if (options.manualDfu) {
        note(progress, "waiting for a DFU device", 0.2);
        if (!waitForDfuDevice(progress, options.timeoutSeconds))
            throw DiscoveryError("no STM32 DFU device (0483:df11). Hold BOOT and plug the USB cable.");
        return;
    }
    std::string error;
    bool busy = false;
    bool shimAnswered = false;
    if (rebootViaShim(options, progress, report, error, shimAnswered))
        return;
    if (ecuCdcPortPresent() && rebootToDfuViaSerial(report, progress, options, error, busy, options.timeoutSeconds))
        return;
    if (ecuCdcPortPresent() && (busy || shimAnswered)) {
        note(progress, "stopping ts_shim to take the serial port", 0.6);
        stopTsShim(options.programDir);
        sleepSeconds(0.6);
        if (rebootToDfuViaSerial(report, progress, options, error, busy, options.timeoutSeconds))
            return;
    }
    note(progress, "waiting for a manual DFU plug-in", 0.7);
    if (waitForDfuDevice(progress, options.timeoutSeconds))
        return;
    throw DiscoveryError(formatString("could not put the ECU in DFU mode (%s). Plug USB, or hold BOOT and reset.",
                                      error.empty() ? "no CDC port, no ts_shim, no 0483:df11" : error.c_str()));
}

bool rebootToDfuViaSerial(FlashReport &report, const ProgressCallback &progress, const FlashOptions &options,
                          std::string &error, bool &busy, double waitSeconds)
{
    const std::vector<CdcPort> ports = ecuPorts();
    for (const CdcPort &port : ports) {
        try {
            note(progress, formatString("reboot_dfu via %s", port.device.c_str()), 0.5);
            std::unique_ptr<TsExchange> link = openSerialLink(port.device, serialTimeout);
            identifyEcu(*link, report, progress, options);
            if (report.ecuSignature.empty())
                throw ProtocolError(formatString("%s did not answer a signature query", port.device.c_str()));
            allowDfuWithIgnition(*link, options, progress);
            executeCommand(*link, "reboot_dfu", 0.4);
            link->close();
            if (waitForDfuDevice(progress, waitSeconds))
                return true;
            error = dfuMissingHint(true);
        } catch (const FlashError &failure) {
            error = failure.what();
            const bool portBusy = isPortBusyMessage(error);
            busy = busy || portBusy;
            traceEvent("WARN", "TS", "SERIAL_REBOOT_ATTEMPT_FAILED",
                       {{"port", port.device}, {"busy", portBusy ? "true" : "false"}, {"error", error}});
        }
    }
    if (ports.empty() && error.empty())
        error = "no 0483:5740 serial port";
    return false;
}

void identifyEcu(TsExchange &link, FlashReport &report, const ProgressCallback &progress, const FlashOptions &options)
{
    readSignatureAndVersion(link, report.ecuSignature, report.ecuVersion);
    const EcuIdentityReport identity = readEcuIdentity(link, report.ecuSignature, options.programDir);
    report.ecuSerial = identity.ecuSerial;
    report.hardwareName = identity.hardwareName;
    if (report.ecuSerial)
        reportProgress(progress, Stage::EnterDfu, formatString("ECU serial number: %u", *report.ecuSerial),
                       report.ecuSerial, {}, 0.3);
    if (!report.ecuVersion.empty())
        note(progress, "ECU version  " + report.ecuVersion, 0.35);
    if (!report.ecuSignature.empty())
        reportProgress(progress, Stage::EnterDfu, "ECU  " + report.ecuSignature, std::nullopt, report.ecuSignature, 0.4);
}

void readSignatureAndVersion(TsExchange &link, std::string &signature, std::string &version)
{
    try {
        signature = querySignature(link);
    } catch (const FlashError &error) {
        traceEvent("WARN", "TS", "SIGNATURE_QUERY_FAILED", {{"error", error.what()}});
        signature.clear();
    }
    try {
        version = queryVersion(link);
    } catch (const FlashError &error) {
        traceEvent("WARN", "TS", "VERSION_QUERY_FAILED", {{"error", error.what()}});
        version.clear();
    }
    traceEvent("INFO", "TS", "IDENTITY", {{"signature", signature}, {"version", version}});
}

bool waitForDfuDevice(const ProgressCallback &progress, double timeoutSeconds)
{
    traceEvent("INFO", "DFU_DISCOVERY", "WAIT_BEGIN", {{"timeout_seconds", formatString("%.1f", timeoutSeconds)}});
    const double deadline = monotonicSeconds() + timeoutSeconds;
    while (monotonicSeconds() < deadline) {
        const std::size_t count = listDfuDevices().size();
        if (count > 0) {
            traceEvent("INFO", "DFU_DISCOVERY", "WAIT_FOUND",
                       {{"elapsed_seconds", formatString("%.3f", timeoutSeconds - (deadline - monotonicSeconds()))},
                        {"count", formatString("%zu", count)}});
            return true;
        }
        note(progress, "waiting for 0483:df11", waitFraction(deadline, timeoutSeconds));
        sleepSeconds(0.2);
    }
    const bool found = !listDfuDevices().empty();
    traceEvent(found ? "INFO" : "WARN", "DFU_DISCOVERY", "WAIT_END", {{"found", found ? "true" : "false"}});
    return found;
}

bool waitForCdcPort(const ProgressCallback &progress, double timeoutSeconds)
{
    traceEvent("INFO", "CDC_DISCOVERY", "WAIT_BEGIN", {{"timeout_seconds", formatString("%.1f", timeoutSeconds)}});
    const double deadline = monotonicSeconds() + timeoutSeconds;
    while (monotonicSeconds() < deadline) {
        if (ecuCdcPortPresent()) {
            traceEvent("INFO", "CDC_DISCOVERY", "WAIT_FOUND");
            return true;
        }
        reportProgress(progress, Stage::WaitForEcu, "waiting for COM port (0483:5740)", std::nullopt, {},
                       waitFraction(deadline, timeoutSeconds));
        sleepSeconds(0.25);
    }
    const bool found = ecuCdcPortPresent();
    traceEvent(found ? "INFO" : "WARN", "CDC_DISCOVERY", "WAIT_END", {{"found", found ? "true" : "false"}});
    return found;
}

bool ecuCdcPortPresent()
{
    return !ecuPorts().empty();
}

std::string dfuMissingHint(bool rebootSent)
{
    if (!listDfuDevices().empty())
        return {};
    if (!ecuCdcPortPresent())
        return "ECU left 0483:5740 but 0483:df11 never enumerated. Linux xHCI usually logs 'device descriptor "
               "read/64, error -110': the STM32 ROM is running with OTG still live. Recover with SWD reset. Firmware "
               "must drop D+ before the DFU jump.";
    if (rebootSent)
        return "reboot_dfu did not drop USB CDC. With 12 V present the firmware refuses the jump unless "
               "allowDFUwithIgn is on.";
    return "no 0483:df11";
}

bool isPortBusyMessage(const std::string &text)
{
    const std::string lower = asciiLower(text);
    for (const char *phrase : {"busy", "sharing", "access is denied", "used by another"})
        if (lower.find(phrase) != std::string::npos)
            return true;
    return false;
}

bool probeEcuAfterFlash(FlashReport &report, const ProgressCallback &progress, const FlashOptions &options)
{
    for (const CdcPort &port : ecuPorts()) {
        try {
            std::unique_ptr<TsExchange> link = openSerialLink(port.device, serialTimeout);
            readSignatureAndVersion(*link, report.postFlashSignature, report.postFlashVersion);
            if (report.postFlashSignature.empty() && report.postFlashVersion.empty()) {
                link->close();
                continue;
            }
            const EcuIdentityReport identity = readEcuIdentity(*link, report.postFlashSignature, options.programDir);
            compareEcuSerials(report, identity.ecuSerial);
            if (identity.ecuSerial)
                report.ecuSerial = identity.ecuSerial;
            if (!identity.hardwareName.empty())
                report.hardwareName = identity.hardwareName;
            report.postFlashPort = port.device;
            report.ecuAnswered = true;
            const std::string &shown = report.postFlashVersion.empty() ? report.postFlashSignature : report.postFlashVersion;
            reportProgress(progress, Stage::WaitForEcu,
                           formatString("SUCCESS  %s  %s", port.device.c_str(), shown.c_str()), report.ecuSerial,
                           report.postFlashSignature, 1.0);
            link->close();
            return true;
        } catch (const FlashError &error) {
            traceEvent("WARN", "TS", "POST_FLASH_PROBE_FAILED", {{"port", port.device}, {"error", error.what()}});
        }
    }
    return false;
}

} // namespace fenkflash
