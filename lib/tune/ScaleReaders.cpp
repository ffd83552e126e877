/*
 * Indexes which fields' expressions read which other fields, and uses that index to renew the
 * numbers of dependent fields after an edit. The constructor walks the definition once and fills
 * three lookups keyed by the name that is read; follow then walks outwards from the changed names,
 * decoding each reader from the page images and writing it into the tune. The two refusal
 * functions need no index: they test a single field's expressions or limits on the current tune,
 * and share one sentence builder that names the fields being waited for.
 */
#include "tune/ScaleReaders.h"

#include "base/NumberText.h"

#include <QSet>

#include <cmath>
#include <deque>

namespace vl::tune {
namespace {

// An empty expression text is treated like an absent one, so callers may dereference the optional
// once this holds.
bool counts(const std::optional<QString> &expression)
{
    return expression && !expression->isEmpty();
}

// "Stoichiometric ratio (stoich)", or the bare name when it has no title.
QString titled(const ini::IniFile &definition, const QString &name)
{
    const QString title = fieldTitle(definition, name);
    return title == name ? name : QStringLiteral("%1 (%2)").arg(title, name);
}

QString joined(const QStringList &parts)
{
    // An empty list gives an empty string, since value(0) tolerates a missing element where
    // first() would not. Three parts a, b, c give "a, b and c".
    if (parts.size() <= 1)
        return parts.value(0);
    return QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + parts.last();
}

// The names a wait sentence gives; the rest are counted.
constexpr qsizetype kWaitNamesShown = 5;

// "<title> waits for <titles>: its <what> give(s) no number while <name> is <value>",
// each title with its name ("Lambda Table (lambdaTable)").
// At most kWaitNamesShown names are given, then how many more there are.
QString waitSentence(const ini::IniField &field, const Tune &tune, const ini::IniFile &definition,
                     const QStringList &expressions, const QString &what)
{
    QStringList read;
    QSet<QString> seen;
    for (const QString &expression : expressions) {
        for (const QString &name : namesReadBy(expression, definition)) {
            // The field itself, repeats and names without a number on the tune are dropped. The
            // last test matters further down, where the result of tuneNumber is dereferenced
            // unchecked for every name kept here.
            if (name != field.Name && !seen.contains(name) && tuneNumber(tune, name)) {
                seen.insert(name);
                read.append(name);
            }
        }
    }
    const QString subject = titled(definition, field.Name);
    if (read.isEmpty())
        return QStringLiteral("%1: its %2 no number.").arg(subject, what);
    QStringList titles;
    QStringList values;
    for (const QString &name : read.mid(0, kWaitNamesShown)) {
        titles.append(titled(definition, name));
        values.append(QStringLiteral("%1 is %2").arg(name, QString::fromLatin1(json::formatNumber(*tuneNumber(tune, name)))));
    }
    // The same "more" text closes both lists, so titles and values stay parallel: with 7 names,
    // five are given and each list ends in "and 2 more".
    if (read.size() > kWaitNamesShown) {
        const QString more = QStringLiteral("%1 more").arg(read.size() - kWaitNamesShown);
        titles.append(more);
        values.append(more);
    }
    // All four texts go into one arg call, which replaces the markers in a single pass; with
    // chained calls a title containing "%2" would be substituted itself.
    return QStringLiteral("%1 waits for %2: its %3 no number while %4.")
        .arg(subject, joined(titles), what, joined(values));
}

} // namespace

// Two passes are needed because an expression may read a field declared later or on another page:
// the names must be complete before any expression is matched against them.
ScaleReaders::ScaleReaders(const ini::IniFile &definition)
{
    // An expression reads a field's number: only scalars and bits have one.
    QSet<QString> readable;
    QSet<QString> fieldNames;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            fieldNames.insert(field.Name);
            if (field.Type == ini::IniFieldKind::Scalar || field.Type == ini::IniFieldKind::Bits)
                readable.insert(field.Name);
        }
    }
    for (const auto &[number, page] : definition.Pages) {
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            const ini::IniField &field = page.Fields[size_t(position)];
            // This stands before the PC variable check on purpose: a PC variable counts as a
            // reader in the wider sets, but gets no Reader entry, so follow doesn't decode it from
            // a page image.
            noteReadByAny(field, definition, fieldNames);
            if (field.IsPcVariable)
                continue;
            QStringList names;
            for (const std::optional<QString> *expression : {&field.ScaleExpression, &field.TranslateExpression}) {
                if (!counts(*expression))
                    continue;
                for (const QString &name : namesReadBy(**expression, definition)) {
                    // A field whose scale and translate both read stoich gets one entry under
                    // stoich, and a field that reads itself gets none.
                    if (name != field.Name && readable.contains(name) && !names.contains(name))
                        names.append(name);
                }
            }
            for (const QString &name : std::as_const(names))
                m_readers[name].push_back(Reader{number, position});
        }
    }
}

// Names are matched against fields of every kind here, not just scalars and bits, so an array's
// name can be in m_readByAny while m_readers lacks it.
void ScaleReaders::noteReadByAny(const ini::IniField &field, const ini::IniFile &definition,
                                 const QSet<QString> &fieldNames)
{
    for (const std::optional<QString> *expression : {&field.ScaleExpression, &field.TranslateExpression,
                                                     &field.MinExpression, &field.MaxExpression,
                                                     &field.DigitsExpression}) {
        if (!counts(*expression))
            continue;
        // The loop runs over the addresses of the field's own members, so comparing pointers tells
        // which expression is at hand, even when two hold the same text.
        const bool limit = expression == &field.MinExpression || expression == &field.MaxExpression;
        for (const QString &name : namesReadBy(**expression, definition)) {
            if (name == field.Name || !fieldNames.contains(name))
                continue;
            m_readByAny.insert(name);
            if (limit) {
                QStringList &readers = m_limitReaders[name];
                // Looking at the last entry is enough to catch a field whose minimum and maximum
                // both read the name, as all expressions of one field are noted in a single call.
                if (readers.isEmpty() || readers.last() != field.Name)
                    readers.append(field.Name);
            }
        }
    }
}

QStringList ScaleReaders::follow(Tune &tune, const PageImages &images, const ini::IniFile &definition,
                                 const QStringList &changed) const
{
    TuneCodec codec;
    const bool bigEndian = isBigEndian(definition);
    QStringList decoded;
    // The changed names start out as visited, so none is queued a second time; one that reads
    // another changed field is still decoded below.
    QSet<QString> visited(changed.begin(), changed.end());
    std::deque<QString> pending(changed.begin(), changed.end());
    while (!pending.empty()) {
        const QString name = pending.front();
        pending.pop_front();
        const auto readers = m_readers.constFind(name);
        if (readers == m_readers.constEnd())
            continue;
        for (const Reader &reader : *readers) {
            const ini::IniPage *page = definition.Pages.find(reader.page);
            const auto image = images.constFind(reader.page);
            if (!page || image == images.constEnd() || reader.position >= qint32(page->Fields.size()))
                continue;
            const ini::IniField &field = page->Fields[size_t(reader.position)];
            // A field the tune holds no value for has no number to follow.
            TuneValue *current = tune.fields.find(field.Name);
            if (!current)
                continue;
            // Evaluated on the tune as it stands now, including numbers this loop has already
            // replaced. With scale { 0.1 / stoich } and no translate, a raw 147 reads 1 at stoich
            // 14.7 and 1.5 once stoich is 9.8.
            const auto [scale, translate] = codec.scalingOf(field, tune, definition);
            std::optional<TuneValue> value = codec.decodeFieldValue(*image, field, bigEndian, scale, translate);
            if (!value)
                continue;
            // Both must be copied before the move, which overwrites the entry that current points
            // to.
            value->units = current->units;
            value->digits = current->digits;
            *current = std::move(*value);
            // A field reading two changed fields is decoded once for each, but listed once, at the
            // place of its first decoding.
            if (!decoded.contains(field.Name))
                decoded.append(field.Name);
            // A field read in turn by other scales passes its new number on;
            // each field passes it once, so a circle of reads ends.
            if (!visited.contains(field.Name)) {
                visited.insert(field.Name);
                pending.push_back(field.Name);
            }
        }
    }
    return decoded;
}

std::optional<QString> scaleRefusal(const ini::IniField &field, const Tune &tune, const ini::IniFile &definition)
{
    // Fields of other kinds, such as bits and strings, are never refused on account of scaling.
    if (field.Type != ini::IniFieldKind::Scalar && field.Type != ini::IniFieldKind::Array)
        return std::nullopt;
    // A fixed scale and translate always give a number.
    if (!counts(field.ScaleExpression) && !counts(field.TranslateExpression))
        return std::nullopt;
    const TuneCodec codec;
    QStringList failing;
    // Scale and translate have separate tests because 0 is unusable as a scale but a valid
    // translate.
    if (counts(field.ScaleExpression) && codec.givesNoNumber(*field.ScaleExpression, tune, definition))
        failing.append(*field.ScaleExpression);
    if (counts(field.TranslateExpression)
        && codec.translateGivesNoNumber(*field.TranslateExpression, tune, definition))
        failing.append(*field.TranslateExpression);
    if (failing.isEmpty())
        return std::nullopt;
    const bool scale = counts(field.ScaleExpression) && failing.contains(*field.ScaleExpression);
    const bool translate = counts(field.TranslateExpression) && failing.contains(*field.TranslateExpression);
    // The verb is part of the text so that it agrees with its subject: "its scale gives no
    // number", but "its scale and translate give no number".
    const QString what = scale && translate ? QStringLiteral("scale and translate give")
                         : scale            ? QStringLiteral("scale gives")
                                            : QStringLiteral("translate gives");
    return waitSentence(field, tune, definition, failing, what);
}

// The caller passes the limits already evaluated. A limit that is not finite counts only when an
// expression stands behind it, and 0 is an ordinary limit here, unlike for a scale.
std::optional<QString> limitsRefusal(const ini::IniField &field, const Tune &tune, const ini::IniFile &definition,
                                     double low, double high)
{
    QStringList failing;
    if (counts(field.MinExpression) && !std::isfinite(low))
        failing.append(*field.MinExpression);
    if (counts(field.MaxExpression) && !std::isfinite(high))
        failing.append(*field.MaxExpression);
    if (failing.isEmpty())
        return std::nullopt;
    return waitSentence(field, tune, definition, failing, QStringLiteral("limits give"));
}

} // namespace vl::tune
