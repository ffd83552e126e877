// The record of choices as a container: random steps of every kind it
// offers, each checked against a small model of what it promises. Its
// names come in the order of their UTF-16 code units; a mark (sent and not
// burned, a number chosen from) qualifies a chosen element alone and goes
// with its choice; a choice given back keeps the marks of elements still
// chosen and takes the number of one chosen again from what it was; an
// entry that reads as unchanged since a save holds what it held then.

#include "tune/Choices.h"

#include "TestSeeds.h"

#include <QTest>

#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

using vl::tune::Choice;
using vl::tune::Choices;

namespace {

struct Units {
    bool operator()(const QString &a, const QString &b) const
    {
        return std::u16string_view(reinterpret_cast<const char16_t *>(a.utf16()), size_t(a.size()))
               < std::u16string_view(reinterpret_cast<const char16_t *>(b.utf16()), size_t(b.size()));
    }
};

struct ModelEntry {
    std::set<qint32> elements;
    std::set<qint32> sent;
    std::map<qint32, double> from;
    bool operator==(const ModelEntry &) const = default;
};
using Model = std::map<QString, ModelEntry, Units>;

ModelEntry entryOf(const Choice &choice)
{
    ModelEntry entry;
    entry.elements = {choice.elements.cbegin(), choice.elements.cend()};
    entry.sent = {choice.sent.cbegin(), choice.sent.cend()};
    for (auto it = choice.from.cbegin(); it != choice.from.cend(); ++it)
        entry.from.emplace(it.key(), it.value());
    return entry;
}

// Ends the model's element and its marks; drops an entry left empty.
void endInModel(Model &model, const QString &name, qint32 index)
{
    const auto at = model.find(name);
    if (at == model.end())
        return;
    at->second.elements.erase(index);
    at->second.sent.erase(index);
    at->second.from.erase(index);
    if (at->second.elements.empty())
        model.erase(at);
}

} // namespace

class ChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    void randomStepsKeepWhatTheRecordPromises_data()
    {
        QTest::addColumn<quint64>("seed");
        for (const quint64 seed : testSeeds<quint64>({1ULL, 5ULL, 99ULL, 20270103ULL}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void randomStepsKeepWhatTheRecordPromises()
    {
        QFETCH(quint64, seed);
        Draws next(seed);
        // Names whose code-unit order differs from a comparison by code
        // point: a surrogate pair sorts before U+FF21.
        const QStringList names{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("ab"),
                                QString::fromUtf16(u"\uFF21"), QString::fromUtf16(u"\U0001F600"),
                                QString::fromUtf16(u"caf\u00e9"), QStringLiteral("wide10"), QStringLiteral("wide9")};
        Choices record;
        Model model;
        Model atSave;
        quint64 text = 0;
        QStringList steps;
        // Copies of the record kept aside, each with what it held then.
        std::vector<std::pair<Choices, Model>> copies;
        const auto fail = [&](const QString &what) {
            QFAIL(qPrintable(QStringLiteral("seed %1, after the steps:\n  %2\n%3")
                                 .arg(seed)
                                 .arg(steps.join(QStringLiteral("\n  ")), what)));
        };
        for (int step = 0; step < 600; ++step) {
            QString name = names.at(qsizetype(next(quint64(names.size()))));
            qint32 index = qint32(next(5));
            // Most steps are on an element chosen (or marked) already.
            if (!model.empty() && next(4) != 0) {
                auto at = model.begin();
                std::advance(at, qsizetype(next(quint64(model.size()))));
                const std::set<qint32> &pool = !at->second.sent.empty() && next(2) == 0 ? at->second.sent
                                                                                          : at->second.elements;
                auto element = pool.begin();
                std::advance(element, qsizetype(next(quint64(pool.size()))));
                name = at->first;
                index = *element;
            }
            const double number = double(next(7)) - 3;
            const bool chosen = model.count(name) && model.at(name).elements.count(index);
            switch (next(13)) {
            case 0:
            case 1: {
                const bool known = next(2) == 0;
                steps.append(QStringLiteral("choose %1[%2]%3").arg(name).arg(index).arg(known ? QStringLiteral(" from %1").arg(number) : QString()));
                record.choose(name, index, known ? std::optional<double>(number) : std::nullopt);
                if (!chosen) {
                    model[name].elements.insert(index);
                    if (known)
                        model[name].from[index] = number;
                }
                break;
            }
            case 2:
                steps.append(QStringLiteral("end %1[%2]").arg(name).arg(index));
                record.end(name, index);
                endInModel(model, name, index);
                break;
            case 3:
                steps.append(QStringLiteral("end %1").arg(name));
                record.end(name);
                model.erase(name);
                break;
            case 4:
                steps.append(QStringLiteral("end the odd elements of %1").arg(name));
                record.endIf(name, [](qint32 at) { return at % 2 == 1; });
                for (const qint32 odd : {1, 3})
                    endInModel(model, name, odd);
                break;
            case 5:
                steps.append(QStringLiteral("mark %1[%2] sent").arg(name).arg(index));
                record.markSent(name, index);
                if (chosen)
                    model[name].sent.insert(index);
                break;
            case 6:
                steps.append(QStringLiteral("unmark %1[%2]").arg(name).arg(index));
                record.unmarkSent(name, index);
                if (model.count(name))
                    model[name].sent.erase(index);
                break;
            case 7: {
                // Now and then, so that marks build up.
                if (next(3) != 0)
                    break;
                steps.append(QStringLiteral("burned"));
                const QHash<QString, QSet<qint32>> taken = record.takeSent();
                QHash<QString, QSet<qint32>> expected;
                for (auto &[key, entry] : model) {
                    if (!entry.sent.empty())
                        expected.insert(key, QSet<qint32>(entry.sent.begin(), entry.sent.end()));
                    entry.sent.clear();
                }
                if (taken != expected)
                    return fail(QStringLiteral("the marks taken are not those held"));
                break;
            }
            case 8: {
                // An Undo's give-back: elements 0..2 as a moment held them.
                QSet<qint32> elements;
                for (qint32 at = 0; at < 3; ++at) {
                    if (next(2) == 0)
                        elements.insert(at);
                }
                Choice before;
                before.from.insert(2, number);
                steps.append(QStringLiteral("give %1 back %2 elements").arg(name).arg(elements.size()));
                record.giveBack(name, elements, before);
                if (elements.isEmpty()) {
                    model.erase(name);
                    break;
                }
                ModelEntry now;
                const ModelEntry was = model.count(name) ? model.at(name) : ModelEntry();
                for (const qint32 at : elements) {
                    now.elements.insert(at);
                    const bool held = was.elements.count(at) > 0;
                    if (held && was.sent.count(at))
                        now.sent.insert(at);
                    if (held && was.from.count(at))
                        now.from[at] = was.from.at(at);
                    else if (!held && at == 2)
                        now.from[at] = number;
                }
                model[name] = now;
                break;
            }
            case 9:
                steps.append(QStringLiteral("copy the record"));
                record = Choices(record);
                // A copy kept aside, or the steps going on on the copy
                // while the record is kept aside: each holds what it held
                // whatever the other does.
                copies.emplace_back(record, model);
                if (next(2) == 0) {
                    steps.append(QStringLiteral("go on on the copy"));
                    std::swap(record, copies.back().first);
                }
                if (copies.size() > 3)
                    copies.erase(copies.begin());
                break;
            case 10:
                // Now and then, so that the record grows between.
                if (next(4) != 0)
                    break;
                steps.append(QStringLiteral("clear"));
                record.clear();
                model.clear();
                break;
            default:
                steps.append(QStringLiteral("save"));
                // Whatever counts as unchanged since the last save holds
                // what it held then.
                text += 1;
                record.writeLastLines(text - 1, text, [&](const QString &key, const Choice &choice,
                                                          vl::tune::ChoiceLines &, bool unchanged) {
                    if (unchanged && (!atSave.count(key) || !(atSave.at(key) == entryOf(choice))))
                        fail(QStringLiteral("%1 reads as unchanged since the save, and is not").arg(key));
                });
                if (QTest::currentTestFailed())
                    return;
                atSave = model;
            }
            // The record holds what the model holds, in its order.
            Model held;
            QStringList order;
            for (const auto &[key, entry] : record) {
                order.append(key);
                if (entry.choice.elements.isEmpty())
                    return fail(QStringLiteral("%1 is held with nothing chosen").arg(key));
                held.emplace(key, entryOf(entry.choice));
            }
            QStringList expectedOrder;
            for (const auto &[key, entry] : model)
                expectedOrder.append(key);
            if (order != expectedOrder)
                return fail(QStringLiteral("the names come as %1, not %2")
                                .arg(order.join(u' '), expectedOrder.join(u' ')));
            if (!(held == model))
                return fail(QStringLiteral("the record holds otherwise than the model"));
            for (const auto &[copy, was] : copies) {
                Model heldByCopy;
                for (const auto &[key, entry] : copy)
                    heldByCopy.emplace(key, entryOf(entry.choice));
                if (!(heldByCopy == was) || (copy == record) != (was == model))
                    return fail(QStringLiteral("a copy of the record holds otherwise than it did"));
            }
            for (const auto &[key, entry] : held) {
                for (const qint32 mark : entry.sent) {
                    if (!entry.elements.count(mark))
                        return fail(QStringLiteral("%1[%2] is marked and not chosen").arg(key).arg(mark));
                }
                if (record.isChosen(key, *entry.elements.begin()) != true || record.value(key).size() != qsizetype(entry.elements.size()))
                    return fail(QStringLiteral("%1 reads otherwise by name").arg(key));
            }
        }
    }
};

QTEST_GUILESS_MAIN(ChoicesTest)
#include "tst_choices.moc"
