/*
 * Turns one request into a list of value maps, one per run point inside the rpm limits. Two
 * readers fetch the graph channel values by the point's sample index, from the log when the
 * request has one, else from the live values, and power and torque are scaled on the way. Nothing
 * but the request is read, so several builds can run on different threads. The single-value lookup
 * serves the live branch of the readers and can also be called alone.
 */
#include "dyno/DynoPointMaps.h"

#include "dyno/DynoLogLoading.h"

#include <cmath>
#include <limits>
#include <map>

namespace {

// One graph channel, its log field looked up once: the value at a sample,
// an empty value where that is missing or not finite.
class ChannelReader
{
public:
    // Keeps a reference, so the request must outlive the reader. An empty name leaves the field at
    // -1, and at() then gives empty values.
    ChannelReader(const DynoPointMapRequest &request, const QString &name) : m_request(request), m_name(name)
    {
        if (request.log && !name.isEmpty())
            m_field = request.log->fieldIndex(name);
    }

    QVariant at(int sampleIndex) const
    {
        if (!m_request.hasSource)
            return {};
        double value = std::numeric_limits<double>::quiet_NaN();
        if (m_request.log) {
            const vl::mlg::MlgFile &log = *m_request.log;
            if (m_field >= 0 && sampleIndex >= 0 && sampleIndex < log.records.size())
                value = fieldValue(log, sampleIndex, m_field);
        } else {
            value = dynoChannelValue(nullptr, m_request.liveValues, sampleIndex, m_name);
        }
        // Infinities end up as an empty value too, where dynoChannelValue() would pass them on.
        return std::isfinite(value) ? QVariant(value) : QVariant();
    }

private:
    const DynoPointMapRequest &m_request;
    QString m_name;
    int m_field = -1;
};

} // namespace

double dynoChannelValue(const vl::mlg::MlgFile *log, const QList<QHash<QString, double>> &liveValues,
                        int sampleIndex, const QString &name)
{
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (name.isEmpty())
        return none;
    if (log) {
        const int field = log->fieldIndex(name);
        if (field < 0 || sampleIndex < 0 || sampleIndex >= log->records.size())
            return none;
        return fieldValue(*log, sampleIndex, field);
    }
    // Live values are used only without a log: a field missing from the log is not searched for
    // here.
    if (sampleIndex < 0 || sampleIndex >= liveValues.size())
        return none;
    return liveValues.at(sampleIndex).value(name, none);
}

QVariantList buildDynoPointMaps(const DynoPointMapRequest &request)
{
    const ChannelReader channelA(request, request.channelA);
    const ChannelReader channelB(request, request.channelB);
    static const QString a = QStringLiteral("a");
    static const QString b = QStringLiteral("b");
    static const QString mph = QStringLiteral("mph");
    static const QString power = QStringLiteral("power");
    static const QString rpm = QStringLiteral("rpm");
    static const QString torque = QStringLiteral("torque");
    QVariantList points;
    points.reserve(request.run.points.size());
    for (const vl::dyno::Point &point : request.run.points) {
        // Both limits are inclusive: with 2500 to 6500, a point at exactly 6500 rpm stays.
        if (point.rpm < request.lo || point.rpm > request.hi)
            continue;
        // The keys in their order, each placed at the end without a search.
        std::map<QString, QVariant> map;
        map.emplace_hint(map.end(), a, channelA.at(point.sampleIndex));
        map.emplace_hint(map.end(), b, channelB.at(point.sampleIndex));
        map.emplace_hint(map.end(), mph, point.speedMph);
        map.emplace_hint(map.end(), power, request.powerFactor * point.power);
        map.emplace_hint(map.end(), rpm, point.rpm);
        map.emplace_hint(map.end(), torque, request.torqueFactor * point.torque);
        points.append(QVariantMap(std::move(map)));
    }
    return points;
}
