/*
 * Creates, edits, validates, saves and deletes one custom math channel, partly by keys and clicks
 * in the window and partly through AppController, and compares the result with the controller's
 * list and the project file. The stages run in a fixed order on shared state: ecuChannel() picks
 * the channel that the expressions read, newChannel() finds the dialog and the wizard, and
 * editAndCancel() leaves in m_kept the version that validation and saving start from. The first
 * stage that fails ends the run, and the channel then stays in the project.
 */
#include "selftest/project/CustomChannelsSmoke.h"

#include "appcontroller/AppController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/UiDriver.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <exception>

namespace {

// fileHoldsChannel() looks for a gauge whose name is this text followed by MathGauge, so the two
// must change together.
const QString kName = QStringLiteral("vlSmokeCustom");

class CustomChannels
{
public:
    CustomChannels(AppController &app, QQuickWindow *window)
        : m_app(app), m_window(window), m_driver(mainHelpers(false, "smoke: "))
    {
    }

    bool run()
    {
        return ecuChannel() && newChannel() && gaugeOptions() && savedChannel() && editAndCancel() && wizardAndValidation()
            && savedWithGauge() && deleted();
    }

private:
    // Selects the whole content of the named field and types the text over it.
    bool replaceFieldText(const char *name, const QString &text)
    {
        // The field needs the focus before the keys are sent, and Ctrl+A makes the text replace
        // what is there; on an edit it would otherwise be added to the old expression. True means
        // that the field was found, not that it took the text, which later checks establish.
        QQuickItem *field = m_driver.findItem(m_window->contentItem(), QString::fromLatin1(name));
        if (!field)
            return false;
        field->forceActiveFocus();
        pressKeyOnly(m_window, Qt::Key_A, Qt::ControlModifier);
        pressKeyOnly(m_window, 0, Qt::NoModifier, text);
        UiDriver::pumpEvents(3);
        return true;
    }

    bool click(const char *name) { return m_driver.clickChildButton(m_window, QString::fromLatin1(name)); }
    // On an empty list this gives an empty map, not an error.
    QVariantMap firstChannel() const { return m_app.customChannels().value(0).toMap(); }
    QString wizardError() const { return m_wizard->property("errorText").toString(); }

    // The channel the expressions read: one the ECU itself sends, taken
    // from the definition, so that the scenario holds on any of them.
    bool ecuChannel()
    {
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        // The leading :: is needed: inside the class the plain name means this method, which hides
        // the helper function.
        m_channel = definition ? ::ecuChannel(*definition) : QString();
        return !m_channel.isEmpty() || failWith(QStringLiteral("the definition sends no scalar output channel"));
    }

    // With a channel named rpm, over(2) gives "rpm / 2". The divisors 2, 4 and 8 tell the created,
    // the kept and the cancelled expression apart.
    QString over(int divisor) const { return QStringLiteral("%1 / %2").arg(m_channel).arg(divisor); }

    bool newChannel()
    {
        m_app.runCommand(QStringLiteral("math-channels"));
        UiDriver::pumpEvents(8);
        m_dialog = findObjectBelow(m_window, QStringLiteral("customChannelsDialog"));
        m_wizard = findObjectBelow(m_window, QStringLiteral("customChannelWizard"));
        // Later stages, and wizardError(), use both pointers without testing them, so the run must
        // not go on if either is missing.
        if (!m_dialog || !m_wizard || !m_dialog->property("visible").toBool())
            return checkFailed(QStringLiteral("custom channel manager"));
        // Reaching step 2 is the proof that the name and the expression were accepted. If not, the
        // failure line quotes the wizard's own error text.
        const bool stepOne = click("customChannelAdd") && m_wizard->property("visible").toBool()
            && replaceFieldText("customChannelName", kName)
            && replaceFieldText("customChannelExpression", over(2)) && click("customChannelNext")
            && m_wizard->property("step").toInt() == 2;
        if (!stepOne)
            return failWith(QStringLiteral("custom wizard step one failed: %1").arg(wizardError()));
        return true;
    }

    bool gaugeOptions()
    {
        QQuickItem *box = findQuickItemBelow(m_window->contentItem(), QStringLiteral("customChannelGaugeTemplate"));
        if (!box)
            return failWith(QStringLiteral("gauge checkbox missing"));
        box->forceActiveFocus();
        // Space acts on the item that has the focus, hence forceActiveFocus() first. The state is
        // read back after events have run, and the maximum is typed only if the box is checked.
        m_driver.sendKey(m_window, Qt::Key_Space, Qt::NoModifier, QString());
        UiDriver::pumpEvents(8);
        const bool checked = box->property("checked").toBool();
        if (!checked || !replaceFieldText("customField_gaugeMax", QStringLiteral("8000")))
            return failWith(QStringLiteral("gauge checkbox/maximum input failed (checked=%1)").arg(int(checked)));
        UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("custom-channel-wizard"));
        // On the second step Next finishes the wizard, so it must be hidden afterwards. The
        // picture is taken before that.
        if (!click("customChannelNext") || m_wizard->property("visible").toBool())
            return failWith(QStringLiteral("custom wizard finish failed: %1").arg(wizardError()));
        return true;
    }

    bool savedChannel()
    {
        const QVariantList channels = m_app.customChannels();
        // Exactly one channel is expected, so the project must have had none of its own before
        // this scenario.
        if (channels.size() != 1)
            return checkFailed(QStringLiteral("custom channel count after the wizard"));
        if (!m_app.outputChannelNames().contains(kName))
            return checkFailed(QStringLiteral("custom channel among the output channels"));
        const QVariantMap channel = channels.first().toMap();
        if (!channel.value(QStringLiteral("addGauge")).toBool()
            || channel.value(QStringLiteral("gaugeMax")).toDouble() != 8000.0)
            return failWith(QStringLiteral("wizard did not persist gauge options"));
        return true;
    }

    bool editAndCancel()
    {
        if (!click("customChannelEdit") || !replaceFieldText("customChannelExpression", over(4)))
            return checkFailed(QStringLiteral("custom channel edit"));
        UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("custom-channel-expression"));
        // Two clicks, as the edit passes through both wizard steps: the first leaves the
        // expression, the second finishes.
        if (!click("customChannelNext") || !click("customChannelNext"))
            return checkFailed(QStringLiteral("custom channel edit finish"));
        m_kept = firstChannel();
        if (m_kept.value(QStringLiteral("expression")) != QVariant(over(4)))
            return checkFailed(QStringLiteral("custom channel edited expression"));
        // Here the typed expression must be thrown away. The whole map is compared with m_kept, so
        // a change to any other setting by the cancelled edit is caught too.
        if (!click("customChannelEdit") || !replaceFieldText("customChannelExpression", over(8))
            || !click("customChannelCancel"))
            return checkFailed(QStringLiteral("custom channel cancelled edit"));
        return firstChannel() == m_kept || checkFailed(QStringLiteral("custom channel unchanged after cancel"));
    }

    bool rejected(const QVariantMap &draft) const
    {
        // The first argument is the original name, empty for a channel that is not yet saved, so a
        // draft with the kept channel's name is a clash. A reply without "ok" counts as rejected.
        return !m_app.validateCustomChannel(QString(), draft).value(QStringLiteral("ok")).toBool();
    }

    bool wizardAndValidation()
    {
        m_app.runCommand(QStringLiteral("math-wizard"));
        UiDriver::pumpEvents(8);
        // An empty original name shows that the command opened the wizard for a new channel and
        // did not carry over the one edited before.
        if (!m_wizard->property("visible").toBool() || !m_wizard->property("originalName").toString().isEmpty())
            return checkFailed(QStringLiteral("custom channel wizard from its command"));
        if (!click("customChannelCancel"))
            return checkFailed(QStringLiteral("custom channel wizard cancel"));
        QVariantMap draft = m_kept;
        if (!rejected(draft))
            return checkFailed(QStringLiteral("validation of a taken name"));
        draft[QStringLiteral("name")] = m_channel;
        if (!rejected(draft))
            return checkFailed(QStringLiteral("validation of an ECU channel's name"));
        // The name is free now, so the unknown channel in the expression is the reason left for a
        // rejection.
        draft[QStringLiteral("name")] = QStringLiteral("unusedCustom");
        draft[QStringLiteral("expression")] = QStringLiteral("notARealChannel + 1");
        return rejected(draft) || checkFailed(QStringLiteral("validation of an unknown channel"));
    }

    // The project as its file on disk holds it, read by a second manager.
    bool fileHoldsChannel() const
    {
        try {
            // A separate manager knows nothing of the running program's memory, so what it finds
            // must have come from disk. Exceptions from opening are turned into a failed check.
            vl::project::ProjectManager reread;
            reread.openProject(m_app.projectManager().projectPath);
            const auto &channels = reread.project->mathChannels;
            return channels.size() == 1 && channels.front().expression == over(4)
                && channels.front().gaugeMax == 8000.0 && reread.definition
                && reread.definition->Gauges.find(QStringLiteral("vlSmokeCustomMathGauge"));
        } catch (const std::exception &error) {
            smokeLine(QStringLiteral("reading the saved project failed: %1").arg(QString::fromLocal8Bit(error.what())));
            return false;
        }
    }

    bool savedWithGauge()
    {
        QVariantMap draft = m_kept;
        draft[QStringLiteral("addGauge")] = true;
        draft[QStringLiteral("gaugeTitle")] = QStringLiteral("Custom RPM");
        draft[QStringLiteral("gaugeMax")] = QStringLiteral("8000");
        // Passing kName as the original name makes this an update: fileHoldsChannel() still
        // expects one channel, with the expression over(4) that came from m_kept. The maximum goes
        // in as text and must be read back as the number 8000.
        if (!m_app.saveCustomChannel(kName, draft).value(QStringLiteral("ok")).toBool())
            return checkFailed(QStringLiteral("custom channel save with a gauge"));
        if (!fileHoldsChannel())
            return checkFailed(QStringLiteral("custom channel in the saved project"));
        // Opens the manager again for the picture; deleted() then clicks its delete button.
        m_app.runCommand(QStringLiteral("math-channels"));
        UiDriver::pumpEvents(8);
        UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("custom-channel-manager"));
        return true;
    }

    bool deleted()
    {
        if (!click("customChannelDelete"))
            return checkFailed(QStringLiteral("custom channel delete button"));
        // The channel has to leave both the custom list and the output channel names, where
        // savedChannel() had found it.
        if (!m_app.customChannels().isEmpty() || m_app.outputChannelNames().contains(kName))
            return checkFailed(QStringLiteral("custom channel delete"));
        UiDriver::invokeNamed(m_dialog, "close");
        UiDriver::pumpEvents(8);
        smokeLine(QStringLiteral(
            "custom channel menu/wizard, typing, edit/cancel/delete, validation and saved reload OK"));
        return true;
    }

    AppController &m_app;
    QQuickWindow *m_window;
    UiDriver m_driver;
    QObject *m_dialog = nullptr;
    QObject *m_wizard = nullptr;
    QVariantMap m_kept;
    QString m_channel;
};

} // namespace

bool customChannelsSmoke(SmokeContext &context)
{
    QQuickWindow *window = firstQuickWindow();
    // The scenario uses the window without testing it, so a missing one is reported here.
    if (!window)
        return checkFailed(QStringLiteral("custom channels (main window)"));
    CustomChannels scenario(context.app, window);
    return scenario.run();
}
