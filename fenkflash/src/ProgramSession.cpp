/*
 * Flashes a whole image over an open DFU session and fills a FlashReport as it goes.
 * programSession sets the order: record the device, optionally read its unique ID, plan, back up,
 * erase, write, then read back and leave DFU if the options ask. The plan and the backup read the
 * old flash contents, so both must come before the erase. The planned chunks become payloads that
 * writing and verifying share, so both walk the same slices. Progress from each step goes through
 * reportProgress to the trace and the caller, and a failed step stops the run by throwing.
 */
#include "fenkflash/ProgramSession.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Trace.h"
#include "fenkflash/Util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace fenkflash {

namespace {

// Stands in as the vector and jump address when the report's flashStart is 0.
constexpr std::uint32_t defaultFlashStart = 0x08000000;

std::string hex32(std::uint32_t value)
{
    return formatString("0x%08X", value);
}

std::string crcText(const std::vector<std::uint8_t> &bytes)
{
    return formatString("%08X", crc32(bytes.data(), bytes.size()));
}

// Shorthand for steps with no serial number or detail text to pass on; fraction is the share of
// the given stage, not of the whole run.
void progressNote(const ProgressCallback &progress, Stage stage, const std::string &message, double fraction)
{
    reportProgress(progress, stage, message, std::nullopt, {}, fraction);
}

// Turns a session's (done, total) into throttled reports of the whole phase.
class PhaseProgress {
public:
    // Keeps a reference to the caller's callback, and callback() captures this object, so both
    // must outlive the transfer that uses them.
    PhaseProgress(const ProgressCallback &progress, Stage stage, std::size_t total)
        : m_progress(progress), m_stage(stage), m_total(total)
    {
    }

    // The session's own total covers a single call, so it is ignored in favour of the phase total
    // given to the constructor.
    TransferProgress callback()
    {
        return [this](std::size_t done, std::size_t) { onTransfer(done); };
    }
    // Call this after a slice has finished, not before: the session counts each call from zero.
    // With a first slice of 131072 bytes added, a done of 2048 in the second is reported as
    // 133120.
    void addBase(std::size_t bytes) { m_base += bytes; }

private:
    void onTransfer(std::size_t done)
    {
        const std::size_t d = m_base + done;
        const double now = monotonicSeconds();
        // A report is let through when the phase is complete, when at least 32768 bytes have
        // passed since the last one, or when 0.05 seconds have. The first test keeps the final 100
        // percent report from being dropped.
        if (d < m_total && d - m_lastDone <= 32767 && now - m_lastTime < 0.05)
            return;
        m_lastDone = d;
        m_lastTime = now;
        // An empty phase counts as complete, which also avoids dividing by zero.
        const double fraction = m_total == 0 ? 1.0 : static_cast<double>(d) / static_cast<double>(m_total);
        progressNote(m_progress, m_stage, formatString("%zu / %zu bytes", d, m_total), fraction);
    }

    const ProgressCallback &m_progress;
    Stage m_stage;
    std::size_t m_total;
    std::size_t m_base = 0;
    std::size_t m_lastDone = 0;
    double m_lastTime = 0;
};

// Guesses the chip family from the flash geometry. The result goes only into the trace, so no
// flashing decision rests on it.
std::string familyGuess(const MemoryLayout &layout)
{
    // More than one region decides the answer before any sector size is looked at.
    if (layout.regions.size() > 1)
        return "STM32H7-likely";
    if (layout.regions.size() != 1 || layout.regions.front().sectors.empty())
        return "unknown";
    // The size of the first sector tells the families apart: 16 KiB, 32 KiB or 128 KiB.
    switch (layout.regions.front().sectors.front().size) {
    case 0x4000: return "STM32F4-likely";
    case 0x8000: return "STM32F7-likely";
    case 0x20000: return "STM32H7-likely";
    default: return "unknown";
    }
}

// Copies the identity and flash range of the device into the report. Later steps take the backup
// range, the vector address and the jump address from here, so this must run first.
void recordDevice(DfuSession &session, FlashReport &report)
{
    const MemoryLayout &layout = session.layout();
    report.product = session.product();
    report.serial = session.serial();
    report.layout = layout.name;
    // The start is that of the first region and the end is the highest end of them all, so the
    // range also spans gaps between regions. With no regions both keep their earlier values, and
    // programSession rejects the range if it is empty.
    if (!layout.regions.empty()) {
        report.flashStart = layout.regions.front().address;
        for (const MemoryRegion &region : layout.regions)
            report.flashEnd = std::max(report.flashEnd, region.end());
    }
    traceEvent("INFO", "DFU_DEVICE", "CONNECTED",
               {{"product", report.product},
                {"serial", report.serial},
                {"layout", report.layout},
                {"mcu_family_inference", familyGuess(layout)},
                {"flash_start", hex32(report.flashStart)},
                {"flash_end", hex32(report.flashEnd)},
                {"regions", formatString("%zu", layout.regions.size())},
                {"transfer_size", formatString("%u", session.transferSize())},
                {"interface", formatString("%u", session.interfaceNumber())},
                {"altsetting", formatString("%u", session.altSetting())}});
    for (std::size_t i = 0; i < layout.regions.size(); ++i) {
        const MemoryRegion &region = layout.regions[i];
        traceEvent("INFO", "DFU_DEVICE", "FLASH_REGION",
                   {{"index", formatString("%zu", i)},
                    {"start", hex32(region.address)},
                    {"end", hex32(region.end())},
                    {"sectors", formatString("%zu", region.sectors.size())}});
    }
}

void readUniqueId(DfuSession &session, const FlashOptions &options, const ProgressCallback &progress,
                  FlashReport &report)
{
    progressNote(progress, Stage::ConnectDfu, "reading MCU unique ID over DFU", 0.8);
    report.dfuSerial = readDfuUid(session, options.dfuUid);
    // The comparison must come before the next assignment. Once the DFU number has filled an empty
    // ecuSerial, the two would match by construction and the check would say nothing.
    compareEcuSerials(report, report.ecuSerial);
    if (!report.ecuSerial)
        report.ecuSerial = report.dfuSerial;
    const std::string number = report.dfuSerial ? formatString("%u", *report.dfuSerial) : "unavailable";
    reportProgress(progress, Stage::ConnectDfu, "DFU ECU serial number: " + number, report.ecuSerial, {}, 0.9);
}

// Throws when the data cannot be forced to disk, which keeps saveBackup from renaming a file that
// may not be stored yet.
void syncOrThrow(int fd, const std::string &path)
{
    if (::fsync(fd) != 0)
        throw IoError(formatString("cannot write %s: %s", path.c_str(), systemErrorText(errno).c_str()));
}

// Syncs the directory entry, so that the rename survives a power loss as well as the file's
// contents. This is best effort: a folder that cannot be opened or synced raises no error.
void syncFolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    // For example, "a.bin" gives ".", "/a.bin" gives "/", and "/d/a.bin" gives "/d".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The backup must be whole on disk before anything is erased: it is written to a
// new temporary file beside the target, synced, and only then renamed over it.
void saveBackup(const std::string &path, const std::vector<std::uint8_t> &data)
{
    // mkstemp replaces the six X characters in place. Staying in the target's folder keeps the
    // temporary file on the same file system, which rename needs to replace the target in one
    // step.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw IoError(formatString("cannot create %s: %s", path.c_str(), systemErrorText(errno).c_str()));
    try {
        std::size_t done = 0;
        // write may take fewer bytes than offered, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and a result of zero counts as a failure, which prevents
        // an endless loop.
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw IoError(formatString("short write of %s", path.c_str()));
            done += static_cast<std::size_t>(n);
        }
        syncOrThrow(fd, path);
        // Some file systems report a delayed write error only at close, so its result is checked
        // before the rename.
        if (::close(fd) != 0)
            throw IoError(formatString("short write of %s", path.c_str()));
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw IoError(formatString("cannot create %s: %s", path.c_str(), systemErrorText(errno).c_str()));
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    syncFolderOf(path);
}

// Reads the full flash range into one file whose offset 0 is flashStart. An error in the read or
// the save is thrown, which stops the run before the erase. The report's backup fields are set
// only once the file is saved.
void backupFlash(DfuSession &session, const FlashOptions &options, const ProgressCallback &progress,
                 FlashReport &report, std::size_t flashSize)
{
    if (!options.backup) {
        progressNote(progress, Stage::Backup, "skipped", 1.0);
        return;
    }
    const std::string path =
        options.backupPath.empty() ? defaultBackupPath(options.programDir, report.serial) : options.backupPath;
    progressNote(progress, Stage::Backup, formatString("reading %zu bytes from 0x%08X", flashSize, report.flashStart),
                 0.0);
    // Bytes that no slice covers, such as a gap between regions, stay 0xFF in the file, so a file
    // offset plus flashStart is still the flash address.
    std::vector<std::uint8_t> buffer(flashSize, 0xFF);
    PhaseProgress phase(progress, Stage::Backup, flashSize);
    for (const IoSlice &slice : sliceByRegion(session.layout(), report.flashStart, flashSize)) {
        const std::vector<std::uint8_t> data =
            session.readWithProgress(slice.address, static_cast<std::size_t>(slice.length), phase.callback());
        if (data.size() != slice.length)
            throw ProtocolError(formatString("short backup read at 0x%08X", slice.address));
        // slice.offset counts from flashStart, not from the start of the region.
        std::copy(data.begin(), data.end(), buffer.begin() + static_cast<std::ptrdiff_t>(slice.offset));
        phase.addBase(static_cast<std::size_t>(slice.length));
    }
    saveBackup(path, buffer);
    report.backupPath = path;
    report.backupBytes = buffer.size();
    traceEvent("INFO", "BACKUP", "FILE_SAVED",
               {{"path", path}, {"bytes", formatString("%zu", buffer.size())}, {"crc32", crcText(buffer)}});
    progressNote(progress, Stage::Backup, path, 1.0);
}

// Tests whether the mass erase reached this region and erases it sector by sector if not. Only the
// first 16 bytes decide: a single one other than 0xFF is enough to start the sector erase.
void checkBank(DfuSession &session, const MemoryRegion &region, const ProgressCallback &progress)
{
    std::vector<std::uint8_t> sample;
    try {
        sample = session.read(region.address, 16);
    } catch (const FlashError &error) {
        // Rethrown with the bank's address, since the message from the session may not say which
        // bank was being checked.
        throw ProtocolError(formatString("could not read flash at 0x%08X after mass erase: %s", region.address,
                                         error.what()));
    }
    const auto notErased = static_cast<std::size_t>(std::count_if(sample.begin(), sample.end(), [](auto b) { return b != 0xFF; }));
    if (notErased == 0)
        return;
    traceEvent("WARN", "ERASE", "REGION_NOT_ERASED",
               {{"address", hex32(region.address)},
                {"sample_bytes", formatString("%zu", sample.size())},
                {"sample_non_ff", formatString("%zu", notErased)},
                {"sample_crc32", crcText(sample)}});
    for (const FlashSector &sector : region.sectors) {
        // Sectors without the erasable flag are passed over, since an erase command for one of
        // them would be refused.
        if (!(sector.flags & SectorErasable))
            continue;
        progressNote(progress, Stage::Erase, formatString("erase leftover 0x%08X", sector.address), 0.8);
        session.eraseSector(sector.address);
    }
}

// Erases the entire flash, not just the sectors in the plan; the plan supplies only the count
// shown at the end. The regions after the first are then sampled, as a mass erase may leave
// another bank untouched.
void eraseFlash(DfuSession &session, const FlashPlan &plan, const ProgressCallback &progress)
{
    const MemoryLayout &layout = session.layout();
    progressNote(progress, Stage::Erase, "mass erase", 0.05);
    session.massErase();
    const std::size_t n = layout.regions.size();
    // Starts at 1 because the first region is left to checkVectors, which reads it after
    // programming. With two regions, the one check reports 1 * 0.3 / 2 + 0.6 = 0.75.
    for (std::size_t k = 1; k < n; ++k) {
        progressNote(progress, Stage::Erase, formatString("check bank 0x%08X", layout.regions[k].address),
                     static_cast<double>(k) * 0.3 / static_cast<double>(n) + 0.6);
        checkBank(session, layout.regions[k], progress);
    }
    progressNote(progress, Stage::Erase, formatString("%zu sectors (full Internal Flash)", plan.eraseSectors.size()),
                 1.0);
}

// Sectors the image holds that the erase keeps and the write leaves: named
// in the trace and to the caller.
void noteKeptSectors(const FlashPlan &plan, const ProgressCallback &progress)
{
    for (const FlashSector &sector : plan.keptSectors) {
        // The sum is made in 64 bits and then cut to 32, so a sector that ends at the top of the
        // address space shows an end of 0.
        const std::uint32_t end = static_cast<std::uint32_t>(std::uint64_t(sector.address) + sector.size);
        traceEvent("WARN", "FLASH_PLAN", "SECTOR_KEPT",
                   {{"address", hex32(sector.address)}, {"end", hex32(end)}, {"flags", formatString("%u", sector.flags)}});
        progressNote(progress, Stage::Program, keptSectorText(sector), 0.0);
    }
}

// What the session is given to write in one piece: chunks of the plan
// that follow each other without a gap, and the region slices they fall in.
struct Payload {
    // Flash address of bytes[0].
    std::uint32_t start = 0;
    std::vector<std::uint8_t> bytes;
    // Each slice's offset is an index into bytes, while its address is a flash address.
    std::vector<IoSlice> slices;
};

// Joins neighbouring chunks and then cuts the result at region borders. Only chunks next to each
// other in plan.writes are joined, so their order matters.
std::vector<Payload> payloads(const FlashPlan &plan, const MemoryLayout &layout)
{
    std::vector<Payload> result;
    for (const ImageSpan &chunk : plan.writes) {
        // A chunk of 0x400 bytes at 0x08000000 ends at 0x08000400. A next chunk at that address is
        // appended, while one at 0x08000800 starts a new payload. The 64-bit sum cannot wrap to a
        // low address and join by mistake.
        if (result.empty() || std::uint64_t(result.back().start) + result.back().bytes.size() != chunk.address)
            result.push_back({chunk.address, {}, {}});
        result.back().bytes.insert(result.back().bytes.end(), chunk.data.begin(), chunk.data.end());
    }
    // Slicing waits until all chunks are joined, because it needs the final length of each
    // payload.
    for (Payload &payload : result)
        payload.slices = sliceByRegion(layout, payload.start, payload.bytes.size());
    return result;
}

std::size_t payloadBytes(const std::vector<Payload> &all)
{
    std::size_t total = 0;
    for (const Payload &payload : all)
        total += payload.bytes.size();
    return total;
}

// Needs at least one payload, since the first one supplies the address for the opening message.
// The flash must already be erased. One PhaseProgress spans all payloads, so the fraction does not
// restart with each of them.
void program(DfuSession &session, const std::vector<Payload> &all, const ProgressCallback &progress)
{
    const std::size_t total = payloadBytes(all);
    const std::uint32_t start = all.front().start;
    progressNote(progress, Stage::Program, formatString("write %zu bytes at 0x%08X", total, start), 0.0);
    PhaseProgress phase(progress, Stage::Program, total);
    for (const Payload &payload : all) {
        traceEvent("INFO", "PROGRAM", "PAYLOAD",
                   {{"address", hex32(payload.start)},
                    {"bytes", formatString("%zu", payload.bytes.size())},
                    {"crc32", crcText(payload.bytes)},
                    {"slices", formatString("%zu", payload.slices.size())}});
        for (const IoSlice &slice : payload.slices) {
            session.writeWithProgress(slice.address, payload.bytes.data() + slice.offset,
                                      static_cast<std::size_t>(slice.length), phase.callback());
            phase.addBase(static_cast<std::size_t>(slice.length));
        }
    }
    progressNote(progress, Stage::Program, formatString("%zu bytes", total), 1.0);
}

// Reads one payload back through the slices it was written with and compares every byte. A
// difference is traced with both checksums and then thrown, with the first differing address.
void verifyPayload(DfuSession &session, const Payload &payload, PhaseProgress &phase)
{
    // Has the same length as the payload, which the three-iterator std::mismatch below relies on.
    std::vector<std::uint8_t> readBack(payload.bytes.size(), 0xFF);
    for (const IoSlice &slice : payload.slices) {
        const std::vector<std::uint8_t> data =
            session.readWithProgress(slice.address, static_cast<std::size_t>(slice.length), phase.callback());
        if (data.size() != slice.length)
            throw ProtocolError(formatString("short verify read at 0x%08X", slice.address));
        std::copy(data.begin(), data.end(), readBack.begin() + static_cast<std::ptrdiff_t>(slice.offset));
        phase.addBase(static_cast<std::size_t>(slice.length));
    }
    const auto [expected, actual] = std::mismatch(payload.bytes.begin(), payload.bytes.end(), readBack.begin());
    if (expected != payload.bytes.end()) {
        const auto i = static_cast<std::size_t>(expected - payload.bytes.begin());
        // If the first difference is at index 0x10 of a payload starting at 0x08000000, the
        // address reported is 0x08000010.
        const std::uint32_t address = payload.start + static_cast<std::uint32_t>(i);
        traceEvent("ERROR", "VERIFY", "COMPARE_FAILED",
                   {{"first_address", hex32(address)},
                    {"expected_byte", formatString("0x%02X", *expected)},
                    {"actual_byte", formatString("0x%02X", *actual)},
                    {"expected_crc32", crcText(payload.bytes)},
                    {"actual_crc32", crcText(readBack)}});
        throw ProtocolError(formatString("verify mismatch at 0x%08X (expected 0x%02X, got 0x%02X)", address, *expected,
                                         *actual));
    }
    traceEvent("INFO", "VERIFY", "COMPARE_OK", {{"bytes", formatString("%zu", readBack.size())}, {"crc32", crcText(readBack)}});
}

void verify(DfuSession &session, const std::vector<Payload> &all, const ProgressCallback &progress, FlashReport &report)
{
    const std::size_t total = payloadBytes(all);
    progressNote(progress, Stage::Verify, formatString("read back %zu bytes at 0x%08X", total, all.front().start), 0.0);
    PhaseProgress phase(progress, Stage::Verify, total);
    for (const Payload &payload : all)
        verifyPayload(session, payload, phase);
    // Reached only when no payload threw, so the flag means that all written bytes matched.
    report.verified = true;
}

// Runs even when verification is switched off, as a cheap test that the writes took effect. On a
// Cortex-M chip these 8 bytes are the initial stack pointer and the reset vector, without which
// the firmware cannot start.
void checkVectors(DfuSession &session, const ProgressCallback &progress, const FlashReport &report)
{
    const std::uint32_t address = report.flashStart ? report.flashStart : defaultFlashStart;
    progressNote(progress, Stage::Verify, formatString("check vectors at 0x%08X", address),
                 report.verified ? 0.99 : 0.95);
    const std::vector<std::uint8_t> v = session.read(address, 8);
    if (v.size() < 8 || vectorsLookErased(v.data(), v.size()))
        throw ProtocolError(
            formatString("flash at 0x%08X is erased after programming (writes did not stick)", address));
    progressNote(progress, Stage::Verify,
                 formatString("vectors 0x%08X  %02X %02X %02X %02X %02X %02X %02X %02X", address, v[0], v[1], v[2],
                              v[3], v[4], v[5], v[6], v[7]),
                 1.0);
}

// Tells the chip to start the firmware. It may drop off the bus while doing so, so an error that
// says the device is gone counts as success and other errors are passed on.
void leaveDfu(DfuSession &session, const ProgressCallback &progress, const FlashReport &report)
{
    const std::uint32_t jump = report.flashStart ? report.flashStart : defaultFlashStart;
    progressNote(progress, Stage::Start, formatString("leave DFU, jump 0x%08X", jump), 0.2);
    try {
        session.leave(jump);
    } catch (const FlashError &error) {
        const bool expected = isDeviceGoneMessage(error.what());
        traceEvent(expected ? "INFO" : "ERROR", "DFU_LEAVE", "TRANSFER_RESULT",
                   {{"expected_disconnect", expected ? "true" : "false"}, {"message", error.what()}});
        if (!expected)
            throw;
    }
    progressNote(progress, Stage::Start, "run after flash", 1.0);
}

// Keeps only ASCII letters, digits, hyphen and underscore, so a serial number cannot put a slash
// into the file name. "3A/7 9" becomes "3A79", and a label with nothing left becomes "ecu".
std::string backupLabel(const std::string &label)
{
    std::string kept;
    for (char c : label)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            kept += c;
    return kept.empty() ? "ecu" : kept;
}

} // namespace

std::string keptSectorText(const FlashSector &sector)
{
    return formatString("left 0x%08X-0x%08X as the ECU holds it: the sector cannot be erased or written, and holds "
                        "the image's bytes already",
                        sector.address, static_cast<std::uint32_t>(std::uint64_t(sector.address) + sector.size));
}

const char *stageName(Stage stage)
{
    // Indexed by the numeric value of Stage, so the order here must follow the enum. A value past
    // the end gives "?".
    static const char *const names[] = {"Find image", "Enter DFU", "Connect DFU",  "Backup",
                                        "Erase",      "Program",   "Verify",       "Start",
                                        "Wait for ECU", "Restart ts_shim", "Done"};
    const auto index = static_cast<std::uint32_t>(stage);
    return index < std::size(names) ? names[index] : "?";
}

// The trace is written even when no callback is set. Its "detail" field carries message; the
// detail argument reaches only the callback.
void reportProgress(const ProgressCallback &progress, Stage stage, const std::string &message,
                    std::optional<std::uint32_t> ecuSerial, const std::string &detail, double fraction)
{
    traceEvent("INFO", "FLASH_STAGE", "PROGRESS",
               {{"stage", stageName(stage)}, {"fraction", formatString("%.4f", fraction)}, {"detail", message}});
    if (progress)
        progress(FlashProgress{stage, fraction, message, ecuSerial, detail});
}

// Only leaves a trace: a mismatch is a warning and does not stop the flashing. Nothing is recorded
// unless both numbers are known.
void compareEcuSerials(const FlashReport &report, std::optional<std::uint32_t> serial)
{
    if (!report.dfuSerial || !serial)
        return;
    const bool match = *report.dfuSerial == *serial;
    traceEvent(match ? "INFO" : "WARN", "ECU_IDENTITY", "DFU_UID_COMPARE",
               {{"match", match ? "true" : "false"},
                {"dfu_ecu_serial_number", formatString("%u", *report.dfuSerial)},
                {"firmware_ecu_serial_number", formatString("%u", *serial)}});
}

// Builds a name from the label and the local time, in the program's own folder if none is given.
std::string defaultBackupPath(const std::string &folder, const std::string &label)
{
    const std::string dir = folder.empty() ? executableDir() : folder;
    const time_t now = std::time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    const std::string base = joinPath(dir, "dralvex-backup-" + backupLabel(label) + "-" + stamp);
    std::string candidate = base + ".bin";
    // The stamp is only exact to the second, so a second backup within it gets "-1" before the
    // extension, the next "-2", instead of replacing the earlier file.
    for (unsigned long n = 1; isRegularFile(candidate); ++n)
        candidate = base + "-" + std::to_string(n) + ".bin";
    return candidate;
}

// The report is filled step by step, so after an exception it still holds what was learned up to
// that point.
void programSession(DfuSession &session, const Image &image, const FlashOptions &options,
                    const ProgressCallback &progress, FlashReport &report)
{
    recordDevice(session, report);
    if (uniqueIdAddress(options.dfuUid))
        readUniqueId(session, options, progress, report);
    progressNote(progress, Stage::ConnectDfu,
                 formatString("%s  wTransferSize=%u  alt=%u  %s", report.layout.c_str(), session.transferSize(),
                              session.altSetting(), report.serial.c_str()),
                 1.0);

    // Planning may read the device through this function, so it has to see the flash as it was
    // before the erase.
    const FlashPlan plan =
        buildFlashPlan(session.layout(), image, options.programAlign, session.transferSize(),
                       [&session](std::uint32_t address, std::size_t length) { return session.read(address, length); });
    report.eraseSectors = plan.eraseSectors.size();
    report.keptSectors = plan.keptSectors;
    report.writeBytes = plan.writeBytes;
    traceEvent("INFO", "FLASH_PLAN", "CREATED",
               {{"erase_sectors", formatString("%zu", plan.eraseSectors.size())},
                {"write_chunks", formatString("%zu", plan.writes.size())},
                {"write_bytes", formatString("%zu", static_cast<std::size_t>(plan.writeBytes))},
                {"program_align", formatString("%u", options.programAlign)}});
    // Also guards the subtraction below, which is unsigned and would wrap to a huge size.
    if (report.flashStart >= report.flashEnd)
        throw ProtocolError("DfuSe layout has no Internal Flash range");
    const std::size_t flashSize = report.flashEnd - report.flashStart;

    backupFlash(session, options, progress, report, flashSize);
    eraseFlash(session, plan, progress);

    const std::vector<Payload> writes = payloads(plan, session.layout());
    noteKeptSectors(plan, progress);
    program(session, writes, progress);
    if (options.verify)
        verify(session, writes, progress, report);
    checkVectors(session, progress, report);
    // Has to be last: once the chip has left DFU, the session can no longer read or write it.
    if (options.leaveDfu)
        leaveDfu(session, progress, report);
}

} // namespace fenkflash
