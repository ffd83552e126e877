#pragma once

// The system's own JSON text writer: members in insertion order, two-space
// indentation, shortest round-trip numbers and pure ASCII output, so that a
// document is byte-identical from run to run.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <concepts>
#include <variant>
#include <vector>

namespace vl::json {

class JsonValue;

struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

class JsonValue
{
public:
    enum Type { Null = 0, Bool = 1, Integer = 2, Double = 3, Float = 4, String = 5, Array = 6, Object = 7 };

    // Defined below JsonMember: the storage needs it complete.
    JsonValue() = default;
    JsonValue(bool flag);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonValue(T number);
    JsonValue(double number);
    JsonValue(float number);
    JsonValue(QString text);
    JsonValue(const char *text);
    JsonValue(JsonArray elements);
    JsonValue(JsonObject members);

    JsonValue(JsonValue &&) noexcept = default;
    JsonValue &operator=(JsonValue &&) noexcept = default;
    JsonValue(const JsonValue &) = delete;
    JsonValue &operator=(const JsonValue &) = delete;
    ~JsonValue();

    static JsonValue makeArray();
    static JsonValue makeObject();
    // A double, or the strings "NaN", "Infinity" and "-Infinity" for the
    // numbers that JSON cannot hold.
    static JsonValue fromDouble(double number);

    // Throw std::bad_variant_access on a value of another kind.
    void insert(QString key, JsonValue value);
    void append(JsonValue value);
    JsonArray &array();
    const JsonArray &array() const;
    JsonObject &object();
    const JsonObject &object() const;

    int type() const { return int(m_value.index()); }
    void reset();

    // Appends the text of the value nested at the given depth. Throws
    // std::runtime_error for an infinite or NaN number anywhere in the tree.
    void write(QByteArray &out, int depth) const;
    // The value that reading the written text back through QJsonDocument
    // and QJsonValue::toVariant gives, made without the text: objects
    // become QVariantMap (a repeated key keeps its last value), arrays
    // QVariantList, null QVariant::fromValue(nullptr), and a number
    // qlonglong when its text reads as a whole number within the range of
    // qint64, else double. Throws as write.
    QVariant toVariant() const;

private:
    using Storage = std::variant<std::monostate, bool, qint64, double, float, QString,
                                 JsonArray, JsonObject>;
    Storage m_value;
};

struct JsonMember {
    QString key;
    JsonValue value;
};

inline JsonValue::JsonValue(bool flag) : m_value(flag) {}
template <std::integral T>
    requires(!std::same_as<T, bool>)
JsonValue::JsonValue(T number) : m_value(qint64(number))
{
}
inline JsonValue::JsonValue(double number) : m_value(number) {}
inline JsonValue::JsonValue(float number) : m_value(number) {}
inline JsonValue::JsonValue(QString text) : m_value(std::move(text)) {}
inline JsonValue::JsonValue(const char *text) : m_value(QString::fromUtf8(text)) {}

// The text of a value at depth 0, with no line end after it.
QByteArray toJson(const JsonValue &value);

// Writes a document whose objects are too large to hold as one JsonValue:
// objects are opened and closed here and their members written one at a
// time, with exactly the text toJson gives the same document. The text is
// appended to a buffer that the caller may empty between members.
// A member of one text, whole number or number, for an object written in
// one piece (JsonStreamWriter::plainObjectMember).
struct PlainMember {
    enum class Kind { Text, Whole, Real };
    QStringView key;
    Kind kind = Kind::Whole;
    QStringView text;
    qint64 whole = 0;
    double real = 0; // as realMember writes it

    static PlainMember ofText(QStringView key, QStringView text) { return {key, Kind::Text, text, 0, 0}; }
    static PlainMember ofWhole(QStringView key, qint64 whole) { return {key, Kind::Whole, {}, whole, 0}; }
    static PlainMember ofReal(QStringView key, double real) { return {key, Kind::Real, {}, 0, real}; }
};

class JsonStreamWriter
{
public:
    explicit JsonStreamWriter(QByteArray &out) : m_out(out) {}

    // An object as the top-level value, or as the value of the member just begun.
    void beginObject();
    // Begins a member of the innermost open object; its value follows.
    void beginMember(QStringView key);
    void beginMember(const QString &key) { beginMember(QStringView(key)); }
    // A whole member of the innermost open object. Throws as JsonValue::write.
    void member(QStringView key, const JsonValue &value);
    void member(const QString &key, const JsonValue &value) { member(QStringView(key), value); }
    // A member whose value is a list of whole numbers: the same text as
    // member() of such a list, made in one piece.
    void wholeNumbersMember(QStringView key, const qint32 *numbers, qsizetype count);
    // The same as wholeNumbersMember, the list on the key's line: "[1,3,5]".
    void wholeNumbersLine(QStringView key, const qint32 *numbers, qsizetype count);
    // An object from whole numbers, as keys, to numbers, each as realMember
    // writes it, on the key's line: {"0":5,"3":1.5}.
    void realsByIndexLine(QStringView key, const qint32 *indexes, const double *numbers, qsizetype count);
    // Members of one value each, written in one piece: the same text as
    // member() of a JsonValue of the kind.
    void textMember(QStringView key, QStringView text);
    void wholeMember(QStringView key, qint64 number);
    // A number as JsonValue::fromDouble holds it: "NaN", "Infinity" and
    // "-Infinity" as texts.
    void realMember(QStringView key, double number);
    // A list of numbers, each as realMember writes it.
    void realsMember(QStringView key, const double *numbers, qsizetype count);
    void endObject();
    // An object of such members as the next member of the open object, made
    // in one piece: the same text as beginMember, beginObject, textMember,
    // wholeMember or realMember for each member, and endObject.
    void plainObjectMember(QStringView key, const PlainMember *members, qsizetype count);
    // Members whose text was written before by this writer at the same
    // depth, as they lay there: the first from its line end, each other
    // after a comma, "\n    \"a\": 1,\n    \"b\": 2".
    void membersText(QByteArrayView text, qsizetype count);
    // The text written so far.
    QByteArrayView written() const { return m_out; }

private:
    QByteArray &m_out;
    std::vector<std::size_t> m_memberCounts; // of each open object, outermost first
};

// The body of a JSON string (without the quotes), pure ASCII.
QByteArray escapeString(const QString &text);

} // namespace vl::json
