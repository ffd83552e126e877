/*
 * Applies one indicator preset to a dashboard widget through its context menu, with synthetic
 * mouse and key events, and checks that the widget then has the preset's channel. The run goes one
 * way: right click, predefined entry, one submenu per category level, the preset's row, Return,
 * comparison. Each step needs the menu that the step before it left open, so the first failure
 * ends the run. Where the preset should sit is worked out from the preset list alone, so the walk
 * also tests how the menu groups and orders its entries.
 */
#include "selftest/widgets/PresetMenuCheck.h"

#include "dashboard/DashboardController.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr double kClickOffset = 12;
constexpr int kRightHoldMs = 40;
// Zero-based position in the widget menu: the predefined entry must stay second there, or the
// Right key goes to another entry.
constexpr int kPredefinedEntry = 1;
constexpr double kMaximumMenuHeight = 480.1;
constexpr int kBeforeGeometryMs = 200;
const QString kFailureShot = QStringLiteral("indicator-menu-failure.png");

// A QML object property can arrive wrapped in a QJSValue or as a plain object pointer. The result
// is null when the value holds no object.
QObject *objectOf(const QVariant &value)
{
    if (value.canConvert<QJSValue>())
        return value.value<QJSValue>().toQObject();
    return value.value<QObject *>();
}

// Null counts as hidden, so a failed lookup can be passed in directly.
bool isVisible(const QObject *object)
{
    return object && object->property("visible").toBool();
}

// The window that shows the menu's popup; the fallback when its content
// item is not shown in one.
QQuickWindow *menuPopupWindow(QQuickWindow *fallback, const QObject *menu)
{
    const auto *content = menu ? qobject_cast<QQuickItem *>(objectOf(menu->property("contentItem"))) : nullptr;
    return content && content->window() ? content->window() : fallback;
}

class MenuCheck
{
public:
    // An index outside the list gives an empty preset map rather than a crash. The target is kept
    // by reference and must outlive the check.
    MenuCheck(UiDriver &driver, const PresetMenuTarget &target, int presetIndex)
        : m_driver(driver), m_target(target), m_preset(target.presets.value(presetIndex).toMap()),
          m_index(presetIndex)
    {
    }

    bool run()
    {
        QObject *menu = openWidgetMenu();
        if (!menu)
            return false;
        QObject *current = openPredefined(menu);
        if (!current || !walkCategories(current) || !chooseRow(current))
            return false;
        key(current, Qt::Key_Return);
        m_driver.settle();
        return applied(menu, current);
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    // Keys go to the window that shows the menu, which need not be the dashboard's own window.
    void key(const QObject *menu, int code)
    {
        m_driver.sendKey(menuPopupWindow(m_target.window, menu), code, Qt::NoModifier, QString());
    }

    QObject *openWidgetMenu()
    {
        QQuickWindow *window = m_target.window;
        QQuickItem *widget = m_driver.findItem(window->contentItem(), QStringLiteral("dashboardWidget:") + m_target.widgetId);
        if (!widget) {
            fail("menu widget not found");
            return nullptr;
        }
        // The point lies 12 units in from the widget's top left corner, mapped to the scene
        // because the event is sent to the window and not to the item.
        const QPointF point = widget->mapToScene(QPointF(kClickOffset, kClickOffset));
        const qint64 stamp = m_driver.advanceClickCounter();
        m_driver.sendMouse(window, point, Qt::RightButton, Qt::RightButton, QEvent::MouseButtonPress, stamp);
        m_driver.waitMs(kRightHoldMs);
        // By the time of a release the button is no longer held, hence NoButton as the state
        // beside the right button that changed.
        m_driver.sendMouse(window, point, Qt::NoButton, Qt::RightButton, QEvent::MouseButtonRelease,
                           stamp + m_driver.set().releaseStampOffset);
        m_driver.settle();
        QQuickItem *view = m_driver.findItem(window->contentItem(), QStringLiteral("dashboardView"));
        QObject *menu = view ? view->findChild<QObject *>(QStringLiteral("dashboardWidgetMenu")) : nullptr;
        if (isVisible(menu))
            return menu;
        window->grabWindow().save(kFailureShot);
        std::fprintf(stderr, "right click at %.1f %.1f menu=%p widgetId=%s edit=%d\n", point.x(), point.y(),
                     static_cast<void *>(menu),
                     menu ? menu->property("widgetId").toString().toLocal8Bit().constData() : "",
                     m_target.dashboard->editMode() ? 1 : 0);
        fail("right click did not open widget menu");
        return nullptr;
    }

    QObject *openPredefined(QObject *menu)
    {
        // The Right key opens the submenu of the current entry, so the index has to be set first.
        menu->setProperty("currentIndex", kPredefinedEntry);
        key(menu, Qt::Key_Right);
        QObject *predefined = objectOf(menu->property("predefinedMenu"));
        if (!isVisible(predefined)) {
            fail("indicator submenu did not open");
            return nullptr;
        }
        return predefined;
    }

    static QObject *entryAt(QObject *menu, int index)
    {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
        return entry;
    }

    // Goes down one category level per pass and leaves current at the innermost menu, where the
    // preset's row is. For the path A, B it looks up "indicatorCategory:A" in the first menu, then
    // "indicatorCategory:A/B" inside the submenu just opened.
    bool walkCategories(QObject *&current)
    {
        const QStringList path = presetCategoryPath(m_preset);
        for (int depth = 0; depth < path.size(); ++depth) {
            const QString name = QStringLiteral("indicatorCategory:") + path.mid(0, depth + 1).join(QLatin1Char('/'));
            QObject *submenu = current->findChild<QObject *>(name);
            if (!submenu)
                return fail("nested indicator category missing");
            // The submenu object does not tell its own row, so the entries are searched for the
            // one that opens it.
            int found = -1;
            for (int i = 0; i < current->property("count").toInt(); ++i) {
                const QObject *entry = entryAt(current, i);
                if (entry && objectOf(entry->property("subMenu")) == submenu) {
                    found = i;
                    break;
                }
            }
            if (found < 0)
                return fail("indicator category is not a submenu");
            current->setProperty("currentIndex", found);
            key(current, Qt::Key_Right);
            if (!isVisible(submenu))
                return fail("nested category did not open");
            current = submenu;
        }
        return true;
    }

    QQuickItem *presetItem(QObject *menu) const
    {
        const QString name = QStringLiteral("predefinedIndicator:") + m_preset.value(QStringLiteral("id")).toString();
        return menu->findChild<QQuickItem *>(name);
    }

    // Moves to the row by keyboard alone: row 2 takes Home, Down, Down. A current index other than
    // the row afterwards means that the menu's order differs from the preset list's.
    bool chooseRow(QObject *current)
    {
        const int row = presetMenuRow(m_target.presets, m_index);
        key(current, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            key(current, Qt::Key_Down);
        if (current->property("currentIndex").toInt() != row)
            return fail("nested preset keyboard selection failed");
        if (current->property("height").toDouble() > kMaximumMenuHeight)
            return fail("preset menu exceeds fixed maximum height");
        m_driver.waitMs(kBeforeGeometryMs);
        QQuickItem *item = presetItem(current);
        if (!item)
            return fail("selected preset item missing");
        // The rectangle is relative to the window that shows the item, so it is compared with that
        // window's size. Without a window the size is zero and an item of any extent fails.
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QQuickWindow *shown = item->window();
        const double width = shown ? shown->geometry().width() : 0;
        const double height = shown ? shown->geometry().height() : 0;
        if (rect.top() < 0 || rect.top() + rect.height() > height || rect.left() < 0
            || rect.left() + rect.width() > width) {
            std::fprintf(stderr, "preset rect %.1f %.1f %.1f %.1f window %d %d\n", rect.x(), rect.y(), rect.width(),
                         rect.height(), m_target.window->width(), m_target.window->height());
            m_target.window->grabWindow().save(kFailureShot);
            return fail("selected preset is outside the visible window");
        }
        const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!evidence.isEmpty())
            UiDriver::grabPng(evidence, m_target.window, QStringLiteral("predefined-indicators"));
        return true;
    }

    // Success takes both the preset's channel on the widget and a closed widget menu. Otherwise
    // both states go to stderr.
    bool applied(const QObject *menu, const QObject *current) const
    {
        const QVariant expected = m_preset.value(QStringLiteral("channel"));
        const QVariant channel = m_target.dashboard->widgetById(m_target.widgetId).value(QStringLiteral("channel"));
        const bool same = channel == expected;
        if (same && !isVisible(menu))
            return true;
        std::fprintf(stderr, "preset apply=%d channel='%s' expected='%s' parentVisible=%d submenuVisible=%d\n",
                     same ? 1 : 0, channel.toString().toLocal8Bit().constData(),
                     expected.toString().toLocal8Bit().constData(), isVisible(menu) ? 1 : 0,
                     isVisible(current) ? 1 : 0);
        return same && !isVisible(menu);
    }

    UiDriver &m_driver;
    const PresetMenuTarget &m_target;
    const QVariantMap m_preset;
    const int m_index;
};

} // namespace

// The source is always the first level. Empty parts are dropped: source "S" with category "A//B"
// gives S, A, B, and an empty category gives S alone.
QStringList presetCategoryPath(const QVariantMap &preset)
{
    QStringList path{preset.value(QStringLiteral("source")).toString()};
    const QStringList parts = preset.value(QStringLiteral("category")).toString().split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (!part.isEmpty())
            path.append(part);
    }
    return path;
}

// Counts the earlier presets with the same source and category, as these share a submenu. If
// presets 0, 2 and 3 belong together and 1 does not, preset 3 is in row 2.
int presetMenuRow(const QVariantList &presets, int presetIndex)
{
    const QVariantMap chosen = presets.value(presetIndex).toMap();
    int row = 0;
    for (int i = 0; i < presetIndex && i < presets.size(); ++i) {
        const QVariantMap earlier = presets.at(i).toMap();
        if (earlier.value(QStringLiteral("source")) == chosen.value(QStringLiteral("source"))
            && earlier.value(QStringLiteral("category")) == chosen.value(QStringLiteral("category")))
            ++row;
    }
    return row;
}

bool applyPresetThroughMenu(UiDriver &driver, const PresetMenuTarget &target, int presetIndex)
{
    return MenuCheck(driver, target, presetIndex).run();
}
