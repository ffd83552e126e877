#pragma once

// The program session: over an open DFU session it records the device, reads
// the MCU unique ID when asked, backs up the whole Internal Flash, erases,
// programs the image as one contiguous payload, reads it back, checks the
// vector table and leaves DFU. Everything runs on the caller's thread; the
// progress callback is called synchronously on it and must not use the session.

#include "fenkflash/DfuSession.h"
#include "fenkflash/Image.h"
#include "fenkflash/McuFamily.h"
#include "fenkflash/MemoryLayout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fenkflash {

enum class Stage : std::uint32_t {
    FindImage = 0,
    EnterDfu = 1,
    ConnectDfu = 2,
    Backup = 3,
    Erase = 4,
    Program = 5,
    Verify = 6,
    Start = 7,
    WaitForEcu = 8,
    RestartTsShim = 9,
    Done = 10,
};

const char *stageName(Stage stage);

struct FlashProgress {
    Stage stage = Stage::FindImage;
    double fraction = 0;
    std::string message;
    std::optional<std::uint32_t> ecuSerial;
    std::string detail;
};

using ProgressCallback = std::function<void(const FlashProgress &)>;

struct FlashOptions {
    std::string imagePath;
    std::uint32_t baseAddress = 0x08000000;
    bool verify = true;
    bool leaveDfu = true;
    bool restartTsShim = false;
    bool manualDfu = false;
    McuFamily dfuUid = McuFamily::Disabled;
    bool backup = false;
    std::string backupPath;
    std::string restorePath;
    std::string tsHost = "127.0.0.1";
    std::int32_t tsPort = 29001;
    std::string programDir;
    double timeoutSeconds = 10.0;
    std::uint32_t programAlign = 32;
};

struct FlashReport {
    std::string imagePath;
    std::string product;
    std::string serial;
    std::optional<std::uint32_t> ecuSerial;
    std::string hardwareName;
    std::optional<std::uint32_t> dfuSerial;
    std::string layout;
    std::uint32_t flashStart = 0;
    std::uint32_t flashEnd = 0;
    std::uint64_t eraseSectors = 0;
    std::uint64_t writeBytes = 0;
    std::uint64_t backupBytes = 0;
    bool verified = false;
    std::string tsShimPath;
    std::string ecuSignature;
    std::string ecuVersion;
    std::string postFlashSignature;
    std::string postFlashVersion;
    std::string postFlashPort;
    bool ecuAnswered = false;
    std::string backupPath;
    // Sectors of the image that the write left as the ECU holds them.
    std::vector<FlashSector> keptSectors;
};

// "left 0x...-0x... as the ECU holds it: ..." for a kept sector of a plan.
std::string keptSectorText(const FlashSector &sector);

void programSession(DfuSession &session, const Image &image, const FlashOptions &options,
                    const ProgressCallback &progress, FlashReport &report);

// A trace event and, when set, one call of the callback.
void reportProgress(const ProgressCallback &progress, Stage stage, const std::string &message,
                    std::optional<std::uint32_t> ecuSerial, const std::string &detail, double fraction);
void compareEcuSerials(const FlashReport &report, std::optional<std::uint32_t> serial);
// A backup file name in the folder (executableDir() when empty) that does not exist yet.
std::string defaultBackupPath(const std::string &folder, const std::string &label);

} // namespace fenkflash
