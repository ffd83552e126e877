// State, properties, loading and saving of the two stored layouts, dash mode,
// edit mode and the asset paths the views load.

#include "dashboard/DashboardController.h"

#include "dash/DashboardAssets.h"
#include "dash/LayoutJson.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "viewdata/DisplayText.h"

#include <QDir>
#include <QFileInfo>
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
    const vl::dash::CellsOf cells = cellsOf();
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
    if (const QString sentence = boundRefusal(); !sentence.isEmpty()) {
        // Nothing past the bound is kept, so the next open never refuses
        // what this run took.
        m_layout = m_stored;
        setTransferError(sentence);
        if (reportStatus)
            reportStatus(sentence);
        emit layoutChanged();
        emit widgetsChanged();
        return false;
    }
    m_stored = m_layout;
    if (hasOpenProject())
        m_project->setSetting(layoutKey(), QString::fromUtf8(vl::dash::toJson(m_layout)));
    return true;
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
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    const QJsonArray pages = object.value(QLatin1StringView("pages")).toArray();
    QJsonArray kept;
    qint64 records = 0;
    const vl::dash::CellsOf cells = cellsOf();
    for (const QJsonValue page : pages) {
        const vl::dash::PageCount count = vl::dash::countPageDocument(page.toObject(), cells);
        if (count.cost <= vl::dash::kMaxPageWidgets && records + count.records <= vl::dash::kMaxLayoutRecords
            && kept.size() < vl::dash::kMaxLayoutPages) {
            records += count.records;
            kept.append(page);
        } else {
            setAside.append(vl::dash::pageCanvasFromJson(page.toObject()).title);
            const QString why = QString::fromUtf8(count.cost <= vl::dash::kMaxPageWidgets
                                                      ? vl::dash::LayoutTooLarge().what()
                                                      : vl::dash::TooManyWidgets().what());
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

} // namespace

void DashboardController::loadLayout()
{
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
    QString told;
    if (!text.isEmpty() && hasOpenProject() && (!parsed || !setAside.isEmpty())) {
        const QString kept = keepAside(key, text);
        if (!parsed)
            told = QStringLiteral("The stored dashboard layout could not be read; it was kept as %1.").arg(kept);
        else
            told = QStringLiteral("The dashboard %1 %2 %3 set aside: %4 The stored layout is kept as %5.")
                       .arg(setAside.size() == 1 ? QStringLiteral("page") : QStringLiteral("pages"),
                            quotedTitles(setAside), setAside.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                            reasons.join(u' '), kept);
    }
    if (parsed && !parsed->pages.isEmpty()) {
        adoptLayout(std::move(*parsed));
        if (!setAside.isEmpty())
            saveLayout();
    } else {
        m_layout = defaultLayout();
        m_stored = m_layout;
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
    m_project->setSetting(kDashKey, QString::fromUtf8(vl::dash::toJson(copy)));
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
            const QByteArray before = vl::dash::toJson(*parsed);
            // Paths inside the project become relative; outside files are
            // never read here: the user did not just choose them.
            try {
                vl::dash::dashboardAssets::adopt(*parsed, folder);
            } catch (const std::exception &error) {
                setTransferError(QString::fromUtf8(error.what()));
                continue;
            }
            const QByteArray after = vl::dash::toJson(*parsed);
            if (after != before)
                m_project->setSetting(key, QString::fromUtf8(after));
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
    if (!on)
        saveLayout();
    emit editModeChanged();
}

void DashboardController::setActivePageIndex(int index)
{
    if (index < 0 || index >= m_layout.pages.size() || index == m_layout.activePageIndex)
        return;
    m_layout.activePageIndex = index;
    saveLayout();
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

bool DashboardController::isOutsideAsset(const QString &path) const
{
    const QString folder = projectFolder();
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Where the path leads: through links for a file that exists.
    const QString named = QDir::cleanPath(resolveAssetPath(vl::dash::dashboardAssets::localPath(path)));
    const QString canonical = QFileInfo(named).canonicalFilePath();
    const QString resolved = canonical.isEmpty() ? named : canonical;
    for (const QString &base : {QDir::cleanPath(folder), QFileInfo(folder).canonicalFilePath()}) {
        if (!base.isEmpty() && (resolved == base || resolved.startsWith(base + u'/')))
            return false;
    }
    return true;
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
    if (path.isEmpty() || isOutsideAsset(path))
        return {};
    const QString resolved = resolveAssetPath(path);
    // A folder, device or FIFO is never handed to an image or sound loader;
    // a missing file keeps its URL so the views show their error states.
    const QFileInfo info(resolved);
    if (info.exists() && !info.isFile())
        return {};
    return QUrl::fromLocalFile(resolved);
}
