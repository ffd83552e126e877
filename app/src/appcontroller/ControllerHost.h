#pragma once

// What the application controller offers the tool controllers it holds
// (AutoTune, firmware, the Lua editor, the plug-ins' tune and read access,
// updates): the project and the state of the link, the other controllers they
// work beside, the few actions of the program they start, and notice when the
// project or the link changes. They are handed this, not the controller, so
// that none of them depends on the controller's header.

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class CommsController;
class DatalogController;
class DiagnosticsController;
class FirmwareController;
class LuaEditorController;
class QObject;

namespace vl::project {
class AppSettingsService;
class ProjectManager;
} // namespace vl::project

class ControllerHost
{
public:
    virtual ~ControllerHost() = default;

    // ---- the project and the link -------------------------------------------
    virtual vl::project::ProjectManager &projectManager() = 0;
    virtual vl::project::AppSettingsService &settingsStore() = 0;
    virtual bool hasProject() const = 0;
    virtual bool tuneModified() const = 0;
    virtual QString connectionStatus() const = 0;
    virtual bool workOffline() const = 0;
    virtual QVariantMap connectionSettings() const = 0;
    virtual bool syncPending() const = 0;
    virtual bool signatureMismatchPending() const = 0;
    // The kind of the view the main window shows ("newproject", "firstrun", ...).
    virtual QString viewKind() const = 0;

    // ---- the controllers beside them ----------------------------------------
    virtual CommsController *commsController() const = 0;
    virtual DatalogController *datalog() const = 0;
    virtual DiagnosticsController *diagnostics() const = 0;
    virtual FirmwareController *firmware() const = 0;
    virtual LuaEditorController *luaEditor() const = 0;

    // ---- what they ask of the program ---------------------------------------
    virtual double evaluateWithValues(const QString &expression, const QHash<QString, double> &values) const = 0;
    // A file or stored value kept aside because it could not be read.
    virtual void reportSetAside(const QString &note) = 0;
    // A sentence for the status line, as the program's own edits tell theirs.
    virtual void setStatusMessage(const QString &message) = 0;
    virtual void burn() = 0;
    virtual void startConnection() = 0;
    // Throws as the controller's definition install does.
    virtual void installDefinition(const QString &iniPath, const QString &expectedSignature) = 0;
    virtual void clearSignatureMismatch() = 0;
    virtual QObject *createTableEditor(const QString &tableId) = 0;
    virtual QObject *createCurveEditor(const QString &curveId) = 0;
    virtual void releaseEditor(QObject *editor) = 0;
    virtual void unloadEditors() = 0;
    // Tells the views that the project, then the link, changed.
    virtual void announceProjectAndConnection() = 0;

    // ---- notice of changes --------------------------------------------------
    // Each calls `slot` whenever the controller announces the change, while
    // `context` lives, as a connection to the controller's signal would.
    using Slot = std::function<void()>;
    virtual QMetaObject::Connection onProjectChanged(const QObject *context, Slot slot) = 0;
    virtual QMetaObject::Connection onProjectContextChanged(const QObject *context, Slot slot) = 0;
    virtual QMetaObject::Connection onConnectionChanged(const QObject *context, Slot slot) = 0;
    virtual QMetaObject::Connection onSyncStateChanged(const QObject *context, Slot slot) = 0;
};
