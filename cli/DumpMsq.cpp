// dump-msq: the parse of an MSQ tune file as JSON.

#include "DumpTune.h"

#include "DumpOutput.h"
#include "InputFiles.h"

#include "tune/MsqReader.h"

#include <exception>

namespace vl::cli {

using json::JsonValue;

namespace {

// Inserts the same members for every constant, whether it holds an array, a string or a number, so
// a reader can tell the kinds apart by IsArray and IsNumeric instead of by which members exist.
JsonValue msqConstantToJson(const tune::MsqConstant &constant)
{
    // Matches the number of inserts below. It only sizes the reservation, so adding a member calls
    // for raising it to keep the single allocation.
    constexpr std::size_t kRecordMembers = 12;
    JsonValue record = JsonValue::makeObject();
    record.object().reserve(kRecordMembers);
    record.insert(QStringLiteral("Name"), constant.name);
    record.insert(QStringLiteral("PageNumber"), constant.pageNumber);
    record.insert(QStringLiteral("IsPcVariable"), constant.isPcVariable);
    record.insert(QStringLiteral("Digits"), constant.digits);
    record.insert(QStringLiteral("Units"), constant.units);
    record.insert(QStringLiteral("Rows"), constant.rows);
    record.insert(QStringLiteral("Cols"), constant.cols);
    record.insert(QStringLiteral("IsArray"), constant.isArray);
    // Stays a default JsonValue when the constant has no array, which keeps that case distinct
    // from an array with no elements.
    JsonValue values;
    if (constant.arrayValues) {
        values = JsonValue::makeArray();
        values.array().reserve(std::size_t(constant.arrayValues->size()));
        for (const double value : *constant.arrayValues)
            values.append(JsonValue::fromDouble(value));
    }
    record.insert(QStringLiteral("ArrayValues"), std::move(values));
    record.insert(QStringLiteral("StringValue"), constant.stringValue);
    record.insert(QStringLiteral("NumericValue"), JsonValue::fromDouble(constant.numericValue));
    record.insert(QStringLiteral("IsNumeric"), constant.isNumeric);
    return record;
}

// One record at a time: a tune holds up to a few hundred thousand, whose
// JSON tree would take many times the memory of the tune itself.
void writeConstants(JsonFileStream &out, const QString &key,
                    const ini::OrderedMap<QString, tune::MsqConstant> &constants)
{
    json::JsonStreamWriter &json = out.json();
    json.beginMember(key);
    json.beginObject();
    for (const auto &[name, constant] : constants) {
        json.member(name, msqConstantToJson(constant));
        // Cheap to call after each record: the text moves to the file only once about a megabyte
        // has gathered, so memory stays near one chunk plus one record.
        out.flush();
    }
    json.endObject();
}

} // namespace

// Parses the whole tune before the output is opened, so a tune that cannot be read returns 2
// without touching the output path. The members then go out in the order of the calls, since the
// stream cannot go back to an earlier one.
int dumpMsq(const QStringList &args)
{
    if (!requireFile(args.at(0)))
        return 2;
    tune::MsqDocument msq;
    try {
        msq = tune::readMsqFile(args.at(0));
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    JsonFileStream out(args.at(1));
    json::JsonStreamWriter &json = out.json();
    // An exception in here returns without calling finish, so the half-written document is never
    // put in place.
    try {
        json.beginObject();
        json.member(QStringLiteral("Signature"), msq.signature);
        json.member(QStringLiteral("FileFormat"), msq.fileFormat);
        json.member(QStringLiteral("FirmwareInfo"), msq.firmwareInfo);
        json.member(QStringLiteral("PageCount"), msq.pageCount);
        json.member(QStringLiteral("Author"), msq.author);
        json.member(QStringLiteral("TuneComment"), msq.tuneComment);
        json.member(QStringLiteral("WriteDate"), msq.writeDate);
        writeConstants(out, QStringLiteral("Fields"), msq.fields);
        writeConstants(out, QStringLiteral("PcVariables"), msq.pcVariables);
        json.endObject();
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    // A failed open or write does not stop the calls above; it first shows here, as a message and
    // the return value 2.
    return out.finish();
}

} // namespace vl::cli
