#include "project/TuneDocument.h"

#include "project/JsonReading.h"
#include "project/ProjectPaths.h"

#include "base/JsonValue.h"
#include "tune/EarlierValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vl::project {
namespace {

using json::JsonValue;

const char kKind[] = "tune file";

JsonValue fieldToJson(const tune::TuneValue &value)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("name"), value.name);
    if (value.units)
        object.insert(QStringLiteral("units"), *value.units);
    object.insert(QStringLiteral("digits"), value.digits);
    if (value.scalarValue)
        object.insert(QStringLiteral("scalarValue"), JsonValue::fromDouble(*value.scalarValue));
    if (value.arrayValues) {
        JsonValue values = JsonValue::makeArray();
        for (double element : *value.arrayValues)
            values.append(JsonValue::fromDouble(element));
        object.insert(QStringLiteral("arrayValues"), std::move(values));
    }
    if (value.rows)
        object.insert(QStringLiteral("rows"), *value.rows);
    if (value.cols)
        object.insert(QStringLiteral("cols"), *value.cols);
    if (value.stringValue)
        object.insert(QStringLiteral("stringValue"), *value.stringValue);
    if (value.enumValue)
        object.insert(QStringLiteral("enumValue"), *value.enumValue);
    if (value.bitsRawValue)
        object.insert(QStringLiteral("bitsRawValue"), *value.bitsRawValue);
    return object;
}

// The whole 32-bit value of a JSON number; 0 when it has none.
std::optional<int> optionalWholeNumber(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isDouble())
        return std::nullopt;
    return readJsonInt(object, key, 0);
}

tune::TuneValue fieldFromJson(const QJsonObject &object)
{
    tune::TuneValue value;
    value.name = readJsonString(object, "name", QString());
    value.units = readJsonOptionalString(object, "units");
    value.digits = readJsonInt(object, "digits", 0);
    const QJsonValue scalar = object.value(QLatin1StringView("scalarValue"));
    if (!scalar.isUndefined() && !scalar.isNull())
        value.scalarValue = readJsonNumber(scalar, 0);
    const QJsonValue array = object.value(QLatin1StringView("arrayValues"));
    if (array.isArray()) {
        QList<double> elements;
        const QJsonArray items = array.toArray();
        elements.reserve(items.size());
        for (const QJsonValue &item : items)
            elements.append(readJsonNumber(item, 0));
        value.arrayValues = std::move(elements);
    }
    value.rows = optionalWholeNumber(object, "rows");
    value.cols = optionalWholeNumber(object, "cols");
    value.bitsRawValue = optionalWholeNumber(object, "bitsRawValue");
    value.stringValue = readJsonOptionalString(object, "stringValue");
    value.enumValue = readJsonOptionalString(object, "enumValue");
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

// What a record was taken under; none when the entry is not an object.
std::optional<tune::TakenUnder> takenUnderFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    tune::TakenUnder under;
    under.signature = readJsonString(object, "signature", QString());
    under.layout = readJsonString(object, "layout", QString());
    const QJsonObject flags = object.value(QLatin1StringView("flagOverrides")).toObject();
    for (auto it = flags.begin(); it != flags.end(); ++it)
        under.flagOverrides.insertOrAssign(it.key(), it.value().toBool());
    const QJsonObject groups = object.value(QLatin1StringView("settingGroupSelections")).toObject();
    for (auto it = groups.begin(); it != groups.end(); ++it)
        under.settingGroupSelections.insertOrAssign(it.key(), it.value().toString());
    return under;
}

} // namespace

QByteArray tuneToJson(const tune::Tune &tune)
{
    JsonValue fields = JsonValue::makeObject();
    for (const auto &[key, value] : tune.fields)
        fields.insert(key, fieldToJson(value));
    JsonValue root = JsonValue::makeObject();
    root.insert(QStringLiteral("fields"), std::move(fields));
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
    return json::toJson(root);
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

} // namespace

tune::Tune tuneFromJson(const QByteArray &text, int *valueForm, QList<int> *unreadPages, QString *ecuRecordProblem)
{
    const QJsonObject root = parseJsonObject(text, kKind);
    if (valueForm)
        *valueForm = valueFormOf(root);
    tune::Tune tune;
    const QJsonObject fields = readJsonObject(root, "fields");
    tune.fields.reserve(fields.size());
    for (auto it = fields.begin(); it != fields.end(); ++it)
        tune.fields.insertOrAssign(it.key(), fieldFromJson(it.value().toObject()));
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
        if (tune.ecuPages)
            tune.ecuPagesUnder = takenUnderFromJson(root.value(QLatin1StringView("ecuPagesUnder")));
    } else if (!ecuPages.isUndefined()) {
        problem = QStringLiteral("it is not an object of pages");
    }
    if (ecuRecordProblem)
        *ecuRecordProblem = problem;
    tune.storedUnder = takenUnderFromJson(root.value(QLatin1StringView("storedUnder")));
    // Entries that do not read as one are left out: the value then reads as
    // the document holds it.
    for (const QJsonValue &item : root.value(QLatin1StringView("heldAtOpen")).toArray()) {
        const QJsonObject object = item.toObject();
        const QJsonValue field = object.value(QLatin1StringView("field"));
        const QJsonValue index = object.value(QLatin1StringView("index"));
        const QJsonValue fileValue = object.value(QLatin1StringView("fileValue"));
        const QJsonValue heldValue = object.value(QLatin1StringView("heldValue"));
        if (!field.isString() || !index.isDouble() || !fileValue.isDouble() || !heldValue.isDouble()
            || index.toDouble() < 0 || index.toDouble() > 1e6)
            continue;
        tune.heldAtOpen.append({field.toString(), qint32(index.toDouble()), fileValue.toDouble(), heldValue.toDouble()});
    }
    return tune;
}

tune::Tune loadTuneFile(const QString &path, int *valueForm, QList<int> *unreadPages, QString *ecuRecordProblem)
{
    return tuneFromJson(readJsonFile(path, kKind), valueForm, unreadPages, ecuRecordProblem);
}

QByteArray saveTuneFile(const QString &path, const tune::Tune &tune)
{
    refuseSymbolicLink(path, QStringLiteral("Cannot write ") + QLatin1StringView(kKind));
    QByteArray text = tuneToJson(tune);
    writeJsonFile(path, text, kKind);
    return text;
}

} // namespace vl::project
