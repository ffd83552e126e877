#pragma once

// The plug-in's own JSON document model: one value of six kinds, numbers held
// as doubles, objects as members in insertion order with linear lookup.
//
// A value owns its whole tree and is moved, never copied. Moving an array or
// object hands over its owning pointer; the source keeps its kind and reads
// as an empty array or object from then on. Typed access to a kind other
// than the one held throws BadAccess: callers test type() first.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vl::primecal::json {

enum class Type : int { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

class Object;

class BadAccess : public std::logic_error
{
public:
    BadAccess() : std::logic_error("JSON value of another kind") {}
};

class Value
{
public:
    Value();
    Value(bool value);
    Value(double value);
    Value(std::string value);
    Value(char const *text);
    Value(std::vector<Value> elements);
    Value(Object object);

    Value(Value &&) noexcept;
    Value &operator=(Value &&) noexcept;
    Value(Value const &) = delete;
    Value &operator=(Value const &) = delete;
    ~Value();

    Type type() const { return Type(m_content.index()); }

    bool asBool() const;
    bool &asBool();
    double asNumber() const;
    double &asNumber();
    std::string const &asString() const;
    std::string &asString();
    std::vector<Value> const &asArray() const;
    std::vector<Value> &asArray();
    Object const &asObject() const;
    Object &asObject();

private:
    std::variant<std::monostate, bool, double, std::string, std::unique_ptr<std::vector<Value>>,
                 std::unique_ptr<Object>>
        m_content;
};

class Object
{
public:
    std::vector<std::pair<std::string, Value>> members;

    Value const *find(std::string_view key) const;
    Value *find(std::string_view key);
    // The member's value; a new Null member is appended when the key is new.
    Value &operator[](std::string_view key);
    bool erase(std::string_view key);
};

} // namespace vl::primecal::json
