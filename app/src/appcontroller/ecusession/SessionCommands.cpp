// ECU session commands of the views (burn, fast link, sync decision,
// signature mismatch, clock, controller commands) and the handlers of the
// session's answers. Answers that belong to an earlier connection set-up
// carry its generation and are dropped.

#include "appcontroller/AppController.h"

#include "session/CommsController.h"
#include "autotune/AutoTuneController.h"
#include "dyno/DynoController.h"
#include "session/ProjectSetupController.h"

#include "tune/ElementName.h"
#include "tune/TuneCodec.h"
#include "project/ChoiceRecord.h"
#include "project/TuneCompareModel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace {

constexpr qsizetype kNamedFieldsMax = 8;

// ": a, b, c" naming at most kNamedFieldsMax fields, then how many more;
// empty for none.
QString changedFieldsSuffix(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QString text = QStringLiteral(": ") + names.mid(0, kNamedFieldsMax).join(QStringLiteral(", "));
    if (names.size() > kNamedFieldsMax)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamedFieldsMax);
    return text;
}

// "it replaced 2 of your own changes: a 1 by the ECU's 2, ...", naming a
// few; empty for none.
QString replacedChoicesText(const QStringList &replaced)
{
    if (replaced.isEmpty())
        return {};
    return QStringLiteral("it replaced %1 of your own changes: %2.")
        .arg(replaced.size())
        .arg(vl::project::namedFew(replaced));
}

} // namespace

void AppController::burn()
{
    emit featureUsed(QStringLiteral("burn"));
    if (!m_comms || !hasProject())
        return;
    setStatusMessage(QStringLiteral("Burning to ECU..."));
    QMetaObject::invokeMethod(m_comms, [comms = m_comms] { comms->requestBurn(); });
}

void AppController::onBurnFinished(bool ok, const QString &message, quint64 generation)
{
    if (!isCurrent(generation))
        return;
    if (ok) {
        showStateStatus(QStringLiteral("Burn complete"), StatusLine::Change::BurnPending);
        m_project.clearBurnPending();
        // The ECU's flash holds what it was sent: those choices end.
        m_project.ecuBurned();
        noteBurnDueMayChange();
        saveEcuRecordSoon();
    } else {
        setStatusMessage(QStringLiteral("Burn failed: %1").arg(message));
        emit errorOccurred(QStringLiteral("Burn failed"), message);
    }
    emit ecuStateChanged();
}

void AppController::dismissFastLinkOffer()
{
    m_fastLinkOffer = false;
    m_fastLinkOfferDismissed = true;
    emit ecuStateChanged();
}

void AppController::enableFastLink()
{
    m_fastLinkOffer = false;
    emit ecuStateChanged();
    if (!m_comms)
        return;
    const QString field = QStringLiteral("fenkRfcEnable");
    try {
        m_project.setValue(field, 0, 1.0);
    } catch (const std::exception &error) {
        setStatusMessage(QStringLiteral("Failed to set %1: %2").arg(field, QString::fromUtf8(error.what())));
        return;
    }
    burn();
    QMetaObject::invokeMethod(m_comms, [comms = m_comms] { comms->retryFastLink(); });
}

void AppController::dismissPowerCycleWarning()
{
    m_project.dismissPowerCycleWarning();
    m_powerCycleRequired = false;
    emit ecuStateChanged();
}

void AppController::onConfigErrorDetected(const QString &message, quint64 generation)
{
    if (!isCurrent(generation))
        return;
    m_configError = message;
    if (message.isEmpty())
        statusStateChanged(StatusLine::Change::ConfigErrorCleared);
    emit ecuStateChanged();
}

void AppController::dismissConfigError()
{
    m_configError.clear();
    statusStateChanged(StatusLine::Change::ConfigErrorCleared);
    emit ecuStateChanged();
}

void AppController::onSyncRequired(int diffCount, const QVariantList &diffSummary,
                                   std::shared_ptr<vl::tune::Tune> local, std::shared_ptr<vl::tune::Tune> remote)
{
    m_syncDiffCount = diffCount;
    m_syncDiffs = diffSummary;
    if (local && remote)
        m_syncCompare->compare(*local, *remote, QStringLiteral("PC (your tune)"), QStringLiteral("ECU"));
    m_syncHeldNote = local && remote ? heldAmongDifferences(*local, *remote) : QString();
    m_syncPending = true;
    emit syncStateChanged();
}

// The numbers of the project held at open that the ECU holds otherwise:
// the user never chose them, and sending the project's settings writes them.
QString AppController::heldAmongDifferences(const vl::tune::Tune &local, const vl::tune::Tune &remote) const
{
    const QStringList held = vl::project::heldTheEcuHoldsOtherwise(local, remote, m_project.definition.get(),
                                                                          m_project.tableDrawing());
    if (held.isEmpty())
        return {};
    return QStringLiteral("Velmora holds %1 number(s) its storage held when the project was opened, which nobody "
                          "chose; Send Velmora Settings writes them: %2.")
        .arg(held.size())
        .arg(vl::project::namedFew(held));
}

void AppController::resolveSync(int decision)
{
    if (!m_comms)
        return;
    m_syncPending = false;
    const QString held = std::exchange(m_syncHeldNote, QString());
    emit syncStateChanged();
    QMetaObject::invokeMethod(m_comms, [comms = m_comms, decision] { comms->resolveSync(decision); });
    // Sent at the user's word, the held numbers among them: told, never silent.
    if (decision == 1 && !held.isEmpty())
        setStatusMessage(QStringLiteral("Sending Velmora Settings. ") + held);
    if (decision == 2)
        setWorkOffline(true);
}

void AppController::onUseEcuTune(std::shared_ptr<vl::tune::Tune> remote, quint64 generation)
{
    if (!isCurrent(generation) || !m_project.tune || !remote)
        return;
    autoRestorePoint(m_settings.settings.RestorePointOnConnect, QStringLiteral("Before loading tune from ECU"));
    // The user's own changes the ECU's values replace are named: one the
    // ECU lost when switched off before a burn is no change gone unsaid.
    const QStringList replaced = m_project.choicesReplacedBy(remote->fields);
    // The ECU's pages and what they decode to; the project's own variables
    // stay.
    m_project.takeEcuTune(*remote);
    m_project.notifyTuneChanged();
    saveProject();
    setStatusMessage(replaced.isEmpty() ? QStringLiteral("Loaded tune from ECU")
                                        : QStringLiteral("Loaded tune from ECU; ") + replacedChoicesText(replaced));
}

void AppController::onEcuPageRefreshed(int pageNumber, const QByteArray &bytes, quint64 generation)
{
    if (!isCurrent(generation) || !m_project.definition || !m_project.tune)
        return;
    // The fields whose value the ECU's copy replaced, an edit the ECU never
    // took among them, are named so that no change goes unnoticed; the
    // user's own changes it replaced end, named with both numbers, and
    // those it holds in its working memory stay choices.
    const std::optional<vl::project::ProjectManager::EcuPageTaken> taken = m_project.takeEcuPage(pageNumber, bytes);
    if (!taken)
        return;
    m_project.notifyTuneChanged();
    QString status =
        QStringLiteral("ECU changed its settings; tune updated from ECU") + changedFieldsSuffix(taken->changed);
    if (!taken->replaced.isEmpty())
        status += QStringLiteral("; ") + replacedChoicesText(taken->replaced);
    setStatusMessage(status);
}

void AppController::onSignatureMismatch(const QString &expected, const QString &actual, quint64 generation)
{
    if (!isCurrent(generation) || !hasProject())
        return;
    if (projectVersion() != expected || workOffline())
        return;
    m_autoTune->clearProject();
    m_dyno->clearProject();
    m_project.project->workOffline = true;
    pushConnectionSettings();
    try {
        m_project.save();
    } catch (const std::exception &error) {
        setStatusMessage(QString::fromUtf8(error.what()));
    }
    m_expectedSignature = expected;
    m_detectedSignature = actual;
    m_signatureMismatchPending = true;
    m_definitionRecovery->setSignature(actual);
    emit connectionChanged();
    emit signatureMismatchChanged();
}

void AppController::keepMismatchedProjectOffline()
{
    if (!m_signatureMismatchPending)
        return;
    setWorkOffline(true);
    clearSignatureMismatch();
    showStateStatus(QStringLiteral("Working offline with the existing project definition."),
                    StatusLine::Change::WentOnline);
}

void AppController::clearSignatureMismatch()
{
    m_signatureMismatchPending = false;
    m_expectedSignature.clear();
    m_detectedSignature.clear();
    m_definitionRecovery->reset();
    emit signatureMismatchChanged();
}

void AppController::readControllerClock()
{
    if (!m_comms) {
        emit controllerClockRead(false, 0, QStringLiteral("Not connected"));
        return;
    }
    QMetaObject::invokeMethod(m_comms, [comms = m_comms] { comms->requestRtcRead(); });
}

void AppController::setControllerClockToNow()
{
    if (!m_comms) {
        emit controllerClockSet(false, QStringLiteral("Not connected"));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QMetaObject::invokeMethod(m_comms, [comms = m_comms, now] { comms->requestRtcSet(now); });
}

void AppController::sendControllerCommand(const QString &commandName)
{
    if (!m_comms)
        return;
    QMetaObject::invokeMethod(m_comms, [comms = m_comms, commandName] { comms->requestSendCommand(commandName); });
}

QString AppController::defaultDatalogPath() const
{
    const QString base = hasProject() ? QFileInfo(m_project.projectPath).absolutePath()
                                      : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = QStringLiteral("logs/%1.mlg")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")));
    return QDir(base).filePath(name);
}
