// What a field's limits or its storage did to the numbers of the last edit,
// told in the words the views use: the field's title, the number asked for,
// the limit that took it and the value kept.

#include "project/ProjectManager.h"

#include "project/HeldNumberText.h"

#include "base/NumberText.h"
#include "tune/FieldFormulas.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vl::project {
namespace {

// The fields a note of held values names; the rest are counted.
constexpr qsizetype kHeldFieldsNamed = 5;

QString asked(double value)
{
    return QString::fromLatin1(json::formatNumber(value));
}

// A bound or a kept number as the field shows the number it holds.
QString boundText(double value, int digits)
{
    return heldNumberText(value, digits);
}

QString boundWords(const LimitedValue &value)
{
    if (value.storage)
        return value.above ? QStringLiteral("above its storage maximum") : QStringLiteral("below its storage minimum");
    return value.above ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum");
}

// A field's title as the first words of a sentence. A dialog label that
// goes on from the row above it ("and correct below") is quoted and named,
// so that it reads as a name and not as the end of the sentence before.
QString sentenceTitle(const ini::IniFile &definition, const QString &name)
{
    const QString title = tune::fieldTitle(definition, name);
    if (title.isEmpty() || title == name || !title.front().isLower())
        return title;
    return QStringLiteral("\"%1\" (%2)").arg(title, name);
}

// The names a clause gives of the fields a limit reads; the rest are counted.
constexpr qsizetype kReadFieldsNamed = 5;

// "A, B and C"; past kReadFieldsNamed, "A, B, C, D, E and 3 more".
QString joinedTitles(QStringList titles)
{
    if (titles.size() > kReadFieldsNamed) {
        const qsizetype more = titles.size() - kReadFieldsNamed;
        titles = titles.mid(0, kReadFieldsNamed);
        titles.append(QStringLiteral("%1 more").arg(more));
    }
    if (titles.size() <= 1)
        return titles.value(0);
    return QStringList(titles.mid(0, titles.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + titles.last();
}

// The values of one field kept past one of its limits, its storage holding
// no number within them, as one clause: "254 is stored as 256, above its
// maximum 255, as its storage holds no number within its limits".
QString outsideClause(const std::vector<const LimitedValue *> &values, int digits)
{
    const LimitedValue &first = *values.front();
    const QString bound = first.above ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum");
    const bool sameNumber = std::all_of(values.begin(), values.end(),
                                        [&](const LimitedValue *v) { return v->requested == first.requested; });
    const qsizetype count = qsizetype(values.size());
    QString text = sameNumber ? QStringLiteral("%1 is stored").arg(asked(first.requested))
                              : QStringLiteral("%1 values are stored").arg(count);
    text += QStringLiteral(" as %1").arg(boundText(first.kept, digits));
    if (sameNumber && count > 1)
        text += QStringLiteral(" in %1 cells").arg(count);
    return text + QStringLiteral(", %1 %2, as its storage holds no number within its limits")
                      .arg(bound, fixedText(first.limit, digits));
}

// The values of one field the step left as they are held past one of its
// limits, as one clause: "holds 2.35, above its maximum 2.0; left as held",
// "holds 2.35 in 4 cells, …", "4 values lie above its maximum 2.0; left as
// held".
QString leftClause(const std::vector<const LimitedValue *> &values, int digits, const QString &source)
{
    const LimitedValue &first = *values.front();
    QString bound = QStringLiteral("%1 %2").arg(first.above ? QStringLiteral("above its maximum")
                                                            : QStringLiteral("below its minimum"),
                                                fixedText(first.limit, digits));
    if (!source.isEmpty())
        bound += QStringLiteral(", which follows ") + source;
    const QString held = boundText(first.kept, digits);
    const bool sameText = std::all_of(values.begin(), values.end(),
                                      [&](const LimitedValue *v) { return boundText(v->kept, digits) == held; });
    const qsizetype count = qsizetype(values.size());
    if (!sameText)
        return QStringLiteral("%1 values lie %2; left as held").arg(count).arg(bound);
    QString text = QStringLiteral("holds %1").arg(held);
    if (count > 1)
        text += QStringLiteral(" in %1 cells").arg(count);
    return text + QStringLiteral(", %1; left as held").arg(bound);
}

// The values of one field that one of its limits took, as one clause.
// `source` names what a limit follows ("which follows Home steps"); a
// limit where the storage holds no number says which storage bound then
// held.
QString clause(const std::vector<const LimitedValue *> &values, int digits, const QString &source)
{
    const LimitedValue &first = *values.front();
    const QString bound = boundWords(first);
    const QString limit = first.storage ? boundText(first.limit, digits) : fixedText(first.limit, digits);
    const bool beyondStorage = first.storageBound.has_value();
    const QString kept =
        first.storage || beyondStorage ? boundText(first.kept, digits) : fixedText(first.kept, digits);
    QString limitText = limit;
    QStringList about;
    if (!source.isEmpty())
        about.append(QStringLiteral("follows ") + source);
    if (beyondStorage) {
        about.append(QStringLiteral("lies %1 its storage %2 %3")
                         .arg(first.above ? QStringLiteral("below") : QStringLiteral("above"),
                              first.above ? QStringLiteral("minimum") : QStringLiteral("maximum"),
                              boundText(*first.storageBound, digits)));
    }
    if (!about.isEmpty())
        limitText += QStringLiteral(", which ") + about.join(QStringLiteral(" and "));
    const bool sameNumber = std::all_of(values.begin(), values.end(),
                                        [&](const LimitedValue *v) { return v->requested == first.requested; });
    const qsizetype count = qsizetype(values.size());
    if (!sameNumber)
        return QStringLiteral("%1 values are %2 %3; %4 kept").arg(count).arg(bound, limitText, kept);
    QString text = QStringLiteral("%1 is %2 %3; %4 kept").arg(asked(first.requested), bound, limitText, kept);
    if (count > 1)
        text += QStringLiteral(" in %1 cells").arg(count);
    return text;
}

// Of the elements a shared write reached, those now outside one of the
// field's limits, as one clause: "which now reads 0.06, below its minimum
// 0.60", "which now reads 0.06 in 4 cells, …", "where 3 values now lie
// below its minimum 0.60".
QString reachClause(const QList<double> &values, bool above, double limit, int digits)
{
    const QString bound = above ? QStringLiteral("above its maximum") : QStringLiteral("below its minimum");
    const QString limitText = fixedText(limit, digits);
    const QString first = fixedText(values.front(), digits);
    const bool sameText = std::all_of(values.begin(), values.end(),
                                      [&](double v) { return fixedText(v, digits) == first; });
    if (!sameText)
        return QStringLiteral("where %1 values now lie %2 %3").arg(values.size()).arg(bound, limitText);
    QString text = QStringLiteral("which now reads %1").arg(first);
    if (values.size() > 1)
        text += QStringLiteral(" in %1 cells").arg(values.size());
    return text + QStringLiteral(", %1 %2").arg(bound, limitText);
}

// The distinct numbers named in a sentence of moved bounds; past them the
// values are counted.
constexpr qsizetype kMovedValuesNamed = 3;

// One sentence for the values of a field that lie past one of its bounds
// after a bound moved: "Don't exceed now reads 762, above its maximum 27,
// which follows Home steps.", "Boost now reads 150 and 250, …", "Boost: 12
// values now lie above its maximum 100, which follows Mode."
QString movedClause(const QString &title, QList<double> values, bool above, double limit, int digits,
                    const QString &source)
{
    std::sort(values.begin(), values.end());
    QStringList texts;
    for (const double v : std::as_const(values)) {
        const QString text = fixedText(v, digits);
        if (!texts.contains(text))
            texts.append(text);
    }
    QString bound = QStringLiteral("%1 %2").arg(above ? QStringLiteral("above its maximum")
                                                      : QStringLiteral("below its minimum"),
                                                fixedText(limit, digits));
    if (!source.isEmpty())
        bound += QStringLiteral(", which follows ") + source;
    if (texts.size() > kMovedValuesNamed)
        return QStringLiteral("%1: %2 values now lie %3.").arg(title).arg(values.size()).arg(bound);
    QString list = texts.value(0);
    if (texts.size() > 1)
        list = QStringList(texts.mid(0, texts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
               + texts.last();
    if (values.size() > texts.size())
        list += QStringLiteral(" in %1 cells").arg(values.size());
    return QStringLiteral("%1 now reads %2, %3.").arg(title, list, bound);
}

// One sentence for a field whose bounds crossed when one of them moved: no
// value can meet both, so neither is named as a bound to meet. "Don't exceed
// reads 0; no value fits its limits now: its maximum -3, which follows Home
// steps, lies below its minimum 0."
QString crossedClause(const QString &title, QList<double> values, double low, double high, int digits,
                      const QString &lowSource, const QString &highSource)
{
    std::sort(values.begin(), values.end());
    QStringList texts;
    for (const double v : std::as_const(values)) {
        const QString text = fixedText(v, digits);
        if (!texts.contains(text))
            texts.append(text);
    }
    QString reads;
    if (texts.size() > kMovedValuesNamed) {
        reads = QStringLiteral("holds %1 values").arg(values.size());
    } else {
        reads = texts.value(0);
        if (texts.size() > 1)
            reads = QStringList(texts.mid(0, texts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
                    + texts.last();
        if (values.size() > texts.size())
            reads += QStringLiteral(" in %1 cells").arg(values.size());
        reads = QStringLiteral("reads ") + reads;
    }
    const auto bound = [&](const QString &which, double limit, const QString &source) {
        QString text = QStringLiteral("its %1 %2").arg(which, fixedText(limit, digits));
        if (!source.isEmpty())
            text += QStringLiteral(", which follows %1,").arg(source);
        return text;
    };
    // The bound that moved leads; a bound that follows nothing stays put.
    const bool maximumLeads = !highSource.isEmpty() || lowSource.isEmpty();
    const QString told = maximumLeads ? bound(QStringLiteral("maximum"), high, highSource)
                                            + QStringLiteral(" lies below its minimum ") + fixedText(low, digits)
                                      : bound(QStringLiteral("minimum"), low, lowSource)
                                            + QStringLiteral(" lies above its maximum ") + fixedText(high, digits);
    return QStringLiteral("%1 %2; no value fits its limits now: %3.").arg(title, reads, told);
}

} // namespace

QString ProjectManager::movedBoundsNote()
{
    if (lastChanged.isEmpty())
        return {};
    // Each field whose bounds read a changed one, once, in the order of
    // the changes; a field the edit wrote itself is told by its holds.
    QStringList readers;
    std::optional<QSet<QString>> written; // made once a bound reads a changed field
    for (const QString &changed : std::as_const(lastChanged)) {
        for (const QString &reader : scaleReaders().limitReaders(changed)) {
            if (!written)
                written.emplace(lastChanged.begin(), lastChanged.end());
            if (!written->contains(reader) && !readers.contains(reader) && boundReads(reader, changed))
                readers.append(reader);
        }
    }
    QStringList sentences;
    for (const QString &name : std::as_const(readers)) {
        const tune::TuneLookup::FieldEntry entry = findField(name);
        const ini::IniField *field = entry.field;
        const tune::TuneValue *stored = field ? tune->fields.find(field->Name) : nullptr;
        if (!stored || (field->Type != ini::IniFieldKind::Scalar && field->Type != ini::IniFieldKind::Array))
            continue;
        const double low = minimumOf(*field);
        const double high = maximumOf(*field);
        QList<double> below;
        QList<double> over;
        const qint32 count = field->Type != ini::IniFieldKind::Array ? qint32(stored->scalarValue.has_value())
                             : stored->arrayValues                   ? qint32(stored->arrayValues->size())
                                                                     : 0;
        for (qint32 index = 0; index < count; ++index) {
            const double v = valueOf(*field, entry.page, index);
            if (std::isfinite(low) && v < low)
                below.append(v);
            else if (std::isfinite(high) && v > high)
                over.append(v);
        }
        const int digits = std::clamp(digitsOf(*field), 0, 20);
        const QString title = sentenceTitle(*definition, field->Name);
        if (std::isfinite(low) && std::isfinite(high) && high < low) {
            QList<double> all;
            for (qint32 index = 0; index < count; ++index)
                all.append(valueOf(*field, entry.page, index));
            if (!all.isEmpty())
                sentences.append(crossedClause(title, all, low, high, digits, limitSource(*field, false),
                                               limitSource(*field, true)));
            continue;
        }
        if (!over.isEmpty())
            sentences.append(movedClause(title, over, true, high, digits, limitSource(*field, true)));
        if (!below.isEmpty())
            sentences.append(movedClause(title, below, false, low, digits, limitSource(*field, false)));
    }
    return sentences.join(QLatin1Char(' '));
}

QString ProjectManager::sharedLimitNote()
{
    QStringList sentences;
    for (auto it = lastReached.cbegin(); it != lastReached.cend(); ++it) {
        const ini::IniField *field = findField(it.key()).field;
        if (!field)
            continue;
        const int page = findField(it.key()).page;
        const bool hasLow = field->HasMin || (field->MinExpression && !field->MinExpression->isEmpty());
        const bool hasHigh = field->HasMax || (field->MaxExpression && !field->MaxExpression->isEmpty());
        const double low = hasLow ? minimumOf(*field) : -qInf();
        const double high = hasHigh ? maximumOf(*field) : qInf();
        QList<qint32> indices = it.value().indices.values();
        std::sort(indices.begin(), indices.end());
        QList<double> below;
        QList<double> over;
        for (const qint32 index : std::as_const(indices)) {
            const double v = valueOf(*field, page, index);
            if (std::isfinite(low) && v < low)
                below.append(v);
            else if (std::isfinite(high) && v > high)
                over.append(v);
        }
        if (below.isEmpty() && over.isEmpty())
            continue;
        const int digits = std::clamp(digitsOf(*field), 0, 20);
        QStringList clauses;
        if (!over.isEmpty())
            clauses.append(reachClause(over, true, high, digits));
        if (!below.isEmpty())
            clauses.append(reachClause(below, false, low, digits));
        sentences.append(QStringLiteral("%1 shares its bytes with %2, %3.")
                             .arg(sentenceTitle(*definition, it.value().writtenField),
                                  tune::fieldTitle(*definition, it.key()), clauses.join(QStringLiteral("; "))));
    }
    return sentences.join(QLatin1Char(' '));
}

QString ProjectManager::limitNote()
{
    if (!definition)
        return {};
    QStringList notes{heldValuesNote(), lastReached.isEmpty() ? QString() : sharedLimitNote(), movedBoundsNote()};
    notes.removeAll(QString());
    return notes.join(QLatin1Char(' '));
}

// Whether a limit of the field reads the changed one as its number is read
// now: the index of readers names every field a formula behind a name
// reads, also where a field of that name stands before the formula.
bool ProjectManager::boundReads(const QString &reader, const QString &changed)
{
    const ini::IniField *field = findField(reader).field;
    if (!field)
        return false;
    for (const std::optional<QString> *expression : {&field->MinExpression, &field->MaxExpression}) {
        if (*expression && !(*expression)->isEmpty()
            && namesLimitReads(**expression).contains(changed, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The titles of the fields a limit reads, other than the field itself.
QString ProjectManager::limitSource(const ini::IniField &field, bool high)
{
    const std::optional<QString> &expression = high ? field.MaxExpression : field.MinExpression;
    if (!expression || expression->isEmpty())
        return {};
    QStringList titles;
    for (const QString &name : namesLimitReads(*expression)) {
        const ini::IniField *read = findField(name).field;
        if (!read || read->Name == field.Name)
            continue;
        const QString title = tune::fieldTitle(*definition, read->Name);
        if (!titles.contains(title))
            titles.append(title);
    }
    return joinedTitles(titles);
}

// "its maximum gives no number while Home steps is 0, so it holds nothing":
// the limits of the field that give no number now, and the fields they read.
QString ProjectManager::noLimitClause(const ini::IniField &field)
{
    const bool lowCounts = field.HasMin || (field.MinExpression && !field.MinExpression->isEmpty());
    const bool highCounts = field.HasMax || (field.MaxExpression && !field.MaxExpression->isEmpty());
    const bool low = lowCounts && !std::isfinite(minimumOf(field));
    const bool high = highCounts && !std::isfinite(maximumOf(field));
    if (!low && !high)
        return {};
    QStringList values;
    for (const std::optional<QString> *expression : {&field.MinExpression, &field.MaxExpression}) {
        if ((expression == &field.MinExpression ? !low : !high) || !*expression || (*expression)->isEmpty())
            continue;
        for (const QString &name : namesLimitReads(**expression)) {
            const ini::IniField *read = findField(name).field;
            if (!read || read->Name == field.Name || (read->Type != ini::IniFieldKind::Scalar
                                                      && read->Type != ini::IniFieldKind::Bits))
                continue;
            const QString text = QStringLiteral("%1 is %2").arg(tune::fieldTitle(*definition, read->Name),
                                                               asked(value(read->Name, 0)));
            if (!values.contains(text))
                values.append(text);
        }
    }
    const QString which = low && high ? QStringLiteral("its limits give")
                          : high      ? QStringLiteral("its maximum gives")
                                      : QStringLiteral("its minimum gives");
    QString text = which + QStringLiteral(" no number");
    if (!values.isEmpty())
        text += QStringLiteral(" while ") + joinedTitles(values);
    return text + QStringLiteral(", so ") + (low && high ? QStringLiteral("they hold") : QStringLiteral("it holds"))
           + QStringLiteral(" nothing");
}

QString ProjectManager::heldValuesNote()
{
    if (!definition || lastLimited.empty())
        return {};
    // The held values grouped by field, in the order each was first held,
    // and within a field by what held them: its limits above and below,
    // then its storage above and below. One pass, so an import that held
    // every value of a large file costs what it wrote, and the sentence
    // names at most kHeldFieldsNamed fields.
    // A fifth group holds the values written while a limit gave no number,
    // the last two those kept past a limit above and below where the
    // storage holds no number within them.
    // Only the fields named are grouped; the others are counted, and a
    // value of the field before it is placed without a look-up.
    // The last two groups hold the values left as held past a limit above
    // and below.
    constexpr size_t kNoNumber = 4;
    using Groups = std::array<std::vector<const LimitedValue *>, 9>;
    std::vector<std::pair<QString, Groups>> named;
    named.reserve(size_t(kHeldFieldsNamed));
    // The names are those of the record, which outlives the set.
    QSet<QStringView> fields;
    fields.reserve(qsizetype(lastLimited.size()));
    Groups *last = nullptr;
    const QString *lastName = nullptr;
    for (const LimitedValue &value : lastLimited) {
        if (!lastName || value.field != *lastName) {
            lastName = &value.field;
            last = nullptr;
            const qsizetype before = fields.size();
            fields.insert(value.field);
            if (fields.size() != before && qsizetype(named.size()) < kHeldFieldsNamed) {
                last = &named.emplace_back(value.field, Groups{}).second;
            } else if (fields.size() == before) {
                const auto known = std::find_if(named.begin(), named.end(),
                                                [&](const auto &entry) { return entry.first == value.field; });
                last = known == named.end() ? nullptr : &known->second;
            }
        }
        const size_t group = value.noNumber        ? kNoNumber
                             : value.leftAsHeld    ? size_t(value.above ? 7 : 8)
                             : value.outsideLimits ? size_t(value.above ? 5 : 6)
                                                   : size_t((value.storage ? 2 : 0) + (value.above ? 0 : 1));
        if (last)
            (*last)[group].push_back(&value);
    }
    QStringList sentences;
    std::optional<tune::CellNames> cells; // made for the first field held in one cell alone
    for (const auto &[name, fieldGroups] : named) {
        const ini::IniField *field = findField(name).field;
        const int digits = field ? std::clamp(digitsOf(*field), 0, 20) : 0;
        QStringList clauses;
        if (!fieldGroups[kNoNumber].empty() && field) {
            if (QString free = noLimitClause(*field); !free.isEmpty()) {
                const std::vector<const LimitedValue *> &written = fieldGroups[kNoNumber];
                const bool heldOtherwise = std::any_of(fieldGroups.begin(), fieldGroups.end(), [&](const auto &taken) {
                    return &taken != &written && !taken.empty();
                });
                const bool sameNumber = std::all_of(written.begin(), written.end(), [&](const LimitedValue *v) {
                    return v->kept == written.front()->kept;
                });
                if (!heldOtherwise && sameNumber)
                    free += QStringLiteral("; %1 kept").arg(boundText(written.front()->kept, digits));
                clauses.append(free);
            }
        }
        for (size_t group = 0; group < 4; ++group) {
            const std::vector<const LimitedValue *> &taken = fieldGroups[group];
            if (taken.empty())
                continue;
            const bool byLimit = group < 2;
            clauses.append(clause(taken, digits,
                                  byLimit && field ? limitSource(*field, group == 0) : taken.front()->follows));
        }
        for (size_t group = 5; group < 7; ++group) {
            if (!fieldGroups[group].empty())
                clauses.append(outsideClause(fieldGroups[group], digits));
        }
        for (size_t group = 7; group < fieldGroups.size(); ++group) {
            if (!fieldGroups[group].empty())
                clauses.append(leftClause(fieldGroups[group], digits,
                                          field ? limitSource(*field, group == 7) : QString()));
        }
        if (clauses.isEmpty())
            continue;
        // A table's cell held alone is named as the tuner reads it.
        const LimitedValue *alone = nullptr;
        size_t heldCount = 0;
        for (const std::vector<const LimitedValue *> &group : fieldGroups) {
            heldCount += group.size();
            if (!group.empty())
                alone = group.front();
        }
        QString title = sentenceTitle(*definition, name);
        if (heldCount == 1 && field && field->Type == ini::IniFieldKind::Array && tune) {
            if (!cells)
                cells.emplace(*definition, *tune, tableDrawing());
            const tune::TuneValue *stored = tune->fields.find(name);
            const QString cell = cells->of(name, alone->index);
            if (stored && cell != tune::elementName(*stored, alone->index))
                title = cell;
        }
        sentences.append(title + QStringLiteral(": ")
                         + clauses.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }
    if (fields.size() > qsizetype(named.size()))
        sentences.append(QStringLiteral("%1 more field(s) held the same way.").arg(fields.size() - qsizetype(named.size())));
    return sentences.join(QLatin1Char(' '));
}

} // namespace vl::project
