// The choice rules driven directly, against a small model of them. Seeded
// random sequences of steps of every kind the rules take run on a project
// of two pages whose fields share bytes (a byte inside a word, two bits
// fields on one byte and the byte under both, a table of bytes under a
// table of words): a user's step on one element (inside an open edit group
// or not) or on several at once, leaving an element other than or as the
// record of the ECU holds it, before any record of the ECU's pages and
// after one of one page or both; an Undo of the last step; a write the ECU
// acknowledged; a burn acknowledged (the window's and velmora-cli's) or
// never acknowledged; a read of the ECU's bytes as sent, or changed on its
// own; a page the ECU changed on its own taken; the ECU switched off and on.
// After every step the record of choices, its marks of what was sent and
// not burned, the elements changed since they were sent and the record of
// the ECU's flash are compared with the model. A failure prints the seed
// and its steps.
//
// The model, from the rules alone: the record of the ECU holds what its
// flash holds as last known (read, or burned and acknowledged). An element
// is chosen where a user's step leaves it other than that record; a step
// that leaves it as the record holds it ends its choice. Without a record,
// a step that changes an element chooses it, and one that gives it back the
// number it held before the step that chose it ends the choice. A write the
// ECU acknowledged into its working memory keeps the choice, marked as sent,
// until a burn is acknowledged; a step that leaves the element chosen keeps
// the mark (it changes nothing in the ECU's working memory). A read takes
// the ECU's number where nothing is chosen and keeps every choice; a read
// that finds a sent element as sent keeps the flash's number in the record.
// A page the ECU changed on its own, taken while connected, gives every
// element the ECU's number: a choice it holds as sent stays, one whose
// number it replaced ends. A burn writes the choices; one the ECU never
// acknowledged leaves what was sent marked as sent, the ECU's pages read
// before it the record. An Undo or Redo gives back the bytes, and the record
// as it was where there is no record of the ECU; where there is one, an
// element chosen then and chosen again has the number it was chosen from
// then.
//
// What the model adds of bytes shared: a choice is of an element's bytes (a
// bits field's bits alone), so a step on an element ends the choice of every
// element of another field over its bytes that reads as the record again,
// and an Undo over shared bytes gives each element over them its choice as
// the step found it where its bytes still differ from the record, and
// chooses one whose bytes no choice explains. A step that changes an
// element marked as sent leaves the ECU's working memory holding what was
// sent: a burn acknowledged then drops the mark and keeps the choice. That
// is known until the ECU takes the element's bytes again, the window's burn
// is acknowledged or a step ends the choice it was sent for.

#include "TestSeeds.h"

#include "project/ChoiceRules.h"

#include "ini/IniParser.h"

#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace vl;
using vl::project::ChoiceGround;
using vl::project::ChoiceRules;

namespace {

struct Element {
    const char *field;
    qint32 index;
    int page;
    int offset;
    int size; // bytes, little-endian
    bool isSigned = false;
    int bitStart = -1; // a bits field's bits
    int bitEnd = -1;
    bool bits() const { return bitStart >= 0; }
};
constexpr Element kElements[] = {
    {"a", 0, 1, 0, 1},        {"s", 0, 1, 1, 1, true},     {"word", 0, 1, 2, 2},  {"lowByte", 0, 1, 2, 1},
    {"mode", 0, 1, 4, 1, false, 0, 1}, {"flag", 0, 1, 4, 1, false, 4, 4},      {"modeByte", 0, 1, 4, 1},
    {"table", 0, 1, 6, 1},    {"table", 1, 1, 7, 1},       {"table", 2, 1, 8, 1}, {"table", 3, 1, 9, 1},
    {"pairs", 0, 1, 6, 2},    {"pairs", 1, 1, 8, 2},       {"c", 0, 2, 0, 1},     {"d", 0, 2, 1, 1},
    {"d", 1, 2, 2, 1},
};
constexpr int kCount = int(std::size(kElements));
const QMap<int, int> kPageSizes{{1, 12}, {2, 4}};

quint32 mask(const Element &e)
{
    return ((1u << (e.bitEnd - e.bitStart + 1)) - 1u) << e.bitStart;
}

// What the element's bytes hold, a bits field's bits alone.
quint32 rawOf(const Element &e, const QByteArray &page)
{
    quint32 raw = 0;
    for (int b = 0; b < e.size; ++b)
        raw |= quint32(quint8(page.at(e.offset + b))) << (8 * b);
    return e.bits() ? (raw & mask(e)) >> e.bitStart : raw;
}

double numberOf(const Element &e, const QByteArray &page)
{
    const quint32 raw = rawOf(e, page);
    return e.isSigned ? double(qint8(quint8(raw))) : double(raw);
}

void put(const Element &e, QByteArray &page, quint32 raw)
{
    if (e.bits()) {
        const quint32 byte = quint8(page.at(e.offset));
        page[e.offset] = char((byte & ~mask(e)) | ((raw << e.bitStart) & mask(e)));
        return;
    }
    for (int b = 0; b < e.size; ++b)
        page[e.offset + b] = char((raw >> (8 * b)) & 0xFF);
}

bool same(const Element &e, const QByteArray &a, const QByteArray &b)
{
    return rawOf(e, a) == rawOf(e, b);
}

void copyElement(const Element &e, const QByteArray &from, QByteArray &to)
{
    put(e, to, rawOf(e, from));
}

// Two elements of other fields over one byte or more, bits fields only
// where their bits meet.
bool over(const Element &a, const Element &b)
{
    if (qstrcmp(a.field, b.field) == 0 || a.page != b.page)
        return false;
    if (a.offset >= b.offset + b.size || b.offset >= a.offset + a.size)
        return false;
    return !(a.bits() && b.bits() && (mask(a) & mask(b)) == 0);
}

bool fieldsOver(const char *a, const char *b)
{
    for (const Element &x : kElements) {
        for (const Element &y : kElements) {
            if (qstrcmp(x.field, a) == 0 && qstrcmp(y.field, b) == 0 && over(x, y))
                return true;
        }
    }
    return false;
}

// An element over any byte of a field's bytes.
bool overBytesOf(const Element &x, const char *field)
{
    for (const Element &y : kElements) {
        if (qstrcmp(y.field, field) == 0 && x.page == y.page && x.offset < y.offset + y.size
            && y.offset < x.offset + x.size)
            return true;
    }
    return false;
}

struct ModelChoice {
    bool chosen = false;
    bool sent = false;
    std::optional<double> from;
    // A step changed it since the ECU last took its bytes; told of a sent
    // element only.
    bool changedSinceSent = false;
    friend bool operator==(const ModelChoice &a, const ModelChoice &b)
    {
        return a.chosen == b.chosen && a.sent == b.sent && a.from == b.from
               && (!a.sent || a.changedSinceSent == b.changedSinceSent);
    }
};
using ModelRecord = std::array<ModelChoice, kCount>;

// The rules as the header of this file words them.
struct Model {
    QMap<int, QByteArray> own;
    std::optional<QMap<int, QByteArray>> flash; // the record of the ECU
    ModelRecord at;
    std::set<int> writtenGivingBack;

    bool recordOf(int page) const { return flash && flash->contains(page); }
    // The choice ends with its marks; what is known of the ECU's working
    // memory stays.
    void end(int e)
    {
        const bool changed = at[size_t(e)].changedSinceSent;
        at[size_t(e)] = ModelChoice();
        at[size_t(e)].changedSinceSent = changed;
    }
    // A user's step ends the choice: what was sent for it is nobody's now.
    void endByStep(int e)
    {
        if (at[size_t(e)].sent)
            at[size_t(e)].changedSinceSent = false;
        end(e);
    }

    void step(int e, bool changed, double before, double now)
    {
        ModelChoice &c = at[size_t(e)];
        const Element &element = kElements[e];
        if (changed && c.sent)
            c.changedSinceSent = true;
        const int page = element.page;
        if (recordOf(page)) {
            if (same(element, own[page], flash->value(page)))
                endByStep(e);
            else
                c.chosen = true;
            for (int x = 0; x < kCount; ++x) {
                if (over(element, kElements[x]) && at[size_t(x)].chosen
                    && same(kElements[x], own[page], flash->value(page)))
                    end(x);
            }
            return;
        }
        if (c.chosen && c.from && *c.from == now) {
            endByStep(e);
            return;
        }
        if (changed && !c.chosen) {
            c.chosen = true;
            c.from = before;
        }
    }

    void acknowledged(int page, int offset, int size)
    {
        for (int e = 0; e < kCount; ++e) {
            const Element &element = kElements[e];
            ModelChoice &c = at[size_t(e)];
            if (element.page == page && c.chosen && element.offset >= offset
                && element.offset + element.size <= offset + size) {
                c.sent = true;
                c.changedSinceSent = false;
            }
        }
    }

    // A burn acknowledged with nothing sent tells nothing.
    void burned()
    {
        if (std::none_of(at.begin(), at.end(), [](const ModelChoice &c) { return c.sent; }))
            return;
        for (int e = 0; e < kCount; ++e) {
            ModelChoice &c = at[size_t(e)];
            const bool changed = std::exchange(c.changedSinceSent, false);
            if (!c.sent)
                continue;
            c.sent = false;
            if (changed)
                continue;
            const int page = kElements[e].page;
            if (recordOf(page))
                copyElement(kElements[e], own[page], (*flash)[page]);
            end(e);
        }
    }

    // The ECU's pages read: marks and the record; `burned`, pages it
    // acknowledged burning.
    void read(const QMap<int, QByteArray> &pages, bool burned)
    {
        QMap<int, QByteArray> seen = flash.value_or(QMap<int, QByteArray>());
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            QByteArray page = it.value();
            for (int e = 0; e < kCount; ++e) {
                ModelChoice &c = at[size_t(e)];
                const Element &element = kElements[e];
                if (element.page != it.key() || !c.sent)
                    continue;
                if (burned || !same(element, own[it.key()], it.value()))
                    c.sent = false;
                else if (recordOf(it.key())) {
                    copyElement(element, flash->value(it.key()), page);
                }
            }
            seen.insert(it.key(), page);
        }
        flash = seen;
    }

    // The choices the record holds end, but for one sent.
    void ecuHolds(int page)
    {
        for (int e = 0; e < kCount; ++e) {
            const ModelChoice &c = at[size_t(e)];
            if (kElements[e].page == page && c.chosen && !c.sent
                && same(kElements[e], own[page], flash->value(page)))
                end(e);
        }
    }

    // One field's choice made exactly `elements` as the record of choices
    // gives it back: marks of elements still chosen stay, and the number
    // chosen from of one chosen again is `before`'s.
    void giveBackField(const char *field, const std::set<int> &elements, const ModelRecord &before)
    {
        std::set<int> now;
        for (int e = 0; e < kCount; ++e) {
            if (qstrcmp(kElements[e].field, field) == 0 && at[size_t(e)].chosen)
                now.insert(e);
        }
        if (now == elements)
            return;
        for (int e = 0; e < kCount; ++e) {
            if (qstrcmp(kElements[e].field, field) != 0)
                continue;
            ModelChoice &c = at[size_t(e)];
            if (!elements.count(e)) {
                end(e);
            } else if (!c.chosen) {
                c.chosen = true;
                c.from = before[size_t(e)].from;
            }
        }
    }

    void giveBack(const QStringList &fields, const ModelRecord &before)
    {
        for (const QString &name : fields) {
            const QByteArray field = name.toLatin1();
            int page = 0;
            for (const Element &element : kElements) {
                if (field == element.field)
                    page = element.page;
            }
            if (recordOf(page)) {
                giveBackOver(field.constData(), page, before);
            } else {
                std::set<int> was;
                for (int e = 0; e < kCount; ++e) {
                    if (field == kElements[e].field && before[size_t(e)].chosen)
                        was.insert(e);
                }
                giveBackField(field.constData(), was, before);
            }
            giveBackFrom(field.constData(), before);
            for (int e = 0; e < kCount; ++e) {
                ModelChoice &c = at[size_t(e)];
                if (field == kElements[e].field && before[size_t(e)].sent && before[size_t(e)].chosen
                    && writtenGivingBack.count(e) && c.chosen)
                    c.sent = true;
            }
        }
        writtenGivingBack.clear();
    }

    void giveBackOver(const char *field, int page, const ModelRecord &before)
    {
        std::vector<const char *> fields{field};
        bool shares = false;
        for (const Element &element : kElements) {
            if (element.page == page && fieldsOver(field, element.field)
                && std::find_if(fields.begin(), fields.end(), [&](const char *f) { return qstrcmp(f, element.field) == 0; })
                       == fields.end()) {
                fields.push_back(element.field);
                shares = true;
            }
        }
        if (!shares)
            return;
        const QByteArray ownPage = own[page];
        const QByteArray held = flash->value(page);
        for (const char *other : fields) {
            std::set<int> now;
            for (int e = 0; e < kCount; ++e) {
                if (qstrcmp(kElements[e].field, other) != 0)
                    continue;
                const bool lies = overBytesOf(kElements[e], field);
                if (lies ? before[size_t(e)].chosen && !same(kElements[e], ownPage, held) : at[size_t(e)].chosen)
                    now.insert(e);
            }
            giveBackField(other, now, before);
        }
        // What no choice explains is chosen.
        QByteArray explained = held;
        for (int e = 0; e < kCount; ++e) {
            if (kElements[e].page == page && at[size_t(e)].chosen)
                copyElement(kElements[e], ownPage, explained);
        }
        for (const char *other : fields) {
            for (int e = 0; e < kCount; ++e) {
                if (qstrcmp(kElements[e].field, other) == 0 && overBytesOf(kElements[e], field)
                    && !same(kElements[e], ownPage, explained) && !at[size_t(e)].chosen)
                    at[size_t(e)].chosen = true;
            }
            giveBackFrom(other, before);
        }
    }

    // An Undo gives the record back: an element of the field chosen then
    // and now was chosen from the number it was chosen from then.
    void giveBackFrom(const char *field, const ModelRecord &before)
    {
        for (int e = 0; e < kCount; ++e) {
            if (qstrcmp(kElements[e].field, field) == 0 && before[size_t(e)].chosen && at[size_t(e)].chosen)
                at[size_t(e)].from = before[size_t(e)].from;
        }
    }
};

// The rules on a project of the fixture, as ProjectManager hands it over.
struct Rig {
    ini::IniFile definition;
    tune::Tune tune;
    tune::TuneCodec codec;
    tune::StorageOverlaps overlaps;
    std::optional<tune::TuneLookup> lookup;
    QMap<int, QByteArray> own;
    std::optional<tune::PageImages> ecu;
    ChoiceRules rules;

    explicit Rig(const QString &path) : definition(ini::IniParser().parse(path)), overlaps(definition)
    {
        lookup.emplace(definition, tune);
    }
    ChoiceGround ground()
    {
        return ChoiceGround{tune.chosen, definition, codec, overlaps, *lookup, own, ecu ? &*ecu : nullptr};
    }
    const ini::IniField *field(const char *name) const
    {
        return lookup->find(QString::fromLatin1(name)).field;
    }
};

ModelRecord modelOf(const Rig &rig)
{
    ModelRecord record;
    for (int e = 0; e < kCount; ++e) {
        const QString name = QString::fromLatin1(kElements[e].field);
        const qint32 index = kElements[e].index;
        ModelChoice &c = record[size_t(e)];
        c.chosen = rig.tune.chosen.isChosen(name, index);
        c.sent = rig.tune.chosen.isSent(name, index);
        c.changedSinceSent = rig.rules.changedSinceSent().contains({name, index});
        c.from = rig.tune.chosen.chosenFrom(name, index);
    }
    return record;
}

QString choiceWords(const ModelChoice &c)
{
    if (!c.chosen)
        return QStringLiteral("-");
    QString words = QStringLiteral("chosen");
    if (c.from)
        words += QStringLiteral(" from %1").arg(*c.from);
    if (c.sent)
        words += QStringLiteral(", sent");
    if (c.changedSinceSent)
        words += QStringLiteral(", changed since");
    return words;
}

QString elementWords(int e)
{
    return QStringLiteral("%1[%2]").arg(QLatin1StringView(kElements[e].field)).arg(kElements[e].index);
}

QString pagesWords(const std::optional<QMap<int, QByteArray>> &pages)
{
    if (!pages)
        return QStringLiteral("none");
    QStringList words;
    for (auto it = pages->begin(); it != pages->end(); ++it)
        words << QStringLiteral("%1:%2").arg(it.key()).arg(QString::fromLatin1(it.value().toHex(' ')));
    return words.join(QStringLiteral("; "));
}

// The first difference between the rules and the model; empty where none.
QString differenceOf(const Rig &rig, const Model &model)
{
    const ModelRecord actual = modelOf(rig);
    for (int e = 0; e < kCount; ++e) {
        if (!(actual[size_t(e)] == model.at[size_t(e)]))
            return QStringLiteral("%1 is %2, the model says %3")
                .arg(elementWords(e), choiceWords(actual[size_t(e)]), choiceWords(model.at[size_t(e)]));
    }
    if (rig.ecu != model.flash)
        return QStringLiteral("the record of the ECU is %1, the model says %2")
            .arg(pagesWords(rig.ecu), pagesWords(model.flash));
    return {};
}

// A run of steps from one seed.
class Run
{
public:
    Run(quint32 seed, const QString &definition) : m_random(seed), m_rig(definition)
    {
        for (auto it = kPageSizes.begin(); it != kPageSizes.end(); ++it) {
            QByteArray page(it.value(), '\0');
            for (char &byte : page)
                byte = char(m_random.bounded(4));
            m_rig.own.insert(it.key(), page);
            m_ram.insert(it.key(), page);
        }
        m_model.own = m_rig.own;
        m_flashOfEcu = m_ram;
    }

    // The steps, a first long phase of them never reading the ECU's pages.
    QString run(int steps)
    {
        const int quiet = int(m_random.bounded(steps / 2));
        for (int i = 0; i < steps; ++i) {
            oneStep(i >= quiet);
            const QString difference = differenceOf(m_rig, m_model);
            if (!difference.isEmpty())
                return QStringLiteral("after step %1 (%2): %3\nsteps:\n%4")
                    .arg(i + 1)
                    .arg(m_log.constLast(), difference, m_log.join(QLatin1Char('\n')));
        }
        return {};
    }

private:
    struct Written {
        int element;
        quint32 raw;
    };
    struct History {
        QStringList fields;
        std::vector<Written> before; // every element of the fields, as the step found them
        tune::RecordOfChoices record;
        ModelRecord model;
    };

    int pick(int count) { return int(m_random.bounded(count)); }

    // A number for the element: the record's, the one it was chosen from,
    // the ECU's, its own or another.
    quint32 numberFor(int e)
    {
        const Element &element = kElements[e];
        const quint32 top = element.bits() ? mask(element) >> element.bitStart
                                           : (element.size == 2 ? 0xFFFFu : 0xFFu);
        switch (pick(6)) {
        case 0:
            if (m_model.recordOf(element.page))
                return rawOf(element, m_model.flash->value(element.page));
            break;
        case 1:
            if (m_model.at[size_t(e)].from)
                return quint32(qint32(*m_model.at[size_t(e)].from)) & top;
            break;
        case 2:
            return rawOf(element, m_ram.value(element.page));
        case 3:
            return rawOf(element, m_rig.own.value(element.page));
        default:
            break;
        }
        return quint32(pick(4)) & top;
    }

    void write(int e, quint32 raw)
    {
        const int page = kElements[e].page;
        put(kElements[e], m_rig.own[page], raw);
        m_model.own = m_rig.own;
    }

    ChoiceRules::Step stepOf(int e, const QByteArray &before)
    {
        const Element &element = kElements[e];
        const QByteArray &now = m_rig.own.value(element.page);
        return ChoiceRules::Step{m_rig.field(element.field), element.page, element.index, !same(element, before, now),
                                 ChoiceRules::Numbers{true, numberOf(element, before), numberOf(element, now)}};
    }

    void modelStep(const ChoiceRules::Step &step, int e)
    {
        m_model.step(e, step.changed, step.numbers.before, step.numbers.now);
    }

    History historyOf(const std::set<int> &elements)
    {
        History history;
        for (const int e : elements) {
            const QString field = QString::fromLatin1(kElements[e].field);
            if (!history.fields.contains(field))
                history.fields << field;
        }
        for (int e = 0; e < kCount; ++e) {
            if (history.fields.contains(QString::fromLatin1(kElements[e].field)))
                history.before.push_back({e, rawOf(kElements[e], m_rig.own.value(kElements[e].page))});
        }
        history.record = m_rig.tune.chosen.record();
        history.model = m_model.at;
        return history;
    }

    void userStep()
    {
        const int e = pick(kCount);
        const quint32 raw = numberFor(e);
        History history = historyOf({e});
        const QByteArray before = m_rig.own.value(kElements[e].page);
        write(e, raw);
        const ChoiceRules::Step step = stepOf(e, before);
        ChoiceGround ground = m_rig.ground();
        const bool inGroup = pick(4) == 0;
        if (inGroup)
            m_rig.rules.openGroup(&m_rig.tune.chosen);
        m_rig.rules.settleStep(ground, step);
        if (inGroup)
            m_rig.rules.closeGroup(&m_rig.tune.chosen);
        modelStep(step, e);
        m_history.push_back(std::move(history));
        m_log << QStringLiteral("%1 set to %2%3").arg(elementWords(e)).arg(raw).arg(inGroup ? " in a group" : "");
    }

    void groupStep()
    {
        std::set<int> elements;
        const int count = 2 + pick(3);
        while (int(elements.size()) < count)
            elements.insert(pick(kCount));
        History history = historyOf(elements);
        const QMap<int, QByteArray> before = m_rig.own;
        QStringList words;
        for (const int e : elements) {
            const quint32 raw = numberFor(e);
            write(e, raw);
            words << QStringLiteral("%1 to %2").arg(elementWords(e)).arg(raw);
        }
        std::vector<ChoiceRules::Step> steps;
        for (const int e : elements)
            steps.push_back(stepOf(e, before.value(kElements[e].page)));
        m_rig.rules.openGroup(&m_rig.tune.chosen);
        m_rig.rules.closeGroup(&m_rig.tune.chosen);
        ChoiceGround ground = m_rig.ground();
        m_rig.rules.settleGroup(ground, steps);
        size_t i = 0;
        for (const int e : elements)
            modelStep(steps[i++], e);
        m_history.push_back(std::move(history));
        m_log << QStringLiteral("a group set %1").arg(words.join(QStringLiteral(", ")));
    }

    void undo()
    {
        if (m_history.empty()) {
            m_log << QStringLiteral("nothing to undo");
            return;
        }
        const History history = std::move(m_history.back());
        m_history.pop_back();
        m_rig.rules.givingBackBegins();
        for (const Written &written : history.before) {
            const Element &element = kElements[written.element];
            const QByteArray before = m_rig.own.value(element.page);
            if (rawOf(element, before) == written.raw)
                continue;
            write(written.element, written.raw);
            const ChoiceRules::Step step = stepOf(written.element, before);
            ChoiceGround ground = m_rig.ground();
            m_rig.rules.settleStep(ground, step);
            modelStep(step, written.element);
            m_model.writtenGivingBack.insert(written.element);
        }
        m_rig.rules.givingBackEnds();
        ChoiceGround ground = m_rig.ground();
        m_rig.rules.giveBack(ground, history.fields, history.record);
        m_model.giveBack(history.fields, history.model);
        m_log << QStringLiteral("undo of %1").arg(history.fields.join(QStringLiteral(", ")));
    }

    // The ECU acknowledged a write of the project's bytes.
    void acknowledge()
    {
        const int page = 1 + pick(2);
        const int size = kPageSizes.value(page);
        const int offset = pick(size);
        const int length = 1 + pick(size - offset);
        const QByteArray bytes = m_rig.own.value(page).mid(offset, length);
        m_ram[page].replace(offset, length, bytes);
        ChoiceGround ground = m_rig.ground();
        m_rig.rules.ecuWrote(ground, page, offset, bytes);
        m_model.acknowledged(page, offset, length);
        m_log << QStringLiteral("the ECU took page %1 bytes %2..%3").arg(page).arg(offset).arg(offset + length - 1);
    }

    void windowBurn()
    {
        m_flashOfEcu = m_ram;
        ChoiceGround ground = m_rig.ground();
        m_rig.rules.ecuBurned(ground);
        m_model.burned();
        m_log << QStringLiteral("the ECU acknowledged the window's burn");
    }

    // What a read of the ECU's pages hands the rules, the project's bytes
    // taken in their place where `take`.
    void readPages(const QMap<int, QByteArray> &pages, bool burned, bool take)
    {
        {
            ChoiceGround ground = m_rig.ground();
            m_rig.ecu = m_rig.rules.ecuPagesRead(ground, pages, burned);
        }
        m_model.read(pages, burned);
        if (take) {
            for (auto it = pages.begin(); it != pages.end(); ++it)
                m_rig.own.insert(it.key(), it.value());
            m_model.own = m_rig.own;
        }
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            ChoiceGround ground = m_rig.ground();
            m_rig.rules.ecuHolds(ground, it.key(), 0, m_rig.ecu->value(it.key()));
            m_model.ecuHolds(it.key());
        }
    }

    QMap<int, QByteArray> somePages(const QMap<int, QByteArray> &from)
    {
        QMap<int, QByteArray> pages;
        switch (pick(3)) {
        case 0:
            pages.insert(1, from.value(1));
            break;
        case 1:
            pages.insert(2, from.value(2));
            break;
        default:
            pages = from;
            break;
        }
        return pages;
    }

    void cliBurn()
    {
        const QMap<int, QByteArray> pages = somePages(m_rig.own);
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            m_ram.insert(it.key(), it.value());
            m_flashOfEcu.insert(it.key(), it.value());
        }
        readPages(pages, true, false);
        m_log << QStringLiteral("the ECU acknowledged velmora-cli's burn of pages %1").arg(pagesWords(pages));
    }

    // velmora-cli's burn whose link dropped at the burn: the pages read
    // before it, then what the ECU took into its working memory.
    void unacknowledgedBurn()
    {
        const QMap<int, QByteArray> read = somePages(m_ram);
        readPages(read, false, false);
        for (auto it = read.begin(); it != read.end(); ++it) {
            const QByteArray sent = m_rig.own.value(it.key());
            m_ram.insert(it.key(), sent);
            ChoiceGround ground = m_rig.ground();
            m_rig.rules.ecuWrote(ground, it.key(), 0, sent);
            m_model.acknowledged(it.key(), 0, int(sent.size()));
        }
        m_log << QStringLiteral("a burn of pages %1 the ECU never acknowledged").arg(pagesWords(read));
    }

    // The ECU changes a byte or two of its working memory on its own.
    void changeOnItsOwn()
    {
        for (int i = 1 + pick(2); i > 0; --i) {
            const int e = pick(kCount);
            put(kElements[e], m_ram[kElements[e].page], quint32(pick(4)));
        }
    }

    void read(bool changed, bool take)
    {
        if (changed)
            changeOnItsOwn();
        QMap<int, QByteArray> pages = somePages(m_ram);
        if (take) {
            const int page = pages.firstKey();
            pages = {{page, m_ram.value(page)}};
            if (pages.value(page) == m_rig.own.value(page)) {
                m_log << QStringLiteral("the ECU's page %1 holds the project's").arg(page);
                return;
            }
        }
        readPages(pages, false, take);
        m_log << QStringLiteral("%1 pages %2")
                     .arg(take ? QStringLiteral("took the ECU's changed") : changed ? QStringLiteral("read changed")
                                                                                    : QStringLiteral("read"),
                          pagesWords(pages));
    }

    void oneStep(bool online)
    {
        // Before the first read: steps, writes the ECU took and the
        // window's burns, which read nothing.
        const int kind = pick(online ? 13 : 8);
        switch (kind) {
        case 0:
        case 1:
        case 2:
            userStep();
            break;
        case 3:
            groupStep();
            break;
        case 4:
            undo();
            break;
        case 5:
        case 6:
            acknowledge();
            break;
        case 7:
            windowBurn();
            break;
        case 8:
            cliBurn();
            break;
        case 9:
            unacknowledgedBurn();
            break;
        case 10:
            read(pick(2) == 0, false);
            break;
        case 11:
            read(true, true);
            break;
        default:
            m_ram = m_flashOfEcu;
            m_log << QStringLiteral("the ECU switched off and on");
            break;
        }
    }

    QRandomGenerator m_random;
    Rig m_rig;
    Model m_model;
    QMap<int, QByteArray> m_ram;       // the ECU's working memory
    QMap<int, QByteArray> m_flashOfEcu; // what it burned
    std::vector<History> m_history;
    QStringList m_log;
};

} // namespace

class TestChoiceRules : public QObject
{
    Q_OBJECT

private slots:
    void theRulesFollowTheModel_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u}))
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void theRulesFollowTheModel()
    {
        QFETCH(quint32, seed);
        Run run(seed, QStringLiteral(VL_FIXTURE_DIR "/choice-rules.ini"));
        const QString failure = run.run(1000);
        if (!failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(failure)));
    }
};

QTEST_GUILESS_MAIN(TestChoiceRules)
#include "tst_choicerules.moc"
