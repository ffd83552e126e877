/*
 * Drives one dashboard import through the running program, steered by environment variables, and
 * judges the pictures by the pixels of the window as well as by their load status. run() opens the
 * project, imports the files, clicks the tab of the target dashboard and walks its pages; a step
 * that fails reports its reason and returns false, which ends the run. The steps share the
 * controller pointer, set only after the project is open, and the temporary folder, which has to
 * outlive the open project. The two tuning checks come last because they delete a page and rewrite
 * the saved layout.
 */
#include "selftest/dashboard/DashImportSmoke.h"

#include "appcontroller/AppController.h"
#include "dash/DashboardPackage.h"
#include "dashboard/DashboardController.h"
#include "dashboard/PictureDecode.h"
#include "project/ProjectManager.h"
#include "selftest/SmokeProjectCopy.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// The resident set of the program, for the page lines.
long residentMegabytes()
{
    // Files under /proc report a size of zero, so the text is taken with one readAll() instead of
    // by size.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &row : status.readAll().split('\n')) {
        // The row gives kilobytes after the label: "VmRSS: 204800 kB" loses its first 6 characters
        // and the blanks, the first word is 204800, and the division makes it 200 MB.
        if (row.startsWith("VmRSS:"))
            return row.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    // -1 stands for "not known", as on a system without /proc; the page lines print it as it is.
    return -1;
}

// These are the numbers of Image.Ready and Image.Loading in Qt Quick; the status is read as a
// plain int through the property system, so they have to match that enumeration.
constexpr int kStatusReady = 1;
constexpr int kStatusLoading = 2;
// The longest wait for the pictures of one page, counted anew for each page.
constexpr qint64 kImageBudgetMs = 9999;
const QString kLayoutSetting = QStringLiteral("DashboardLayout");

void line(const QString &text)
{
    std::fprintf(stderr, "dash import: %s\n", text.toLocal8Bit().constData());
}

// Every visible image with a source below the item, of the pictures the
// layout names: the faces the program paints itself (from their image
// provider) are not among them; the still pictures and the frames of an
// animated one (from the providers that decode them once) are. An
// invisible item's subtree is skipped.
void collectImages(QQuickItem *item, QList<QQuickItem *> &images)
{
    if (!item || !item->isVisible())
        return;
    const QUrl source = item->property("source").toUrl();
    const bool named = source.scheme() != QLatin1String("image") || source.host() != QLatin1String("gaugeface");
    // The class is asked for by its name, which also covers the types derived from it, such as
    // Image, BorderImage and AnimatedImage. An image without a source would never become ready and
    // is left out.
    if (item->inherits("QQuickImageBase") && !source.isEmpty() && named)
        images.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectImages(child, images);
}

QList<QQuickItem *> imagesOnScreen()
{
    // The pointers belong to the scene and are good only until the page changes or its items are
    // made again, so callers collect them anew instead of keeping them.
    QList<QQuickItem *> images;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // A window that is not shown has nothing on screen.
        if (quick && quick->isVisible())
            collectImages(quick->contentItem(), images);
    }
    return images;
}

bool anyLoading(const QList<QQuickItem *> &images)
{
    for (QQuickItem *image : images) {
        if (image->property("status").toInt() == kStatusLoading)
            return true;
    }
    return false;
}

class DashImportRun
{
public:
    explicit DashImportRun(AppController &app) : m_app(app), m_driver(dashImportHelpers()) {}
    DashImportRun(const DashImportRun &) = delete;
    DashImportRun &operator=(const DashImportRun &) = delete;
    // A copied project is closed before its folder goes.
    ~DashImportRun()
    {
        // The body of a destructor runs before the members are destroyed, so the project is closed
        // while m_copyFolder still holds its files. An exception that left the destructor would
        // end the program, hence the catch.
        try {
            if (m_copyFolder && m_app.hasProject())
                m_app.closeProject();
        } catch (...) {
            line(QStringLiteral("closing the copied project failed"));
        }
    }

    bool run();

private:
    // Returns false so that a check can report and leave in one statement.
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }
    bool openNamedProject();
    bool importFiles(bool tuning);
    QQuickWindow *mainWindow() const;
    bool checkExpectedPages(const QStringList &expected) const;
    int checkPageImages(QQuickWindow *window, const QString &evidence);
    bool imageShows(QQuickWindow *window, QQuickItem *image) const;
    bool checkDeletedPage();
    bool checkStrippedPage();

    AppController &m_app;
    UiDriver m_driver;
    // Null until run() has opened the project; the import and the page checks need it set.
    DashboardController *m_dash = nullptr;
    std::unique_ptr<QTemporaryDir> m_copyFolder;
};

bool DashImportRun::openNamedProject()
{
    // Without a named project the run goes on with whatever the program has open, and no copy is
    // made.
    const QString named = qEnvironmentVariable("VL_DASH_IMPORT_PROJECT");
    if (named.isEmpty())
        return true;
    // Kept in a member because the folder is deleted together with this object, and the opened
    // project lives in it.
    m_copyFolder = std::make_unique<QTemporaryDir>();
    // An invalid temporary folder leaves the copy path empty, so it ends in the same failure as a
    // copy or an open that did not work.
    const QString copy = m_copyFolder->isValid() ? offlineProjectCopy(named, m_copyFolder->path()) : QString();
    if (copy.isEmpty() || !m_app.openProject(copy))
        return fail(QStringLiteral("open project ") + named);
    return true;
}

bool DashImportRun::importFiles(bool tuning)
{
    const QString destination = tuning ? QStringLiteral("tuning") : QStringLiteral("dash");
    for (const QString &file : dashImportList(qEnvironmentVariable("VL_DASH_IMPORT_FILE"))) {
        // The inspection comes first: it tells an unreadable file by its error text before
        // anything is imported, and its page list gives the count printed below.
        const QVariantMap info = m_dash->inspectDashboard(file);
        const QString error = info.value(QStringLiteral("error")).toString();
        if (!error.isEmpty())
            return fail(file + QStringLiteral(": ") + error);
        if (!m_dash->importDashboard(file, destination, false, -1))
            return fail(file + QStringLiteral(": ") + m_dash->transferError());
        std::fprintf(stderr, "dash import: %s -> %lld page(s)\n", file.toLocal8Bit().constData(),
                     static_cast<long long>(info.value(QStringLiteral("pages")).toList().size()));
    }
    return true;
}

// What taking the packages in and showing their pages cost: the members
// extracted and hashed, and the picture files measured.
void tellWork()
{
    const vl::dash::PackageWork package = vl::dash::packageWork();
    std::fprintf(stderr, "dash import: members extracted %lld, hashed %lld; picture files measured %lld\n",
                 static_cast<long long>(package.extracted), static_cast<long long>(package.hashed),
                 static_cast<long long>(dashboardPicture::filesMeasured()));
}

QQuickWindow *DashImportRun::mainWindow() const
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // The main window is known by the tab it holds, since other top-level windows may exist
        // beside it.
        if (quick && m_driver.findItem(quick->contentItem(), QStringLiteral("mainViewTab:dash")))
            return quick;
    }
    return nullptr;
}

bool DashImportRun::checkExpectedPages(const QStringList &expected) const
{
    // Only the presence of each title is checked; further pages and a different order are
    // accepted.
    QStringList have;
    for (const QVariant &page : m_dash->pages())
        have.append(page.toMap().value(QStringLiteral("title")).toString());
    for (const QString &title : expected) {
        if (!have.contains(title))
            return fail(QStringLiteral("page missing: %1 (have %2)").arg(title, have.join(QStringLiteral(", "))));
    }
    return true;
}

bool DashImportRun::imageShows(QQuickWindow *window, QQuickItem *image) const
{
    // The image's rectangle in scene coordinates, cut to the window, because the grabbed picture
    // has nothing beyond the window's edges.
    const QRect rect =
        image->mapRectToScene(QRectF(0, 0, image->width(), image->height())).toRect() & QRect(0, 0, window->width(),
                                                                                              window->height());
    // An image can be loaded and still lie under another item or be fully transparent. Hiding it
    // then changes no pixel, so equal grabs mean that it does not show. The image is made visible
    // again before the result is returned, as the later images of the page are compared in the
    // same window.
    const QImage before = window->grabWindow().copy(rect);
    image->setVisible(false);
    m_driver.waitMs(50);
    const QImage after = window->grabWindow().copy(rect);
    image->setVisible(true);
    m_driver.waitMs(50);
    return before != after;
}

// Visits every page and prints its line; the number of images that failed.
int DashImportRun::checkPageImages(QQuickWindow *window, const QString &evidence)
{
    int failed = 0;
    for (int index = 0; index < m_dash->pages().size(); ++index) {
        // The page has to be active for its images to be in the window; the wait lets it build
        // them before the first look.
        m_dash->setActivePageIndex(index);
        m_driver.waitMs(400);
        QList<QQuickItem *> images;
        QElapsedTimer budget;
        budget.start();
        do {
            m_driver.waitMs(100);
            // Collected on every turn, because images may appear late or be replaced while the
            // page loads. The loop runs at least once and ends when nothing is loading, when the
            // page has no images, or when the budget is used up.
            images = imagesOnScreen();
        } while (budget.elapsed() <= kImageBudgetMs && !images.isEmpty() && anyLoading(images));

        int shown = 0;
        for (QQuickItem *image : images) {
            const QByteArray source = image->property("source").toUrl().toString().toLocal8Bit();
            const int status = image->property("status").toInt();
            // An image still loading when the budget ran out is counted here too, with status 2.
            if (status != kStatusReady) {
                ++failed;
                std::fprintf(stderr, "dash import: page %d image status %d: %s\n", index, status, source.constData());
            } else if (imageShows(window, image)) {
                ++shown;
            } else {
                ++failed;
                std::fprintf(stderr, "dash import: page %d image hidden: %s\n", index, source.constData());
            }
        }
        std::fprintf(stderr, "dash import: page %d resident %ld MB\n", index, residentMegabytes());
        std::fprintf(stderr, "dash import: page %d \"%s\" bg \"%s\" widgets %lld, images shown %d/%lld\n", index,
                     m_dash->pageProperties(index).value(QStringLiteral("title")).toString().toLocal8Bit().constData(),
                     m_dash->backgroundColor().toLocal8Bit().constData(),
                     static_cast<long long>(m_dash->widgets().size()), shown, static_cast<long long>(images.size()));
        UiDriver::grabPng(evidence, window, QStringLiteral("dash-page-%1").arg(index));
    }
    return failed;
}

bool DashImportRun::checkDeletedPage()
{
    // run() comes here only after at least one expected page was found, so there is a last page to
    // delete.
    const int count = int(m_dash->pages().size());
    const QString deleted = m_dash->pageProperties(count - 1).value(QStringLiteral("title")).toString();
    m_dash->removePage(count - 1);
    m_driver.settle();
    // Leaving the tuning dashboard and returning to it is the moment at which a deleted view could
    // be brought back.
    m_dash->setDashMode(true);
    m_dash->setDashMode(false);
    m_driver.settle();
    // Pages are compared by title alone, so a second page with the title of the deleted one also
    // fails this check.
    for (const QVariant &page : m_dash->pages()) {
        if (page.toMap().value(QStringLiteral("title")).toString() == deleted)
            return fail(QStringLiteral("deleted tuning view came back: ") + deleted);
    }
    line(QStringLiteral("deleted \"%1\" stays deleted").arg(deleted));
    return true;
}

bool DashImportRun::checkStrippedPage()
{
    vl::project::ProjectManager &project = m_app.projectManager();
    // The layout is taken from the project's saved setting and not from the controller, so a
    // stamped page must have been saved by now.
    QJsonObject layout = QJsonDocument::fromJson(project.setting(kLayoutSetting).toUtf8()).object();
    QJsonArray pages = layout.value(QStringLiteral("pages")).toArray();
    QString title;
    for (int i = 0; i < pages.size(); ++i) {
        QJsonObject page = pages.at(i).toObject();
        // The first page with a "sourceView" is the one altered; the loop stops after it and
        // leaves the others as they were.
        if (!page.contains(QStringLiteral("sourceView")))
            continue;
        title = page.value(QStringLiteral("title")).toString();
        page.remove(QStringLiteral("sourceView"));
        QJsonArray widgets = page.value(QStringLiteral("widgets")).toArray();
        for (int w = 0; w < widgets.size(); ++w) {
            QJsonObject widget = widgets.at(w).toObject();
            widget.remove(QStringLiteral("labelPosition"));
            widget.remove(QStringLiteral("tableCellOnly"));
            widgets.replace(w, widget);
        }
        // QJson containers hand out copies, so each change is put back level by level: widget into
        // widgets, widgets into page, page into pages, pages into layout. Without one of these
        // steps the edit would be lost.
        page.insert(QStringLiteral("widgets"), widgets);
        pages.replace(i, page);
        layout.insert(QStringLiteral("pages"), pages);
        break;
    }
    if (title.isEmpty())
        return fail(QStringLiteral("no stamped tuning view page saved"));
    project.setSetting(kLayoutSetting, QString::fromUtf8(QJsonDocument(layout).toJson(QJsonDocument::Compact)));
    // The round trip through dash mode comes after the setting is written, so that the tuning
    // pages are taken up again from the altered layout.
    m_dash->setDashMode(true);
    m_dash->setDashMode(false);
    m_driver.settle();

    bool rebuilt = false;
    for (int index = 0; index < m_dash->pages().size(); ++index) {
        if (m_dash->pageProperties(index).value(QStringLiteral("title")).toString() != title)
            continue;
        m_dash->setActivePageIndex(index);
        m_driver.settle();
        for (const QVariant &widget : m_dash->widgets()) {
            // "labelPosition" was removed from every widget of the page above, so one widget that
            // has it again is taken as the sign of a rebuilt page.
            if (!widget.toMap().value(QStringLiteral("labelPosition")).toString().isEmpty())
                rebuilt = true;
        }
    }
    if (!rebuilt)
        return fail(QStringLiteral("tuning view page stripped by an older build was not rebuilt: ") + title);
    line(QStringLiteral("\"%1\" stripped by an older build was rebuilt").arg(title));
    return true;
}

bool DashImportRun::run()
{
    if (!openNamedProject())
        return false;
    // Set before the import so that the rest of the run works without a connection.
    m_app.setWorkOffline(true);
    m_driver.waitMs(100);
    m_dash = m_app.dashboard();
    const bool tuning = qEnvironmentVariable("VL_DASH_IMPORT_MODE") == QLatin1String("tuning");
    if (!importFiles(tuning))
        return false;

    QQuickWindow *window = mainWindow();
    if (!window)
        return fail(QStringLiteral("main window missing"));
    window->showNormal();
    window->resize(1920, 1080);
    m_driver.waitMs(100);
    const QString tab = tuning ? QStringLiteral("mainViewTab:dashboard") : QStringLiteral("mainViewTab:dash");
    m_driver.clickItemAt(m_driver.findItem(window->contentItem(), tab), Qt::LeftButton, 0.5, 0.5);
    // Dash mode has to be the opposite of tuning: with tuning true a dashMode() of true means that
    // the click on the tab did not take effect, and likewise false with false.
    if (m_dash->dashMode() == tuning)
        return fail(tuning ? QStringLiteral("Tuning dashboard did not open") : QStringLiteral("Dash mode did not open"));

    const QStringList expected = dashImportList(qEnvironmentVariable("VL_DASH_IMPORT_EXPECT"));
    if (!checkExpectedPages(expected))
        return false;
    const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    if (!evidence.isEmpty())
        QDir().mkpath(evidence);
    const int failed = checkPageImages(window, evidence);
    // Printed before the failures are judged, so that a failing run shows its figures too.
    tellWork();
    if (failed > 0)
        return fail(QStringLiteral("%1 image(s) failed to load or were hidden").arg(failed));
    if (!tuning || expected.isEmpty())
        return true;
    // The deletion goes first, and the second check needs a stamped page among those that remain.
    return checkDeletedPage() && checkStrippedPage();
}

} // namespace

QStringList dashImportList(const QString &text)
{
    // Blanks are kept: "a;;b" gives "a" and "b", but "a; b" gives "a" and " b".
    return text.split(u';', Qt::SkipEmptyParts);
}

bool dashImportSmoke(SmokeContext &context)
{
    DashImportRun run(context.app);
    return run.run();
}
