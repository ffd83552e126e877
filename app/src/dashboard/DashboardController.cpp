// State, properties, loading and saving of the two stored layouts, dash mode,
// edit mode and the asset paths the views load.

#include "dashboard/DashboardController.h"

#include "dashboard/PictureDecode.h"

#include "base/JsonRepeatedKeys.h"
#include "dash/DashboardAssets.h"
#include "dash/DashboardPackage.h"
#include "dash/LayoutJson.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "viewdata/DisplayText.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRectF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

namespace {

const QString kTuningKey = QStringLiteral("DashboardLayout");
const QString kDashKey = QStringLiteral("DashModeLayout");

bool usableCanvasSide(double value)
{
    return std::isfinite(value) && value > 0;
}

// The first run of identifier characters of a text.
QString firstIdentifier(const QString &text)
{
    const auto isIdentifier = [](QChar c) { return c == u'_' || c.isLetterOrNumber(); };
    qsizetype start = 0;
    while (start < text.size() && !isIdentifier(text.at(start)))
        ++start;
    qsizetype end = start;
    while (end < text.size() && isIdentifier(text.at(end)))
        ++end;
    return text.mid(start, end - start);
}

QString bareCondition(QString text)
{
    text = text.trimmed();
    if (text.startsWith(u'{'))
        text.remove(0, 1);
    if (text.endsWith(u'}'))
        text.chop(1);
    return text.trimmed();
}

} // namespace

DashboardController::DashboardController(vl::project::ProjectManager *projectManager, QObject *parent)
    : QObject(parent), m_project(projectManager)
{
}

// ---- ids, lookups --------------------------------------------------------

QString DashboardController::newId()
{
    if (m_idMaker)
        return m_idMaker();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString DashboardController::layoutKey() const
{
    return m_dashMode ? kDashKey : kTuningKey;
}

const vl::dash::DashboardPage *DashboardController::activePage() const
{
    if (m_layout.pages.isEmpty())
        return nullptr;
    return &m_layout.pages.at(std::clamp(m_layout.activePageIndex, 0, int(m_layout.pages.size()) - 1));
}

vl::dash::DashboardPage *DashboardController::activePage()
{
    if (m_layout.pages.isEmpty())
        return nullptr;
    return &m_layout.pages[std::clamp(m_layout.activePageIndex, 0, int(m_layout.pages.size()) - 1)];
}

const vl::dash::DashboardWidget *DashboardController::findWidget(const QString &id) const
{
    const vl::dash::DashboardPage *page = activePage();
    if (!page)
        return nullptr;
    for (const vl::dash::DashboardWidget &widget : page->widgets) {
        if (widget.id == id)
            return &widget;
    }
    return nullptr;
}

vl::dash::DashboardWidget *DashboardController::findWidget(const QString &id)
{
    // Through the writable lists: the widget changed is the layout's own,
    // never one it still shares with the stored copy.
    vl::dash::DashboardPage *page = activePage();
    if (!page)
        return nullptr;
    for (vl::dash::DashboardWidget &widget : page->widgets) {
        if (widget.id == id)
            return &widget;
    }
    return nullptr;
}

vl::dash::DashboardPage *DashboardController::findPage(const QString &id)
{
    for (vl::dash::DashboardPage &page : m_layout.pages) {
        if (page.id == id)
            return &page;
    }
    return nullptr;
}

bool DashboardController::hasOpenProject() const
{
    return m_project && m_project->project;
}

QString DashboardController::projectFolder() const
{
    if (!m_project || m_project->projectPath.isEmpty())
        return {};
    return QFileInfo(m_project->projectPath).absolutePath();
}

void DashboardController::setRefusal(const QString &text)
{
    if (text == m_refusal)
        return;
    m_refusal = text;
    emit refusalChanged();
}

void DashboardController::setTransferError(const QString &text)
{
    if (text == m_transferError)
        return;
    m_transferError = text;
    emit transferErrorChanged();
}

// ---- properties ----------------------------------------------------------

QVariantList DashboardController::pages() const
{
    QVariantList list;
    for (const vl::dash::DashboardPage &page : m_layout.pages)
        list.append(QVariantMap{{QStringLiteral("id"), page.id}, {QStringLiteral("title"), page.title}});
    return list;
}

QVariantList DashboardController::widgets() const
{
    QVariantList list;
    if (const vl::dash::DashboardPage *page = activePage()) {
        for (const vl::dash::DashboardWidget &widget : page->widgets)
            list.append(widgetMap(widget));
    }
    return list;
}

double DashboardController::canvasWidth() const
{
    const vl::dash::DashboardPage *page = activePage();
    return page && usableCanvasSide(page->canvasWidth) ? page->canvasWidth : 1920.0;
}

double DashboardController::canvasHeight() const
{
    const vl::dash::DashboardPage *page = activePage();
    return page && usableCanvasSide(page->canvasHeight) ? page->canvasHeight : 1080.0;
}

QString DashboardController::backgroundImage() const
{
    const vl::dash::DashboardPage *page = activePage();
    return page ? page->backgroundImagePath.value_or(QString()) : QString();
}

QString DashboardController::backgroundColor() const
{
    const vl::dash::DashboardPage *page = activePage();
    return page ? page->backgroundColor.value_or(QString()) : QString();
}

int DashboardController::backgroundStretchMode() const
{
    const vl::dash::DashboardPage *page = activePage();
    return page ? page->backgroundStretchMode : 0;
}

bool DashboardController::backgroundEnabled() const
{
    const vl::dash::DashboardPage *page = activePage();
    return page && !page->useNoBackground && page->backgroundStretchMode != 0 && page->backgroundImagePath
           && !page->backgroundImagePath->isEmpty();
}

// ---- saving, loading -----------------------------------------------------

namespace {

qint64 layoutRecords(const vl::dash::DashboardLayout &layout)
{
    qint64 records = 0;
    for (const vl::dash::DashboardPage &page : layout.pages)
        records += vl::dash::pageRecords(page);
    return records;
}

} // namespace

QString DashboardController::boundRefusal() const
{
    // What grew past a bound is refused; what was past it already (a
    // definition whose tables grew) may still shrink.
    const vl::dash::ShownContent cells = shownContent();
    const qint64 records = layoutRecords(m_layout);
    if ((m_layout.pages.size() > vl::dash::kMaxLayoutPages && m_layout.pages.size() > m_stored.pages.size())
        || (records > vl::dash::kMaxLayoutRecords && records > layoutRecords(m_stored)))
        return QString::fromUtf8(vl::dash::LayoutTooLarge().what());
    for (const vl::dash::DashboardPage &page : m_layout.pages) {
        const double cost = vl::dash::pageCost(page, cells);
        if (cost <= vl::dash::kMaxPageWidgets)
            continue;
        const auto before = std::find_if(m_stored.pages.cbegin(), m_stored.pages.cend(),
                                         [&page](const vl::dash::DashboardPage &stored) { return stored.id == page.id; });
        if (before == m_stored.pages.cend() || cost > vl::dash::pageCost(*before, cells))
            return QString::fromUtf8(vl::dash::TooManyWidgets().what());
    }
    return {};
}

bool DashboardController::storeLayout()
{
    if (!m_layoutLoaded)
        return true;
    QString sentence = boundRefusal();
    QByteArray document;
    if (sentence.isEmpty() && hasOpenProject()) {
        // The document as an export would write it: a layout whose export
        // its own import would refuse is not kept (one that was that large
        // already may still shrink).
        document = vl::dash::toCompactJson(m_layout);
        const qint64 size = vl::dash::exportedDocumentSize(m_layout, document.size());
        if (size > vl::dash::kMaxLayoutJsonSize && size > m_storedDocumentSize)
            sentence = QString::fromUtf8(vl::dash::LayoutDocumentTooLarge().what());
        else
            m_storedDocumentSize = size;
    }
    if (!sentence.isEmpty()) {
        // Nothing past the bound is kept, so the next open never refuses
        // what this run took.
        m_layout = m_stored;
        setTransferError(sentence);
        setRefusal(sentence);
        emit layoutChanged();
        emit widgetsChanged();
        return false;
    }
    m_stored = m_layout;
    setRefusal(QString());
    if (hasOpenProject())
        m_project->setSetting(layoutKey(), QString::fromUtf8(document));
    return true;
}

void DashboardController::storeActivePageIndex()
{
    if (!m_layoutLoaded)
        return;
    m_stored.activePageIndex = m_layout.activePageIndex;
    if (!hasOpenProject())
        return;
    // Only the index changed: the stored text gets the new number in place
    // of the old one, without writing the whole layout anew. The project's
    // copy is let go first, so the text is changed where it lies.
    const QString key = layoutKey();
    QString text = m_project->setting(key);
    m_project->settings.insertOrAssign(key, QString());
    std::optional<QString> patched = vl::dash::withActivePageIndex(std::move(text), m_layout.activePageIndex);
    if (patched)
        m_project->setSetting(key, *patched);
    else
        storeLayout();
}

QString DashboardController::keepAside(const QString &key, const QString &text)
{
    const QString first = key + QStringLiteral(".unreadable");
    QString kept = first;
    for (int n = 2; !m_project->setting(kept).isEmpty(); ++n)
        kept = first + u'.' + QString::number(n);
    m_project->setSetting(kept, text);
    return kept;
}

std::optional<QByteArray> DashboardController::withoutPagesPastBound(const QString &text, QStringList &setAside,
                                                                    QStringList &reasons) const
{
    QJsonParseError error;
    const QByteArray utf8 = text.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::DeepNesting)
        reasons.append(QString::fromUtf8(vl::dash::layoutNestsTooDeeply()));
    // A text that names a key twice does not read, as one that does not
    // parse: the pages kept are written anew from what Qt's reader chose.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !vl::repeatedJsonKey(utf8, document).isEmpty())
        return std::nullopt;
    QJsonObject object = document.object();
    const QJsonArray pages = object.value(QLatin1StringView("pages")).toArray();
    QJsonArray kept;
    qint64 records = 0;
    qint64 bytes = 0;
    const vl::dash::ShownContent cells = shownContent();
    for (const QJsonValue page : pages) {
        const vl::dash::PageCount count = vl::dash::countPageDocument(page.toObject(), cells);
        const bool withinCount = records + count.records <= vl::dash::kMaxLayoutRecords
                                 && kept.size() < vl::dash::kMaxLayoutPages;
        // What the program keeps it exports: the pages whose document an
        // export would take past what an import reads go aside too.
        const qint64 pageBytes = withinCount ? vl::dash::exportedPageSize(page.toObject()) : 0;
        const bool withinBytes = bytes + pageBytes <= vl::dash::kMaxLayoutJsonSize;
        if (count.cost <= vl::dash::kMaxPageWidgets && withinCount && withinBytes) {
            records += count.records;
            bytes += pageBytes;
            kept.append(page);
        } else {
            setAside.append(vl::dash::pageCanvasFromJson(page.toObject()).title);
            const QString why = QString::fromUtf8(count.cost > vl::dash::kMaxPageWidgets ? vl::dash::TooManyWidgets().what()
                                                  : !withinCount ? vl::dash::LayoutTooLarge().what()
                                                                 : vl::dash::LayoutDocumentTooLarge().what());
            if (!reasons.contains(why))
                reasons.append(why);
        }
    }
    if (setAside.isEmpty())
        return text.toUtf8();
    object.insert(QStringLiteral("pages"), kept);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

QString quotedTitles(const QStringList &titles)
{
    QStringList quoted;
    for (const QString &title : titles)
        quoted.append(u'"' + title + u'"');
    return quoted.join(QStringLiteral(", "));
}

bool pagesOfAnotherKind(const QString &text)
{
    const QJsonValue pages = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1StringView("pages"));
    return !pages.isUndefined() && !pages.isArray();
}

} // namespace

void DashboardController::loadLayout()
{
    setRefusal(QString());
    const QString key = layoutKey();
    const QString text = m_project ? m_project->setting(key) : QString();
    QStringList setAside;
    QStringList reasons;
    std::optional<vl::dash::DashboardLayout> parsed;
    if (!text.isEmpty()) {
        if (const std::optional<QByteArray> within = withoutPagesPastBound(text, setAside, reasons))
            parsed = vl::dash::fromJson(*within);
    }
    // A stored text that does not read is kept before the default replaces
    // it; so is one with pages past the widget bound, whose other pages
    // stay. The user is told at once, and once: what is shown next is
    // stored without what was set aside.
    // A text whose pages are of another kind than a list reads as no pages
    // at all: it is as unreadable, or the default would replace it.
    if (parsed && parsed->pages.isEmpty() && setAside.isEmpty() && pagesOfAnotherKind(text))
        parsed.reset();
    QString told;
    if (!text.isEmpty() && hasOpenProject() && (!parsed || !setAside.isEmpty())) {
        const QString kept = keepAside(key, text);
        if (!parsed)
            told = QStringLiteral("The stored dashboard layout could not be read; it was kept as %1.").arg(kept)
                   + (reasons.isEmpty() ? QString() : u' ' + reasons.join(u' '));
        else
            told = QStringLiteral("The dashboard %1 %2 %3 set aside: %4 The stored layout is kept as %5.")
                       .arg(setAside.size() == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                            quotedTitles(setAside), setAside.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                            reasons.join(u' '), kept);
    }
    if (parsed && !parsed->pages.isEmpty()) {
        m_storedDocumentSize = text.size();
        adoptLayout(std::move(*parsed));
        if (!setAside.isEmpty())
            saveLayout();
    } else {
        m_layout = defaultLayout();
        m_stored = m_layout;
        m_storedDocumentSize = 0;
        m_layoutLoaded = true;
        ensureDashModeLayout();
        refreshIniTuningViewPages();
        saveLayout();
        emit layoutChanged();
        emit widgetsChanged();
    }
    if (!told.isEmpty()) {
        setTransferError(told);
        if (reportSetAside)
            reportSetAside(told);
    }
}

void DashboardController::adoptLayout(vl::dash::DashboardLayout layout)
{
    m_layout = std::move(layout);
    if (m_project && m_project->definition)
        upgradeTextIndicators();
    m_layoutLoaded = true;
    const bool converted = convertPercentPositions();
    if (m_layout.activePageIndex < 0 || m_layout.activePageIndex >= m_layout.pages.size())
        m_layout.activePageIndex = 0;
    m_stored = m_layout;
    ensureDashModeLayout();
    const bool refreshed = refreshIniTuningViewPages();
    if (converted || refreshed)
        saveLayout();
    emit layoutChanged();
    emit widgetsChanged();
}

void DashboardController::upgradeTextIndicators()
{
    const auto &indicators = m_project->definition->FrontPage.Indicators;
    for (vl::dash::DashboardPage &page : m_layout.pages) {
        for (vl::dash::DashboardWidget &widget : page.widgets) {
            if (widget.widgetType != int(vl::dash::WidgetType::TextIndicator) || widget.bitStringList)
                continue;
            for (const vl::ini::IniIndicator &indicator : indicators) {
                if (firstIdentifier(bareCondition(indicator.Condition)) != widget.channel
                    || indicator.OnLabel != widget.onText || indicator.OffLabel != widget.offText)
                    continue;
                widget.onText = indicatorStateText(indicator, true);
                widget.offText = indicatorStateText(indicator, false);
                widget.channel = indicator.Condition;
                break;
            }
        }
    }
}

bool DashboardController::convertPercentPositions()
{
    bool converted = false;
    for (vl::dash::DashboardPage &page : m_layout.pages) {
        for (vl::dash::DashboardWidget &widget : page.widgets) {
            if (!widget.usePercentagePosition)
                continue;
            widget.usePercentagePosition = false;
            widget.x *= page.canvasWidth;
            widget.width *= page.canvasWidth;
            widget.y *= page.canvasHeight;
            widget.height *= page.canvasHeight;
            converted = true;
        }
    }
    return converted;
}

void DashboardController::ensureDashModeLayout()
{
    if (m_dashMode || !m_layoutLoaded || !hasOpenProject())
        return;
    if (!m_project->setting(kDashKey).isEmpty())
        return;
    vl::dash::DashboardLayout copy = m_layout;
    copy.name = QStringLiteral("Dashboard");
    m_project->setSetting(kDashKey, QString::fromUtf8(vl::dash::toCompactJson(copy)));
}

void DashboardController::loadProject()
{
    const QString folder = projectFolder();
    if (!folder.isEmpty()) {
        for (const QString &key : {kTuningKey, kDashKey}) {
            const QString text = m_project->setting(key);
            if (text.isEmpty())
                continue;
            std::optional<vl::dash::DashboardLayout> parsed = vl::dash::fromJson(text.toUtf8());
            if (!parsed)
                continue;
            const vl::dash::DashboardLayout before = *parsed;
            // Paths inside the project become relative; outside files are
            // never read here: the user did not just choose them. Only a
            // layout whose paths changed is written out again.
            try {
                vl::dash::dashboardAssets::adopt(*parsed, folder);
            } catch (const std::exception &error) {
                setTransferError(QString::fromUtf8(error.what()));
                continue;
            }
            if (!(*parsed == before))
                m_project->setSetting(key, QString::fromUtf8(vl::dash::toCompactJson(*parsed)));
        }
    }
    loadLayout();
}

void DashboardController::clearLayout()
{
    m_clipboard.clear();
    emit clipboardChanged();
    m_pasteCount = 0;
    m_layout = vl::dash::DashboardLayout();
    m_stored = m_layout;
    m_storedDocumentSize = 0;
    setRefusal(QString());
    m_editMode = false;
    m_dashMode = false;
    m_layoutLoaded = false;
    emit layoutChanged();
    emit widgetsChanged();
    emit editModeChanged();
}

void DashboardController::setDashMode(bool on)
{
    if (on == m_dashMode)
        return;
    if (!m_layoutLoaded) {
        m_dashMode = on;
        return;
    }
    setEditMode(false);
    saveLayout();
    m_dashMode = on;
    loadLayout();
}

void DashboardController::setEditMode(bool on)
{
    if (on == m_editMode)
        return;
    m_editMode = on;
    setRefusal(QString());
    if (!on)
        saveLayout();
    emit editModeChanged();
}

void DashboardController::setActivePageIndex(int index)
{
    if (index < 0 || index >= m_layout.pages.size() || index == m_layout.activePageIndex)
        return;
    m_layout.activePageIndex = index;
    setRefusal(QString());
    storeActivePageIndex();
    emit layoutChanged();
    emit widgetsChanged();
}

void DashboardController::resetToDefaultLayout()
{
    m_layout = defaultLayout();
    saveLayout();
    emit layoutChanged();
    emit widgetsChanged();
}

QString DashboardController::bitStringText(const QString &listName, int index) const
{
    if (!m_project || !m_project->definition || listName.isEmpty())
        return {};
    const DisplayTextContext context{m_project, {}};
    return context.bitStringLabel(listName, index).value_or(QString());
}

// ---- asset paths -----------------------------------------------------------

QString DashboardController::resolveAssetPath(const QString &path) const
{
    if (path.isEmpty() || !QDir::isRelativePath(path))
        return path;
    const QString folder = projectFolder();
    return folder.isEmpty() ? path : folder + u'/' + path;
}

namespace {

// Whether an absolute, clean path lies in the folder, as the folder is
// written or as its links resolve.
bool liesIn(const QString &path, const QString &folder)
{
    for (const QString &base : {QDir::cleanPath(folder), QFileInfo(folder).canonicalFilePath()}) {
        if (!base.isEmpty() && (path == base || path.startsWith(base + u'/')))
            return true;
    }
    return false;
}

} // namespace

bool DashboardController::isOutsideAsset(const QString &path) const
{
    const QString folder = projectFolder();
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Where the path leads: through links for a file that exists.
    const QString named = QDir::cleanPath(resolveAssetPath(vl::dash::dashboardAssets::localPath(path)));
    const QString canonical = QFileInfo(named).canonicalFilePath();
    return !liesIn(canonical.isEmpty() ? named : canonical, folder);
}

void DashboardController::previewPicture(const QString &path)
{
    if (!path.isEmpty())
        m_previewedPictures.insert(path);
}

void DashboardController::endPicturePreviews()
{
    m_previewedPictures.clear();
}

bool DashboardController::previewsOutside(const QString &path) const
{
    if (!m_previewedPictures.contains(path))
        return false;
    const QString written = QDir::cleanPath(resolveAssetPath(vl::dash::dashboardAssets::localPath(path)));
    return !liesIn(written, projectFolder());
}

QString DashboardController::adoptAsset(const QString &path)
{
    setTransferError(QString());
    vl::dash::DashboardLayout scratch;
    vl::dash::DashboardPage only;
    only.backgroundImagePath = path;
    scratch.pages = {only};
    try {
        vl::dash::dashboardAssets::adopt(scratch, projectFolder(), {path});
    } catch (const std::exception &error) {
        setTransferError(QString::fromUtf8(error.what()));
        return {};
    }
    const QString adopted = scratch.pages.first().backgroundImagePath.value_or(QString());
    if (adopted == path) {
        setTransferError(QStringLiteral("Cannot copy %1 into the project: it is not a readable file.").arg(path));
        return {};
    }
    return adopted;
}

QUrl DashboardController::assetUrl(const QString &path) const
{
    if (path.isEmpty() || (isOutsideAsset(path) && !previewsOutside(path)))
        return {};
    const QString resolved = resolveAssetPath(path);
    // A folder, device or FIFO is never handed to an image or sound loader;
    // a missing file keeps its URL so the views show their error states.
    const QFileInfo info(resolved);
    if (info.exists() && !info.isFile())
        return {};
    // A picture that decodes to more than a view may hold at once is never
    // decoded: it draws nothing, and pictureProblem says why.
    if (info.exists() && !vl::dash::pictureRefusal(dashboardPicture::decodedSize(resolved), kMaxPictureDecodeBytes).isEmpty())
        return {};
    return QUrl::fromLocalFile(resolved);
}

QUrl DashboardController::pictureUrl(const QString &path) const
{
    const QUrl url = assetUrl(path);
    return url.isEmpty() || QFileInfo::exists(url.toLocalFile()) ? url : QUrl();
}

QString DashboardController::pictureProblem(const QString &path) const
{
    if (path.isEmpty())
        return {};
    const QString resolved = resolveAssetPath(path);
    if (isOutsideAsset(path) && !previewsOutside(path)) {
        // A path written outside the project is only text until adopted; one
        // written in the project that links outside it is never followed.
        if (!liesIn(QDir::cleanPath(resolveAssetPath(vl::dash::dashboardAssets::localPath(path))), projectFolder()))
            return {};
        return QStringLiteral("This picture cannot be shown: %1 leads to a file outside the project folder.")
            .arg(QDir::toNativeSeparators(path));
    }
    const QFileInfo info(resolved);
    if (!info.exists())
        return QStringLiteral("This picture cannot be shown: %1 is missing.").arg(QDir::toNativeSeparators(path));
    if (!info.isFile())
        return QStringLiteral("This picture cannot be shown: %1 is not a file.").arg(QDir::toNativeSeparators(path));
    if (QString sentence = vl::dash::pictureRefusal(dashboardPicture::decodedSize(resolved), kMaxPictureDecodeBytes);
        !sentence.isEmpty())
        return sentence;
    QImageReader reader(resolved);
    if (!reader.canRead())
        return QStringLiteral("This picture cannot be shown: %1 is not a picture the program reads.")
            .arg(QDir::toNativeSeparators(path));
    return {};
}

// A picture's size as it decodes, an icon's from the largest picture it holds.
QSize DashboardController::pictureSize(const QString &file)
{
    return dashboardPicture::decodedSize(file).size;
}

namespace {

// The fill modes of the view's image element.
enum class Fill { Stretch = 0, Fit = 1, Crop = 2, Tile = 3, TileVertically = 4, TileHorizontally = 5, Pad = 6 };

QVariantMap pictureLoad(QSize size, QRectF clip = {})
{
    return {{QStringLiteral("size"), size}, {QStringLiteral("clip"), clip}};
}

} // namespace

QVariantMap DashboardController::pictureLoad(const QString &path, double width, double height, double pixelRatio,
                                             int fillMode) const
{
    const auto usable = [](double value) { return std::isfinite(value) && value >= 1; };
    const double ratio = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
    if (!usable(width) || !usable(height))
        return ::pictureLoad({0, 0}); // nothing to load at yet
    // A side in device pixels, rounded up to a step that grows with it (at
    // most 16 pixels or an eighth more): a view that settles its scale in a
    // few frames decodes its pictures once, not at every size it passes.
    const auto stepped = [](double side) {
        const double step = std::max(16.0, std::exp2(std::floor(std::log2(side))) / 8);
        return std::ceil(side / step) * step;
    };
    const double boxWidth = stepped(width * ratio);
    const double boxHeight = stepped(height * ratio);
    const Fill fill = Fill(fillMode);
    const QSize box(int(std::min(boxWidth, 1e6)), int(std::min(boxHeight, 1e6)));
    if (fill == Fill::Tile || fill == Fill::TileVertically || fill == Fill::TileHorizontally)
        return ::pictureLoad({}); // at its own size, which assetUrl holds within the decode bound
    const QUrl url = assetUrl(path);
    const QSize natural = url.isEmpty() ? QSize() : pictureSize(url.toLocalFile());
    if (!natural.isValid() || natural.isEmpty()) // a header without its size: within the box
        return ::pictureLoad(fill == Fill::Pad ? QSize() : box);
    const double nw = natural.width();
    const double nh = natural.height();
    // A picture drawn at its own size or larger is decoded at its own size,
    // whatever the box: the view scales it up as it draws, and every view
    // and every size the view passes through while it settles asks for the
    // one picture the loader already holds, so each file decodes once.
    const double fit = std::min(boxWidth / nw, boxHeight / nh);
    const double cover = std::max(boxWidth / nw, boxHeight / nh);
    if (fill == Fill::Stretch)
        return ::pictureLoad(boxWidth >= nw && boxHeight >= nh ? QSize() : box);
    if (fill == Fill::Fit && fit >= 1)
        return ::pictureLoad({});
    // The centred part of the picture with the shape of the box, in its own
    // pixels.
    const auto centred = [&](double w, double h) {
        w = std::min(nw, std::ceil(w));
        h = std::min(nh, std::ceil(h));
        return QRectF(std::floor((nw - w) / 2), std::floor((nh - h) / 2), w, h);
    };
    if (fill == Fill::Pad) // drawn at its own size, one pixel a unit: only what the box shows
        return ::pictureLoad({}, centred(width, height));
    if (fill == Fill::Fit) {
        // Scaled to fit: the side that binds is given alone, the other
        // follows the picture's shape.
        if (nw * boxHeight >= nh * boxWidth)
            return ::pictureLoad(QSize(int(std::min(boxWidth, 1e6)), 0));
        return ::pictureLoad(QSize(0, int(std::min(boxHeight, 1e6))));
    }
    // Scaled to cover, the overhang cut: decoded covering the box, or, when
    // the picture's shape is far from the box's, only its centred part of
    // the box's shape at its own size, whichever holds fewer pixels.
    const double covering = nw * cover * nh * cover;
    const QRectF part = centred(std::min(nw, nh * boxWidth / boxHeight), std::min(nh, nw * boxHeight / boxWidth));
    if (covering <= part.width() * part.height())
        return ::pictureLoad(box);
    return ::pictureLoad({}, part);
}

bool DashboardController::playsAnimated(const QString &path, double deviceWidth, double deviceHeight) const
{
    const QUrl url = assetUrl(path);
    if (url.isEmpty())
        return false;
    // Only an animation whose frames the header reader counts plays: each
    // frame is composed on the whole canvas, whatever size the image reader
    // gives for the first. Any other shows its first frame, still.
    const dashboardPicture::Decoded decoded = dashboardPicture::decodedSize(url.toLocalFile());
    if (!decoded.animated || !decoded.size.isValid() || decoded.allFramesBytes() > kMaxPictureDecodeBytes)
        return false;
    // Every frame shown is kept as it was decoded, whole: it plays when all
    // of them hold no more than the still picture drawn at its size would,
    // or than a small picture does; else its first frame shows, still.
    const double drawn = std::isfinite(deviceWidth) && std::isfinite(deviceHeight)
                             ? std::max(0.0, deviceWidth) * std::max(0.0, deviceHeight)
                             : 0;
    const double held = double(decoded.pixels()) * double(decoded.frames);
    if (held > std::max(drawn, double(kSmallAnimationPixels)))
        return false;
    // The image reader must play the format; the frames are the header
    // reader's count, so nothing walks the file before its decode.
    QImageReader reader(url.toLocalFile());
    return reader.supportsAnimation() && decoded.frames > 1;
}
