/*
 * Turns what a command's handler returns or throws into one answer and an exit code. runHandler
 * runs the body and passes its value to printResult, or the message of a thrown exception to
 * printError; both write either a JSON envelope or plain lines. The format flag and the collected
 * notes are shared by the whole process, so notes must be added before the answer is printed. The
 * number helpers also read the flag, so it has to be set before a body starts building its result.
 * The remaining helpers turn field and tune values into members of that result.
 */
#include "agent/AgentOutput.h"

#include "project/HeldNumberText.h"

#include "base/NumberText.h"
#include "ini/IniField.h"
#include "tune/Tune.h"

#include <QStringList>

#include <cmath>

#include <exception>
#include <stdexcept>

namespace vl::cli {

namespace {

// JSON unless setTextOutput changes it. It decides the form of the answer and, in heldNumber and
// shownNumber, whether a number is stored as a number or as text.
bool g_textOutput = false;
// Kept in the order first added and not emptied after printing; the answer reads the list without
// changing it.
QStringList g_notes;

bool isContainer(const json::JsonValue &value)
{
    return value.type() == json::JsonValue::Array || value.type() == json::JsonValue::Object;
}

// Leaves the "notes" key out when there are none. Both print functions call it between "command"
// and the data or error, which gives the member order the header promises.
void insertNotes(json::JsonValue &envelope)
{
    if (g_notes.isEmpty())
        return;
    json::JsonValue notes = json::JsonValue::makeArray();
    for (const QString &note : std::as_const(g_notes))
        notes.append(note);
    envelope.insert(QStringLiteral("notes"), std::move(notes));
}

void writeNoteLines(FILE *stream)
{
    for (const QString &note : std::as_const(g_notes))
        writeLine(stream, QStringLiteral("Note: ") + note);
}

} // namespace

void addNote(const QString &text)
{
    // Callers may pass a note text that is still empty, or repeat the same note in a loop; neither
    // adds a line to the answer.
    if (!text.isEmpty() && !g_notes.contains(text))
        g_notes.append(text);
}

bool textOutput()
{
    return g_textOutput;
}

void setTextOutput(bool text)
{
    g_textOutput = text;
}

void writeLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void printResult(const QString &command, std::optional<json::JsonValue> data)
{
    if (!g_textOutput) {
        json::JsonValue envelope = json::JsonValue::makeObject();
        envelope.insert(QStringLiteral("success"), true);
        envelope.insert(QStringLiteral("command"), command);
        insertNotes(envelope);
        if (data)
            envelope.insert(QStringLiteral("data"), std::move(*data));
        // The whole text is built before the first byte is written, so a failure in toJson leaves
        // standard output untouched and runHandler can still print an error envelope.
        const QByteArray text = json::toJson(envelope) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return;
    }
    if (data)
        (void)json::toJson(*data); // fails before any line when the data cannot be written
    writeNoteLines(stdout);
    if (!data) {
        writeLine(stdout, QStringLiteral("[") + command + QStringLiteral("] OK"));
        return;
    }
    printTextValue(*data, 0);
}

// In the JSON form the error goes to standard output, where a reader of the envelope expects it;
// the text form uses standard error. The value behind data is moved from, so the caller must not
// use it afterwards, and the text form does not print it.
void printError(const QString &command, const QString &message, json::JsonValue *data)
{
    if (!g_textOutput) {
        json::JsonValue envelope = json::JsonValue::makeObject();
        envelope.insert(QStringLiteral("success"), false);
        envelope.insert(QStringLiteral("command"), command);
        insertNotes(envelope);
        envelope.insert(QStringLiteral("error"), message);
        if (data)
            envelope.insert(QStringLiteral("data"), std::move(*data));
        const QByteArray text = json::toJson(envelope) + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return;
    }
    writeNoteLines(stderr);
    writeLine(stderr, QStringLiteral("ERROR [") + command + QStringLiteral("]: ") + message);
}

QString valueText(const json::JsonValue &value)
{
    switch (value.type()) {
    case json::JsonValue::Bool:
    case json::JsonValue::Integer:
    case json::JsonValue::Double:
    case json::JsonValue::Float: {
        // Numbers take the JSON writer's own text, so both output forms spell the same number
        // alike. Only booleans differ: true becomes True.
        const QString text = QString::fromUtf8(json::toJson(value));
        if (value.type() == json::JsonValue::Bool)
            return text == QLatin1String("true") ? QStringLiteral("True") : QStringLiteral("False");
        return text;
    }
    case json::JsonValue::String:
        return value.toVariant().toString();
    // Null and containers have no one-line text and come out empty.
    default:
        return QString();
    }
}

// Walks the value recursively, two spaces per level: an object holding a with an inner b of 1
// prints "a:" and then "  b: 1". Nothing is collected first, so lines already written stay
// written.
void printTextValue(const json::JsonValue &value, int depth)
{
    const QString prefix(depth * 2, QLatin1Char(' '));
    if (value.type() == json::JsonValue::Object) {
        for (const json::JsonMember &member : value.object()) {
            if (isContainer(member.value)) {
                writeLine(stdout, prefix + member.key + QLatin1Char(':'));
                printTextValue(member.value, depth + 1);
            } else {
                writeLine(stdout, prefix + member.key + QStringLiteral(": ") + valueText(member.value));
            }
        }
        return;
    }
    if (value.type() == json::JsonValue::Array) {
        const json::JsonArray &elements = value.array();
        for (size_t i = 0; i < elements.size(); ++i) {
            const json::JsonValue &element = elements[i];
            if (element.type() == json::JsonValue::Object) {
                writeLine(stdout, prefix + QLatin1Char('[') + QString::number(i) + QStringLiteral("]:"));
                printTextValue(element, depth + 1);
            } else if (element.type() == json::JsonValue::Array) {
                // An array inside an array is printed as one row on one line, such as [1, 2, 3],
                // which keeps a table readable.
                QStringList parts;
                for (const json::JsonValue &inner : element.array())
                    parts.append(valueText(inner));
                writeLine(stdout, prefix + QStringLiteral("  [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']'));
            } else {
                writeLine(stdout, prefix + QStringLiteral("  ") + valueText(element));
            }
        }
        return;
    }
    writeLine(stdout, prefix + valueText(value));
}

json::JsonValue jsonNumber(double value)
{
    return json::JsonValue::fromDouble(value);
}

json::JsonValue heldNumber(double value, int digits)
{
    // A value that is not finite goes to jsonNumber in both forms, so fixedText never receives a
    // NaN or an infinity.
    if (!g_textOutput || !std::isfinite(value))
        return jsonNumber(value);
    return fixedText(value, digits);
}

json::JsonValue shownNumber(double value, int digits)
{
    if (!std::isfinite(value))
        return jsonNumber(value);
    const QString text = project::heldNumberText(value, digits);
    if (g_textOutput)
        return text;
    bool read = false;
    // The JSON form reads the shown text back into a double so that it stays a number; if the text
    // does not parse, the original value is given instead.
    const double shown = text.toDouble(&read);
    return jsonNumber(read ? shown : value);
}

json::JsonValue jsonDoubleArray(const QList<double> &values)
{
    json::JsonValue array = json::JsonValue::makeArray();
    for (double value : values)
        array.append(jsonNumber(value));
    return array;
}

QString fieldKindName(ini::IniFieldKind kind)
{
    switch (kind) {
    case ini::IniFieldKind::Scalar:
        return QStringLiteral("Scalar");
    case ini::IniFieldKind::Bits:
        return QStringLiteral("Bits");
    case ini::IniFieldKind::Array:
        return QStringLiteral("Array");
    case ini::IniFieldKind::String:
        return QStringLiteral("String");
    }
    // Reached only by a value outside the four kinds.
    return QString();
}

std::optional<QString> bitsOption(const ini::IniField &field, qint64 number)
{
    // The first entry with the number wins if a definition lists it twice.
    for (const ini::IniBitLabel &option : field.BitValues) {
        if (option.OptionValue == number)
            return option.OptionText;
    }
    return std::nullopt;
}

std::optional<BitsReading> bitsReading(const tune::TuneValue &value, const ini::IniField *field)
{
    if (!value.bitsRawValue)
        return std::nullopt;
    BitsReading reading{*value.bitsRawValue, std::nullopt};
    // With a field the stored label is not consulted, even when no option matches; the reading
    // then carries the number alone.
    if (field)
        reading.option = bitsOption(*field, reading.number);
    else if (value.enumValue && !value.enumValue->isEmpty())
        reading.option = *value.enumValue;
    return reading;
}

void addBitsReading(ResultObject &result, const QString &numberKey, const QString &optionKey,
                    const BitsReading &reading)
{
    result.add(numberKey, reading.number);
    if (reading.option)
        result.add(optionKey, *reading.option);
}

void addSideValue(ResultObject &entry, const char *side, const tune::TuneValue &value, const ini::IniField *field)
{
    // With the side "left" the keys are leftValue and, for a bits value that names an option,
    // leftOption.
    const QString valueKey = QString::fromLatin1(side) + QStringLiteral("Value");
    // The order of the tests matters: the first member that is set decides. A stored label is used
    // as the value itself only when there is no bits number to show.
    if (value.scalarValue)
        entry.add(valueKey, jsonNumber(*value.scalarValue));
    else if (value.arrayValues)
        entry.add(valueKey, QStringLiteral("[array]"));
    else if (value.stringValue)
        entry.add(valueKey, *value.stringValue);
    else if (const std::optional<BitsReading> reading = bitsReading(value, field))
        addBitsReading(entry, valueKey, QString::fromLatin1(side) + QStringLiteral("Option"), *reading);
    else if (value.enumValue)
        entry.add(valueKey, *value.enumValue);
}

void fail(const QString &message)
{
    // Stored as UTF-8 because runHandler decodes what() as UTF-8; another encoding would garble
    // text outside ASCII.
    throw std::runtime_error(message.toUtf8().toStdString());
}

int runHandler(const QString &command, const std::function<std::optional<json::JsonValue>()> &body)
{
    try {
        // Printing happens inside the try, so a result that cannot be written is reported as a
        // failure with exit code 1.
        printResult(command, body());
        // Refusal derives from std::runtime_error, so its handler must come before the general one
        // or its data would be dropped.
        return 0;
    } catch (const Refusal &refusal) {
        printError(command, QString::fromUtf8(refusal.what()), refusal.data.get());
        return 1;
    } catch (const std::exception &error) {
        printError(command, QString::fromUtf8(error.what()));
        return 1;
    }
}

} // namespace vl::cli
