#pragma once

// How an agent command reports: one JSON envelope on standard output, or
// plain text lines, chosen once per run by --format.

#include "base/JsonValue.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vl::ini {
enum class IniFieldKind : qint32;
struct IniField;
}

namespace vl::tune {
struct TuneValue;
}

namespace vl::cli {

bool textOutput();
void setTextOutput(bool text);

// The text as UTF-8 and one line feed.
void writeLine(FILE *stream, const QString &text);

// A sentence for the user that goes with this run's answer, whatever the
// command gives: what could not be read while opening the project. The
// envelope carries them as "notes", before the data or the error; the text
// form as "Note: " lines first.
void addNote(const QString &text);

void printResult(const QString &command, std::optional<json::JsonValue> data);
void printError(const QString &command, const QString &message, json::JsonValue *data = nullptr);

QString valueText(const json::JsonValue &value);
void printTextValue(const json::JsonValue &value, int depth);

// A number for a result: a NaN or an infinity becomes the strings "NaN",
// "Infinity" or "-Infinity", so a result can always be written.
json::JsonValue jsonNumber(double value);
json::JsonValue jsonDoubleArray(const QList<double> &values);

// A number the tune holds for a field: in the JSON form the held double
// itself, written as the shortest text that reads back as it; in the text
// form at the field's own digits, as the program shows it. A number that
// is not finite is given as jsonNumber gives it.
json::JsonValue heldNumber(double value, int digits);
// The number a step stored, as the field shows it, in both forms: its
// digits where they show that number (14.7, not the 14.700000000000001 a
// step of 0.1 reads as a double), else as many as it takes.
json::JsonValue shownNumber(double value, int digits);

QString fieldKindName(ini::IniFieldKind kind);

// The option a bits field names for the number, when it names one.
std::optional<QString> bitsOption(const ini::IniField &field, qint64 number);

// A bits value as the definition reads it: its number, and the option the
// field names for that number where it names one. The option comes from the
// definition, never from the label the value was stored with (a write of a
// number no option names keeps the old label); only a value the definition
// does not declare keeps its stored label. None for a value without a bits
// number.
struct BitsReading {
    qint64 number = 0;
    std::optional<QString> option;
};
std::optional<BitsReading> bitsReading(const tune::TuneValue &value, const ini::IniField *field);

class ResultObject;

// A bits value in a result: its number under numberKey, and its option under
// optionKey where there is one.
void addBitsReading(ResultObject &result, const QString &numberKey, const QString &optionKey,
                    const BitsReading &reading);

// One side's value in a comparison, as "<side>Value": its number, "[array]"
// or its text; a bits value as its number, with the option it names as
// "<side>Option" (bitsReading). Nothing for a value that holds none of these.
void addSideValue(ResultObject &entry, const char *side, const tune::TuneValue &value, const ini::IniField *field);

// Throws the message as a std::runtime_error.
[[noreturn]] void fail(const QString &message);

// A failure that comes with what it found, field by field: the envelope
// carries it as "data" after the "error".
class Refusal : public std::runtime_error
{
public:
    Refusal(const QString &message, json::JsonValue details)
        : std::runtime_error(message.toUtf8().toStdString()),
          data(std::make_shared<json::JsonValue>(std::move(details)))
    {
    }
    std::shared_ptr<json::JsonValue> data;
};

// The handler frame: runs the body, prints its result under the command word
// and returns 0, or prints the failure and returns 1.
int runHandler(const QString &command, const std::function<std::optional<json::JsonValue>()> &body);

// A JSON object built member by member.
class ResultObject
{
public:
    ResultObject() : m_value(json::JsonValue::makeObject()) {}
    ResultObject &add(const char *key, json::JsonValue value)
    {
        m_value.insert(QString::fromLatin1(key), std::move(value));
        return *this;
    }
    ResultObject &add(const QString &key, json::JsonValue value)
    {
        m_value.insert(key, std::move(value));
        return *this;
    }
    json::JsonValue take() { return std::move(m_value); }

private:
    json::JsonValue m_value;
};

} // namespace vl::cli
