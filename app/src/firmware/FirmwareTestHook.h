#pragma once

// Tests and the self-test reach states of the firmware controller that only
// a device or a network could otherwise produce: the run's job, the busy and
// active marks, the run folder, lists as a scan would leave them, and a
// flash result as the flash job would deliver it.

#include "firmware/FirmwareController.h"

struct FirmwareTestHook {
    static void setBusy(FirmwareController &c, bool busy)
    {
        c.m_busy = busy;
        emit c.changed();
    }
    // The preparing state of a run (operationActive), or idle.
    static void setOperationActive(FirmwareController &c, bool active)
    {
        if (c.operationActive() == active)
            return;
        c.m_preparing = active;
        c.m_busy = active;
        emit c.changed();
    }
    static void setPendingJob(FirmwareController &c, const vl::firmware::FlashJob &job) { c.m_pendingJob = job; }
    static const vl::firmware::FlashJob &pendingJob(const FirmwareController &c) { return c.m_pendingJob; }
    static void setBackupDirectory(FirmwareController &c, const QString &dir) { c.m_backupDirectory = dir; }
    static const vl::firmware::FirmwarePackage &loadedPackage(const FirmwareController &c) { return c.m_loadedPackage; }
    static void setLoadedPackage(FirmwareController &c, const vl::firmware::FirmwarePackage &package)
    {
        c.m_loadedPackage = package;
        emit c.changed();
    }
    static void setLists(FirmwareController &c, const QVariantList &boards, const QVariantList &devices,
                         const QVariantList &serialPorts, int serialIndex)
    {
        c.m_boards = boards;
        c.m_devices = devices;
        c.m_serialPorts = serialPorts;
        c.m_serialIndex = serialIndex;
        emit c.changed();
    }
    static void setFlashing(FirmwareController &c)
    {
        c.m_preparing = false;
        c.m_flashing = true;
        c.m_busy = true;
        emit c.changed();
    }
    static void deliverFlashResult(FirmwareController &c, const vl::firmware::FlashResult &result)
    {
        c.handleFlashResult(result);
    }
    static void report(FirmwareController &c, const QString &stage, const QString &message, double progress)
    {
        c.report(stage, message, progress);
    }
    static void refreshUsbAccess(FirmwareController &c) { c.refreshUsbAccess(); }
};
