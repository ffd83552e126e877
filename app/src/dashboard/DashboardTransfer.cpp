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

#include <map>
#include <stdexcept>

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
        const vl::dash::DashboardBundle bundle = vl::dash::readBundle(file);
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
        vl::dash::DashboardBundle bundle = vl::dash::readBundle(file);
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

        // Package members come with the digests taken as they were read.
        std::map<QString, QByteArray> gathered;
        QHash<QString, QString> digests;
        assets::forEachAssetPath(read, [&](QString &path) {
            if (gathered.count(path))
                return;
            if (bundle.packaged) {
                gathered[path] = bundle.assets.at(path);
                digests.insert(path, bundle.assetDigests.at(path));
            } else {
                gathered[path] = readBesideLayout(assets::localPath(path), bundle.baseFolder);
            }
        });

        vl::dash::DashboardLayout target = readSourceLayout(destination);
        if (replace && pageIndex >= 0 && (target.activePageIndex < 0 || target.activePageIndex >= target.pages.size()))
            fail(QStringLiteral("The destination has no active page to replace."));

        const QString folder = projectFolder();
        QHash<QString, QString> stored;
        for (const auto &[path, bytes] : gathered)
            stored.insert(path, assets::storeAsset(folder, path, bytes, digests.value(path)));
        assets::forEachAssetPath(read, [&stored](QString &path) { path = stored.value(path, path); });

        for (vl::dash::DashboardPage &page : read.pages) {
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
        m_project->setSetting(key, QString::fromUtf8(vl::dash::toJson(target)));

        if (key == layoutKey()) {
            // The layout in memory is stale: take the one just stored, as
            // loading it would, without saving over the result.
            if (m_editMode) {
                m_editMode = false;
                emit editModeChanged();
            }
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
            assets::writeAsset(target, vl::dash::toJson(layout));
            return true;
        }
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        try {
            vl::ZipWriter writer(buffer);
            writer.addFile(QStringLiteral("dashboard.json"), vl::dash::toJson(layout));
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
