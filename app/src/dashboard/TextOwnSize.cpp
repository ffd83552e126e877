#include "dashboard/TextOwnSize.h"

#include <QFont>
#include <QJSValue>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>

namespace {

// Text.HorizontalFit (part of Text.Fit) and Text.NativeRendering as the
// Text item names them.
constexpr int kHorizontalFit = 1;
constexpr int kNativeRendering = 1;

// A named property of the objects of a pass, looked up once for each type
// in a row of objects of the same type (a page's widgets share theirs).
class NamedProperty
{
public:
    explicit NamedProperty(const char *name) : m_name(name) {}

    QMetaProperty of(const QObject &object)
    {
        if (object.metaObject() != m_type) {
            m_type = object.metaObject();
            m_property = m_type->property(m_type->indexOfProperty(m_name));
        }
        return m_property;
    }
    // The value, a dynamic property's where the type has none of the name.
    QVariant read(const QObject &object)
    {
        const QMetaProperty property = of(object);
        return property.isValid() ? property.read(&object) : object.property(m_name);
    }
    void write(QObject &object, const QVariant &value)
    {
        const QMetaProperty property = of(object);
        if (property.isValid())
            property.write(&object, value);
    }
    // The property's change signal on the object; invalid where it has none.
    QMetaMethod notifier(const QObject &object) { return of(object).notifySignal(); }

private:
    const char *m_name;
    const QMetaObject *m_type = nullptr;
    QMetaProperty m_property;
};

// A page's repeater's items in order.
QList<QQuickItem *> itemsOf(QQuickItem *repeater)
{
    QList<QQuickItem *> items;
    if (!repeater)
        return items;
    const QMetaObject &type = *repeater->metaObject();
    const QMetaMethod itemAt = type.method(type.indexOfMethod("itemAt(int)"));
    const int count = repeater->property("count").toInt();
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        if (itemAt.isValid() && itemAt.invoke(repeater, Qt::DirectConnection, Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i))
            && item)
            items.append(item);
    }
    return items;
}

// The properties a pass reads of a page's widgets and their texts.
struct PageProperties {
    NamedProperty pageText{"pageText"};
    NamedProperty visible{"visible"};
    NamedProperty text{"text"};
};

// The widget's page text, where it has one.
QQuickItem *pageTextOf(PageProperties &names, const QObject &widget)
{
    return qobject_cast<QQuickItem *>(names.pageText.read(widget).value<QObject *>());
}

// The page text takes part: shown, with a text.
bool takesPart(PageProperties &names, const QQuickItem &text)
{
    return names.visible.read(text).toBool() && !names.text.read(text).toString().isEmpty();
}

} // namespace

double TextOwnSize::lineWidth(const QFont &font, int pixelSize, const QString &text, bool designMetrics)
{
    QFont sized = font;
    sized.setPixelSize(std::max(1, pixelSize));
    QTextLayout layout(text, sized);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(designMetrics);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setLineWidth(1.0e9);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

TextOwnSize::Reading TextOwnSize::read(const QFont &font, const QString &text, double width, int leastPixelSize,
                                       bool fits, bool designMetrics)
{
    const int largest = std::max(1, font.pixelSize());
    const auto holds = [&](int px) { return lineWidth(font, px, text, designMetrics) <= width; };
    if (!fits || leastPixelSize >= largest)
        return {largest, holds(largest)};
    if (holds(largest))
        return {largest, true};
    int low = std::max(1, leastPixelSize);
    if (!holds(low))
        return {low, false};
    // The largest size that holds lies in [low, largest).
    int high = largest - 1;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (holds(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return {low, true};
}

int TextOwnSize::workedOut(const QQuickItem &text)
{
    const QFont font = text.property("font").value<QFont>();
    const bool fits = (text.property("fontSizeMode").toInt() & kHorizontalFit) != 0;
    const bool designMetrics = text.property("renderType").toInt() != kNativeRendering;
    const Reading reading = read(font, text.property("text").toString(), text.width(),
                                 text.property("minimumPixelSize").toInt(), fits, designMetrics);
    return reading.whole ? reading.pixelSize : -reading.pixelSize;
}

int TextOwnSize::laidOut(QQuickItem &text)
{
    QMetaObject::invokeMethod(&text, "forceLayout");
    const int px = text.property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
    return text.property("truncated").toBool() ? -px : px;
}

QVariantMap TextOwnSize::readPage(const QVariantList &widgets) const
{
    QVariantMap least;
    QVariantMap floors;
    QVariantList whole;
    QStringList keys;
    whole.reserve(widgets.size());
    keys.reserve(widgets.size());
    PageProperties names;
    NamedProperty byItsWidth("sizedByItsWidth");
    NamedProperty role("sizeRole");
    NamedProperty sizeAt100("sizeAt100");
    NamedProperty boxSize("boxPixelSize");
    NamedProperty leastSize("leastSize");
    NamedProperty minimumSize("minimumPixelSize");
    for (const QVariant &entry : widgets) {
        const QObject *widget = entry.value<QObject *>();
        QQuickItem *text = widget ? pageTextOf(names, *widget) : nullptr;
        if (!text) {
            whole.append(false);
            keys.append(QString());
            continue;
        }
        const int own = byItsWidth.read(*text).toBool() ? workedOut(*text) : laidOut(*text);
        const QVariant named = sizeAt100.read(*text);
        const int at100 = named.isValid() ? named.toInt() : int(boxSize.read(*text).toDouble());
        const QString key = role.read(*text).toString() + u':' + QString::number(at100);
        const auto found = least.constFind(key);
        if (found == least.constEnd() || std::abs(own) < found->toInt())
            least.insert(key, std::abs(own));
        const QVariant floor = leastSize.read(*text);
        floors.insert(key, floor.isValid() ? floor.toInt() : minimumSize.read(*text).toInt());
        whole.append(own > 0);
        keys.append(key);
    }
    return {{QStringLiteral("least"), least},
            {QStringLiteral("floors"), floors},
            {QStringLiteral("whole"), whole},
            {QStringLiteral("keys"), keys}};
}

QVariantList TextOwnSize::pageTexts(QQuickItem *repeater) const
{
    QVariantList found;
    PageProperties names;
    for (QQuickItem *widget : itemsOf(repeater)) {
        const QQuickItem *text = pageTextOf(names, *widget);
        if (text && takesPart(names, *text))
            found.append(QVariant::fromValue<QObject *>(widget));
    }
    return found;
}

int TextOwnSize::releasePage(QQuickItem *repeater, QQuickItem *sizes) const
{
    PageProperties names;
    NamedProperty pageSizes("pageTextSizes");
    NamedProperty pagePx("pageTextPx");
    NamedProperty byItsWidth("sizedByItsWidth");
    NamedProperty width("width");
    NamedProperty sizeAt100("sizeAt100");
    NamedProperty boxSize("boxPixelSize");
    const QMetaMethod schedule =
        sizes ? sizes->metaObject()->method(sizes->metaObject()->indexOfMethod("schedule()")) : QMetaMethod();
    int taking = 0;
    for (QQuickItem *widget : itemsOf(repeater)) {
        QQuickItem *text = pageTextOf(names, *widget);
        if (!text)
            continue;
        pageSizes.write(*widget, QVariant::fromValue<QQuickItem *>(sizes));
        pagePx.write(*widget, 0);
        if (schedule.isValid() && byItsWidth.read(*text).toBool()) {
            NamedProperty &at100 = sizeAt100.of(*text).isValid() ? sizeAt100 : boxSize;
            for (const QMetaMethod &changed : {names.text.notifier(*text), width.notifier(*text), at100.notifier(*text)})
                if (changed.isValid())
                    QObject::connect(text, changed, sizes, schedule, Qt::UniqueConnection);
        }
        if (takesPart(names, *text))
            ++taking;
    }
    return taking;
}
