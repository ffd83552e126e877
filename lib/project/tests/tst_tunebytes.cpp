// The bytes of the tune file, pinned: fixed sequences of steps of every kind
// the project offers (each set of a value, a batch of edits, a group of
// writes, raw bytes, Undo and Redo, an MSQ import, a read of the ECU's tune
// and of one page it changed, bytes the ECU took and a burn it
// acknowledged) on four kinds of definition, the project saved after each
// step, and every tune file the tests keep read and saved back. Each text
// is compared with the one kept beside this test in fixtures/tune-bytes/:
// the tune file after the last step in full, with a SHA-256 of the file
// after each step before it. A change of what a save writes shows here
// first.
//
// To write the references anew (only where what a save writes is meant to
// change), run this test once with VL_WRITE_TUNE_REFERENCES=1 in the
// environment, and read the difference before committing it.

#include "ProjectFixture.h"

#include "project/KeptTuneText.h"
#include "project/TuneDocument.h"
#include "tune/MsqImportPlan.h"
#include "tune/MsqReader.h"
#include "tune/MsqWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace vl::project;

namespace {

const QString kReferences = QStringLiteral(VL_FIXTURE_DIR "/tune-bytes/");
const QString kClock = QStringLiteral("2025-01-01T00:00:00.000Z");

bool writingReferences()
{
    return qEnvironmentVariableIntValue("VL_WRITE_TUNE_REFERENCES") == 1;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The definitions the sequences run on, each a kind of its own: pages of
// scalars, bits, arrays, a text and a scale another field reads; fields
// over shared bytes; two pages of every storage type; PC variables with
// their defaults beside a page constant.
struct Definition {
    const char *name;
    QString path;
};

const std::vector<Definition> &definitions()
{
    static const std::vector<Definition> all{
        {"small-ecu", QStringLiteral(VL_FIXTURE_DIR "/small-ecu.ini")},
        {"overlapping-storage", QStringLiteral(VL_FIXTURE_DIR "/overlapping-storage.ini")},
        {"tunefields", QStringLiteral(VL_SOURCE_DIR "/tests/data/tunefields.ini")},
        {"pc-variable-defaults", QStringLiteral(VL_FIXTURE_DIR "/pc-variable-defaults.ini")},
    };
    return all;
}

// What the sequences find in a definition to step on, in the order of its
// pages and fields.
struct Fields {
    std::vector<const vl::ini::IniField *> scalars; // page constants
    std::vector<const vl::ini::IniField *> arrays;
    std::vector<const vl::ini::IniField *> bits;
    std::vector<const vl::ini::IniField *> texts;
    std::vector<const vl::ini::IniField *> pcVariables;
    int firstPage = 0;
};

Fields fieldsOf(const vl::ini::IniFile &definition)
{
    Fields fields;
    for (const auto &[number, page] : definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            if (field.IsPcVariable) {
                fields.pcVariables.push_back(&field);
                continue;
            }
            if (fields.firstPage == 0)
                fields.firstPage = number;
            switch (field.Type) {
            case vl::ini::IniFieldKind::Scalar:
                fields.scalars.push_back(&field);
                break;
            case vl::ini::IniFieldKind::Array:
                fields.arrays.push_back(&field);
                break;
            case vl::ini::IniFieldKind::Bits:
                fields.bits.push_back(&field);
                break;
            case vl::ini::IniFieldKind::String:
                fields.texts.push_back(&field);
                break;
            default:
                break;
            }
        }
    }
    return fields;
}

// A number the field's limits let through, some way above their low end.
double numberFor(const vl::ini::IniField &field, double part)
{
    const double low = field.HasMin ? field.Min : 0;
    const double high = field.HasMax && field.Max > low ? field.Max : low + 200;
    return low + (high - low) * part;
}

using Choices = QHash<QString, QSet<qint32>>;

// One project and the steps the sequences make on it, the project saved
// after each and the file's SHA-256 kept with the step's words.
class Run
{
public:
    Run(const Definition &definition, const QString &folder) : m_definitionPath(definition.path)
    {
        m_project.clock = [] { return kClock; };
        m_project.createProject(QStringLiteral("Pinned"), definition.path, folder, IniSettings());
        m_fields = fieldsOf(*m_project.definition);
    }

    ProjectManager &project() { return m_project; }
    const Fields &fields() const { return m_fields; }

    // Saves and keeps what the file holds after the step.
    void saved(const QString &words)
    {
        m_project.save();
        const QByteArray bytes = fileBytes(changeSuffix(m_project.projectPath, QStringLiteral(".vltune")));
        m_steps.append(words + QStringLiteral(": ")
                       + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        m_last = bytes;
    }
    QByteArray stepsText() const { return m_steps.join(QLatin1Char('\n')).toUtf8() + '\n'; }
    const QByteArray &lastFile() const { return m_last; }

    void set(const vl::ini::IniField &field, int index, double number)
    {
        m_project.setValue(field.Name, index, number);
    }

    // An edit, then its Undo and its Redo as the editors make them: the
    // numbers given back under Restoring, then the record as it was.
    void editUndoRedo(const std::vector<const vl::ini::IniField *> &fields, double part, const QString &words)
    {
        if (fields.empty())
            return;
        const vl::tune::RecordOfChoices before = choicesNow();
        std::vector<double> was;
        QStringList names;
        m_project.beginEditGroup();
        for (const vl::ini::IniField *field : fields) {
            was.push_back(m_project.value(field->Name, 0));
            names.append(field->Name);
            set(*field, 0, numberFor(*field, part));
        }
        m_project.endEditGroup();
        std::vector<double> now;
        for (const vl::ini::IniField *field : fields)
            now.push_back(m_project.value(field->Name, 0));
        const vl::tune::RecordOfChoices after = choicesNow();
        saved(words);
        giveBack(fields, was, names, before);
        saved(words + QStringLiteral(", undone"));
        giveBack(fields, now, names, after);
        saved(words + QStringLiteral(", redone"));
    }

    // The fields of the document written into the project as an import
    // writes them: in its order, each whose bytes it changes, within one
    // group and outside the limits.
    void importMsq(const vl::tune::Tune &from)
    {
        const QByteArray text = vl::tune::writeMsq(*m_project.definition, from, vl::tune::MsqBibliography());
        const vl::tune::MsqDocument document = vl::tune::parseMsq(text);
        const vl::tune::MsqImportPlan plan =
            vl::tune::planMsqImport(document, *m_project.tune, *m_project.definition);
        const QStringList order = vl::tune::msqWriteOrder(plan.changed, *m_project.definition);
        m_project.beginEditGroup();
        m_project.enforceLimits = false;
        for (const QString &name : order) {
            const vl::tune::MsqConstant *entry = document.fields.find(name);
            const vl::tune::TuneValue *held = m_project.tune->fields.find(name);
            if (!entry || !held)
                continue;
            if (entry->isArray) {
                const QList<double> numbers = entry->arrayValues.value_or(QList<double>());
                for (qsizetype i = 0; i < numbers.size(); ++i)
                    m_project.setValue(name, int(i), numbers[i]);
            } else if (held->stringValue) {
                m_project.setValueText(name, entry->stringValue, 0);
            } else if (held->bitsRawValue) {
                const vl::tune::TuneValue *given = from.fields.find(name);
                if (given && given->bitsRawValue)
                    m_project.setValue(name, 0, *given->bitsRawValue);
            } else if (entry->isNumeric) {
                m_project.setValue(name, 0, entry->numericValue);
            }
        }
        m_project.enforceLimits = true;
        m_project.endEditGroup();
    }

    // A cell given a number, then that step undone and redone.
    void cellUndoRedo(const vl::ini::IniField &field, int index, double number, const QString &words)
    {
        const vl::tune::RecordOfChoices before = choicesNow();
        const double was = m_project.value(field.Name, index);
        set(field, index, number);
        const double now = m_project.value(field.Name, index);
        const vl::tune::RecordOfChoices after = choicesNow();
        saved(words);
        {
            const ProjectManager::Restoring restoring(m_project);
            set(field, index, was);
            m_project.giveBackChoices({field.Name}, before);
        }
        saved(words + QStringLiteral(", undone"));
        {
            const ProjectManager::Restoring restoring(m_project);
            set(field, index, now);
            m_project.giveBackChoices({field.Name}, after);
        }
        saved(words + QStringLiteral(", redone"));
    }

private:
    // The choices and the numbers they were chosen from, without the marks
    // of what was sent: what these sequences give back.
    vl::tune::RecordOfChoices choicesNow() const
    {
        const vl::tune::RecordOfChoices now = m_project.recordOfChoices();
        return {now.chosen, {}, now.chosenFrom};
    }

    void giveBack(const std::vector<const vl::ini::IniField *> &fields, const std::vector<double> &numbers,
                  const QStringList &names, const vl::tune::RecordOfChoices &record)
    {
        const ProjectManager::Restoring restoring(m_project);
        m_project.beginEditGroup();
        for (size_t i = 0; i < fields.size(); ++i)
            set(*fields[i], 0, numbers[i]);
        m_project.endEditGroup();
        m_project.giveBackChoices(names, record);
    }

    QString m_definitionPath;
    ProjectManager m_project;
    Fields m_fields;
    QStringList m_steps;
    QByteArray m_last;
};

// The steps of the window and of velmora-cli on a project that holds no
// record of the ECU: every kind of set, a batch, raw bytes, a group with
// its Undo and Redo, a number given back and an MSQ import.
void editsOffline(Run &run)
{
    ProjectManager &project = run.project();
    const Fields &fields = run.fields();
    run.saved(QStringLiteral("created"));
    run.saved(QStringLiteral("saved again"));
    if (!fields.scalars.empty()) {
        run.set(*fields.scalars.front(), 0, numberFor(*fields.scalars.front(), 0.25));
        run.saved(QStringLiteral("set the first scalar"));
    }
    if (!fields.arrays.empty()) {
        run.set(*fields.arrays.front(), 1, numberFor(*fields.arrays.front(), 0.5));
        run.saved(QStringLiteral("set a cell"));
    }
    if (!fields.bits.empty()) {
        const vl::ini::IniField &bits = *fields.bits.front();
        if (bits.BitValues.size() > 1)
            project.setValueText(bits.Name, bits.BitValues[1].OptionText, 0);
        else
            run.set(bits, 0, 1);
        run.saved(QStringLiteral("set a bits field by its label"));
    }
    if (!fields.texts.empty()) {
        project.setValueText(fields.texts.front()->Name, QStringLiteral("Velm"), 0);
        run.saved(QStringLiteral("set a text"));
    }
    if (!fields.pcVariables.empty()) {
        for (const vl::ini::IniField *field : fields.pcVariables) {
            if (field->Type == vl::ini::IniFieldKind::String)
                project.setValueText(field->Name, QStringLiteral("Aux"), 0);
            else if (field->Type != vl::ini::IniFieldKind::Array)
                run.set(*field, 0, field->Type == vl::ini::IniFieldKind::Bits ? 1 : numberFor(*field, 0.5));
        }
        run.saved(QStringLiteral("set the PC variables"));
    }
    {
        std::vector<FieldEdit> edits;
        for (const vl::ini::IniField *field : fields.scalars) {
            if (edits.size() == 2)
                break;
            edits.push_back({field->Name, 0, project.value(field->Name, 0), numberFor(*field, 0.75)});
        }
        if (!fields.arrays.empty())
            edits.push_back({fields.arrays.back()->Name, 0, project.value(fields.arrays.back()->Name, 0),
                             numberFor(*fields.arrays.back(), 0.125)});
        if (!edits.empty()) {
            std::vector<FieldEdit> results;
            QCOMPARE(project.applyFieldEdits(edits, true, &results, false), QString());
            run.saved(QStringLiteral("a batch of edits"));
        }
    }
    run.editUndoRedo(fields.scalars, 0.5, QStringLiteral("a group of every scalar"));
    if (!fields.scalars.empty()) {
        const vl::ini::IniField &first = *fields.scalars.front();
        const int page = fields.firstPage;
        QByteArray bytes = project.pageImages().value(page).mid(first.Offset, 1);
        if (!bytes.isEmpty()) {
            bytes[0] = char(quint8(bytes[0]) ^ 0x03);
            QCOMPARE(project.overwriteRawBytes(page, first.Offset, bytes, nullptr), QString());
            run.saved(QStringLiteral("raw bytes of the first scalar"));
        }
        run.set(first, 0, 0);
        run.saved(QStringLiteral("the first scalar given 0"));
    }
    {
        vl::tune::Tune other = *project.tune;
        for (auto &[name, value] : other.fields) {
            if (value.scalarValue)
                *value.scalarValue += 1;
            if (value.arrayValues && !value.arrayValues->isEmpty())
                (*value.arrayValues)[0] += 2;
        }
        run.importMsq(other);
        run.saved(QStringLiteral("an MSQ import"));
    }
}

// The pages a scratch project holds after some numbers of its own were set:
// what the ECU holds in the sequences on it.
vl::tune::PageImages ecuPagesOf(const Definition &definition, const QString &folder, double part)
{
    ProjectManager ecu;
    ecu.clock = [] { return kClock; };
    ecu.createProject(QStringLiteral("Ecu"), definition.path, folder, IniSettings());
    const Fields fields = fieldsOf(*ecu.definition);
    ecu.beginEditGroup();
    for (size_t i = 0; i < fields.scalars.size(); i += 2)
        ecu.setValue(fields.scalars[i]->Name, 0, numberFor(*fields.scalars[i], part));
    for (const vl::ini::IniField *array : fields.arrays)
        ecu.setValue(array->Name, 0, numberFor(*array, part));
    ecu.endEditGroup();
    return ecu.pageImages();
}

// The steps on a project that knows what the ECU holds: a read, edits
// against it, bytes the ECU took and a burn, a page the ECU changed on its
// own, bytes it holds of its own, an Undo, a second read and an import.
void againstTheEcu(Run &run, const Definition &definition, const QString &scratch)
{
    ProjectManager &project = run.project();
    const Fields &fields = run.fields();
    const int page = fields.firstPage;
    const vl::tune::PageImages ecu = ecuPagesOf(definition, scratch + QStringLiteral("/first"), 0.5);
    run.saved(QStringLiteral("created"));
    project.takeEcuTune(project.codec.decodePages(ecu, *project.definition));
    project.notifyTuneChanged();
    run.saved(QStringLiteral("read the ECU's tune"));
    project.holdPageBytes(ecu);
    run.saved(QStringLiteral("held the ECU's pages"));
    for (size_t i = 0; i < fields.scalars.size() && i < 3; ++i)
        run.set(*fields.scalars[i], 0, numberFor(*fields.scalars[i], 0.25));
    run.saved(QStringLiteral("set three scalars"));
    if (!fields.arrays.empty()) {
        run.set(*fields.arrays.front(), 2, numberFor(*fields.arrays.front(), 0.75));
        run.saved(QStringLiteral("set a cell"));
    }
    if (!fields.scalars.empty()) {
        // The first scalar given the ECU's number back ends its choice.
        const vl::tune::Tune held = project.codec.decodePages(ecu, *project.definition);
        const vl::tune::TuneValue *value = held.fields.find(fields.scalars.front()->Name);
        if (value && value->scalarValue) {
            run.set(*fields.scalars.front(), 0, *value->scalarValue);
            run.saved(QStringLiteral("the first scalar given the ECU's number"));
        }
    }
    if (page > 0) {
        const QByteArray own = project.pageImages().value(page);
        project.holdEcuBytes(page, 0, own.left(8));
        run.saved(QStringLiteral("the ECU took the first eight bytes"));
        if (!fields.bits.empty()) {
            run.set(*fields.bits.front(), 0, 1);
            run.saved(QStringLiteral("set a bits field"));
        }
        project.holdEcuBytes(page, 0, project.pageImages().value(page));
        project.ecuBurned();
        run.saved(QStringLiteral("the ECU took the page and burned"));
    }
    run.editUndoRedo(fields.scalars, 0.125, QStringLiteral("a group of every scalar"));
    if (page > 0) {
        const vl::tune::PageImages changed = ecuPagesOf(definition, scratch + QStringLiteral("/second"), 0.875);
        project.takeEcuPage(page, changed.value(page));
        project.notifyTuneChanged();
        run.saved(QStringLiteral("the ECU changed its first page on its own"));
        const QByteArray own = project.pageImages().value(page);
        project.endChoicesTheEcuHolds(page, 0, own.left(4));
        run.saved(QStringLiteral("the ECU holds the first four bytes"));
    }
    if (!fields.scalars.empty()) {
        run.set(*fields.scalars.back(), 0, numberFor(*fields.scalars.back(), 0.375));
        run.saved(QStringLiteral("set the last scalar"));
    }
    project.takeEcuTune(project.codec.decodePages(ecu, *project.definition));
    project.notifyTuneChanged();
    run.saved(QStringLiteral("read the ECU's tune again"));
    {
        vl::tune::Tune other = *project.tune;
        for (auto &[name, value] : other.fields) {
            if (value.arrayValues && value.arrayValues->size() > 1)
                (*value.arrayValues)[1] += 1;
        }
        run.importMsq(other);
        run.saved(QStringLiteral("an MSQ import"));
    }
    // A second cell of the first table chosen, then every page taken into
    // the ECU's working memory, not burned.
    const vl::ini::IniField *table = fields.arrays.empty() ? nullptr : fields.arrays.front();
    if (table) {
        run.set(*table, 3, numberFor(*table, 0.625));
        run.saved(QStringLiteral("set another cell"));
    }
    const QMap<int, QByteArray> own = project.pageImages();
    for (auto it = own.begin(); it != own.end(); ++it)
        project.holdEcuBytes(it.key(), 0, it.value());
    run.saved(QStringLiteral("the ECU took every page"));
    // The cells the ECU took given its numbers back, one in a batch (which
    // makes the tune anew) and one undone and redone: the marks stay as
    // they were while the record changes.
    const vl::tune::Tune flash = project.codec.decodePages(ecu, *project.definition);
    const vl::tune::TuneValue *held = table ? flash.fields.find(table->Name) : nullptr;
    if (held && held->arrayValues && held->arrayValues->size() > 3) {
        std::vector<FieldEdit> results;
        QCOMPARE(project.applyFieldEdits({{table->Name, 1, project.value(table->Name, 1), held->arrayValues->at(1)}},
                                         true, &results, false),
                 QString());
        run.saved(QStringLiteral("a sent cell given back in a batch"));
        run.cellUndoRedo(*table, 3, held->arrayValues->at(3), QStringLiteral("a sent cell given back"));
    }
}

// The text kept beside the test, or written there when asked.
void compareWithReference(const QString &name, const QByteArray &actual)
{
    const QString path = kReferences + name;
    if (writingReferences()) {
        QVERIFY2(writeBytes(path, actual), qPrintable(path));
        return;
    }
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly),
             qPrintable(QStringLiteral("no reference %1; write it with VL_WRITE_TUNE_REFERENCES=1").arg(path)));
    const QByteArray expected = file.readAll();
    if (actual != expected) {
        const QString kept = QDir::temp().filePath(QStringLiteral("tune-bytes-") + name);
        writeBytes(kept, actual);
        QFAIL(qPrintable(QStringLiteral("%1 differs from its reference; the text written now is in %2")
                             .arg(path, kept)));
    }
}

// Every tune file the repository's tests and fuzz seeds keep.
QStringList keptTuneFiles()
{
    QStringList files;
    for (const char *root : {"lib", "cli", "app", "fuzz", "tests", "golden"}) {
        QDirIterator it(QStringLiteral(VL_SOURCE_DIR "/") + QLatin1StringView(root), {QStringLiteral("*.vltune")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The references of this test and of velmora-cli's are their
            // own texts.
            if (!file.contains(QStringLiteral("/tune-bytes/")))
                files.append(file);
        }
    }
    files.sort();
    return files;
}

} // namespace

class TuneBytesTest : public QObject
{
    Q_OBJECT

private slots:
    void aSequenceOfStepsWritesTheSameBytes_data()
    {
        QTest::addColumn<int>("definition");
        QTest::addColumn<bool>("ecu");
        for (size_t i = 0; i < definitions().size(); ++i) {
            QTest::addRow("%s, offline", definitions()[i].name) << int(i) << false;
            QTest::addRow("%s, against the ECU", definitions()[i].name) << int(i) << true;
        }
    }

    void aSequenceOfStepsWritesTheSameBytes()
    {
        QFETCH(int, definition);
        QFETCH(bool, ecu);
        const Definition &kind = definitions()[size_t(definition)];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Run run(kind, dir.filePath(QStringLiteral("project")));
        if (ecu)
            againstTheEcu(run, kind, dir.filePath(QStringLiteral("ecu")));
        else
            editsOffline(run);
        if (QTest::currentTestFailed())
            return;
        const QString stem = QLatin1StringView(kind.name) + (ecu ? QStringLiteral("-ecu") : QStringLiteral("-offline"));
        compareWithReference(stem + QStringLiteral(".vltune"), run.lastFile());
        compareWithReference(stem + QStringLiteral(".steps"), run.stepsText());
        // The last file is what a first save of the tune writes.
        QCOMPARE(run.lastFile(), tuneToJson(*run.project().tune));
    }

    // Each tune file read and written back, as a first save writes it and as
    // saves that give lines again write it.
    void everyKeptTuneFileReadsAndSavesAsBefore_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList files = keptTuneFiles();
        QVERIFY(!files.isEmpty());
        for (const QString &path : files)
            QTest::newRow(qPrintable(QDir(QStringLiteral(VL_SOURCE_DIR)).relativeFilePath(path))) << path;
    }

    void everyKeptTuneFileReadsAndSavesAsBefore()
    {
        QFETCH(QString, path);
        QByteArray text;
        int valueForm = 0;
        QList<int> unreadPages;
        QString ecuProblem;
        QString chosenProblem;
        QStringList memberProblems;
        QByteArray saved;
        QByteArray document = fileBytes(path);
        // A fuzz target's seed starts with the byte that picks its reader.
        if (path.startsWith(QStringLiteral(VL_SOURCE_DIR "/fuzz/")))
            document.remove(0, 1);
        try {
            vl::tune::Tune tune = tuneFromJson(document, &valueForm, &unreadPages, &ecuProblem,
                                                     &chosenProblem, &memberProblems);
            saved = tuneToJson(tune);
            KeptTuneText kept;
            for (int i = 0; i < 3; ++i)
                QCOMPARE(tuneToJson(tune, &kept), saved);
            QStringList pages;
            for (const int page : unreadPages)
                pages.append(QString::number(page));
            text = QStringLiteral("value form: %1\nunread pages: %2\necu record: %3\nchosen: %4\nmembers: %5\n\n")
                       .arg(valueForm)
                       .arg(pages.join(u' '), ecuProblem, chosenProblem, memberProblems.join(QStringLiteral("; ")))
                       .toUtf8();
        } catch (const std::exception &error) {
            text = QByteArrayLiteral("not read: ") + error.what() + '\n';
        }
        const QString name = QDir(QStringLiteral(VL_SOURCE_DIR)).relativeFilePath(path).replace(u'/', u'~');
        compareWithReference(QStringLiteral("kept/") + name + QStringLiteral(".read"), text + saved);
    }
};

QTEST_GUILESS_MAIN(TuneBytesTest)
#include "tst_tunebytes.moc"
