// Tune files the earlier builds wrote, read by this one. Each file in
// fixtures/earlier-tune-files/<build>/ was written by that build's
// velmora-cli (the script beside them says how, and writes them again),
// with what that build read from it beside it (<name>.reading.json: the
// number of every field, the chosen elements, the marks of what was sent
// and not burned, the numbers chosen from, and whether the file held a
// record at all). Each is opened as a project and must read the same; a
// save without a step must write a file that reads the same again (and the
// same bytes where the file was in the form a save writes now); and a
// session without a burn (one set, its Undo, a save) must leave the record
// as it was.

#include "project/ProjectManager.h"
#include "project/TuneDocument.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>
#include <memory>

using namespace vl::project;

namespace {

const QString kFixtures = QStringLiteral(VL_FIXTURE_DIR "/earlier-tune-files/");
const QString kClock = QStringLiteral("2025-01-01T00:00:00.000Z");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text with the times of day a save stamps put aside.
QByteArray withoutTimes(const QByteArray &text)
{
    static const QRegularExpression times(QStringLiteral("\"(lastSaved|writeTimestamp)\": \"[^\"]*\""));
    return QString::fromUtf8(text).replace(times, QStringLiteral("\"\\1\": \"\"")).toUtf8();
}

// What a build read from a tune file: the numbers of its fields and its
// record of choices, as comparable texts.
struct Reading {
    QJsonObject fields;
    QStringList record;
    bool complete = true;
};

QString indexes(QList<qint32> list)
{
    std::sort(list.begin(), list.end());
    QStringList texts;
    for (const qint32 index : list)
        texts.append(QString::number(index));
    return texts.join(u',');
}

// One line a chosen field: its elements, those sent and not burned, and the
// numbers they were chosen from.
QStringList recordText(const vl::tune::RecordOfChoices &record)
{
    QStringList names = record.chosen.keys();
    for (const QString &name : record.sentNotBurned.keys())
        names.append(name);
    for (const QString &name : record.chosenFrom.keys())
        names.append(name);
    names.sort();
    names.removeDuplicates();
    QStringList lines;
    for (const QString &name : names) {
        const QHash<qint32, double> from = record.chosenFrom.value(name);
        QList<qint32> fromIndexes = from.keys();
        std::sort(fromIndexes.begin(), fromIndexes.end());
        QStringList numbers;
        for (const qint32 index : fromIndexes)
            numbers.append(QStringLiteral("%1:%2").arg(index).arg(from.value(index), 0, 'g', 17));
        lines.append(QStringLiteral("%1 chosen [%2] sent [%3] from [%4]")
                         .arg(name, indexes(record.chosen.value(name).values()),
                              indexes(record.sentNotBurned.value(name).values()), numbers.join(u',')));
    }
    return lines;
}

QSet<qint32> indexSet(const QJsonValue &value)
{
    QSet<qint32> set;
    for (const QJsonValue &index : value.toArray())
        set.insert(qint32(index.toInt()));
    return set;
}

Reading expectedReading(const QJsonObject &reading)
{
    vl::tune::RecordOfChoices record;
    const QJsonObject chosen = reading.value(QStringLiteral("chosen")).toObject();
    for (auto it = chosen.begin(); it != chosen.end(); ++it)
        record.chosen.insert(it.key(), indexSet(it.value()));
    const QJsonObject sent = reading.value(QStringLiteral("sentNotBurned")).toObject();
    for (auto it = sent.begin(); it != sent.end(); ++it)
        record.sentNotBurned.insert(it.key(), indexSet(it.value()));
    const QJsonObject from = reading.value(QStringLiteral("chosenFrom")).toObject();
    for (auto it = from.begin(); it != from.end(); ++it) {
        QHash<qint32, double> numbers;
        const QJsonObject elements = it.value().toObject();
        for (auto element = elements.begin(); element != elements.end(); ++element)
            numbers.insert(qint32(element.key().toInt()), element.value().toDouble());
        record.chosenFrom.insert(it.key(), numbers);
    }
    return {reading.value(QStringLiteral("fields")).toObject(), recordText(record),
            reading.value(QStringLiteral("chosenComplete")).toBool()};
}

// The numbers of a field in the members the earlier build's dump gave.
QJsonObject numbersOf(const vl::tune::TuneValue &value)
{
    QJsonObject numbers;
    if (value.scalarValue)
        numbers.insert(QStringLiteral("scalarValue"), *value.scalarValue);
    if (value.arrayValues) {
        QJsonArray array;
        for (const double number : *value.arrayValues)
            array.append(number);
        numbers.insert(QStringLiteral("arrayValues"), array);
    }
    if (value.stringValue)
        numbers.insert(QStringLiteral("stringValue"), *value.stringValue);
    if (value.bitsRawValue)
        numbers.insert(QStringLiteral("bitsRawValue"), *value.bitsRawValue);
    return numbers;
}

Reading readingOf(const ProjectManager &project)
{
    Reading reading;
    for (const auto &[name, value] : project.tune->fields)
        reading.fields.insert(name, numbersOf(value));
    reading.record = recordText(project.recordOfChoices());
    reading.complete = project.tune->chosenComplete;
    return reading;
}

void compareReadings(const Reading &actual, const Reading &expected)
{
    for (auto it = expected.fields.begin(); it != expected.fields.end(); ++it) {
        QVERIFY2(actual.fields.contains(it.key()), qPrintable(it.key()));
        const QJsonObject got = actual.fields.value(it.key()).toObject();
        QVERIFY2(got == it.value().toObject(),
                 qPrintable(QStringLiteral("%1 reads %2, the earlier build read %3")
                                .arg(it.key(), QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)),
                                     QString::fromUtf8(QJsonDocument(it.value().toObject())
                                                           .toJson(QJsonDocument::Compact)))));
    }
    QCOMPARE(actual.fields.size(), expected.fields.size());
    QCOMPARE(actual.record, expected.record);
    QCOMPARE(actual.complete, expected.complete);
}

// A copy of one fixture's project in a folder of its own, with its
// definition beside it as a project keeps it.
class EarlierProject
{
public:
    EarlierProject(const QString &stem, const QString &definition)
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder: %s", qPrintable(m_dir.errorString()));
        projectFile = m_dir.filePath(QStringLiteral("Old.vlproj"));
        tuneFile = m_dir.filePath(QStringLiteral("Old.vltune"));
        m_copied = QFile::copy(stem + QStringLiteral(".vlproj"), projectFile)
                   && QFile::copy(stem + QStringLiteral(".vltune"), tuneFile)
                   && QFile::copy(definition, m_dir.filePath(QStringLiteral("mainController.ini")));
        // Copies of read-only sources stay writable, as the user's files are.
        for (const QString &file : m_dir.path().isEmpty() ? QStringList() : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::setPermissions(m_dir.filePath(file), QFile::ReadOwner | QFile::WriteOwner);
    }
    bool copied() const { return m_copied; }

    // The project opened anew under the fixed clock.
    std::unique_ptr<ProjectManager> open() const
    {
        auto project = std::make_unique<ProjectManager>();
        project->clock = [] { return kClock; };
        project->openProject(projectFile);
        return project;
    }

    QString projectFile;
    QString tuneFile;

private:
    QTemporaryDir m_dir;
    bool m_copied = false;
};

// The element a burn-less session steps on: a chosen one marked sent where
// the file has one, else a chosen one, else the first scalar of a page;
// the first by name, one of numbers before one of bits (which may hold no
// other option that keeps it chosen).
std::pair<QString, int> elementToStep(ProjectManager &project)
{
    const vl::tune::RecordOfChoices record = project.recordOfChoices();
    for (const bool bits : {false, true}) {
        for (const auto *table : {&record.sentNotBurned, &record.chosen}) {
            QStringList names = table->keys();
            names.sort();
            for (const QString &name : names) {
                const QSet<qint32> elements = table->value(name);
                const vl::ini::IniField *field = project.findField(name).field;
                if (!elements.isEmpty() && field && (field->Type == vl::ini::IniFieldKind::Bits) == bits)
                    return {name, *std::min_element(elements.begin(), elements.end())};
            }
        }
    }
    for (const auto &[number, page] : project.definition->Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            if (!field.IsPcVariable && field.Type == vl::ini::IniFieldKind::Scalar)
                return {field.Name, 0};
        }
    }
    return {QString(), 0};
}

// The number whose step ends the element's choice: the one it was chosen
// from, else the ECU's; none where neither is known.
std::optional<double> numberThatEndsTheChoice(ProjectManager &project, const QString &name, int index)
{
    if (const std::optional<double> from = project.tune->chosen.chosenFrom(name, index))
        return from;
    if (!project.tune->ecuPages)
        return std::nullopt;
    const vl::tune::Tune ecu = project.codec.decodePages(*project.tune->ecuPages, *project.definition);
    const vl::tune::TuneValue *value = ecu.fields.find(name);
    if (!value)
        return std::nullopt;
    if (value->scalarValue)
        return value->scalarValue;
    if (value->bitsRawValue)
        return double(*value->bitsRawValue);
    if (value->arrayValues && index < value->arrayValues->size())
        return value->arrayValues->at(index);
    return std::nullopt;
}

// A number the field takes other than the one held and the one given.
double anotherNumber(ProjectManager &project, const QString &name, int index, std::optional<double> besides)
{
    const vl::ini::IniField &field = *project.findField(name).field;
    const double held = project.value(name, index);
    const double low = field.HasMin ? field.Min : 0;
    const double high = field.HasMax && field.Max > low ? field.Max : low + 100;
    std::vector<double> candidates{low, high, std::round((low + high) / 2)};
    if (field.Type == vl::ini::IniFieldKind::Bits) {
        // A bits field with options holds only them.
        candidates = {0, 1, 2};
        if (!field.BitValues.empty()) {
            candidates.clear();
            for (const auto &option : field.BitValues)
                candidates.push_back(option.OptionValue);
        }
    }
    for (const double number : candidates) {
        if (number != held && number != besides.value_or(held))
            return number;
    }
    return held;
}

} // namespace

class EarlierTuneFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QJsonObject>("reading");
        QDirIterator it(kFixtures, {QStringLiteral("*.reading.json")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        QVERIFY(!files.isEmpty());
        for (const QString &file : files) {
            const QJsonObject reading = QJsonDocument::fromJson(fileBytes(file)).object();
            QVERIFY2(!reading.isEmpty(), qPrintable(file));
            const QString stem = QString(file).chopped(int(qstrlen(".reading.json")));
            QTest::newRow(qPrintable(QDir(kFixtures).relativeFilePath(stem)))
                << stem
                << QStringLiteral(VL_SOURCE_DIR "/") + reading.value(QStringLiteral("definition")).toString()
                << reading;
        }
    }

    // Opened, the file reads as the build that wrote it read it.
    void readsAsTheEarlierBuildRead()
    {
        QFETCH_GLOBAL(QString, stem);
        QFETCH_GLOBAL(QString, definition);
        QFETCH_GLOBAL(QJsonObject, reading);
        const EarlierProject copy(stem, definition);
        QVERIFY(copy.copied());
        const std::unique_ptr<ProjectManager> project = copy.open();
        compareReadings(readingOf(*project), expectedReading(reading));
    }

    // A save with no step writes the whole writer's text of what was read,
    // which reads the same again; a file already in that form keeps its
    // bytes.
    void aSaveWithoutAStepReadsTheSame()
    {
        QFETCH_GLOBAL(QString, stem);
        QFETCH_GLOBAL(QString, definition);
        QFETCH_GLOBAL(QJsonObject, reading);
        const EarlierProject copy(stem, definition);
        QVERIFY(copy.copied());
        const QByteArray before = withoutTimes(fileBytes(copy.tuneFile));
        QByteArray whole;
        {
            const std::unique_ptr<ProjectManager> project = copy.open();
            project->save();
            whole = withoutTimes(tuneToJson(*project->tune));
        }
        const QByteArray saved = withoutTimes(fileBytes(copy.tuneFile));
        QCOMPARE(saved, whole);
        if (before == whole)
            QCOMPARE(saved, before);
        const std::unique_ptr<ProjectManager> again = copy.open();
        compareReadings(readingOf(*again), expectedReading(reading));
    }

    // Open, one set, its Undo as the editors make it, save: the record and
    // the numbers read as the file held them, its marks too. The set gives
    // the element another number, or the one that ends its choice.
    void aSessionWithoutABurnKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("endsTheChoice");
        QTest::newRow("another number") << false;
        QTest::newRow("the number that ends the choice") << true;
    }

    void aSessionWithoutABurnKeepsTheRecord()
    {
        QFETCH_GLOBAL(QString, stem);
        QFETCH_GLOBAL(QString, definition);
        QFETCH_GLOBAL(QJsonObject, reading);
        QFETCH(bool, endsTheChoice);
        const EarlierProject copy(stem, definition);
        QVERIFY(copy.copied());
        {
            const std::unique_ptr<ProjectManager> project = copy.open();
            const auto [name, index] = elementToStep(*project);
            QVERIFY(!name.isEmpty());
            const std::optional<double> ends = numberThatEndsTheChoice(*project, name, index);
            if (endsTheChoice && !ends)
                QSKIP("no number is known that ends the choice");
            const bool hadFrom = project->tune->chosen.chosenFrom(name, index).has_value();
            const vl::tune::RecordOfChoices before = project->recordOfChoices();
            const double was = project->value(name, index);
            const double number = endsTheChoice ? *ends : anotherNumber(*project, name, index, ends);
            if (number == was)
                QSKIP("the field takes no other number that keeps the element chosen");
            project->setValue(name, index, number);
            QVERIFY2(project->value(name, index) != was, qPrintable(name));
            // A number past the limits is held to them before it is compared.
            if (endsTheChoice && project->value(name, index) != number)
                QSKIP("the number that ends the choice lies outside the field's limits");
            QCOMPARE(project->tune->chosen.isChosen(name, index), !endsTheChoice);
            {
                const ProjectManager::Restoring restoring(*project);
                project->setValue(name, index, was);
                project->giveBackChoices({name}, before);
            }
            QCOMPARE(recordText(project->recordOfChoices()), recordText(before));
            project->save();
        }
        const std::unique_ptr<ProjectManager> again = copy.open();
        compareReadings(readingOf(*again), expectedReading(reading));
    }
};

QTEST_GUILESS_MAIN(EarlierTuneFilesTest)
#include "tst_earliertunefiles.moc"
