// The scan of the CAN bus behind the connected ECU: CAN ids 0 to 14 are
// probed one per event-loop turn, with the live poll paused for the scan
// and resumed afterwards only when it ran before.

#include "session/CommsController.h"

#include <QTimer>

namespace {

constexpr int kLastCanId = 14;
constexpr int kProbeTimeoutMs = 300;

} // namespace

void CommsController::requestCanScan()
{
    if (proxyListening()) {
        emit canScanFinished({});
        return;
    }
    if (m_canScanIndex >= 0)
        return;
    m_canDevices.clear();
    if (!m_connection || m_status != QLatin1String("Connected")) {
        emit canScanFinished({});
        return;
    }
    m_pollingBeforeScan = m_polling;
    stopPolling();
    m_canScanIndex = 0;
    QTimer::singleShot(0, this, &CommsController::canScanStep);
}

void CommsController::canScanStep()
{
    if (m_canScanIndex < 0)
        return;
    const bool usable = m_connection && m_status == QLatin1String("Connected") && !m_workOffline;
    if (usable && m_canScanIndex <= kLastCanId) {
        const int id = m_canScanIndex;
        if (const std::optional<QString> name = m_commands.probeCanDevice(id, kProbeTimeoutMs))
            m_canDevices.append(QVariantMap{{QStringLiteral("id"), id},
                                            {QStringLiteral("label"), QStringLiteral("%1 - %2").arg(id).arg(*name)}});
        ++m_canScanIndex;
        QTimer::singleShot(0, this, &CommsController::canScanStep);
        return;
    }
    m_canScanIndex = -1;
    if (m_pollingBeforeScan && usable)
        startPolling();
    emit canScanFinished(m_canDevices);
}
