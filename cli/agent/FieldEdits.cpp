// set-scalar, set-field and set-bits: one value of one field by name.

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/ValueEdits.h"

#include "base/NumberText.h"

#include <cmath>
#include <limits>

namespace vl::cli {

// The three commands share one path: FieldEdit loads the project and finds the field, the
// requested value is parsed and checked, the old value is read, and FieldEdit::write sets, saves
// and pushes. The checks run before the write, so a refused value never reaches the saved tune.
// The new value in the result is read back from the manager afterwards, so it shows what was
// stored rather than what was asked for.
int shownDigits(project::ProjectManager &manager, const QString &name)
{
    const ini::IniField *field = manager.findField(name).field;
    return field ? manager.digitsOf(*field) : 0;
}

// Doubles as the guard against text fields: set-scalar and set-bits call it for that failure alone
// and drop the count.
qint64 elementCount(project::ProjectManager &manager, const ini::IniField &field)
{
    if (field.Type == ini::IniFieldKind::String)
        fail(QStringLiteral("Field '%1' holds text, not a number").arg(field.Name));
    if (field.Type != ini::IniFieldKind::Array)
        return 1;
    // An array held by the loaded tune decides the count by its real size; the definition's shape
    // is used only when there is none.
    if (manager.tune) {
        const tune::TuneValue *value = manager.tune->fields.find(field.Name);
        if (value && value->arrayValues)
            return value->arrayValues->size();
    }
    // A shape of 16 by 8 gives 128. A negative dimension counts as 0, which makes the whole
    // product 0, so checkElement then refuses every index.
    qint64 count = 1;
    for (qint32 dimension : field.Shape)
        count *= std::max<qint32>(dimension, 0);
    return count;
}

void checkElement(const QString &what, qint64 index, qint64 count, const QString &name)
{
    // With a count of 128, index 127 passes and 128 fails.
    if (index < 0 || index >= count)
        fail(QStringLiteral("%1 %2 is outside %3 (0 to %4)").arg(what).arg(index).arg(name).arg(count - 1));
}

json::JsonValue withLimitNote(ResultObject &result, const QString &note)
{
    if (!note.isEmpty())
        result.add("note", note);
    return result.take();
}

QString joinedNote(const QString &first, const QString &second)
{
    // With at most one text filled, plain concatenation returns that one, or an empty string,
    // without a stray space.
    if (first.isEmpty() || second.isEmpty())
        return first + second;
    return first + QLatin1Char(' ') + second;
}

// The three special spellings are matched exactly after trimming, case included; any other text,
// "nan" among them, is left to requireNumber.
double requireValueNumber(const AgentOptions &options, const QString &name)
{
    const QString text = options.values.value(name).trimmed();
    if (text == QLatin1StringView("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1StringView("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1StringView("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    return requireNumber(options, name);
}

// Lets a NaN or infinity through only where the element already holds the same one, so a value
// read earlier can be given back unchanged. It compares with the current content and so has to run
// before the write.
void checkGivenBack(project::ProjectManager &manager, const QString &name, qsizetype index, double number,
                    const QString &where)
{
    if (std::isfinite(number))
        return;
    const double held = manager.value(name, int(index));
    // NaN never equals itself, so it needs its own test. Infinities compare by sign: Infinity is
    // refused where -Infinity is held.
    const bool same = std::isnan(number) ? std::isnan(held) : held == number;
    if (same)
        return;
    // A cell is named as the tuner reads it too, beside the place given.
    QString place = where;
    const tune::TuneValue *value = manager.tune && manager.definition ? manager.tune->fields.find(name) : nullptr;
    if (value && value->arrayValues) {
        const QString cell = manager.cellNames().of(name, index);
        // The cell name is added only when it differs from both the place given and the plain
        // element name, so the message doesn't say the same thing twice.
        if (cell != where && cell != tune::elementName(*value, index))
            place += QStringLiteral(" (%1)").arg(cell);
    }
    fail(QStringLiteral("Value at %1 is %2, which only an element that holds it already takes (it holds %3)")
             .arg(place, fixedText(number, 0), fixedText(held, 6)));
}

namespace {

// Keeps the loader together with the field pointer obtained from its manager. Once the constructor
// has finished, field is not null.
struct FieldEdit {
    CliProjectLoader loader;
    QString name;
    const ini::IniField *field = nullptr;

    explicit FieldEdit(const AgentOptions &options)
    {
        // The offline option is applied twice, here at load and again in write; both have to
        // follow the same flag.
        loader.load(options.values.value(QStringLiteral("project")),
                    options.offline ? CliProjectLoader::Pushes::No : CliProjectLoader::Pushes::Yes);
        name = options.values.value(QStringLiteral("name"));
        field = loader.manager.findField(name).field;
        if (!field)
            fail(QStringLiteral("Field '%1' not found in INI").arg(name));
    }

    // Writes, saves and (unless offline) pushes the tune to the ECU;
    // returns what the limits did to the value and why a push was
    // skipped, empty when nothing.
    QString write(int index, double value, const AgentOptions &options, const QString &label)
    {
        // The limit note is read straight after the set it describes. Saving comes before the
        // push, so a skipped push still leaves the edit in the saved tune.
        loader.manager.setValue(name, index, value);
        const QString note = loader.manager.limitNote();
        loader.saveTune(options.overwriteChanged);
        return joinedNote(note, options.offline ? QString() : loader.pushEcuChanges(label));
    }
};

// A bits value: a whole number, or one of the field's option labels (exact
// first, then without regard to case).
int bitsNumber(const ini::IniField &field, const QString &text)
{
    bool ok = false;
    // Numbers win over labels: "3" gives 3 even if some option is labelled "3" with another value.
    // Base 10 is fixed, so "010" is 10, and "0x10" is looked up as a label.
    const int number = text.trimmed().toInt(&ok, 10);
    if (ok)
        return number;
    const QString wanted = text.trimmed();
    // The exact pass covers the whole list before case is ignored. With "ON" as 1 and "on" as 2,
    // "on" gives 2, while "On" falls to the second pass and gives 1, the first match.
    for (const ini::IniBitLabel &option : field.BitValues) {
        if (option.OptionText.trimmed() == wanted)
            return option.OptionValue;
    }
    for (const ini::IniBitLabel &option : field.BitValues) {
        if (option.OptionText.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return option.OptionValue;
    }
    fail(QStringLiteral("Value '%1' is neither a whole number nor an option of '%2'").arg(text, field.Name));
}

} // namespace

int setScalar(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-scalar"), [&]() -> std::optional<json::JsonValue> {
        FieldEdit edit(options);
        const double value = requireValueNumber(options, QStringLiteral("value"));
        elementCount(edit.loader.manager, *edit.field);
        checkGivenBack(edit.loader.manager, edit.name, 0, value, edit.field->Name);
        const double oldValue = edit.loader.manager.value(edit.name, 0);
        const QString note = edit.write(0, value, options, QStringLiteral("set-scalar(%1)").arg(edit.name));
        const int digits = shownDigits(edit.loader.manager, edit.name);
        ResultObject result;
        result.add("name", edit.name)
            .add("oldValue", heldNumber(oldValue, digits))
            .add("newValue", shownNumber(edit.loader.manager.value(edit.name, 0), digits))
            .add("units", edit.field->Units)
            .add("saved", true);
        return withLimitNote(result, note);
    });
}

int setField(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-field"), [&]() -> std::optional<json::JsonValue> {
        FieldEdit edit(options);
        const double value = requireValueNumber(options, QStringLiteral("value"));
        const int index = requireInt(options, QStringLiteral("index"), 0);
        // The range check comes before the index is used to read the held value or to write.
        checkElement(QStringLiteral("Index"), index, elementCount(edit.loader.manager, *edit.field), edit.field->Name);
        checkGivenBack(edit.loader.manager, edit.name, index, value,
                       QStringLiteral("%1[%2]").arg(edit.field->Name).arg(index));
        const double oldValue = edit.loader.manager.value(edit.name, index);
        const QString note =
            edit.write(index, value, options, QStringLiteral("set-field(%1[%2])").arg(edit.name).arg(index));
        const int digits = shownDigits(edit.loader.manager, edit.name);
        ResultObject result;
        result.add("name", edit.name)
            .add("index", index)
            .add("oldValue", heldNumber(oldValue, digits))
            .add("newValue", shownNumber(edit.loader.manager.value(edit.name, index), digits))
            .add("saved", true);
        return withLimitNote(result, note);
    });
}

int setBits(const AgentOptions &options)
{
    return runHandler(QStringLiteral("set-bits"), [&]() -> std::optional<json::JsonValue> {
        FieldEdit edit(options);
        elementCount(edit.loader.manager, *edit.field);
        const int value = bitsNumber(*edit.field, options.values.value(QStringLiteral("value")));
        const double old = edit.loader.manager.value(edit.name, 0);
        // Converting a NaN or infinity to an integer is undefined in C++, so such a held value is
        // reported as 0.
        const qint64 oldValue = std::isfinite(old) ? qint64(old) : 0;
        const QString note = edit.write(0, value, options, QStringLiteral("set-bits(%1)").arg(edit.name));
        const double now = edit.loader.manager.value(edit.name, 0);
        const qint64 stored = std::isfinite(now) ? qint64(now) : 0;
        ResultObject result;
        result.add("name", edit.name).add("oldValue", oldValue);
        // A number without a matching option has no label to show, so the key is left out rather
        // than written empty.
        if (const auto label = bitsOption(*edit.field, oldValue))
            result.add("oldLabel", *label);
        result.add("newValue", stored);
        if (const auto label = bitsOption(*edit.field, stored))
            result.add("newLabel", *label);
        result.add("saved", true);
        return withLimitNote(result, note);
    });
}

} // namespace vl::cli
