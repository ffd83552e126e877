// Pages, page properties, the text view area and the geometry of one widget.

#include "dashboard/DashboardController.h"

#include "dash/DashboardAssets.h"

#include <QRectF>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The text view area of a page that has none.
constexpr QRectF kDefaultArea(150, 100, 600, 500);

// A NaN needs its own test: std::max(NaN, floor) compares false and would hand the NaN back, to be
// stored as a size. Here it becomes the floor.
double atLeast(double value, double floor)
{
    return std::isnan(value) ? floor : std::max(value, floor);
}

} // namespace

void DashboardController::addPage(const QString &title)
{
    vl::dash::DashboardPage page;
    page.id = newId();
    // The number is taken before the append, so with two pages present an untitled one becomes
    // "Page 3".
    page.title = title.isEmpty() ? QStringLiteral("Page %1").arg(m_layout.pages.size() + 1) : title;
    m_layout.pages.append(page);
    m_layout.activePageIndex = int(m_layout.pages.size()) - 1;
    saveLayout();
    emit layoutChanged();
    emit widgetsChanged();
}

void DashboardController::renamePage(int index, const QString &title)
{
    if (index < 0 || index >= m_layout.pages.size() || title.isEmpty())
        return;
    m_layout.pages[index].title = title;
    saveLayout();
    emit layoutChanged();
}

// Removes a page and keeps the active one active by its id, since the indices after the removed
// page shift down. With pages A, B, C and C active, removing A leaves C at index 1, which the loop
// finds. If the active page itself goes, no id matches, and the page now at its index takes over,
// or the last one if there is none.
void DashboardController::removePage(int index)
{
    if (index < 0 || index >= m_layout.pages.size() || m_layout.pages.size() == 1)
        return;
    const QString activeId = activePage()->id;
    m_layout.pages.removeAt(index);
    int next = std::min(index, int(m_layout.pages.size()) - 1);
    for (int i = 0; i < m_layout.pages.size(); ++i) {
        if (m_layout.pages.at(i).id == activeId) {
            next = i;
            break;
        }
    }
    m_layout.activePageIndex = next;
    saveLayout();
    emit layoutChanged();
    emit widgetsChanged();
}

QVariantMap DashboardController::pageProperties(int index) const
{
    if (index < 0 || index >= m_layout.pages.size())
        return {};
    const vl::dash::DashboardPage &page = m_layout.pages.at(index);
    return {{QStringLiteral("id"), page.id},
            {QStringLiteral("title"), page.title},
            {QStringLiteral("backgroundImagePath"), page.backgroundImagePath.value_or(QString())},
            {QStringLiteral("backgroundStretchMode"), page.backgroundStretchMode},
            {QStringLiteral("useNoBackground"), page.useNoBackground},
            {QStringLiteral("canvasWidth"), page.canvasWidth},
            {QStringLiteral("canvasHeight"), page.canvasHeight}};
}

// Applies edited properties to the page with this id. Keys left out keep their current value; the
// canvas size is not read. Everything that can be refused is checked before the first write, so a
// false result leaves the page as it was. Only a failed image adoption also sets an error text.
bool DashboardController::applyPageProperties(const QString &id, const QVariantMap &properties)
{
    setTransferError(QString());
    vl::dash::DashboardPage *page = findPage(id);
    if (!page)
        return false;
    const QString title = properties.value(QStringLiteral("title"), page->title).toString().trimmed();
    bool numeric = false;
    const double stretch =
        properties.value(QStringLiteral("backgroundStretchMode"), page->backgroundStretchMode).toDouble(&numeric);
    // The mode must be a whole number from 0 to 3: 2 passes, 2.5 fails the truncation test, and
    // text that is no number fails the conversion.
    if (title.isEmpty() || !numeric || !std::isfinite(stretch) || stretch < 0 || stretch > 3
        || stretch != std::trunc(stretch))
        return false;
    const QString current = page->backgroundImagePath.value_or(QString());
    QString path = properties.value(QStringLiteral("backgroundImagePath"), current).toString();
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isLocalFile())
        path = url.toLocalFile();

    // The image is adopted through a throwaway layout whose single page holds nothing else, so an
    // exception leaves the real page untouched.
    vl::dash::DashboardLayout scratch;
    vl::dash::DashboardPage only;
    if (!path.isEmpty())
        only.backgroundImagePath = path;
    scratch.pages = {only};
    try {
        // A newly named image is the user's pick and is copied in whatever it is.
        QSet<QString> picked;
        if (path != current)
            picked.insert(path);
        vl::dash::dashboardAssets::adopt(scratch, projectFolder(), picked);
    } catch (const std::exception &error) {
        setTransferError(QString::fromUtf8(error.what()));
        return false;
    }
    page->title = title;
    page->backgroundImagePath = scratch.pages.first().backgroundImagePath;
    page->backgroundStretchMode = int(stretch);
    page->useNoBackground = properties.value(QStringLiteral("useNoBackground"), page->useNoBackground).toBool();
    saveLayout();
    emit layoutChanged();
    return true;
}

// True only for pages without a text view area. Touching edges do not count as overlap: the
// default area spans x 150 to 750, so a widget starting at x 750 is clear of it.
bool DashboardController::widgetsUnderDefaultArea(const vl::dash::DashboardPage &page)
{
    return !page.tableArea && std::any_of(page.widgets.cbegin(), page.widgets.cend(), [](const auto &widget) {
        return kDefaultArea.intersects(QRectF(widget.x, widget.y, widget.width, widget.height));
    });
}

QVariantMap DashboardController::textViewArea() const
{
    double x = kDefaultArea.x();
    double y = kDefaultArea.y();
    double width = kDefaultArea.width();
    double height = kDefaultArea.height();
    const vl::dash::DashboardPage *page = activePage();
    // A page with no area of its own whose widgets stand where the default
    // one would (an imported page that left no room) has the view show the
    // text view above its widgets, only while something is open there: as
    // large as on the default Tuning page, so a table shows whole.
    const bool floating = page && widgetsUnderDefaultArea(*page);
    if (floating) {
        const vl::dash::TableArea area = tuningPageArea();
        x = area.x;
        y = area.y;
        width = area.width;
        height = area.height;
    } else if (page && page->tableArea) {
        const vl::dash::TableArea &area = *page->tableArea;
        // An area no larger than 1 by 1 is read as fractions of a 1920 x 1080 canvas: x 0.25 and
        // width 0.5 become 480 and 960. A width of 0.1 gives 192 and is raised to 200.
        if (area.width <= 1 && area.height <= 1) {
            x = area.x * 1920;
            y = area.y * 1080;
            width = std::max(200.0, area.width * 1920);
            height = std::max(150.0, area.height * 1080);
        } else {
            x = area.x;
            y = area.y;
            width = area.width;
            height = area.height;
        }
    }
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), width},
            {QStringLiteral("height"), height}, {QStringLiteral("floating"), floating}};
}

void DashboardController::setTextViewArea(double x, double y, double width, double height)
{
    vl::dash::DashboardPage *page = activePage();
    if (!page)
        return;
    if (!page->tableArea)
        page->tableArea = vl::dash::TableArea{0, 0, 0, 0, true};
    page->tableArea->x = x;
    page->tableArea->y = y;
    // The minimum sizes also keep textViewArea from taking the stored values for fractions, as
    // both sides are then well above 1.
    page->tableArea->width = atLeast(width, 200);
    page->tableArea->height = atLeast(height, 150);
    saveLayout();
    emit layoutChanged();
}

void DashboardController::moveWidget(const QString &id, double x, double y)
{
    vl::dash::DashboardWidget *widget = findWidget(id);
    // A locked or unknown widget is left alone, with nothing saved and no signal sent.
    if (!widget || widget->isLocked)
        return;
    widget->x = x;
    widget->y = y;
    saveLayout();
    emit widgetsChanged();
}

void DashboardController::resizeWidget(const QString &id, double width, double height)
{
    vl::dash::DashboardWidget *widget = findWidget(id);
    if (!widget || widget->isLocked)
        return;
    widget->width = atLeast(width, 20);
    widget->height = atLeast(height, 20);
    saveLayout();
    emit widgetsChanged();
}

// Does not look at the current lock, unlike moving and resizing, or a locked widget could not be
// unlocked here.
void DashboardController::setWidgetLocked(const QString &id, bool locked)
{
    vl::dash::DashboardWidget *widget = findWidget(id);
    if (!widget)
        return;
    widget->isLocked = locked;
    saveLayout();
    emit widgetsChanged();
}
