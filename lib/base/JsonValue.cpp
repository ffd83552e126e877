#include "base/JsonValue.h"

#include "base/NumberText.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vl::json {
namespace {

constexpr char kIndentUnit[] = "  ";

void indent(QByteArray &out, int depth)
{
    for (int i = 0; i < depth; ++i)
        out.append(kIndentUnit, 2);
}

void requireFinite(double number)
{
    if (!(std::fabs(number) <= std::numeric_limits<double>::max()))
        throw std::runtime_error(
            "JSON: number values such as NaN, Infinity and -Infinity cannot be written as valid JSON.");
}

void appendHexEscape(QByteArray &out, char16_t unit)
{
    static const char digits[] = "0123456789ABCDEF";
    const char text[6] = {'\\', 'u', digits[(unit >> 12) & 0xF], digits[(unit >> 8) & 0xF],
                          digits[(unit >> 4) & 0xF], digits[unit & 0xF]};
    out.append(text, 6);
}

void appendEscaped(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case 8: out.append("\\b"); break;
        case 9: out.append("\\t"); break;
        case 10: out.append("\\n"); break;
        case 12: out.append("\\f"); break;
        case 13: out.append("\\r"); break;
        case 92: out.append("\\\\"); break;
        case 34: case 38: case 39: case 43: case 60: case 62: case 96:
            appendHexEscape(out, unit);
            break;
        default:
            if (unit < 32 || unit >= 127)
                appendHexEscape(out, unit);
            else
                out.append(char(unit));
        }
    }
}

} // namespace

JsonValue::JsonValue(JsonArray elements) : m_value(std::move(elements)) {}
JsonValue::JsonValue(JsonObject members) : m_value(std::move(members)) {}
JsonValue::~JsonValue() = default;

JsonValue JsonValue::makeArray()
{
    return JsonValue(JsonArray{});
}

JsonValue JsonValue::makeObject()
{
    return JsonValue(JsonObject{});
}

JsonValue JsonValue::fromDouble(double number)
{
    if (std::isnan(number))
        return JsonValue(QStringLiteral("NaN"));
    if (number > std::numeric_limits<double>::max())
        return JsonValue(QStringLiteral("Infinity"));
    if (number < -std::numeric_limits<double>::max())
        return JsonValue(QStringLiteral("-Infinity"));
    return JsonValue(number);
}

void JsonValue::insert(QString key, JsonValue value)
{
    std::get<JsonObject>(m_value).push_back(JsonMember{std::move(key), std::move(value)});
}

void JsonValue::append(JsonValue value)
{
    std::get<JsonArray>(m_value).push_back(std::move(value));
}

JsonArray &JsonValue::array() { return std::get<JsonArray>(m_value); }
const JsonArray &JsonValue::array() const { return std::get<JsonArray>(m_value); }
JsonObject &JsonValue::object() { return std::get<JsonObject>(m_value); }
const JsonObject &JsonValue::object() const { return std::get<JsonObject>(m_value); }

void JsonValue::reset()
{
    m_value = std::monostate{};
}

void JsonValue::write(QByteArray &out, int depth) const
{
    switch (type()) {
    case Null:
        out.append("null");
        break;
    case Bool:
        out.append(std::get<bool>(m_value) ? "true" : "false");
        break;
    case Integer:
        out.append(QByteArray::number(std::get<qint64>(m_value)));
        break;
    case Double: {
        const double number = std::get<double>(m_value);
        requireFinite(number);
        out.append(formatDouble(number));
        break;
    }
    case Float: {
        const float number = std::get<float>(m_value);
        requireFinite(double(number));
        out.append(formatFloat(number));
        break;
    }
    case String:
        out.append('"');
        appendEscaped(out, std::get<QString>(m_value));
        out.append('"');
        break;
    case Array: {
        const auto &elements = std::get<JsonArray>(m_value);
        if (elements.empty()) {
            out.append("[]");
            break;
        }
        out.append("[\n");
        for (std::size_t i = 0; i < elements.size(); ++i) {
            indent(out, depth + 1);
            elements[i].write(out, depth + 1);
            out.append(i + 1 < elements.size() ? ",\n" : "\n");
        }
        indent(out, depth);
        out.append(']');
        break;
    }
    case Object: {
        const auto &members = std::get<JsonObject>(m_value);
        if (members.empty()) {
            out.append("{}");
            break;
        }
        out.append("{\n");
        for (std::size_t i = 0; i < members.size(); ++i) {
            indent(out, depth + 1);
            out.append('"');
            appendEscaped(out, members[i].key);
            out.append("\": ");
            members[i].value.write(out, depth + 1);
            out.append(i + 1 < members.size() ? ",\n" : "\n");
        }
        indent(out, depth);
        out.append('}');
        break;
    }
    }
}

QByteArray toJson(const JsonValue &value)
{
    QByteArray out;
    value.write(out, 0);
    return out;
}

QByteArray escapeString(const QString &text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

} // namespace vl::json
