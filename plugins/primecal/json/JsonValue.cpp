/*
 * Stores a JSON value in a variant and guards typed access to it. The accessors go through
 * holding, which turns a kind mismatch into BadAccess. Arrays and objects sit behind owning
 * pointers that are null after a move, so a const read falls back to a shared empty container,
 * while mutable access allocates a new one. Object keeps its members in a vector and searches it
 * from the front.
 */
#include "json/JsonValue.h"

namespace vl::primecal::json {

namespace {

// T is the stored alternative, which for arrays and objects is the unique_ptr; the caller still
// has to deal with a null one.
template<typename T>
T &holding(auto &content)
{
    if (auto *held = std::get_if<T>(&content))
        return *held;
    throw BadAccess();
}

template<typename T>
T const &holding(auto const &content)
{
    if (auto const *held = std::get_if<T>(&content))
        return *held;
    throw BadAccess();
}

template<typename T>
T &ownedOrFresh(std::unique_ptr<T> &owner)
{
    if (!owner)
        owner = std::make_unique<T>();
    return *owner;
}

} // namespace

Value::Value() = default;
Value::Value(bool value) : m_content(value) {}
Value::Value(double value) : m_content(value) {}
Value::Value(std::string value) : m_content(std::move(value)) {}
// Without this overload a string literal would become a Bool, since a pointer converts to bool
// ahead of std::string. text must not be null.
Value::Value(char const *text) : m_content(std::string(text)) {}
Value::Value(std::vector<Value> elements)
    : m_content(std::make_unique<std::vector<Value>>(std::move(elements)))
{
}
Value::Value(Object object) : m_content(std::make_unique<Object>(std::move(object))) {}

// Defaulted here, where Object is complete: destroying its unique_ptr needs the full type.
Value::Value(Value &&) noexcept = default;
Value::~Value() = default;

Value &Value::operator=(Value &&other) noexcept
{
    // The source is taken before the old content goes: it may live inside it
    // (a member of this very object assigned over the object).
    auto taken = std::move(other.m_content);
    m_content = std::move(taken);
    return *this;
}

bool Value::asBool() const { return holding<bool>(m_content); }
bool &Value::asBool() { return holding<bool>(m_content); }
double Value::asNumber() const { return holding<double>(m_content); }
double &Value::asNumber() { return holding<double>(m_content); }
std::string const &Value::asString() const { return holding<std::string>(m_content); }
std::string &Value::asString() { return holding<std::string>(m_content); }

std::vector<Value> const &Value::asArray() const
{
    static std::vector<Value> const empty;
    auto const &owner = holding<std::unique_ptr<std::vector<Value>>>(m_content);
    return owner ? *owner : empty;
}

std::vector<Value> &Value::asArray()
{
    return ownedOrFresh(holding<std::unique_ptr<std::vector<Value>>>(m_content));
}

Object const &Value::asObject() const
{
    static Object const empty;
    auto const &owner = holding<std::unique_ptr<Object>>(m_content);
    return owner ? *owner : empty;
}

Object &Value::asObject() { return ownedOrFresh(holding<std::unique_ptr<Object>>(m_content)); }

Value const *Object::find(std::string_view key) const
{
    for (auto const &member : members) {
        if (member.first.size() == key.size() && member.first == key)
            return &member.second;
    }
    return nullptr;
}

Value *Object::find(std::string_view key)
{
    return const_cast<Value *>(std::as_const(*this).find(key));
}

// Appending may reallocate members, so a reference or pointer obtained earlier is good only until
// the next new key.
Value &Object::operator[](std::string_view key)
{
    if (Value *found = find(key))
        return *found;
    members.emplace_back(std::string(key), Value());
    return members.back().second;
}

bool Object::erase(std::string_view key)
{
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first.size() == key.size() && it->first == key) {
            members.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace vl::primecal::json
