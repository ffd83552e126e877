#pragma once

// The kinds of value each member of a JSON document the program reads may
// hold: an allow-list per key, and one for every member it does not name. A
// document with a member of another kind does not read (its reader sets it
// aside or refuses it, as for a document that does not parse), so that no
// value the program would not understand is read as a default and written
// over.

#include <QJsonObject>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace vl {

enum JsonKind : unsigned {
    JsonNull = 1u << 0,
    JsonBool = 1u << 1,
    JsonNumber = 1u << 2,
    JsonText = 1u << 3,
    JsonList = 1u << 4,
    JsonMap = 1u << 5,
    // A number, or one of the texts "NaN", "Infinity" and "-Infinity" that
    // the program's own writer puts for the numbers JSON cannot hold.
    JsonReal = 1u << 6,
    JsonAnyKind = ~0u,
};

struct JsonMemberKinds {
    const char *key;
    unsigned kinds;
};

class JsonKinds
{
public:
    // Every member may hold anything.
    JsonKinds() = default;
    JsonKinds(std::initializer_list<JsonMemberKinds> members, unsigned otherMembers = JsonAnyKind);
    // Each member of the example allows the kind it holds there (a number
    // any number); other members otherMembers.
    static JsonKinds ofExample(const QJsonObject &example, unsigned otherMembers = JsonAnyKind);

    // Empty when every member holds a kind its key allows; otherwise why
    // not, for the user ("the value of "DashboardLayout" is an object where
    // text belongs"), naming the first such member by key.
    QString mismatch(const QJsonObject &object) const;
    // Whether the value (undefined: a member that is not there) is of one
    // of the kinds: the rule mismatch applies to each member.
    static bool allows(const QJsonValue &value, unsigned kinds);

private:
    unsigned kindsOf(const QString &key) const;

    std::vector<std::pair<QString, unsigned>> m_members;
    unsigned m_otherMembers = JsonAnyKind;
};

} // namespace vl
