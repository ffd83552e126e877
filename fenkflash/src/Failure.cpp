/*
 * Turns the stage and text of a failed flash into a short code with a recovery hint, and writes
 * the closing records of a trace. Classification tries the error text first and falls back to the
 * stage only when no phrase matches, so a failure gets a code either way. Both trace functions
 * hold the shared trace state's lock while they write, and they swallow whatever is thrown, so
 * tracing cannot replace the error being handled.
 */
#include "fenkflash/Failure.h"

#include "TraceState.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Util.h"

#include <algorithm>
#include <initializer_list>

namespace fenkflash {

namespace {

// The search is case-sensitive and also matches inside words, so the phrases are kept in lower
// case and the text has to be lowered first, as classifyFailure does.
bool has(const std::string &text, std::initializer_list<const char *> phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const char *phrase) { return text.find(phrase) != std::string::npos; });
}

const std::string &permissionHint()
{
    static const std::string hint = formatString(
        "The USB access rule %s is missing or not applied. Set up USB access in Velmora, then replug.",
        usbAccessRuleFile);
    return hint;
}

// The first match wins, so the order of the tests is part of the result. A message such as "dfu
// status timed out" fits two tests and becomes DFU_PROTOCOL_STATE, because that test stands before
// the timeout one. An empty code means that no phrase matched.
FailureClass classifyMessage(const std::string &stage, const std::string &message)
{
    if (has(message, {"permission denied", "access is denied", "operation not permitted"}))
        return {"USB_PERMISSION", permissionHint()};
    if (has(message, {"winusb init failed", "not bound to winusb", "legacy libusb"}))
        return {"WINDOWS_DFU_DRIVER", "The USB driver stack refused the bootloader; replug the ECU in BOOT DFU and retry."};
    if (has(message, {"dfu devices are plugged"}))
        return {"MULTIPLE_DFU_DEVICES", "Leave exactly one STM32 DFU ECU connected and retry."};
    if (has(message, {"verify mismatch"}))
        return {"VERIFY_MISMATCH", "Do not run the ECU. Inspect DFU_BLOCK and DFU_STATUS records around the first "
                                   "differing address, then retry from BOOT DFU."};
    if (has(message, {"writes did not stick"}))
        return {"PROGRAM_DID_NOT_STICK",
                "Keep the ECU in BOOT DFU; inspect erase, transfer-size, and DNLOAD records before retrying."};
    if (has(message, {"dfu status", "dfumanifest"}))
        return {"DFU_PROTOCOL_STATE", "Use the last DFU_STATUS state/status and preceding DFU_COMMAND or DFU_BLOCK "
                                      "record to locate the rejected operation."};
    // The stage settles the vaguer phrases: "not functioning" counts as a stalled transfer during
    // backup or verify, while on its own in another stage it falls through to DFU_DEVICE_LOST
    // below.
    if (has(message, {"broken pipe", "epipe"}) ||
        (has(stage, {"backup", "verify"}) && has(message, {"win32_code=31", "not functioning", "pipe is stalled"})))
        return {"DFU_TRANSFER_STALL",
                "UPLOAD recovery retries were exhausted. The erase did not begin if this was Backup; retry from BOOT "
                "DFU, or use --no-backup only when a valid backup already exists."};
    if (has(message, {"timed out", "timeout"}))
        return {"DFU_TIMEOUT",
                "Inspect the last DFU command/status and OS error. Re-enter BOOT DFU and retry with stable USB and 12 V."};
    if (has(message, {"disappeared", "no such device", "not functioning", "has been reset"}))
        return {"DFU_DEVICE_LOST", "Check whether disconnect occurred during backup/program/verify (failure) or leave "
                                   "DFU (expected), then re-enter BOOT DFU if needed."};
    // Broad words are tested last: "image" or "hex" can also stand in a message that one of the
    // narrower tests above should take.
    if (has(message, {"no dralvex", "image span", "hex", "image"}))
        return {"IMAGE_INVALID", "Use the dralvex.hex from the same extracted bundle as this flasher."};
    return {};
}

// Used only when the message matched nothing. Stages are matched by substring in this order, and
// the last return takes unknown names, so the code is never empty.
FailureClass classifyStage(const std::string &stage)
{
    if (has(stage, {"enter dfu"}))
        return {"ENTER_DFU_FAILED", "Check CDC/ts_shim attempts, allowDFUwithIgn, and 0483:df11 discovery; otherwise "
                                    "enter DFU with BOOT and reset."};
    if (has(stage, {"connect"}))
        return {"DFU_CONNECT_FAILED",
                "Check DFU enumeration, driver/permissions, descriptors, and alternate-setting records."};
    if (has(stage, {"backup"}))
        return {"BACKUP_READ_FAILED",
                "The erase did not begin. Inspect the last UPLOAD block/status and reconnect in BOOT DFU."};
    if (has(stage, {"erase"}))
        return {"ERASE_FAILED", "The ECU may be partly erased. Keep it in BOOT DFU and inspect the last erase/status "
                                "record before retrying."};
    if (has(stage, {"program"}))
        return {"PROGRAM_FAILED", "The ECU may be erased or partial. Keep it in BOOT DFU and inspect the last DNLOAD "
                                  "block/status before retrying."};
    if (has(stage, {"verify"}))
        return {"VERIFY_FAILED", "Do not run the ECU; inspect the last UPLOAD block/status and retry from BOOT DFU."};
    if (has(stage, {"start"}))
        return {"LEAVE_DFU_FAILED",
                "Check whether CDC returned. Error 31 is success only after the leave request, never during backup/verify."};
    return {"UNCLASSIFIED_FAILURE",
            "Give the complete trace to the agent; inspect the last successful event before FENKFLASH_FAILURE."};
}

// dynamic_cast also matches derived classes, so a base class has to be tested after the classes
// derived from it, or its name would hide theirs.
const char *errorClassName(const std::exception &error)
{
    if (dynamic_cast<const DiscoveryError *>(&error))
        return "DiscoveryError";
    if (dynamic_cast<const ImageError *>(&error))
        return "ImageError";
    if (dynamic_cast<const ProtocolError *>(&error))
        return "ProtocolError";
    if (dynamic_cast<const FramingError *>(&error))
        return "FramingError";
    if (dynamic_cast<const IoError *>(&error))
        return "IoError";
    if (dynamic_cast<const FlashError *>(&error))
        return "FlashError";
    return "std::exception";
}

} // namespace

// For example, stage "Erase" with the message "bad reply" matches no message phrase and gives
// ERASE_FAILED, while "Verify mismatch" gives VERIFY_MISMATCH whatever the stage.
FailureClass classifyFailure(const std::string &stage, const std::string &message)
{
    const std::string lowerStage = asciiLower(stage);
    FailureClass byMessage = classifyMessage(lowerStage, asciiLower(message));
    return byMessage.code.empty() ? classifyStage(lowerStage) : byMessage;
}

void traceFailure(const std::string &stage, const std::exception &error)
{
    try {
        const std::string message = error.what();
        const FailureClass failure = classifyFailure(stage, message);
        TraceState &state = traceState();
        // One hold of the lock covers both records, so another thread that takes it cannot write
        // between the failure and its summary. The classification is done before, outside the
        // lock.
        std::lock_guard guard(state.lock);
        writeTraceLine(state, "FENKFLASH_FAILURE", "ERROR", "FAILURE", "FLASH_ABORTED",
                       {{"failure_code", failure.code},
                        {"stage", stage},
                        {"exception", errorClassName(error)},
                        {"message", message},
                        {"recovery_hint", failure.hint}});
        writeTraceLine(state, "FENKFLASH_SUMMARY", "ERROR", "SESSION", "END",
                       {{"outcome", "FAILED"}, {"failure_code", failure.code}});
    } catch (...) {
    }
}

void traceSummary(const std::string &outcome, const TraceFields &fields)
{
    try {
        TraceState &state = traceState();
        std::lock_guard guard(state.lock);
        // Tested under the lock, so no other holder can change the descriptor between this check
        // and the writes.
        if (state.fd < 0)
            return;
        // RESULT is left out when there are no fields; END is written either way and comes last.
        if (!fields.empty())
            writeTraceLine(state, "FENKFLASH_SUMMARY", "INFO", "SESSION", "RESULT", fields);
        writeTraceLine(state, "FENKFLASH_SUMMARY", "INFO", "SESSION", "END", {{"outcome", outcome}});
    } catch (...) {
    }
}

} // namespace fenkflash
