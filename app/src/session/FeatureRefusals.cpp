// Tooth capture and firmware preparation are not part of this version of
// the session: each request is answered with its one result signal,
// refusing it.

#include "session/CommsController.h"

#include <QTimer>

namespace {

QString unavailable(const QString &feature)
{
    return QStringLiteral("%1 is not available in this version of Velmora.").arg(feature);
}

} // namespace

void CommsController::prepareFirmwareUpdate(const QString &, bool, bool)
{
    emit firmwarePrepared(false, unavailable(QStringLiteral("Firmware preparation")));
}

void CommsController::startToothCapture(const vl::ini::IniLoggerDefinition &, int)
{
    emit toothCaptureChanged(false, unavailable(QStringLiteral("Tooth capture")));
}

void CommsController::stopToothCapture()
{
    m_captureTimer->stop();
    emit toothCaptureChanged(false, QStringLiteral("Stopped · captured frames kept"));
}

void CommsController::toothCaptureTick() {}
