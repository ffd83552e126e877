// The built-in functions of the expression language: the name table, the
// dispatch of one call, the array lookup and the output channels by offset.

#include "expr/ExpressionEvaluator.h"

#include "expr/DefinitionLookup.h"
#include "expr/EvaluationState.h"
#include "expr/ExpressionHost.h"
#include "expr/SaturatingConversion.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace vl::expr {
namespace {

// The enumerators leave this namespace as plain ints: functionIndex() hands one out, and the
// classifiers and callBuiltin() cast it back. A new function needs an enumerator, a row in
// kFunctions and a case in callBuiltin(), and must be listed in readsArgumentTexts(),
// changesHistory() or readsOnlyValues() where it fits, since each of them answers false for what
// it does not list.
enum class Function {
    ArrayValue, Sin, Cos, Asin, Acos, Tan, Atan, Sqrt, Abs, Log, Log10, Recip, Pow, Round, Floor,
    Ceil, Exp, IsNan, Min, Max, TimeNow, SelectExpression, TableLookup, Table, MinValue, MaxValue,
    LastValue, HistoricalValue, PastValue, Accumulate, SmoothBasic, SmoothFiltered, GetLogTime,
    HighSpeedRecordNumber, PersistentAccumulate, AccelHp, AerodynamicDragHp, RollingDragHp,
    ChannelValueByOffset, ChannelScaleByOffset, ChannelTranslateByOffset, ChannelDigitsByOffset,
    ChannelMinByOffset, ChannelMaxByOffset, IsOnline, WorkingLocalCanId, IsAdvancedMathAvailable,
    BitStringValue, StringValue,
};

struct FunctionName {
    const char *name;
    Function function;
};

// The table order is the language's own; "isadvancedmathavaliable" is
// spelled as definitions write it.
constexpr FunctionName kFunctions[] = {
    {"arrayvalue", Function::ArrayValue},
    {"sin", Function::Sin},
    {"cos", Function::Cos},
    {"asin", Function::Asin},
    {"acos", Function::Acos},
    {"tan", Function::Tan},
    {"atan", Function::Atan},
    {"sqrt", Function::Sqrt},
    {"abs", Function::Abs},
    {"log", Function::Log},
    {"log10", Function::Log10},
    {"recip", Function::Recip},
    {"pow", Function::Pow},
    {"round", Function::Round},
    {"floor", Function::Floor},
    {"ceil", Function::Ceil},
    {"exp", Function::Exp},
    {"isnan", Function::IsNan},
    {"min", Function::Min},
    {"max", Function::Max},
    {"timenow", Function::TimeNow},
    {"selectexpression", Function::SelectExpression},
    {"tablelookup", Function::TableLookup},
    {"table", Function::Table},
    {"minvalue", Function::MinValue},
    {"maxvalue", Function::MaxValue},
    {"lastvalue", Function::LastValue},
    {"historicalvalue", Function::HistoricalValue},
    {"pastvalue", Function::PastValue},
    {"accumulate", Function::Accumulate},
    {"smoothbasic", Function::SmoothBasic},
    {"smoothfiltered", Function::SmoothFiltered},
    {"getlogtime", Function::GetLogTime},
    {"highspeedrecordnumber", Function::HighSpeedRecordNumber},
    {"persistentaccumulate", Function::PersistentAccumulate},
    {"accelhp", Function::AccelHp},
    {"aerodynamicdraghp", Function::AerodynamicDragHp},
    {"rollingdraghp", Function::RollingDragHp},
    {"getchannelvaluebyoffset", Function::ChannelValueByOffset},
    {"getchannelscalebyoffset", Function::ChannelScaleByOffset},
    {"getchanneltranslatebyoffset", Function::ChannelTranslateByOffset},
    {"getchanneldigitsbyoffset", Function::ChannelDigitsByOffset},
    {"getchannelminbyoffset", Function::ChannelMinByOffset},
    {"getchannelmaxbyoffset", Function::ChannelMaxByOffset},
    {"isonline", Function::IsOnline},
    {"getworkinglocalcanid", Function::WorkingLocalCanId},
    {"isadvancedmathavaliable", Function::IsAdvancedMathAvailable},
    {"bitstringvalue", Function::BitStringValue},
    {"stringvalue", Function::StringValue},
};

const QHash<QString, Function> &functionsByName()
{
    // Built on the first call and shared afterwards. The keys are the table's lower-case spellings
    // and QHash compares letter case exactly, so a name must be lowered before the lookup, as
    // functionIndex() does.
    static const QHash<QString, Function> table = [] {
        QHash<QString, Function> byName;
        for (const FunctionName &entry : kFunctions)
            byName.insert(QString::fromLatin1(entry.name), entry.function);
        return byName;
    }();
    return table;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The smallest value; NaN as soon as any value is NaN.
double minimumOf(std::span<const double> values)
{
    // Needs at least one value, which callBuiltin() checks. A NaN in front survives the loop
    // because no comparison with it is true: {NaN, 3} stays NaN, while {2, NaN, 1} returns at its
    // second value.
    double result = values.front();
    for (size_t i = 1; i < values.size(); ++i) {
        const double v = values[i];
        if (result > v)
            result = v;
        else if (std::isnan(v))
            return kNaN;
    }
    return result;
}

// The largest value that is not NaN; NaN only when every value is.
double maximumOf(std::span<const double> values)
{
    // Leading NaNs are skipped so that the comparisons start from a number; a later NaN then loses
    // its comparison. {NaN, 2, NaN, 5} starts at 2 and ends at 5.
    size_t i = 0;
    while (i < values.size() && std::isnan(values[i]))
        ++i;
    if (i == values.size())
        return kNaN;
    double result = values[i];
    for (++i; i < values.size(); ++i) {
        if (values[i] > result)
            result = values[i];
    }
    return result;
}

double selectExpression(std::span<const double> values)
{
    // values[0] is the selector and the rest are the choices, so the highest zero-based choice is
    // size - 2. With {7, 10, 20} last is 1, the selector 7 is clamped to 1 and values[2] = 20 is
    // returned; a negative selector gives the first choice. At least two values are required, or
    // the upper bound of the clamp would fall below its lower one.
    const std::int32_t last = std::int32_t(values.size()) - 2;
    const std::int32_t index = std::clamp(toInt32(values[0]), std::int32_t(0), last);
    return values[index + 1];
}

// Linear interpolation in a list; the ends hold beyond the list. A NaN index
// selects the first element, like any index below the list.
double interpolate(std::span<const double> elements, double index)
{
    const qsizetype count = qsizetype(elements.size());
    // NaN has to be caught here: it would fail both range comparisons and reach the cast to
    // size_t, which is undefined for NaN. The list must not be empty; arrayValue() checks that
    // before it calls.
    if (std::isnan(index) || index < 0)
        return elements.front();
    // Leaving here from the last element on keeps elements[i + 1] below in range. It also settles
    // a list of one element, where count - 1 is 0.
    if (index >= double(count - 1))
        return elements.back();
    const double lower = std::floor(index);
    const auto i = size_t(lower);
    // For {10, 20, 40} and index 1.25, lower is 1 and the result is 20 + (40 - 20) * 0.25 = 25.
    return elements[i] + (elements[i + 1] - elements[i]) * (index - lower);
}

double accelHp(double a1, double a2, double a3)
{
    // A zero divisor yields 0 instead of infinity or NaN. Otherwise a1 = 10, a2 = 2 and a3 = 75
    // give 750 / 750 = 1.
    if (a2 == 0.0)
        return 0.0;
    return (a3 * a1) / (a2 * 375.0);
}

double aerodynamicDragHp(double a0, double a1, double a2, double a3)
{
    // The result grows with the cube of a0: a0 = 10, a1 = 2, a2 = 1 and a3 = 3 give 3000 / 375 =
    // 8, and doubling a0 gives 64.
    return (a2 * (0.5 * a1) * a3 * a0 * a0 * a0) / 375.0;
}

double rollingDragHp(double a0, double a1, double a2)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values; a1 <= 0 would let NaN through to the division.
    if (!(a1 > 0))
        return 0.0;
    // With a0 = 100, a1 = 50 and a2 = 375 the bracket is 0.015 + 0.0002 + 0.005 = 0.0202, and the
    // result is 2.02.
    return ((1.5e-06 * a0 * a0 + ((1.0 / a1) * 0.01 + 0.005)) * a2 * a0) / 375.0;
}

} // namespace

const QSet<QString> &builtinFunctionSet()
{
    // Holds the names in lower case only, so contains() finds a name only if the caller has
    // lowered it.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const FunctionName &entry : kFunctions)
            set.insert(QString::fromLatin1(entry.name));
        return set;
    }();
    return names;
}

QStringList ExpressionEvaluator::functionNames()
{
    QStringList names = builtinFunctionSet().values();
    // A QSet has no defined order, so the sort is what makes the list the same from run to run.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

int ExpressionEvaluator::functionIndex(const QString &name)
{
    // Any letter case is accepted: "Sin" and "SIN" both give 1, the value of Function::Sin.
    // ArrayValue is 0, so callers must test for a negative result and not for zero.
    const auto found = functionsByName().constFind(name.toLower());
    return found == functionsByName().constEnd() ? -1 : int(found.value());
}

// Lists the functions whose case in callBuiltin() looks at rawArguments, as a history key or an
// array name. For the others the texts may be left empty without changing the result. The two
// switches have to be kept in step.
bool ExpressionEvaluator::readsArgumentTexts(int index)
{
    switch (Function(index)) {
    case Function::ArrayValue:
    case Function::MinValue:
    case Function::MaxValue:
    case Function::LastValue:
    case Function::HistoricalValue:
    case Function::PastValue:
    case Function::Accumulate:
    case Function::SmoothBasic:
    case Function::SmoothFiltered:
    case Function::PersistentAccumulate: return true;
    default: return false;
    }
}

double ExpressionEvaluator::callFunction(const QString &name, const QStringList &rawArguments,
                                         const QList<double> &values)
{
    const int function = functionIndex(name);
    // An unknown name evaluates to 0 and raises no error. The span only views the caller's list,
    // which outlives the call.
    return function < 0 ? 0.0 : callBuiltin(function, rawArguments, std::span(values.constData(), size_t(values.size())));
}

// Lists the functions that write to a history table when called, the same four that call
// noteHistoryWrite() in callBuiltin(). Calling one twice is not the same as calling it once: two
// calls that each add 1 raise the sum by 2.
bool ExpressionEvaluator::changesHistory(int index)
{
    switch (Function(index)) {
    case Function::Accumulate:
    case Function::SmoothBasic:
    case Function::SmoothFiltered:
    case Function::PersistentAccumulate: return true;
    default: return false;
    }
}

// True when the result follows from the argument values alone, without evaluation state, host,
// clock or argument texts. False does not prove the opposite: IsAdvancedMathAvailable, which
// returns a constant, is simply not listed.
bool ExpressionEvaluator::readsOnlyValues(int index)
{
    switch (Function(index)) {
    case Function::Sin:
    case Function::Cos:
    case Function::Asin:
    case Function::Acos:
    case Function::Tan:
    case Function::Atan:
    case Function::Sqrt:
    case Function::Abs:
    case Function::Log:
    case Function::Log10:
    case Function::Recip:
    case Function::Pow:
    case Function::Round:
    case Function::Floor:
    case Function::Ceil:
    case Function::Exp:
    case Function::IsNan:
    case Function::Min:
    case Function::Max:
    case Function::SelectExpression:
    case Function::Table:
    case Function::AccelHp:
    case Function::AerodynamicDragHp:
    case Function::RollingDragHp: return true;
    default: return false;
    }
}

// Runs one function by its index. Too few arguments, a missing state or an index without a case
// give 0, so an incomplete call still yields a number. A NaN argument is not filtered in general;
// each case decides for itself.
double ExpressionEvaluator::callBuiltin(int index, const QStringList &rawArguments, std::span<const double> values)
{
    const auto function = Function(index);
    const auto count = qsizetype(values.size());
    // A missing argument reads as 0, so an accumulate call with only a name adds nothing and
    // returns the present sum.
    const auto value = [&](qsizetype i) { return i < count ? values[i] : 0.0; };
    // The history functions keep their history under their first argument's text.
    const auto firstArgument = [&rawArguments] {
        // Trimming lets " rpm " and "rpm" share one history. Letter case is kept, so "RPM" and
        // "rpm" are separate keys.
        return rawArguments.isEmpty() ? QString() : rawArguments.first().trimmed();
    };

    switch (function) {
    case Function::Sin: return count >= 1 ? std::sin(values[0]) : 0.0;
    case Function::Cos: return count >= 1 ? std::cos(values[0]) : 0.0;
    case Function::Tan: return count >= 1 ? std::tan(values[0]) : 0.0;
    case Function::Asin: return count >= 1 ? std::asin(values[0]) : 0.0;
    case Function::Acos: return count >= 1 ? std::acos(values[0]) : 0.0;
    case Function::Atan: return count >= 1 ? std::atan(values[0]) : 0.0;
    case Function::Sqrt: return count >= 1 ? std::sqrt(values[0]) : 0.0;
    case Function::Abs: return count >= 1 ? std::fabs(values[0]) : 0.0;
    case Function::Exp: return count >= 1 ? std::exp(values[0]) : 0.0;
    // The test is false for NaN as well as for zero and negatives, so all of these give 0. Sqrt
    // has no such test and returns NaN for a negative value.
    case Function::Log: return count >= 1 && values[0] > 0 ? std::log(values[0]) : 0.0;
    case Function::Log10: return count >= 1 && values[0] > 0 ? std::log10(values[0]) : 0.0;
    case Function::Pow: return count >= 2 ? std::pow(values[0], values[1]) : 0.0;
    case Function::Recip:
        if (count < 1 || values[0] == 0.0)
            return 0.0;
        return 1.0 / values[0];
    // nearbyint() follows the current rounding mode, by default halves to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    case Function::Round: return count >= 1 ? std::nearbyint(values[0]) : 0.0;
    case Function::Floor: return count >= 1 ? std::floor(values[0]) : 0.0;
    case Function::Ceil: return count >= 1 ? std::ceil(values[0]) : 0.0;
    case Function::IsNan: return count >= 1 && std::isnan(values[0]) ? 1.0 : 0.0;
    case Function::TimeNow:
        // Marks in the state that a result depended on the clock, which the returned number alone
        // cannot show.
        if (state)
            state->wallClockRead = true;
        return double(QDateTime::currentSecsSinceEpoch());
    case Function::Min: return count >= 1 ? minimumOf(values) : 0.0;
    case Function::Max: return count >= 1 ? maximumOf(values) : 0.0;
    case Function::ArrayValue: return arrayValue(rawArguments, values);
    case Function::SelectExpression: return count >= 2 ? selectExpression(values) : 0.0;
    case Function::Table: return count >= 1 ? values[0] : 0.0;
    case Function::TableLookup: return 0.0;

    case Function::MinValue: return state ? state->minimum(firstArgument()) : 0.0;
    case Function::MaxValue: return state ? state->maximum(firstArgument()) : 0.0;
    case Function::LastValue: return state ? state->previous(firstArgument()) : 0.0;
    case Function::HistoricalValue:
    // Both names share one meaning. Without a second argument the step count is 0, which is the
    // newest recorded value.
    case Function::PastValue: return state ? state->pastValue(firstArgument(), toInt32(value(1))) : 0.0;
    case Function::Accumulate: {
        if (!state)
            return 0.0;
        const QString key = firstArgument();
        // Noted before the write, while the table still holds the old entry. The table and key
        // must be the ones the next line changes; the other history functions follow the same
        // order.
        noteHistoryWrite(state->accumulators, key);
        return state->accumulate(key, value(0));
    }
    case Function::SmoothBasic: {
        if (!state)
            return 0.0;
        const QString key = firstArgument();
        noteHistoryWrite(state->smoothed, key);
        return state->smooth(key, value(0), count >= 2 ? values[1] : 0.5);
    }
    case Function::SmoothFiltered: {
        if (!state)
            return 0.0;
        // Both smoothing functions store into state->smoothed. The prefix keeps their entries for
        // one name apart; without it each would continue from the other's result.
        const QString key = QStringLiteral("__smoothfiltered_") + firstArgument();
        noteHistoryWrite(state->smoothed, key);
        return state->smooth(key, value(0), 0.5);
    }
    case Function::GetLogTime: return state ? state->elapsedSeconds() : 0.0;
    case Function::HighSpeedRecordNumber: return state ? double(state->recordCount) : 0.0;
    case Function::PersistentAccumulate: {
        // Depends on persistentStore and not on state, so it works without an evaluation state,
        // and EvaluationState::reset() does not go through this pointer.
        if (!persistentStore)
            return 0.0;
        const QString key = firstArgument();
        noteHistoryWrite(*persistentStore, key);
        return accumulateInto(*persistentStore, key, value(0));
    }

    case Function::AccelHp: return count >= 4 ? accelHp(values[1], values[2], values[3]) : 0.0;
    case Function::AerodynamicDragHp:
        return count >= 4 ? aerodynamicDragHp(values[0], values[1], values[2], values[3]) : 0.0;
    case Function::RollingDragHp: return count >= 3 ? rollingDragHp(values[0], values[1], values[2]) : 0.0;

    case Function::ChannelValueByOffset:
    case Function::ChannelScaleByOffset:
    case Function::ChannelTranslateByOffset:
    case Function::ChannelDigitsByOffset:
    case Function::ChannelMinByOffset:
    case Function::ChannelMaxByOffset: {
        // A call without arguments asks for offset 0, which can be a real channel.
        const OffsetChannel *channel = channelByOffset(count >= 1 ? toInt32(values[0]) : 0);
        if (!channel)
            return 0.0;
        switch (function) {
        // Only the value is looked up afresh, by the channel's name; the other five come from the
        // copies in the index.
        case Function::ChannelValueByOffset: return symbolValue(channel->name);
        case Function::ChannelScaleByOffset: return channel->scale;
        case Function::ChannelTranslateByOffset: return channel->translate;
        case Function::ChannelDigitsByOffset: return channel->digits;
        case Function::ChannelMinByOffset: return channel->min;
        default: return channel->max;
        }
    }

    case Function::IsOnline: return m_host->isOnline() ? 1.0 : 0.0;
    case Function::IsAdvancedMathAvailable: return 1.0;
    case Function::WorkingLocalCanId:
    case Function::BitStringValue:
    case Function::StringValue: return 0.0;
    }
    return 0.0;
}

double ExpressionEvaluator::arrayValue(const QStringList &rawArguments, std::span<const double> values)
{
    // Both texts must be present, although the index number itself is taken from values[1].
    if (rawArguments.size() < 2)
        return 0.0;
    QString name = rawArguments.first().trimmed();
    if (name.startsWith(QLatin1StringView("array."), Qt::CaseInsensitive))
        name.remove(0, 6);
    const double index = values.size() >= 2 ? values[1] : 0.0;

    const ini::IniFile *definition = m_host->definition();
    if (!definition)
        return 0.0;
    // Defaults from the definition win over the host's array of the same name, which is asked only
    // when there are none.
    const std::span<const double> defaults = defaultArrayValues(*definition, name);
    if (!defaults.empty())
        return interpolate(defaults, index);
    const std::optional<std::vector<double>> hosted = m_host->arrayValues(name);
    if (hosted && !hosted->empty())
        return interpolate(*hosted, index);
    return 0.0;
}

const OffsetChannel *ExpressionEvaluator::channelByOffset(std::int32_t offset)
{
    // The index is built on first use and then kept. A definition without channels still leaves an
    // empty index behind, so it is not built again on each call. The returned pointer refers into
    // the index and is valid only as long as that stays unchanged.
    if (!m_channelsByOffset) {
        const ini::IniFile *definition = m_host->definition();
        if (!definition)
            return nullptr; // tried again on a later call
        m_channelsByOffset = outputChannelsByOffset(*definition);
    }
    const auto it = m_channelsByOffset->constFind(offset);
    return it == m_channelsByOffset->constEnd() ? nullptr : &it.value();
}

} // namespace vl::expr
