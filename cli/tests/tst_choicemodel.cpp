// The record of what the user chose, tested against a small model of its
// rule rather than path by path. Seeded random sequences of steps run on a
// project: the window's (an edit, a number given back, a whole-table write,
// Undo and Redo, a limit moved by another field, the ECU acknowledging a
// write into its working memory, the window's burn, Work Offline and a
// connect, a page the ECU changed on its own taken, save and reopen),
// velmora-cli's (read-tune, read-tune --replace, burn, sync) and the ECU's (switched off and on, another tool's burn),
// against velmora-sim-ecu; velmora-cli's set commands, offline and pushed
// online, with numbers past the limits, the number held (past a limit that
// moved or not) and numbers a bits field has no option for; a burn, the
// window's or velmora-cli's, whose link drops at a command (a read, a write
// or the burn itself), so that the ECU never acknowledges it. A run starts
// with a long phase that never reads the ECU. After every step the project's numbers, its
// record of choices, of what was sent and not burned and of what the ECU's
// flash holds, and the cells Tune Differences marks as the user's, are
// compared with the model; after every burn, the ECU's bytes. A failure
// prints the seed and its steps; VL_CHOICE_SEED runs another seed.
//
// The model, from the rules alone: the record of the ECU holds what its
// flash holds as last known (read, or burned and acknowledged). An element
// is chosen where a user's step leaves it other than that record; a step
// that leaves it as the record holds it ends its choice. Without a record,
// a step that changes an element chooses it, and one that gives it back the
// number it held before the step that chose it ends the choice. A write the
// ECU acknowledged into its working memory keeps the choice, marked as sent,
// until a burn is acknowledged; a step that leaves the element chosen keeps
// the mark (it changes nothing in the ECU's working memory). A read takes the ECU's number where nothing
// is chosen and keeps every choice; a read that finds a sent element as
// sent keeps the flash's number in the record. A page the ECU changed on
// its own, taken while connected, gives every element the ECU's number: a
// choice it holds as sent stays, one whose number it replaced ends. A burn writes the choices
// and is refused where anything else differs; one the ECU never
// acknowledged leaves what was sent marked as sent, the ECU's pages read
// before it the record. An Undo or Redo gives back the bytes, and the
// record as it was where there is no record of the ECU. A set command's
// number is held to the limits unless it is the number the element holds,
// which leaves it as it is; a bits field takes only its options. A set
// pushed online writes the ECU where it differs only in what was chosen
// (and not changed on the ECU since) or set.

#include "SimulatedEcu.h"
#include "TestSeeds.h"

#include "project/ProjectManager.h"
#include "project/TuneCompareModel.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>

#include <memory>
#include <optional>

namespace {

const QString kDefinition = agentFixture(QStringLiteral("choice-model.ini"));

struct Element {
    const char *field;
    int index;
    int offset;
    bool isSigned;
    int size = 1;      // bytes, little-endian
    bool bits = false; // the two low bits of its byte
};
constexpr Element kElements[] = {{"stepHome", 0, 0, false}, {"maxSteps", 0, 1, false}, {"trim", 0, 2, true},
                                 {"veTable", 0, 4, false},  {"veTable", 1, 5, false},  {"veTable", 2, 6, false},
                                 {"veTable", 3, 7, false},  {"mode", 0, 3, false, 1, true},
                                 {"rpmMax", 0, 14, false, 2}};
constexpr int kCount = int(std::size(kElements));
constexpr int kMode = 7;
constexpr int kRpmMax = 8;
// The elements of one byte of their own, which another tool writes.
bool plainByte(int e)
{
    return e != kMode && e != kRpmMax;
}

int numberOf(const Element &element, const QByteArray &page)
{
    const auto byteAt = [&](int offset) { return offset < page.size() ? quint8(page.at(offset)) : quint8(0); };
    if (element.bits)
        return byteAt(element.offset) & 0x3;
    if (element.size == 2)
        return byteAt(element.offset) | (byteAt(element.offset + 1) << 8);
    return element.isSigned ? int(qint8(byteAt(element.offset))) : int(byteAt(element.offset));
}

// The page of the numbers, each element's bytes as it stores them.
QByteArray pageOf(const int (&numbers)[kCount])
{
    QByteArray page(16, '\0');
    for (int e = 0; e < kCount; ++e) {
        const Element &element = kElements[e];
        if (element.bits) {
            page[element.offset] = char((quint8(page.at(element.offset)) & ~0x3) | (numbers[e] & 0x3));
        } else {
            for (int b = 0; b < element.size; ++b)
                page[element.offset + b] = char((numbers[e] >> (8 * b)) & 0xFF);
        }
    }
    return page;
}

QString wordsOf(const Element &element)
{
    if (QLatin1StringView(element.field) != QLatin1StringView("veTable"))
        return QString::fromLatin1(element.field);
    return QStringLiteral("veTable[row %1, col %2]").arg(element.index / 2).arg(element.index % 2);
}

// A number in a sentence: a bits field's after the option it names.
QString numberWords(int e, int number)
{
    static const char *const kOptions[3] = {"Off", "On", "Auto"};
    if (e == kMode && number >= 0 && number < 3)
        return QStringLiteral("\"%1\" (%2)").arg(QLatin1StringView(kOptions[number])).arg(number);
    return QString::number(number);
}

// An element and its number as a note names them: a cell of the VE Table by
// its row from the top and column as the table is drawn (the first row on
// top), at its axes (which the model leaves at 0), then its number.
QString toldWords(int e, int number)
{
    const Element &element = kElements[e];
    if (QLatin1StringView(element.field) != QLatin1StringView("veTable"))
        return QStringLiteral("%1 %2").arg(wordsOf(element), numberWords(e, number));
    return QStringLiteral("VE Table, row %1 from the top, column %2 at veRpm 0 rpm, veLoad 0 kPa: %3")
        .arg(element.index / 2 + 1)
        .arg(element.index % 2 + 1)
        .arg(number);
}

// What the user chose, what the ECU's RAM and flash hold and what the
// project holds, per element.
struct Model {
    int project[kCount] = {};
    int ram[kCount] = {};
    int flash[kCount] = {};
    bool haveRecord = false;
    int record[kCount] = {};
    bool chosen[kCount] = {};
    bool sent[kCount] = {};
    int from[kCount] = {};
    bool online = false;
    bool dirty[kCount] = {};

    // A user's step that leaves element e at `now`.
    void step(int e, int now)
    {
        const int before = project[e];
        project[e] = now;
        if (now != before)
            dirty[e] = online;
        if (haveRecord) {
            chosen[e] = project[e] != record[e];
        } else if (chosen[e] && now == from[e]) {
            chosen[e] = false;
        } else if (now != before && !chosen[e]) {
            chosen[e] = true;
            from[e] = before;
        }
        // The step changed nothing in the ECU's working memory: what it
        // holds sent stays marked while the element stays chosen.
        sent[e] = sent[e] && chosen[e];
    }
    // The ECU's pages read into the project: the record, the marks.
    void read()
    {
        for (int e = 0; e < kCount; ++e) {
            const bool stillSent = sent[e] && ram[e] == project[e];
            if (!(stillSent && haveRecord))
                record[e] = ram[e];
            sent[e] = stillSent;
            chosen[e] = chosen[e] && project[e] != record[e];
        }
        haveRecord = true;
    }
    // A burn of velmora-cli the ECU never acknowledged: the pages it read
    // first are what the ECU was last seen to hold, what it sent of the
    // choices is marked as sent, and the ECU's working memory holds it
    // where the writes reached it.
    void burnNotAcknowledged(bool written)
    {
        read();
        for (int e = 0; e < kCount; ++e) {
            sent[e] = chosen[e];
            if (written)
                ram[e] = project[e];
        }
    }
    // A burn (or a pushed set) the ECU acknowledged: its flash holds the
    // project, and nothing is chosen.
    void burned()
    {
        for (int e = 0; e < kCount; ++e) {
            ram[e] = flash[e] = record[e] = project[e];
            chosen[e] = sent[e] = false;
        }
        haveRecord = true;
    }
    // The number a set command stores: the number held itself leaves the
    // element as it is; any other is held to the limits and the storage.
    int stored(int e, int asked) const
    {
        if (asked == project[e])
            return asked;
        switch (e) {
        case 0: return std::clamp(asked, 0, 250);
        case 1: return std::max(0, std::min(std::max(asked, 0), project[0] - 3));
        case 2: return std::clamp(asked, -20, 20);
        case kMode: return std::clamp(asked, 0, 3);
        case kRpmMax: return std::clamp(asked, 0, 9000);
        default: return std::clamp(asked, 0, 200);
        }
    }
};

// One step of the window's history: the elements it wrote, from and to,
// and the record of choices with its marks before and after it.
struct HistoryStep {
    std::vector<std::pair<int, std::pair<int, int>>> writes; // element, (before, after)
    vl::tune::RecordOfChoices chosenBefore;
    vl::tune::RecordOfChoices chosenAfter;
    bool modelChosenBefore[kCount] = {};
    bool modelChosenAfter[kCount] = {};
    bool modelSentBefore[kCount] = {};
    bool modelSentAfter[kCount] = {};
};

class Run
{
public:
    Run(quint32 seed, SimEcu &ecu, const QString &projectFile) : m_random(seed), m_ecu(ecu), m_file(projectFile)
    {
        reopen();
    }

    QStringList steps;
    QString failure;

    // The first `quiet` steps never read the ECU: a project never read.
    bool go(int count, int quiet)
    {
        for (int i = 0; i < count && failure.isEmpty(); ++i) {
            m_quiet = i < quiet;
            oneStep();
            if (failure.isEmpty())
                compare();
        }
        return failure.isEmpty();
    }

private:
    QRandomGenerator m_random;
    SimEcu &m_ecu;
    QString m_file;
    Model m;
    std::unique_ptr<vl::project::ProjectManager> w; // the window's project
    std::vector<HistoryStep> m_undo;
    std::vector<HistoryStep> m_redo;
    // One link held open, as the window's: made again after a power cycle.
    std::unique_ptr<EcuPages> m_link;
    bool m_quiet = false;

    EcuPages &link()
    {
        if (!m_link)
            m_link = std::make_unique<EcuPages>(m_ecu.port(), kDefinition);
        return *m_link;
    }

    int pick(int n) { return int(m_random.bounded(quint32(n))); }
    void fail(const QString &why)
    {
        if (failure.isEmpty())
            failure = why;
    }
    void reopen()
    {
        w = std::make_unique<vl::project::ProjectManager>();
        w->openProject(m_file);
        m_undo.clear();
        m_redo.clear();
    }
    void save() { w->save(); }

    // A number inside the element's limits as the project holds them.
    std::optional<int> legal(int e)
    {
        const Element &element = kElements[e];
        if (QLatin1StringView(element.field) == QLatin1StringView("stepHome"))
            return 3 + pick(248);
        if (QLatin1StringView(element.field) == QLatin1StringView("maxSteps")) {
            if (m.project[0] < 3)
                return std::nullopt;
            return pick(m.project[0] - 2);
        }
        if (e == kMode)
            return pick(3);
        if (e == kRpmMax)
            return pick(9001);
        if (element.isSigned)
            return pick(41) - 20;
        return pick(201);
    }

    // A number for a set command: inside the limits, past them, or the one
    // the element holds.
    int askedFor(int e)
    {
        const int kind = pick(5);
        if (kind == 0)
            return m.project[e];
        if (kind <= 2) {
            if (const std::optional<int> inside = legal(e))
                return *inside;
        }
        if (e == kMode)
            return pick(7);
        if (e == kRpmMax)
            return pick(12001) - 1000;
        return pick(451) - 50;
    }

    // velmora-cli's set of the element, offline or pushed to the ECU.
    void cliSet(int e, int asked, bool online)
    {
        const Element &element = kElements[e];
        const QString number = QString::number(asked);
        QStringList arguments;
        if (QLatin1StringView(element.field) == QLatin1StringView("veTable"))
            arguments = {"set-table-cell", "--id", "veTable1", "--row", QString::number(element.index / 2), "--col",
                         QString::number(element.index % 2), "--value", number};
        else if (e == kMode)
            arguments = {"set-bits", "--name", "mode", "--value", number};
        else
            arguments = {"set-scalar", "--name", QString::fromLatin1(element.field), "--value", number};
        arguments << "-p" << m_file;
        if (!online)
            arguments << "--offline";
        const int stored = m.stored(e, asked);
        // A bits field takes only its options.
        const bool refused = e == kMode && stored > 2 && stored != m.project[e];
        // Pushed where the ECU differs from the project only in what was
        // set, or chosen and not changed on the ECU since it was read.
        bool pushed = online && !refused;
        for (int x = 0; pushed && x < kCount; ++x) {
            if (x == e || (x != e && m.ram[x] == m.project[x]))
                continue;
            if (!m.chosen[x] || (m.haveRecord && m.ram[x] != m.record[x]))
                pushed = false;
        }
        if (pushed) {
            // Every other element the ECU holds as the project.
            for (int x = 0; x < kCount; ++x) {
                if (x != e && m.ram[x] != m.project[x] && !m.chosen[x])
                    pushed = false;
            }
        }
        m.online = false;
        cli(arguments, [&](const CliRun &run) {
            if (run.exitCode != (refused ? 1 : 0))
                return fail(QStringLiteral("%1 answered %2: %3").arg(arguments.front()).arg(run.exitCode)
                                .arg(QString::fromUtf8(run.out)));
            if (refused && !envelope(run).value("error").toString().contains(QStringLiteral("0 \"Off\", 1 \"On\", 2 \"Auto\"")))
                fail(QStringLiteral("the refusal names no options: ") + QString::fromUtf8(run.out));
            const bool told = run.err.contains("[CLI] ECU sync: pushed changes");
            if (online && !refused && told != pushed)
                fail(QStringLiteral("the set was %1pushed, the model says otherwise: %2")
                         .arg(told ? "" : "not ", QString::fromUtf8(run.err)));
        });
        if (refused)
            return;
        m.step(e, stored);
        if (pushed) {
            m.burned();
            checkEcuBytes(QStringLiteral("a pushed set"));
        }
    }

    void windowWrite(const std::vector<std::pair<int, int>> &writes, bool group)
    {
        HistoryStep history;
        history.chosenBefore = w->recordOfChoices();
        std::copy(std::begin(m.chosen), std::end(m.chosen), history.modelChosenBefore);
        std::copy(std::begin(m.sent), std::end(m.sent), history.modelSentBefore);
        if (group)
            w->beginEditGroup();
        for (const auto &[e, value] : writes) {
            history.writes.push_back({e, {m.project[e], value}});
            w->setValue(QString::fromLatin1(kElements[e].field), kElements[e].index, value);
        }
        if (group)
            w->endEditGroup();
        for (const auto &[e, value] : writes)
            m.step(e, value);
        history.chosenAfter = w->recordOfChoices();
        std::copy(std::begin(m.chosen), std::end(m.chosen), history.modelChosenAfter);
        std::copy(std::begin(m.sent), std::end(m.sent), history.modelSentAfter);
        m_undo.push_back(std::move(history));
        m_redo.clear();
        save();
    }

    void undoOrRedo(bool undo)
    {
        std::vector<HistoryStep> &from = undo ? m_undo : m_redo;
        HistoryStep history = std::move(from.back());
        from.pop_back();
        QStringList fields;
        {
            const vl::project::ProjectManager::Restoring restoring(*w);
            w->beginEditGroup();
            for (auto it = history.writes.rbegin(); it != history.writes.rend(); ++it) {
                const int e = it->first;
                const int value = undo ? it->second.first : it->second.second;
                w->setValue(QString::fromLatin1(kElements[e].field), kElements[e].index, value);
                fields.append(QString::fromLatin1(kElements[e].field));
            }
            w->endEditGroup();
        }
        fields.removeDuplicates();
        w->giveBackChoices(fields, undo ? history.chosenBefore : history.chosenAfter);
        for (auto it = history.writes.rbegin(); it != history.writes.rend(); ++it) {
            const int e = it->first;
            const int value = undo ? it->second.first : it->second.second;
            const int before = m.project[e];
            m.project[e] = value;
            if (value != before)
                m.dirty[e] = m.online;
            if (m.haveRecord)
                m.chosen[e] = m.project[e] != m.record[e];
            else
                m.chosen[e] = undo ? history.modelChosenBefore[e] : history.modelChosenAfter[e];
            // An element written back that the ECU held sent and not burned
            // then, chosen then and now, is marked so again: the Undo gives
            // back the record with its marks.
            const bool sentThen = undo ? history.modelSentBefore[e] : history.modelSentAfter[e];
            const bool chosenThen = undo ? history.modelChosenBefore[e] : history.modelChosenAfter[e];
            // One still chosen keeps the mark it had: the step did not
            // reach the ECU.
            m.sent[e] = m.chosen[e] && (m.sent[e] || (value != before && sentThen && chosenThen));
        }
        (undo ? m_redo : m_undo).push_back(std::move(history));
        save();
    }

    // The window's acknowledged writes of what it edited online.
    void acknowledge()
    {
        const QByteArray own = w->pageImages().value(1);
        for (int e = 0; e < kCount; ++e) {
            if (!m.dirty[e])
                continue;
            const QByteArray bytes = own.mid(kElements[e].offset, kElements[e].size);
            if (!link().writeRam(0, kElements[e].offset, bytes)) {
                fail(QStringLiteral("the ECU did not take a write"));
                return;
            }
            w->holdEcuBytes(1, kElements[e].offset, bytes);
            m.ram[e] = m.project[e];
            m.sent[e] = m.chosen[e];
            m.dirty[e] = false;
        }
        save();
    }

    void ecuBurned()
    {
        for (int e = 0; e < kCount; ++e)
            m.flash[e] = m.ram[e];
    }

    void checkEcuBytes(const QString &after)
    {
        const QByteArray page = link().read().value(1);
        for (int e = 0; e < kCount; ++e) {
            if (numberOf(kElements[e], page) != m.ram[e])
                fail(QStringLiteral("after %1 the ECU holds %2 for %3, the model %4")
                         .arg(after)
                         .arg(numberOf(kElements[e], page))
                         .arg(wordsOf(kElements[e]))
                         .arg(m.ram[e]));
        }
        for (int offset = 8; offset < 14; ++offset) {
            if (page.at(offset) != 0)
                fail(QStringLiteral("after %1 the ECU's byte %2 of no modelled element changed").arg(after).arg(offset));
        }
    }

    void cli(const QStringList &arguments, const std::function<void(const CliRun &)> &check)
    {
        save();
        const CliRun run = runCli(arguments);
        check(run);
        reopen();
    }

    void oneStep()
    {
        // Of 28: the window's steps most often, velmora-cli's (each a
        // process with a link of its own) least. While the project is never
        // to read the ECU, only the steps that leave it so.
        static constexpr int kKinds[28] = {0,  0,  0,  1,  2,  2,  3,  4,  4,  5,  6,  6,  7,  8,
                                           9,  10, 11, 13, 15, 16, 17, 18, 18, 19, 19, 20, 21, 22};
        static constexpr int kQuietKinds[12] = {0, 0, 1, 2, 2, 3, 4, 4, 5, 16, 18, 22};
        // While the window is connected, half the steps are its own, so
        // that its writes, reads and burns meet often before it goes.
        static constexpr int kOnlineKinds[12] = {0, 0, 1, 2, 3, 4, 6, 6, 7, 7, 17, 21};
        const int kind = m_quiet                   ? kQuietKinds[pick(12)]
                         : m.online && pick(2) == 0 ? kOnlineKinds[pick(12)]
                                                    : kKinds[pick(28)];
        const int e = pick(kCount);
        switch (kind) {
        case 0:
        case 1: { // an edit
            const std::optional<int> value = legal(e);
            if (!value)
                return oneStep();
            steps.append(QStringLiteral("edit %1 = %2").arg(wordsOf(kElements[e])).arg(*value));
            windowWrite({{e, *value}}, false);
            break;
        }
        case 2: { // a number given back
            const int back = m.haveRecord ? m.record[e] : m.chosen[e] ? m.from[e] : m.project[e];
            if (e == 1 && (m.project[0] < 3 || back > m.project[0] - 3))
                return oneStep();
            steps.append(QStringLiteral("give back %1 = %2").arg(wordsOf(kElements[e])).arg(back));
            windowWrite({{e, back}}, false);
            break;
        }
        case 3: { // a whole-table write, one cell changed
            const int cell = 3 + pick(4);
            const int value = pick(201);
            std::vector<std::pair<int, int>> writes;
            for (int c = 3; c < 7; ++c)
                writes.emplace_back(c, c == cell ? value : m.project[c]);
            steps.append(QStringLiteral("whole table, %1 = %2").arg(wordsOf(kElements[cell])).arg(value));
            windowWrite(writes, true);
            break;
        }
        case 4: // Undo, Redo
            if (m_undo.empty() && m_redo.empty())
                return oneStep();
            if (!m_undo.empty() && (m_redo.empty() || pick(2) == 0)) {
                steps.append(QStringLiteral("undo"));
                undoOrRedo(true);
            } else {
                steps.append(QStringLiteral("redo"));
                undoOrRedo(false);
            }
            break;
        case 5: { // a limit moved by another field: maxSteps keeps its bytes
            const int home = 3 + pick(248);
            steps.append(QStringLiteral("limit moved: stepHome = %1").arg(home));
            windowWrite({{0, home}}, false);
            break;
        }
        case 6: // the window's writes acknowledged into the ECU's working memory
            if (!m.online)
                return oneStep();
            steps.append(QStringLiteral("acknowledged"));
            acknowledge();
            break;
        case 7: { // the window's burn
            if (!m.online)
                return oneStep();
            steps.append(QStringLiteral("window burn"));
            acknowledge();
            if (!link().burn(0))
                return fail(QStringLiteral("the ECU refused the burn"));
            ecuBurned();
            w->ecuBurned();
            for (int x = 0; x < kCount; ++x) {
                if (m.sent[x]) {
                    m.record[x] = m.project[x];
                    m.chosen[x] = false;
                    m.sent[x] = false;
                }
            }
            save();
            checkEcuBytes(QStringLiteral("the window's burn"));
            break;
        }
        case 8: // Work Offline, or a connect, which reads the ECU's pages
            if (m.online) {
                steps.append(QStringLiteral("work offline"));
                m.online = false;
                std::fill(std::begin(m.dirty), std::end(m.dirty), false);
            } else {
                steps.append(QStringLiteral("connect"));
                const QByteArray page = link().read().value(1);
                w->holdPageBytes({{1, page}});
                m.read();
                m.online = true;
                save();
            }
            break;
        case 9: // switched off and on
            steps.append(QStringLiteral("ECU switched off and on"));
            m.online = false;
            std::fill(std::begin(m.dirty), std::end(m.dirty), false);
            m_link.reset();
            if (!m_ecu.powerCycle())
                return fail(QStringLiteral("the simulator was not switched off and on"));
            for (int x = 0; x < kCount; ++x)
                m.ram[x] = m.flash[x];
            break;
        case 10: { // another tool writes an element and burns
            int other = e == 1 || !plainByte(e) ? 2 : e;
            // Half the time one the user chose: it changes on both sides.
            if (pick(2) == 0) {
                for (int x = 0; x < kCount; ++x) {
                    if (m.chosen[x] && plainByte(x) && x != 1)
                        other = x;
                }
            }
            const int value = other == 0 ? 3 + pick(248) : kElements[other].isSigned ? pick(41) - 20 : pick(201);
            steps.append(QStringLiteral("another tool burns %1 = %2").arg(wordsOf(kElements[other])).arg(value));
            if (!link().writeRam(0, kElements[other].offset, QByteArray(1, char(value))) || !link().burn(0))
                return fail(QStringLiteral("another tool's burn failed"));
            m.ram[other] = value;
            ecuBurned();
            break;
        }
        case 11: // read-tune
        case 12: {
            const bool replace = pick(3) == 0;
            steps.append(replace ? QStringLiteral("read-tune --replace") : QStringLiteral("read-tune"));
            const bool hadRecord = m.haveRecord;
            Model before = m;
            if (replace) {
                for (int x = 0; x < kCount; ++x) {
                    m.project[x] = m.ram[x];
                    m.chosen[x] = m.sent[x] = false;
                    m.record[x] = m.ram[x];
                }
                m.haveRecord = true;
            } else {
                for (int x = 0; x < kCount; ++x) {
                    if (!m.chosen[x])
                        m.project[x] = m.ram[x];
                }
                m.read();
            }
            m.online = false;
            cli({"read-tune", "-p", m_file, replace ? "--replace" : "--offline"}, [&](const CliRun &run) {
                if (run.exitCode != 0)
                    return fail(QStringLiteral("read-tune failed: ") + QString::fromUtf8(run.out));
                QStringList told;
                for (const QJsonValue &note : envelope(run).value("notes").toArray())
                    told.append(note.toString());
                const QString notes = told.join(u'\n');
                for (int x = 0; x < kCount; ++x) {
                    if (replace || !before.chosen[x] || before.ram[x] == before.project[x])
                        continue;
                    const QString kept = QStringLiteral("%1 (the ECU holds %2")
                                             .arg(toldWords(x, before.project[x]), numberWords(x, before.ram[x]));
                    if (!notes.contains(kept))
                        fail(QStringLiteral("read-tune did not name %1 in %2").arg(kept, notes));
                }
                if (!hadRecord && notes.contains(QStringLiteral("since the ECU was last read")))
                    fail(QStringLiteral("read-tune speaks of a read of a project never read: ") + notes);
            });
            break;
        }
        case 13:
        case 14: { // burn
            steps.append(QStringLiteral("burn"));
            bool refused = false;
            for (int x = 0; x < kCount; ++x) {
                if (m.ram[x] == m.project[x])
                    continue;
                if (!m.chosen[x] || (m.haveRecord && m.ram[x] != m.record[x]))
                    refused = true;
            }
            m.online = false;
            cli({"burn", "-p", m_file}, [&](const CliRun &run) {
                if (run.exitCode != (refused ? 1 : 0))
                    fail(QStringLiteral("burn answered %1 where the model %2: %3")
                             .arg(run.exitCode)
                             .arg(refused ? "refuses" : "burns", QString::fromUtf8(run.out)));
            });
            if (!refused) {
                for (int x = 0; x < kCount; ++x) {
                    m.ram[x] = m.project[x];
                    m.record[x] = m.project[x];
                    m.chosen[x] = m.sent[x] = false;
                }
                m.haveRecord = true;
                ecuBurned();
            }
            checkEcuBytes(QStringLiteral("burn"));
            break;
        }
        case 17: { // the ECU changes an element on its own; the window takes the page
            if (!m.online)
                return oneStep();
            const int other = e == 1 || !plainByte(e) ? 2 : e;
            const int value = other == 0 ? 3 + pick(248) : kElements[other].isSigned ? pick(41) - 20 : pick(201);
            steps.append(QStringLiteral("the ECU sets %1 = %2 itself").arg(wordsOf(kElements[other])).arg(value));
            if (!link().writeRam(0, kElements[other].offset, QByteArray(1, char(value))))
                return fail(QStringLiteral("the ECU did not take its own change"));
            m.ram[other] = value;
            // The window's queued writes go first, then the page is read.
            acknowledge();
            w->takeEcuPage(1, link().read().value(1));
            w->notifyTuneChanged();
            // A page as the project holds it changes nothing. Otherwise the
            // project takes the ECU's numbers: a choice the ECU holds as
            // sent stays, one whose number it replaced ends.
            if (!std::equal(std::begin(m.ram), std::end(m.ram), std::begin(m.project))) {
                m.read();
                for (int x = 0; x < kCount; ++x) {
                    m.project[x] = m.ram[x];
                    m.chosen[x] = m.chosen[x] && m.project[x] != m.record[x];
                }
            }
            save();
            break;
        }
        case 18: // velmora-cli's set, offline
        case 19: { // and pushed online
            const bool online = kind == 19;
            const int asked = askedFor(e);
            steps.append(QStringLiteral("%1 %2 = %3").arg(online ? "set online" : "set offline", wordsOf(kElements[e])).arg(asked));
            cliSet(e, asked, online);
            break;
        }
        case 20: { // velmora-cli's burn, whose link drops at a command
            bool refused = false;
            for (int x = 0; x < kCount; ++x) {
                if (m.ram[x] != m.project[x] && (!m.chosen[x] || (m.haveRecord && m.ram[x] != m.record[x])))
                    refused = true;
            }
            // A refused burn reads and writes nothing more.
            static const char *const kCommands[3] = {"read", "write", "burn"};
            const int at = refused ? 0 : pick(3);
            steps.append(QStringLiteral("burn, the link dropping at the %1").arg(kCommands[at]));
            if (!m_ecu.dropAt(QString::fromLatin1(kCommands[at])))
                return fail(QStringLiteral("the simulator does not drop the link"));
            m.online = false;
            cli({"burn", "-p", m_file}, [&](const CliRun &run) {
                if (run.exitCode != 1)
                    fail(QStringLiteral("a burn whose link dropped answered %1: %2")
                             .arg(run.exitCode)
                             .arg(QString::fromUtf8(run.out)));
            });
            if (at > 0)
                m.burnNotAcknowledged(at == 2);
            checkEcuBytes(QStringLiteral("a burn whose link dropped"));
            break;
        }
        case 21: { // the window's burn, its link dropping at the burn
            if (!m.online)
                return oneStep();
            steps.append(QStringLiteral("window burn, the link dropping"));
            acknowledge();
            if (!m_ecu.dropAt(QStringLiteral("burn")))
                return fail(QStringLiteral("the simulator does not drop the link"));
            if (link().burn(0))
                return fail(QStringLiteral("the ECU acknowledged a burn it never received"));
            // The window's link is gone: it works offline, what it sent
            // still marked.
            m_link.reset();
            m.online = false;
            std::fill(std::begin(m.dirty), std::end(m.dirty), false);
            save();
            break;
        }
        case 22: { // the number held, given again in the window
            if (e == kMode)
                return oneStep();
            steps.append(QStringLiteral("edit %1 = %2 (as held)").arg(wordsOf(kElements[e])).arg(m.project[e]));
            windowWrite({{e, m.project[e]}}, false);
            break;
        }
        case 16: // save and reopen
            steps.append(QStringLiteral("save and reopen"));
            m.online = false;
            std::fill(std::begin(m.dirty), std::end(m.dirty), false);
            save();
            reopen();
            break;
        default: { // sync, then save and reopen
            steps.append(QStringLiteral("sync; save and reopen"));
            m.online = false;
            cli({"sync", "-p", m_file}, [&](const CliRun &run) {
                const QJsonArray diffs = resultData(run).value("diffs").toArray();
                for (const QJsonValue &diff : diffs) {
                    const QString field = diff.toObject().value("field").toString();
                    for (int x = 0; x < 3; ++x) {
                        if (field != QLatin1StringView(kElements[x].field) || !m.chosen[x])
                            continue;
                        const QString side = m.haveRecord && m.ram[x] != m.record[x] ? QStringLiteral("both")
                                                                                      : QStringLiteral("project");
                        if (diff.toObject().value("changedOn").toString() != side)
                            fail(QStringLiteral("sync says %1 changed %2, the model %3")
                                     .arg(diff.toObject().value("changedOn").toString(), field, side));
                    }
                }
            });
            break;
        }
        }
    }

    void compare()
    {
        const vl::tune::PageImages *record = w->ecuRecord();
        if (bool(record) != m.haveRecord)
            return fail(QStringLiteral("the project %1 a record of the ECU").arg(record ? "holds" : "holds no"));
        const QByteArray page = w->pageImages().value(1);
        for (int e = 0; e < kCount; ++e) {
            const Element &element = kElements[e];
            const QString field = QString::fromLatin1(element.field);
            const QString name = wordsOf(element);
            if (numberOf(element, page) != m.project[e])
                fail(QStringLiteral("%1 holds %2, the model %3").arg(name).arg(numberOf(element, page)).arg(m.project[e]));
            const bool chosen = w->tune->chosen.value(field).contains(element.index);
            if (chosen != m.chosen[e])
                fail(QStringLiteral("%1 is %2chosen, the model says otherwise").arg(name, chosen ? "" : "not "));
            const bool sent = chosen && w->tune->chosen.sent(field).contains(element.index);
            if (sent != m.sent[e])
                fail(QStringLiteral("%1 is %2marked as sent, the model says otherwise").arg(name, sent ? "" : "not "));
            if (record && numberOf(element, record->value(1)) != m.record[e])
                fail(QStringLiteral("the record of the ECU holds %1 for %2, the model %3")
                         .arg(numberOf(element, record->value(1)))
                         .arg(name)
                         .arg(m.record[e]));
        }
        compareDifferences();
    }

    // Tune Differences between the project and the ECU's working memory
    // marks as the user's exactly the chosen cells that differ.
    void compareDifferences()
    {
        const QByteArray ram = pageOf(m.ram);
        vl::tune::Tune ecu = w->codec.decodePages({{1, ram}}, *w->definition);
        vl::project::TuneCompareModel differences(w.get());
        differences.compare(*w->tune, std::move(ecu), QStringLiteral("Project"), QStringLiteral("ECU"));
        QVariantList marked;
        for (const QVariant &grid : differences.item(QStringLiteral("veTable1")).value("grids").toList()) {
            if (grid.toMap().value("field").toString() == QLatin1StringView("veTable"))
                marked = grid.toMap().value("chosen").toList();
        }
        for (int cell = 0; cell < 4; ++cell) {
            const int e = 3 + cell;
            const bool expected = m.chosen[e] && m.project[e] != m.ram[e];
            const bool shown = cell < marked.size() && marked.at(cell).toBool();
            if (shown != expected)
                fail(QStringLiteral("Tune Differences %1 %2 as the user's change, the model says otherwise")
                         .arg(shown ? "marks" : "does not mark", wordsOf(kElements[e])));
        }
    }
};

} // namespace

class ChoiceModelTest : public QObject
{
    Q_OBJECT

private slots:
    void theRecordFollowsItsRule_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void theRecordFollowsItsRule()
    {
        QFETCH(quint32, seed);
        const quint32 chosen = qEnvironmentVariableIsSet("VL_CHOICE_SEED")
                                   ? quint32(qEnvironmentVariableIntValue("VL_CHOICE_SEED"))
                                   : seed;
        SimEcu ecu(kDefinition);
        QVERIFY(ecu.port() > 0);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, kDefinition);
        QVERIFY(QFileInfo::exists(project));
        QVERIFY(useBridge(project, ecu.port()));
        Run run(chosen, ecu, project);
        const bool held = run.go(60, 20);
        if (!held)
            qWarning("seed %u: %s\nsteps:\n  %s", chosen, qPrintable(run.failure),
                     qPrintable(run.steps.join(QStringLiteral("\n  "))));
        QVERIFY2(held, qPrintable(QStringLiteral("seed %1: %2\nsteps:\n  %3")
                                      .arg(chosen)
                                      .arg(run.failure, run.steps.join(QStringLiteral("\n  ")))));
    }
};

QTEST_GUILESS_MAIN(ChoiceModelTest)
#include "tst_choicemodel.moc"
