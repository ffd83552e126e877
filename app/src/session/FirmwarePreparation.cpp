// Preparing the ECU for a firmware update: the tune backup, the permission
// to enter the bootloader, the reboot into it, and the release of the link.

#include "session/CommsController.h"

#include "base/FileIo.h"
#include "comms/EcuConnection.h"
#include "project/TuneDocument.h"
#include "tune/MsqWriter.h"

#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <stdexcept>

namespace {

// Brings the session to rest, saves the ECU's tune, sets the bootloader permission, sends the
// reboot command and releases the link, in that order. The helpers report trouble by throwing, so
// a failed step skips those after it and reaches the one catch in prepareFirmwareUpdate. That
// catch restarts the polling and monitoring that had been stopped, so the session goes on.
const char *const kPermissionField = "allowDFUwithIgn";

void writeBackupFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!vl::writeFileAtomically(path, bytes, &error))
        throw std::runtime_error(("Backup failed: " + error).toStdString());
}

// Sets the permission bit of every "allowDFUwithIgn" field in RAM.
void allowDfu(vl::comms::TuneCommsService &tune, vl::comms::EcuConnection *connection, const vl::ini::IniFile &ini)
{
    const bool bigEndian = ini.Endianness.compare(QLatin1String("big"), Qt::CaseInsensitive) == 0;
    for (const auto &[number, page] : ini.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            if (field.Name != QLatin1String(kPermissionField))
                continue;
            // Just a single bit inside a U32 is handled. The range 0 to 31 also keeps the shift of
            // 1u below defined.
            if (field.Type != vl::ini::IniFieldKind::Bits || field.DataType.toUpper() != QLatin1String("U32")
                || field.BitStart != field.BitEnd || field.BitStart < 0 || field.BitStart > 31)
                throw std::runtime_error("Unsupported allowDFUwithIgn definition; enter DFU manually.");
            const int pageIndex = number - 1;
            std::optional<QByteArray> bytes;
            try {
                // A read that throws and one that returns nothing end in the same error below,
                // because bytes stays empty in both cases.
                bytes = tune.readPage(connection, ini, pageIndex);
            } catch (const std::exception &) {
            }
            // The sum is made in qsizetype so that a large offset cannot overflow int. In a page
            // of 1024 bytes, offset 1020 still fits and 1021 does not.
            if (!bytes || field.Offset < 0 || qsizetype(field.Offset) + 4 > bytes->size())
                throw std::runtime_error("Cannot read allowDFUwithIgn; enter DFU manually.");
            QByteArray word = bytes->mid(field.Offset, 4);
            quint32 value = 0;
            // The word is assembled in the ECU's byte order, changed and taken apart the same way,
            // so its other 31 bits survive. With BitStart 3 the mask is 8: little-endian 01 00 00
            // 00 becomes 09 00 00 00, and big-endian 00 00 00 01 becomes 00 00 00 09.
            for (int i = 0; i < 4; ++i)
                value |= quint32(quint8(word[bigEndian ? 3 - i : i])) << (8 * i);
            value |= 1u << field.BitStart;
            for (int i = 0; i < 4; ++i)
                word[bigEndian ? 3 - i : i] = char((value >> (8 * i)) & 0xFF);
            if (!tune.writeChunk(connection, ini, pageIndex, field.Offset, word))
                throw std::runtime_error("Cannot enable allowDFUwithIgn; enter DFU manually.");
        }
    }
}

} // namespace

void CommsController::prepareFirmwareUpdate(const QString &backupDir, bool backupTune, bool reboot)
{
    if (proxyListening()) {
        emit firmwarePrepared(false, QStringLiteral("Stop the packet proxy first."));
        return;
    }
    // A call that asks for neither backup nor reboot passes without a connection, as it merely
    // releases the link.
    if ((backupTune || reboot) && (!m_synced || !m_ini || !linkConnected() || m_workOffline)) {
        emit firmwarePrepared(false,
                              QStringLiteral("Connect and complete tune synchronization before firmware preparation."));
        return;
    }
    const bool wasPolling = m_polling;
    try {
        stopLogging();
        stopToothCapture();
        // Waiting edits are flushed before the tune is read, so that the backup can include them.
        m_liveData.flushAllWrites();
        stopPolling();
        m_monitorTimer->stop();
        // The backup comes before the reboot: if the read or either file fails, the permission bit
        // is not touched and no reboot is sent. Both files are written from the same tune read.
        if (backupTune) {
            const vl::tune::Tune tune = m_tuneComms.readTuneFromEcu(m_connection.get(), *m_ini);
            const QDir dir(backupDir);
            writeBackupFile(dir.filePath(QStringLiteral("ecu-tune.vltune")), vl::project::tuneToJson(tune));
            writeBackupFile(dir.filePath(QStringLiteral("ecu-tune.msq")),
                            vl::tune::writeMsq(*m_ini, tune,
                                               {QStringLiteral("Velmora firmware backup"),
                                                QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                                                QStringLiteral("ECU tune read before firmware update")}));
        }
        if (reboot) {
            allowDfu(m_tuneComms, m_connection.get(), *m_ini);
            m_commands.sendCommand(QByteArrayLiteral("Ereboot_dfu"), 0, 1000);
        }
    } catch (const std::exception &error) {
        if (wasPolling && linkConnected())
            startPolling();
        if (m_active)
            m_monitorTimer->start();
        emit firmwarePrepared(false, QString::fromUtf8(error.what()));
        return;
    }
    // The link is released before success is signalled, so a receiver can take it over at once.
    shutdown();
    emit firmwarePrepared(true, QStringLiteral("Requested tune backup saved; communications released."));
}
