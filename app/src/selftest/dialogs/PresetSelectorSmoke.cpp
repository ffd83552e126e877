/*
 * Runs the application against a simulated ECU and checks a chain of states, where each stage
 * starts from what the stage before it left behind. The stages are joined by &&, so the first
 * failure prints its reason and skips the rest. Results are read from two sides: the project's
 * tune values, and the properties of items found in the open windows. The simulator belongs to the
 * comms thread, so it is reached through blocking queued calls that finish before the scenario
 * goes on.
 */
#include "selftest/dialogs/PresetSelectorSmoke.h"

#include "appcontroller/AppController.h"
#include "comms/SimEcuConnection.h"
#include "project/ProjectManager.h"
#include "selftest/dialogs/OfflineDialogEditsSmoke.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QScopeGuard>

#include <cstdio>
#include <cstring>

namespace {

const QString kSelector = QStringLiteral("dialogSelector:Common CLT Sensors");
const QString kTemp1Value = QStringLiteral("dialogValue:clt_tempC_1");
const QString kTemp2Value = QStringLiteral("dialogValue:clt_tempC_2");
// Compared with the whole status text, so a reworded status would make the waits for a connection
// run into their time limits.
const QString kConnected = QStringLiteral("Connected");

class PresetSelector
{
public:
    explicit PresetSelector(AppController &app) : m_app(app), m_driver(offlineDialogEditsHelpers()) {}

    bool run()
    {
        // The error listener and the CRC corruption end with the scenario,
        // on every way out.
        const auto cleanUp = qScopeGuard([this] {
            // The listener's lambda captures this object, while its sender and context is the
            // application, which lives on after the scenario. If burns() was never reached, the
            // handle is empty and disconnecting it does nothing.
            QObject::disconnect(m_errors);
            setCrcMask(0);
        });
        // The order matters: reconnect() can expect no differences only because burns() has
        // already sent every edit to the ECU, and pageRefresh() still expects the -40 that
        // applyPreset() produced.
        return connect() && applyPreset() && burns() && navigation() && reconnect() && pageRefresh() && pass();
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    double value(const QString &field) { return m_app.projectManager().value(field, 0); }
    bool connected() const { return m_app.connectionStatus() == kConnected; }
    bool connectedOrSyncPending() const { return connected() || m_app.syncPending(); }
    // A button that was not found or has since been destroyed reads as not red. applyPreset()
    // waits for red first, so a button that was never found fails there and does not pass as a
    // cleared one later.
    bool burnRed() const { return m_burn && m_burn->property("danger").toBool(); }

    // The timer starts afresh on each call, so the limit covers this one wait and not the whole
    // scenario.
    bool waitUntil(const std::function<bool()> &condition, qint64 limitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        return UiDriver::waitUntil(timer, condition, limitMs);
    }

    // Used for log lines printed before the items are checked, so a null item must give a word
    // here instead of being dereferenced.
    static QByteArray text(const QQuickItem *item, const char *property)
    {
        return item ? item->property(property).toString().toLocal8Bit() : QByteArrayLiteral("missing");
    }

    // Sets the simulated ECU's CRC corruption on the comms thread, where the
    // simulator answers; nothing happens without a simulated connection.
    void setCrcMask(quint32 mask) const
    {
        CommsController *comms = m_app.commsController();
        if (!comms)
            return;
        // The call blocks until the lambda has run, so the mask is in force before the next burn
        // is requested. Calling this from the comms thread itself would deadlock.
        QMetaObject::invokeMethod(
            comms,
            [comms, mask] {
                if (vl::comms::SimEcuConnection *sim = comms->simulatedEcu())
                    sim->crcCorruption = mask;
            },
            Qt::BlockingQueuedConnection);
    }

    // Whether the current connection is a simulated ECU, and the generation
    // of the configuration in force; read on the comms thread.
    bool simulatorPresent(quint64 &generation) const
    {
        CommsController *comms = m_app.commsController();
        if (!comms)
            return false;
        bool present = false;
        // Capturing the locals by reference works only because the call blocks until the lambda is
        // done. Without a controller the generation stays as the caller set it.
        QMetaObject::invokeMethod(
            comms,
            [&] {
                present = comms->simulatedEcu() != nullptr;
                generation = comms->generation();
            },
            Qt::BlockingQueuedConnection);
        return present;
    }

    bool connect()
    {
        m_app.setUsePopoutsOnly(false);
        m_app.setTuneFieldValue(QStringLiteral("clt_adcChannel"), 1);
        // A starting value different from the preset's, so that the -40 checked in applyPreset()
        // shows a real change from 7.
        m_app.setTuneFieldValue(QStringLiteral("clt_tempC_1"), 7);
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")}});
        m_app.setWorkOffline(false);
        if (!waitUntil([this] { return connectedOrSyncPending(); }, 30000))
            return fail("sim ECU never connected");
        // When tune and ECU differ, the first wait ends with a pending sync instead of a
        // connection. It is answered here, and the second wait then accepts nothing but the
        // connected state.
        if (m_app.syncPending())
            m_app.resolveSync(1);
        if (!waitUntil([this] { return connected(); }, 30000))
            return fail("sync never finished");
        return true;
    }

    bool applyPreset()
    {
        m_app.navigate(QStringLiteral("cltSensor"));
        m_driver.settle();
        QQuickItem *selector = m_driver.findItemInWindows(kSelector);
        if (!selector || !selector->window())
            return fail("CLT preset selector missing");
        // The Down key is sent to the window, which passes it to the item with focus. Without this
        // line the selector might not receive it.
        selector->forceActiveFocus();
        m_driver.sendKey(selector->window(), Qt::Key_Down, Qt::NoModifier, QString());
        std::fprintf(stderr, "preset: after apply tempC_1=%g res_1=%g res_3=%g\n", value(QStringLiteral("clt_tempC_1")),
                     value(QStringLiteral("clt_resistance_1")), value(QStringLiteral("clt_resistance_3")));
        if (value(QStringLiteral("clt_tempC_1")) != -40 || value(QStringLiteral("clt_resistance_1")) != 100000
            || value(QStringLiteral("clt_resistance_3")) != 70)
            return fail("preset did not reach tune");
        m_burn = m_driver.findItemInWindows(QStringLiteral("burnButton"));
        if (!waitUntil([this] { return burnRed(); }, 5000))
            return fail("Burn not red after acknowledged preset writes");
        return true;
    }

    bool burns()
    {
        // Keeps the latest error text in m_error, where an empty string means no error since the
        // last clear.
        m_errors = QObject::connect(&m_app, &AppController::errorOccurred, &m_app,
                                    [this](const QString &, const QString &message) { m_error = message; });
        m_app.burn();
        if (!waitUntil([this] { return !burnRed(); }, 10000) || !m_error.isEmpty())
            return fail("verified burn did not clear the red Burn button");
        quint64 generation = 0;
        // setCrcMask() silently does nothing without a simulator, so its presence is checked
        // before the corrupted burn depends on it. The generation is not used here.
        if (!simulatorPresent(generation))
            return fail("sim connection missing");
        setCrcMask(1);
        m_app.setTuneFieldValue(QStringLiteral("clt_bias_resistor"), 2490);
        m_driver.settle();
        if (!waitUntil([this] { return burnRed(); }, 5000))
            return fail("Burn not red after an edit");
        m_app.burn();
        // Waits for the error and not for the button, because Burn is already red from the edit
        // and would prove nothing yet. Its colour is checked once the error has arrived.
        const bool reported = waitUntil([this] { return !m_error.isEmpty(); }, 10000);
        if (!reported || !m_error.contains(QLatin1String("failed CRC Check")) || !burnRed())
            return fail("CRC mismatch did not fail the burn and keep Burn red");
        std::fprintf(stderr, "preset: CRC failure reported: %s\n", m_error.toLocal8Bit().constData());
        setCrcMask(0);
        // The old CRC message would otherwise fail the check after the next burn.
        m_error.clear();
        m_app.burn();
        if (!waitUntil([this] { return !burnRed(); }, 10000) || !m_error.isEmpty())
            return fail("burn after CRC recovery did not clear red");
        return true;
    }

    bool navigation()
    {
        m_app.navigate(QStringLiteral("iatSensor"));
        m_driver.settle();
        m_app.navigate(QStringLiteral("cltSensor"));
        m_driver.settle();
        const QQuickItem *field = m_driver.findItemInWindows(kTemp1Value);
        const QQuickItem *selector = m_driver.findItemInWindows(kSelector);
        std::fprintf(stderr, "preset: after navigation tempC_1=%g text=%s selector=%s\n",
                     value(QStringLiteral("clt_tempC_1")), text(field, "text").constData(),
                     text(selector, "currentText").constData());
        // The displayed text is compared as a number, so "-40" and "-40.0" both pass. Text that is
        // no number converts to 0 and fails.
        if (!field || field->property("text").toString().toDouble() != -40 || value(QStringLiteral("clt_tempC_1")) != -40
            || value(QStringLiteral("clt_resistance_3")) != 70 || !selector
            || selector->property("currentText").toString() != QLatin1String("GM CLT"))
            return fail("preset reverted after navigation");
        return true;
    }

    bool reconnect()
    {
        m_app.setWorkOffline(true);
        // Without waiting for the drop first, the next wait could be met by the old connection's
        // status.
        if (!waitUntil([this] { return !connected(); }, 10000))
            return fail("never went offline");
        m_app.setWorkOffline(false);
        if (!waitUntil([this] { return connectedOrSyncPending(); }, 30000))
            return fail("sim ECU never reconnected");
        if (m_app.syncPending()) {
            std::fprintf(stderr, "preset: reconnect found %d differing field(s)\n", m_app.syncDiffCount());
            return fail("tune and ECU disagree after preset");
        }
        return true;
    }

    bool pageRefresh()
    {
        vl::project::ProjectManager &project = m_app.projectManager();
        const auto entry = project.findField(QStringLiteral("clt_tempC_2"));
        QByteArray copy = project.pageImages().value(1);
        // Four bytes are overwritten below, so the field must lie on page 1 and the image must
        // reach at least Offset + 4 bytes. With an offset of 8, for example, 12 bytes are needed.
        if (!entry.field || entry.page != 1 || entry.field->Offset < 0 || copy.size() < entry.field->Offset + 4)
            return fail("clt_tempC_2 metadata missing");
        const char bytes[4] = {'\x00', '\x00', '\x5E', '\x42'}; // 55.5 as a little-endian float
        // Writing through data() detaches the copy, so the project's own image stays unchanged and
        // the new value can reach the tune only through the signal below.
        std::memcpy(copy.data() + entry.field->Offset, bytes, sizeof bytes);
        quint64 generation = 0;
        CommsController *comms = m_app.commsController();
        if (!comms || !simulatorPresent(generation))
            return fail("sim connection missing");
        emit comms->ecuPageRefreshed(1, copy, generation);
        m_driver.settle();
        const QQuickItem *field = m_driver.findItemInWindows(kTemp2Value);
        // 55.5 has an exact float representation, so no tolerance is needed. The first temperature
        // must still be -40, which shows that the refresh kept the rest of the preset.
        if (value(QStringLiteral("clt_tempC_2")) != 55.5 || !field
            || field->property("text").toString().toDouble() != 55.5 || value(QStringLiteral("clt_tempC_1")) != -40)
            return fail("ECU page refresh did not update the tune");
        return true;
    }

    bool pass() const
    {
        std::fprintf(stderr, "preset selector: apply + navigation + reconnect in sync + ECU page refresh OK\n");
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
    // Becomes null by itself if the interface destroys the button between stages.
    QPointer<QQuickItem> m_burn;
    QString m_error;
    QMetaObject::Connection m_errors;
};

} // namespace

bool presetSelectorSmoke(SmokeContext &context)
{
    return PresetSelector(context.app).run();
}
