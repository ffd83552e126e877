// Dashboards in and out of the project: inspecting a dashboard file, listing
// the pages a stored layout offers, importing into either stored layout and
// exporting as a package or a bare layout JSON file with its assets.

#include "dashboard/DashboardController.h"

#include "base/ZipWriter.h"
#include "dash/DashboardAssets.h"
#include "dash/DashboardPackage.h"
#include "dash/LayoutJson.h"
#include "project/ProjectManager.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

namespace assets = vl::dash::dashboardAssets;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// The canonical path of a regular file inside folder (links resolved on both
// sides); empty when it lies elsewhere or is no regular file.
QString fileInside(const QString &path, const QString &folder)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString canonical = info.canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || root.isEmpty())
        return {};
    const QString rel = QDir(root).relativeFilePath(canonical);
    if (QDir::isAbsolutePath(rel) || rel == QLatin1String("..") || rel.startsWith(QLatin1String("../")))
        return {};
    return canonical;
}

// The bytes of an asset a bare layout file names: only safe relative paths
// that stay inside the file's folder are read.
QByteArray readBesideLayout(const QString &path, const QString &baseFolder)
{
    const QString inside =
        vl::dash::isSafePackagePath(path) ? fileInside(QDir(baseFolder).filePath(path), baseFolder) : QString();
    if (inside.isEmpty())
        fail(QStringLiteral("Cannot read asset: %1").arg(path));
    return assets::readAsset(inside);
}

// Room for the text view on a page that brings none: the largest rectangle
// of its canvas that no widget touches, on the 10-unit
// grid the layout snaps to (coarser on canvases over 5120 units a side, so
// the work stays bounded), when it is at least as large as a new table area
// (600 x 400). None when the page has no such room.
std::optional<vl::dash::TableArea> freeTableArea(const vl::dash::DashboardPage &page)
{
    constexpr int kMaxCells = 512;
    const vl::dash::TableArea wanted;
    const auto usable = [](double side) { return std::isfinite(side) && side > 0; };
    const double width = usable(page.canvasWidth) ? page.canvasWidth : 1920.0;
    const double height = usable(page.canvasHeight) ? page.canvasHeight : 1080.0;
    const double cell = std::max({10.0, width / kMaxCells, height / kMaxCells});
    const int cols = std::min(kMaxCells, int(std::ceil(width / cell)));
    const int rows = std::min(kMaxCells, int(std::ceil(height / cell)));
    const int stride = cols + 1;

    // Every grid cell a rectangle touches is taken: a difference grid first,
    // summed up below.
    std::vector<int> taken(std::size_t(stride) * std::size_t(rows + 1), 0);
    const auto take = [&](double x, double y, double w, double h) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
            return;
        const double left = std::clamp(x, 0.0, width);
        const double right = std::clamp(x + w, 0.0, width);
        const double top = std::clamp(y, 0.0, height);
        const double bottom = std::clamp(y + h, 0.0, height);
        if (right <= left || bottom <= top)
            return;
        const int c0 = std::min(cols - 1, int(std::floor(left / cell)));
        const int c1 = std::clamp(int(std::ceil(right / cell)), c0 + 1, cols);
        const int r0 = std::min(rows - 1, int(std::floor(top / cell)));
        const int r1 = std::clamp(int(std::ceil(bottom / cell)), r0 + 1, rows);
        taken[std::size_t(r0 * stride + c0)] += 1;
        taken[std::size_t(r0 * stride + c1)] -= 1;
        taken[std::size_t(r1 * stride + c0)] -= 1;
        taken[std::size_t(r1 * stride + c1)] += 1;
    };
    for (const vl::dash::DashboardWidget &widget : page.widgets)
        take(widget.x, widget.y, widget.width, widget.height);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            int &value = taken[std::size_t(r * stride + c)];
            if (r > 0)
                value += taken[std::size_t((r - 1) * stride + c)];
            if (c > 0)
                value += taken[std::size_t(r * stride + c - 1)];
            if (r > 0 && c > 0)
                value -= taken[std::size_t((r - 1) * stride + c - 1)];
        }
    }

    // The largest free rectangle, row by row over the runs of free cells
    // above each cell (the largest rectangle under a histogram).
    std::optional<vl::dash::TableArea> best;
    double bestArea = 0;
    std::vector<int> run(std::size_t(cols), 0);
    std::vector<int> stack;
    stack.reserve(std::size_t(cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            run[std::size_t(c)] = taken[std::size_t(r * stride + c)] > 0 ? 0 : run[std::size_t(c)] + 1;
        stack.clear();
        for (int c = 0; c <= cols; ++c) {
            const int here = c < cols ? run[std::size_t(c)] : 0;
            while (!stack.empty() && run[std::size_t(stack.back())] >= here) {
                const int tall = run[std::size_t(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                if (tall == 0)
                    continue;
                const double x = left * cell;
                const double y = (r + 1 - tall) * cell;
                const double w = std::min(width, c * cell) - x;
                const double h = std::min(height, (r + 1) * cell) - y;
                if (w >= wanted.width && h >= wanted.height && w * h > bestArea) {
                    bestArea = w * h;
                    best = vl::dash::TableArea{x, y, w, h, true};
                }
            }
            stack.push_back(c);
        }
    }
    return best;
}

} // namespace

QString DashboardController::layoutKeyForSource(const QString &source) const
{
    if (source == QLatin1String("tuning"))
        return QStringLiteral("DashboardLayout");
    if (source == QLatin1String("dash"))
        return QStringLiteral("DashModeLayout");
    if (source == QLatin1String("current"))
        return layoutKey();
    fail(QStringLiteral("Choose Tuning, Dash or the current view."));
}

vl::dash::DashboardLayout DashboardController::readSourceLayout(const QString &source) const
{
    const QString key = layoutKeyForSource(source);
    if (key == layoutKey())
        return m_layout;
    return vl::dash::parseLayoutJson(m_project ? m_project->setting(key).toUtf8() : QByteArray());
}

QVariantList DashboardController::exportPages(const QString &source) const
{
    try {
        QVariantList list;
        for (const vl::dash::DashboardPage &page : readSourceLayout(source).pages)
            list.append(QVariantMap{{QStringLiteral("id"), page.id}, {QStringLiteral("title"), page.title}});
        return list;
    } catch (const std::exception &) {
        return {};
    }
}

QVariantMap DashboardController::inspectDashboard(const QString &file) const
{
    try {
        // Every member is read and checked as the import will, one at a
        // time, and none is held in memory or hashed: only the layout's
        // pages are shown. The file so checked is remembered as it stood,
        // with the members its pages name set aside as they were checked,
        // so that its import, while the file is unchanged, inflates none of
        // them again and extracts nothing it does not take.
        m_checkedPackage.reset();
        const vl::dash::DashboardBundle bundle = vl::dash::readBundle(
            file, [](const vl::dash::DashboardLayout &, const QString &, const QByteArray &, const QString &) {},
            {.digests = false, .keep = true});
        if (bundle.packaged)
            m_checkedPackage = bundle.checked;
        QVariantList pages;
        for (const vl::dash::DashboardPage &page : bundle.layout.pages)
            pages.append(QVariantMap{{QStringLiteral("id"), page.id},
                                     {QStringLiteral("title"), page.title},
                                     {QStringLiteral("widgets"), int(page.widgets.size())}});
        return {{QStringLiteral("name"), bundle.layout.name},
                {QStringLiteral("pages"), pages},
                {QStringLiteral("packaged"), bundle.packaged},
                {QStringLiteral("error"), QString()}};
    } catch (const std::exception &error) {
        return {{QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
}

bool DashboardController::importDashboard(const QString &file, const QString &destination, bool replace,
                                          int pageIndex)
{
    setTransferError(QString());
    try {
        if (!m_layoutLoaded || !hasOpenProject())
            fail(QStringLiteral("Open a project before importing dashboards."));
        const QString key = layoutKeyForSource(destination);
        // A package's pictures and sounds are stored in the project one by
        // one as they are read, never all held at once: those the pages
        // taken name, with the digests taken as they were read.
        const QString folder = projectFolder();
        QHash<QString, QString> stored;
        const vl::dash::PackageAssetSink store = [&](const vl::dash::DashboardLayout &, const QString &name,
                                                     const QByteArray &bytes, const QString &digest) {
            if (!stored.contains(name))
                stored.insert(name, assets::storeAsset(folder, name, bytes, digest));
        };
        vl::dash::DashboardBundle bundle =
            vl::dash::readBundle(file, store, {.page = pageIndex, .checked = m_checkedPackage});
        vl::dash::DashboardLayout &read = bundle.layout;
        if (pageIndex >= 0) {
            if (pageIndex >= read.pages.size())
                fail(QStringLiteral("Choose a page to import."));
            read.pages = {read.pages.at(pageIndex)};
            read.activePageIndex = 0;
        }
        const bool hasContent = std::any_of(read.pages.cbegin(), read.pages.cend(), [](const auto &page) {
            return !page.widgets.isEmpty() || !page.channelLists.isEmpty();
        });
        if (!hasContent)
            fail(QStringLiteral("This dashboard has no gauges, indicators or lists to import."));

        // The files beside a bare layout, each read once.
        std::map<QString, QByteArray> gathered;
        if (!bundle.packaged) {
            assets::forEachAssetPath(read, [&](QString &path) {
                if (!gathered.count(path))
                    gathered[path] = readBesideLayout(assets::localPath(path), bundle.baseFolder);
            });
        }

        vl::dash::DashboardLayout target = readSourceLayout(destination);
        if (replace && pageIndex >= 0 && (target.activePageIndex < 0 || target.activePageIndex >= target.pages.size()))
            fail(QStringLiteral("The destination has no active page to replace."));

        for (const auto &[path, bytes] : gathered)
            stored.insert(path, assets::storeAsset(folder, path, bytes));
        assets::forEachAssetPath(read, [&stored](QString &path) { path = stored.value(path, path); });

        for (vl::dash::DashboardPage &page : read.pages) {
            // A page that brings no text view area and has widgets where the
            // default one would lie gets one where none of them stands, or
            // none when there is no room (the view then floats it).
            if (widgetsUnderDefaultArea(page))
                page.tableArea = freeTableArea(page);
            page.id = newId();
            for (vl::dash::DashboardWidget &widget : page.widgets)
                widget.id = newId();
            for (vl::dash::PageChannelList &list : page.channelLists)
                list.id = newId();
        }
        if (pageIndex >= 0 && replace) {
            target.pages[target.activePageIndex] = read.pages.first();
        } else if (pageIndex >= 0 || !replace) {
            const int first = int(target.pages.size());
            target.pages.append(read.pages);
            target.activePageIndex = first;
        } else {
            target = read;
        }
        // What the import brings is held to the bound as every other way
        // in: page by page, with the cells its tables show, and the layout
        // it makes to its pages and records.
        const vl::dash::ShownContent cells = shownContent();
        for (const vl::dash::DashboardPage &page : std::as_const(read.pages))
            vl::dash::checkPage(page, cells);
        vl::dash::checkLayoutSize(target);
        // And its document to what an export of it writes, so that it goes
        // out and comes in again.
        const QByteArray document = vl::dash::toCompactJson(target);
        vl::dash::checkDocumentSize(target, document.size());
        m_project->setSetting(key, QString::fromUtf8(document));

        if (key == layoutKey()) {
            // The layout in memory is stale: take the one just stored, as
            // loading it would, without saving over the result.
            if (m_editMode) {
                m_editMode = false;
                emit editModeChanged();
            }
            m_storedDocumentSize = document.size();
            adoptLayout(std::move(target));
        } else {
            setDashMode(destination == QLatin1String("dash"));
        }
        return true;
    } catch (const std::exception &error) {
        setTransferError(QString::fromUtf8(error.what()));
        return false;
    }
}

bool DashboardController::exportDashboard(const QString &file, const QString &source, const QString &pageId)
{
    setTransferError(QString());
    try {
        if (!m_layoutLoaded || !hasOpenProject())
            fail(QStringLiteral("Open a project before exporting dashboards."));
        const QString target = assets::localPath(file);
        if (target.isEmpty())
            fail(QStringLiteral("Choose an export file."));
        vl::dash::DashboardLayout layout = readSourceLayout(source);
        if (!pageId.isEmpty()) {
            const auto found = std::find_if(layout.pages.cbegin(), layout.pages.cend(),
                                            [&pageId](const auto &page) { return page.id == pageId; });
            if (found == layout.pages.cend())
                fail(QStringLiteral("The selected page no longer exists."));
            layout.pages = {*found};
            layout.activePageIndex = 0;
        }
        const bool json = QFileInfo(target).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;

        // Only files inside the project are exported.
        const QString folder = projectFolder();
        std::map<QString, QByteArray> members;
        QHash<QString, QString> memberOfSource;
        assets::forEachAssetPath(layout, [&](QString &path) {
            const QString sourceFile = resolveAssetPath(assets::localPath(path));
            const QString inside = fileInside(sourceFile, folder);
            if (inside.isEmpty())
                fail(QStringLiteral("Cannot read asset: %1").arg(sourceFile));
            if (!memberOfSource.contains(inside)) {
                const QByteArray bytes = assets::readAsset(inside);
                const QString name = vl::dash::packageMemberName(sourceFile, bytes);
                members.emplace(name, bytes);
                memberOfSource.insert(inside, name);
            }
            path = memberOfSource.value(inside);
        });

        if (json) {
            const QString targetFolder = QFileInfo(target).absolutePath();
            QHash<QString, QString> stored;
            for (const auto &[name, bytes] : members)
                stored.insert(name, assets::storeAsset(targetFolder, name, bytes));
            assets::forEachAssetPath(layout, [&stored](QString &path) { path = stored.value(path, path); });
            assets::writeAsset(target, vl::dash::toCompactJson(layout));
            return true;
        }
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        try {
            vl::ZipWriter writer(buffer);
            writer.addFile(QStringLiteral("dashboard.json"), vl::dash::toCompactJson(layout));
            for (const auto &[name, bytes] : members)
                writer.addFile(name, bytes);
            writer.finish();
        } catch (const std::exception &) {
            fail(QStringLiteral("Could not create dashboard archive."));
        }
        assets::writeAsset(target, buffer.data());
        return true;
    } catch (const std::exception &error) {
        setTransferError(QString::fromUtf8(error.what()));
        return false;
    }
}
