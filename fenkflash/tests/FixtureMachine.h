#pragma once

// A machine's USB side for the flashing library's tests: sysfs trees for USB
// devices and tty ports, a device folder and an empty process table, all in a
// temporary folder; nothing is ever signalled.

#include "RealDfuSession.h"
#include "ShimSeams.h"
#include "SysfsRoots.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <utility>

namespace flashtest {

// The USB side of the machine as sysfs shows it, in a temporary folder.
struct FixtureMachine {
    QTemporaryDir root;
    FixtureMachine()
    {
        QDir(root.path()).mkpath("usb");
        QDir(root.path()).mkpath("tty");
        QDir(root.path()).mkpath("dev");
        QDir(root.path()).mkpath("proc");
        fenkflash::detail::setUsbDevicesRoot(root.filePath("usb").toStdString());
        fenkflash::detail::setTtyClassRoot(root.filePath("tty").toStdString());
        fenkflash::detail::setTtyDeviceDir(root.filePath("dev").toStdString());
        fenkflash::detail::setProcRoot(root.filePath("proc").toStdString());
        fenkflash::detail::setSignalSender([](pid_t, int) { return -1; });
    }
    ~FixtureMachine()
    {
        fenkflash::detail::setUsbDevicesRoot("/sys/bus/usb/devices");
        fenkflash::detail::setTtyClassRoot("/sys/class/tty");
        fenkflash::detail::setTtyDeviceDir("/dev");
        fenkflash::detail::setProcRoot("/proc");
        fenkflash::detail::setSignalSender({});
    }
    void plugDfuDevice(const QString &entry = "1-2", const char *devnum = "9")
    {
        const QString dir = root.filePath("usb/" + entry);
        QDir().mkpath(dir);
        for (const auto &[name, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"idVendor", "0483"}, {"idProduct", "df11"}, {"busnum", "1"}, {"devnum", devnum}}) {
            QFile file(dir + '/' + name);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(value) + '\n');
        }
    }
    // A ttyACM port without USB ids whose device file is `target`.
    void plugSerialPort(const QString &name, const QString &target)
    {
        QDir().mkpath(root.filePath("tty/" + name));
        QDir().mkpath(root.filePath("devices/" + name));
        QFile::link(root.filePath("devices/" + name), root.filePath("tty/" + name + "/device"));
        QFile::link(target, root.filePath("dev/" + name));
    }
    QString device(const QString &name) const { return root.filePath("dev/" + name); }
};

} // namespace flashtest
