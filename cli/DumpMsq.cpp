// dump-msq: the parse of an MSQ tune file as JSON.

#include "DumpTune.h"

#include "DumpOutput.h"
#include "TuneImage.h"

#include <exception>

namespace vl::cli {

using json::JsonValue;

JsonValue msqConstantsToJson(const ini::OrderedMap<QString, tune::MsqConstant> &constants)
{
    // Members are reserved up front: a tune holds up to a few hundred
    // thousand records, and growing each one would double its memory.
    constexpr std::size_t kRecordMembers = 13;
    JsonValue object = JsonValue::makeObject();
    object.object().reserve(std::size_t(constants.size()));
    for (const auto &[key, constant] : constants) {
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
        JsonValue values;
        if (constant.arrayValues) {
            values = JsonValue::makeArray();
            for (const double value : *constant.arrayValues)
                values.append(JsonValue::fromDouble(value));
        }
        record.insert(QStringLiteral("ArrayValues"), std::move(values));
        record.insert(QStringLiteral("StringValue"), constant.stringValue);
        record.insert(QStringLiteral("NumericValue"), JsonValue::fromDouble(constant.numericValue));
        record.insert(QStringLiteral("IsNumeric"), constant.isNumeric);
        object.insert(key, std::move(record));
    }
    return object;
}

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
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("Signature"), msq.signature);
    document.insert(QStringLiteral("FileFormat"), msq.fileFormat);
    document.insert(QStringLiteral("FirmwareInfo"), msq.firmwareInfo);
    document.insert(QStringLiteral("PageCount"), msq.pageCount);
    document.insert(QStringLiteral("Author"), msq.author);
    document.insert(QStringLiteral("TuneComment"), msq.tuneComment);
    document.insert(QStringLiteral("WriteDate"), msq.writeDate);
    document.insert(QStringLiteral("Fields"), msqConstantsToJson(msq.fields));
    document.insert(QStringLiteral("PcVariables"), msqConstantsToJson(msq.pcVariables));
    msq = {}; // the JSON holds everything from here on
    return writeJsonFile(document, args.at(1));
}

} // namespace vl::cli
