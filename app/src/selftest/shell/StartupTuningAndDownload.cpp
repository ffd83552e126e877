// The start-up scenario's last two stages: the tuning-view editor on the
// simulator project, then an ECU identified over TCP through the
// new-project wizard, whose definition is found in the cache and then
// downloaded from a loopback server.

#include "appcontroller/AppController.h"
#include "dash/DashboardLayout.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "dashboard/DashboardController.h"
#include "dashboard/TuningViewEditorController.h"
#include "selftest/shell/StartupFixtures.h"
#include "selftest/shell/StartupRun.h"
#include "session/ProjectSetupController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <exception>

namespace {

constexpr int kLayoutWaitMs = 500;
constexpr int kEditorWindowWaitMs = 300;
constexpr int kStepMs = 100;
constexpr int kSetupPollMs = 20;
// Checked between polls, so a wait can overrun this slightly before the tail below is added.
constexpr qint64 kSetupLimitMs = 9999;
constexpr int kSetupTailMs = 450;
constexpr int kTcpIndex = 1;
// The definition copy is read whole; a definition is far smaller.
constexpr qint64 kMaxDefinitionSize = 64LL * 1024 * 1024;

const QString kCondition = QStringLiteral("rpm > 100");

// False when the file cannot be opened or is larger than the limit, and then `bytes` keeps what it
// held. An empty file still counts as read, so callers have to look at the content themselves.
bool readFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDefinitionSize)
        return false;
    bytes = file.readAll();
    return true;
}

// With no rows this gives an empty map, whose lookups yield an empty string or false. The callers'
// comparisons then fail in the ordinary way, where `last()` on an empty list would be invalid.
QVariantMap lastRow(const TuningViewEditorController &editor)
{
    const QVariantList rows = editor.rows();
    return rows.isEmpty() ? QVariantMap() : rows.last().toMap();
}

} // namespace

// Adds a view made from the first page on offer, gives it a condition and saves it, then looks for
// the result in three places: the editor's rows, the dashboard's page count and the INI file on
// disk. The view it adds is the one the layout stage goes on to edit.
bool StartupRun::tuningViews()
{
    TuningViewEditorController &editor = *m_app.tuningViewEditor();
    DashboardController &dashboard = *m_app.dashboard();
    if (!editor.load().isEmpty())
        return fail(QStringLiteral("tuning view load"));
    // The old row count is also the index of the row about to be added: with 2 rows before, the
    // new one is row 2 and the count becomes 3.
    const int before = int(editor.rows().size());
    const QVariantList offered = editor.pages();
    // Counted before the view is added, so that the comparison after the save shows whether the
    // view came back as an extra page.
    const qsizetype pages = dashboard.pages().size();
    if (offered.isEmpty()
        || !editor.addFromPage(offered.first().toMap().value(QStringLiteral("id")).toString()).isEmpty())
        return fail(QStringLiteral("tuning view add page"));
    editor.setCondition(before, kCondition);
    const QString saved = m_app.saveTuningViews();
    if (!saved.isEmpty())
        return fail(QStringLiteral("tuning view save: ") + saved);
    if (editor.rows().size() != before + 1 || editor.modified()
        || lastRow(editor).value(QStringLiteral("condition")).toString() != kCondition)
        return fail(QStringLiteral("tuning view saved rows"));
    if (dashboard.pages().size() != pages)
        return fail(QStringLiteral("tuning view duplicated page"));
    // The file is read back from disk because the editor's own rows would not show whether the
    // save reached it. The search is for the exact text "{ rpm > 100 }", one space inside each
    // brace.
    QByteArray definition;
    if (!readFile(editor.iniPath(), definition) || !definition.contains("{ " + kCondition.toUtf8() + " }"))
        return fail(QStringLiteral("tuning view not in INI"));
    // The window stage closes the project, so it has to come after the layout stage.
    return tuningViewLayout(before) && tuningViewWindow();
}

// Opens the row's view as a dashboard page in edit mode, removes one widget, saves, and counts the
// widgets in the view that the INI then holds. `row` must be the last row, because the name is
// taken from there while the page is opened by index.
bool StartupRun::tuningViewLayout(int row)
{
    TuningViewEditorController &editor = *m_app.tuningViewEditor();
    DashboardController &dashboard = *m_app.dashboard();
    const QString name = lastRow(editor).value(QStringLiteral("name")).toString();
    const QString opened = m_app.editTuningViewLayout(row);
    if (!opened.isEmpty())
        return fail(QStringLiteral("tuning view edit layout: ") + opened);
    const QVariantList pageList = dashboard.pages();
    const int active = dashboard.activePageIndex();
    // The index is checked against the list before `at()` uses it.
    if (!dashboard.editMode() || active < 0 || active >= pageList.size()
        || pageList.at(active).toMap().value(QStringLiteral("id")).toString() != QStringLiteral("ini-") + name)
        return fail(QStringLiteral("tuning view page not open for editing"));
    // Kept as the list before the removal, since the saved view is later compared with its size
    // less one. Two widgets are the least that leave something in the layout once one is gone.
    const QVariantList widgets = dashboard.widgets();
    if (widgets.size() < 2)
        return fail(QStringLiteral("tuning view page widgets"));
    // Opening the page must not count as an edit. The wait gives a wrongly raised modified flag
    // time to appear before it is read.
    m_driver.waitMs(kLayoutWaitMs);
    if (editor.modified())
        return fail(QStringLiteral("tuning view edited before any change"));
    dashboard.removeWidget(widgets.first().toMap().value(QStringLiteral("id")).toString());
    m_driver.waitMs(kLayoutWaitMs);
    if (!editor.modified() || !lastRow(editor).value(QStringLiteral("layoutEdited")).toBool())
        return fail(QStringLiteral("tuning view layout edit not seen"));
    const qsizetype pages = dashboard.pages().size();
    const QString saved = m_app.saveTuningViews();
    if (!saved.isEmpty())
        return fail(QStringLiteral("tuning view layout save: ") + saved);
    dashboard.setEditMode(false);
    QByteArray definition;
    if (!readFile(editor.iniPath(), definition))
        return fail(QStringLiteral("tuning view INI"));
    int named = 0;
    // Each entry with this name has to hold one widget fewer than the page had: from 5 widgets, 4
    // must be written. An entry that fails to import leaves `written` at -1, which cannot match
    // because at least 1 is expected.
    for (const vl::dash::TuningViewEntry &entry : vl::dash::parseTuningViewFile(definition)) {
        if (entry.name != name)
            continue;
        ++named;
        qsizetype written = -1;
        try {
            written = vl::dash::importTuningView(entry.xml, entry.title).widgets.size();
        } catch (const std::exception &) {
        }
        if (written != widgets.size() - 1)
            return fail(QStringLiteral("tuning view layout not written"));
    }
    // Without the count, a file that lacks the name would pass, since the loop would have compared
    // nothing.
    if (named == 0 || editor.modified() || dashboard.pages().size() != pages)
        return fail(QStringLiteral("tuning view layout save state"));
    return true;
}

// Photographs the editor window and the project settings, then leaves the app offline with no
// project open, which is why nothing that needs the simulator project can follow.
bool StartupRun::tuningViewWindow()
{
    m_app.runCommand(QStringLiteral("tuning-view-editor"));
    m_driver.waitMs(kEditorWindowWaitMs);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() != QLatin1String("tuningViewEditorWindow"))
            continue;
        if (!window->isVisible())
            return fail(QStringLiteral("tuning view editor window"));
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            UiDriver::grabPng(m_evidence, quick, QStringLiteral("tuning-view-editor"));
        window->close();
    }
    m_app.showView(QStringLiteral("projectsettings"));
    shot(QStringLiteral("project-settings"));
    m_app.showView(QStringLiteral("dashboard"));
    m_app.setWorkOffline(true);
    m_app.closeProject();
    return true;
}

// Polls until the setup controller is idle or the limit has passed, then waits the tail in either
// case. Busy is asked again after the tail, so work that is still running, or that started
// meanwhile, gives false. `m_setup` must have been found first.
bool StartupRun::waitWhileSetupBusy() const
{
    QElapsedTimer timer;
    timer.start();
    while (m_setup->busy() && timer.elapsed() <= kSetupLimitMs)
        m_driver.waitMs(kSetupPollMs);
    m_driver.waitMs(kSetupTailMs);
    return !m_setup->busy();
}

// Walks the wizard through identification, a cache hit, a cache miss and a download, then cancels.
// The stages build on each other: the miss is produced by deleting the very file that the hit
// returned.
bool StartupRun::identifyAndDownload()
{
    // The window may have no QML context of its own; the engine's root context is then searched
    // instead.
    QQmlContext *context = qmlContext(m_window);
    if (!context) {
        QQmlEngine *engine = qmlEngine(m_window);
        context = engine ? engine->rootContext() : nullptr;
    }
    m_setup = context ? qobject_cast<ProjectSetupController *>(
                            context->contextProperty(QStringLiteral("ProjectSetup")).value<QObject *>())
                      : nullptr;
    if (!m_setup)
        return fail(QStringLiteral("project setup controller"));
    QByteArray fixtureBytes;
    if (!readFile(m_fixture, fixtureBytes))
        return fail(QStringLiteral("definition fixture"));
    // Taken from the fixture by the app's own inspection, so the signature given to the ECU
    // fixture is the one this definition carries.
    const QByteArray signature =
        m_app.inspectProjectIni(m_fixture).value(QStringLiteral("signature")).toString().toUtf8();
    EcuSignatureFixture ecu(signature);
    DefinitionHttpFixture http(fixtureBytes);
    if (!ecu.listen() || !http.listen())
        return fail(QStringLiteral("loopback fixtures"));
    // The port is read only once the server listens. The provider ignores its argument and holds
    // its own copy of the address, so every lookup leads to the loopback server.
    const QString url = QStringLiteral("http://127.0.0.1:%1/definition.ini").arg(http.port());
    m_setup->setDownloadUrlProvider([url](const QString &) { return QStringList{url}; });

    const QString next = QStringLiteral("projectNext");
    m_app.showView(QStringLiteral("newproject"));
    m_driver.waitMs(kStepMs);
    const bool named = set(QStringLiteral("projectName"), "text", QStringLiteral("TCP Download"))
                       && set(QStringLiteral("projectDirectory"), "text", m_folder.path());
    if (!named || !click(next))
        return fail(QStringLiteral("TCP project details"));
    set(QStringLiteral("projectProtocol"), "currentIndex", kTcpIndex);
    set(QStringLiteral("projectHost"), "text", QStringLiteral("127.0.0.1"));
    set(QStringLiteral("projectTcpPort"), "text", QString::number(ecu.port()));
    if (!click(QStringLiteral("projectIdentify")) || !waitWhileSetupBusy() || m_setup->signature().toUtf8() != signature)
        return fail(QStringLiteral("TCP signature through wizard: ") + m_setup->status());

    shot(QStringLiteral("project-tcp-identified"));
    if (!click(next) || !waitWhileSetupBusy() || m_setup->definitionPath().isEmpty() || m_setup->downloadAvailable())
        return fail(QStringLiteral("manual definition cache not reused"));
    const QString cached = m_setup->definitionPath();
    QByteArray cachedBytes;
    if (!readFile(cached, cachedBytes) || cachedBytes != fixtureBytes)
        return fail(QStringLiteral("manual cache bytes differ"));
    // The comparison with the fixture's path must stay ahead of the removal, or a wizard that used
    // the fixture directly would have it deleted here. Going back and forward then repeats the
    // lookup without the cached file, and the download button has to appear.
    if (QFileInfo(cached).absoluteFilePath() == QFileInfo(m_fixture).absoluteFilePath() || !QFile::remove(cached)
        || !click(QStringLiteral("projectBack")) || !click(next) || !waitWhileSetupBusy()
        || !find(QStringLiteral("projectDownloadIni")))
        return fail(QStringLiteral("definition download offer"));

    shot(QStringLiteral("project-definition-download"));
    if (!click(QStringLiteral("projectDownloadIni")) || !waitWhileSetupBusy() || m_setup->definitionPath().isEmpty()
        || !enabled(next))
        return fail(QStringLiteral("download not selected: ") + m_setup->status());
    shot(QStringLiteral("project-definition-downloaded"));
    if (!click(next) || !click(QStringLiteral("projectCancel")))
        return fail(QStringLiteral("download review/cancel"));
    return true;
}
