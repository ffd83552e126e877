/*
 * Builds and reads the JSON bodies of read replies. A reply starts as the full skeleton with
 * neutral values, so a reader finds the same members whatever the result code, and items and
 * handles are made separately to be placed in it. Numbers of 64 bits travel as decimal strings and
 * 32-bit ones as JSON numbers. Parsing a handle is strict: what comes in must equal what the
 * writer here would put out.
 */
#include "plugins/ReadReply.h"

#include "plugins/WireChecks.h"

#include <QJsonArray>

#include <cmath>

namespace vl::plugins {

QJsonObject readReply(quint32 code)
{
    // A JSON number is a double, which holds every quint32 exactly, up to 4294967295; the casts
    // lose nothing.
    return QJsonObject{{QStringLiteral("code"), double(code)},      {QStringLiteral("generation"), QStringLiteral("0")},
                       {QStringLiteral("handle"), QJsonObject{}},   {QStringLiteral("total"), 0},
                       {QStringLiteral("offset"), 0},               {QStringLiteral("gaps"), 0},
                       {QStringLiteral("schema"), 0},               {QStringLiteral("flags"), 0},
                       {QStringLiteral("event"), 0},                {QStringLiteral("text"), QString()},
                       {QStringLiteral("items"), QJsonArray{}}};
}

QJsonObject readItem(const QString &id, const QString &label, const QString &units, quint64 sequence,
                     quint32 flags, double value, double timestamp)
{
    // JSON has no form for NaN or infinity. The sequence is a string because a double is exact
    // only up to 2^53: 9007199254740993 would come back as 9007199254740992.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("units"), units},
                       {QStringLiteral("value"), std::isfinite(value) ? value : 0.0},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("sequence"), QString::number(sequence)},
                       {QStringLiteral("flags"), double(flags)}};
}

QJsonObject handleToJson(const vl_handle &handle)
{
    return QJsonObject{{QStringLiteral("session"), QString::number(handle.session)},
                       {QStringLiteral("project"), QString::number(handle.project)},
                       {QStringLiteral("slot"), double(handle.slot)},
                       {QStringLiteral("generation"), double(handle.generation)},
                       {QStringLiteral("kind"), double(handle.kind)}};
}

vl_handle handleFromJson(const QJsonObject &object)
{
    vl_handle handle{};
    static const QStringList keys{QStringLiteral("session"), QStringLiteral("project"), QStringLiteral("slot"),
                                  QStringLiteral("generation"), QStringLiteral("kind")};
    quint64 session = 0;
    quint64 project = 0;
    quint32 slot = 0;
    quint32 generation = 0;
    quint32 kind = 0;
    // The type is tested before toString(), which gives an empty string for a non-string. Parsing
    // goes into locals, so no half-filled handle gets out.
    if (!hasExactKeys(object, keys) || !object.value(QLatin1String("session")).isString()
        || !object.value(QLatin1String("project")).isString()
        || !parseCanonicalU64(object.value(QLatin1String("session")).toString(), &session)
        || !parseCanonicalU64(object.value(QLatin1String("project")).toString(), &project)
        || !toUInt32(object.value(QLatin1String("slot")), &slot)
        || !toUInt32(object.value(QLatin1String("generation")), &generation)
        || !toUInt32(object.value(QLatin1String("kind")), &kind))
        return vl_handle{};
    handle.session = session;
    handle.project = project;
    handle.slot = slot;
    handle.generation = generation;
    handle.kind = kind;
    // Writing the handle back catches a value that changed when it was stored in its field.
    if (handleToJson(handle) != object)
        return vl_handle{};
    return handle;
}

} // namespace vl::plugins
