#include "project/TuneDocument.h"

#include "project/ChoiceRecord.h"
#include "project/JsonReading.h"
#include "project/KeptTuneText.h"
#include "project/ProjectPaths.h"

#include "base/JsonKinds.h"
#include "base/EscapedText.h"
#include "base/JsonValue.h"
#include "tune/EarlierValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace vl::project {
namespace {

using json::JsonValue;

const char kKind[] = "tune file";

// The bounds of the members that say what the values were read under and
// which numbers an open held: far above what any definition has, far below
// what would cost an open its time or a note its length.
constexpr qsizetype kMostOptionEntries = 4096; // flags, or setting groups, of one record
constexpr qsizetype kMostHeldEntries = 65536;
constexpr qsizetype kMostTextLength = 4096; // a signature or a layout's fingerprint
constexpr qsizetype kNamesTold = 8;

// The members of a field entry, in the order written, but for its list of
// numbers, which is written before the member at `listAt` (after the
// scalar) where the value has one.
struct FieldMembers {
    json::PlainMember members[9];
    qsizetype count = 0;
    qsizetype listAt = 0;
};

FieldMembers fieldMembers(const tune::TuneValue &value)
{
    using json::PlainMember;
    FieldMembers made;
    PlainMember *members = made.members;
    qsizetype &count = made.count;
    members[count++] = PlainMember::ofText(u"name", value.name);
    if (value.units)
        members[count++] = PlainMember::ofText(u"units", *value.units);
    members[count++] = PlainMember::ofWhole(u"digits", value.digits);
    if (value.scalarValue)
        members[count++] = PlainMember::ofReal(u"scalarValue", *value.scalarValue);
    made.listAt = count;
    if (value.rows)
        members[count++] = PlainMember::ofWhole(u"rows", *value.rows);
    if (value.cols)
        members[count++] = PlainMember::ofWhole(u"cols", *value.cols);
    if (value.stringValue)
        members[count++] = PlainMember::ofText(u"stringValue", *value.stringValue);
    if (value.enumValue)
        members[count++] = PlainMember::ofText(u"enumValue", *value.enumValue);
    if (value.bitsRawValue)
        members[count++] = PlainMember::ofWhole(u"bitsRawValue", *value.bitsRawValue);
    return made;
}

// A field entry as the next member of the open object, each member written
// as it is made.
void writeField(json::JsonStreamWriter &writer, const QString &key, const tune::TuneValue &value)
{
    const FieldMembers made = fieldMembers(value);
    // An entry without a list of numbers is one object of plain members,
    // made in one piece.
    if (!value.arrayValues) {
        writer.plainObjectMember(key, made.members, made.count);
        return;
    }
    writer.beginMember(key);
    writer.beginObject();
    for (qsizetype i = 0; i <= made.count; ++i) {
        if (i == made.listAt)
            writer.realsMember(u"arrayValues", value.arrayValues->constData(), value.arrayValues->size());
        if (i == made.count)
            break;
        const json::PlainMember &member = made.members[i];
        switch (member.kind) {
        case json::PlainMember::Kind::Text:
            writer.textMember(member.key, member.text);
            break;
        case json::PlainMember::Kind::Whole:
            writer.wholeMember(member.key, member.whole);
            break;
        case json::PlainMember::Kind::Real:
            writer.realMember(member.key, member.real);
            break;
        }
    }
    writer.endObject();
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Past the string whose opening quote is at `at`; -1 where it does not end.
qsizetype pastString(QByteArrayView text, qsizetype at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return -1;
}

// The texts of a line a save wrote, one after the other: each body between
// its quotes.
class TextsOfLine
{
public:
    explicit TextsOfLine(QByteArrayView line) : m_line(line) {}
    // The next text's body; none where no text follows.
    std::optional<QByteArrayView> next()
    {
        const qsizetype open = m_line.indexOf('"', m_at);
        const qsizetype end = open < 0 ? -1 : pastString(m_line, open);
        if (end < 0)
            return std::nullopt;
        m_at = end;
        return m_line.sliced(open + 1, end - open - 2);
    }
    bool nextIs(QStringView text)
    {
        const std::optional<QByteArrayView> body = next();
        return body && json::escapesTo(text, *body);
    }
    // Whether the value after the last text is the whole number.
    bool wholeIs(qint64 number)
    {
        qsizetype at = m_at;
        while (at < m_line.size() && (m_line[at] == ':' || isSpace(m_line[at])))
            ++at;
        char digits[24];
        const QByteArrayView text(digits, std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
        const qsizetype end = at + text.size();
        if (!m_line.sliced(at).startsWith(text) || (end < m_line.size() && m_line[end] >= '0' && m_line[end] <= '9'))
            return false;
        m_at = end;
        return true;
    }
    bool passed(qsizetype count)
    {
        for (; count > 0; --count) {
            if (!next())
                return false;
        }
        return true;
    }

private:
    QByteArrayView m_line;
    qsizetype m_at = 0;
};

bool isFinite(double number)
{
    return std::isfinite(number);
}

// Whether `line`, which a save wrote of a field entry whose numbers but
// for its whole ones and members were those of `value` (WrittenField
// alike, its list of numbers alike), is what a save writes now of `key`
// and `value`. All but its texts and whole numbers are written from those
// numbers and members alone, so each text and whole number is compared,
// in the order written: the field's name, and each member's name and
// value; a number JSON cannot hold is a text too, the same one.
bool lineWrittenOf(QByteArrayView line, const QString &key, const tune::TuneValue &value)
{
    TextsOfLine texts(line);
    if (!texts.nextIs(key))
        return false;
    const FieldMembers made = fieldMembers(value);
    for (qsizetype i = 0; i <= made.count; ++i) {
        if (i == made.listAt && value.arrayValues) {
            const QList<double> &list = *value.arrayValues;
            if (!texts.nextIs(u"arrayValues")
                || !texts.passed(qsizetype(list.size() - std::count_if(list.cbegin(), list.cend(), isFinite))))
                return false;
        }
        if (i == made.count)
            break;
        const json::PlainMember &member = made.members[i];
        if (!texts.nextIs(member.key))
            return false;
        if (member.kind == json::PlainMember::Kind::Text && !texts.nextIs(member.text))
            return false;
        if (member.kind == json::PlainMember::Kind::Whole && !texts.wholeIs(member.whole))
            return false;
        if (member.kind == json::PlainMember::Kind::Real && !std::isfinite(member.real) && !texts.passed(1))
            return false;
    }
    return !texts.next();
}

// The whole 32-bit value of a JSON number; none when it has none.
std::optional<int> optionalWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return readJsonInt(value, 0);
}

bool isRealNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return true;
    const QString text = value.toString();
    return value.isString()
           && (text == QLatin1StringView("NaN") || text == QLatin1StringView("Infinity")
               || text == QLatin1StringView("-Infinity"));
}

// An array's elements; an element that is no number reads as 0 and
// clears `asWritten`.
QList<double> arrayFromJson(const QJsonArray &items, bool &asWritten)
{
    QList<double> elements;
    elements.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!isRealNumber(item))
            asWritten = false;
        elements.append(readJsonNumber(item, 0));
    }
    return elements;
}

// A field entry, its members read in one pass over them. `asWritten` is
// cleared where a member holds another kind than the program writes there:
// it reads as 0 or as nothing, and is told. Members the program does not
// write are left.
tune::TuneValue fieldFromJson(const QJsonObject &object, bool &asWritten)
{
    tune::TuneValue value;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue member = it.value();
        const auto holds = [&](unsigned kinds) {
            if (!JsonKinds::allows(member, kinds))
                asWritten = false;
        };
        const auto text = [&] {
            holds(JsonText);
            return member.isString() ? std::optional<QString>(member.toString()) : std::nullopt;
        };
        const auto wholeNumber = [&] {
            holds(JsonNumber);
            return optionalWholeNumber(member);
        };
        if (key == QLatin1StringView("name")) {
            value.name = text().value_or(QString());
        } else if (key == QLatin1StringView("units")) {
            value.units = text();
        } else if (key == QLatin1StringView("digits")) {
            holds(JsonNumber);
            value.digits = readJsonInt(member, 0);
        } else if (key == QLatin1StringView("scalarValue")) {
            holds(JsonReal | JsonNull);
            if (!member.isNull())
                value.scalarValue = readJsonNumber(member, 0);
        } else if (key == QLatin1StringView("arrayValues")) {
            holds(JsonList);
            if (member.isArray())
                value.arrayValues = arrayFromJson(member.toArray(), asWritten);
        } else if (key == QLatin1StringView("rows")) {
            value.rows = wholeNumber();
        } else if (key == QLatin1StringView("cols")) {
            value.cols = wholeNumber();
        } else if (key == QLatin1StringView("bitsRawValue")) {
            value.bitsRawValue = wholeNumber();
        } else if (key == QLatin1StringView("stringValue")) {
            value.stringValue = text();
        } else if (key == QLatin1StringView("enumValue")) {
            value.enumValue = text();
        }
    }
    return value;
}

// Each page's bytes, read strictly: an entry that is not base64 text is
// left out and its page number noted in `unread`.
tune::PageImages pagesFromJson(const QJsonObject &object, QList<int> *unread)
{
    tune::PageImages pages;
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        const int number = it.key().toInt(&ok, 10);
        if (!ok)
            throw std::runtime_error("Failed to parse tune file: non-numeric page key");
        const QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
            it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!it.value().isString() || !bytes) {
            if (unread)
                unread->append(number);
            continue;
        }
        pages.insert(number, *bytes);
    }
    return pages;
}

JsonValue takenUnderToJson(const tune::TakenUnder &under)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("signature"), under.signature);
    object.insert(QStringLiteral("layout"), under.layout);
    JsonValue flags = JsonValue::makeObject();
    for (const auto &[name, on] : under.flagOverrides)
        flags.insert(name, on);
    JsonValue groups = JsonValue::makeObject();
    for (const auto &[name, option] : under.settingGroupSelections)
        groups.insert(name, option);
    object.insert(QStringLiteral("flagOverrides"), std::move(flags));
    object.insert(QStringLiteral("settingGroupSelections"), std::move(groups));
    return object;
}

// A name of the document as a note shows it: cut to a length a sentence
// can carry.
QString shownName(const QString &name)
{
    constexpr qsizetype kShown = 64;
    return name.size() > kShown ? name.left(kShown) + QStringLiteral("…") : name;
}

// "a, b, c" of at most kNamesTold names, then "and N more" of `total`.
QString namesText(const QStringList &names, qsizetype total)
{
    QStringList shown;
    for (qsizetype i = 0; i < std::min(names.size(), kNamesTold); ++i)
        shown.append(shownName(names.at(i)));
    QString text = shown.join(QStringLiteral(", "));
    if (total > shown.size())
        text += QStringLiteral(" and %1 more").arg(total - shown.size());
    return text;
}

// The choices of one kind (flags or setting groups) of a record's options:
// an object of at most kMostOptionEntries names, each of a bounded length,
// each value of the kind given; why not, for the note, where it is not.
template <typename Value>
QString optionEntriesFromJson(const QJsonObject &object, const char *key, const char *kindText,
                              const std::function<std::optional<Value>(const QJsonValue &)> &valueOf,
                              ini::OrderedMap<QString, Value> &into)
{
    const QJsonValue member = object.value(QLatin1StringView(key));
    if (member.isUndefined())
        return {};
    if (!member.isObject())
        return QStringLiteral("its %1 are not an object").arg(QLatin1StringView(key));
    const QJsonObject entries = member.toObject();
    if (entries.size() > kMostOptionEntries)
        return QStringLiteral("it names %1 %2, more than the %3 a tune file may hold")
            .arg(entries.size())
            .arg(QLatin1StringView(kindText))
            .arg(kMostOptionEntries);
    QStringList wrong;
    qsizetype wrongCount = 0;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const std::optional<Value> value = valueOf(it.value());
        if (!value || it.key().size() > kMostNameLength) {
            if (wrong.size() < kNamesTold)
                wrong.append(it.key());
            ++wrongCount;
            continue;
        }
        into.insertOrAssign(it.key(), *value);
    }
    if (wrongCount > 0)
        return QStringLiteral("the %1 %2 of it %3 not %4")
            .arg(QLatin1StringView(kindText), namesText(wrong, wrongCount),
                 wrongCount > 1 ? QStringLiteral("are") : QStringLiteral("is"),
                 QLatin1StringView(std::strcmp(kindText, "flags") == 0 ? "true or false" : "an option's name"));
    return {};
}

// What a record was taken under; none when the entry is absent or does not
// read whole, and then why in `problem`: a member of another kind, or past
// its bound, leaves the whole record unread, never read in part.
std::optional<tune::TakenUnder> takenUnderFromJson(const QJsonValue &value, QString *problem)
{
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject()) {
        *problem = QStringLiteral("it is not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    tune::TakenUnder under;
    for (const char *key : {"signature", "layout"}) {
        const QJsonValue text = object.value(QLatin1StringView(key));
        if (!text.isUndefined() && (!text.isString() || text.toString().size() > kMostTextLength)) {
            *problem = QStringLiteral("its %1 is not a text of at most %2 characters")
                           .arg(QLatin1StringView(key))
                           .arg(kMostTextLength);
            return std::nullopt;
        }
    }
    under.signature = readJsonString(object, "signature", QString());
    under.layout = readJsonString(object, "layout", QString());
    *problem = optionEntriesFromJson<bool>(
        object, "flagOverrides", "flags",
        [](const QJsonValue &on) { return on.isBool() ? std::optional<bool>(on.toBool()) : std::nullopt; },
        under.flagOverrides);
    if (problem->isEmpty())
        *problem = optionEntriesFromJson<QString>(
            object, "settingGroupSelections", "setting groups",
            [](const QJsonValue &option) {
                return option.isString() && option.toString().size() <= kMostNameLength
                           ? std::optional<QString>(option.toString())
                           : std::nullopt;
            },
            under.settingGroupSelections);
    if (!problem->isEmpty())
        return std::nullopt;
    return under;
}

// The numbers held at open, at most kMostHeldEntries of them; an entry that
// is not a field's name, an element's index and two numbers is left out.
// What was left out goes to `problems`.
QList<tune::HeldAtOpen> heldFromJson(const QJsonValue &member, QStringList &problems)
{
    QList<tune::HeldAtOpen> held;
    if (member.isUndefined())
        return held;
    if (!member.isArray()) {
        problems.append(QStringLiteral("heldAtOpen is not a list; it was not read"));
        return held;
    }
    const QJsonArray items = member.toArray();
    const qsizetype count = std::min<qsizetype>(items.size(), kMostHeldEntries);
    qsizetype wrong = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject object = items.at(i).toObject();
        const QJsonValue field = object.value(QLatin1StringView("field"));
        const QJsonValue index = object.value(QLatin1StringView("index"));
        const QJsonValue fileValue = object.value(QLatin1StringView("fileValue"));
        const QJsonValue heldValue = object.value(QLatin1StringView("heldValue"));
        const double at = index.toDouble(-1);
        if (!items.at(i).isObject() || !field.isString() || field.toString().size() > kMostNameLength
            || !index.isDouble() || !fileValue.isDouble() || !heldValue.isDouble() || at < 0 || at > 1e6
            || std::trunc(at) != at) {
            ++wrong;
            continue;
        }
        held.append({field.toString(), qint32(at), fileValue.toDouble(), heldValue.toDouble()});
    }
    if (wrong > 0)
        problems.append(QStringLiteral("%1 heldAtOpen %2 not a field's name, an element's index and two numbers; "
                                       "%3 left out")
                            .arg(wrong)
                            .arg(wrong > 1 ? QStringLiteral("entries are") : QStringLiteral("entry is"),
                                 wrong > 1 ? QStringLiteral("they were") : QStringLiteral("it was")));
    if (items.size() > kMostHeldEntries)
        problems.append(QStringLiteral("heldAtOpen holds %1 entries, more than the %2 a tune file may hold; those "
                                       "past them were left out")
                            .arg(items.size())
                            .arg(kMostHeldEntries));
    return held;
}

std::optional<double> numberFromJson(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value == QJsonValue(QStringLiteral("NaN")))
        return std::numeric_limits<double>::quiet_NaN();
    if (value == QJsonValue(QStringLiteral("Infinity")))
        return std::numeric_limits<double>::infinity();
    if (value == QJsonValue(QStringLiteral("-Infinity")))
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

std::optional<qint32> indexFromText(const QString &text)
{
    bool ok = false;
    const qint64 index = text.toLongLong(&ok);
    return ok && index >= 0 && index < kMaxChosenElements ? std::optional<qint32>(qint32(index)) : std::nullopt;
}

// An entry that is not of the form written is left out and told; these
// only tell more of a choice, and a missing one ends none. Read after the
// record: a mark of an element it does not choose names nothing.
void readSentAndChosenFrom(const QJsonObject &root, tune::Tune &tune, QStringList &problems)
{
    qsizetype wrong = 0;
    const QJsonValue sent = root.value(QLatin1StringView("sentNotBurned"));
    if (sent.isObject()) {
        const QJsonObject entries = sent.toObject();
        qsizetype seen = 0;
        for (auto it = entries.begin(); it != entries.end() && seen < kMaxChosenFields; ++it, ++seen) {
            const QJsonArray list = it.value().toArray();
            if (!it.value().isArray() || list.size() > kMaxChosenElements || it.key().size() > kMostNameLength) {
                ++wrong;
                continue;
            }
            QSet<qint32> indexes;
            for (const QJsonValue &item : list) {
                const double at = item.toDouble(-1);
                if (!item.isDouble() || at < 0 || at >= double(kMaxChosenElements) || std::trunc(at) != at) {
                    ++wrong;
                    continue;
                }
                indexes.insert(qint32(at));
            }
            if (indexes.size() == 1 && indexes.contains(0))
                tune.chosen.putSent(it.key(), firstElementOnly());
            else if (!indexes.isEmpty())
                tune.chosen.putSent(it.key(), indexes);
        }
        wrong += entries.size() - seen;
    } else if (!sent.isUndefined()) {
        ++wrong;
    }
    const QJsonValue from = root.value(QLatin1StringView("chosenFrom"));
    if (from.isObject()) {
        SameNumbers same;
        const QJsonObject entries = from.toObject();
        qsizetype seen = 0;
        for (auto it = entries.begin(); it != entries.end() && seen < kMaxChosenFields; ++it, ++seen) {
            const QJsonObject numbers = it.value().toObject();
            if (!it.value().isObject() || numbers.size() > kMaxChosenElements || it.key().size() > kMostNameLength) {
                ++wrong;
                continue;
            }
            QHash<qint32, double> held;
            for (auto number = numbers.begin(); number != numbers.end(); ++number) {
                const std::optional<qint32> index = indexFromText(number.key());
                const std::optional<double> value = numberFromJson(number.value());
                if (!index || !value) {
                    ++wrong;
                    continue;
                }
                held.insert(*index, *value);
            }
            if (!held.isEmpty())
                tune.chosen.putFrom(it.key(), same.shared(std::move(held)));
        }
        wrong += entries.size() - seen;
    } else if (!from.isUndefined()) {
        ++wrong;
    }
    if (wrong > 0)
        problems.append(QStringLiteral("%1 %2 of sentNotBurned or chosenFrom that %3 not of the form this program "
                                       "writes; left out")
                            .arg(wrong)
                            .arg(wrong > 1 ? QStringLiteral("entries") : QStringLiteral("entry"),
                                 wrong > 1 ? QStringLiteral("are") : QStringLiteral("is")));
}

} // namespace

// The fields are written one at a time as they are made, the rest of the
// document after them: the same text as one tree of the whole, without
// holding that tree.
namespace {

quint8 membersOf(const tune::TuneValue &value)
{
    // Every member of the value is held in WrittenField or read from its
    // line (lineWrittenOf): one added to it is added here too.
    static_assert(sizeof(tune::TuneValue) == 200, "a member of TuneValue is neither held nor read");
    using M = WrittenField::Member;
    return quint8((value.units ? M::Units : 0) | (value.scalarValue ? M::Scalar : 0)
                  | (value.arrayValues ? M::Array : 0) | (value.rows ? M::Rows : 0) | (value.cols ? M::Cols : 0)
                  | (value.stringValue ? M::Text : 0) | (value.enumValue ? M::Option : 0)
                  | (value.bitsRawValue ? M::BitsRaw : 0));
}

// The members of the plain entries, of a scalar and of raw bits.
constexpr quint8 kScalarMembers = WrittenField::Units | WrittenField::Scalar;
constexpr quint8 kBitsMembers = WrittenField::Units | WrittenField::BitsRaw | WrittenField::Option;

bool plainMembers(quint8 members)
{
    return (members & ~kScalarMembers) == 0
           || ((members & ~kBitsMembers) == 0 && (members & WrittenField::BitsRaw) != 0);
}

// 1 + the place of a text among those kept; 0 for none, and none where
// there is no room for it.
std::optional<quint16> keptPlace(const std::optional<QString> &text, KeptTexts &texts)
{
    if (!text)
        return quint16(0);
    const std::optional<quint16> place = texts.placeOf(*text);
    return place ? std::optional<quint16>(quint16(*place + 1)) : std::nullopt;
}

bool keptTextIs(quint16 place, const std::optional<QString> &text, const KeptTexts &texts)
{
    return text ? place != 0 && texts.at(quint16(place - 1)) == *text : place == 0;
}

WrittenField writtenField(const QString &key, const tune::TuneValue &value, KeptTexts &texts)
{
    WrittenField held;
    held.numbers = std::bit_cast<quint64>(value.scalarValue.value_or(0));
    held.digits = value.digits;
    held.members = membersOf(value);
    if (plainMembers(held.members) && value.name == key) {
        const std::optional<quint16> units = keptPlace(value.units, texts);
        const std::optional<quint16> option = keptPlace(value.enumValue, texts);
        held.plain = units && option;
        if (held.plain) {
            held.field = key;
            held.units = *units;
            if (value.bitsRawValue)
                held.numbers = quint32(*value.bitsRawValue) | quint64(*option) << 32;
        }
    }
    return held;
}

// Whether two texts are the same: the same characters in place (a text
// held by two is never changed in place), or equal.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size() && a.isSharedWith(b)) || a == b;
}

// Whether the line kept of the entry at `place` is what a save writes now
// of `key` and `value`: a plain entry's known from its field's name held,
// any other's numbers alike and its line read whole.
bool keptLineHolds(const KeptTuneText &kept, qsizetype place, QByteArrayView line, const QString &key,
                   const tune::TuneValue &value)
{
    const WrittenField &held = kept.fields.values[size_t(place)];
    if (held.members != membersOf(value) || held.digits != value.digits)
        return false;
    if (held.plain) {
        const bool numbersAlike =
            value.bitsRawValue ? quint32(held.numbers) == quint32(*value.bitsRawValue)
                                     && keptTextIs(quint16(held.numbers >> 32), value.enumValue, kept.fieldTexts)
                               : held.numbers == std::bit_cast<quint64>(value.scalarValue.value_or(0));
        return numbersAlike && sameText(held.field, key) && value.name == key
               && keptTextIs(held.units, value.units, kept.fieldTexts);
    }
    if (held.numbers != std::bit_cast<quint64>(value.scalarValue.value_or(0)))
        return false;
    if (value.arrayValues) {
        const auto list = kept.fieldLists.constFind(place);
        if (list == kept.fieldLists.cend() || !writtenAlike(*list, *value.arrayValues))
            return false;
    }
    return lineWrittenOf(line, key, value);
}

// The fields object, each entry whose line the last text holds as a save
// writes it now given its line from there.
void writeFields(json::JsonStreamWriter &writer, const tune::Tune &tune, KeptTuneText &kept)
{
    const size_t count = size_t(tune.fields.size());
    kept.fields.keepPlaces(count);
    LinesOfEntries<WrittenField> lines(writer, u"fields", true, kept.fields, qsizetype(count), kept.text);
    QHash<qsizetype, QList<double>> &lists = kept.fieldLists;
    qsizetype place = 0;
    for (const auto &entry : tune.fields) {
        const QString &key = entry.first;
        const tune::TuneValue &value = entry.second;
        if (lines.knownLine(place) && keptLineHolds(kept, place, lines.lastLine(place), key, value)) {
            lines.again(place++);
            continue;
        }
        if (value.arrayValues) {
            const auto list = lists.constFind(place);
            if (list == lists.cend() || !list->isSharedWith(*value.arrayValues))
                lists.insert(place, *value.arrayValues);
        } else {
            lists.remove(place);
        }
        lines.anew(place++, writtenField(key, value, kept.fieldTexts), [&] { writeField(writer, key, value); });
    }
    lines.finish();
    // The lists of places past the last.
    for (auto it = lists.begin(); it != lists.end();)
        it = it.key() >= qsizetype(count) ? lists.erase(it) : std::next(it);
}

QByteArray tuneText(const tune::Tune &tune, KeptTuneText &kept, bool keepFields,
                    const std::function<void(json::JsonStreamWriter &)> &writeRecord,
                    const std::function<void()> &fieldsWritten = {})
{
    QByteArray out;
    // About what a field and an entry of the record of choices take, so
    // that the text is not moved as it grows.
    out.reserve(qsizetype(tune.fields.size()) * 128 + tune.chosen.size() * 64 + 4096);
    json::JsonStreamWriter writer(out);
    writer.beginObject();
    if (keepFields) {
        writeFields(writer, tune, kept);
    } else {
        writer.beginMember(QStringLiteral("fields"));
        writer.beginObject();
        for (const auto &[key, value] : tune.fields)
            writeField(writer, key, value);
        writer.endObject();
    }
    if (fieldsWritten)
        fieldsWritten();
    JsonValue root = JsonValue::makeObject();
    root.insert(QStringLiteral("signature"), tune.signature);
    if (tune.firmwareInfo)
        root.insert(QStringLiteral("firmwareInfo"), *tune.firmwareInfo);
    root.insert(QStringLiteral("nPages"), tune.nPages);
    root.insert(QStringLiteral("lastSaved"), tune.lastSaved);
    root.insert(QStringLiteral("writeTimestamp"), tune.writeTimestamp);
    root.insert(QStringLiteral("valueForm"), tune::kValueForm);
    if (tune.pages) {
        JsonValue pages = JsonValue::makeObject();
        for (auto it = tune.pages->begin(); it != tune.pages->end(); ++it)
            pages.insert(QString::number(it.key()), QString::fromLatin1(it.value().toBase64()));
        root.insert(QStringLiteral("pages"), std::move(pages));
    }
    if (tune.ecuPages) {
        JsonValue pages = JsonValue::makeObject();
        for (auto it = tune.ecuPages->begin(); it != tune.ecuPages->end(); ++it)
            pages.insert(QString::number(it.key()), QString::fromLatin1(it.value().toBase64()));
        root.insert(QStringLiteral("ecuPages"), std::move(pages));
        if (tune.ecuPagesUnder)
            root.insert(QStringLiteral("ecuPagesUnder"), takenUnderToJson(*tune.ecuPagesUnder));
    }
    if (tune.storedUnder)
        root.insert(QStringLiteral("storedUnder"), takenUnderToJson(*tune.storedUnder));
    if (!tune.heldAtOpen.isEmpty()) {
        JsonValue held = JsonValue::makeArray();
        for (const tune::HeldAtOpen &entry : tune.heldAtOpen) {
            JsonValue object = JsonValue::makeObject();
            object.insert(QStringLiteral("field"), entry.field);
            object.insert(QStringLiteral("index"), qint64(entry.index));
            object.insert(QStringLiteral("fileValue"), entry.fileValue);
            object.insert(QStringLiteral("heldValue"), entry.heldValue);
            held.append(std::move(object));
        }
        root.insert(QStringLiteral("heldAtOpen"), std::move(held));
    }
    for (const json::JsonMember &member : root.object())
        writer.member(member.key, member.value);
    writeRecord(writer);
    writer.endObject();
    return out;
}

} // namespace

std::optional<quint16> KeptTexts::placeOf(const QString &text)
{
    // Entries one after the other share their units most often.
    if (m_last >= 0 && m_texts.at(m_last) == text)
        return quint16(m_last);
    auto found = m_places.constFind(text);
    if (found == m_places.cend()) {
        if (m_texts.size() >= std::numeric_limits<quint16>::max())
            return std::nullopt;
        found = m_places.insert(text, quint16(m_texts.size()));
        m_texts.append(text);
    }
    m_last = *found;
    return *found;
}

quint64 KeptTuneText::freshId()
{
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

QByteArray tuneToJson(const tune::Tune &tune)
{
    KeptTuneText fresh;
    return tuneText(tune, fresh, false, [&](json::JsonStreamWriter &writer) { writeChoices(writer, tune); });
}

QByteArray tuneToJson(tune::Tune &tune, KeptTuneText *kept, const std::function<void()> &fieldsWritten)
{
    if (!kept) {
        KeptTuneText fresh;
        return tuneText(
            tune, fresh, false, [&](json::JsonStreamWriter &writer) { writeChoices(writer, std::as_const(tune)); },
            fieldsWritten);
    }
    try {
        const quint64 id = KeptTuneText::freshId();
        QByteArray text = tuneText(
            tune, *kept, kept->saves > 0,
            [&](json::JsonStreamWriter &writer) { writeChoices(writer, tune, kept->text, kept->id, id); },
            fieldsWritten);
        // The lines kept lie in this text from now on.
        kept->text = text;
        kept->id = id;
        ++kept->saves;
        return text;
    } catch (...) {
        // Lines kept of a text never finished lie nowhere.
        *kept = KeptTuneText();
        throw;
    }
}

namespace {

// The form the document marks: the earlier form without a marker, today's
// for today's marker, 0 for a marker that is there but not a form this
// version writes (0, -1, 2.5, "2", ...).
int valueFormOf(const QJsonObject &root)
{
    const QJsonValue marker = root.value(QLatin1StringView("valueForm"));
    if (marker.isUndefined())
        return tune::kValueForm - 1;
    return marker.isDouble() && marker.toDouble() == double(tune::kValueForm) ? tune::kValueForm : 0;
}

// What the reader found of the document's members but the record of
// choices, and what it tells of them.
struct TuneRead {
    tune::Tune tune;
    int valueForm = tune::kValueForm;
    QList<int> unreadPages;
    QString ecuRecordProblem;
    QStringList memberProblems;
};

// The document's members but the record of choices.
TuneRead tuneFromRoot(const QJsonObject &root)
{
    TuneRead read;
    tune::Tune &tune = read.tune;
    QList<int> *unreadPages = &read.unreadPages;
    read.valueForm = valueFormOf(root);
    const QJsonObject fields = readJsonObject(root, "fields");
    tune.fields.reserve(fields.size());
    QStringList oddFields;
    qsizetype oddCount = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QJsonValue entry = it.value();
        bool asWritten = entry.isObject();
        tune::TuneValue value = fieldFromJson(entry.toObject(), asWritten);
        const QString name = it.key();
        if (!asWritten) {
            if (oddFields.size() < kNamesTold)
                oddFields.append(name);
            ++oddCount;
        }
        tune.fields.insertOrAssign(name, std::move(value));
    }
    tune.signature = readJsonString(root, "signature", QString());
    tune.firmwareInfo = readJsonOptionalString(root, "firmwareInfo");
    tune.nPages = readJsonInt(root, "nPages", 0);
    tune.lastSaved = readJsonString(root, "lastSaved", tune.lastSaved);
    tune.writeTimestamp = readJsonString(root, "writeTimestamp", tune.writeTimestamp);
    const QJsonValue pages = root.value(QLatin1StringView("pages"));
    if (pages.isObject())
        tune.pages = pagesFromJson(pages.toObject(), unreadPages);
    // What the ECU was last seen to hold only narrows what a burn may
    // write: an entry that does not read drops the record, and the burn then
    // writes nothing the ECU holds otherwise.
    const QJsonValue ecuPages = root.value(QLatin1StringView("ecuPages"));
    QString problem;
    if (ecuPages.isObject()) {
        QList<int> unread;
        try {
            tune.ecuPages = pagesFromJson(ecuPages.toObject(), &unread);
        } catch (const std::runtime_error &) {
            tune.ecuPages.reset();
            problem = QStringLiteral("an entry of it names no page");
        }
        if (!unread.isEmpty()) {
            tune.ecuPages.reset();
            QStringList pages;
            for (const int number : unread)
                pages.append(QString::number(number));
            problem = QStringLiteral("the bytes of page %1 are not base64").arg(pages.join(QStringLiteral(", ")));
        }
        if (tune.ecuPages) {
            QString under;
            tune.ecuPagesUnder = takenUnderFromJson(root.value(QLatin1StringView("ecuPagesUnder")), &under);
            if (!under.isEmpty()) {
                // A record whose own account does not read says nothing of
                // the pages: it goes, and why is told in its own words.
                tune.ecuPages.reset();
                problem = QStringLiteral("what it was taken under (ecuPagesUnder) does not read: ") + under;
            }
        }
    } else if (!ecuPages.isUndefined()) {
        problem = QStringLiteral("it is not an object of pages");
    } else if (root.contains(QLatin1StringView("ecuPagesUnder"))) {
        // The account of a record is written only with the record: the
        // record itself was taken out of the file.
        problem = QStringLiteral("the file holds what it was taken under (ecuPagesUnder) but not the record itself "
                                 "(ecuPages)");
    }
    read.ecuRecordProblem = problem;
    QStringList &problems = read.memberProblems;
    if (oddCount > 0)
        problems.append(QStringLiteral("the %1 %2 members of another kind, which read as 0 or as nothing")
                            .arg(oddCount > 1 ? QStringLiteral("fields") : QStringLiteral("field"),
                                 namesText(oddFields, oddCount) + (oddCount > 1 ? QStringLiteral(" hold")
                                                                                : QStringLiteral(" holds"))));
    QString stored;
    tune.storedUnder = takenUnderFromJson(root.value(QLatin1StringView("storedUnder")), &stored);
    if (!stored.isEmpty())
        problems.append(QStringLiteral("storedUnder was not read (%1); the values read as the file holds them")
                            .arg(stored));
    // Entries that do not read as one are left out: the value then reads as
    // the document holds it.
    tune.heldAtOpen = heldFromJson(root.value(QLatin1StringView("heldAtOpen")), problems);
    return read;
}

tune::Tune tunePassedOn(TuneRead &&read, int *valueForm, QList<int> *unreadPages, QString *ecuRecordProblem,
                        QStringList *memberProblems)
{
    if (valueForm)
        *valueForm = read.valueForm;
    if (unreadPages)
        *unreadPages += read.unreadPages;
    if (ecuRecordProblem)
        *ecuRecordProblem = read.ecuRecordProblem;
    if (memberProblems)
        *memberProblems = read.memberProblems;
    return std::move(read.tune);
}

// The record of choices as this program writes it, at the end, its marks
// before it: the reader is given the rest, and the record and its marks
// are read on their own after it, their names those of the fields where
// they are; none where the text does not read so (nor the rest without
// error), and it is then read whole.
std::optional<TuneRead> tuneWithChosenAtEnd(QByteArray &text)
{
    const std::optional<ChosenAtEnd> place = chosenAtEnd(text);
    if (!place)
        return std::nullopt;
    const MarksAtEnd marks = marksAtEnd(text, *place);
    std::optional<QJsonObject> rest = parseJsonObjectEndingAt(text, marks.before, kKind);
    if (!rest || rest->contains(QLatin1StringView("chosen")) || rest->contains(QLatin1StringView("chosenComplete"))
        || rest->contains(QLatin1StringView("sentNotBurned")) || rest->contains(QLatin1StringView("chosenFrom")))
        return std::nullopt;
    std::optional<TuneRead> read;
    try {
        read = tuneFromRoot(*rest);
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
    rest.reset();
    if (!readChosenAtEnd(text, *place, read->tune) || !readMarksAtEnd(text, marks, read->tune))
        return std::nullopt;
    return read;
}

} // namespace

namespace {

qsizetype pastSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Past the value that begins at `at`, in a text the JSON reader read
// whole; -1 where it does not end.
qsizetype pastValue(QByteArrayView text, qsizetype at)
{
    if (at >= text.size())
        return -1;
    if (text[at] == '"')
        return pastString(text, at);
    if (text[at] != '{' && text[at] != '[') {
        while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']')
            ++at;
        return at;
    }
    qsizetype depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = pastString(text, at);
            if (at < 0)
                return -1;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return at + 1;
        ++at;
    }
    return -1;
}

// Where the entry of an object that begins at `at` (after the comma or
// brace before it) ends: past its value; -1 where it is not one.
qsizetype entryEnd(QByteArrayView text, qsizetype at)
{
    at = pastSpace(text, at);
    if (at >= text.size() || text[at] != '"')
        return -1;
    at = pastString(text, at);
    if (at < 0)
        return -1;
    at = pastSpace(text, at);
    if (at >= text.size() || text[at] != ':')
        return -1;
    return pastValue(text, pastSpace(text, at + 1));
}

// The first byte of the entry after the one that ends at `end`: past the
// comma between them; -1 where none follows.
qsizetype nextEntry(QByteArrayView text, qsizetype end)
{
    end = pastSpace(text, end);
    return end < text.size() && text[end] == ',' ? end + 1 : -1;
}

// The text the writer made from `from` on, without the comma before it
// (the first member of an object has none).
QByteArrayView madeSince(const QByteArray &made, qsizetype from)
{
    const QByteArrayView piece = QByteArrayView(made).sliced(from);
    return piece.startsWith(',') ? piece.sliced(1) : piece;
}

// Where each field's line lies in the text read, for the first save to
// copy: the text opens with the fields' object as a save writes it, and an
// entry whose text is exactly what a save writes of the field's name and
// value is kept with its place. Any other (another indent, an escape, a
// number of another form, members in another order) is not, and that
// save writes it anew. The fields are met in the order read, each at the
// entry after the last's; where the text's order is another (an entry of
// another name than the field's, weighed before its value), the lines
// from there on are written anew. What is kept takes a slot for every
// field, so it is kept only where the lines kept are at least half of the
// fields; a text of fewer counts as one not read as a save writes it,
// whose first save keeps no field lines (as a new tune's). True where
// lines are kept.
bool keepFieldLinesRead(QByteArrayView text, const tune::Tune &tune, KeptTuneText &kept)
{
    QByteArray made;
    json::JsonStreamWriter writer(made);
    writer.beginObject();
    writer.beginMember(u"fields");
    writer.beginObject();
    const qsizetype head = made.size();
    if (!text.startsWith(made))
        return false;
    const size_t count = size_t(tune.fields.size());
    qsizetype at = head;
    size_t place = 0;
    size_t lines = 0;
    for (const auto &[key, value] : tune.fields) {
        if (at < 0)
            break;
        made.truncate(head);
        writer.beginMember(key);
        // Another name here: the text's order is another from here on.
        if (!text.sliced(at).startsWith(madeSince(made, head)))
            break;
        made.truncate(head);
        writeField(writer, key, value);
        const QByteArrayView line = madeSince(made, head);
        if (text.sliced(at).startsWith(line)) {
            if (lines++ == 0)
                kept.fields.keepPlaces(count);
            kept.fields.values[place] = writtenField(key, value, kept.fieldTexts);
            if (value.arrayValues)
                kept.fieldLists.insert(qsizetype(place), *value.arrayValues);
            kept.fields.from[place] = at;
            kept.fields.size[place] = line.size();
            at = nextEntry(text, at + line.size());
        } else {
            // Written otherwise than a save writes it: passed over.
            const qsizetype end = entryEnd(text, at);
            at = end < 0 ? -1 : nextEntry(text, end);
        }
        ++place;
    }
    if (lines == 0 || lines * 2 < count) {
        kept.fields.forget();
        kept.fieldLists.clear();
        kept.fieldTexts = KeptTexts();
        return false;
    }
    // The first save keeps the lines of this text.
    kept.saves = 1;
    return true;
}

} // namespace

namespace {

// The tune of the text, which the reader may write a byte of for a moment
// (and gives back): it holds the text alone while it reads it.
tune::Tune tuneFromText(QByteArray &text, int *valueForm, QList<int> *unreadPages, QString *ecuRecordProblem,
                        QString *chosenProblem, QStringList *memberProblems, KeptTuneText *kept)
{
    if (std::optional<TuneRead> read = tuneWithChosenAtEnd(text)) {
        if (chosenProblem)
            chosenProblem->clear();
        if (kept) {
            *kept = KeptTuneText();
            kept->text = text;
            kept->id = KeptTuneText::freshId();
            read->tune.chosen.linesWritten(kept->id);
            // Where no line lies in the text, it is not held: the first
            // save writes every line anew as it would with it.
            if (!keepFieldLinesRead(kept->text, read->tune, *kept) && read->tune.chosen.isEmpty())
                kept->text = QByteArray();
        }
        return tunePassedOn(*std::move(read), valueForm, unreadPages, ecuRecordProblem, memberProblems);
    }
    const QJsonObject root = parseJsonObject(text, kKind);
    TuneRead read = tuneFromRoot(root);
    readChosen(root, read.tune, chosenProblem);
    readSentAndChosenFrom(root, read.tune, read.memberProblems);
    return tunePassedOn(std::move(read), valueForm, unreadPages, ecuRecordProblem, memberProblems);
}

} // namespace

tune::Tune tuneFromJson(QByteArray text, int *valueForm, QList<int> *unreadPages, QString *ecuRecordProblem,
                        QString *chosenProblem, QStringList *memberProblems, KeptTuneText *kept)
{
    return tuneFromText(text, valueForm, unreadPages, ecuRecordProblem, chosenProblem, memberProblems, kept);
}

tune::Tune loadTuneFile(const QString &path, int *valueForm, QList<int> *unreadPages, QString *ecuRecordProblem,
                        QString *chosenProblem, QStringList *memberProblems, DiskFingerprint *read,
                        KeptTuneText *kept)
{
    // Where the text read is kept for the first save, the fingerprint
    // shares it in place of a digest of it, and the save's look at the file
    // compares the file with it; else it is digested once read.
    const BytesRead keep = read && kept ? BytesRead::ByCaller : BytesRead::Digested;
    QByteArray text = readJsonFile(path, kKind, read, keep);
    const auto printed = qScopeGuard([&] {
        if (keep != BytesRead::ByCaller)
            return;
        if (kept->id != 0 && kept->text.isSharedWith(text))
            read->holdRead(text);
        else
            read->digestRead(text);
    });
    return tuneFromText(text, valueForm, unreadPages, ecuRecordProblem, chosenProblem, memberProblems, kept);
}

QByteArray saveTuneFile(const QString &path, const tune::Tune &tune)
{
    refuseSymbolicLink(path, QStringLiteral("Cannot write ") + QLatin1StringView(kKind));
    QByteArray text = tuneToJson(tune);
    writeJsonFile(path, text, kKind);
    return text;
}

} // namespace vl::project
