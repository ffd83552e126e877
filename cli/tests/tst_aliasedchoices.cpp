// Choices on fields that read the same bytes, tested against a small model
// of the rule rather than path by path. Seeded random sequences of steps
// run on a project of one table given twice over the same twelve bytes (in
// percent and in halves) and a row over its last four: the window's (a
// cell set through any of the three fields, Undo), velmora-cli's
// (read-tune, burn) and the ECU's own (a byte changed and burned by
// another tool), against velmora-sim-ecu. After every step the project's
// bytes, the record of what the ECU holds, which bytes the user chose and
// the ECU's bytes are compared with the model. A failure prints the seed
// and its steps; VL_SEEDS runs other seeds.
//
// The model, from the rules alone, byte by byte: the ECU's bytes are the
// truth. A byte is chosen where a user's step leaves it other than the
// record of what the ECU holds, whichever field the step went through; an
// Undo gives back the bytes, and with them what is chosen. A burn writes
// the chosen bytes and nothing else, and is refused, writing nothing, where
// the project differs from the ECU in a byte nobody chose or the ECU
// changed a chosen byte since it was last read. A read takes the ECU's
// bytes where nothing is chosen and keeps every chosen byte.

#include "SimulatedEcu.h"
#include "TestSeeds.h"

#include "project/ProjectManager.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <memory>
#include <optional>

namespace {

const QString kDefinition = projectFixture(QStringLiteral("aliased-tables.ini"));

constexpr int kFirst = 8;  // the table's first byte
constexpr int kBytes = 12; // its bytes; the row lies over the last four

// A field and the byte under each of its elements.
struct Field {
    const char *name;
    int elements;
    int offset;
    int rawPerUnit; // a number n is stored as n * rawPerUnit
};
constexpr Field kFields[] = {{"veTable", 12, 8, 1}, {"veHalf", 12, 8, 2}, {"lastRow", 4, 16, 1}};

struct Model {
    int project[kBytes] = {};
    int ecu[kBytes] = {};
    int record[kBytes] = {};
    bool chosen(int b) const { return project[b] != record[b]; }
};

// One window step: the byte it wrote, from and to, and the record of
// choices as the step found it.
struct HistoryStep {
    const Field *field;
    int index;
    int before;
    int after;
    QHash<QString, QSet<qint32>> chosenBefore;
};

class Run
{
public:
    Run(quint32 seed, SimEcu &ecu, const QString &projectFile) : m_random(seed), m_ecu(ecu), m_file(projectFile) {}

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

    void windowStep()
    {
        const Field &field = kFields[pick(int(std::size(kFields)))];
        const int index = pick(field.elements);
        const int b = field.offset - kFirst + index;
        // A number whose bytes lie inside every field's limits; now and
        // then the number the ECU was last read to hold, which ends a choice.
        const int raw = pick(4) == 0 ? m.record[b] : 2 * pick(101);
        const double number = double(raw) / field.rawPerUnit;
        steps.append(QStringLiteral("set %1[%2] = %3").arg(QString::fromLatin1(field.name)).arg(index).arg(number));
        vl::project::ProjectManager &project = window();
        HistoryStep history{&field, index, m.project[b], raw, project.tune->chosen};
        project.setValue(QString::fromLatin1(field.name), index, number);
        project.save();
        m.project[b] = raw;
        m_undo.push_back(std::move(history));
    }

    void undo()
    {
        if (m_undo.empty())
            return windowStep();
        const HistoryStep history = std::move(m_undo.back());
        m_undo.pop_back();
        const Field &field = *history.field;
        steps.append(QStringLiteral("undo the step on %1[%2]").arg(QString::fromLatin1(field.name)).arg(history.index));
        vl::project::ProjectManager &project = window();
        {
            const vl::project::ProjectManager::Restoring restoring(project);
            project.setValue(QString::fromLatin1(field.name), history.index, double(history.before) / field.rawPerUnit);
        }
        project.giveBackChoices({QString::fromLatin1(field.name)}, history.chosenBefore);
        project.save();
        m.project[field.offset - kFirst + history.index] = history.before;
    }

    void burn()
    {
        steps.append(QStringLiteral("burn"));
        bool refused = false;
        for (int b = 0; b < kBytes; ++b) {
            if (m.project[b] != m.ecu[b] && (!m.chosen(b) || m.ecu[b] != m.record[b]))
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
    }

    void readTune()
    {
        steps.append(QStringLiteral("read-tune"));
        for (int b = 0; b < kBytes; ++b) {
            if (!m.chosen(b))
                m.project[b] = m.ecu[b];
            m.record[b] = m.ecu[b];
        }
        cli({"read-tune", "-p", m_file, "--offline"}, [&](const CliRun &run) {
            if (run.exitCode != 0)
                fail(QStringLiteral("read-tune failed: ") + QString::fromUtf8(run.out));
        });
    }

    // Another tool writes a byte of the table and burns it.
    void ecuChanges()
    {
        const int b = pick(kBytes);
        const int raw = 2 * pick(101);
        steps.append(QStringLiteral("the ECU's byte %1 becomes %2").arg(kFirst + b).arg(raw));
        if (w)
            w->save();
        w.reset();
        m_undo.clear();
        EcuPages link(m_ecu.port(), kDefinition);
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
            return windowStep();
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
        // The bytes some chosen element of any field lies over.
        bool chosen[kBytes] = {};
        for (const Field &field : kFields) {
            for (const qint32 index : project.tune->chosen.value(QString::fromLatin1(field.name)))
                chosen[field.offset - kFirst + index] = true;
        }
        const QByteArray ecu = EcuPages(m_ecu.port(), kDefinition).read().value(1);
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
            if (m.chosen(b) != chosen[b])
                fail(QStringLiteral("byte %1 is %2chosen, the model says otherwise").arg(offset).arg(chosen[b] ? "" : "not "));
            if (int(quint8(ecu.at(offset))) != m.ecu[b])
                fail(QStringLiteral("the ECU holds %1 in byte %2, the model %3")
                         .arg(int(quint8(ecu.at(offset))))
                         .arg(offset)
                         .arg(m.ecu[b]));
        }
    }
};

} // namespace

class AliasedChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    void chosenBytesFollowTheRule_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : testSeeds<quint32>({1u, 2u, 3u, 4u, 7u}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void chosenBytesFollowTheRule()
    {
        QFETCH(quint32, seed);
        SimEcu ecu(kDefinition);
        QVERIFY(ecu.port() > 0);
        vl::comms::PageImages pages;
        pages.insert(1, QByteArray(64, '\0'));
        for (int b = 0; b < kBytes; ++b)
            pages[1][kFirst + b] = char(40 + 2 * b);
        QVERIFY(EcuPages(ecu.port(), kDefinition).write(pages));
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, kDefinition);
        QVERIFY(QFileInfo::exists(project));
        QVERIFY(useBridge(project, ecu.port()));
        Run run(seed, ecu, project);
        run.startWith(pages.value(1));
        const bool held = run.go(30);
        QVERIFY2(held, qPrintable(QStringLiteral("seed %1: %2\nsteps:\n  %3")
                                      .arg(seed)
                                      .arg(run.failure, run.steps.join(QStringLiteral("\n  ")))));
    }
};

QTEST_GUILESS_MAIN(AliasedChoicesTest)
#include "tst_aliasedchoices.moc"
