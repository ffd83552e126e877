// Operations on several widgets of the active page: removal, group moves,
// stacking order, and the controller's own widget clipboard.

#include "dashboard/DashboardController.h"

#include <algorithm>

namespace {

using WidgetRefs = QList<vl::dash::DashboardWidget *>;

// The page's widgets by zIndex, list order for equal values.
WidgetRefs stackingOrder(vl::dash::DashboardPage &page)
{
    // The pointers lead into page.widgets, so the result holds only until a widget is added to or
    // removed from the page. Callers finish with it before they change the list.
    WidgetRefs order;
    for (vl::dash::DashboardWidget &widget : page.widgets)
        order.append(&widget);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto *a, const auto *b) { return a->zIndex < b->zIndex; });
    return order;
}

void renumber(const WidgetRefs &order)
{
    // Closes gaps and splits ties: zIndex values 2, 2, 9 become 0, 1, 2. Afterwards the next free
    // layer equals the number of widgets, which pasteWidgets relies on.
    for (qsizetype i = 0; i < order.size(); ++i)
        order.at(i)->zIndex = int(i);
}

constexpr double kPasteStep = 20;

} // namespace

void DashboardController::removeWidget(const QString &id)
{
    vl::dash::DashboardPage *page = activePage();
    if (!page)
        return;
    for (qsizetype i = 0; i < page->widgets.size(); ++i) {
        if (page->widgets.at(i).id == id) {
            // The return below ends the loop right after the removal, since the index and size no
            // longer describe the rest of the walk. An unknown id saves nothing and signals
            // nothing.
            page->widgets.removeAt(i);
            saveLayout();
            emit widgetsChanged();
            return;
        }
    }
}

void DashboardController::removeWidgets(const QStringList &ids)
{
    vl::dash::DashboardPage *page = activePage();
    if (!page)
        return;
    const QSet<QString> listed(ids.cbegin(), ids.cend());
    // The whole group goes in one pass, so there is one save and one signal however many widgets
    // were listed.
    const qsizetype removed =
        page->widgets.removeIf([&listed](const vl::dash::DashboardWidget &widget) { return listed.contains(widget.id); });
    if (removed == 0)
        return;
    saveLayout();
    emit widgetsChanged();
}

// Moves the group as one body, so distances between its widgets stay the same. The first loop
// picks the widgets and limits the step, the second applies it; moving in the first loop would
// shift early widgets by a step that later ones still shorten.
void DashboardController::moveWidgets(const QStringList &ids, double dx, double dy)
{
    vl::dash::DashboardPage *page = activePage();
    if (!page || ids.isEmpty())
        return;
    WidgetRefs taken;
    for (const QString &id : ids) {
        vl::dash::DashboardWidget *widget = findWidget(id);
        // Locked widgets neither move nor limit the others. An id listed twice is taken once,
        // otherwise its widget would move by double the step.
        if (!widget || widget->isLocked || taken.contains(widget))
            continue;
        taken.append(widget);
        // The step is cut so that no taken widget passes the left or top edge. With widgets at x
        // 30 and 100 and dx -50, dx becomes -30 and they land at 0 and 70. There is no such limit
        // to the right or downwards.
        dx = std::max(dx, -widget->x);
        dy = std::max(dy, -widget->y);
    }
    if (taken.isEmpty() || (dx == 0 && dy == 0))
        return;
    for (vl::dash::DashboardWidget *widget : std::as_const(taken)) {
        widget->x += dx;
        widget->y += dy;
    }
    saveLayout();
    emit widgetsChanged();
}

void DashboardController::moveWidgetsLayer(const QStringList &ids, const QString &operation)
{
    vl::dash::DashboardPage *page = activePage();
    if (!page || ids.isEmpty())
        return;
    static const QStringList operations{"front", "back", "forward", "backward"};
    if (!operations.contains(operation))
        return;
    const QSet<QString> listed(ids.cbegin(), ids.cend());
    const auto isListed = [&listed](const vl::dash::DashboardWidget *widget) { return listed.contains(widget->id); };
    WidgetRefs order = stackingOrder(*page);
    if (operation == QLatin1String("front")) {
        // The higher end of the order is drawn on the higher layer, so the listed widgets go last.
        // The stable partition keeps the order inside both groups.
        std::stable_partition(order.begin(), order.end(), [&](const auto *w) { return !isListed(w); });
    } else if (operation == QLatin1String("back")) {
        std::stable_partition(order.begin(), order.end(), isListed);
    } else if (operation == QLatin1String("forward")) {
        // Walks from the top down so that each listed widget rises by one place at most. With A B
        // C and A, B listed, the order becomes A C B, then C A B. Walking upwards would carry a
        // single listed A past B and C in one call. Listed widgets already at the top stay there.
        for (qsizetype i = order.size() - 1; i >= 1; --i) {
            if (isListed(order.at(i - 1)) && !isListed(order.at(i)))
                order.swapItemsAt(i - 1, i);
        }
    } else {
        // The mirror of the case above: walking upwards lowers a listed widget by one place, so A
        // B C with C listed becomes A C B.
        for (qsizetype i = 0; i + 1 < order.size(); ++i) {
            if (isListed(order.at(i + 1)) && !isListed(order.at(i)))
                order.swapItemsAt(i, i + 1);
        }
    }
    renumber(order);
    saveLayout();
    emit widgetsChanged();
}

void DashboardController::bringToFront(const QString &id)
{
    moveWidgetsLayer({id}, QStringLiteral("front"));
}

void DashboardController::sendToBack(const QString &id)
{
    moveWidgetsLayer({id}, QStringLiteral("back"));
}

bool DashboardController::copyWidgets(const QStringList &ids)
{
    const vl::dash::DashboardPage *page = activePage();
    if (!page || page->widgets.isEmpty())
        return false;
    const QSet<QString> listed(ids.cbegin(), ids.cend());
    QList<vl::dash::DashboardWidget> copies;
    for (const vl::dash::DashboardWidget &widget : page->widgets) {
        if (listed.contains(widget.id))
            copies.append(widget);
    }
    // Nothing matched, so the earlier clipboard and its paste count stay usable.
    if (copies.isEmpty())
        return false;
    // pasteWidgets gives out layers by position in the clipboard, so the copies are sorted by
    // layer here to keep their stacking among themselves.
    std::stable_sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.zIndex < b.zIndex; });
    m_clipboard = copies;
    // A fresh copy starts the offsets over: its first paste is shifted by 20, the second by 40.
    m_pasteCount = 0;
    emit clipboardChanged();
    return true;
}

QStringList DashboardController::pasteWidgets()
{
    vl::dash::DashboardPage *page = activePage();
    if (!page || m_clipboard.isEmpty())
        return {};
    // The box around the whole clipboard group; the shift is worked out for the box so that the
    // copies keep their arrangement.
    double minX = m_clipboard.first().x;
    double minY = m_clipboard.first().y;
    double maxRight = minX + m_clipboard.first().width;
    double maxBottom = minY + m_clipboard.first().height;
    for (const vl::dash::DashboardWidget &widget : std::as_const(m_clipboard)) {
        minX = std::min(minX, widget.x);
        minY = std::min(minY, widget.y);
        maxRight = std::max(maxRight, widget.x + widget.width);
        maxBottom = std::max(maxBottom, widget.y + widget.height);
    }
    ++m_pasteCount;
    const double offset = m_pasteCount * kPasteStep;
    // Limits the offset so that the group ends inside the canvas. On a canvas of 800 a group from
    // 700 to 780 moves by 20, and by 20 again on the second paste although the offset is 40. A
    // group from 900 to 1000, copied on a larger page, moves by -200. One too large for the canvas
    // starts at 0.
    const auto shift = [offset](double canvas, double low, double high) {
        if (canvas >= high - low)
            return std::max(std::min(canvas - high, offset), -low);
        return -low;
    };
    const double dx = shift(page->canvasWidth, minX, maxRight);
    const double dy = shift(page->canvasHeight, minY, maxBottom);
    const WidgetRefs order = stackingOrder(*page);
    // Renumbering comes before the appends, both to make the layers from `base` up free and
    // because an append may invalidate the pointers in `order`. With three widgets on the page,
    // two copies get layers 3 and 4.
    renumber(order);
    const int base = int(order.size());
    QStringList ids;
    for (qsizetype k = 0; k < m_clipboard.size(); ++k) {
        vl::dash::DashboardWidget copy = m_clipboard.at(k);
        copy.id = newId();
        copy.zIndex = base + int(k);
        copy.x += dx;
        copy.y += dy;
        page->widgets.append(copy);
        ids.append(copy.id);
    }
    // A paste that takes the page past its bound adds nothing.
    if (!storeLayout())
        return {};
    emit widgetsChanged();
    return ids;
}
