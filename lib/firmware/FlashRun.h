#pragma once

// The flash run of the firmware update: waiting for the one STM32 DFU device,
// backing up the Internal Flash, programming and verifying the image through
// the flashing library, and the trace and result files of the run folder.
// Blocking; runs on a worker thread. Never throws: every failure ends up as
// the error text of the result.

#include "firmware/FirmwarePackage.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace fenkflash {
class DfuSession;
}

namespace vl::firmware {

struct FlashJob {
    FirmwarePackage package;
    QString outputDir;
    QString devicePath;
    bool backupFlash = true;
    bool backupOnly = false;
    bool rebootConnected = false;
};

struct FlashResult {
    bool success = false;
    bool verified = false;
    QString error;
    QString backupPath;
    QString tracePath;
    // What the run left undone by design, for the user: sectors of the image
    // that cannot be written and already hold its bytes.
    QStringList notes;
};

// (stage, fraction within the stage, message); may be empty.
using FlashProgressFunction = std::function<void(const QString &, double, const QString &)>;

// The largest Internal Flash span a backup holds.
inline constexpr quint64 kMaxBackupBytes = 16u * 1024u * 1024u;
inline constexpr double kDeviceWaitSeconds = 20.0;
inline constexpr double kDeviceWaitStepSeconds = 0.25;

FlashResult runOnDfuDevice(const FlashJob &job, const FlashProgressFunction &progress);
FlashResult runSession(fenkflash::DfuSession &session, const FlashJob &job, const FlashProgressFunction &progress);
// {path, serial, chip, label} per connected STM32 DFU device.
QVariantList dfuDeviceEntries();

} // namespace vl::firmware
