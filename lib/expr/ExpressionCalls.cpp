// Built-in function calls in a text: the substitution that writes each
// call's value into the text, and the prepared form that makes the same
// calls and reads the same number without writing any text.

#include "expr/ExpressionCalls.h"

#include "expr/ExpressionLanguage.h"

#include "base/NumberText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>

namespace vl::expr {
namespace {

// The argument text cut at its commas; no piece at all for an empty text.
QStringList argumentPieces(const QString &arguments)
{
    if (arguments.isEmpty())
        return {};
    return arguments.split(u',');
}

bool startsWithArrayPrefix(const QString &text)
{
    return text.startsWith(QLatin1StringView("array."), Qt::CaseInsensitive);
}

// The longest built-in function name; a longer name cannot be one.
qsizetype longestBuiltinName()
{
    static const qsizetype longest = [] {
        qsizetype length = 0;
        for (const QString &name : builtinFunctionSet())
            length = std::max(length, name.size());
        return length;
    }();
    return longest;
}

bool hasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// The search moves into an unknown name one character at a time, and every
// step is one more match: the count of matches the name gives before the
// first of its endings that is a built-in name (the name's length when none
// is). Only endings no longer than a built-in name are looked up.
qsizetype matchesBeforeBuiltinEnding(const QString &name, const QSet<QString> &builtins)
{
    for (qsizetype start = std::max<qsizetype>(1, name.size() - longestBuiltinName()); start < name.size(); ++start) {
        if (builtins.contains(name.sliced(start).toLower()))
            return start;
    }
    return name.size();
}

// Whether a call of a built-in function is left in the text at or after
// from: a name that is one, or that ends in one.
bool holdsBuiltinCall(const QString &text, qsizetype from)
{
    const QRegularExpression &pattern = callPattern();
    const QSet<QString> &builtins = builtinFunctionSet();
    while (from < text.size()) {
        const QRegularExpressionMatch match = pattern.match(text, from);
        if (!match.hasMatch())
            return false;
        const QString name = match.captured(1);
        if (builtins.contains(name.toLower()) || matchesBeforeBuiltinEnding(name, builtins) < name.size())
            return true;
        from = match.capturedStart(0) + std::max<qsizetype>(1, name.size());
    }
    return false;
}

// The substitution's search: every match of the call pattern, innermost
// and leftmost first, within the budget. replace gives the text a call of
// a built-in function becomes, or nothing to stop the search; false then.
// pastBudget tells that a call was left unmade when the budget ran out.
template <typename Replace>
bool replaceCalls(QString &text, Replace &&replace, bool &pastBudget)
{
    const QRegularExpression &pattern = callPattern();
    const QSet<QString> &builtins = builtinFunctionSet();
    qsizetype position = 0;
    pastBudget = false;
    bool finished = false;
    for (int budget = ExpressionEvaluator::kSubstitutionBudget; budget > 0; --budget) {
        if (position >= text.size()) {
            finished = true;
            break;
        }
        const QRegularExpressionMatch match = pattern.match(text, position);
        if (!match.hasMatch()) {
            finished = true;
            break;
        }
        const QString name = match.captured(1);
        if (!builtins.contains(name.toLower())) {
            // Characters outside the basic plane take two code units: the
            // search then steps one unit at a time, as the budget counts it.
            const qsizetype skipped = hasSurrogates(name) ? 1 : matchesBeforeBuiltinEnding(name, builtins);
            if (skipped >= budget)
                break;
            budget -= int(skipped - 1);
            position = match.capturedStart(0) + skipped;
            continue;
        }
        const std::optional<QString> with = replace(match, name);
        if (!with)
            return false;
        text.replace(match.capturedStart(0), match.capturedLength(0), *with);
        position = 0;
    }
    if (!finished)
        pastBudget = holdsBuiltinCall(text, position);
    return true;
}

// A call's value stands in the prepared text as one private-use character
// (the substitution makes at most kSubstitutionBudget calls); a text that
// holds such characters itself is not prepared.
constexpr char16_t kFirstStandIn = 0xE000;
constexpr char16_t kLastStandIn = 0xF8FF;
static_assert(kLastStandIn - kFirstStandIn + 1 >= ExpressionEvaluator::kSubstitutionBudget);

bool isStandIn(QChar c)
{
    return c.unicode() >= kFirstStandIn && c.unicode() <= kLastStandIn;
}

int standInIndex(const QString &token)
{
    return token.size() == 1 && isStandIn(token[0]) ? int(token[0].unicode() - kFirstStandIn) : -1;
}

bool hasStandIn(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isStandIn);
}

bool isAsciiWordCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isAsciiBlank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A value written at from..to reads as a number of its own, whatever the
// value: nothing glues to it into a longer name or number (a word
// character, a ".", an exponent "e-" before it), and no "(" after it makes
// it a call's name. Characters beyond ASCII may be letters or spaces: they
// count as gluing.
bool standsAlone(const QString &text, qsizetype from, qsizetype to)
{
    if (from > 0) {
        const QChar before = text[from - 1];
        if (before.unicode() > 0x7F || isAsciiWordCharacter(before) || before == u'.')
            return false;
        if ((before == u'+' || before == u'-') && from > 1 && (text[from - 2] == u'e' || text[from - 2] == u'E'))
            return false;
    }
    qsizetype after = to;
    if (after < text.size() && (isAsciiWordCharacter(text[after]) || text[after] == u'.'))
        return false;
    while (after < text.size() && isAsciiBlank(text[after]))
        ++after;
    return after >= text.size() || (text[after].unicode() <= 0x7F && text[after] != u'(');
}

// Tokens the postfix conversion drops.
bool isDropped(const QString &token)
{
    double number = 0;
    return standInIndex(token) < 0 && !parseNumber(token, &number) && token != u"(" && token != u")"
           && precedence(token) == 0 && !startsLikeName(token);
}

// A negative value is a "-" token and its magnitude: that reads as one
// number where the "-" is unary (after nothing, "(" or an operator) and the
// next token kept is a binary operator, ")" or the end.
bool valuesReadAsNumbers(const QStringList &tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (standInIndex(tokens[i]) < 0)
            continue;
        if (i > 0 && tokens[i - 1] != u"(" && precedence(tokens[i - 1]) == 0)
            return false;
        qsizetype next = i + 1;
        while (next < tokens.size() && isDropped(tokens[next]))
            ++next;
        if (next == tokens.size() || tokens[next] == u")")
            continue;
        if (precedence(tokens[next]) == 0 || tokens[next] == u"!" || tokens[next] == u"~")
            return false;
    }
    return true;
}

using Piece = ExpressionEvaluator::PreparedPiece;
using Step = ExpressionEvaluator::Step;

void prepareRun(Piece &piece, const QString &text, bool unreadableAsField)
{
    piece.kind = Piece::Run;
    piece.unreadableAsField = unreadableAsField;
    QStringList tokens = tokenize(text);
    if (!valuesReadAsNumbers(tokens)) {
        piece.kind = Piece::Filled;
        piece.written = writtenText(text);
        return;
    }
    // Operands keep their order through the conversion: the n-th number of
    // the program is the n-th number token, a value or a literal.
    QList<int> numberSlots;
    for (QString &token : tokens) {
        double number = 0;
        if (const int slot = standInIndex(token); slot >= 0) {
            numberSlots.append(slot);
            token = QStringLiteral("0");
        } else if (parseNumber(token, &number)) {
            numberSlots.append(-1);
        }
    }
    piece.program = programSteps(ExpressionEvaluator::toPostfix(tokens));
    qsizetype numberIndex = 0;
    for (Step &step : piece.program) {
        if (step.kind != Step::Number)
            continue;
        const int slot = numberSlots.value(numberIndex++, -1);
        if (slot >= 0) {
            step.kind = Step::Slot;
            step.number = slot;
        }
    }
}

// The values whose text would glue to a neighbour, by stand-in.
using Glued = QSet<char16_t>;

bool holdsGlued(const QString &text, const Glued &glued)
{
    return !glued.isEmpty() && std::any_of(text.begin(), text.end(), [&](QChar c) { return glued.contains(c.unicode()); });
}

// A trimmed argument or conditional part, which holds no parenthesis.
std::shared_ptr<const Piece> preparePiece(const QString &text, const Glued &glued)
{
    auto piece = std::make_shared<Piece>();
    if (!hasStandIn(text)) {
        piece->text = text;
        // A text that compiles to a program is run from here, not looked
        // up in the cache at every call.
        ExpressionEvaluator::Compiled compiled = ExpressionEvaluator::compile(text);
        if (compiled.kind == ExpressionEvaluator::Compiled::Program && compiled.program) {
            piece->kind = Piece::Program;
            piece->program = *compiled.program;
        }
        return piece;
    }
    // Values hold no "?" or ":", so the text splits as it would with them
    // written in.
    const int question = findTopLevel(text, u'?', 0);
    const int colon = question >= 0 ? findTopLevel(text, u':', question + 1) : -1;
    if (colon >= 0) {
        piece->kind = Piece::Ternary;
        piece->condition = preparePiece(text.first(question).trimmed(), glued);
        piece->whenTrue = preparePiece(text.sliced(question + 1, colon - question - 1).trimmed(), glued);
        piece->whenFalse = preparePiece(text.sliced(colon + 1).trimmed(), glued);
        return piece;
    }
    if (holdsGlued(text, glued)) {
        piece->kind = Piece::Filled;
        piece->written = writtenText(text);
        piece->unreadableAsField = text.contains(u'?');
        return piece;
    }
    prepareRun(*piece, text, text.contains(u'?'));
    return piece;
}


// A program piece that runs inside the text's program.
bool runsInProgram(const Piece *piece)
{
    return !piece || piece->kind == Piece::Program || (piece->kind == Piece::Run && !piece->unreadableAsField);
}

using CallStep = ExpressionEvaluator::PreparedCalls::CallStep;

struct CallEmitter {
    ExpressionEvaluator::PreparedCalls &prepared;
    QList<int> met;
    // Each name or operator once, so the few a long text repeats stay at hand.
    QHash<QString, std::uint32_t> placed;
    // The program the steps go to.
    std::vector<CallStep> *steps = &prepared.program;

    void add(Step::Kind kind, double number = 0, std::uint32_t index = 0)
    {
        CallStep step;
        step.kind = kind;
        step.number = number;
        step.index = index;
        steps->push_back(step);
    }

    void addText(Step::Kind kind, const QString &text)
    {
        auto found = placed.constFind(text);
        if (found == placed.constEnd()) {
            found = placed.insert(text, std::uint32_t(prepared.texts.size()));
            prepared.texts.append(text);
        }
        add(kind, 0, *found);
    }

    void program(const QList<Step> &program)
    {
        for (const Step &step : program)
            this->step(step);
    }

    void step(const Step &step)
    {
        switch (step.kind) {
        case Step::Slot: call(int(step.number)); break;
        case Step::Number: add(Step::Number, step.number); break;
        default: addText(step.kind, step.text); break;
        }
    }

    void call(int index)
    {
        ++met[index];
        const ExpressionEvaluator::PreparedCalls::Call &made = prepared.calls[index];
        for (const std::shared_ptr<const Piece> &piece : made.values) {
            if (!piece) {
                add(Step::ArrayArgument);
                continue;
            }
            if (piece->program.size() == 1 && piece->program.front().kind == Step::Number) {
                add(Step::NumberArgument, piece->program.front().number);
                continue;
            }
            if (piece->program.size() == 1 && piece->program.front().kind == Step::Symbol) {
                addText(Step::SymbolArgument, piece->program.front().text);
                continue;
            }
            const size_t start = steps->size();
            add(Step::ArgumentStart);
            program(piece->program);
            (*steps)[start].index = std::uint32_t(steps->size());
            add(Step::ArgumentEnd);
        }
        add(Step::Call, double(made.values.size()), std::uint32_t(index));
        CallStep &step = steps->back();
        step.function = std::int8_t(made.function);
        // Only those functions read the texts, where any values are written in.
        step.readsTexts = ExpressionEvaluator::readsArgumentTexts(made.function);
    }
};

// Puts each call's arguments and the call where the result's program reads
// its value; nothing when an argument is no program or a call is not met
// exactly once.
void putCallsInProgram(ExpressionEvaluator::PreparedCalls &prepared)
{
    if (prepared.result.kind != Piece::Run)
        return;
    for (const ExpressionEvaluator::PreparedCalls::Call &call : prepared.calls) {
        if (!std::all_of(call.values.begin(), call.values.end(), [](const auto &piece) { return runsInProgram(piece.get()); }))
            return;
    }
    CallEmitter emitter{prepared, QList<int>(prepared.calls.size(), 0), {}};
    emitter.program(prepared.result.program);
    if (!std::all_of(emitter.met.begin(), emitter.met.end(), [](int count) { return count == 1; })) {
        prepared.program.clear();
        prepared.texts.clear();
    }
}


using Written = ExpressionEvaluator::WrittenText;

// What the postfix conversion makes of a token, as far as the program it
// builds goes: a number, a name, a token it drops, or the token itself.
enum class TokenRole { Number, Name, Dropped, Itself };

TokenRole roleOf(const QString &token, double *number)
{
    if (parseNumber(token, number))
        return TokenRole::Number;
    if (token == u"(" || token == u")" || precedence(token) > 0)
        return TokenRole::Itself;
    return startsLikeName(token) ? TokenRole::Name : TokenRole::Dropped;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Writes the values into the word and reads it; true when its tokens take
// another shape than before.
bool readWord(const Written::Word &word, Written::WordReading &last, const double *callValues)
{
    last.tokens = tokenize(withCallValues(word.text, callValues));
    last.numbers.clear();
    last.names.clear();
    QString shape;
    for (const QString &token : std::as_const(last.tokens)) {
        double number = 0;
        switch (roleOf(token, &number)) {
        case TokenRole::Number:
            last.numbers.push_back(number);
            shape += u'N';
            break;
        case TokenRole::Name:
            last.names.append(token);
            shape += u'A';
            break;
        case TokenRole::Dropped: shape += u'D'; break;
        case TokenRole::Itself: shape += token; break;
        }
        shape += u'\x1f';
    }
    last.oneNumber = last.tokens.size() == 1 && last.numbers.size() == 1;
    if (shape == last.shape)
        return false;
    last.shape = shape;
    return true;
}

// Whether the text's values are those it was last read under, bit for bit.
bool readsAsBefore(const Written &written, const Written::Reading &reading, const double *callValues)
{
    if (!reading.read)
        return false;
    for (qsizetype i = 0; i < written.calls.size(); ++i) {
        if (!sameBits(reading.values[size_t(i)], callValues[written.calls[i]]))
            return false;
    }
    return true;
}

// The program of the text in the way its words read now: their numbers
// and names are Written and WrittenName steps, numbered in the order the
// words give them; operands keep their order through the conversion.
std::shared_ptr<const QList<Step>> writtenProgram(const Written &written, const Written::Reading &reading)
{
    QStringList tokens;
    QList<int> numberPlaces; // -1 for a number of the text itself
    QList<int> namePlaces;
    int numbers = 0;
    int names = 0;
    const auto addFixed = [&](const QString &fixed) {
        for (const QString &token : tokenize(fixed)) {
            double number = 0;
            const TokenRole role = roleOf(token, &number);
            if (role == TokenRole::Number)
                numberPlaces.append(-1);
            else if (role == TokenRole::Name)
                namePlaces.append(-1);
            tokens.append(token);
        }
    };
    for (qsizetype i = 0; i < written.words.size(); ++i) {
        addFixed(written.between[i]);
        for (const QString &token : reading.words[size_t(i)].tokens) {
            double number = 0;
            const TokenRole role = roleOf(token, &number);
            if (role == TokenRole::Number)
                numberPlaces.append(numbers++);
            else if (role == TokenRole::Name)
                namePlaces.append(names++);
            tokens.append(token);
        }
    }
    addFixed(written.between.last());
    auto program = std::make_shared<QList<Step>>(programSteps(ExpressionEvaluator::toPostfix(tokens)));
    qsizetype numberAt = 0;
    qsizetype nameAt = 0;
    for (Step &step : *program) {
        if (step.kind == Step::Number) {
            if (const int place = numberPlaces.value(numberAt++, -1); place >= 0) {
                step.kind = Step::Written;
                step.number = place;
            }
        } else if (step.kind == Step::Symbol) {
            if (const int place = namePlaces.value(nameAt++, -1); place >= 0) {
                step.kind = Step::WrittenName;
                step.number = place;
                step.text.clear();
            }
        }
    }
    return program;
}

// Reads again the words whose values changed and takes the program of the
// way they now read, built when none of those kept is; true when it was.
bool readAgain(const Written &written, Written::Reading &reading, const double *callValues)
{
    const bool first = !reading.read;
    const auto words = size_t(written.words.size());
    reading.read = true;
    reading.values.resize(size_t(written.calls.size()));
    reading.words.resize(words);
    reading.numbersAt.resize(words);
    reading.oneNumber.resize(words);
    // While no word reads another way, the numbers and names of each stay
    // where they are.
    bool newWay = first;
    QVarLengthArray<std::uint8_t, 256> writtenAgain(qsizetype(words), 0); // read again as text
    qsizetype at = 0;
    for (size_t i = 0; i < words; ++i) {
        const qsizetype from = at;
        bool same = !first;
        for (; at < written.callsEnd[i]; ++at) {
            const double value = callValues[written.calls[at]];
            same = same && sameBits(reading.values[size_t(at)], value);
            reading.values[size_t(at)] = value;
        }
        if (same)
            continue;
        if (written.digitsBefore[i] >= 0 && reading.oneNumber[i]) {
            const std::optional<double> number = digitsNumber(written.digitsBefore[i], reading.values[size_t(from)]);
            if (number) {
                reading.numbers[reading.numbersAt[i]] = *number;
                continue;
            }
        }
        const Written::Word &word = written.words[qsizetype(i)];
        Written::WordReading &last = reading.words[i];
        writtenAgain[qsizetype(i)] = 1;
        if (readWord(word, last, callValues)) {
            newWay = true;
        } else if (!newWay) {
            std::copy(last.numbers.begin(), last.numbers.end(), reading.numbers.begin() + qsizetype(reading.numbersAt[i]));
            std::copy(last.names.begin(), last.names.end(), reading.names.begin() + last.namesAt);
        }
        reading.oneNumber[i] = last.oneNumber;
    }
    if (!newWay)
        return false;
    std::vector<double> before;
    before.swap(reading.numbers);
    reading.names.clear();
    for (size_t i = 0; i < words; ++i) {
        Written::WordReading &word = reading.words[i];
        const size_t numbersAt = reading.numbers.size();
        if (writtenAgain[qsizetype(i)]) {
            reading.numbers.insert(reading.numbers.end(), word.numbers.begin(), word.numbers.end());
        } else {
            const auto from = before.begin() + qsizetype(reading.numbersAt[i]);
            reading.numbers.insert(reading.numbers.end(), from, from + qsizetype(word.numbers.size()));
        }
        reading.numbersAt[i] = numbersAt;
        word.namesAt = reading.names.size();
        reading.names.append(word.names);
    }
    QString way;
    for (const Written::WordReading &word : reading.words)
        way += word.shape + u'\x1e';
    if (const auto kept = reading.programs.constFind(way); kept != reading.programs.constEnd()) {
        reading.program = *kept;
        return false;
    }
    if (reading.programs.size() >= Written::kProgramsKept)
        reading.programs.clear();
    reading.program = *reading.programs.insert(way, writtenProgram(written, reading));
    return true;
}

// For a text whose values are written into it: the calls its text holds
// made one after another in the order the substitution makes them, each
// with its arguments and the calls they hold before it; nothing when an
// argument is no program, a call is not made exactly once or out of order.
void putCallsBeforeText(ExpressionEvaluator::PreparedCalls &prepared, const QString &standIns)
{
    for (const ExpressionEvaluator::PreparedCalls::Call &call : prepared.calls) {
        if (!std::all_of(call.values.begin(), call.values.end(), [](const auto &piece) { return runsInProgram(piece.get()); }))
            return;
    }
    CallEmitter emitter{prepared, QList<int>(prepared.calls.size(), 0), {}};
    for (qsizetype i = 0; i < prepared.calls.size(); ++i) {
        if (standIns.contains(QChar(char16_t(kFirstStandIn + i))))
            emitter.call(int(i));
    }
    int last = -1;
    bool inOrder = true;
    for (const CallStep &step : prepared.program) {
        if (step.kind == Step::Call) {
            inOrder = inOrder && int(step.index) > last;
            last = int(step.index);
        }
    }
    if (!inOrder || !std::all_of(emitter.met.begin(), emitter.met.end(), [](int count) { return count == 1; })) {
        prepared.program.clear();
        prepared.texts.clear();
    }
}

// The calls of a program in the order it makes them, each made once.
bool callsOnceInOrder(const std::vector<CallStep> &program, qsizetype calls)
{
    qsizetype next = 0;
    for (const CallStep &step : program) {
        if (step.kind != Step::Call && step.kind != Step::Written)
            continue;
        if (qsizetype(step.index) != next)
            return false;
        ++next;
    }
    return next == calls;
}

bool readsNames(const Piece *piece)
{
    return piece && std::any_of(piece->program.begin(), piece->program.end(), [](const Step &step) {
               return step.kind == Step::Symbol || step.kind == Step::WrittenName;
           });
}

// Builds PreparedCalls::gluedProgram once the calls alone are in program.
// The text reads its words' numbers where the calls made first would leave
// them: the text's program for the way of every word reading as one
// number, each word's Written step replaced by its call. The text's own
// names are met among the calls, so the calls may read no name, or the
// text none of its own, for every name to be read in the order it is when
// the calls are made first.
void putGluedCallsInProgram(ExpressionEvaluator::PreparedCalls &prepared)
{
    if (prepared.program.empty() || prepared.result.kind != Piece::Filled || !prepared.result.written)
        return;
    const Written &written = *prepared.result.written;
    bool callsReadNames = false;
    for (const ExpressionEvaluator::PreparedCalls::Call &call : prepared.calls) {
        if (!ExpressionEvaluator::readsOnlyValues(call.function))
            return;
        callsReadNames = callsReadNames
                         || std::any_of(call.values.begin(), call.values.end(), [](const auto &piece) { return readsNames(piece.get()); });
    }
    std::vector<double> digits(size_t(prepared.calls.size()), 0.0);
    Written::Reading asNumbers;
    asNumbers.words.resize(size_t(written.words.size()));
    for (qsizetype i = 0; i < written.words.size(); ++i) {
        const Written::Word &word = written.words[i];
        if (word.calls.size() != 1 || (written.digitsBefore[size_t(i)] < 0 && word.text.size() != 1))
            return;
        digits[size_t(word.calls.front())] = std::max(0.0, written.digitsBefore[size_t(i)]);
        asNumbers.words[size_t(i)].tokens = QStringList{QStringLiteral("0")};
    }
    const std::shared_ptr<const QList<Step>> text = writtenProgram(written, asNumbers);
    std::vector<CallStep> glued;
    CallEmitter emitter{prepared, QList<int>(prepared.calls.size(), 0), {}, &glued};
    for (const Step &step : *text) {
        if (step.kind == Step::Written) {
            emitter.call(written.words[qsizetype(step.number)].calls.front());
            glued.back().kind = Step::Written;
            continue;
        }
        if (step.kind == Step::Symbol && callsReadNames)
            return;
        emitter.step(step);
    }
    if (!callsOnceInOrder(glued, prepared.calls.size()))
        return;
    prepared.gluedProgram = std::move(glued);
    prepared.gluedDigits = std::move(digits);
}

} // namespace

std::shared_ptr<const ExpressionEvaluator::WrittenText> writtenText(const QString &text)
{
    auto written = std::make_shared<ExpressionEvaluator::WrittenText>();
    QString between;
    qsizetype at = 0;
    while (at < text.size()) {
        if (!isStandIn(text[at]) && partsTokens(text[at])) {
            between += text[at++];
            continue;
        }
        qsizetype end = at;
        bool holdsValue = false;
        while (end < text.size() && (isStandIn(text[end]) || !partsTokens(text[end]))) {
            holdsValue = holdsValue || isStandIn(text[end]);
            ++end;
        }
        const QString word = text.sliced(at, end - at);
        at = end;
        if (!holdsValue) {
            between += word;
            continue;
        }
        ExpressionEvaluator::WrittenText::Word made{word, {}};
        for (const QChar c : word) {
            if (isStandIn(c))
                made.calls.append(int(c.unicode() - kFirstStandIn));
        }
        written->calls.append(made.calls);
        written->callsEnd.push_back(written->calls.size());
        double digits = -1;
        if (made.calls.size() == 1 && isStandIn(word.back()) && word.size() > 1
            && std::all_of(word.begin(), word.end() - 1, [](QChar c) { return c >= u'0' && c <= u'9'; }))
            parseNumber(word.first(word.size() - 1), &digits);
        written->digitsBefore.push_back(digits);
        written->between.append(between);
        written->words.append(std::move(made));
        between.clear();
    }
    written->between.append(between);
    written->between.squeeze();
    written->words.squeeze();
    written->calls.squeeze();
    written->callsEnd.shrink_to_fit();
    written->digitsBefore.shrink_to_fit();
    return written;
}


QString withCallValues(const QString &text, const double *values)
{
    QString filled;
    filled.reserve(text.size());
    for (const QChar c : text) {
        if (isStandIn(c))
            filled += callResultText(values[c.unicode() - kFirstStandIn]);
        else
            filled += c;
    }
    return filled;
}

QString callResultText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::fromLatin1(json::formatNumber(value));
}

double valueAsWritten(double value)
{
    if (!std::isfinite(value))
        return value;
    // Whole numbers below 10^15 are written with every digit.
    if (value != 0 && std::fabs(value) < 1e15 && value == std::trunc(value))
        return value;
    const QByteArray text = json::formatNumber(value);
    const bool negative = text.startsWith('-');
    const char *begin = text.constData() + (negative ? 1 : 0);
    const char *end = text.constData() + text.size();
    double magnitude = 0;
    const auto converted = std::from_chars(begin, end, magnitude, std::chars_format::general);
    if (converted.ec != std::errc() || converted.ptr != end)
        return value;
    return negative ? -magnitude : magnitude;
}

QString ExpressionEvaluator::substituteCalls(QString text)
{
    bool pastBudget = false;
    replaceCalls(text, [this](const QRegularExpressionMatch &match, const QString &name) -> std::optional<QString> {
        const QStringList rawArguments = argumentPieces(match.captured(2));
        QList<double> values;
        values.reserve(rawArguments.size());
        for (const QString &raw : rawArguments) {
            const QString argument = raw.trimmed();
            if (argument.isEmpty())
                continue;
            values.append(startsWithArrayPrefix(argument) ? std::nan("") : evaluateCached(argument));
        }
        return callResultText(callFunction(name, rawArguments, values));
    }, pastBudget);
    if (pastBudget)
        meetCallBound();
    return text;
}

std::shared_ptr<const ExpressionEvaluator::PreparedCalls> ExpressionEvaluator::prepareCalls(const QString &text)
{
    if (hasStandIn(text))
        return nullptr;
    auto prepared = std::make_shared<PreparedCalls>();
    QString standIns = text;
    Glued glued;
    bool pastBudget = false;
    replaceCalls(standIns, [&](const QRegularExpressionMatch &match, const QString &name) -> std::optional<QString> {
        const QChar standIn(char16_t(kFirstStandIn + prepared->calls.size()));
        if (!standsAlone(standIns, match.capturedStart(0), match.capturedEnd(0)))
            glued.insert(standIn.unicode());
        PreparedCalls::Call call;
        call.name = name;
        call.function = functionIndex(name);
        call.rawArguments = argumentPieces(match.captured(2));
        for (const QString &raw : std::as_const(call.rawArguments)) {
            call.rawHasValues = call.rawHasValues || hasStandIn(raw);
            const QString argument = raw.trimmed();
            if (argument.isEmpty())
                continue;
            call.values.append(startsWithArrayPrefix(argument) ? nullptr : preparePiece(argument, glued));
        }
        prepared->calls.append(std::move(call));
        return QString(standIn);
    }, pastBudget);
    prepared->pastCallBudget = pastBudget;
    if (holdsGlued(standIns, glued)) {
        prepared->result.kind = PreparedPiece::Filled;
        prepared->result.written = writtenText(standIns);
        prepared->result.unreadableAsField = standIns.contains(u'?') || standIns.contains(u':');
        putCallsBeforeText(*prepared, standIns);
        putGluedCallsInProgram(*prepared);
    } else {
        prepareRun(prepared->result, standIns, standIns.contains(u'?') || standIns.contains(u':'));
        putCallsInProgram(*prepared);
    }
    // Run in its program, a call keeps only what the program reads of it:
    // its argument texts, for a function that reads them.
    if (!prepared->program.empty()) {
        for (PreparedCalls::Call &call : prepared->calls) {
            call.name.clear();
            call.values.clear();
            if (call.function < 0 || !readsArgumentTexts(call.function))
                call.rawArguments.clear();
        }
    }
    // Kept for as long as the text is: without the room they grew into.
    prepared->calls.squeeze();
    prepared->texts.squeeze();
    prepared->program.shrink_to_fit();
    prepared->gluedProgram.shrink_to_fit();
    return prepared;
}

double ExpressionEvaluator::runPrepared(const PreparedCalls &prepared)
{
    QVarLengthArray<double, 256> callValues(prepared.calls.size());
    struct Restore {
        const double *&slot;
        const double *value;
        ~Restore() { slot = value; }
    } restore{m_slotValues, m_slotValues};
    m_slotValues = callValues.data();
    // Past the bound the calls are not made: the text has no number.
    if (prepared.pastCallBudget) {
        meetCallBound();
        return std::numeric_limits<double>::quiet_NaN();
    }
    // An output channel's text whose values are glued after digits runs
    // its one program while they read as digits do.
    if (!prepared.gluedProgram.empty() && !readsFieldFormulas) {
        bool digitsRead = true;
        const double value = runCallsInProgram<true>(prepared, callValues.data(), &digitsRead);
        return digitsRead ? value : runPiece(prepared.result);
    }
    if (!prepared.program.empty()) {
        const double value = runCallsInProgram<false>(prepared, callValues.data(), nullptr);
        return prepared.result.kind == PreparedPiece::Filled ? runPiece(prepared.result) : value;
    }
    QList<double> values;
    for (qsizetype i = 0; i < prepared.calls.size(); ++i) {
        const PreparedCalls::Call &call = prepared.calls[i];
        values.clear();
        for (const std::shared_ptr<const PreparedPiece> &piece : call.values)
            values.append(piece ? evaluatePiece(*piece) : std::numeric_limits<double>::quiet_NaN());
        if (call.function < 0) {
            callValues[i] = 0.0;
            continue;
        }
        if (!call.rawHasValues || !readsArgumentTexts(call.function)) {
            callValues[i] = callBuiltin(call.function, call.rawArguments, std::span(values.constData(), size_t(values.size())));
            continue;
        }
        QStringList raw;
        raw.reserve(call.rawArguments.size());
        for (const QString &text : call.rawArguments)
            raw.append(withCallValues(text, callValues.data()));
        callValues[i] = callBuiltin(call.function, raw, std::span(values.constData(), size_t(values.size())));
    }
    return runPiece(prepared.result);
}

double ExpressionEvaluator::runPiece(const PreparedPiece &piece)
{
    if (readsFieldFormulas && piece.unreadableAsField) {
        m_unreadable = true;
        return 0.0;
    }
    if (piece.kind == PreparedPiece::Filled)
        return runWritten(*piece.written, m_slotValues);
    return runProgram(piece.program);
}

double ExpressionEvaluator::runWritten(const WrittenText &written, const double *callValues)
{
    QVarLengthArray<double, 256> numbers;
    QVarLengthArray<QString, 8> names;
    std::shared_ptr<const QList<Step>> program;
    {
        // Running the program may evaluate this text again (a named
        // formula that reads itself): the lock is let go before it runs.
        const std::lock_guard lock(written.mutex);
        WrittenText::Reading &reading = written.reading;
        if (!readsAsBefore(written, reading, callValues) && readAgain(written, reading, callValues))
            ++m_textsRead;
        numbers.append(reading.numbers.data(), qsizetype(reading.numbers.size()));
        for (const QString &name : std::as_const(reading.names))
            names.append(name);
        program = reading.program;
    }
    struct Restore {
        const double *&numbers;
        const QString *&names;
        const double *savedNumbers;
        const QString *savedNames;
        ~Restore()
        {
            numbers = savedNumbers;
            names = savedNames;
        }
    } restore{m_writtenNumbers, m_writtenNames, m_writtenNumbers, m_writtenNames};
    m_writtenNumbers = numbers.constData();
    m_writtenNames = names.constData();
    return runProgram(*program);
}

} // namespace vl::expr
