/*
 * Tests the members of a JSON object against bit masks of allowed kinds and words the first
 * mismatch for the user. The table of masks comes from a written list or from an example object;
 * mismatch looks up each member's mask there, and allowed decides, as it also does for the public
 * static check.
 */
#include "base/JsonKinds.h"

#include <QJsonValue>
#include <QStringList>

namespace vl {
namespace {

// Compares exact spelling and case: "nan" or "+Infinity" is ordinary text.
bool isNonFiniteText(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    return text == QLatin1StringView("NaN") || text == QLatin1StringView("Infinity")
           || text == QLatin1StringView("-Infinity");
}

bool allowed(const QJsonValue &value, unsigned kinds)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return kinds & JsonNull;
    case QJsonValue::Bool:
        return kinds & JsonBool;
    case QJsonValue::Double:
        return kinds & (JsonNumber | JsonReal);
    case QJsonValue::String:
        // Under JsonReal alone the text "NaN" passes and "abc" does not; with JsonText any text
        // does.
        return (kinds & JsonText) || ((kinds & JsonReal) && isNonFiniteText(value));
    case QJsonValue::Array:
        return kinds & JsonList;
    case QJsonValue::Object:
        return kinds & JsonMap;
    // An absent member passes under every mask, so this check never demands that a member exist.
    case QJsonValue::Undefined:
        return true;
    }
    return false;
}

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

// Joins the names with commas and a final "or": JsonText, JsonNumber and JsonMap together give
// "text, a number or an object". JsonNumber and JsonReal share one name, and null adds none.
QString expected(unsigned kinds)
{
    QStringList names;
    if (kinds & JsonText)
        names << QStringLiteral("text");
    if (kinds & (JsonNumber | JsonReal))
        names << QStringLiteral("a number");
    if (kinds & JsonBool)
        names << QStringLiteral("true or false");
    if (kinds & JsonList)
        names << QStringLiteral("a list");
    if (kinds & JsonMap)
        names << QStringLiteral("an object");
    if (names.isEmpty())
        return QStringLiteral("nothing");
    if (names.size() == 1)
        return names.first();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

JsonKinds::JsonKinds(std::initializer_list<JsonMemberKinds> members, unsigned otherMembers)
    : m_otherMembers(otherMembers)
{
    // Keys are taken as Latin-1, one character per byte.
    for (const JsonMemberKinds &member : members)
        m_members.emplace_back(QString::fromLatin1(member.key), member.kinds);
}

JsonKinds JsonKinds::ofExample(const QJsonObject &example, unsigned otherMembers)
{
    JsonKinds kinds({}, otherMembers);
    for (auto it = example.begin(); it != example.end(); ++it) {
        unsigned kind = JsonAnyKind;
        switch (it.value().type()) {
        case QJsonValue::Null:
            kind = JsonNull;
            break;
        case QJsonValue::Bool:
            kind = JsonBool;
            break;
        case QJsonValue::Double:
            // JsonNumber, not JsonReal: a number in the example does not admit the text "NaN" in
            // its place.
            kind = JsonNumber;
            break;
        case QJsonValue::String:
            kind = JsonText;
            break;
        case QJsonValue::Array:
            kind = JsonList;
            break;
        case QJsonValue::Object:
            kind = JsonMap;
            break;
        case QJsonValue::Undefined:
            break;
        }
        kinds.m_members.emplace_back(it.key(), kind);
    }
    return kinds;
}

bool JsonKinds::allows(const QJsonValue &value, unsigned kinds)
{
    return allowed(value, kinds);
}

unsigned JsonKinds::kindsOf(const QString &key) const
{
    // The first entry of a name decides; a later one with the same key is not reached.
    for (const auto &[name, kinds] : m_members) {
        if (key == name)
            return kinds;
    }
    return m_otherMembers;
}

QString JsonKinds::mismatch(const QJsonObject &object) const
{
    // With no named members and everything allowed, no value can fail, so the walk is skipped.
    if (m_members.empty() && m_otherMembers == JsonAnyKind)
        return QString();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const unsigned kinds = kindsOf(it.key());
        if (allowed(it.value(), kinds))
            continue;
        // The three texts go in by one arg call, so a key that itself holds "%2" is shown as it is
        // and not filled in.
        return QStringLiteral("the value of \"%1\" is %2 where %3 belongs")
            .arg(it.key(), kindName(it.value()), expected(kinds));
    }
    return QString();
}

} // namespace vl
