/*
 * Drives the running application through a full round trip of dashboard packages: author widgets
 * with images and a sound, export, import into a second project, move that project on disk and
 * refuse a malformed package. Most steps go through real clicks and keys, and the results are read
 * back from the controller, the stored layout text and the live items. The stages share ids, paths
 * and page counts through members and run in a fixed order, because each starts from the project
 * state the previous one left. The first failing stage ends the run; the temporary folders are
 * removed after the project closes.
 */
#include "selftest/widgets/WidgetPackagesSmoke.h"

#include "appcontroller/AppController.h"
#include "base/ZipWriter.h"
#include "dash/DashboardAssets.h"
#include "dash/LayoutJson.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/widgets/DecodedFrames.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace assets = vl::dash::dashboardAssets;

namespace {

// The one channel that the authored widgets are bound to and that inject() overrides, so an
// injected value reaches the image's states and its sound alert.
const QString kChannel = QStringLiteral("RPMValue");
// A "#" starts the fragment of a URL unless it is percent-encoded, and the letter after it is not
// ASCII, so artwork with this name loads only when the path is encoded properly on its way to the
// image item.
const QString kInternalName = QStringLiteral("internal # \u00e5.png");
// Authoring sets eight paths: the static image, the alert sound, one state image, two on the
// gauge, two on the bar and the page background. Adding or dropping an asset there changes what
// this minimum proves.
constexpr int kMinAssetPaths = 8;

// 20/5 ms waits, 100 ms settle, 30 ms after a scroll, clicks on the click
// counter held 30 ms (release 40 after the press) and followed by 100 ms,
// 25 ms after each key press and release.
HelperSet widgetPackagesHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 100;
    set.afterScrollMs = 30;
    set.pressHoldMs = 30;
    set.afterClickMs = 100;
    set.afterKeyMs = 25;
    set.keyRelease = true;
    set.releaseStampOffset = 40;
    set.stamps = MouseStamps::ClickCounter;
    set.failurePrefix = "widget packages: ";
    return set;
}

// 16-bit mono PCM at 8 kHz: 400 ms of silence.
QByteArray silentWave()
{
    // At 16000 bytes per second, 6400 bytes last 0.4 s. The wait in movedSoundDecodes() must stay
    // longer than this clip.
    constexpr quint32 dataSize = 6400;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, while WAVE numbers are little-endian. The tags go
    // out with writeRawData because streaming them as strings would add a length or terminator.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: a 44-byte header plus 6400 data
    // bytes, less 8, gives 6436.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    // Appended straight to the array behind the stream's back. This works only as the last write,
    // since the stream keeps its own position.
    bytes.append(QByteArray(int(dataSize), '\0'));
    return bytes;
}

// Creates the missing parent folders first, because QImage::save does not. The result is false
// when the file could not be written.
bool solidPng(const QString &path, QColor colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path);
}

// Every entry below from (hidden ones left out) copied to the same place
// below to.
bool copyDirectory(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        // QFile::copy neither creates folders nor overwrites, so a folder must be made before its
        // files are copied and the target has to start out empty. An existing file at the target
        // ends the copy with false.
        const bool done = entries.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(path, target);
        if (!done)
            return false;
    }
    return true;
}

// Properties that turn the static image off and give two states: order 0 shows imageB, and order 1
// takes over at threshold 100 with an empty path. The empty path is skipped by the asset check, so
// this adds one path, not two.
QVariantMap imageStates(const QString &imageB)
{
    return {{QStringLiteral("isStaticImage"), false},
            {QStringLiteral("imageStates"),
             QVariantList{QVariantMap{{QStringLiteral("imagePath"), imageB}, {QStringLiteral("order"), 0}},
                          QVariantMap{{QStringLiteral("imagePath"), QString()},
                                      {QStringLiteral("threshold"), 100},
                                      {QStringLiteral("order"), 1}}}}};
}

// A value that is missing or not a list counts as 0, so a failed inspection shows up as a wrong
// page count rather than a crash.
int count(const QVariant &list)
{
    return int(list.toList().size());
}

// The format is passed to fprintf as it is and must hold exactly one %s.
void printLine(const char *format, const QString &text)
{
    std::fprintf(stderr, format, text.toLocal8Bit().constData());
}

// One run of the scenario. Members carry what a later stage needs from an earlier one, so a stage
// cannot be run alone or moved without checking which members and which open project it relies on.
class WidgetPackages
{
public:
    // Binds the dashboard controller once by reference, so the application must already have one
    // and keep it for the whole run, across every project that is closed and opened here.
    explicit WidgetPackages(AppController &app)
        : m_app(app), m_dashboard(*app.dashboard()), m_driver(widgetPackagesHelpers())
    {
    }

    // Every way out: the project closes before the temporary folders that
    // may hold it go (they are members, removed after this body), and the
    // injected values are cleared.
    ~WidgetPackages()
    {
        m_app.closeProject();
        m_app.commsController()->liveData().clearValueOverrides();
    }

    // The && chain stops at the first stage that returns false, which has by then printed its
    // reason. Authoring to the first exports work on the project that was open at the start;
    // exports() then switches to the destination project that the remaining stages use.
    bool run()
    {
        return authoring() && ownership() && portablePaths() && exports() && imports() && pageTabs()
               && foreignPackage() && moveProject() && movedAssets() && rejection() && evidence();
    }

private:
    // Returns false so that a stage can report and leave in one statement.
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QString::fromLatin1(reason));
        return false;
    }

    void settle() const { m_driver.settle(); }
    vl::project::ProjectManager &project() const { return m_app.projectManager(); }
    QString setting(const QString &key) const { return project().setting(key); }
    QString inPackages(const QString &name) const { return QDir(m_packages.path()).filePath(name); }
    QQuickItem *find(const QString &name) const { return m_driver.findItemInWindows(name); }
    int pageCount() const { return count(m_dashboard.pages()); }
    QString pageValue(int index, const char *key) const
    {
        return m_dashboard.pageProperties(index).value(QLatin1String(key)).toString();
    }

    // Replaces the override map with this single channel. The destructor clears it, so no injected
    // value outlives the run.
    void inject(double value) const
    {
        m_app.commsController()->liveData().setValueOverrides({{kChannel, value}});
    }

    // Accepts null, so the result of a lookup such as menuEntry() can be passed straight in and a
    // missing item becomes a failed click.
    bool clickCentre(QQuickItem *item) { return item && m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5); }
    bool clickNamed(const QString &name) { return m_driver.clickNamedItem(name); }

    // Searches the QObject children of the dashboard view instead of the visual item tree, because
    // a menu is handled here as a plain QObject and need not be an item.
    QObject *viewChild(const QString &name) const
    {
        QQuickItem *view = find(QStringLiteral("dashboardView"));
        return view ? view->findChild<QObject *>(name) : nullptr;
    }

    // The named entry of a menu below the dashboard view that is showing.
    QQuickItem *menuEntry(const QString &menuName, const QString &entry) const
    {
        QObject *menu = viewChild(menuName);
        if (!menu || !menu->property("visible").toBool())
            return nullptr;
        return menu->findChild<QQuickItem *>(entry);
    }

    void key(QQuickWindow *window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString()) const
    {
        m_driver.sendKey(window, code, modifiers, text);
    }

    // Scrolls the item into view before giving it focus, so that the keys sent next to its window
    // arrive at this item. Null means the item is missing or is not in a window yet.
    QQuickItem *focusField(const QString &name) const
    {
        QQuickItem *item = find(name);
        if (!item || !item->window())
            return nullptr;
        m_driver.scrollIntoView(item);
        item->forceActiveFocus();
        return item;
    }

    // Replaces the whole content of a field: Ctrl+A selects the old text, one key event carries
    // all of the new text, and Tab leaves the field so the edit is finished. Empty text sends
    // Backspace instead, since an event without text would leave the selection in place. True
    // means the keys were sent, not that the field accepted them.
    bool typeText(const QString &name, const QString &text) const
    {
        QQuickItem *field = focusField(name);
        if (!field)
            return false;
        QQuickWindow *window = field->window();
        key(window, Qt::Key_A, Qt::ControlModifier);
        key(window, text.isEmpty() ? int(Qt::Key_Backspace) : 0, Qt::NoModifier, text);
        key(window, Qt::Key_Tab);
        return true;
    }

    // Home goes to the first row, so the outcome does not depend on the earlier selection; index 2
    // is Home, Down, Down. The number of rows is not checked, so true does not prove that the row
    // exists.
    bool chooseComboIndex(const QString &name, int downs) const
    {
        QQuickItem *box = focusField(name);
        if (!box)
            return false;
        QQuickWindow *window = box->window();
        key(window, Qt::Key_Home);
        for (int i = 0; i < downs; ++i)
            key(window, Qt::Key_Down);
        key(window, Qt::Key_Tab);
        return true;
    }

    // A spot of the bare canvas as fractions of the background pointer,
    // near its bottom-right corner: off the text view and every widget, where
    // the layout menu opens. An imported page may have its text view there.
    QPointF bareCanvasSpot(QQuickItem *pointer) const
    {
        // Widgets are looked for among the siblings of the pointer item, and hidden ones do not
        // count as taken. Everything is compared in scene coordinates because the text view may
        // sit under another parent.
        QList<QQuickItem *> taken;
        if (QQuickItem *text = find(QStringLiteral("textViewHost")); text && text->isVisible())
            taken.append(text);
        for (QQuickItem *child : pointer->parentItem()->childItems()) {
            if (child->objectName().startsWith(QLatin1String("dashboardWidget:")) && child->isVisible())
                taken.append(child);
        }
        // Tries (0.98, 0.90), (0.94, 0.90) and so on to the left, then the next row up at 0.85.
        // The first free spot wins; with none free the starting corner is returned, and the caller
        // notices when the menu does not open.
        for (double fy = 0.9; fy > 0.05; fy -= 0.05) {
            for (double fx = 0.98; fx > 0.05; fx -= 0.04) {
                const QPointF at = pointer->mapToScene(QPointF(fx * pointer->width(), fy * pointer->height()));
                const bool free = std::none_of(taken.cbegin(), taken.cend(), [&at](const QQuickItem *item) {
                    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).contains(at);
                });
                if (free)
                    return {fx, fy};
            }
        }
        return {0.98, 0.9};
    }

    // Opens the transfer dialog from the background menu of the dashboard.
    bool chooseDashboardTransfer(bool import)
    {
        m_dashboard.setEditMode(false);
        m_driver.waitMs(100);
        QQuickItem *pointer = find(QStringLiteral("dashboardBackgroundMenuPointer"));
        if (!pointer)
            return false;
        const QPointF spot = bareCanvasSpot(pointer);
        if (!m_driver.clickItemAt(pointer, Qt::RightButton, spot.x(), spot.y()))
            return false;
        return clickCentre(menuEntry(QStringLiteral("dashboardLayoutMenu"),
                                     import ? QStringLiteral("dashboardImport") : QStringLiteral("dashboardExport")));
    }

    // Apply, and the dialog must close; otherwise the controller's reason.
    bool applyTransfer(const char *errorFormat)
    {
        if (clickNamed(QStringLiteral("dashboardTransferApply")) && !find(QStringLiteral("dashboardTransferPath")))
            return true;
        printLine(errorFormat, m_dashboard.transferError());
        return false;
    }

    // Layout row 0 is the tuning dashboard and row 1 is Dash. A negative pageIndex leaves the
    // scope at all pages; otherwise scope row 1 is chosen before the page row. An import has to
    // read the package before the other choices are made. The replace control is clicked only when
    // wanted, so it is expected to be off when the dialog opens.
    bool transferDashboard(bool import, const QString &path, int layoutIndex, int pageIndex, bool replace)
    {
        if (!chooseDashboardTransfer(import) || !typeText(QStringLiteral("dashboardTransferPath"), path))
            return false;
        if (import && !clickNamed(QStringLiteral("dashboardTransferRead")))
            return false;
        if (!chooseComboIndex(QStringLiteral("dashboardTransferLayout"), layoutIndex))
            return false;
        if (pageIndex >= 0
            && (!chooseComboIndex(QStringLiteral("dashboardTransferScope"), 1)
                || !chooseComboIndex(QStringLiteral("dashboardTransferPage"), pageIndex)))
            return false;
        if (replace && !clickNamed(QStringLiteral("dashboardTransferReplace")))
            return false;
        return applyTransfer("transfer error: %s\n");
    }

    // The same dialog reached from a page tab, so no layout, scope or page is chosen here. The tab
    // is found by page id, which keeps it unambiguous when several pages share a title, as they do
    // after pageTabs() imports its own export.
    bool transferPageTab(int pageIndex, bool import, const QString &path, bool replace)
    {
        QQuickItem *tab = find(QStringLiteral("dashboardPageTab:") + pageValue(pageIndex, "id"));
        if (!tab || !m_driver.clickItemAt(tab, Qt::RightButton, 0.5, 0.5))
            return false;
        const QString entry = import ? QStringLiteral("dashboardPageImport") : QStringLiteral("dashboardPageExport");
        if (!clickCentre(menuEntry(QStringLiteral("dashboardPageMenu"), entry))
            || !typeText(QStringLiteral("dashboardTransferPath"), path))
            return false;
        if (import && !clickNamed(QStringLiteral("dashboardTransferRead")))
            return false;
        if (replace && !clickNamed(QStringLiteral("dashboardTransferReplace")))
            return false;
        return applyTransfer("tab transfer error: %s\n");
    }

    // The stored layout holds more than seven non-empty "...Path" members,
    // each relative, not leaving the project folder and naming a file.
    bool jsonHasAssetPaths(const QString &key) const
    {
        const QJsonDocument document = QJsonDocument::fromJson(setting(key).toUtf8());
        if (!document.isObject())
            return false;
        int paths = 0;
        // The walk must come first, as it fills the count that the second operand compares. The
        // minimum keeps a layout that lost its assets from passing just because it has no bad path
        // left.
        return allPathsPortable(document.object(), paths) && paths >= kMinAssetPaths;
    }

    // Walks the JSON depth first and stops at the first bad path; the count is then incomplete,
    // but the caller ignores it. Plain values end the recursion with true, and empty paths are
    // neither counted nor refused.
    bool allPathsPortable(const QJsonValue &value, int &paths) const
    {
        if (value.isArray()) {
            for (const QJsonValue element : value.toArray()) {
                if (!allPathsPortable(element, paths))
                    return false;
            }
            return true;
        }
        if (!value.isObject())
            return true;
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (member.key().endsWith(QLatin1String("Path")) && member->isString() && !member->toString().isEmpty()) {
                const QString path = member->toString();
                if (!QDir::isRelativePath(path) || path.startsWith(QLatin1String("../"))
                    || !QFileInfo(m_dashboard.resolveAssetPath(path)).isFile())
                    return false;
                ++paths;
            }
            if (!allPathsPortable(member.value(), paths))
                return false;
        }
        return true;
    }

    // The id of the last widget of the active page with the title.
    QString lastTitled(const QString &title) const
    {
        QString id;
        const QVariantList widgets = m_dashboard.widgets();
        for (const QVariant &widget : widgets) {
            const QVariantMap map = widget.toMap();
            if (map.value(QStringLiteral("title")).toString() == title)
                id = map.value(QStringLiteral("id")).toString();
        }
        return id;
    }

    // In Qt Quick, status 1 is Image.Ready, while an empty, loading or failed image has another
    // value. This does not wait, so the caller lets the view settle before asking.
    bool imageReady(const QString &name) const
    {
        const QQuickItem *item = find(name);
        return item && item->property("status").toInt() == 1;
    }

    // Goes by content rather than title or order: the window wanted is the one whose item tree
    // holds the dashboard view.
    QQuickWindow *dashboardWindow() const
    {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && m_driver.findItem(quick->contentItem(), QStringLiteral("dashboardView")))
                return quick;
        }
        return nullptr;
    }

    // ---- authoring --------------------------------------------------------------

    bool authoring()
    {
        m_app.setWorkOffline(true);
        settle();
        // Noted while the first project is open, because exports() closes it and still needs the
        // definition to create the destination project. QDir::filePath returns an absolute path
        // unchanged, so both kinds of iniFilePath work.
        m_projectFolder = QFileInfo(project().projectPath).absolutePath();
        m_definition = QDir(m_projectFolder).filePath(project().project->iniFilePath);
        if (!m_fixtures.isValid() || !m_packages.isValid())
            return fail("temporary folders failed");
        // Both images have the same file name in different folders but different colours, so
        // storing assets by file name alone would mix them up. The space and "#" in the name also
        // put URL encoding to the test.
        m_imageA = QDir(m_fixtures.path()).filePath(QStringLiteral("a/same # image.png"));
        m_imageB = QDir(m_fixtures.path()).filePath(QStringLiteral("b/same # image.png"));
        m_sound = QDir(m_fixtures.path()).filePath(QStringLiteral("alert # sound.wav"));
        if (!solidPng(m_imageA, Qt::red) || !solidPng(m_imageB, Qt::blue))
            return fail("image fixture failed");
        m_soundBytes = silentWave();
        assets::writeAsset(m_sound, m_soundBytes);

        m_dashboard.addPage(QStringLiteral("Portable page"));
        // Used later as an index into the stored pages and as the page row for the single export,
        // so no page may be added or moved before it until those uses are over.
        m_authoredPage = m_dashboard.activePageIndex();
        m_imageId = m_dashboard.addWidget(QStringLiteral("Image"), kChannel);
        m_dashboard.applyWidgetProperties(m_imageId, {{QStringLiteral("x"), 30},
                                                      {QStringLiteral("y"), 30},
                                                      {QStringLiteral("title"), QStringLiteral("Portable image")}});
        settle();
        m_window = dashboardWindow();
        if (!m_window)
            return fail("dashboard missing");
        // A fixed normal size keeps the widgets, which are placed at x 30, 450 and 850, within
        // reach of the clicks whatever state the window was left in.
        m_window->showNormal();
        m_window->resize(1600, 1000);
        settle();

        QQuickItem *widget = find(QStringLiteral("dashboardWidget:") + m_imageId);
        if (!widget || !m_driver.clickItemAt(widget, Qt::RightButton, 0.5, 0.5))
            return fail("widget menu input failed");
        // The steps are chained, so the form is applied only after both paths have been typed.
        // What became of the two absolute paths is examined in ownership().
        if (!clickCentre(menuEntry(QStringLiteral("dashboardWidgetMenu"), QStringLiteral("widgetPropertiesAction")))
            || !typeText(QStringLiteral("widgetProperty:staticImagePath"), m_imageA)
            || !typeText(QStringLiteral("widgetProperty:audioAlertPath"), m_sound)
            || !clickNamed(QStringLiteral("applyWidgetProperties")))
            return fail("asset form input failed");
        return true;
    }

    // Passes when the paths typed into the form have become project-relative ones that resolve to
    // files with the same bytes as the originals. It then adds a gauge, a bar and a page
    // background, so every kind of artwork is in the layout before it is exported.
    bool ownership()
    {
        const QVariantMap image = m_dashboard.widgetById(m_imageId);
        const QString staticPath = image.value(QStringLiteral("staticImagePath")).toString();
        const QString soundPath = image.value(QStringLiteral("audioAlertPath")).toString();
        if (staticPath.isEmpty() || !QDir::isRelativePath(staticPath) || soundPath.isEmpty()
            || assets::readAsset(m_imageA) != assets::readAsset(m_dashboard.resolveAssetPath(staticPath))
            || assets::readAsset(m_dashboard.resolveAssetPath(soundPath)) != m_soundBytes)
            return fail("authored assets were not owned by the project");

        // Done after the static path has been checked, because this switches the widget from the
        // static image to its states.
        m_dashboard.applyWidgetProperties(m_imageId, imageStates(m_imageB));
        m_gaugeId = m_dashboard.addWidget(QStringLiteral("Gauge"), kChannel);
        m_dashboard.applyWidgetProperties(m_gaugeId, {{QStringLiteral("title"), QStringLiteral("Portable gauge")},
                                                      {QStringLiteral("x"), 450},
                                                      {QStringLiteral("y"), 30},
                                                      {QStringLiteral("gaugeBackgroundImagePath"), m_imageA},
                                                      {QStringLiteral("gaugeNeedleImagePath"), m_imageB}});
        m_barId = m_dashboard.addWidget(QStringLiteral("Bar"), kChannel);
        m_dashboard.applyWidgetProperties(m_barId, {{QStringLiteral("title"), QStringLiteral("Portable bar")},
                                                    {QStringLiteral("x"), 850},
                                                    {QStringLiteral("y"), 30},
                                                    {QStringLiteral("barBackgroundImagePath"), m_imageB},
                                                    {QStringLiteral("barEndImagePath"), m_imageA}});
        m_dashboard.applyPageProperties(pageValue(m_dashboard.activePageIndex(), "id"),
                                        {{QStringLiteral("backgroundImagePath"), m_imageA},
                                         {QStringLiteral("backgroundStretchMode"), 3}});

        // Written directly into the project folder instead of being adopted from outside. Gauge
        // and bar then switch to this already relative name, which covers project files that live
        // outside the dashboard_assets folder.
        assets::writeAsset(QDir(m_projectFolder).filePath(kInternalName), assets::readAsset(m_imageA));
        m_dashboard.applyWidgetProperties(m_gaugeId, {{QStringLiteral("gaugeBackgroundImagePath"), kInternalName},
                                                      {QStringLiteral("gaugeNeedleImagePath"), kInternalName}});
        m_dashboard.applyWidgetProperties(m_barId, {{QStringLiteral("barBackgroundImagePath"), kInternalName},
                                                    {QStringLiteral("barEndImagePath"), kInternalName}});
        return true;
    }

    // An absolute path to an outside file written into both stored layouts
    // behind the controller's back stays as it is on the next load: nothing
    // outside is read, copied or shown until the user adopts it. The stored
    // layouts are then put back with their portable paths; after that the
    // fixtures can go.
    bool portablePaths()
    {
        // Kept as the known good text: it restores both layouts further down and serves as the
        // valid part of the malformed package in rejection().
        m_retainedLayout = setting(QStringLiteral("DashboardLayout"));
        std::optional<vl::dash::DashboardLayout> layout = vl::dash::fromJson(m_retainedLayout.toUtf8());
        // Guards the two index accesses that follow. The image was the first widget added to the
        // authored page, so widgets[0] is expected to be that one.
        if (!layout || m_authoredPage >= layout->pages.size() || layout->pages[m_authoredPage].widgets.isEmpty())
            return fail("the stored layout has no authored widget");
        const QString outside = QFileInfo(m_imageA).absoluteFilePath();
        layout->pages[m_authoredPage].widgets[0].staticImagePath = outside;
        project().setSetting(QStringLiteral("DashboardLayout"), QString::fromUtf8(vl::dash::toJson(*layout)));
        vl::dash::DashboardLayout dash = *layout;
        dash.name = QStringLiteral("Legacy Dash assets");
        project().setSetting(QStringLiteral("DashModeLayout"), QString::fromUtf8(vl::dash::toJson(dash)));
        const QDir store(QDir(m_projectFolder).filePath(QStringLiteral("dashboard_assets")));
        const QStringList stored = store.entryList(QDir::Files);
        m_dashboard.loadProject();
        settle();
        // The check is turned round here: the planted absolute path has to make
        // jsonHasAssetPaths() false for both layouts. A true result would mean that loading had
        // rewritten the path, and a changed file list that something was copied.
        if (jsonHasAssetPaths(QStringLiteral("DashboardLayout")) || jsonHasAssetPaths(QStringLiteral("DashModeLayout"))
            || store.entryList(QDir::Files) != stored)
            return fail("an outside file named by a stored layout was copied in unasked");
        // An empty URL means that the view gets nothing to load for this path.
        if (!m_dashboard.assetUrl(outside).isEmpty())
            return fail("an outside file named by a stored layout would be loaded");
        // Put back with portable paths, in the Dash layout as well.
        vl::dash::DashboardLayout portableDash = *vl::dash::fromJson(m_retainedLayout.toUtf8());
        portableDash.name = dash.name;
        project().setSetting(QStringLiteral("DashboardLayout"), m_retainedLayout);
        project().setSetting(QStringLiteral("DashModeLayout"), QString::fromUtf8(vl::dash::toJson(portableDash)));
        m_dashboard.loadProject();
        settle();
        if (!jsonHasAssetPaths(QStringLiteral("DashboardLayout")) || !jsonHasAssetPaths(QStringLiteral("DashModeLayout")))
            return fail("both layouts' assets were not portable");

        // With the originals deleted, artwork that still loads after the next loadProject() can
        // only come from the project folder.
        m_fixtures.remove();
        m_dashboard.loadProject();
        settle();
        for (const QString &name : {QStringLiteral("gaugeBackground:") + m_gaugeId,
                                    QStringLiteral("gaugeNeedle:") + m_gaugeId,
                                    QStringLiteral("barBackground:") + m_barId, QStringLiteral("barEnd:") + m_barId}) {
            if (!imageReady(name))
                return fail("encoded project-relative artwork URL did not load");
        }
        return true;
    }

    // ---- exports and imports ------------------------------------------------------

    bool exports()
    {
        m_all = inPackages(QStringLiteral("all.vldash"));
        m_single = inPackages(QStringLiteral("single.vldash"));
        m_layoutJson = inPackages(QStringLiteral("layout.json"));
        m_dash = inPackages(QStringLiteral("dash.vldash"));
        // The three exports take all pages, the authored page as a package, and the same page as
        // plain JSON. The dialog gets the same choices for the last two, so only the file
        // extension tells them apart.
        if (!transferDashboard(false, m_all, 0, -1, false) || !transferDashboard(false, m_single, 0, m_authoredPage, false)
            || !transferDashboard(false, m_layoutJson, 0, m_authoredPage, false))
            return fail("package/JSON export input failed");
        // Taken before Dash is opened and gets a page of its own, since imports() expects
        // appending the full package to add exactly this many tuning pages.
        m_exportedPages = pageCount();

        if (!clickNamed(QStringLiteral("mainViewTab:dash")))
            return fail("Dash navigation failed");
        m_dashboard.addPage(QStringLiteral("Exported Dash"));
        const int dashPage = m_dashboard.activePageIndex();
        const QString singleDash = inPackages(QStringLiteral("single-dash.vldash"));
        if (!transferDashboard(false, m_dash, 1, -1, false) || !transferDashboard(false, singleDash, 1, dashPage, false)
            || count(m_dashboard.inspectDashboard(singleDash).value(QStringLiteral("pages"))) != 1
            || !clickNamed(QStringLiteral("exitDash")))
            return fail("all/single Dash export failed");

        // Everything from here on happens in a new project inside the packages folder. It starts
        // without the authored assets, so whatever its layouts show must have come out of the
        // packages.
        m_app.closeProject();
        if (!m_app.createProject(QStringLiteral("Destination"), inPackages(QStringLiteral("destination")), QString(),
                                 m_definition, {}, {}))
            return fail("destination project create failed");
        m_app.setWorkOffline(true);
        settle();
        return true;
    }

    // Reads the raw JSON rather than the controller's page list, so a change to any stored member
    // of a page is seen. Unreadable text gives an empty array.
    QJsonArray storedTuningPages() const
    {
        return QJsonDocument::fromJson(setting(QStringLiteral("DashboardLayout")).toUtf8())
            .object()
            .value(QStringLiteral("pages"))
            .toArray();
    }

    // Runs the combinations of one or all pages, append or replace, tuning or Dash, and after each
    // checks both the target and the layout that should stay untouched. It leaves two tuning pages
    // made from the same package, which pageTabs() builds on.
    bool imports()
    {
        const int basePages = pageCount();
        const QVariantMap firstPage = m_dashboard.pageProperties(0);
        const QString dashText = setting(QStringLiteral("DashModeLayout"));
        const QJsonArray pagesBefore = storedTuningPages();

        // With 2 pages here and 3 exported, the append must give 5. The first page and the
        // complete Dash text must stay as they were.
        if (!transferDashboard(true, m_all, 0, -1, false) || pageCount() != basePages + m_exportedPages
            || m_dashboard.pageProperties(0) != firstPage || setting(QStringLiteral("DashModeLayout")) != dashText
            || !jsonHasAssetPaths(QStringLiteral("DashboardLayout")))
            return fail("all tuning append lost existing data/assets");
        const QJsonArray pagesAfter = storedTuningPages();
        for (qsizetype i = 0; i < pagesBefore.size(); ++i) {
            // Reading past the end of a QJsonArray gives an undefined value, which differs from
            // any stored page, so a shortened list fails here instead of crashing.
            if (pagesAfter.at(i) != pagesBefore.at(i))
                return fail("append altered an existing page's contents");
        }

        const int appended = pageCount();
        if (!transferDashboard(true, m_single, 0, 0, false) || pageCount() != appended + 1)
            return fail("single page new tuning destination failed");
        // Replacing one page keeps the count at appended + 1, whereas an append by mistake would
        // make it one more.
        if (!transferDashboard(true, m_layoutJson, 0, 0, true) || pageCount() != appended + 1)
            return fail("single JSON replacement failed");

        const QString tuningText = setting(QStringLiteral("DashboardLayout"));
        // The whole tuning text is compared, so even a rewrite with the same page count would be
        // noticed while importing into Dash.
        if (!transferDashboard(true, m_single, 1, 0, false) || setting(QStringLiteral("DashboardLayout")) != tuningText)
            return fail("single new Dash destination changed tuning");
        const int dashPages = count(m_dashboard.exportPages(QStringLiteral("dash")));
        if (!transferDashboard(true, m_dash, 1, -1, false)
            || count(m_dashboard.exportPages(QStringLiteral("dash"))) <= dashPages
            || setting(QStringLiteral("DashboardLayout")) != tuningText)
            return fail("all Dash append failed");
        if (!transferDashboard(true, m_dash, 1, -1, true)
            || count(m_dashboard.exportPages(QStringLiteral("dash")))
                   != count(m_dashboard.inspectDashboard(m_dash).value(QStringLiteral("pages"))))
            return fail("all Dash replacement failed");
        // The package holds one page, so replacing everything must leave exactly one, however many
        // the earlier imports had piled up.
        if (!transferDashboard(true, m_single, 0, -1, true) || pageCount() != 1
            || !jsonHasAssetPaths(QStringLiteral("DashboardLayout")))
            return fail("all tuning replacement failed");

        // The same package goes in a second time on purpose: both pages now share one origin, and
        // equal ids would make lookups by page or widget id ambiguous.
        if (!transferDashboard(true, m_single, 0, 0, false))
            return fail("repeated import failed");
        if (pageValue(1, "id") == pageValue(0, "id"))
            return fail("imported page IDs collide");
        const std::optional<vl::dash::DashboardLayout> stored =
            vl::dash::fromJson(setting(QStringLiteral("DashboardLayout")).toUtf8());
        if (!stored || stored->pages.size() < 2 || stored->pages[0].widgets.isEmpty()
            || stored->pages[1].widgets.isEmpty() || stored->pages[1].widgets[0].id == stored->pages[0].widgets[0].id)
            return fail("imported widget IDs collide");
        return true;
    }

    // Needs the two pages left by imports(). With two tabs, exporting tab 1 and importing it from
    // tab 0 must add a third at index 2. Importing again with replace must keep three and give tab
    // 0 the exported title.
    bool pageTabs()
    {
        const QString tab = inPackages(QStringLiteral("tab.vldash"));
        const QString title = QStringLiteral("Tab export source");
        m_dashboard.renamePage(1, title);
        const int tabs = pageCount();
        if (!transferPageTab(1, false, tab, false))
            return fail("tab export input failed");
        const QVariantList exported = m_dashboard.inspectDashboard(tab).value(QStringLiteral("pages")).toList();
        if (exported.size() != 1 || exported.first().toMap().value(QStringLiteral("title")).toString() != title)
            return fail("tab export did not hold the clicked tab");
        if (!transferPageTab(0, true, tab, false) || pageCount() != tabs + 1 || pageValue(tabs, "title") != title)
            return fail("tab import did not add a tab");
        if (!transferPageTab(0, true, tab, true) || pageCount() != tabs + 1 || pageValue(0, "title") != title)
            return fail("tab import did not replace the clicked tab");
        return true;
    }

    // ---- another writer's package, the move, the refusal ---------------------------------

    bool foreignPackage()
    {
        if (!transferDashboard(true, QStringLiteral(VL_FOREIGN_DASHBOARD_PACKAGE), 1, 0, false))
            return fail(".NET Deflate package import failed");
        if (!clickNamed(QStringLiteral("mainViewTab:dash")))
            return fail("imported Dash navigation failed");
        const QString id = lastTitled(QStringLiteral("DotNet image"));
        if (id.isEmpty() || !imageReady(QStringLiteral("stateImage:") + id + QStringLiteral(":0"))
            || !clickNamed(QStringLiteral("exitDash")))
            return fail(".NET imported artwork did not render");
        return true;
    }

    // Saves and closes the project, copies its folder, renames the original out of the way and
    // opens the copy. A layout that still pointed at the old place would then find no files.
    bool moveProject()
    {
        const QString projectFile = project().projectPath;
        const QString oldFolder = QFileInfo(projectFile).absolutePath();
        m_app.saveProject();
        m_app.closeProject();
        // Runs the pending deleteLater() calls now, and the short wait follows, so that objects of
        // the closed project let go of their files. On Windows an open file can make the rename
        // below fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_driver.waitMs(250);
        const QString expected = QDir(inPackages(QStringLiteral("destination"))).filePath(QStringLiteral("Destination"));
        // A check before anything is renamed. canonicalFilePath() is empty for a path that does
        // not exist, so two missing folders would compare equal; the separate test for empty
        // catches that. A relative path starting with "../" would mean the folder lies outside the
        // temporary one.
        if (QFileInfo(expected).canonicalFilePath() != QFileInfo(oldFolder).canonicalFilePath()
            || QFileInfo(oldFolder).canonicalFilePath().isEmpty()
            || QDir(m_packages.path()).relativeFilePath(oldFolder).startsWith(QLatin1String("../")))
            return fail("move target is outside the owned temporary project");
        m_moved = inPackages(QStringLiteral("moved project"));
        if (!copyDirectory(oldFolder, m_moved)) {
            std::fprintf(stderr, "copy failed: %s -> %s\n", oldFolder.toLocal8Bit().constData(),
                         m_moved.toLocal8Bit().constData());
            return fail("project copy fixture failed");
        }
        if (!QDir().rename(oldFolder, oldFolder + QStringLiteral("-old"))) {
            printLine("rename failed: %s\n", oldFolder);
            return fail("project move fixture failed");
        }
        if (!m_app.openProject(QDir(m_moved).filePath(QFileInfo(projectFile).fileName())))
            return fail("moved project reopen failed");
        m_app.setWorkOffline(true);
        settle();
        if (!jsonHasAssetPaths(QStringLiteral("DashboardLayout")))
            return fail("moved project still needs old assets");
        return true;
    }

    bool movedAssets()
    {
        // The widgets now come from imported pages and need not have the ids given at authoring,
        // so they are found again by title. A missing one gives an empty id, no item matches its
        // name, and the check below reports it.
        m_imageId = lastTitled(QStringLiteral("Portable image"));
        m_gaugeId = lastTitled(QStringLiteral("Portable gauge"));
        m_barId = lastTitled(QStringLiteral("Portable bar"));
        // Zero is below the threshold of 100 that belongs to the second, empty state, so the image
        // item checked is that of state 0.
        inject(0);
        settle();
        for (const QString &name :
             {QStringLiteral("stateImage:") + m_imageId + QStringLiteral(":0"), QStringLiteral("gaugeBackground:") + m_gaugeId,
              QStringLiteral("gaugeNeedle:") + m_gaugeId, QStringLiteral("barBackground:") + m_barId,
              QStringLiteral("barEnd:") + m_barId}) {
            if (!imageReady(name)) {
                printLine("unloaded moved image %s\n", name);
                return fail("moved widget image did not render");
            }
        }
        return movedSoundDecodes();
    }

    // Proves that the sound file in the moved project can be decoded by counting decoded frames.
    // Silence yields frames like any other audio, so nothing has to be heard.
    bool movedSoundDecodes()
    {
        m_dashboard.applyWidgetProperties(m_imageId, {{QStringLiteral("audioAlertEnabled"), true},
                                                      {QStringLiteral("audioAlertAboveThreshold"), true},
                                                      {QStringLiteral("audioAlertThreshold"), 100}});
        settle();
        QQuickItem *alert = find(QStringLiteral("widgetAudioAlert:") + m_imageId);
        // A guarded pointer, because the view may destroy the player while events run during the
        // wait; the check after the wait then sees null.
        QPointer<QMediaPlayer> player =
            alert ? alert->findChild<QMediaPlayer *>(QStringLiteral("widgetAudioPlayer:") + m_imageId) : nullptr;
        if (!player)
            return fail("moved audio player missing");
        // Declared outside the block so that it outlives the context object and can be read once
        // that is gone.
        qint64 frames = 0;
        {
            QObject context;
            // Counting is set up before the alert is triggered, so the first frames are not
            // missed. The value then goes from 0 to 101, just above the threshold of 100, and 800
            // ms is twice the length of the clip.
            countDecodedFrames(*player, context, frames);
            inject(101);
            m_driver.waitMs(800);
        }
        // Qt clears a player's error when it is told to play again, so the
        // error the alert took from it counts as well.
        const bool failed = !player || player->error() != QMediaPlayer::NoError || !alert
                            || !alert->property("errorText").toString().isEmpty();
        if (frames <= 0 || failed)
            return fail("moved audio did not decode");
        // Takes the value back below the threshold, so the alert condition no longer holds in the
        // stages that follow.
        inject(0);
        settle();
        return true;
    }

    // Builds a package whose layout is the good text from portablePaths(), with one extra entry
    // that points above the target folder. As the layout itself is valid, a refusal has to come
    // from that entry.
    bool rejection()
    {
        const QString before = setting(QStringLiteral("DashboardLayout"));
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        vl::ZipWriter writer(buffer);
        writer.addFile(QStringLiteral("dashboard.json"), m_retainedLayout.toUtf8());
        writer.addFile(QStringLiteral("../escape.txt"), QByteArrayLiteral("must not escape"));
        writer.finish();
        const QString bad = inPackages(QStringLiteral("bad.vldash"));
        assets::writeAsset(bad, buffer.data());
        // Calls the controller directly, for all pages with replace, the variant that would change
        // the most if the import went ahead.
        const bool imported = m_dashboard.importDashboard(bad, QStringLiteral("tuning"), true, -1);
        const QDir moved(m_moved);
        // Looks beside the project, in its root and in its asset folder, which covers an entry
        // written as named as well as one with its leading dots removed.
        const bool escaped = QFileInfo::exists(moved.filePath(QStringLiteral("../escape.txt")))
                             || QFileInfo::exists(moved.filePath(QStringLiteral("escape.txt")))
                             || QFileInfo::exists(moved.filePath(QStringLiteral("dashboard_assets/escape.txt")));
        // Refusing is not enough: there must also be a reason for the user, an unchanged stored
        // layout and no file left behind.
        if (imported || m_dashboard.transferError().isEmpty() || setting(QStringLiteral("DashboardLayout")) != before
            || escaped)
            return fail("invalid package changed destination");
        return true;
    }

    // The pictures and the package copy are made only when the folder is named in the environment.
    // A dialog step that fails here merely leaves out the second picture and does not fail the
    // run.
    bool evidence()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            UiDriver::grabPng(folder, m_window, QStringLiteral("moved-widgets"));
            assets::writeAsset(QDir(folder).filePath(QStringLiteral("qt-export.vldash")), assets::readAsset(m_all));
            if (chooseDashboardTransfer(true) && typeText(QStringLiteral("dashboardTransferPath"), m_single)
                && clickNamed(QStringLiteral("dashboardTransferRead")))
                UiDriver::grabPng(folder, m_window, QStringLiteral("dashboard-import"));
            // Clicked whether or not the steps above succeeded, so the dialog does not stay open;
            // the package was only read and nothing is imported.
            clickNamed(QStringLiteral("dashboardTransferCancel"));
        }
        // The success line goes out through the same call as the failures, so it gets the same
        // treatment as they do.
        m_driver.reportFailure(QStringLiteral("actual asset/transfer authoring, all/single tuning/Dash destinations, "
                                              "JSON/.NET ZIP, moved images/audio and rejection passed"));
        return true;
    }

    // Removed after the destructor's body, so after the project closed.
    QTemporaryDir m_fixtures;
    // Holds the packages, the destination project and its moved copy, so the project that is open
    // at the end lives in here.
    QTemporaryDir m_packages;
    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    // Guarded, since the window belongs to the application and not to this run.
    QPointer<QQuickWindow> m_window;
    QString m_projectFolder;
    QString m_definition;
    QString m_imageA;
    QString m_imageB;
    QString m_sound;
    QByteArray m_soundBytes;
    int m_authoredPage = 0;
    QString m_imageId;
    QString m_gaugeId;
    QString m_barId;
    QString m_retainedLayout;
    QString m_all;
    QString m_single;
    QString m_layoutJson;
    QString m_dash;
    int m_exportedPages = 0;
    QString m_moved;
};

} // namespace

// Only exceptions derived from std::exception become a printed reason and false; others pass
// through to the caller.
bool widgetPackagesSmoke(SmokeContext &context)
{
    // A file that cannot be read or written ends the run with its reason,
    // after the clean-up.
    try {
        // The object is a temporary, so its destructor has closed the project and cleared the
        // injected values before the result is returned or the handler below runs.
        return WidgetPackages(context.app).run();
    } catch (const std::exception &error) {
        printLine("widget packages: %s\n", QString::fromUtf8(error.what()));
        return false;
    }
}
