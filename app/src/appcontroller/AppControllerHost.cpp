// The application controller as the tool controllers see it
// (ControllerHost.h): each call goes to the controller.

#include "appcontroller/AppController.h"

#include "appcontroller/ControllerHost.h"

namespace {

class AppControllerHost final : public ControllerHost
{
public:
    explicit AppControllerHost(AppController &app) : m_app(app) {}

    vl::project::ProjectManager &projectManager() override { return m_app.projectManager(); }
    vl::project::AppSettingsService &settingsStore() override { return m_app.settingsStore(); }
    bool hasProject() const override { return m_app.hasProject(); }
    bool tuneModified() const override { return m_app.tuneModified(); }
    QString connectionStatus() const override { return m_app.connectionStatus(); }
    bool workOffline() const override { return m_app.workOffline(); }
    QVariantMap connectionSettings() const override { return m_app.connectionSettings(); }
    bool syncPending() const override { return m_app.syncPending(); }
    bool signatureMismatchPending() const override { return m_app.signatureMismatchPending(); }
    QString viewKind() const override { return m_app.viewKind(); }

    CommsController *commsController() const override { return m_app.commsController(); }
    DatalogController *datalog() const override { return m_app.datalog(); }
    DiagnosticsController *diagnostics() const override { return m_app.diagnostics(); }
    FirmwareController *firmware() const override { return m_app.firmware(); }
    LuaEditorController *luaEditor() const override { return m_app.luaEditor(); }

    double evaluateWithValues(const QString &expression, const QHash<QString, double> &values) const override
    {
        return m_app.evaluateWithValues(expression, values);
    }
    void reportSetAside(const QString &note) override { m_app.reportSetAside(note); }
    void setStatusMessage(const QString &message) override { m_app.setStatusMessage(message); }
    void burn() override { m_app.burn(); }
    void startConnection() override { m_app.startConnection(); }
    void installDefinition(const QString &iniPath, const QString &expectedSignature) override
    {
        m_app.installDefinition(iniPath, expectedSignature);
    }
    void clearSignatureMismatch() override { m_app.clearSignatureMismatch(); }
    QObject *createTableEditor(const QString &tableId) override { return m_app.createTableEditor(tableId); }
    QObject *createCurveEditor(const QString &curveId) override { return m_app.createCurveEditor(curveId); }
    void releaseEditor(QObject *editor) override { m_app.releaseEditor(editor); }
    void unloadEditors() override { m_app.unloadEditors(); }
    void announceProjectAndConnection() override
    {
        emit m_app.projectChanged();
        emit m_app.connectionChanged();
    }

    QMetaObject::Connection onProjectChanged(const QObject *context, Slot slot) override
    {
        return QObject::connect(&m_app, &AppController::projectChanged, context, std::move(slot));
    }
    QMetaObject::Connection onProjectContextChanged(const QObject *context, Slot slot) override
    {
        return QObject::connect(&m_app, &AppController::projectContextChanged, context, std::move(slot));
    }
    QMetaObject::Connection onConnectionChanged(const QObject *context, Slot slot) override
    {
        return QObject::connect(&m_app, &AppController::connectionChanged, context, std::move(slot));
    }
    QMetaObject::Connection onSyncStateChanged(const QObject *context, Slot slot) override
    {
        return QObject::connect(&m_app, &AppController::syncStateChanged, context, std::move(slot));
    }

private:
    AppController &m_app;
};

} // namespace

std::unique_ptr<ControllerHost> AppController::makeControllerHost(AppController &app)
{
    return std::make_unique<AppControllerHost>(app);
}
