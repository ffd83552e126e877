/*
 * Finds the one connected STM32 DFU device, opens it and carries a flash job through, turning
 * exceptions into the error text of the result. runOnDfuDevice picks the device and hands the open
 * session to runSession, which checks the package, plans the write, takes the backup, programs and
 * records the outcome. That order matters: checks and backup come before programSession, so a
 * failure in them ends the run with the flash not yet erased. The stage string is shared by
 * reference with the backup and the progress callback, so a failure is traced under the step it
 * happened in.
 */
#include "firmware/FlashRun.h"

#include "firmware/BoardNames.h"
#include "firmware/FirmwareFiles.h"

#include <fenkflash/DfuDevice.h>
#include <fenkflash/DfuSession.h>
#include <fenkflash/Failure.h>
#include <fenkflash/MemoryLayout.h>
#include <fenkflash/ProgramSession.h>
#include <fenkflash/Trace.h>
#include <fenkflash/Util.h>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <stdexcept>

namespace vl::firmware {

namespace {

void report(const FlashProgressFunction &progress, const QString &stage, double fraction, const QString &message)
{
    // An empty std::function would throw std::bad_function_call when called, so a job without a
    // listener is allowed here.
    if (progress)
        progress(stage, fraction, message);
}

// The Internal Flash from its lowest region to the end of its highest one.
struct BackupSpan {
    quint64 start = 0;
    quint64 end = 0;
};

quint64 regionEnd(const fenkflash::MemoryRegion &region)
{
    // A region without sectors ends where it starts and so adds no bytes, but its address still
    // counts towards the span.
    if (region.sectors.empty())
        return region.address;
    const fenkflash::FlashSector &last = region.sectors.back();
    // Widened before the addition: a last sector at 0xFFFF0000 of 0x10000 bytes ends at
    // 0x100000000 instead of wrapping to 0 in 32 bits.
    return quint64(last.address) + last.size;
}

// Starts at the lowest region whatever the layout's order, so that every
// region lies inside the buffer.
BackupSpan backupSpan(const fenkflash::MemoryLayout &layout)
{
    // Start values that any region replaces. With no regions the start stays above the end, which
    // the next check refuses.
    BackupSpan span{UINT64_MAX, 0};
    for (const fenkflash::MemoryRegion &region : layout.regions) {
        span.start = std::min<quint64>(span.start, region.address);
        span.end = std::max(span.end, regionEnd(region));
    }
    // The order is tested first so that the unsigned subtraction cannot wrap. A span of exactly 16
    // MiB is still accepted.
    if (!(span.start < span.end) || span.end - span.start > kMaxBackupBytes)
        throw std::runtime_error("Unsupported Internal Flash backup size.");
    // backupFlash copies each region to its offset from the span's start without a bounds check of
    // its own, so it relies on this containment.
    for (const fenkflash::MemoryRegion &region : layout.regions) {
        if (region.address < span.start || regionEnd(region) > span.end)
            throw std::runtime_error("Unsupported Internal Flash backup size.");
    }
    return span;
}

// Reads region by region into one buffer laid out like the address space and saves it as a single
// raw file whose first byte is the lowest flash address.
QString backupFlash(fenkflash::DfuSession &session, const fenkflash::MemoryLayout &layout, const QString &outputDir,
                    const FlashProgressFunction &progress, QString &stage)
{
    const BackupSpan span = backupSpan(layout);
    // Gaps between regions are never read and stay 0xFF, the value of erased flash.
    QByteArray buffer(qsizetype(span.end - span.start), char(0xFF));
    quint64 done = 0;
    stage = QStringLiteral("Backup");
    report(progress, stage, 0.0, QStringLiteral("Reading full Internal Flash, including stored tune"));
    for (const fenkflash::MemoryRegion &region : layout.regions) {
        const quint64 length = region.sectors.empty() ? 0 : regionEnd(region) - region.address;
        const std::vector<std::uint8_t> data = session.readWithProgress(
            region.address, std::size_t(length), [&](std::size_t read, std::size_t) {
                stage = QStringLiteral("Backup");
                // Bytes of finished regions count too: halfway through the second of two adjoining
                // 1 MiB regions this gives (0.5 + 1) / 2 = 0.75.
                report(progress, stage, double(read + done) / double(buffer.size()),
                       QStringLiteral("Reading Internal Flash"));
            });
        // A short read ends the run before the file is saved, so no partial backup can pass for a
        // full one.
        if (data.size() != length)
            throw std::runtime_error("Incomplete flash backup; erase has not started.");
        // With a span from 0x08000000, a region at 0x08100000 lands at offset 0x100000.
        std::copy(data.begin(), data.end(), buffer.begin() + qsizetype(region.address - span.start));
        done += length;
    }
    const QString path = QDir(outputDir).filePath(QStringLiteral("internal-flash.bin"));
    saveFile(path, buffer);
    report(progress, QStringLiteral("Backup"), 1.0, path);
    return path;
}

// Records failed runs as well as good ones. The result is taken by reference because a failure to
// write the record becomes its error text.
void writeResultFile(const FlashJob &job, FlashResult &result)
{
    try {
        const QJsonObject record{
            {QStringLiteral("utc"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {QStringLiteral("success"), result.success},
            {QStringLiteral("verified"), result.verified},
            {QStringLiteral("error"), result.error},
            {QStringLiteral("signature"), job.package.signature},
            {QStringLiteral("imageSha256"), job.package.imageSha256},
            {QStringLiteral("iniSha256"), job.package.iniSha256},
            {QStringLiteral("backup"), result.backupPath},
            {QStringLiteral("trace"), result.tracePath}};
        saveFile(QDir(job.outputDir).filePath(QStringLiteral("result.json")),
                 QJsonDocument(record).toJson(QJsonDocument::Indented));
    } catch (const std::exception &error) {
        // An earlier error is the cause the user needs, so a failure to save the record does not
        // replace it.
        if (result.error.isEmpty())
            result.error = QString::fromUtf8(error.what());
    }
}

} // namespace

FlashResult runSession(fenkflash::DfuSession &session, const FlashJob &job, const FlashProgressFunction &progress)
{
    FlashResult result;
    QString stage = QStringLiteral("Preflight");
    // The trace and the files saved later go into this folder, so it is created first.
    QDir().mkpath(job.outputDir);
    result.tracePath = QDir(job.outputDir).filePath(QStringLiteral("flash.trace.log"));
    fenkflash::startTrace(job.outputDir.toStdString(), result.tracePath.toStdString());
    try {
        // Refuses a changed package before any work on the device. A backup alone uses neither
        // file and skips the check.
        if (!job.backupOnly)
            job.package.verifyUnchanged();
        const fenkflash::MemoryLayout &layout = session.layout();
        // The test for an empty region list also guards the regions.front() call after a
        // backup-only run.
        if (!fenkflash::isInternalFlash(layout.name) || layout.regions.empty())
            throw std::runtime_error("No Internal Flash layout on selected device.");
        fenkflash::Image image;
        if (!job.backupOnly) {
            image = loadFirmwareImage(job.package.imagePath);
            // Checked again after loading: a file replaced between the first check and the read
            // would otherwise be programmed without having been inspected.
            job.package.verifyUnchanged();
            // The returned plan is not used. The call stands here so that an image the planner
            // refuses ends the run before the backup and the erase.
            fenkflash::buildFlashPlan(layout, image, 32, session.transferSize(),
                                      [&session](std::uint32_t address, std::size_t length) {
                                          return session.read(address, length);
                                      });
        }
        std::string outcome = "SUCCESS";
        // A backup-only job takes the backup even when backupFlash is false.
        if (job.backupFlash || job.backupOnly)
            result.backupPath = backupFlash(session, layout, job.outputDir, progress, stage);
        if (job.backupOnly) {
            session.leave(layout.regions.front().address);
            // verified stays false here, as nothing was programmed.
            result.success = true;
        } else {
            fenkflash::FlashOptions options;
            options.imagePath = job.package.imagePath.toStdString();
            options.baseAddress = kFlashBase;
            options.verify = true;
            options.leaveDfu = true;
            options.dfuUid = fenkflash::McuFamily::Disabled;
            // backupFlash has already saved the flash where the job asked for it, so the library
            // is told not to make a backup.
            options.backup = false;
            options.backupPath.clear();
            // The same alignment as in the buildFlashPlan call above; keep the two equal, or the
            // early check plans differently from the real write.
            options.programAlign = 32;
            fenkflash::FlashReport flashReport;
            fenkflash::programSession(
                session, image, options,
                [&](const fenkflash::FlashProgress &step) {
                    if (step.stage == fenkflash::Stage::Backup)
                        return;
                    // Kept up to date so that an exception from programSession is traced under the
                    // step that was running.
                    stage = QString::fromUtf8(fenkflash::stageName(step.stage));
                    report(progress, stage, step.fraction, QString::fromUtf8(step.message));
                },
                flashReport);
            // Programming without a confirmed verification does not count as success; it sets no
            // error text but is traced as NOT_VERIFIED.
            result.success = result.verified = flashReport.verified;
            for (const fenkflash::FlashSector &sector : flashReport.keptSectors)
                result.notes.append(QString::fromStdString(fenkflash::keptSectorText(sector)));
            outcome = flashReport.verified ? "SUCCESS" : "NOT_VERIFIED";
        }
        fenkflash::traceSummary(outcome);
    } catch (const std::exception &error) {
        result.error = QString::fromUtf8(error.what());
        fenkflash::traceFailure(stage.toStdString(), error);
    }
    // Reached after success and after a caught failure alike, so both close the trace and leave a
    // result record.
    fenkflash::closeTrace();
    writeResultFile(job, result);
    return result;
}

FlashResult runOnDfuDevice(const FlashJob &job, const FlashProgressFunction &progress)
{
    FlashResult result;
    const double started = fenkflash::monotonicSeconds();
    try {
        for (;;) {
            const std::vector<fenkflash::DfuDevice> devices = fenkflash::listDfuDevices();
            if (devices.empty()) {
                // Only a job that rebooted a connected ECU waits for the bootloader to show up;
                // otherwise an empty list fails at once.
                if (job.rebootConnected) {
                    const double elapsedMs = (fenkflash::monotonicSeconds() - started) * 1000.0;
                    report(progress, QStringLiteral("Waiting for DFU"), elapsedMs / (kDeviceWaitSeconds * 1000.0),
                           QStringLiteral("Waiting for STM32 bootloader over USB"));
                    fenkflash::sleepSeconds(kDeviceWaitStepSeconds);
                    // Retries while at most 19999 ms have passed, measured after the sleep. Beyond
                    // that, control falls through to the error.
                    if ((fenkflash::monotonicSeconds() - started) * 1000.0 <= kDeviceWaitSeconds * 1000.0 - 1.0)
                        continue;
                }
                throw std::runtime_error("No STM32 DFU device appeared. Use BOOT/reset, then rescan. "
                                         "On Linux the bootloader also needs the udev rule that the firmware window sets up.");
            }
            if (devices.size() > 1)
                throw std::runtime_error(
                    "Multiple STM32 DFU devices are connected. Leave only the target ECU connected.");
            // A rebooted ECU shows up as a new device, so its path is compared only when the user
            // picked a DFU device from the list.
            if (!job.rebootConnected && QString::fromUtf8(devices.front().path) != job.devicePath)
                throw std::runtime_error("Selected DFU device changed. Rescan before continuing.");
            const std::unique_ptr<fenkflash::DfuSession> session = fenkflash::openDfuSession(devices.front());
            // The session object outlives the call. The result returned here carries its own error
            // and paths; the outer one serves failures before a session ran.
            return runSession(*session, job, progress);
        }
    } catch (const std::exception &error) {
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}

QVariantList dfuDeviceEntries()
{
    QVariantList entries;
    for (const fenkflash::DfuDevice &device : fenkflash::listDfuDevices()) {
        QString chip;
        // A device that cannot be opened is still listed, just without its chip family.
        try {
            const std::unique_ptr<fenkflash::DfuSession> session = fenkflash::openDfuSession(device);
            const fenkflash::MemoryLayout &layout = session->layout();
            // The family is told from the size of the first sector, so both lists must have an
            // entry before front() is called.
            if (fenkflash::isInternalFlash(layout.name) && !layout.regions.empty()
                && !layout.regions.front().sectors.empty())
                chip = chipFamilyForSectorSize(layout.regions.front().sectors.front().size);
        } catch (const std::exception &) {
        }
        QString label = QString::fromUtf8(device.product) + QStringLiteral(" \u00B7 ") + QString::fromUtf8(device.serial);
        if (!chip.isEmpty())
            label += QStringLiteral("  \u00B7  STM32") + chip;
        entries.append(QVariantMap{{QStringLiteral("path"), QString::fromUtf8(device.path)},
                                   {QStringLiteral("serial"), QString::fromUtf8(device.serial)},
                                   {QStringLiteral("chip"), chip},
                                   {QStringLiteral("label"), label}});
    }
    return entries;
}

} // namespace vl::firmware
