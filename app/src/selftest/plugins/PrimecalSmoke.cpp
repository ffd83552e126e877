/*
 * Drives the Primecal wizard through its eight pages in a freshly created Mock project, applies
 * the result, compares the tune with known values and undoes it. Inputs go to named panel nodes
 * through the UI host; the plug-in's answers are awaited by polling node properties, and the
 * written values are read back from the project manager. The steps form one chain that ends at the
 * first failure, and each relies on the page and the values the step before it left. Environment
 * variables select the INI, the manifest, the INI shape, an optional data folder and an optional
 * screenshot folder.
 */
#include "selftest/plugins/PrimecalSmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/UiHost.h"
#include "plugins/UiInstance.h"
#include "project/ProjectManager.h"
#include "selftest/plugins/PluginPanelDriver.h"
#include "selftest/plugins/PrimecalLines.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::UiHost;
using vl::plugins::UiInstance;

const QString kPluginId = QStringLiteral("org.velmora.primecal");
const QString kWizard = QStringLiteral("org.velmora.primecal.wizard");
// Bounds each single wait, not the whole run: a run makes many waits, and each may take up to this
// long before its check fails.
constexpr qint64 kWaitMs = 14999;
// Flow after correction from the rated pressure to the base pressure, both entered on the fuel
// page: 420 * sqrt(400 / 300) = 484.974. Changing any of those three inputs means changing this
// value too.
constexpr double kExpectedFlow = 484.9742261192856;
constexpr qint64 kTablesFileLimit = 16LL * 1024 * 1024;

// Numbers handed to the UI host as the type of an input. A click carries no value, kValue carries
// the field's content, and kSelected carries the chosen index as a double.
enum InputType { kClicked = 1, kValue = 3, kSelected = 9 };

// The first RPM bin and the first cell of the data folder's VE table; 0 for
// whatever the file does not hold.
struct StoredVe {
    double firstRpm = 0;
    double firstCell = 0;
};

StoredVe readStoredVe(const QString &dataDir)
{
    StoredVe stored;
    const vl::FileReadResult file =
        vl::readFileLimited(QDir(dataDir).filePath(QStringLiteral("tables/test-v8.json")), kTablesFileLimit);
    if (!file.ok)
        return stored;
    const QJsonObject ve = QJsonDocument::fromJson(file.bytes)
                               .object()
                               .value(QLatin1String("tables"))
                               .toObject()
                               .value(QLatin1String("ve"))
                               .toObject();
    stored.firstRpm = ve.value(QLatin1String("x")).toArray().at(0).toDouble();
    stored.firstCell = ve.value(QLatin1String("z")).toArray().at(0).toArray().at(0).toDouble();
    return stored;
}

// One pass through the wizard. It holds references into the context, so the context must outlive
// it, and it keeps the tune values found before the plug-in started, against which the later steps
// judge what was written, spared or reverted.
class PrimecalRun
{
public:
    // Both choices are fixed for the whole run. A data folder selects the fixture path, which adds
    // the VE preview and the stored table check. Only the exact text "fome" selects that shape;
    // anything else, or no variable at all, means Rusefi.
    explicit PrimecalRun(SmokeContext &context)
        : m_app(context.app), m_manager(context.plugins), m_host(context.pluginUi), m_driver(primecalHelpers()),
          m_fixturePath(!qEnvironmentVariableIsEmpty("VL_PRIMECAL_DATA_DIR")),
          m_shape(qEnvironmentVariable("VL_PRIMECAL_SHAPE") == QLatin1String("fome") ? PrimecalShape::Fome
                                                                                  : PrimecalShape::Rusefi)
    {
    }

    // A failing run ends the workers it started, so that nothing it left
    // runs on unattended.
    ~PrimecalRun() { stopWorkersUnlessPassed(m_passed, m_manager, m_driver); }

    // A copy would have a destructor of its own and could stop the workers while the original run
    // still needs them.
    PrimecalRun(const PrimecalRun &) = delete;
    PrimecalRun &operator=(const PrimecalRun &) = delete;

    bool run()
    {
        // The order is the wizard's own: && calls a step only when the one before it passed, so a
        // failure leaves the panel on the page where it happened. m_passed turns true only when
        // shutDown() has passed too; until then the destructor treats the run as failed.
        m_passed = setUp() && startPlugin() && openWizard() && engineRefused() && enginePage() && airPage()
                   && mapPage() && fuelPage() && ignitionPage() && triggerPage() && temperaturePage() && review()
                   && preview() && applyAndCheck() && undo() && shutDown();
        return m_passed;
    }

private:
    // ---- helpers -----------------------------------------------------------

    bool fail(const char *check) const { return primecalVerdict(false, check); }
    bool verdict(bool passed, const char *check) const { return primecalVerdict(passed, check); }
    bool waitFor(const std::function<bool()> &condition) const { return waitPrimecal(m_driver, condition, kWaitMs); }

    bool send(const QString &node, int type, const QVariant &value)
    {
        // The pointer turns null when the panel is destroyed, so an input after that counts as
        // refused instead of reaching a dead object.
        UiInstance *panel = m_panel.data();
        return panel && m_host.input(panel, node, type, value);
    }
    bool sendClicked(const char *node) { return send(QLatin1String(node), kClicked, QVariant()); }
    bool sendValue(const char *node, const QVariant &value) { return send(QLatin1String(node), kValue, value); }
    bool sendSelected(const char *node, int index) { return send(QLatin1String(node), kSelected, double(index)); }

    QString nodeProperty(const char *node, const char *name) const
    {
        return PluginPanelDriver::text(m_panel.data(), node, name);
    }
    bool nodeVisible(const char *node) const { return PluginPanelDriver::flag(m_panel.data(), node, "visible"); }
    bool waitNodeVisible(const char *node) const
    {
        return waitFor([this, node] { return nodeVisible(node); });
    }
    bool waitStep(int n) const
    {
        // The page number is read from the title, for example "Step 3 of 8" for waitStep(3). Only
        // the start is compared, so any page name after it is free to change.
        const QString prefix = QStringLiteral("Step %1 of 8").arg(n);
        return waitFor([this, prefix] { return nodeProperty("step", "title").startsWith(prefix); });
    }
    bool waitTitle(const char *node, const std::function<bool(const QString &)> &test) const
    {
        // The title is read afresh on every poll. The test is captured by value and may run
        // several times, so it should depend on nothing but the title it is given.
        return waitFor([this, node, test] { return test(nodeProperty(node, "title")); });
    }

    bool wizardInMenu() const
    {
        const QVariantList menus = m_host.menus();
        for (const QVariant &entry : menus) {
            if (entry.toMap().value(QStringLiteral("id")).toString() == kWizard)
                return true;
        }
        return false;
    }

    double tuneValue(const QString &field, int index = 0)
    {
        // Reads the project's tune, not the panel, so a check based on it sees what was really
        // written. Scalars and the first element of an array both use index 0.
        return m_app.projectManager().value(field, index);
    }

    // Sends each input in order; false at the first refused one.
    bool sendAll(std::initializer_list<std::function<bool()>> inputs)
    {
        // The inputs arrive as closures and not as results, so nothing after a refused input is
        // sent.
        for (const auto &input : inputs) {
            if (!input())
                return false;
        }
        return true;
    }

    // "next", then the wait for the page's step title.
    bool nextTo(int step) { return sendClicked("next") && waitStep(step); }

    // ---- set-up and start ----------------------------------------------------

    bool setUp()
    {
        // Gives every visible Quick window a known size, so that screenshots are comparable
        // between runs and the window passes the width test in savePrimecalEvidence().
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *window : windows) {
            if (qobject_cast<QQuickWindow *>(window) && window->isVisible()) {
                window->showNormal();
                window->resize(1280, 800);
            }
        }
        const char *created = m_shape == PrimecalShape::Fome ? "create Mock project on the FOME-shaped simulator INI"
                                                             : "create Mock project on the rusEFI simulator INI";
        // Without a temporary folder there is nowhere to put the project; this is reported under
        // the same check name as a failed creation.
        if (!m_folder.isValid())
            return fail(created);
        const QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
        const bool ok = m_app.createProject(QStringLiteral("Primecal"),
                                            QDir(m_folder.path()).filePath(QStringLiteral("project")),
                                            QStringLiteral("Primecal smoke"), qEnvironmentVariable("VL_PRIMECAL_INI"),
                                            connection, QVariantMap());
        if (!verdict(ok, created))
            return false;
        m_app.setWorkOffline(true);
        // These readings must come after the project exists and before the plug-in can write.
        // review() uses the displacement to prove that nothing was written early, undo() expects
        // three of them back, and the FOME check expects the cylinder count and the dwell to be
        // untouched.
        m_displacementBefore = tuneValue(QStringLiteral("displacement"));
        m_flowBefore = tuneValue(QStringLiteral("injector_flow"));
        m_cylindersBefore = tuneValue(QStringLiteral("cylindersCount"));
        m_dwellBefore = tuneValue(QStringLiteral("sparkDwellValues"));
        return true;
    }

    bool startPlugin()
    {
        if (!verdict(m_manager.loadDevelopment(qEnvironmentVariable("VL_PRIMECAL_MANIFEST")),
                     "load the compiled Primecal plugin"))
            return false;
        PluginSession *session = m_manager.session(kPluginId);
        if (!session)
            return fail("worker ready");
        // Passing the manager as context ends the connection when either the session or the
        // manager goes. The lambda captures nothing, so it does not depend on this run still being
        // alive.
        QObject::connect(session, &PluginSession::logMessage, &m_manager, [](quint32 level, const QString &message) {
            printPrimecalLine(QStringLiteral("plugin log %1: %2").arg(level).arg(message));
        });
        // The session may be deleted while the wait runs, for example if the worker fails. The
        // guarded pointer makes that a plain "not ready", and the state and error are printed only
        // if the session still exists.
        QPointer<PluginSession> watched(session);
        const bool ready = waitFor([watched] { return watched && watched->state() == PluginSession::Ready; });
        if (!verdict(ready, "worker ready")) {
            if (watched)
                printPrimecalLine(QStringLiteral("worker state %1: %2").arg(int(watched->state())).arg(watched->error()));
            return false;
        }
        return verdict(waitFor([this] { return wizardInMenu(); }), "Plugins menu has Primecal wizard");
    }

    bool openWizard()
    {
        const char *check = "wizard opens on step 1";
        // The cast gives null both when no panel opened and when the object is of another type;
        // either one fails the check. All later inputs and property reads go through this pointer.
        m_panel = qobject_cast<UiInstance *>(m_host.openPanel(kWizard, QString(), 0));
        if (!m_panel)
            return fail(check);
        return verdict(waitStep(1), check);
    }

    // ---- pages 1 to 7 ----------------------------------------------------------

    bool engineRefused()
    {
        // Clicks Next while no engine is chosen. The refusal has to leave the wizard on step 1,
        // because enginePage() goes on filling in that same page without navigating to it.
        const char *check = "Next without an engine is refused with a message";
        if (!sendClicked("next"))
            return fail(check);
        const bool refused = waitFor([this] {
            return nodeVisible("problems") && nodeProperty("problems", "title").contains(QLatin1String("Pick an engine"));
        });
        if (!verdict(refused, check))
            return false;
        savePrimecalEvidence(QStringLiteral("1-engine-refused"));
        return true;
    }

    bool enginePage()
    {
        // Both branches must end with 5700 cc and a compression ratio of 10.5, since
        // firstPrimecalMismatch() expects the same tune from either of them.
        if (m_fixturePath ? !fixtureEngine() : !customEngine())
            return false;
        return verdict(nextTo(2), "engine page accepted");
    }

    bool customEngine()
    {
        // Row 0 is the custom entry here and in the tables of the later pages. The fields of a
        // custom entry are awaited before anything is typed into them.
        if (!sendSelected("t_engines", 0))
            return fail("Custom engine shows its fields");
        if (!verdict(waitNodeVisible("p0custom"), "Custom engine shows its fields"))
            return false;
        // 5700 cc is later expected as a displacement of 5.7, and this firing order as option 5 of
        // the firingOrder field on the FOME shape.
        const bool sent = sendAll({[this] { return sendValue("in_engine_cc", 5700.0); },
                                   [this] { return sendValue("in_engine_cr", 10.5); },
                                   [this] { return sendValue("in_engine_cylinders", 8.0); },
                                   [this] { return sendValue("in_engine_firing", QStringLiteral("1-8-4-3-6-5-7-2")); }});
        savePrimecalEvidence(QStringLiteral("1-engine"));
        return sent || fail("engine page accepted");
    }

    bool fixtureEngine()
    {
        const char *check = "fixture engine fills capacity and compression";
        if (!sendSelected("t_engines", 1))
            return fail(check);
        // The fixture's own capacity of 6162 must show up first: it proves that the selection
        // filled the page, and it keeps the typed 5700 from being sent ahead of the fill-in. The
        // cylinder count is not typed on this path, yet the later check still expects an
        // eight-cylinder engine.
        const bool filled = waitFor([this] { return nodeProperty("in_engine_cc", "value").toDouble() == 6162.0; });
        if (!filled || !sendValue("in_engine_cc", 5700.0) || !sendValue("in_engine_cr", 10.5))
            return fail(check);
        primecalVerdict(true, check);
        savePrimecalEvidence(QStringLiteral("1-engine"));
        return true;
    }

    bool airPage()
    {
        const char *check = "air system page accepted";
        const bool shown = sendSelected("in_air_aspiration", 0) && sendSelected("t_throttles", 0)
                           && waitNodeVisible("p1custom");
        if (!shown) {
            savePrimecalEvidence(QStringLiteral("2-air"));
            return fail(check);
        }
        const bool sent = sendAll({[this] { return sendValue("in_throttle_bore", 90.0); },
                                   [this] { return sendValue("in_throttle_etbP", 2.5); },
                                   [this] { return sendValue("in_throttle_etbI", 0.3); },
                                   [this] { return sendValue("in_throttle_etbD", 0.01); }});
        // The screenshot comes before the result is judged, so a refused input leaves a picture of
        // the page as well. The following pages keep the same order.
        savePrimecalEvidence(QStringLiteral("2-air"));
        if (!sent)
            return fail(check);
        return verdict(nextTo(3), check);
    }

    bool mapPage()
    {
        const char *refusedCheck = "custom MAP sensor with equal pressures is refused";
        // Both voltages map to 20 kPa, which gives the sensor line no slope, and Next must answer
        // with a message about the high pressure. The wizard stays on this page, so only the high
        // pressure needs correcting before the next attempt.
        const bool refused = sendSelected("t_mapSensors", 0) && waitNodeVisible("p2custom")
                             && sendValue("in_map_lowV", 0.4) && sendValue("in_map_lowKpa", 20.0)
                             && sendValue("in_map_highV", 4.65) && sendValue("in_map_highKpa", 20.0)
                             && sendClicked("next")
                             && waitTitle("problems", [](const QString &title) {
                                    return title.contains(QLatin1String("high pressure"));
                                });
        if (!refused)
            return fail(refusedCheck);
        primecalVerdict(true, refusedCheck);
        savePrimecalEvidence(QStringLiteral("3-map-refused"));
        sendValue("in_map_highKpa", 105.0); // the correction; the next page's wait judges it
        savePrimecalEvidence(QStringLiteral("3-map"));
        return verdict(nextTo(4), "MAP page accepted");
    }

    bool fuelPage()
    {
        // The injector is rated at 300 kPa but runs at 400 kPa, so the flow written to the tune
        // must differ from the 420 entered here; see kExpectedFlow. The dead time points are the
        // ones expectedBatteryLag() interpolates between.
        const bool sent = sendSelected("in_fuel_regulator", 0) && sendValue("in_fuel_basePressure", 400.0)
                          && sendSelected("t_injectors", 0) && waitNodeVisible("p3custom")
                          && sendValue("in_injector_flow", 420.0) && sendValue("in_injector_rated", 300.0)
                          && sendValue("in_injector_deadTime", QStringLiteral("8:1.6, 12:0.9, 16:0.6"));
        savePrimecalEvidence(QStringLiteral("4-fuel"));
        return verdict(sent && nextTo(5), "fuel page accepted");
    }

    bool ignitionPage()
    {
        // The dwell is entered as a curve over battery voltage. On the FOME shape this very curve
        // must turn up among the notes as not set, and the tune's dwell must keep its old value.
        const bool sent = sendSelected("t_coils", 0) && waitNodeVisible("p4custom") && sendSelected("in_coil_type", 0)
                          && sendValue("in_coil_dwell", QStringLiteral("8:5, 12:3.5, 16:2.5"));
        savePrimecalEvidence(QStringLiteral("5-ignition"));
        return verdict(sent && nextTo(6), "ignition page accepted");
    }

    bool triggerPage()
    {
        // A wheel of 36 teeth with one missing and an offset of 80; all three numbers are looked
        // up again, unchanged, in the tune after Apply.
        const bool sent = sendSelected("t_triggers", 0) && waitNodeVisible("p5custom")
                          && sendValue("in_trigger_total", 36.0) && sendValue("in_trigger_missing", 1.0)
                          && sendValue("in_trigger_offset", 80.0);
        savePrimecalEvidence(QStringLiteral("6-trigger"));
        return verdict(sent && nextTo(7), "trigger page accepted");
    }

    bool temperaturePage()
    {
        // Each pair is temperature:resistance. Both sensors get the same points, but only the
        // coolant ones are checked later: -20 as the first temperature and 3520 as the second
        // resistance.
        const QString points = QStringLiteral("-20:28680, 20:3520, 80:332");
        const bool sent = sendSelected("t_clt", 0) && waitNodeVisible("in_clt_points")
                          && sendValue("in_clt_points", points) && sendSelected("t_iat", 0)
                          && waitNodeVisible("in_iat_points") && sendValue("in_iat_points", points);
        savePrimecalEvidence(QStringLiteral("7-temperatures"));
        return verdict(sent && nextTo(8), "temperature page accepted, review opens");
    }

    // ---- page 8: review, preview, apply, undo -----------------------------------

    bool review()
    {
        // The summary gains this wording only once the plug-in has worked out its changes, so the
        // step title alone, which temperaturePage() has already seen, does not prove that the
        // review is ready.
        const bool listed = waitTitle("summary", [](const QString &title) {
            return title.contains(QLatin1String("cells change"));
        });
        if (!verdict(listed, "review reads the tune and lists the changes")) {
            printPrimecalLine(QStringLiteral("summary: %1").arg(nodeProperty("summary", "title")));
            printPrimecalLine(QStringLiteral("problems: %1").arg(nodeProperty("problems", "title")));
            return false;
        }
        printPrimecalLine(QStringLiteral("review: %1").arg(nodeProperty("summary", "title")));
        savePrimecalEvidence(QStringLiteral("8-review"));
        printPrimecalLine(nodeProperty("unsupported", "title"));

        // Rows hold tab-separated columns, so "Engine capacity\tdisplacement" ties the label to
        // the exact field. The displacement must still equal the reading from setUp(), which shows
        // that the review only plans and that the writing is left to Apply.
        const QString changes = nodeProperty("changes", "data");
        const bool named = changes.contains(QLatin1String("Engine capacity\tdisplacement"))
                           && changes.contains(QLatin1String("Injector dead time"))
                           && tuneValue(QStringLiteral("displacement")) == m_displacementBefore;
        if (!verdict(named, "change list names the fields and nothing is written yet"))
            return false;
        return m_shape != PrimecalShape::Fome || fomeReview(changes);
    }

    // On the FOME shape nothing is refused: the cylinder count is left to
    // the firing order it follows, and dwell, which that shape keeps over
    // RPM, is named as not set with the reason.
    bool fomeReview(const QString &changes)
    {
        // The title counts only while the node is visible, so text left in a hidden problems node
        // is not taken for a refusal.
        const QString problems = nodeVisible("problems") ? nodeProperty("problems", "title") : QString();
        const QString notes = nodeProperty("unsupported", "title");
        const bool applicable = problems.isEmpty() && PluginPanelDriver::flag(m_panel.data(), "apply", "enabled");
        if (!verdict(applicable, "FOME shape: the plan refuses nothing and Apply is offered")) {
            printPrimecalLine(QStringLiteral("problems: %1").arg(problems));
            return false;
        }
        // Three things together: the firing order is among the changes, the cylinder count is not,
        // and a note gives the reason. The note is compared word for word, so rewording it in the
        // plug-in fails this check.
        const bool cylinders = changes.contains(QLatin1String("Firing order\tfiringOrder"))
                               && !changes.contains(QLatin1String("cylindersCount"))
                               && notes.contains(QLatin1String("Cylinders: \"cylindersCount\" is not written; the "
                                                               "definition derives it from \"firingOrder\""));
        // The first line of the notes lists everything without a setting. Ending in ", Dwell."
        // requires Dwell to be the last entry and to follow at least one other; the reason for it
        // is searched for in the notes as a whole.
        const QString notSet = notes.section(QLatin1Char('\n'), 0, 0);
        const bool dwell = notSet.startsWith(QLatin1String("Not set, FOME has no setting for: "))
                           && notSet.endsWith(QLatin1String(", Dwell."))
                           && notes.contains(QLatin1String("Dwell is a curve of V -> ms; the FOME mapping has no "
                                                           "field of that form"))
                           && !changes.contains(QLatin1String("sparkDwell")) && !changes.contains(QLatin1String("dwellVoltage"));
        if (!verdict(cylinders && dwell, "FOME shape: cylinders follow the firing order, dwell is named with its reason")) {
            // Line breaks are replaced in a copy so that the whole list stays on one output line
            // behind its label.
            printPrimecalLine(QStringLiteral("changes: %1").arg(QString(changes).replace(QLatin1Char('\n'), QLatin1String(" | "))));
            printPrimecalLine(QStringLiteral("notes: %1").arg(QString(notes).replace(QLatin1Char('\n'), QLatin1String(" | "))));
            return false;
        }
        return true;
    }

    bool preview()
    {
        // The custom path passes without looking, because the previewed VE table belongs to the
        // fixture data; without a data folder the run prints no verdict for this step.
        if (!m_fixturePath)
            return true;
        const bool ready = waitFor([this] {
            return nodeVisible("preview") && nodeProperty("previewPick", "options").contains(QLatin1String("VE table"));
        });
        // Rows are counted by line breaks. Empty data still splits into one empty row, so an empty
        // preview gives 1 and fails, just as a table of another size does.
        const qsizetype rows = nodeProperty("preview", "data").split(QLatin1Char('\n')).size();
        if (!(ready && rows == 24)) {
            primecalVerdict(false, "review previews the VE table (24 rows on this INI)");
            printPrimecalLine(QStringLiteral("preview visible %1 form %2 options '%3' rows %4 title '%5'")
                          .arg(int(nodeVisible("preview")))
                          .arg(int(nodeVisible("previewForm")))
                          .arg(nodeProperty("previewPick", "options"))
                          .arg(rows)
                          .arg(nodeProperty("preview", "title")));
            printPrimecalLine(QStringLiteral("summary %1").arg(nodeProperty("summary", "title")));
            return false;
        }
        primecalVerdict(true, "review previews the VE table (24 rows on this INI)");
        savePrimecalEvidence(QStringLiteral("8-review-preview"));

        // The position is looked up by name in the picker's own list, so it does not depend on how
        // many tables are offered or in which order.
        const int position =
            int(nodeProperty("previewPick", "options").split(QLatin1Char('\n')).indexOf(QStringLiteral("Ignition table")));
        const bool switched = sendSelected("previewPick", position)
                              && waitTitle("preview", [](const QString &title) {
                                     return title == QLatin1String("Ignition table");
                                 });
        if (!verdict(switched, "preview switches to the ignition table"))
            return false;
        savePrimecalEvidence(QStringLiteral("8-review-ignition"));
        return true;
    }

    bool applyAndCheck()
    {
        // The click only starts the writing; the "Applied" summary tells that it has finished.
        // Reading the tune before that could still find old values.
        const bool applied = sendClicked("apply") && waitTitle("summary", [](const QString &title) {
                                 return title.startsWith(QLatin1String("Applied"));
                             });
        if (!verdict(applied, "Apply writes the primecal")) {
            printPrimecalLine(QStringLiteral("summary after Apply: %1").arg(nodeProperty("summary", "title")));
            return false;
        }
        savePrimecalEvidence(QStringLiteral("8-applied"));

        const bool fome = m_shape == PrimecalShape::Fome;
        // The comparison is handed a reader instead of the project, so it works with any source of
        // field values. It returns the first field that differs, or an empty string when all of
        // them match.
        const QString mismatch = firstPrimecalMismatch(
            [this](const QString &field, int index) { return tuneValue(field, index); }, m_shape);
        // The expected lag depends on the voltage the tune itself has in its first bin. With 10 V
        // there, for example, the line below prints 1.25 as the expected lag. It is printed before
        // the verdict, so the numbers show on success as well.
        const double volts =
            tuneValue(fome ? QStringLiteral("injector_battLagCorrBins") : QStringLiteral("injector_battLagCorrBattBins"));
        printPrimecalLine(QString::asprintf(
            "displacement %.3f flow %.2f (expected %.2f) lag[0] %.3f (expected %.3f at %.2f V) cylinders %.0f firing %.0f",
            tuneValue(QStringLiteral("displacement")), tuneValue(QStringLiteral("injector_flow")), kExpectedFlow,
            tuneValue(fome ? QStringLiteral("injector_battLagCorr") : QStringLiteral("injector_battLagCorrTable")),
            expectedBatteryLag(volts), volts, tuneValue(QStringLiteral("cylindersCount")),
            tuneValue(QStringLiteral("firingOrder"))));
        if (!verdict(mismatch.isEmpty(), "tune holds the primecal values")) {
            printPrimecalLine(QStringLiteral("first value not as expected: %1").arg(mismatch));
            return false;
        }
        if (fome) {
            // An exact comparison is right here: the fields should not have been written at all,
            // so no rounding can have touched them.
            const bool kept = tuneValue(QStringLiteral("cylindersCount")) == m_cylindersBefore
                              && tuneValue(QStringLiteral("sparkDwellValues")) == m_dwellBefore;
            if (!verdict(kept, "FOME shape: the derived count and the dwell curve are left as they were"))
                return false;
        }
        return storedVeTable();
    }

    bool storedVeTable()
    {
        if (!m_fixturePath)
            return true;
        // Compares one corner of the table, the first cell and the first RPM bin, which the fit
        // onto the larger grid has to preserve. The cell may differ by less than 0.02, while the
        // bin must match exactly. A file that could not be read gives zeros for both stored
        // values.
        const StoredVe stored = readStoredVe(qEnvironmentVariable("VL_PRIMECAL_DATA_DIR"));
        const double cell = tuneValue(QStringLiteral("veTable"));
        const double rpm = tuneValue(QStringLiteral("veRpmBins"));
        printPrimecalLine(QString::asprintf("veTable[0] %.2f (stored %.2f), veRpmBins[0] %.0f (stored %.0f)", cell,
                                    stored.firstCell, rpm, stored.firstRpm));
        return verdict(std::fabs(cell - stored.firstCell) < 0.02 && rpm == stored.firstRpm,
                       "stored VE table written, fitted onto 24 x 24");
    }

    bool undo()
    {
        // A single click must restore all three fields. They are read only after the summary
        // reports the undo, and compared exactly with the readings from setUp(), so a value that
        // is merely close counts as not reverted.
        const bool undone = sendClicked("undo")
                            && waitTitle("summary",
                                         [](const QString &title) { return title.startsWith(QLatin1String("Primecal undone")); })
                            && tuneValue(QStringLiteral("displacement")) == m_displacementBefore
                            && tuneValue(QStringLiteral("injector_flow")) == m_flowBefore
                            && tuneValue(QStringLiteral("cylindersCount")) == m_cylindersBefore;
        if (!verdict(undone, "one Undo reverts the whole primecal")) {
            printPrimecalLine(QString::asprintf("summary: %s; displacement %.3f",
                                        nodeProperty("summary", "title").toLocal8Bit().constData(),
                                        tuneValue(QStringLiteral("displacement"))));
            return false;
        }
        return true;
    }

    bool shutDown()
    {
        // The panel goes first, while its worker still runs, and then all workers are stopped. The
        // panel may already be gone, hence the test. If the manager does not become idle in time
        // the run fails, and the destructor asks for the stop once more.
        if (m_panel)
            m_host.closePanel(m_panel.data());
        m_manager.stopAll();
        return verdict(waitFor([this] { return m_manager.isIdle(); }), "worker drained");
    }

    AppController &m_app;
    PluginManager &m_manager;
    UiHost &m_host;
    UiDriver m_driver;
    const bool m_fixturePath;
    const PrimecalShape m_shape;
    // Holds the project and is removed when this run is destroyed. The destructor's body comes
    // before that, so the folder is still there while leftover workers are being stopped.
    QTemporaryDir m_folder;
    // Set by openWizard() and owned elsewhere; it becomes null by itself when the panel is
    // deleted.
    QPointer<UiInstance> m_panel;
    double m_displacementBefore = 0;
    double m_flowBefore = 0;
    double m_cylindersBefore = 0;
    double m_dwellBefore = 0;
    bool m_passed = false;
};

} // namespace

double expectedBatteryLag(double volts)
{
    if (volts <= 8)
        return 1.6;
    if (volts >= 16)
        return 0.6;
    if (volts <= 12)
        return 1.6 + 0.25 * (volts - 8) * -0.7;
    return 0.9 + 0.25 * (volts - 12) * -0.3;
}

// Checks the tune against what the wizard pages entered and names the first field that differs, as
// in "injector_flow[0]"; an empty string means that everything matched. The order of the table
// decides which of several differences is reported.
QString firstPrimecalMismatch(const std::function<double(const QString &, int)> &value, PrimecalShape shape)
{
    const bool fome = shape == PrimecalShape::Fome;
    const QString bins = fome ? QStringLiteral("injector_battLagCorrBins") : QStringLiteral("injector_battLagCorrBattBins");
    // The bins belong to the INI and not to the wizard, so the voltage is read from the tune and
    // the lag worked out for it.
    const double lag = expectedBatteryLag(value(bins, 0));
    struct Expected {
        const char *field;
        int index;
        double value;
        double tolerance; // 0: exact
    };
    // Entries the plug-in calculates or converts get a tolerance; the others are whole numbers and
    // must match exactly. The entries added below differ between the two shapes.
    std::vector<Expected> table = {
        {"displacement", 0, 5.7, 1e-6},
        {"compressionRatio", 0, 10.5, 1e-6},
        {"injector_flow", 0, kExpectedFlow, 0.01},
        {"fuelReferencePressure", 0, 400, 0},
        {"ignitionMode", 0, 1, 0},
        {"trigger_customTotalToothCount", 0, 36, 0},
        {"trigger_customSkippedToothCount", 0, 1, 0},
        {"globalTriggerAngleOffset", 0, 80, 0},
        {"clt_tempC_1", 0, -20, 0},
        {"clt_resistance_2", 0, 3520, 0},
        {"etb_pFactor", 0, 2.5, 1e-6},
    };
    if (fome) {
        // The count follows the firing order, whose option 5 is the V8's.
        table.insert(table.begin() + 1, {"firingOrder", 0, 5, 0});
        // On this shape the lag is a plain curve, so index 7 is judged at the voltage of its own
        // bin. The tolerance of 0.006 admits a value rounded to two decimals, which is at most
        // 0.005 off.
        table.push_back({"injector_battLagCorr", 0, lag, 0.006});
        table.push_back({"injector_battLagCorr", 7, expectedBatteryLag(value(bins, 7)), 0.006});
    } else {
        // Here the count itself is written, so it is checked directly. Cells 0 and 12 of the lag
        // table are both held to the lag at the first voltage bin.
        table.insert(table.begin() + 1, {"cylindersCount", 0, 8, 0});
        table.push_back({"injector_battLagCorrTable", 0, lag, 0.006});
        table.push_back({"injector_battLagCorrTable", 12, lag, 0.006});
    }
    for (const Expected &expected : table) {
        const double actual = value(QLatin1String(expected.field), expected.index);
        // A value that is not a number fails both forms of the comparison and is therefore
        // reported as a mismatch.
        const bool matches = expected.tolerance > 0 ? std::fabs(actual - expected.value) < expected.tolerance
                                                    : actual == expected.value;
        if (!matches)
            return QStringLiteral("%1[%2]").arg(QLatin1String(expected.field)).arg(expected.index);
    }
    return QString();
}

// Saves a picture of the application window under the given name, if a folder is set. It reports
// nothing back, so a picture that could not be taken does not change a verdict. Without the folder
// it returns at once, and the run then also goes without the pause below.
void savePrimecalEvidence(const QString &name)
{
    const QString folder = qEnvironmentVariable("VL_PRIMECAL_EVIDENCE");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Gives the window a moment to show the effect of the latest input before it is grabbed.
    UiDriver(primecalHelpers()).waitMs(250);
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // Takes the first visible Quick window wider than 600 and stops there, so each name yields
        // at most one picture and small windows are passed over.
        if (quick && quick->isVisible() && quick->geometry().width() > 600) {
            UiDriver::grabPng(folder, quick, name);
            return;
        }
    }
}

bool primecalSmoke(SmokeContext &context)
{
    // The run lives on the stack, so its destructor stops any workers a failed run left before the
    // caller gets the result back.
    PrimecalRun run(context);
    return run.run();
}
