/*
 * Gives the texts of a page that share a kind, a "role:size" key, one common pixel size. The order
 * of calls matters: release puts the texts back to their own sizes, share measures them and hands
 * out the least size of each kind, and settle then lowers kinds whose texts are elided, one pixel
 * a call, returning true as long as it lowered something. share fills m_taking, m_shared and
 * m_floors, which settle and apply work on until the next share.
 */
#include "dashboard/PageTextShare.h"

#include "dashboard/PageTextProperties.h"
#include "dashboard/TextOwnSize.h"

#include <algorithm>
#include <climits>

namespace {

// A kind's role and size at 100 %, from its "role:size".
std::pair<QString, int> roleAndSize(const QString &key)
{
    // Split at the last colon, so a role may contain colons itself: "a:b:14" gives "a:b" and 14.
    const qsizetype colon = key.lastIndexOf(u':');
    return {key.left(colon), key.mid(colon + 1).toInt()};
}

} // namespace

int PageTextShare::release(QQuickItem *repeater, QQuickItem *sizes)
{
    PageTextProperties names;
    NamedProperty pageSizes("pageTextSizes");
    NamedProperty pagePx("pageTextPx");
    NamedProperty byItsWidth("sizedByItsWidth");
    NamedProperty width("width");
    NamedProperty sizeAt100("sizeAt100");
    NamedProperty boxSize("boxPixelSize");
    const QMetaMethod schedule =
        sizes ? sizes->metaObject()->method(sizes->metaObject()->indexOfMethod("schedule()")) : QMetaMethod();
    int taking = 0;
    for (QQuickItem *widget : TextOwnSize::widgetsOf(repeater)) {
        QQuickItem *text = names.pageTextOf(*widget);
        if (!text)
            continue;
        pageSizes.write(*widget, QVariant::fromValue<QQuickItem *>(sizes));
        pagePx.write(*widget, 0);
        if (schedule.isValid() && byItsWidth.read(*text).toBool()) {
            NamedProperty &at100 = sizeAt100.of(*text).isValid() ? sizeAt100 : boxSize;
            // Each pass may meet the same texts again; the unique connection keeps one change from
            // calling schedule() several times. With no sizes object the method is invalid and
            // nothing is connected.
            for (const QMetaMethod &changed : {names.text.notifier(*text), width.notifier(*text), at100.notifier(*text)})
                if (changed.isValid())
                    QObject::connect(text, changed, sizes, schedule, Qt::UniqueConnection);
        }
        if (names.takesPart(*text))
            ++taking;
    }
    return taking;
}

int PageTextShare::share(QQuickItem *repeater)
{
    PageTextProperties names;
    QList<QObject *> found;
    for (QQuickItem *widget : TextOwnSize::widgetsOf(repeater)) {
        const QQuickItem *text = names.pageTextOf(*widget);
        if (text && names.takesPart(*text))
            found.append(widget);
    }
    // Emptied before the early return, so that settle finds nothing to lower on a page without
    // texts.
    m_taking.clear();
    if (found.isEmpty())
        return 0;
    const TextOwnSize::PageReading reading = TextOwnSize::readWidgets(found);
    m_shared = reading.least;
    m_floors = reading.floors;
    m_taking.reserve(found.size());
    // The reading's lists run parallel to found, so one index joins widget, key and whole flag.
    for (qsizetype i = 0; i < found.size(); ++i)
        m_taking.push_back({qobject_cast<QQuickItem *>(found.at(i)), reading.keys.at(i), reading.whole.at(i)});
    apply();
    return int(found.size());
}

void PageTextShare::apply()
{
    // From the largest size at 100 % of a role down, none reads larger than
    // a larger one.
    std::vector<std::pair<QString, int>> kinds;
    for (auto kind = m_shared.cbegin(); kind != m_shared.cend(); ++kind)
        kinds.push_back(roleAndSize(kind.key()));
    // The map orders its keys as text, which puts "x:9" after "x:14" but "x:100" before it; the
    // cap below needs the sizes compared as numbers, largest first.
    std::sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    QString role;
    int cap = INT_MAX;
    for (const auto &[own, at100] : kinds) {
        if (own != role) {
            role = own;
            cap = INT_MAX;
        }
        int &size = m_shared[own + u':' + QString::number(at100)];
        // Sizes 20, 14 and 10 of one role that took 15, 17 and 9 pixels come out as 15, 15 and 9.
        // The cap starts over with each role.
        size = std::max(1, std::min(size, cap));
        cap = size;
    }
    NamedProperty pagePx("pageTextPx");
    for (const Taking &each : m_taking) {
        const auto size = m_shared.constFind(each.key);
        if (each.widget && size != m_shared.constEnd())
            pagePx.write(*each.widget, *size);
    }
}

bool PageTextShare::settle()
{
    PageTextProperties names;
    NamedProperty truncated("truncated");
    QMap<QString, bool> lowered;
    for (const Taking &each : m_taking) {
        // A text already elided at its own size does not count, and a kind drops only once a call
        // however many of its texts are elided.
        if (!each.wholeAtOwn || !each.widget || lowered.contains(each.key))
            continue;
        const QQuickItem *text = names.pageTextOf(*each.widget);
        const auto size = m_shared.find(each.key);
        if (text && truncated.read(*text).toBool() && size != m_shared.end() && *size > m_floors.value(each.key)) {
            *size -= 1;
            lowered.insert(each.key, true);
        }
    }
    if (lowered.isEmpty())
        return false;
    // Capped again as well as handed out: a larger kind going from 15 to 14 also pulls a smaller
    // one of its role at 15 down to 14.
    apply();
    return true;
}
