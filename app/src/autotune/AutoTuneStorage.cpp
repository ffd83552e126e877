// Keeping the session in the project, ending a session, resetting the
// learning state, and following the open project.

#include "autotune/AutoTuneController.h"

#include "appcontroller/ControllerHost.h"
#include "editors/TableEditorController.h"

#include "base/JsonRepeatedKeys.h"
#include "project/ProjectManager.h"

#include <QJsonDocument>

namespace {

const QString kSessionKey = QStringLiteral("AutoTuneSession");
// Where a stored session that cannot be read is kept, with ".2", ".3", …
// for the next ones; never read back.
const QString kUnreadableKey = QStringLiteral("AutoTuneSessionUnreadable");

// Why a stored session does not read.
QString unreadableReason(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
    if (const QString repeated = vl::repeatedJsonKey(text.toUtf8()); !repeated.isEmpty())
        return repeated;
    return document.isObject() ? QStringLiteral("it is not a session this version reads")
                               : QStringLiteral("it holds no JSON object");
}

} // namespace

void AutoTuneController::save()
{
    auto &manager = m_project;
    if (m_projectKey.isEmpty() || m_projectKey != manager.projectPath || m_engine.cells.isEmpty())
        return;
    try {
        manager.setSetting(kSessionKey, QString::fromUtf8(m_engine.toCompactJson()));
    } catch (const std::exception &error) {
        if (active()) {
            m_engine.stop();
            m_autosaveTimer.stop();
            m_liveTimeout.stop();
        }
        setStatus(QStringLiteral("Cannot save AutoTune session: ") + QString::fromUtf8(error.what()));
    }
}

void AutoTuneController::onAutosaveTimer()
{
    // A replay past loading takes the save at its next turn.
    if (m_replaying && (m_engine.state == Engine::Learning || m_engine.state == Engine::Filtered))
        m_replaySaveDue = true;
    else
        save();
}

void AutoTuneController::stop()
{
    ++m_generation;
    m_replaySaveDue = false; // the session is saved here
    const bool wasActive = active();
    m_engine.stop();
    m_autosaveTimer.stop();
    m_liveTimeout.stop();
    m_replaying = false;
    if (m_editorReloadPending) {
        m_editorReloadPending = false;
        reloadEditor();
    }
    if (wasActive) {
        m_status = QStringLiteral("Stopped. Save the project to keep the VE changes. Burning is a separate step.");
        save();
    }
    emit changed();
}

void AutoTuneController::reset()
{
    if (active())
        return;
    m_engine.resetStatistics();
    m_runs.clear();
    save();
    m_status = QStringLiteral("Statistics and learning tables reset; VE values retained");
    emit changed();
}

void AutoTuneController::resetDelay()
{
    if (active())
        return;
    m_engine.resetAfrDelayTable();
    save();
    emit changed();
}

void AutoTuneController::replaceEngine()
{
    m_engine = Engine();
}

void AutoTuneController::clearProject()
{
    stop();
    m_editor->unload();
    m_projectKey.clear();
    m_tables.clear();
    m_channels.clear();
    m_tableChoices.clear();
    m_channelChoices.clear();
    m_runs.clear();
    replaceEngine();
    emit configChanged();
    emit changed();
}

// Kept under a key of its own before the next save stores a new session,
// and told: every unreadable session keeps its own copy.
void AutoTuneController::preserveUnreadableSession(const QString &text)
{
    auto &manager = m_project;
    const QString kept = manager.keepSettingAside(kUnreadableKey, text);
    m_app.reportSetAside(QStringLiteral("The stored AutoTune session could not be read (%1). It is kept in the "
                                        "project settings file %2 under \"%3\"; AutoTune starts from defaults.")
                             .arg(unreadableReason(text),
                                  vl::project::changeSuffix(manager.projectPath, QStringLiteral(".vlsettings")),
                                  kept));
}

void AutoTuneController::loadProject()
{
    ++m_generation;
    m_autosaveTimer.stop();
    m_liveTimeout.stop();
    m_replaying = false;
    replaceEngine();
    m_runs.clear();
    m_tables.clear();
    m_channels.clear();
    m_tableChoices.clear();
    m_channelChoices.clear();
    m_lastSample.clear();
    m_veField.clear();
    m_mode = 0;
    auto &manager = m_project;
    m_projectKey = manager.projectPath;
    if (!manager.definition)
        return;

    fillDefinitionLists();
    pickDefinitionNames();
    const QString text = manager.setting(kSessionKey);
    bool restored = text.isEmpty();
    if (!text.isEmpty()) {
        const QByteArray bytes = text.toUtf8();
        // A session that names a key twice is not one this version reads.
        restored = vl::repeatedJsonKey(bytes).isEmpty()
                   && Engine::fromJson(QJsonDocument::fromJson(bytes).object(), m_engine);
        if (!restored)
            preserveUnreadableSession(text);
    }
    if (text.isEmpty() || !restored)
        resetFilters();
    const bool bound = bindVeTable();
    reloadEditor();
    if (bound)
        m_status = restored ? QStringLiteral("Ready") : QStringLiteral("Saved session is invalid; defaults loaded");
    emit configChanged();
    emit changed();
}
