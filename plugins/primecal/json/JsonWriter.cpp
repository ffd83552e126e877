/*
 * Turns a Value tree into text by recursion: writeValue picks the writer for the kind, and the
 * array and object writers call it again for their children. They append to one string that
 * serialize owns, so an exception thrown deep in the tree leaves the caller with no partial text.
 * The depth passed down is that of the line on which a value starts.
 */
#include "json/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace vl::primecal::json {

namespace {

void writeNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        throw NonFiniteNumber();
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void writeString(std::string &out, std::string const &text)
{
    static char const hex[] = "0123456789abcdef";
    out += '"';
    for (char const c : text) {
        auto const byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool isContainer(Value const &value)
{
    return value.type() == Type::Array || value.type() == Type::Object;
}

void indent(std::string &out, int depth) { out.append(std::size_t(2 * depth), ' '); }

void writeValue(std::string &out, Value const &value, int depth);

void writeArray(std::string &out, std::vector<Value> const &elements, int depth)
{
    if (elements.empty()) {
        out += "[]";
        return;
    }
    // One nested container, even an empty one, puts every element on its own line: [1, 2] stays on
    // one line, while [1, []] takes four.
    bool plain = true;
    for (auto const &element : elements)
        plain = plain && !isContainer(element);
    if (plain) {
        out += '[';
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i > 0)
                out += ", ";
            writeValue(out, elements[i], depth + 1);
        }
        out += ']';
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        indent(out, depth + 1);
        writeValue(out, elements[i], depth + 1);
        out += i + 1 < elements.size() ? ",\n" : "\n";
    }
    // The closing bracket lines up with the line that holds the opening one, hence depth and not
    // depth + 1.
    indent(out, depth);
    out += ']';
}

void writeObject(std::string &out, Object const &object, int depth)
{
    if (object.members.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        indent(out, depth + 1);
        writeString(out, object.members[i].first);
        out += ": ";
        writeValue(out, object.members[i].second, depth + 1);
        out += i + 1 < object.members.size() ? ",\n" : "\n";
    }
    indent(out, depth);
    out += '}';
}

void writeValue(std::string &out, Value const &value, int depth)
{
    switch (value.type()) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += value.asBool() ? "true" : "false"; break;
    case Type::Number: writeNumber(out, value.asNumber()); break;
    case Type::String: writeString(out, value.asString()); break;
    // An array or object that was moved from still has its kind, so it is written as [] or {} and
    // not as null.
    case Type::Array: writeArray(out, value.asArray(), depth); break;
    case Type::Object: writeObject(out, value.asObject(), depth); break;
    }
}

} // namespace

std::string serialize(Value const &document)
{
    std::string out;
    writeValue(out, document, 0);
    out += '\n';
    return out;
}

} // namespace vl::primecal::json
