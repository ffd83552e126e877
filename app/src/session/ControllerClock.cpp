// Reading and setting the ECU's real-time clock for the clock panel.

#include "session/CommsController.h"

#include "comms/TcpPacketSniffer.h"

namespace {

// Builds raw requests for the ECU's clock, sends them through m_commands and answers each request
// with one rtcRead or rtcSetDone signal. A read prefers the definition's own command and falls
// back to the built one. A set first probes its offset with a read and writes only after that
// succeeds. Both directions use the same field order, from seconds up to the year.
constexpr int kReadTimeoutMs = 2000;
constexpr int kSetTimeoutMs = 1500;
constexpr quint8 kNoClockStatus = 0x84;

// "r", CAN id 0, table 7, offset, length 8.
QByteArray clockRead(quint16 offset)
{
    // The length 3 is given because the second byte is zero and would otherwise end the string.
    // Offset 0x024D goes out high byte first, so the whole request is 72 00 07 02 4D 00 08.
    QByteArray request("r\x00\x07", 3);
    request.append(char(offset >> 8)).append(char(offset & 0xFF));
    request.append(char(0)).append(char(8));
    return request;
}

constexpr quint16 kClockReadOffset = 0x024D;
constexpr quint16 kClockSetOffset = 0x027E;

QString clockErrorText(const vl::comms::EcuCommandResult &result)
{
    if (result.status == kNoClockStatus)
        return QStringLiteral("This controller has no real-time clock");
    if (!result.errorMessage.isEmpty())
        return result.errorMessage;
    return QStringLiteral("The controller did not answer");
}

} // namespace

void CommsController::requestRtcRead()
{
    if (proxyListening() || m_workOffline || !linkConnected() || !m_ini) {
        emit rtcRead(false, QDateTime(), QStringLiteral("Not connected"));
        return;
    }
    const QString *command = m_ini->Commands.find(QStringLiteral("cmdReadMs3Rtc"));
    const QByteArray request =
        command ? vl::comms::TuneCommsService::decodeCommand(*command, 0) : clockRead(kClockReadOffset);
    const vl::comms::EcuCommandResult result = m_commands.sendCommand(request, 8, kReadTimeoutMs);
    if (!result.success) {
        emit rtcRead(false, QDateTime(), clockErrorText(result));
        return;
    }
    const QByteArray &d = result.data;
    if (d.size() < 8) {
        emit rtcRead(false, QDateTime(), QStringLiteral("Short clock reply"));
        return;
    }
    // Going through quint8 keeps bytes above 127 from turning negative. The year is two bytes,
    // high first: 07 E8 gives 7 * 256 + 232 = 2024. Byte 3, the weekday, is skipped because the
    // date implies it.
    const auto byte = [&d](int i) { return int(quint8(d.at(i))); };
    const QDate date(byte(6) << 8 | byte(7), byte(5), byte(4));
    const QTime time(byte(2), byte(1), byte(0));
    if (!date.isValid() || !time.isValid()) {
        emit rtcRead(false, QDateTime(), QStringLiteral("The controller clock is not set"));
        return;
    }
    emit rtcRead(true, QDateTime(date, time, Qt::LocalTime), QString());
}

void CommsController::requestRtcSet(const QDateTime &when)
{
    if (proxyListening() || m_workOffline || !linkConnected()) {
        emit rtcSetDone(false, QStringLiteral("Not connected"));
        return;
    }
    const vl::comms::EcuCommandResult probe = m_commands.sendCommand(clockRead(kClockSetOffset), 8, kSetTimeoutMs);
    if (!probe.success) {
        emit rtcSetDone(false, clockErrorText(probe));
        return;
    }
    const QDate date = when.date();
    const QTime time = when.time();
    QByteArray request("w\x00\x07", 3);
    request.append(char(kClockSetOffset >> 8)).append(char(kClockSetOffset & 0xFF));
    // Length 9 counts the eight clock bytes and the closing 0x5A.
    request.append(char(0)).append(char(9));
    request.append(char(time.second())).append(char(time.minute())).append(char(time.hour()));
    // Qt numbers Monday 1 to Sunday 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
    request.append(char(date.dayOfWeek() % 7 + 1)); // 1 = Sunday
    request.append(char(date.day())).append(char(date.month()));
    request.append(char(date.year() >> 8)).append(char(date.year() & 0xFF));
    request.append(char(0x5A));
    const vl::comms::EcuCommandResult result = m_commands.sendCommand(request, 0, kSetTimeoutMs);
    if (result.success)
        emit rtcSetDone(true, QString());
    else
        emit rtcSetDone(false, clockErrorText(result));
}
