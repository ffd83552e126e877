// Value writers shared by the records of the canonical definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

// A missing text becomes a default-made JsonValue, the null of the output. Both branches name
// JsonValue because the conditional operator needs a common type.
JsonValue writeOptionalStringJson(const std::optional<QString> &text)
{
    return text ? JsonValue(*text) : JsonValue();
}

JsonValue writeStringListJson(const QStringList &texts)
{
    JsonValue array = JsonValue::makeArray();
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// Uses each map key unchanged as the member name, in the map's own order.
JsonValue writeStringMapJson(const ini::OrderedMap<QString, QString> &map)
{
    JsonValue object = JsonValue::makeObject();
    for (const auto &[key, text] : map)
        object.insert(key, text);
    return object;
}

// An empty list gives [], not null.
JsonValue writeIntListJson(const std::vector<qint32> &numbers)
{
    JsonValue array = JsonValue::makeArray();
    for (const qint32 number : numbers)
        array.append(number);
    return array;
}

} // namespace vl::cli
