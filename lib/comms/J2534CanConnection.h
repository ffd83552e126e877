#pragma once

// The framed ECU protocol over CAN with ISO 15765-2 transport through a J2534
// pass-thru cable: one ISO15765 channel, one flow-control filter for the
// pair of identifiers, and the command layer's bytes in messages of up to
// 4095 bytes. Unsolicited stream frames ('P' frames) are kept apart from
// replies for the live-data service's channel streaming, which takes each as
// the frame's payload after the 'P': the ECU's frame byte, then the streamed
// bytes.

#include "comms/EcuConnection.h"
#include "comms/J2534Driver.h"

#include <memory>

namespace vl::comms {

class EcuCommsMonitor;

struct J2534CanSettings {
    QString driverPath; // empty: j2534::defaultDriverPath()
    int driverMode = 0; // 0 automatic, 1 in process, 2 bridge
    QString bridgePath; // empty: velmora-j2534-bridge beside the program
    int txId = 0x710;
    int rxId = 0x720;
    int bitrate = 500000;

    // The defaults with VELMORA_CAN_BITRATE, VELMORA_CAN_TX_ID and
    // VELMORA_CAN_RX_ID applied where they are valid.
    static J2534CanSettings fromEnvironment();
};

class J2534CanConnection : public EcuConnection
{
    Q_OBJECT

public:
    static constexpr int kMaxStreamFrames = 64;
    static constexpr int kMaxPiece = 4095;

    explicit J2534CanConnection(const J2534CanSettings &settings = J2534CanSettings::fromEnvironment(),
                                EcuCommsMonitor *monitor = nullptr, QObject *parent = nullptr);
    ~J2534CanConnection() override;

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    QByteArray read(qint64 maxLength) override;
    qint64 bytesAvailable() const override;
    int timeoutMultiplier() const override;
    bool supportsStreaming() const override;
    QList<QByteArray> takeStreamFrames(int waitMs) override;

    // Volts, or -1 when the device is not open or the query fails.
    double batteryVoltage();
    // "firmware / driver / api", or empty.
    QString driverVersions();

    const J2534CanSettings &settings() const { return m_settings; }
    // Drivers loaded so far by this connection (one, kept across reopening).
    int driverLoads() const { return m_driverLoads; }

private:
    enum class ReadResult { Nothing, Message };

    void setStatus(ConnectionStatus status);
    void fail(const QString &message);
    QString errorText(const QString &step, j2534::ulong64 code);
    ReadResult readOneMessage(int timeoutMs);
    void fillMessage(j2534::ulong64 txFlags, quint32 id, const QByteArray &payload);

    J2534CanSettings m_settings;
    EcuCommsMonitor *m_monitor = nullptr;
    std::unique_ptr<j2534::Driver> m_driver;
    std::unique_ptr<j2534::PassThruMsg> m_message;
    QByteArray m_receive;
    QList<QByteArray> m_streamFrames;
    ConnectionStatus m_status = ConnectionStatus::Disconnected;
    j2534::ulong64 m_deviceId = 0;
    j2534::ulong64 m_channelId = 0;
    bool m_deviceOpen = false;
    bool m_channelOpen = false;
    int m_driverLoads = 0;
};

} // namespace vl::comms
