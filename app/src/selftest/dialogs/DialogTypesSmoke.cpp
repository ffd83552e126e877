/*
 * Checks the dialogs, menus and tools of the open project's definition by building them, opening
 * them as pop-out windows and looking at what edits do to the tune. run() works offline and calls
 * the steps in order until one fails; a step whose feature the definition lacks counts as passed.
 * Tune edits stay for later steps, and the port step saves, closes and reopens the project, so
 * definition data is fetched anew after it. Only the trigger wizard step connects to the simulated
 * ECU, and it goes back offline when done.
 */
#include "selftest/dialogs/DialogTypesSmoke.h"

#include "appcontroller/AppController.h"
#include "dialogs/DialogController.h"
#include "editors/TableEditorController.h"
#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "selftest/DialogToolkit.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr int kStepMs = 160;
constexpr int kPollMs = 100;
constexpr qint64 kConnectLimitMs = 14999;
constexpr int kAdvanceWaitMs = 800;
constexpr int kAfterLockMs = 600;
constexpr int kAfterResizeMs = 300;
constexpr int kAfterOfflineMs = 600;
// The port layout the scenario expects. programmableOutputs checks it against the editor's data
// before conditionElement() uses it as a stride.
constexpr int kPorts = 64;
constexpr int kConditions = 3;
// The last valid port: a wrong stride would move its conditions to other elements, and the next
// number, kPorts, is the first that must be refused.
constexpr int kPort = 63;
constexpr int kArrayInputs = 4;

// An en dash, the text the advance readout shows while it has no live value.
const QString kNoLiveValue = QString(QChar(0x2013));

// A connection that ends with its scope.
class ScopedConnection
{
public:
    explicit ScopedConnection(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
    ~ScopedConnection() { QObject::disconnect(m_connection); }
    // A copy would end the connection when it goes out of scope, while the original is still in
    // use.
    ScopedConnection(const ScopedConnection &) = delete;
    ScopedConnection &operator=(const ScopedConnection &) = delete;

private:
    QMetaObject::Connection m_connection;
};

// The element of port p's condition c in a condition-major array.
constexpr int conditionElement(int port, int condition)
{
    // The first conditions of the 64 ports come first, then the second ones. For port 63 the
    // conditions 0, 1 and 2 are elements 63, 127 and 191; port 62's condition 2 is element 190.
    return condition * kPorts + port;
}

class DialogTypes
{
public:
    explicit DialogTypes(AppController &app) : m_tools(app, "dialog types: "), m_app(app) {}

    bool run()
    {
        m_app.setWorkOffline(true);
        wait(kStepMs);
        if (!dialogsResolve() || !menusResolve() || !injectionModeOrder() || !ignitionPinOrder())
            return false;
        m_app.setUsePopoutsOnly(true);
        if (!programmableOutputs() || !triggerWizard() || !runtimePanels() || !dialogComponents()
            || !tableGenerators() || !tableThemes())
            return false;
        passLine();
        return true;
    }

private:
    // Prints the reason and returns false, so a step can report and leave in one statement.
    bool fail(const QString &reason) const
    {
        m_tools.line(reason);
        return false;
    }

    void wait(int ms) { m_tools.driver().waitMs(ms); }
    vl::project::ProjectManager &project() { return m_app.projectManager(); }
    // Needs an open project. Ask again after portsSurviveReopen and do not keep a reference across
    // it, because the project is closed and opened there.
    const vl::ini::IniFile &definition() { return *project().definition; }
    bool hasField(const char *name) { return project().findField(QLatin1String(name)).field != nullptr; }
    double value(const char *field, int index) { return project().value(QLatin1String(field), index); }
    QQuickItem *find(QQuickWindow *window, const QString &name) const { return m_tools.find(window, name); }

    void close(QQuickWindow *window)
    {
        window->close();
        wait(kStepMs);
    }

    // Clicks the item when it is there; a missing one is judged by what the
    // click should have changed.
    void clickIfThere(QQuickWindow *window, const char *name)
    {
        if (QQuickItem *item = find(window, QLatin1String(name)))
            m_tools.driver().clickItemAt(item, Qt::LeftButton, 0.5, 0.5);
    }

    static void passLine()
    {
        std::fputs("dialog types: simulator menus/components, programmable ports, runtime panels and global "
                   "themes PASS\n",
                   stderr);
        std::fflush(stderr);
    }

    // ---- the definition's own dialogs and menus ------------------------------

    bool dialogsResolve()
    {
        // Adds up the unresolved nodes of all dialogs and fails once at the end, so every dialog
        // is built even after a bad one.
        int unresolved = 0;
        for (const auto &[name, dialog] : definition().Dialogs)
            unresolved += m_tools.countUnresolvedNodes(m_app.dialogs()->buildDialog(name));
        if (unresolved > 0)
            return fail(QStringLiteral("definition has unresolved components"));
        return true;
    }

    bool menusResolve()
    {
        for (const vl::ini::IniMenu &menu : definition().Menus) {
            for (const vl::ini::IniMenuItem &entry : menu.Items) {
                if (!m_tools.checkDefinitionMenuItem(entry))
                    return false;
            }
        }
        return true;
    }

    // Each option is a map: "label" is the shown text and "index" the bit value, which need not be
    // the position in the list.
    QVariantList options(const char *field)
    {
        return m_app.tuneFieldInfo(QLatin1String(field), false).value(QStringLiteral("options")).toList();
    }

    static QString label(const QVariant &option) { return option.toMap().value(QStringLiteral("label")).toString(); }

    // ---- drop-downs --------------------------------------------------------------

    bool injectionModeOrder()
    {
        if (!hasField("injectionMode"))
            return true;
        QStringList labels;
        for (const QVariant &option : options("injectionMode"))
            labels.append(label(option));
        // The written order, not the alphabetical one, which would begin with Batch. Comparing the
        // whole list also fails on a missing or extra option.
        const QStringList written{QStringLiteral("Simultaneous"), QStringLiteral("Sequential"), QStringLiteral("Batch"),
                                  QStringLiteral("Single Point")};
        if (labels != written)
            return fail(QStringLiteral("injection mode drop-down lost the INI's order"));
        return true;
    }

    // The definition's label of a bit value, or nothing when the value is
    // not one of the constant's.
    std::optional<QString> definedLabel(const char *field, int bitValue)
    {
        const vl::ini::IniField *constant = project().findField(QLatin1String(field)).field;
        // The bit value is looked up in BitValues and not used as a position itself; an unknown
        // constant and an unknown value both give -1.
        const qsizetype position = constant ? constant->BitValues.positionOf(bitValue) : -1;
        if (position < 0)
            return std::nullopt;
        return constant->BitValues[std::size_t(position)].OptionText;
    }

    bool ignitionPinOrder()
    {
        if (!hasField("ignitionPins1"))
            return true;
        const QVariantList list = options("ignitionPins1");
        // The C locale's collator compares code points and ignores the
        // numeric mode, so the order is judged in a real locale's rules.
        QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
        // Digits compare as numbers, so a label ending in 2 comes before the same one ending in
        // 10; plain text order would reverse them.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // NONE must lead, whatever its place by sort order. More than two options are needed, or
        // the loop below would have no pair to compare.
        if (list.size() <= 2 || label(list.first()).compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("ignition pin drop-down does not start with NONE"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const int bitValue = list.at(i).toMap().value(QStringLiteral("index")).toInt();
            // Sorting moves labels but must not change their values, so each label is checked
            // against the definition by bit value. An unknown bit value yields no label, which
            // never equals the shown one.
            if (definedLabel("ignitionPins1", bitValue) != label(list.at(i)))
                return fail(QStringLiteral("drop-down option lost its value"));
            // Starts at the pair of options 1 and 2, leaving NONE out of the sort check. Equal
            // labels pass.
            if (i >= 2 && collator.compare(label(list.at(i - 1)), label(list.at(i))) > 0)
                return fail(QStringLiteral("drop-down options not sorted by label"));
        }
        return true;
    }

    // ---- programmable outputs ---------------------------------------------------

    bool programmableOutputs()
    {
        if (!definition().PortEditor)
            return true;
        const QString editor = definition().PortEditor->Name;
        const QVariantMap data = m_app.portEditorData(0);
        if (data.value(QStringLiteral("ports")).toList().size() != kPorts
            || data.value(QStringLiteral("conditions")).toList().size() != kConditions)
            return fail(QStringLiteral("simulator port dimensions incorrect"));
        // Copies of the tune's raw pages. Comparing them later shows a change to any constant on
        // them, not just to those the editor displays.
        const QMap<int, QByteArray> s0 = project().pageImages();
        QQuickWindow *window = m_tools.openTuningPopoutTall(editor);
        if (!window || !find(window, QStringLiteral("portEditorView")))
            return fail(QStringLiteral("port editor missing"));
        if (project().pageImages() != s0)
            return fail(QStringLiteral("opening the port editor modified the tune"));
        // The order matters: the later steps look for what writePorts stored, and
        // portsSurviveReopen closes this window and the project.
        return writePorts() && refusedPortWrites() && portListShowsPort(window) && portsSurviveReopen(window);
    }

    bool writePorts()
    {
        // Condition -1 is passed for a setting of the port as a whole. Three conditions need two
        // relationships, given on 0 and 1; only condition 2 gets a full comparison.
        const QList<std::tuple<int, QString, QVariant>> writes{
            {-1, QStringLiteral("enabled"), 1},
            {0, QStringLiteral("relationship"), QStringLiteral("&")},
            {1, QStringLiteral("relationship"), QStringLiteral("|")},
            {2, QStringLiteral("channel"), QStringLiteral("RPMValue")},
            {2, QStringLiteral("operator"), QStringLiteral(">")},
            {2, QStringLiteral("threshold"), 2500},
        };
        for (const auto &[condition, key, written] : writes) {
            if (!m_app.setPortValue(kPort, condition, key, written))
                return fail(QStringLiteral("port writes failed"));
        }
        const vl::ini::IniPortEditor &editor = *definition().PortEditor;
        // Reads the arrays by the computed element and not through the port functions, so a write
        // and a read that shared one wrong stride could not hide it.
        const auto element = [this](const QString &field, int condition) {
            return project().value(field, conditionElement(kPort, condition));
        };
        const QString &operators = editor.OperatorsFieldName;
        const QString &joins = editor.ConditionRelationshipFieldName;
        // Operators and relationships are stored as character codes: '>' is 62, '|' is 124 and '&'
        // is 38.
        if (element(operators, 2) != '>' || element(joins, 1) != '|' || element(joins, 0) != '&')
            return fail(QStringLiteral("condition array stride/ASCII mismatch"));
        // Element 190, the neighbour of 191. The check assumes the project does not already hold
        // '>' there.
        if (project().value(operators, conditionElement(kPort - 1, 2)) == '>')
            return fail(QStringLiteral("port write changed adjacent port"));
        const vl::ini::IniField *rpm = definition().OutputChannels.find(QStringLiteral("RPMValue"));
        if (!rpm || element(editor.OutputOffsetFieldName, 2) != rpm->Offset
            || element(editor.OutputSizeFieldName, 2) != 130)
            return fail(QStringLiteral("unsigned channel type flags or offset wrong"));
        return true;
    }

    bool refusedPortWrites()
    {
        const QMap<int, QByteArray> s1 = project().pageImages();
        // Three kinds of bad input: a number too large for the field, port 64 (one past the last)
        // and an unknown channel. The first write that is accepted ends the chain, and the step
        // then fails. The page images show whether a refused write left a partial change.
        const bool anyTaken = m_app.setPortValue(kPort, 2, QStringLiteral("threshold"), 1e20)
                              || m_app.setPortValue(kPorts, 0, QStringLiteral("enabled"), 1)
                              || m_app.setPortValue(kPort, 0, QStringLiteral("channel"), QStringLiteral("does_not_exist"));
        if (anyTaken || project().pageImages() != s1)
            return fail(QStringLiteral("invalid port write was not atomic/rejected"));
        return true;
    }

    bool portListShowsPort(QQuickWindow *window)
    {
        if (!m_app.portEditorData(kPort).value(QStringLiteral("portsEnabled")).toList().value(kPort).toBool())
            return fail(QStringLiteral("port list does not show the port as on"));
        if (QQuickItem *view = find(window, QStringLiteral("portEditorView")))
            view->setProperty("selectedPort", kPort);
        wait(kStepMs);
        if (!find(window, QStringLiteral("portList")))
            return fail(QStringLiteral("port list missing"));
        m_tools.grabTypesEvidence(window, QStringLiteral("programmable-ports"));
        return true;
    }

    bool portsSurviveReopen(QQuickWindow *window)
    {
        // Copied before the project is closed, so it can still be used to open it again.
        const QString path = project().projectPath;
        m_app.saveProject();
        close(window);
        m_app.closeProject();
        if (!m_app.openProject(path))
            return fail(QStringLiteral("port project reload failed"));
        m_app.setWorkOffline(true);
        wait(kStepMs);
        // Read from element 191 of the reopened project, so the value comes from what was saved.
        if (project().value(definition().PortEditor->OperatorsFieldName, conditionElement(kPort, 2)) != '>')
            return fail(QStringLiteral("port settings did not survive save/reload"));
        return true;
    }

    // ---- trigger wizard on the simulated ECU --------------------------------------

    bool triggerWizard()
    {
        if (!hasField("globalTriggerAngleOffset"))
            return true;
        // The wizard is the dialog's first item. A missing dialog or item gives an empty map,
        // which fails the first comparison.
        const QVariantMap node = m_app.dialogs()->buildDialog(QStringLiteral("std_trigwiz"))
                                     .value(QStringLiteral("items")).toList().value(0).toMap();
        const QVariantMap expected{{QStringLiteral("field"), QStringLiteral("globalTriggerAngleOffset")},
                                   {QStringLiteral("channel"), QStringLiteral("correctedIgnitionAdvance")},
                                   {QStringLiteral("lockField"), QStringLiteral("timingMode")},
                                   {QStringLiteral("lockAmount"), QStringLiteral("fixedTiming")}};
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (node.value(it.key()) != it.value())
                return fail(QStringLiteral("trigger wizard did not use the rusEFI names"));
        }
        if (!connectSimulator())
            return fail(QStringLiteral("simulator connection for the trigger wizard failed"));
        QQuickWindow *window = m_tools.openTuningPopoutTall(QStringLiteral("std_trigwiz"));
        if (!window) {
            wait(kAdvanceWaitMs);
            return fail(QStringLiteral("trigger wizard shows no live advance"));
        }
        const QQuickItem *advance = find(window, QStringLiteral("stdTrigWizAdvance"));
        // Gives the first live value time to replace the dash.
        wait(kAdvanceWaitMs);
        if (!advance || advance->property("text").toString() == kNoLiveValue)
            return fail(QStringLiteral("trigger wizard shows no live advance"));
        return lockAndUnlock(window);
    }

    // Connects to the simulated ECU, polling for up to 15 seconds and answering with 0 whenever a
    // sync question is pending. The status is read once more at the end, so a connection made
    // during the last poll still counts.
    bool connectSimulator()
    {
        // The protocol is set before going online, so the simulator is what gets connected.
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                       {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() <= kConnectLimitMs && m_app.connectionStatus() != QLatin1String("Connected")) {
            if (m_app.syncPending())
                m_app.resolveSync(0);
            wait(kPollMs);
        }
        return m_app.connectionStatus() == QLatin1String("Connected");
    }

    bool lockAndUnlock(QQuickWindow *window)
    {
        // fixedTiming is the wizard's lockAmount field, so it is given its value before the lock
        // is clicked.
        if (!m_app.setTuneFieldValue(QStringLiteral("fixedTiming"), 10))
            return fail(QStringLiteral("fixedTiming not written"));
        // The same button locks and unlocks: timingMode must go to 1 on the first click and back
        // to 0 on the second.
        clickIfThere(window, "stdTrigWizLock");
        wait(kAfterLockMs);
        if (value("timingMode", 0) != 1)
            return fail(QStringLiteral("lock timing did not set timingMode to fixed"));
        window->resize(640, 480);
        wait(kAfterResizeMs);
        m_tools.grabTypesEvidence(window, QStringLiteral("trigger-wizard"));
        clickIfThere(window, "stdTrigWizLock");
        wait(kStepMs);
        if (value("timingMode", 0) != 0)
            return fail(QStringLiteral("unlock did not set timingMode back to dynamic"));
        close(window);
        // Restores the offline state from run() for the steps that follow.
        m_app.setWorkOffline(true);
        wait(kAfterOfflineMs);
        return true;
    }

    // ---- runtime panels -------------------------------------------------------------

    // The named panel opens as a runtime panel in its pop-out window.
    bool runtimePanel(const QString &name, const QString &picture, const QString &reason)
    {
        QQuickWindow *window = m_tools.openTuningPopoutTall(name);
        if (!window || !find(window, QStringLiteral("runtimePanel:") + name))
            return fail(reason);
        m_tools.grabTypesEvidence(window, picture);
        close(window);
        return true;
    }

    bool runtimePanels()
    {
        const vl::ini::IniFile &d = definition();
        // One panel of each kind is opened, the first in the definition; an empty list is skipped.
        if (!d.IndicatorPanels.isEmpty()
            && !runtimePanel(d.IndicatorPanels.begin()->first, QStringLiteral("indicator-panel"),
                             QStringLiteral("indicator panel missing")))
            return false;
        if (!d.ReadoutPanels.isEmpty()
            && !runtimePanel(d.ReadoutPanels.begin()->first, QStringLiteral("readout-panel"),
                             QStringLiteral("readout panel missing")))
            return false;
        return true;
    }

    // ---- dialog components ------------------------------------------------------------

    QVariantList items(const QString &dialog)
    {
        return m_app.dialogs()->buildDialog(dialog).value(QStringLiteral("items")).toList();
    }

    bool dialogComponents()
    {
        // This dialog marks a definition that has the component examples. When it is there,
        // numericComponents, selectionComponents and fixtureHelp must be there too, or the checks
        // below fail.
        if (!definition().Dialogs.find(QStringLiteral("all_components")))
            return true;
        QQuickWindow *window = m_tools.openTuningPopoutTall(QStringLiteral("all_components"));
        if (!window || !find(window, QStringLiteral("dialogSelector:ChannelSelector"))
            || !find(window, QStringLiteral("dialogSelector:logSelection")))
            return fail(QStringLiteral("selector rendering failed"));
        QQuickItem *radio = find(window, QStringLiteral("dialogRadio:pwm_opt_on_a:1"));
        if (!radio)
            return fail(QStringLiteral("radio button missing"));
        m_tools.driver().clickItemAt(radio, Qt::LeftButton, 0.5, 0.5);
        if (value("pwm_opt_on_a", 0) != 1)
            return fail(QStringLiteral("radio click did not edit bitfield"));
        // selectors() must come before canDevices(), which uses the channel selector it stores.
        if (!arrayInputs() || !selectors() || !canDevices())
            return false;
        m_tools.grabTypesEvidence(window, QStringLiteral("all-components"));
        close(window);
        return helpTopic();
    }

    bool arrayInputs()
    {
        qsizetype inputs = 0;
        for (const QVariant &item : items(QStringLiteral("numericComponents")))
            inputs += item.toMap().contains(QStringLiteral("elementIndex")) ? 1 : 0;
        // Element 3 is written and element 2 read as well, so a write that lands one place too low
        // is caught. Element 2 must not hold 75 beforehand.
        if (inputs != kArrayInputs || !m_app.setArrayElement(QStringLiteral("xs"), 3, 75) || value("xs", 3) != 75
            || value("xs", 2) == 75)
            return fail(QStringLiteral("array inputs wrote wrong element"));
        return true;
    }

    bool selectors()
    {
        // The whole item maps are kept, because the controller takes them back as the argument
        // that says which selector is meant.
        for (const QVariant &item : items(QStringLiteral("selectionComponents"))) {
            const QVariantMap map = item.toMap();
            const QString type = map.value(QStringLiteral("typeName")).toString();
            if (type == QLatin1String("ChannelSelector"))
                m_channelSelector = map;
            else if (type == QLatin1String("LogFieldSelector"))
                m_logSelector = map;
        }
        // Choosing a channel writes its place, not its name: TPSdot must give offset 2 and size 2.
        if (!m_app.selectDialogChannel(m_channelSelector, QStringLiteral("TPSdot")) || value("channelOffset", 0) != 2
            || value("channelSize", 0) != 2)
            return fail(QStringLiteral("channel selector offset/size mismatch"));
        // A channel computed from an expression has no storage of its own, so there is no offset
        // to write.
        if (m_app.selectDialogChannel(m_channelSelector, QStringLiteral("rpmPlusRate")))
            return fail(QStringLiteral("expression channel selected as raw storage"));
        const QStringList derived{QStringLiteral("rpmPlusRate")};
        // Selecting the derived channel must log the raw channels it is computed from; together
        // they take 4 bytes.
        if (!m_app.setLogFields(m_logSelector, derived)
            || m_app.logFieldData(m_logSelector).value(QStringLiteral("usedBytes")).toInt() != 4)
            return fail(QStringLiteral("derived log dependencies missing"));
        // The same selector with a budget of 3 bytes, one fewer than the 4 needed. The refusal
        // must leave the tune as it was.
        QVariantMap overBudget = m_logSelector;
        overBudget.insert(QStringLiteral("maxBytesExpression"), QStringLiteral("3"));
        const QMap<int, QByteArray> p = project().pageImages();
        if (m_app.setLogFields(overBudget, derived) || project().pageImages() != p)
            return fail(QStringLiteral("logging budget violation wrote data"));
        // RPMValue is one of the sources of rpmPlusRate. Removing it must not leave the derived
        // channel's other needs behind, so slot 1 of logSizes has to be 0 again.
        if (!m_app.setLogFieldSelected(m_logSelector, QStringLiteral("RPMValue"), false) || value("logSizes", 1) != 0)
            return fail(QStringLiteral("unselecting a source retained derived dependencies"));
        return true;
    }

    // The project's own definition file, a relative path taken from the
    // project's folder.
    QString projectDefinitionFile()
    {
        const QString stored = project().project->iniFilePath;
        return QFileInfo(stored).isAbsolute() ? stored
                                              : QFileInfo(project().projectPath).absoluteDir().filePath(stored);
    }

    bool setCanDevice(int id) { return m_app.setTuneFieldValue(QStringLiteral("canDevice"), id); }

    // Device 3 is registered with the project's own definition file and must offer two channels.
    // Device 4 is not registered here, so choosing a channel for it must fail and not fall back on
    // the project's own channels. The field ends at 3.
    bool canDevices()
    {
        if (!m_app.configureCanDevice(3, projectDefinitionFile()))
            return fail(QStringLiteral("CAN definition registration failed"));
        setCanDevice(3);
        if (m_app.controllerChannels(3).size() != 2
            || !m_app.selectDialogChannel(m_channelSelector, QStringLiteral("RPMValue")))
            return fail(QStringLiteral("configured CAN channels missing"));
        setCanDevice(4);
        if (m_app.selectDialogChannel(m_channelSelector, QStringLiteral("RPMValue")))
            return fail(QStringLiteral("unconfigured CAN device used local channel offsets"));
        setCanDevice(3);
        return true;
    }

    bool helpTopic()
    {
        const QVariantList help = items(QStringLiteral("fixtureHelp"));
        if (help.isEmpty()
            || !help.first().toMap().value(QStringLiteral("text")).toString().contains(QLatin1String("Fixture help")))
            return fail(QStringLiteral("help following dialog lost its text"));
        QQuickWindow *window = m_tools.openTuningPopoutTall(QStringLiteral("fixtureHelp"));
        if (!window || !find(window, QStringLiteral("dialogHelp:fixtureHelp")))
            return fail(QStringLiteral("help view missing"));
        m_tools.grabTypesEvidence(window, QStringLiteral("help"));
        close(window);
        return true;
    }

    // ---- table generators ---------------------------------------------------------------

    bool tableGenerators()
    {
        for (const vl::ini::IniTool &tool : definition().Tools) {
            if (!tableGenerator(tool.Id))
                return false;
        }
        return true;
    }

    // Takes one generator through preview, Apply and undo, with p0 as the reference throughout:
    // the preview must leave the tune equal to it, Apply must change it, and undo must bring it
    // back.
    bool tableGenerator(const QString &name)
    {
        if (m_app.dialogs()->buildDialog(name).isEmpty())
            return fail(QStringLiteral("declared table generator is missing"));
        QQuickWindow *window = m_tools.openTuningPopoutTall(name);
        QQuickItem *view = window ? find(window, QStringLiteral("tableGenerator:") + name) : nullptr;
        if (!view)
            return fail(QStringLiteral("table generator view missing"));
        // The view's own editor, so the undo history examined below is the one that Apply has to
        // add to.
        auto *editor = qobject_cast<TableEditorController *>(view->property("editor").value<QObject *>());
        if (!editor)
            return fail(QStringLiteral("generator target editor missing"));
        // The speeds must rise: idleRpm 800, peakRpm 4000, redline 7000. The refusal tested
        // further down sets peakRpm to 0, below idle.
        QVariantMap parameters{{QStringLiteral("generateAxes"), true}, {QStringLiteral("idleRpm"), 800},
                               {QStringLiteral("peakRpm"), 4000},      {QStringLiteral("redline"), 7000},
                               {QStringLiteral("loadMin"), 20},        {QStringLiteral("loadMax"), 100}};
        const QMap<int, QByteArray> p0 = project().pageImages();
        const QVariantMap preview = editor->generatePreview(name, parameters);
        if (preview.contains(QStringLiteral("error")) || preview.value(QStringLiteral("z")).toList().isEmpty()
            || project().pageImages() != p0)
            return fail(QStringLiteral("generator preview failed or modified tune"));
        view->setProperty("preview", preview);
        wait(kStepMs);
        m_tools.grabTypesEvidence(window, name);
        QQuickItem *apply = find(window, QStringLiteral("applyGeneratedTable"));
        if (!apply)
            return fail(QStringLiteral("generator Apply missing"));
        m_tools.driver().clickItemAt(apply, Qt::LeftButton, 0.5, 0.5);
        if (project().pageImages() == p0 || !editor->canUndo())
            return fail(QStringLiteral("generator Apply did not write undoable values"));
        // A single undo must restore the table and its axes, so Apply has to count as one step.
        editor->undo();
        if (project().pageImages() != p0)
            return fail(QStringLiteral("generator undo did not restore values and axes"));
        parameters.insert(QStringLiteral("peakRpm"), 0);
        if (!editor->generatePreview(name, parameters).contains(QStringLiteral("error")))
            return fail(QStringLiteral("generator accepted invalid breakpoints"));
        close(window);
        return true;
    }

    // ---- table colour themes ------------------------------------------------------------

    bool tableThemes()
    {
        if (definition().Tables.isEmpty())
            return true;
        const QString table = definition().Tables.begin()->first;
        // Two editors on the same table, because a theme change must reach each of them and not
        // just one.
        QPointer<TableEditorController> a = qobject_cast<TableEditorController *>(m_app.createTableEditor(table));
        QPointer<TableEditorController> b = qobject_cast<TableEditorController *>(m_app.createTableEditor(table));
        if (!a || !b)
            return fail(QStringLiteral("theme did not update all editors"));
        int changesA = 0;
        int changesB = 0;
        // The counters live on this stack; the editors outlive a failure, so
        // their connections end with this function on every way out.
        const ScopedConnection countA(QObject::connect(
            a, &TableEditorController::colormapChanged, a, [&changesA] { ++changesA; }, Qt::DirectConnection));
        // A direct connection runs the counter inside the signal, so the counts can be read as
        // soon as setTableTheme() returns, without waiting for events.
        const ScopedConnection countB(QObject::connect(
            b, &TableEditorController::colormapChanged, b, [&changesB] { ++changesB; }, Qt::DirectConnection));
        const QStringList names = a->colormapNames();
        // With two names or more the last and the first differ, so the preferences step has a real
        // change to make.
        if (names.size() < 2)
            return fail(QStringLiteral("missing table themes"));
        m_app.setTableTheme(names.last());
        if (a->colormapName() != names.last() || b->colormapName() != names.last() || changesA == 0 || changesB == 0)
            return fail(QStringLiteral("theme did not update all editors"));
        vl::project::AppSettingsService &settings = m_app.settingsStore();
        // Puts another name in memory and loads the settings again: the chosen theme can only come
        // back if setTableTheme() had it stored.
        settings.settings.ColormapName = QStringLiteral("Classic");
        settings.load();
        if (m_app.tableEditor()->colormapName() != names.last())
            return fail(QStringLiteral("table theme was not persisted"));
        if (!themeFromPreferences(names.first()))
            return false;
        m_app.releaseEditor(a);
        m_app.releaseEditor(b);
        return true;
    }

    // Every preferences window takes the first theme from its theme
    // setting by the Home key. A command that opens none fails: the
    // keyboard choice would otherwise pass unchecked.
    bool themeFromPreferences(const QString &first)
    {
        m_app.runCommand(QStringLiteral("app-settings"));
        wait(kStepMs);
        // A copy of the list, so closing a window inside the loop does not disturb the iteration.
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        int found = 0;
        for (QWindow *candidate : windows) {
            auto *window = qobject_cast<QQuickWindow *>(candidate);
            if (!window || window->objectName() != QLatin1String("settingsWindow"))
                continue;
            ++found;
            QQuickItem *setting = find(window, QStringLiteral("tableThemeSetting"));
            if (!setting)
                return fail(QStringLiteral("theme setting absent"));
            // The key goes to the focused item, so focus must be set first. Home must then pick
            // the first theme of the list.
            setting->forceActiveFocus();
            UiDriver::sendSystemKey(window, QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier, QString());
            UiDriver::sendSystemKey(window, QEvent::KeyRelease, Qt::Key_Home, Qt::NoModifier, QString());
            wait(kStepMs);
            if (m_app.tableEditor()->colormapName() != first)
                return fail(QStringLiteral("theme setting keyboard selection did not apply"));
            m_tools.grabTypesEvidence(window, QStringLiteral("table-theme-settings"));
            window->close();
        }
        if (found == 0)
            return fail(QStringLiteral("preferences window missing"));
        return true;
    }

    DialogToolkit m_tools;
    AppController &m_app;
    // Filled by selectors() and empty until then.
    QVariantMap m_channelSelector;
    QVariantMap m_logSelector;
};

} // namespace

bool dialogTypesSmoke(SmokeContext &context)
{
    return DialogTypes(context.app).run();
}
