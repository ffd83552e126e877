#pragma once

// The J2534 pass-thru driver as the CAN connection sees it: the ten PassThru
// calls of a cable maker's driver library (64-bit Linux layout, where every
// unsigned long is 8 bytes), either loaded into this process or run in the
// bridge program velmora-j2534-bridge, which is spoken to over a socket pair.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl::comms::j2534 {

using ulong64 = std::uint64_t;

inline constexpr ulong64 kStatusNoError = 0x00;
inline constexpr ulong64 kErrDeviceNotConnected = 0x08;
inline constexpr ulong64 kErrTimeout = 0x09;
inline constexpr ulong64 kErrBufferEmpty = 0x10;
inline constexpr int kMaxDataSize = 4128;
inline constexpr int kMaxTextLength = 4096;

// One message in the driver's layout: six 8-byte header words, then data.
struct PassThruMsg {
    ulong64 protocolId = 0;
    ulong64 rxStatus = 0;
    ulong64 txFlags = 0;
    ulong64 timestamp = 0;
    ulong64 dataSize = 0;
    ulong64 extraDataIndex = 0;
    unsigned char data[kMaxDataSize] = {};
};
static_assert(sizeof(PassThruMsg) == 4176, "the driver's message layout");

class Driver
{
public:
    virtual ~Driver() = default;

    virtual ulong64 open(ulong64 *deviceId) = 0;
    virtual ulong64 close(ulong64 deviceId) = 0;
    virtual ulong64 connect(ulong64 deviceId, ulong64 protocolId, ulong64 flags, ulong64 bitRate,
                            ulong64 *channelId) = 0;
    virtual ulong64 disconnect(ulong64 channelId) = 0;
    virtual ulong64 readMsgs(ulong64 channelId, PassThruMsg *messages, ulong64 *count, ulong64 timeoutMs) = 0;
    virtual ulong64 writeMsgs(ulong64 channelId, const PassThruMsg *message, ulong64 *count, ulong64 timeoutMs) = 0;
    virtual ulong64 startMsgFilter(ulong64 channelId, ulong64 filterType, const PassThruMsg *mask,
                                   const PassThruMsg *pattern, const PassThruMsg *flowControl,
                                   ulong64 *filterId) = 0;
    virtual ulong64 readVersion(ulong64 deviceId, QString *firmware, QString *driver, QString *api) = 0;
    virtual QString lastError() = 0;
    virtual ulong64 ioctl(ulong64 handle, ulong64 ioctlId, ulong64 *value) = 0;
};

// An installed driver library.
struct DriverInfo {
    QString name;
    QString vendor;
    QString library;
    QString architecture;
    bool iso15765 = true;

    QString label() const;
};

// The driver for a path and a mode (0 automatic, 1 in process, 2 bridge);
// null with error set when it cannot be used. An empty bridge path means
// velmora-j2534-bridge beside the program.
std::unique_ptr<Driver> loadDriver(const QString &path, int mode, const QString &bridgePath, QString *error);

// The bridge driver on a connected socket whose other end speaks as the
// bridge program (which loadDriver starts); the driver owns the socket from
// here on. Null with error set when the greeting is not a usable bridge's.
// For tests and fuzzing of the bridge protocol.
std::unique_ptr<Driver> bridgeDriverOnSocket(int socket, const QString &bridgeName, const QString &driverPath,
                                             QString *error);

// "x86", "x64", "arm", "arm64" or empty, from the ELF or PE header.
QString binaryArchitecture(const QString &path);
QString hostArchitecture();

// J2534_LIBRARY when set and not empty, else the standard driver file.
QString defaultDriverPath();
// The drivers installed in the standard place.
std::vector<DriverInfo> installedDrivers();
// The driver to load for a project's device setting: J2534_LIBRARY always
// wins; otherwise the setting only chooses among the installed drivers (by
// library path, name or label) and never names a file of its own.
QString resolveDriverPath(const QString &deviceSetting);

} // namespace vl::comms::j2534
