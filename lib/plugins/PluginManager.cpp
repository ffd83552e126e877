/*
 * Keeps the plug-in entries, pairs each with a session that runs its worker, and stores the signed
 * ones in registry.json. Entries come from the registry at start, from an installation or from a
 * development manifest; they pass through addEntry, which wires the session, and then startPlugin.
 * Stopping is asynchronous: stopSessionThen polls until the worker has ended and then runs the
 * next step. Session signals lead to the changed signal, which also drives the shutdown check. An
 * entry must be looked up again after the list may have changed.
 */
#include "plugins/PluginManager.h"

#include "base/FileIo.h"
#include "plugins/IdentityRules.h"
#include "plugins/InstalledVersion.h"
#include "plugins/ManagerFiles.h"
#include "plugins/StagedDirectoryActivation.h"
#include "plugins/WireChecks.h"

#include "base/UnreadableFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace vl::plugins {
namespace {

// At least two parts are needed: "com.example" and "my-tool" match, "tool" does not. A match holds
// no slash and no two dots in a row, so it can serve as one folder name below the plug-ins
// directory.
const QRegularExpression &idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z0-9]*(?:[.-][a-z0-9]+)+$"));
    return pattern;
}

// Three numbers without leading zeros: "1.10.0" matches, "1.02.0" and "1.2" do not. Each version
// thus has one spelling and one directory name.
const QRegularExpression &versionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
    return pattern;
}

// Levels other than 2 and 3 come out as INFO, including values above 3.
QString levelName(quint32 level)
{
    if (level == 3)
        return QStringLiteral("ERROR");
    if (level == 2)
        return QStringLiteral("WARN");
    return QStringLiteral("INFO");
}

// The text is the enumerator's own name, so renaming a state also changes what plugins() reports.
QString stateName(PluginSession::State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<PluginSession::State>().valueToKey(state));
}

} // namespace

// An empty dataDir leaves pluginsDir empty, which turns off loading, saving and installing.
// Development plug-ins do not depend on it.
PluginManager::PluginManager(const QString &workerPath, bool developmentEnabled, bool safeMode, QObject *parent,
                             const QString &dataDir)
    : QObject(parent), workerPath(workerPath), dataDir(dataDir), developmentEnabled_(developmentEnabled),
      safeMode_(safeMode)
{
    // A worker that ends and a session that stops, fails or goes away all
    // announce `changed`.
    connect(this, &PluginManager::changed, this, &PluginManager::checkShutdownSoon);
    if (dataDir.isEmpty())
        return;
    pluginsDir = QDir(dataDir).filePath(QStringLiteral("plugins"));
    trustStorePath_ = QDir(dataDir).filePath(QStringLiteral("plugin-trust.json"));
    // Loading waits for the event loop, which gives the creator time to connect to
    // registrySetAside and sessionAdded before they are emitted.
    QTimer::singleShot(0, this, &PluginManager::loadRegistry);
}

PluginManager::~PluginManager()
{
    // Activations are children; delete them first so none runs a callback
    // into a half-destroyed manager.
    const auto pending = std::exchange(pendingActivations, {});
    // The map was emptied before the deletion, so code reached from a destructor finds no pointer
    // to a deleted activation.
    qDeleteAll(pending);
}

// The pointer leads into the entries list. Do not keep it across addEntry, eraseEntry or a wait
// for a worker.
PluginManager::PluginEntry *PluginManager::findEntry(const QString &id)
{
    for (PluginEntry &entry : entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

PluginManager::PluginEntry *PluginManager::findSignedEntry(const QString &id)
{
    for (PluginEntry &entry : entries) {
        if (entry.id == id && entry.isSigned)
            return &entry;
    }
    return nullptr;
}

// loadRegistry and loadDevelopment also use this to test whether an id is taken, which works
// because addEntry gives each entry a session.
PluginSession *PluginManager::session(const QString &id) const
{
    for (const PluginEntry &entry : entries) {
        if (entry.id == id)
            return entry.session;
    }
    return nullptr;
}

// Listeners run inside this call, so the caller's state must be consistent before it.
// activateVersion, for example, restores the entry first and reports afterwards.
void PluginManager::setError(const QString &message)
{
    error_ = message;
    emit changed();
}

// Version 1.2.0 of com.example.tool is at com.example.tool/versions/1.2.0 below the plug-ins
// directory. Callers that take the parts from the registry file check both patterns first.
QString PluginManager::versionDirectory(const QString &id, const QString &version) const
{
    return pluginsDir + u'/' + id + QStringLiteral("/versions/") + version;
}

QString PluginManager::settingsPath() const
{
    return QDir(dataDir).filePath(QStringLiteral("plugin-settings.ini"));
}

// Builds a fresh snapshot for display on each call. An entry without a session counts as stopped
// with process id 0.
QVariantList PluginManager::plugins() const
{
    QVariantList list;
    for (const PluginEntry &entry : entries) {
        const PluginSession::State state = entry.session ? entry.session->state() : PluginSession::Stopped;
        const qint64 pid = entry.session ? entry.session->processId() : 0;
        const bool stopped = state == PluginSession::Stopped || state == PluginSession::Failed;
        // A refusal by startPlugin is shown before the session's error, because the session was
        // never asked to start and its text would be an older one. canRestart also needs process
        // id 0, since a session can be in the Failed or Stopped state while its worker is still
        // ending.
        list.append(QVariantMap{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("signed"), entry.isSigned},
            {QStringLiteral("version"), entry.version},
            {QStringLiteral("publisher"), entry.publisher},
            {QStringLiteral("keyId"), entry.keyId},
            {QStringLiteral("previous"), entry.previous},
            {QStringLiteral("enabled"), entry.enabled},
            {QStringLiteral("state"), stateName(state)},
            {QStringLiteral("error"), !entry.refusal.isEmpty() ? entry.refusal
                                      : entry.session  ? entry.session->error()
                                                       : QString()},
            {QStringLiteral("logs"), entry.logs},
            {QStringLiteral("pid"), pid},
            {QStringLiteral("canRestart"), !safeMode_ && entry.enabled && (entry.isSigned || developmentEnabled_)
                                               && pid == 0 && stopped},
            {QStringLiteral("canDisable"), state == PluginSession::Starting || state == PluginSession::Ready},
        });
    }
    return list;
}

// Restores the installed plug-ins and starts the enabled ones. One bad element does not stop the
// rest, but it gets no entry, so the next saveRegistry leaves it out of the file.
void PluginManager::loadRegistry()
{
    if (pluginsDir.isEmpty() || safeMode_)
        return;
    // Written back whole by the next install or change: a file that does not
    // read, or is of another form, is kept aside first.
    const QString path = pluginsDir + QStringLiteral("/registry.json");
    const QString what = QStringLiteral("The plug-in registry file");
    const QString fallback = QStringLiteral("installed plug-ins stay off until they are installed again");
    QString note;
    const QJsonObject registry = readJsonObjectOrSetAside(path, kMaxManagerJsonBytes, what, fallback, &note);
    // Covers JSON that reads but has the wrong form. An existing note means the file was already
    // dealt with, and an empty object is treated as having nothing to load.
    if (note.isEmpty() && !registry.isEmpty()
        && (registry.value(QStringLiteral("schema")) != QJsonValue(1)
            || !registry.value(QStringLiteral("plugins")).isArray()))
        note = setAsideUnreadable(path, what, QStringLiteral("it is not a registry of schema 1"), fallback).message;
    if (!note.isEmpty())
        emit registrySetAside(note);
    // Tested again because the checks above only produce the note; the contents in memory are
    // still of the wrong form.
    if (registry.value(QStringLiteral("schema")) != QJsonValue(1) || !registry.value(QStringLiteral("plugins")).isArray())
        return;
    const QJsonArray list = registry.value(QStringLiteral("plugins")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject element = value.toObject();
        const QString id = element.value(QStringLiteral("id")).toString();
        const QString active = element.value(QStringLiteral("active")).toString();
        if (int(entries.size()) >= kMaxPlugins)
            continue;
        // Both strings become parts of a path below, so the patterns are checked before any
        // directory is touched. When an id occurs twice, the first accepted element wins.
        if (!idPattern().match(id).hasMatch() || !versionPattern().match(active).hasMatch() || session(id))
            continue;
        PackageInfo package;
        QString reason;
        // The version's own manifest must carry the id it is registered under; a directory that
        // verifies but holds another plug-in is rejected.
        if (!verifyInstalledVersion(versionDirectory(id, active), verificationTrustPath(), &package, &reason)
            || package.id != id) {
            setError(QStringLiteral("Installed plugin %1 rejected: %2").arg(id, reason));
            continue;
        }
        QString previous = element.value(QStringLiteral("previous")).toString();
        // A malformed previous version only costs the plug-in its rollback; the active version
        // still loads.
        if (!previous.isEmpty() && !versionPattern().match(previous).hasMatch())
            previous.clear();
        PluginEntry entry;
        entry.id = id;
        entry.name = package.manifest.value(QStringLiteral("name")).toString();
        entry.isSigned = true;
        entry.enabled = element.value(QStringLiteral("enabled")).toBool(false);
        entry.version = active;
        entry.previous = previous;
        // Name, publisher and key id come from the verified manifest; the registry supplies only
        // the versions and the enabled flag.
        entry.publisher = package.publisher;
        entry.keyId = package.keyId;
        PluginEntry &added = addEntry(std::move(entry));
        if (added.enabled)
            startPlugin(added);
    }
    emit changed();
}

// Looks at the files as they are now, so a version that was accepted at load can still fail here
// later.
bool PluginManager::verifyActiveVersion(const PluginEntry &entry, PackageInfo *installed, QString *reason) const
{
    return verifyInstalledVersion(versionDirectory(entry.id, entry.version), verificationTrustPath(), installed,
                                  reason);
}

// Writes the whole list each time. Development entries are left out, so they last only as long as
// this manager.
bool PluginManager::saveRegistry()
{
    if (pluginsDir.isEmpty() || !QDir().mkpath(pluginsDir))
        return false;
    QJsonArray list;
    for (const PluginEntry &entry : entries) {
        if (!entry.isSigned)
            continue;
        list.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                {QStringLiteral("active"), entry.version},
                                {QStringLiteral("previous"), entry.previous},
                                {QStringLiteral("enabled"), entry.enabled}});
    }
    return writeJsonObject(pluginsDir + QStringLiteral("/registry.json"),
                           QJsonObject{{QStringLiteral("schema"), 1}, {QStringLiteral("plugins"), list}});
}

// Starts the entry's worker with its manifest. A development plug-in uses the manifest path it was
// loaded from; an installed one must pass verification and have a matching runtime manifest. False
// can also mean that nothing was tried, as in safe mode or for a disabled entry.
bool PluginManager::startPlugin(PluginEntry &entry)
{
    if (safeMode_ || !entry.enabled || !entry.session)
        return false;
    if (!entry.isSigned)
        return entry.session->start(workerPath, entry.manifestPath, true, safeMode_);
    // An installed version is verified again before every start.
    PackageInfo package;
    QString reason;
    const QString versionDir = versionDirectory(entry.id, entry.version);
    if (!verifyActiveVersion(entry, &package, &reason)) {
        // The refusal is kept in the entry so that plugins() goes on showing it after error_ has
        // moved on. The next successful verification clears it.
        entry.refusal = startRefusal(entry, reason);
        setError(reason);
        return false;
    }
    entry.refusal.clear();
    entry.manifestPath = writeRuntimeManifest(package, versionDir);
    if (entry.manifestPath.isEmpty()) {
        setError(QStringLiteral("Cannot write verified runtime manifest"));
        return false;
    }
    return entry.session->start(workerPath, entry.manifestPath, true, safeMode_);
}

// Derives the manifest the worker is started with from the verified package manifest and puts it
// beside the library. Returns its path, or an empty string when it cannot be written or a
// different one is already there.
QString PluginManager::writeRuntimeManifest(const PackageInfo &package, const QString &versionDir) const
{
    // The worker's entry is a bare file name. For an entry of "bin/tool.so" the manifest is
    // written to bin/runtime.json and names "tool.so".
    const QFileInfo library(QDir(versionDir).filePath(package.entry));
    const QString path = library.dir().filePath(QStringLiteral("runtime.json"));
    const QJsonObject &manifest = package.manifest;
    const QJsonObject runtime{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("id"), package.id},
        {QStringLiteral("name"), manifest.value(QStringLiteral("name"))},
        {QStringLiteral("version"), package.version},
        {QStringLiteral("abi"), manifest.value(QStringLiteral("abi"))},
        {QStringLiteral("platform"), hostPlatform()},
        {QStringLiteral("entry"), library.fileName()},
        {QStringLiteral("requiredFeatures"), manifest.value(QStringLiteral("requiredFeatures"))},
        {QStringLiteral("optionalFeatures"), manifest.value(QStringLiteral("optionalFeatures"))},
        {QStringLiteral("capabilities"), manifest.value(QStringLiteral("capabilities"))},
    };
    // The same package gives the same object, so a file from an earlier start compares equal and
    // is used without writing. One that differs is refused and not overwritten.
    const QJsonObject existing = readJsonObject(path);
    if (existing.isEmpty())
        return writeJsonObject(path, runtime) ? path : QString();
    return existing == runtime ? path : QString();
}

// Registers an unsigned plug-in from a manifest file and starts it. The registry is not saved, so
// it has to be loaded again in the next run.
bool PluginManager::loadDevelopment(const QString &path)
{
    error_.clear();
    const QString absolute = localAbsolutePath(path);
    PluginManifest manifest;
    QString reason;
    if (safeMode_ || !developmentEnabled_) {
        reason = QStringLiteral("Plugins are disabled. Development plugins require --plugin-development; "
                                "--safe-mode always disables them.");
    } else if (int(entries.size()) >= kMaxPlugins) {
        reason = QStringLiteral("The development manager supports at most 32 plugins.");
    } else if (readRuntimeManifest(absolute, &manifest, &reason) && session(manifest.id)) {
        reason = QStringLiteral("This plugin is already registered. Disable or restart its existing worker.");
    }
    // A manifest that could not be read enters no branch above; its failure shows only in the
    // reason filled in by readRuntimeManifest.
    if (!reason.isEmpty()) {
        setError(reason);
        return false;
    }
    PluginEntry entry;
    entry.manifestPath = absolute;
    entry.id = manifest.id;
    entry.name = manifest.name;
    entry.enabled = true;
    PluginEntry &added = addEntry(std::move(entry));
    const bool started = startPlugin(added);
    // The entry stays in the list even when the start failed, so its error can be shown and
    // restart can try again.
    emit changed();
    return started;
}

// The session is created here, as a child of the manager, and replaces whatever the passed entry
// held. The returned reference is for immediate use, since it points into the list.
PluginManager::PluginEntry &PluginManager::addEntry(PluginEntry entry)
{
    entry.session = new PluginSession(this);
    entries.push_back(std::move(entry));
    wireSession(entries.back());
    return entries.back();
}

// The session is deleted later, from the event loop, because the erase may be running below one of
// its signals. Its destroyed signal then leads to another shutdown check.
void PluginManager::eraseEntry(const QString &id)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->id == id) {
            if (it->session)
                it->session->deleteLater();
            entries.erase(it);
            return;
        }
    }
}

// The handlers capture the session and not the entry, because entries can move or vanish while the
// session lives. They search the list by session pointer and do nothing to an entry that has been
// erased.
void PluginManager::wireSession(PluginEntry &entry)
{
    PluginSession *session = entry.session;
    connect(session, &PluginSession::stateChanged, this, &PluginManager::changed);
    connect(session, &PluginSession::stateChanged, this,
            [this, session](PluginSession::State state) { watchProbation(session, state); });
    connect(session, &PluginSession::workerExited, this, &PluginManager::changed);
    connect(session, &QObject::destroyed, this, &PluginManager::checkShutdownSoon);
    connect(session, &PluginSession::logMessage, this,
            [this, session](quint32 level, const QString &message) { appendLog(session, level, message); });
    // Announced before the worker starts, so listeners miss none of its signals. During a first
    // installation the entry has only its id at this point; name and version follow in
    // activateVersion.
    emit sessionAdded(session);
}

void PluginManager::appendLog(PluginSession *session, quint32 level, const QString &message)
{
    for (PluginEntry &entry : entries) {
        if (entry.session != session)
            continue;
        entry.logs += QStringLiteral("[%1] [%2] %3\n")
                          .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), levelName(level), message);
        // The oldest text is dropped, so the cut can fall in the middle of a line.
        if (entry.logs.size() > kMaxLogCharacters)
            entry.logs = entry.logs.right(kMaxLogCharacters);
        break;
    }
    emit changed();
}

// For installed plug-ins only. The flag is saved before the start, so a plug-in that fails to
// start stays enabled and is tried again when the registry is next loaded.
bool PluginManager::enable(const QString &id)
{
    PluginEntry *entry = findSignedEntry(id);
    if (!entry)
        return false;
    entry->enabled = true;
    if (!saveRegistry())
        return false;
    const bool started = startPlugin(*entry);
    emit changed();
    return started;
}

void PluginManager::disable(const QString &id)
{
    // Disabling also cancels an installation in progress, which would otherwise end in
    // activateVersion with the plug-in enabled again.
    if (StagedDirectoryActivation *pending = pendingActivations.take(id))
        delete pending;
    PluginEntry *entry = findEntry(id);
    if (!entry)
        return;
    entry->enabled = false;
    // The wish to keep the plug-in off must not be lost silently: a failed
    // save leaves the file saying "enabled" for the next start.
    if (entry->isSigned && !saveRegistry())
        error_ = QStringLiteral("Cannot save plugin registry");
    // The worker is stopped even when the save failed, so the plug-in is off for this run either
    // way.
    if (entry->session)
        entry->session->stop();
    emit changed();
}

// Does not stop a running worker; it is meant for an entry that plugins() reports with canRestart.
// The enabled flag must already be set, or startPlugin refuses.
bool PluginManager::restart(const QString &id)
{
    PluginEntry *entry = findEntry(id);
    return entry && startPlugin(*entry);
}

// True means that the removal has begun. The entry and its files stay until the worker has ended,
// and if it does not end, nothing is removed.
bool PluginManager::remove(const QString &id, bool keepSettings)
{
    if (pendingActivations.contains(id)) {
        setError(QStringLiteral("Package installation in progress"));
        return false;
    }
    PluginEntry *entry = findEntry(id);
    if (!entry || !entry->isSigned)
        return false;
    stopSessionThen(entry->session, [this, id, keepSettings] { finishRemove(id, keepSettings); });
    return true;
}

void PluginManager::finishRemove(const QString &id, bool keepSettings)
{
    // The entry leaves the registry before the files are deleted, so that an interruption leaves
    // unused files behind rather than an entry without its files.
    eraseEntry(id);
    saveRegistry();
    // Delete only a real directory below the plug-ins directory: canonical
    // paths are compared, and a link in place of the plug-in's folder is
    // left alone rather than followed.
    const QFileInfo directory(QDir(pluginsDir).filePath(id));
    const QString root = QFileInfo(pluginsDir).canonicalFilePath();
    // The slash appended to the root in the test below matters: with the root /data/plugins, a
    // directory /data/plugins-old/x would otherwise pass as being inside it. An empty root means
    // the plug-ins directory could not be resolved, and nothing is deleted.
    const QString canonical = directory.canonicalFilePath();
    if (!root.isEmpty() && !directory.isSymLink() && directory.isDir()
        && canonical.startsWith(root + u'/', Qt::CaseSensitive))
        QDir(canonical).removeRecursively();
    if (!keepSettings && settingsFileRefusal(settingsPath()).isEmpty()) {
        // This removes the plug-in's own group; the other groups in the shared file stay.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.remove(settingsGroupName(id));
        settings.sync();
    }
    emit changed();
}

// Asks the session to stop and runs the continuation once it has ended. The continuation runs from
// the event loop and never inside this call, even for a null session, so it must capture values
// and look entries up again.
void PluginManager::stopSessionThen(PluginSession *session, Continuation continuation)
{
    if (session)
        session->stop();
    auto *timer = new QTimer(this);
    timer->setInterval(25);
    // The counter is shared because the handler's own captures are const and cannot count.
    auto polls = std::make_shared<int>(0);
    QPointer<PluginSession> watched(session);
    connect(timer, &QTimer::timeout, this, [this, timer, polls, watched, continuation] {
        // A session deleted in the meantime counts as ended. The process id is checked beside the
        // state because a session that has failed may still have a live worker holding the
        // version's files.
        const bool ended = !watched
                           || (watched->processId() == 0 && watched->state() != PluginSession::Starting
                               && watched->state() != PluginSession::Stopping);
        if (ended) {
            timer->stop();
            // deleteLater keeps the timer, and with it this handler and its captured continuation,
            // alive until the call is over. Stopping it first ensures that the continuation runs
            // once.
            timer->deleteLater();
            continuation();
            return;
        }
        // The 241st poll gives up, about six seconds after the stop (241 times 25 ms). The
        // continuation is then dropped, so an update, rollback or removal leaves the active
        // version as it was.
        if (++*polls > 240) {
            timer->stop();
            timer->deleteLater();
            setError(QStringLiteral("Worker did not stop; active version retained"));
        }
    });
    timer->start();
}

// Only asks the sessions to stop; isIdle tells when they have. The enabled flags are not changed,
// so the same plug-ins start again in the next run.
void PluginManager::stopAll()
{
    const auto pending = std::exchange(pendingActivations, {});
    qDeleteAll(pending);
    for (PluginEntry &entry : entries) {
        if (entry.session)
            entry.session->stop();
    }
}

bool PluginManager::isIdle() const
{
    if (!pendingActivations.isEmpty())
        return false;
    for (const PluginEntry &entry : entries) {
        if (!entry.session)
            continue;
        const PluginSession::State state = entry.session->state();
        // A process id other than 0 keeps the manager busy whatever the state says, so that the
        // program does not close over a worker that is still ending.
        if (entry.session->processId() != 0 || state == PluginSession::Starting || state == PluginSession::Stopping)
            return false;
    }
    return true;
}

// True means the program can close at once. False means that shutdownFinished will follow when the
// last worker has ended, so the caller connects to it and lets the event loop run.
bool PluginManager::requestShutdown()
{
    stopAll();
    if (isIdle()) {
        shutdownWaiting_ = false;
        return true;
    }
    // A second close request while the first one waits adds no second wait.
    shutdownWaiting_ = true;
    return false;
}

void PluginManager::checkShutdownSoon()
{
    // Every end of a worker or change of a session's state comes through
    // here: the check runs once the notification that brought it is over,
    // so that the close it lets go on never runs inside a session's own
    // handler.
    if (!shutdownWaiting_ || shutdownCheckPosted_)
        return;
    // Several notifications in a row share one queued check.
    shutdownCheckPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            shutdownCheckPosted_ = false;
            // Looked at again because things may have changed while the check was queued. If a
            // worker is still ending, the wait stays on and its next notification queues another
            // check.
            if (!shutdownWaiting_ || !isIdle())
                return;
            // Cleared before the signal, so that a later notification does not announce the same
            // shutdown twice.
            shutdownWaiting_ = false;
            emit shutdownFinished();
        },
        Qt::QueuedConnection);
}

} // namespace vl::plugins
