// Choices on fields that read the same bytes, tested against a small model
// of the rule rather than path by path. Seeded random sequences of steps
// run on a project of one table given several times over the same twelve
// bytes: in percent and in halves with a row over its last four, or cell
// by cell, as six words, as a word across the middle of two of them and a
// row. The steps are the window's (an element set through any of the
// fields, Undo), velmora-cli's (set-field, set-table-cell, read-tune, burn)
// and the ECU's own (a byte changed and burned by another tool), against
// velmora-sim-ecu. After every step the project's bytes, the record of what
// the ECU holds, which elements and bytes the user chose and the ECU's
// bytes are compared with the model. A failure prints the seed and its
// steps; VL_SEEDS runs other seeds.
//
// The model, from the rules alone: the ECU's bytes are the truth. A choice
// is of one element of one field: a user's step through a field chooses
// the element it wrote where it leaves the element's bytes other than the
// record of what the ECU holds, and ends its choice where it leaves them as
// the record holds them. A choice lasts while its element's bytes hold
// something the user chose: once a step over any of them leaves every byte
// of a chosen element, of whichever field and size, as the record holds it,
// that choice ends; until then the element is chosen as a whole. A byte is
// chosen where a chosen element lies over it. An Undo gives back the bytes,
// and with them the choices. A burn writes the chosen bytes and nothing
// else, and is refused, writing nothing, where an element of any field
// differs from the ECU in a byte nobody chose, or differs from the ECU
// where the ECU changed it since it was last read. A read takes the ECU's
// bytes where nothing is chosen and keeps every chosen byte; a choice whose
// bytes all read as the ECU's then ends.

#include "SimulatedEcu.h"
#include "TestSeeds.h"

#include "project/ProjectManager.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <memory>
#include <optional>

namespace {

constexpr int kFirst = 8;  // the table's first byte
constexpr int kBytes = 12; // its bytes

// A field over the table's bytes: its elements, the byte under its first,
// each element's bytes (a word is stored low byte first) and its scale.
struct Field {
    const char *name;
    int elements;
    int offset;
    int width;
    int rawPerUnit; // a number n is stored as n * rawPerUnit
    int first(int index) const { return offset - kFirst + index * width; }
};

struct Layout {
    const char *definition;
    std::vector<Field> fields;
    int mostByte;        // the largest byte every field's limits take
    const char *table;   // the table whose cells set-table-cell sets (of the first field), or null
    int tableColumns;
};

const Layout kPercentAndHalves{"aliased-tables.ini",
                               {{"veTable", 12, 8, 1, 1}, {"veHalf", 12, 8, 1, 2}, {"lastRow", 4, 16, 1, 1}},
                               200,
                               nullptr,
                               0};
const Layout kCellsAndWords{"word-aliases.ini",
                            {{"veTable", 12, 8, 1, 1},
                             {"veWords", 6, 8, 2, 1},
                             {"midWord", 1, 11, 2, 1},
                             {"lastRow", 4, 16, 1, 1}},
                            255,
                            "veTable1Tbl",
                            4};

// An element of one of the layout's fields.
using Element = std::pair<int, int>; // field, index

struct Model {
    int project[kBytes] = {};
    int ecu[kBytes] = {};
    int record[kBytes] = {};
    QSet<Element> chosen;
};

// One window step: the element it wrote and the number its bytes held
// before, and the record of choices as the step found it, the project's
// and the model's.
struct HistoryStep {
    Element element;
    int before;
    QHash<QString, QSet<qint32>> chosenBefore;
    QSet<Element> modelBefore;
};

class Run
{
public:
    Run(const Layout &layout, quint32 seed, SimEcu &ecu, const QString &projectFile)
        : m_layout(layout), m_definition(projectFixture(QString::fromLatin1(layout.definition))), m_random(seed),
          m_ecu(ecu), m_file(projectFile)
    {
    }

    QStringList steps;
    QString failure;

    bool go(int count)
    {
        // The project starts from the ECU's bytes, as read.
        cli({"read-tune", "-p", m_file}, [&](const CliRun &run) {
            if (run.exitCode != 0)
                fail(QStringLiteral("the first read-tune failed: ") + QString::fromUtf8(run.out));
        });
        for (int b = 0; b < kBytes; ++b)
            m.project[b] = m.record[b] = m.ecu[b];
        for (int i = 0; i < count && failure.isEmpty(); ++i) {
            oneStep();
            if (failure.isEmpty())
                compare();
        }
        return failure.isEmpty();
    }

    // The ECU's bytes as the run begins.
    void startWith(const QByteArray &page)
    {
        for (int b = 0; b < kBytes; ++b)
            m.ecu[b] = quint8(page.at(kFirst + b));
    }

private:
    const Layout &m_layout;
    QString m_definition;
    QRandomGenerator m_random;
    SimEcu &m_ecu;
    QString m_file;
    Model m;
    std::unique_ptr<vl::project::ProjectManager> w; // the window's project
    std::vector<HistoryStep> m_undo;

    int pick(int n) { return int(m_random.bounded(quint32(n))); }
    void fail(const QString &why)
    {
        if (failure.isEmpty())
            failure = why;
    }
    vl::project::ProjectManager &window()
    {
        if (!w) {
            w = std::make_unique<vl::project::ProjectManager>();
            w->openProject(m_file);
        }
        return *w;
    }
    void cli(const QStringList &arguments, const std::function<void(const CliRun &)> &check)
    {
        if (w)
            w->save();
        w.reset();
        m_undo.clear();
        check(runCli(arguments));
    }

    const Field &fieldOf(const Element &element) const { return m_layout.fields[size_t(element.first)]; }
    QString nameOf(const Element &element) const
    {
        return QStringLiteral("%1[%2]").arg(QString::fromLatin1(fieldOf(element).name)).arg(element.second);
    }
    // The element's raw number in the bytes.
    int rawOf(const Element &element, const int *bytes) const
    {
        const Field &field = fieldOf(element);
        int raw = 0;
        for (int k = field.width - 1; k >= 0; --k)
            raw = raw * 256 + bytes[field.first(element.second) + k];
        return raw;
    }
    bool sameAsRecord(const Element &element) const
    {
        const Field &field = fieldOf(element);
        const int first = field.first(element.second);
        return std::equal(m.project + first, m.project + first + field.width, m.record + first);
    }
    bool overlap(const Element &a, const Element &b) const
    {
        const int aFirst = fieldOf(a).first(a.second);
        const int bFirst = fieldOf(b).first(b.second);
        return aFirst < bFirst + fieldOf(b).width && bFirst < aFirst + fieldOf(a).width;
    }
    std::vector<Element> allElements() const
    {
        std::vector<Element> elements;
        for (int f = 0; f < int(m_layout.fields.size()); ++f) {
            for (int i = 0; i < m_layout.fields[size_t(f)].elements; ++i)
                elements.push_back({f, i});
        }
        return elements;
    }
    // The bytes some chosen element lies over.
    std::vector<bool> covered(const QSet<Element> &chosen) const
    {
        std::vector<bool> over(kBytes, false);
        for (const Element &element : chosen) {
            const Field &field = fieldOf(element);
            for (int k = 0; k < field.width; ++k)
                over[size_t(field.first(element.second) + k)] = true;
        }
        return over;
    }

    // A user's step wrote the element's bytes: it is chosen where they
    // differ from the record, and every chosen element over any of them
    // whose bytes all read as the record's holds nothing chosen any more.
    void stepped(const Element &element, int raw)
    {
        const Field &field = fieldOf(element);
        for (int k = 0; k < field.width; ++k)
            m.project[field.first(element.second) + k] = (raw >> (8 * k)) & 0xFF;
        if (sameAsRecord(element))
            m.chosen.remove(element);
        else
            m.chosen.insert(element);
        m.chosen.removeIf([&](const Element &other) { return overlap(element, other) && sameAsRecord(other); });
    }

    // A number whose bytes lie inside every field's limits; now and then,
    // byte by byte, the one the ECU was last read to hold, which ends a
    // choice of what lies over it.
    int numberFor(const Element &element)
    {
        const Field &field = fieldOf(element);
        int raw = 0;
        for (int k = field.width - 1; k >= 0; --k) {
            const int b = field.first(element.second) + k;
            const int byte = pick(4) == 0 ? m.record[b] : 2 * pick(m_layout.mostByte / 2 + 1);
            raw = raw * 256 + byte;
        }
        return raw;
    }

    Element anyElement()
    {
        const int f = pick(int(m_layout.fields.size()));
        return {f, pick(m_layout.fields[size_t(f)].elements)};
    }

    void windowStep()
    {
        const Element element = anyElement();
        const Field &field = fieldOf(element);
        const int raw = numberFor(element);
        const double number = double(raw) / field.rawPerUnit;
        steps.append(QStringLiteral("set %1 = %2").arg(nameOf(element)).arg(number));
        vl::project::ProjectManager &project = window();
        HistoryStep history{element, rawOf(element, m.project), project.tune->chosen.table(), m.chosen};
        project.setValue(QString::fromLatin1(field.name), element.second, number);
        project.save();
        stepped(element, raw);
        m_undo.push_back(std::move(history));
    }

    // velmora-cli's set-field, or set-table-cell on a cell of the table.
    void cliStep()
    {
        const Element element = anyElement();
        const Field &field = fieldOf(element);
        const int raw = numberFor(element);
        const QString number = QString::number(double(raw) / field.rawPerUnit);
        const bool cell = m_layout.table && element.first == 0 && pick(2) == 0;
        const QStringList arguments =
            cell ? QStringList{"set-table-cell", "-p", m_file, "--id", m_layout.table, "--row",
                               QString::number(element.second / m_layout.tableColumns), "--col",
                               QString::number(element.second % m_layout.tableColumns), "--value", number, "--offline"}
                 : QStringList{"set-field", "-p", m_file, "--name", field.name, "--index",
                               QString::number(element.second), "--value", number, "--offline"};
        steps.append(QStringLiteral("velmora-cli %1 %2 = %3").arg(arguments.first(), nameOf(element), number));
        cli(arguments, [&](const CliRun &run) {
            if (run.exitCode != 0)
                fail(QStringLiteral("%1 failed: %2").arg(arguments.first(), QString::fromUtf8(run.out)));
        });
        stepped(element, raw);
    }

    void undo()
    {
        if (m_undo.empty())
            return windowStep();
        const HistoryStep history = std::move(m_undo.back());
        m_undo.pop_back();
        const Field &field = fieldOf(history.element);
        steps.append(QStringLiteral("undo the step on %1").arg(nameOf(history.element)));
        vl::project::ProjectManager &project = window();
        {
            const vl::project::ProjectManager::Restoring restoring(project);
            project.setValue(QString::fromLatin1(field.name), history.element.second,
                             double(history.before) / field.rawPerUnit);
        }
        project.giveBackChoices({QString::fromLatin1(field.name)}, {history.chosenBefore});
        project.save();
        for (int k = 0; k < field.width; ++k)
            m.project[field.first(history.element.second) + k] = (history.before >> (8 * k)) & 0xFF;
        m.chosen = history.modelBefore;
    }

    void burn()
    {
        steps.append(QStringLiteral("burn"));
        const std::vector<bool> over = covered(m.chosen);
        bool refused = false;
        for (const Element &element : allElements()) {
            const Field &field = fieldOf(element);
            bool differs = false;
            bool nobodys = false;
            bool ecuMoved = false;
            for (int k = 0; k < field.width; ++k) {
                const int b = field.first(element.second) + k;
                differs = differs || m.project[b] != m.ecu[b];
                nobodys = nobodys || (m.project[b] != m.ecu[b] && !over[size_t(b)]);
                ecuMoved = ecuMoved || m.ecu[b] != m.record[b];
            }
            if (differs && (nobodys || ecuMoved))
                refused = true;
        }
        cli({"burn", "-p", m_file}, [&](const CliRun &run) {
            if (run.exitCode != (refused ? 1 : 0))
                fail(QStringLiteral("burn answered %1 where the model %2: %3")
                         .arg(run.exitCode)
                         .arg(refused ? "refuses" : "burns", QString::fromUtf8(run.out)));
        });
        if (refused)
            return;
        for (int b = 0; b < kBytes; ++b)
            m.ecu[b] = m.record[b] = m.project[b];
        m.chosen.clear();
    }

    void readTune()
    {
        steps.append(QStringLiteral("read-tune"));
        const std::vector<bool> over = covered(m.chosen);
        for (int b = 0; b < kBytes; ++b) {
            if (!over[size_t(b)])
                m.project[b] = m.ecu[b];
            m.record[b] = m.ecu[b];
        }
        m.chosen.removeIf([&](const Element &element) { return sameAsRecord(element); });
        cli({"read-tune", "-p", m_file, "--offline"}, [&](const CliRun &run) {
            if (run.exitCode != 0)
                fail(QStringLiteral("read-tune failed: ") + QString::fromUtf8(run.out));
        });
    }

    // Another tool writes a byte of the table and burns it.
    void ecuChanges()
    {
        const int b = pick(kBytes);
        const int raw = 2 * pick(m_layout.mostByte / 2 + 1);
        steps.append(QStringLiteral("the ECU's byte %1 becomes %2").arg(kFirst + b).arg(raw));
        if (w)
            w->save();
        w.reset();
        m_undo.clear();
        EcuPages link(m_ecu.port(), m_definition);
        if (!link.writeRam(0, kFirst + b, QByteArray(1, char(raw))) || !link.burn(0))
            return fail(QStringLiteral("the ECU did not take another tool's write"));
        m.ecu[b] = raw;
    }

    void oneStep()
    {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            // The command-line tool's edits take some of the window's
            // where the layout has more than one size of element.
            return m_layout.table && pick(3) == 0 ? cliStep() : windowStep();
        case 4:
            return undo();
        case 5:
        case 6:
            return burn();
        case 7:
        case 8:
            return readTune();
        default:
            return ecuChanges();
        }
    }

    void compare()
    {
        vl::project::ProjectManager &project = window();
        const QByteArray page = project.pageImages().value(1);
        const vl::tune::PageImages *record = project.ecuRecord();
        if (!record)
            return fail(QStringLiteral("the project holds no record of the ECU"));
        QSet<Element> chosen;
        for (int f = 0; f < int(m_layout.fields.size()); ++f) {
            for (const qint32 index : project.tune->chosen.value(QString::fromLatin1(m_layout.fields[size_t(f)].name)))
                chosen.insert({f, index});
        }
        const std::vector<bool> over = covered(chosen);
        const std::vector<bool> modelOver = covered(m.chosen);
        const QByteArray ecu = EcuPages(m_ecu.port(), m_definition).read().value(1);
        for (int b = 0; b < kBytes; ++b) {
            const int offset = kFirst + b;
            if (int(quint8(page.at(offset))) != m.project[b])
                fail(QStringLiteral("the project holds %1 in byte %2, the model %3")
                         .arg(int(quint8(page.at(offset))))
                         .arg(offset)
                         .arg(m.project[b]));
            if (int(quint8(record->value(1).at(offset))) != m.record[b])
                fail(QStringLiteral("the record of the ECU holds %1 in byte %2, the model %3")
                         .arg(int(quint8(record->value(1).at(offset))))
                         .arg(offset)
                         .arg(m.record[b]));
            if (modelOver[size_t(b)] != over[size_t(b)])
                fail(QStringLiteral("byte %1 is %2chosen, the model says otherwise").arg(offset).arg(over[size_t(b)] ? "" : "not "));
            if (int(quint8(ecu.at(offset))) != m.ecu[b])
                fail(QStringLiteral("the ECU holds %1 in byte %2, the model %3")
                         .arg(int(quint8(ecu.at(offset))))
                         .arg(offset)
                         .arg(m.ecu[b]));
        }
        // A choice is of an element: the same bytes chosen through other
        // elements are another record.
        if (failure.isEmpty() && chosen != m.chosen) {
            QStringList held;
            QStringList model;
            for (const Element &element : allElements()) {
                if (chosen.contains(element))
                    held.append(nameOf(element));
                if (m.chosen.contains(element))
                    model.append(nameOf(element));
            }
            fail(QStringLiteral("the project records %1 as chosen, the model %2")
                     .arg(held.join(u' '), model.join(u' ')));
        }
    }
};

// Runs the seed's steps on a project of the layout's definition, the ECU's
// table bytes 40, 42, … 62 as the run begins.
void followTheRule(const Layout &layout, quint32 seed)
{
    const QString definition = projectFixture(QString::fromLatin1(layout.definition));
    SimEcu ecu(definition);
    QVERIFY(ecu.port() > 0);
    vl::comms::PageImages pages;
    pages.insert(1, QByteArray(64, '\0'));
    for (int b = 0; b < kBytes; ++b)
        pages[1][kFirst + b] = char(40 + 2 * b);
    QVERIFY(EcuPages(ecu.port(), definition).write(pages));
    QTemporaryDir dir;
    const QString project = createAgentProject(dir, definition);
    QVERIFY(QFileInfo::exists(project));
    QVERIFY(useBridge(project, ecu.port()));
    Run run(layout, seed, ecu, project);
    run.startWith(pages.value(1));
    const bool held = run.go(30);
    QVERIFY2(held, qPrintable(QStringLiteral("seed %1: %2\nsteps:\n  %3")
                                  .arg(seed)
                                  .arg(run.failure, run.steps.join(QStringLiteral("\n  ")))));
}

} // namespace

class AliasedChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    // Fields of one size: one table in percent and in halves, a row over
    // its last four bytes.
    void chosenBytesFollowTheRule_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 4u, 7u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void chosenBytesFollowTheRule()
    {
        QFETCH(quint32, seed);
        followTheRule(kPercentAndHalves, seed);
    }

    // Elements of different sizes over the same bytes: cells, words over
    // two cells each, a word across two of them and a row of cells; the
    // command-line tool's edits among the window's.
    void chosenElementsOfEverySizeFollowTheRule_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 4u, 5u, 6u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void chosenElementsOfEverySizeFollowTheRule()
    {
        QFETCH(quint32, seed);
        followTheRule(kCellsAndWords, seed);
    }
};

QTEST_GUILESS_MAIN(AliasedChoicesTest)
#include "tst_aliasedchoices.moc"
