// dump-tunefields and dump-msq-export: a raw tune image decoded through the
// definition, dumped field by field with its rebuilt pages and the output
// channels of the image head, or exported as an MSQ file.

#include "DumpTune.h"

#include "DumpOutput.h"
#include "InputFiles.h"
#include "TuneImage.h"

#include "tune/MsqWriter.h"
#include "tune/OutputChannelDecoder.h"
#include "tune/TuneCodec.h"
#include "tune/TuneSize.h"

#include <exception>

namespace vl::cli {
namespace {

using json::JsonValue;

// Tests whether a value is present, not what it holds: a scalar of 0 is still converted and
// written as a number, and only an empty optional gives the default JsonValue. The converter is
// not called for an empty optional, so it needs no check of its own.
template <typename T, typename Convert>
JsonValue optionalValue(const std::optional<T> &value, Convert convert)
{
    return value ? convert(*value) : JsonValue();
}

// Writes all keys for each field whatever its kind; those that do not apply hold the default
// JsonValue. A text field thus has StringValue filled while the other optional keys show what the
// decoder left unset.
JsonValue fieldJson(const tune::TuneValue &value)
{
    const auto text = [](const QString &s) { return JsonValue(s); };
    const auto integer = [](int i) { return JsonValue(i); };
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), value.name);
    object.insert(QStringLiteral("Units"), optionalValue(value.units, text));
    object.insert(QStringLiteral("Digits"), value.digits);
    // A value that is not a number (an F32 holding NaN) is written "NaN".
    object.insert(QStringLiteral("ScalarValue"), optionalValue(value.scalarValue, JsonValue::fromDouble));
    // The values stay one flat list, with the shape given separately by Rows and Cols. Elements go
    // through fromDouble one at a time, so NaN inside an array is treated like a NaN scalar.
    object.insert(QStringLiteral("ArrayValues"), optionalValue(value.arrayValues, [](const QList<double> &values) {
        JsonValue array = JsonValue::makeArray();
        for (const double element : values)
            array.append(JsonValue::fromDouble(element));
        return array;
    }));
    object.insert(QStringLiteral("Rows"), optionalValue(value.rows, integer));
    object.insert(QStringLiteral("Cols"), optionalValue(value.cols, integer));
    object.insert(QStringLiteral("StringValue"), optionalValue(value.stringValue, text));
    object.insert(QStringLiteral("EnumValue"), optionalValue(value.enumValue, text));
    object.insert(QStringLiteral("BitsRawValue"), optionalValue(value.bitsRawValue, integer));
    return object;
}

// Uses iterators because a range-based loop over this container yields only the page contents, and
// the page number is needed too.
JsonValue rebuiltPagesJson(const tune::PageImages &pages)
{
    JsonValue array = JsonValue::makeArray();
    for (auto page = pages.begin(); page != pages.end(); ++page) {
        JsonValue object = JsonValue::makeObject();
        object.insert(QStringLiteral("Page"), page.key());
        object.insert(QStringLiteral("Size"), page.value().size());
        // Base64 carries the raw bytes as plain ASCII text, which makes the Latin-1 conversion
        // lossless. A page of 1024 bytes becomes 1368 characters.
        object.insert(QStringLiteral("Base64"), QString::fromLatin1(page.value().toBase64()));
        array.append(std::move(object));
    }
    return array;
}

// The first OchBlockSize bytes of the image, or the whole image when that
// size is 0 or not below the image size.
QByteArray imageHead(const ini::IniFile &definition, const tune::PageImages &pages)
{
    // The pages are joined in the container's iteration order, and the cut is made on the joined
    // bytes. With pages of 128 and 288 bytes and a block size of 130, the head is the first page
    // plus 2 bytes of the second; with a block size of 0 it is all 416 bytes.
    QByteArray image;
    for (const QByteArray &page : pages)
        image += page;
    const qint64 blockSize = definition.OchBlockSize;
    return blockSize > 0 && blockSize < image.size() ? image.left(blockSize) : image;
}

// Decodes the channels that are read straight from the bytes. A channel with a non-empty
// expression is left out, since its value is computed and has no bytes of its own here; an
// expression that is present but empty counts as none.
JsonValue outputChannelsJson(const ini::IniFile &definition, const QByteArray &head)
{
    const bool bigEndian = tune::isBigEndian(definition);
    JsonValue object = JsonValue::makeObject();
    for (const auto &[name, channel] : definition.OutputChannels) {
        if (channel.Expression && !channel.Expression->isEmpty())
            continue;
        object.insert(name, JsonValue::fromDouble(comms::decodeOutputChannelValue(head, channel, bigEndian)));
    }
    return object;
}

// Reads the definition and decodes the image; false after an error line.
bool decodeImage(const QString &iniPath, const QString &imagePath, ini::IniFile &definition,
                 tune::PageImages &pages, tune::Tune &tune)
{
    if (!requireFile(iniPath) || !requireFile(imagePath))
        return false;
    if (!loadDefinition(iniPath, definition))
        return false;
    try {
        // The size check reports a problem by throwing. It is caught here and turned into false,
        // so the callers end with 2 as for other bad input. Exceptions from the later slicing and
        // decoding are not caught here and need the caller's try block.
        tune::checkTuneSize(definition);
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
        return false;
    }
    if (!sliceTuneImage(definition, imagePath, pages))
        return false;
    // The tune is assigned in the last step, so it stays untouched whenever false is returned.
    tune = tune::TuneCodec().decodePages(pages, definition);
    return true;
}

} // namespace

// Arguments are definition, image and output path. The image is decoded into fields and the fields
// are encoded again, so the output shows both the decoded values and what a round trip keeps.
int dumpTuneFields(const QStringList &args)
{
    JsonValue document = JsonValue::makeObject();
    try {
        ini::IniFile definition;
        tune::PageImages pages;
        tune::Tune tune;
        if (!decodeImage(args.at(0), args.at(1), definition, pages, tune))
            return 2;
        const tune::PageImages rebuilt = tune::TuneCodec().encodePages(tune, definition);

        document.insert(QStringLiteral("Signature"), tune.signature);
        document.insert(QStringLiteral("NPages"), tune.nPages);
        JsonValue fields = JsonValue::makeObject();
        for (const auto &[key, value] : tune.fields)
            fields.insert(key, fieldJson(value));
        document.insert(QStringLiteral("Fields"), std::move(fields));
        document.insert(QStringLiteral("RebuiltPages"), rebuiltPagesJson(rebuilt));
        // The channels are decoded from the pages sliced out of the image, not from the rebuilt
        // ones, so a loss in the round trip does not affect them.
        document.insert(QStringLiteral("OutputChannels"), outputChannelsJson(definition, imageHead(definition, pages)));
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    return writeJsonFile(document, args.at(2));
}

// Shares the decoding path and the argument order with dumpTuneFields, but writes the exported
// bytes unchanged instead of a JSON document.
int dumpMsqExport(const QStringList &args)
{
    QByteArray msq;
    try {
        ini::IniFile definition;
        tune::PageImages pages;
        tune::Tune tune;
        if (!decodeImage(args.at(0), args.at(1), definition, pages, tune))
            return 2;
        // These texts are constants, the date included, so the same inputs do not give a different
        // file merely because time has passed. The comment holds an ampersand, angle brackets and
        // a line break to put markup characters through the writer.
        const tune::MsqBibliography bibliography{
            QStringLiteral("Velmora GOLDEN"), QStringLiteral("Thu Jan 01 00:00:00 GMT+00:00 1970"),
            QStringLiteral("Golden MSQ export & <check>\nsecond comment line")};
        msq = tune::writeMsq(definition, tune, bibliography);
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    return writeOutputFile(msq, args.at(2));
}

} // namespace vl::cli
