// The record of what the user chose, tested against a small model of its
// rule rather than path by path. Seeded random sequences of steps run on a
// project: the window's (an edit, a number given back, a whole-table write,
// Undo and Redo, a limit moved by another field, the ECU acknowledging a
// write into its working memory, the window's burn, Work Offline and a
// connect, a page the ECU changed on its own taken, save and reopen),
// velmora-cli's (read-tune, read-tune --replace, burn, sync) and the ECU's (switched off and on, another tool's burn),
// against velmora-sim-ecu. After every step the project's numbers, its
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
// until a burn is acknowledged. A read takes the ECU's number where nothing
// is chosen and keeps every choice; a read that finds a sent element as
// sent keeps the flash's number in the record. A page the ECU changed on
// its own, taken while connected, gives every element the ECU's number: a
// choice it holds as sent stays, one whose number it replaced ends. A burn writes the choices
// and is refused where anything else differs. An Undo or Redo gives back
// the bytes, and the record as it was where there is no record of the ECU.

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
};
constexpr Element kElements[] = {{"stepHome", 0, 0, false}, {"maxSteps", 0, 1, false}, {"trim", 0, 2, true},
                                 {"veTable", 0, 4, false},  {"veTable", 1, 5, false},  {"veTable", 2, 6, false},
                                 {"veTable", 3, 7, false}};
constexpr int kCount = int(std::size(kElements));

int numberOf(const Element &element, const QByteArray &page)
{
    const char byte = element.offset < page.size() ? page.at(element.offset) : char(0);
    return element.isSigned ? int(qint8(byte)) : int(quint8(byte));
}

QString wordsOf(const Element &element)
{
    if (QLatin1StringView(element.field) != QLatin1StringView("veTable"))
        return QString::fromLatin1(element.field);
    return QStringLiteral("veTable[row %1, col %2]").arg(element.index / 2).arg(element.index % 2);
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
        if (now != before) {
            sent[e] = false;
            dirty[e] = online;
        }
        if (haveRecord) {
            chosen[e] = project[e] != record[e];
        } else if (chosen[e] && now == from[e]) {
            chosen[e] = false;
        } else if (now != before && !chosen[e]) {
            chosen[e] = true;
            from[e] = before;
        }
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
};

// One step of the window's history: the elements it wrote, from and to,
// and the record of choices before and after it.
struct HistoryStep {
    std::vector<std::pair<int, std::pair<int, int>>> writes; // element, (before, after)
    QHash<QString, QSet<qint32>> chosenBefore;
    QHash<QString, QSet<qint32>> chosenAfter;
    bool modelChosenBefore[kCount] = {};
    bool modelChosenAfter[kCount] = {};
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

    bool go(int count)
    {
        for (int i = 0; i < count && failure.isEmpty(); ++i) {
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
        if (element.isSigned)
            return pick(41) - 20;
        return pick(201);
    }

    void windowWrite(const std::vector<std::pair<int, int>> &writes, bool group)
    {
        HistoryStep history;
        history.chosenBefore = w->tune->chosen;
        std::copy(std::begin(m.chosen), std::end(m.chosen), history.modelChosenBefore);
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
        history.chosenAfter = w->tune->chosen;
        std::copy(std::begin(m.chosen), std::end(m.chosen), history.modelChosenAfter);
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
            if (value != before) {
                m.sent[e] = false;
                m.dirty[e] = m.online;
            }
            if (m.haveRecord)
                m.chosen[e] = m.project[e] != m.record[e];
            else
                m.chosen[e] = undo ? history.modelChosenBefore[e] : history.modelChosenAfter[e];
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
            const QByteArray bytes = own.mid(kElements[e].offset, 1);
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
        for (int offset = 8; offset < page.size(); ++offset) {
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
        // Of 21: the window's steps most often, velmora-cli's (each a
        // process with a link of its own) least.
        static constexpr int kKinds[21] = {0, 0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 13, 15, 16, 17};
        const int kind = kKinds[pick(21)];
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
            const int other = e == 1 ? 2 : e;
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
                const QString notes = QJsonDocument(envelope(run).value("notes").toArray()).toJson();
                for (int x = 0; x < kCount; ++x) {
                    if (replace || !before.chosen[x] || before.ram[x] == before.project[x])
                        continue;
                    const QString kept = QStringLiteral("%1 %2 (the ECU holds %3")
                                             .arg(wordsOf(kElements[x]))
                                             .arg(before.project[x])
                                             .arg(before.ram[x]);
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
            const int other = e == 1 ? 2 : e;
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
            const bool sent = chosen && w->tune->sentNotBurned.value(field).contains(element.index);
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
        QByteArray ram(16, '\0');
        for (int e = 0; e < kCount; ++e)
            ram[kElements[e].offset] = char(m.ram[e]);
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
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 5u, 8u, 13u}))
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
        const bool held = run.go(36);
        QVERIFY2(held, qPrintable(QStringLiteral("seed %1: %2\nsteps:\n  %3")
                                      .arg(chosen)
                                      .arg(run.failure, run.steps.join(QStringLiteral("\n  ")))));
    }
};

QTEST_GUILESS_MAIN(ChoiceModelTest)
#include "tst_choicemodel.moc"
