#if __has_include("comms/EcuConnection.h")

#include "agent/EcuSession.h"
#include "agent/AgentOutput.h"

#include "comms/SerialEcuConnection.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpBridgeConnection.h"
#include "project/ChoiceRecord.h"
#include "tune/ElementName.h"
#include "tune/ScaleReaders.h"
#include "tune/StorageOverlaps.h"
#include "tune/StorageType.h"
#include "tune/StoredBytes.h"
#include "tune/TuneComparison.h"


#include <QHash>
#include <QMap>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace vl::cli {

namespace {

const QString kNotConnected = QStringLiteral("Not connected to ECU. Connect first or check connection settings.");

// "Mock" is the simulated ECU, built from the definition and holding the
// project's tune as its pages, as the graphical program builds it.
std::unique_ptr<comms::EcuConnection> createConnection(project::ProjectManager &manager)
{
    const project::ConnectionSettings &settings = manager.project->connection;
    if (settings.protocol == QLatin1String("TcpBridge"))
        return std::make_unique<comms::TcpBridgeConnection>(settings.host, settings.tcpPort);
    if (settings.protocol == QLatin1String("Mock"))
        return std::make_unique<comms::SimEcuConnection>(manager.definition.get(), manager.pageImages());
    return std::make_unique<comms::SerialEcuConnection>(settings.port, settings.baudRate);
}

// The ECU's tune with the command's edit made on it: every value, and of an
// array every element, that differs between the tune as loaded and the tune
// now is taken from the tune now, and so is every element the command
// wrote, also where it held that number already: the number set is the
// user's, whatever the ECU holds.
tune::Tune withEdit(tune::Tune ecu, const tune::Tune &before, const tune::Tune &now,
                    const QHash<QString, QSet<qint32>> &written)
{
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const tune::TuneValue *value = now.fields.find(it.key());
        if (!value)
            continue;
        tune::TuneValue *target = ecu.fields.find(it.key());
        if (!value->arrayValues || !target || !target->arrayValues
            || target->arrayValues->size() != value->arrayValues->size()) {
            ecu.fields.insertOrAssign(it.key(), *value);
            continue;
        }
        for (const qint32 index : it.value()) {
            if (index >= 0 && index < value->arrayValues->size())
                (*target->arrayValues)[index] = value->arrayValues->at(index);
        }
    }
    for (const auto &[name, value] : now.fields) {
        const tune::TuneValue *old = before.fields.find(name);
        if (old && *old == value)
            continue;
        tune::TuneValue *target = ecu.fields.find(name);
        const qsizetype count = value.arrayValues ? value.arrayValues->size() : -1;
        if (!old || !target || count < 0 || !old->arrayValues || old->arrayValues->size() != count
            || !target->arrayValues || target->arrayValues->size() != count) {
            ecu.fields.insertOrAssign(name, value);
            continue;
        }
        for (qsizetype i = 0; i < count; ++i) {
            if (!(old->arrayValues->at(i) == value.arrayValues->at(i)))
                (*target->arrayValues)[i] = value.arrayValues->at(i);
        }
    }
    return ecu;
}

bool overSameBytes(const ini::IniField &a, const ini::IniField &b);

// How many areas of bytes the fields that differ between two tunes make:
// fields over the very same bytes of one page (one table in two units) that
// differ in the same elements are one change of those bytes.
qsizetype differingAreas(const tune::Tune &a, const tune::Tune &b, const QStringList &names,
                         const ini::IniFile &definition)
{
    struct Told {
        int page;
        const ini::IniField *field;
        std::vector<bool> elements;
    };
    std::vector<Told> told;
    qsizetype areas = 0;
    for (const QString &name : names) {
        const ini::IniField *field = nullptr;
        int page = 0;
        for (const auto &[number, candidate] : definition.Pages) {
            for (const ini::IniField &one : candidate.Fields) {
                if (!field && !one.IsPcVariable && one.Name == name) {
                    field = &one;
                    page = number;
                }
            }
        }
        const tune::TuneValue *x = a.fields.find(name);
        const tune::TuneValue *y = b.fields.find(name);
        if (!field || !x || !y) {
            ++areas;
            continue;
        }
        std::vector<bool> elements = tune::differingElements(*field, {*x, a}, {*y, b}, definition);
        const bool counted = std::any_of(told.cbegin(), told.cend(), [&](const Told &other) {
            return other.page == page && overSameBytes(*other.field, *field) && other.elements == elements;
        });
        if (!counted)
            ++areas;
        told.push_back({page, field, std::move(elements)});
    }
    return areas;
}

// The elements a push takes from the project: those the command wrote and
// every choice the record holds, also one made offline that waits for a
// burn, as the burn would write it; not one the ECU changed too since it
// was last read (its bytes there are no longer the record's), which the
// burn would not write either.
QHash<QString, QSet<qint32>> pushedElements(project::ProjectManager &manager, const QHash<QString, QSet<qint32>> &written,
                                            const tune::Tune &ecu)
{
    QHash<QString, QSet<qint32>> elements = written;
    const tune::Tune &now = *manager.tune;
    const tune::PageImages *record = manager.ecuRecord();
    const tune::PageImages ecuPages = ecu.pages.value_or(tune::PageImages());
    const bool bigEndian = tune::isBigEndian(*manager.definition);
    for (const auto &[name, chosen] : now.chosen) {
        const tune::TuneLookup::FieldEntry entry = manager.findField(name);
        if (!entry.field)
            continue;
        for (const qint32 index : chosen.choice.elements) {
            const bool ecuMoved = record && record->contains(entry.page) && ecuPages.contains(entry.page)
                                  && !project::sameElementBytes(*entry.field, index, ecuPages.value(entry.page),
                                                                record->value(entry.page), manager.codec, bigEndian);
            if (!ecuMoved)
                elements[name].insert(index);
        }
    }
    return elements;
}

// The ECU's tune, read now, with what the user chose since `before` made
// on it. Throws unless the ECU holds `before` apart from what was chosen:
// writing every page would otherwise replace whatever else the ECU holds
// (another project's tune, changes made elsewhere) with this project's
// values. The tune holds the pages as read, so that writing it changes only
// the bytes of what was chosen. The refusal starts with the prefix.
tune::Tune ecuTuneWithChoices(EcuSession &session, const tune::Tune &before, const QString &prefix = {})
{
    project::ProjectManager &manager = session.loader.manager;
    const ini::IniFile &definition = *manager.definition;
    const tune::Tune &now = *manager.tune;
    tune::Tune read = session.tuneComms->readTuneFromEcu(session.connection.get(), definition);
    const QHash<QString, QSet<qint32>> pushed = pushedElements(manager, session.loader.writtenElements, read);
    tune::Tune edited = withEdit(std::move(read), before, now, pushed);
    QStringList differing;
    for (const auto &[name, change] : tune::compareFields(edited, now, definition).fields)
        differing.append(name);
    const qsizetype elsewhere = differingAreas(edited, now, differing, definition);
    if (elsewhere > 0)
        fail(prefix
             + QStringLiteral("the ECU's tune differs from the project in %1 fields; the change is saved in the "
                              "project, and 'burn' lists each difference and each way out.")
                   .arg(elsewhere));
    return edited;
}

} // namespace

EcuSession::~EcuSession()
{
    if (connection)
        connection->close();
    tuneComms.reset();
    commands.reset();
    connection.reset();
}

void EcuSession::openConnection()
{
    if (!loader.manager.project)
        fail(QStringLiteral("No project loaded"));
    if (!loader.manager.definition)
        fail(QStringLiteral("No INI loaded"));
    const project::ConnectionSettings &settings = loader.manager.project->connection;
    if (settings.port.isEmpty() && settings.protocol == QLatin1String("Serial"))
        fail(QStringLiteral("No COM port configured in project connection settings"));
    tuneComms.reset();
    commands.reset();
    connection = createConnection(loader.manager);
    QString lastError;
    const QMetaObject::Connection recorder = QObject::connect(
        connection.get(), &comms::EcuConnection::errorOccurred, [&lastError](const QString &text) { lastError = text; });
    const bool opened = connection->open();
    QObject::disconnect(recorder);
    if (!opened)
        fail(QStringLiteral("Failed to open connection on %1: %2")
                 .arg(settings.port, lastError.isEmpty() ? QStringLiteral("unknown error") : lastError));
    commands = std::make_unique<comms::EcuCommandService>(connection.get());
    tuneComms = std::make_unique<comms::TuneCommsService>(commands.get());
    tuneComms->forceCrcProtocol(connection.get());
}

void requireConnected(EcuSession &session)
{
    if (!session.connection || session.connection->status() != comms::ConnectionStatus::Connected
        || !session.tuneComms)
        fail(kNotConnected);
}

SignatureCheck checkSignature(EcuSession &session)
{
    requireConnected(session);
    SignatureCheck check;
    check.ecuSignature = session.tuneComms->readSignature(session.connection.get());
    if (check.ecuSignature)
        check.match = check.ecuSignature->trimmed() == session.loader.manager.definition->Signature.trimmed();
    return check;
}

void requireMatchingSignature(EcuSession &session, const QString &action)
{
    const SignatureCheck check = checkSignature(session);
    if (!check.match)
        fail(QStringLiteral("Signature mismatch: ECU='%1', INI='%2'. Refusing to %3.")
                 .arg(check.ecuSignature.value_or(QString()), session.loader.manager.definition->Signature, action));
}

std::optional<QString> burnPages(EcuSession &session, const tune::PageImages &read, const tune::PageImages &sent)
{
    CliProjectLoader &loader = session.loader;
    const comms::PagesWriteResult written =
        session.tuneComms->writePages(session.connection.get(), *loader.manager.definition, sent, true);
    QSet<int> burned;
    for (auto it = written.pages.cbegin(); it != written.pages.cend(); ++it) {
        if (it->written && it->burned)
            burned.insert(it.key());
    }
    QString unsaved;
    const QStringList left = loader.keepPagesWritten(read, sent, burned, &unsaved);
    if (written.ok())
        return std::nullopt;
    QString failure = written.errorMessage;
    if (left.isEmpty())
        return failure;
    failure += QStringLiteral(". The ECU did not acknowledge burning what was sent: its working memory may hold "
                              "it until it is switched off, its flash does not. ");
    // A mark the tune file could not take is not claimed: without it, a read
    // of the ECU would take its working memory for its flash.
    if (unsaved.isEmpty())
        failure += QStringLiteral("The project keeps its changes, sent, not burned (%1), and the next 'burn' writes "
                                  "them.")
                       .arg(project::namedFew(left));
    else
        failure += QStringLiteral("The tune file could not record them as sent and not burned (%1): %2 It keeps "
                                  "them as it was last saved. Run 'burn' again once the file can be saved, before "
                                  "any 'read-tune': until a burn the ECU acknowledges, a read takes what its "
                                  "working memory holds for its flash.")
                       .arg(project::namedFew(left), unsaved);
    return failure;
}

QByteArray expandCommandEscapes(const QString &text)
{
    QByteArray bytes;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (i + 3 < n && text.at(i) == QLatin1Char('\\') && text.at(i + 1) == QLatin1Char('x')) {
            bool ok = false;
            const uint value = text.mid(i + 2, 2).toUInt(&ok, 16);
            if (ok) {
                bytes.append(char(value & 0xFF));
                i += 4;
            } else {
                bytes.append('\\');
                i += 1;
            }
            continue;
        }
        bytes.append(char(text.at(i).unicode() & 0xFF));
        ++i;
    }
    return bytes;
}

QString CliProjectLoader::pushEcuChanges(const QString &label)
{
    if (!manager.project)
        return {};
    const project::ConnectionSettings &settings = manager.project->connection;
    if (settings.port.isEmpty() && settings.protocol == QLatin1String("Serial"))
        return {};
    try {
        EcuSession session(*this);
        session.openConnection();
        requireConnected(session);
        requireMatchingSignature(session, QStringLiteral("write"));
        if (!manager.tune || !loadedTune)
            fail(QStringLiteral("No tune loaded"));
        const tune::Tune edited = ecuTuneWithChoices(session, *loadedTune);
        const tune::PageImages sent = tune::TuneCodec().encodePages(edited, *manager.definition);
        if (const std::optional<QString> failure =
                burnPages(session, edited.pages.value_or(tune::PageImages()), sent))
            fail(*failure);
        writeLine(stderr, QStringLiteral("[CLI] ECU sync: pushed changes for ") + label);
        return {};
    } catch (const std::exception &error) {
        const QString skipped = QStringLiteral("ECU sync skipped: ") + QString::fromUtf8(error.what());
        writeLine(stderr, QStringLiteral("[CLI] ") + skipped);
        return skipped;
    }
}

namespace {

constexpr int kListedDifferences = 50; // as sync lists them
constexpr int kNamedInSentence = 8;

// Ten significant digits: what a decoded step reads as (13.6, not
// 13.600000000000001); the answer's data carries the numbers whole.
QString numberText(double value)
{
    return QString::number(value, 'g', 10);
}

// A value in a sentence: its number or text; a bits value as its number,
// after the option the definition names for it where there is one.
QString valueWords(const tune::TuneValue &value, const ini::IniField *field)
{
    if (value.scalarValue)
        return numberText(*value.scalarValue);
    if (const std::optional<BitsReading> reading = bitsReading(value, field)) {
        const QString number = QString::number(reading->number);
        return reading->option ? QStringLiteral("\"%1\" (%2)").arg(*reading->option, number) : number;
    }
    if (value.enumValue)
        return QStringLiteral("\"%1\"").arg(*value.enumValue);
    if (value.stringValue)
        return QStringLiteral("\"%1\"").arg(*value.stringValue);
    return QStringLiteral("[array]");
}

// Why a field the ECU holds otherwise than the project is no choice to
// write, in the order a field with several reasons is told by.
enum class Why {
    Held,        // a number held at open, which nobody chose
    Both,        // chosen in the project, and changed on the ECU since it was last read
    Earlier,     // the project of an earlier version, which kept no record of what was chosen
    Unrecorded,  // the project moved away from what the ECU held, yet nobody chose it here
    Ecu,         // changed on the ECU since it was last read
};

// One field the ECU holds otherwise than the project, after what the user
// chose was made on the ECU's tune.
struct Difference {
    QString field;
    tune::TuneValue ecu;
    tune::TuneValue local;
    std::optional<tune::TuneValue> lastRead; // the record's value, when there is one
    const ini::IniField *definitionField = nullptr; // the definition's field of that name
    Why why = Why::Ecu;
    bool both = false;            // a choice among them the ECU changed too since the record
    int elements = 0;             // of an array: how many elements differ
    std::vector<qint32> differing; // of an array: the elements that differ, ascending
    std::map<Why, int> elementsWhy; // of those, how many for each reason
    QList<tune::HeldAtOpen> held; // its numbers held at open, which nobody chose
    QString firstHeldName;        // of an array: the first of them as the tuner reads it
};

// One element the user chose that the ECU holds otherwise, in words.
struct ChosenElement {
    QString words;  // "reqFuel 10.5", "VE Table, row 1 from the top, column 1 at RPM 500: 50"
    QString ecu;    // the ECU's number or text
    QString lastRead; // what the ECU held when last read; empty without a record
    bool both = false; // the ECU changed it too since it was last read
};

struct Merge {
    tune::Tune edited; // the ECU's tune with the user's choices made on it
    std::vector<Difference> differences;
    std::vector<ChosenElement> chosen; // the choices that differ from the ECU, those changed on both sides last
    // Every element that differs, a choice or not, and who changed it.
    std::map<QString, std::vector<CliProjectLoader::DifferingElement>> elements;
};

QString changedOnText(Why why);

std::optional<double> elementNumber(const tune::TuneValue &value, qsizetype index)
{
    if (index >= 0 && value.arrayValues && index < value.arrayValues->size())
        return value.arrayValues->at(index);
    if (index < 0 && value.scalarValue)
        return *value.scalarValue;
    if (index < 0 && value.bitsRawValue)
        return double(*value.bitsRawValue);
    return std::nullopt;
}

const tune::HeldAtOpen *heldAt(const tune::Tune &now, const QString &name, qsizetype index,
                               const tune::TuneValue &value)
{
    std::optional<double> number;
    if (value.arrayValues && index < value.arrayValues->size())
        number = value.arrayValues->at(index);
    else if (value.scalarValue && index == 0)
        number = *value.scalarValue;
    else if (value.bitsRawValue && index == 0)
        number = double(*value.bitsRawValue);
    for (const tune::HeldAtOpen &held : now.heldAtOpen) {
        if (number && held.field == name && held.index == index && held.heldValue == *number)
            return &held;
    }
    return nullptr;
}

// The ECU's tune with every element the user chose (Tune::chosen) taken
// from the project. A choice is of bytes: an element of another field that
// reads only chosen bytes where it differs (the same table in other units,
// a cell inside a chosen one) is taken too, and one that reads chosen bytes
// beside others it differs in keeps the project's bytes in the overlap
// alone and is told with what else differs. What else differs is told
// with why it is no choice: held at open, an earlier version's project,
// changed in the project outside the program's writes, or changed on the
// ECU. A choice the ECU changed too since it was last read (`before`)
// differs on both sides: a burn does not write it over the ECU's; with
// `takeBoth` (a read of the ECU, which keeps every choice) it is taken all
// the same. A cell is named in words as the tables are `drawn`, by the
// project's axes and the ECU's.
Merge mergeChoices(const tune::Tune &ecu, const tune::Tune *before, const tune::Tune &now,
                   const ini::IniFile &definition, bool takeBoth, tableops::GridOrientation drawn)
{
    Merge merge{ecu, {}, {}, {}};
    // The names of cells are made when a sentence first names one: a read
    // that finds nothing held or chosen otherwise names none, and making
    // them walks the menus and copies the tune.
    std::optional<tune::CellNames> cellNames;
    const auto cells = [&]() -> const tune::CellNames & {
        if (!cellNames)
            cellNames.emplace(definition, now, drawn, tune::ComparedSide{&ecu.fields});
        return *cellNames;
    };
    std::vector<ChosenElement> bothSides;
    QStringList taken; // the fields a choice was taken into the ECU's tune for
    QHash<QString, const ini::IniField *> fields;
    QHash<QString, int> pageOf;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (!field.IsPcVariable && !fields.contains(field.Name)) {
                fields.insert(field.Name, &field);
                pageOf.insert(field.Name, number);
            }
        }
    }
    // The project's bytes, the ECU's, and the ECU's with the chosen bytes
    // the project's; the last read as a tune where an element is made of
    // both.
    const tune::TuneCodec codec;
    const bool bigEndian = tune::isBigEndian(definition);
    tune::PageImages own;
    tune::PageImages ecuPages;
    tune::PageImages chosenOver;
    if (!now.chosen.isEmpty()) {
        own = codec.encodePages(now, definition);
        ecuPages = ecu.pages ? *ecu.pages : codec.encodePages(ecu, definition);
        chosenOver = project::chosenBytesOver(now, own, ecuPages, definition);
    }
    std::optional<tune::Tune> overRead;
    // How much of an element that differs from the ECU reads chosen bytes.
    enum class Reads { Nothing, Partly, Wholly };
    const auto readsChosen = [&](const ini::IniField &field, qsizetype index) {
        const auto page = pageOf.constFind(field.Name);
        if (chosenOver.isEmpty() || page == pageOf.constEnd())
            return Reads::Nothing;
        const QByteArray over = chosenOver.value(*page);
        if (project::sameElementBytes(field, qint32(index), own.value(*page), over, codec, bigEndian))
            return Reads::Wholly;
        const bool ecuBytes =
            project::sameElementBytes(field, qint32(index), ecuPages.value(*page), over, codec, bigEndian);
        return ecuBytes ? Reads::Nothing : Reads::Partly;
    };
    // The element as the ECU's bytes with the chosen ones in them read it.
    const auto overElement = [&](const QString &name) -> const tune::TuneValue * {
        if (!overRead)
            overRead = codec.decodePages(chosenOver, definition);
        return overRead->fields.find(name);
    };
    // Two values differ where their bytes do, each under its own tune.
    const auto differ = [&definition](const ini::IniField &field, const tune::TuneValue &a, const tune::Tune &at,
                                      const tune::TuneValue &b, const tune::Tune &bt) {
        return tune::storesDifferently(field, {a, at}, {b, bt}, definition);
    };
    for (const auto &[name, mine] : now.fields) {
        const ini::IniField *field = fields.value(name);
        const tune::TuneValue *read = ecu.fields.find(name);
        if (!field || !read || !differ(*field, *read, ecu, mine, now))
            continue;
        tune::TuneValue &theirs = *merge.edited.fields.find(name);
        const tune::TuneValue *was = before ? before->fields.find(name) : nullptr;
        const QSet<qint32> chosen = now.chosen.value(name);
        Difference difference{name, *read, mine, was ? std::optional<tune::TuneValue>(*was) : std::nullopt, field};
        const auto note = [&difference](Why why) { difference.why = std::min(difference.why, why); };
        // An element of an array that differs, and why.
        const auto count = [&](Why why, qsizetype index) {
            note(why);
            difference.differing.push_back(qint32(index));
            ++difference.elements;
            ++difference.elementsWhy[why];
        };
        // Who changed the element (-1: the field as a whole): a choice the
        // ECU did not change is the project's.
        const auto tell = [&](qsizetype index, Why why, bool choice) {
            merge.elements[name].push_back({index, index < 0 ? name : tune::elementName(*field, index),
                                            elementNumber(*read, index), elementNumber(mine, index),
                                            choice && why != Why::Both ? QStringLiteral("project")
                                                                       : changedOnText(why)});
        };
        // Why an element that is no choice differs.
        const auto unchosen = [&](bool projectMoved) {
            if (!now.chosenComplete)
                return Why::Earlier;
            return !was || projectMoved ? Why::Unrecorded : Why::Ecu;
        };
        const std::vector<bool> fromEcu = tune::differingElements(*field, {*read, ecu}, {mine, now}, definition);
        const std::vector<bool> ecuMoved =
            was ? tune::differingElements(*field, {*read, ecu}, {*was, *before}, definition) : std::vector<bool>();
        const std::vector<bool> mineMoved =
            was ? tune::differingElements(*field, {mine, now}, {*was, *before}, definition) : std::vector<bool>();
        const bool elementwise = !fromEcu.empty() && (!was || (mineMoved.size() == fromEcu.size()
                                                               && ecuMoved.size() == fromEcu.size()));
        if (elementwise) {
            for (size_t i = 0; i < fromEcu.size(); ++i) {
                if (!fromEcu[i])
                    continue;
                const auto index = qsizetype(i);
                if (const tune::HeldAtOpen *held = heldAt(now, name, index, mine)) {
                    tell(index, Why::Held, false);
                    if (difference.held.isEmpty())
                        difference.firstHeldName = cells().of(name, index);
                    difference.held.append(*held);
                    count(Why::Held, index);
                    continue;
                }
                const Reads reads = chosen.contains(qint32(i)) ? Reads::Nothing : readsChosen(*field, index);
                if (chosen.contains(qint32(i)) || reads == Reads::Wholly) {
                    const bool both = was && ecuMoved[i];
                    ChosenElement element{QStringLiteral("%1: %2").arg(cells().of(name, index),
                                                                       numberText(mine.arrayValues->at(index))),
                                          numberText(read->arrayValues->at(index)),
                                          was && was->arrayValues && index < was->arrayValues->size()
                                              ? numberText(was->arrayValues->at(index))
                                              : QString(),
                                          both};
                    tell(index, both ? Why::Both : Why::Ecu, true);
                    if (both && !takeBoth) {
                        difference.both = true;
                        count(Why::Both, index);
                        continue;
                    }
                    (*theirs.arrayValues)[index] = mine.arrayValues->at(index);
                    if (!taken.contains(name))
                        taken.append(name);
                    // Bytes another field's choice holds are told by it.
                    if (reads == Reads::Nothing)
                        (both ? bothSides : merge.chosen).push_back(std::move(element));
                    continue;
                }
                if (reads == Reads::Partly) {
                    const tune::TuneValue *over = overElement(name);
                    if (over && over->arrayValues && index < over->arrayValues->size())
                        (*theirs.arrayValues)[index] = over->arrayValues->at(index);
                }
                tell(index, unchosen(was && mineMoved[i]), false);
                count(unchosen(was && mineMoved[i]), index);
            }
            if (difference.elements > 0)
                merge.differences.push_back(std::move(difference));
            continue;
        }
        if (const tune::HeldAtOpen *held = heldAt(now, name, 0, mine)) {
            tell(-1, Why::Held, false);
            difference.held.append(*held);
            difference.why = Why::Held;
            merge.differences.push_back(std::move(difference));
            continue;
        }
        const Reads reads = chosen.contains(0) ? Reads::Nothing : readsChosen(*field, 0);
        if (chosen.contains(0) || reads == Reads::Wholly) {
            const bool both = was && differ(*field, *read, ecu, *was, *before);
            tell(-1, both ? Why::Both : Why::Ecu, true);
            if (both && !takeBoth) {
                difference.both = true;
                difference.why = Why::Both;
                merge.differences.push_back(std::move(difference));
                continue;
            }
            if (reads == Reads::Nothing)
                (both ? bothSides : merge.chosen)
                    .push_back({QStringLiteral("%1 %2").arg(name, valueWords(mine, field)), valueWords(*read, field),
                                was ? valueWords(*was, field) : QString(), both});
            theirs = mine;
            taken.append(name);
            continue;
        }
        if (reads == Reads::Partly) {
            if (const tune::TuneValue *over = overElement(name))
                theirs = *over;
        }
        difference.why = unchosen(was && differ(*field, mine, now, *was, *before));
        tell(-1, difference.why, false);
        merge.differences.push_back(std::move(difference));
    }
    for (ChosenElement &element : bothSides)
        merge.chosen.push_back(std::move(element));
    // A field whose scale reads a value taken keeps the ECU's bytes and
    // reads anew from them; an element of it that was chosen is the user's.
    if (!taken.isEmpty() && ecu.pages) {
        const QStringList followed = tune::ScaleReaders(definition).follow(merge.edited, *ecu.pages, definition, taken);
        for (const QString &name : followed) {
            const tune::TuneValue *mine = now.fields.find(name);
            tune::TuneValue *theirs = merge.edited.fields.find(name);
            const QSet<qint32> chosen = now.chosen.value(name);
            if (!mine || !theirs || chosen.isEmpty())
                continue;
            if (mine->arrayValues && theirs->arrayValues && mine->arrayValues->size() == theirs->arrayValues->size()) {
                for (const qint32 index : chosen) {
                    if (index < mine->arrayValues->size())
                        (*theirs->arrayValues)[index] = mine->arrayValues->at(index);
                }
            } else {
                *theirs = *mine;
            }
        }
    }
    return merge;
}

// A value held at open, in a sentence: the file's number, the number held
// and the ECU's.
QString heldWords(const Difference &difference)
{
    const tune::HeldAtOpen &first = difference.held.front();
    QString words = difference.elements > 0
                        ? QStringLiteral("%1 (%2 element(s); %3: the file holds %4, held at %5")
                              .arg(difference.field)
                              .arg(difference.held.size())
                              .arg(difference.firstHeldName, numberText(first.fileValue), numberText(first.heldValue))
                        : QStringLiteral("%1 (the file holds %2, held at %3")
                              .arg(difference.field, numberText(first.fileValue), numberText(first.heldValue));
    if (difference.elements == 0)
        words += QStringLiteral(", the ECU holds %1").arg(valueWords(difference.ecu, difference.definitionField));
    return words + u')';
}

// Why elements of an array differ, after their count.
QString elementWhyWords(Why why)
{
    switch (why) {
    case Why::Held: return QStringLiteral("held when the project was opened");
    case Why::Both: return QStringLiteral("changed on both sides");
    case Why::Earlier: return QStringLiteral("of no record of who changed them");
    case Why::Unrecorded: return QStringLiteral("that nobody chose in this program");
    case Why::Ecu: break;
    }
    return QStringLiteral("changed on the ECU");
}

QString differenceWords(const Difference &difference)
{
    if (!difference.held.isEmpty())
        return heldWords(difference);
    if (difference.elements > 0) {
        QString words = QStringLiteral("%1 (%2 element(s) differ").arg(difference.field).arg(difference.elements);
        // Elements that differ for more than one reason are counted by
        // each, so that the field's sentence holds of every one of them.
        if (difference.elementsWhy.size() > 1) {
            QStringList counts;
            for (const auto &[why, count] : difference.elementsWhy)
                counts.append(QStringLiteral("%1 %2").arg(count).arg(elementWhyWords(why)));
            return words + QStringLiteral(": ") + counts.join(QStringLiteral(", ")) + u')';
        }
        return words + (difference.both ? QStringLiteral(", changed on both sides)") : QStringLiteral(")"));
    }
    const ini::IniField *field = difference.definitionField;
    QString words = QStringLiteral("%1 (ECU %2, project %3")
                        .arg(difference.field, valueWords(difference.ecu, field), valueWords(difference.local, field));
    if (difference.both && difference.lastRead)
        words += QStringLiteral(", both changed from %1").arg(valueWords(*difference.lastRead, field));
    return words + u')';
}

// Differences told as one: fields laid over the very same bytes (one table
// in two units) that differ in the same elements are one change of the
// ECU's bytes, read through each of them. The area is named by the first
// of them the definition declares, and the others as reading the same
// bytes. Fields that share only some bytes, or differ in other elements,
// are told apart.
struct ToldArea {
    const Difference *named = nullptr;
    QStringList sameBytes; // the other fields over those bytes, in the definition's order
};

bool overSameBytes(const ini::IniField &a, const ini::IniField &b)
{
    return a.Type == b.Type && a.Offset == b.Offset && a.Shape == b.Shape
           && tune::storageBytes(tune::storageTypeOf(a.DataType)) == tune::storageBytes(tune::storageTypeOf(b.DataType))
           && (a.Type != ini::IniFieldKind::Bits || (a.BitStart == b.BitStart && a.BitEnd == b.BitEnd));
}

std::vector<ToldArea> toldAreas(const std::vector<const Difference *> &list, const ini::IniFile &definition)
{
    // The page number and position of each difference's field; none for a
    // field of no page.
    std::vector<std::pair<int, qint32>> places;
    places.reserve(list.size());
    for (const Difference *difference : list) {
        std::pair<int, qint32> place{0, -1};
        for (const auto &[number, page] : definition.Pages) {
            const qint32 position =
                difference->definitionField ? tune::StorageOverlaps::positionOf(page, *difference->definitionField) : -1;
            if (position >= 0) {
                place = {number, position};
                break;
            }
        }
        places.push_back(place);
    }
    const auto sameChange = [&](size_t i, size_t j) {
        const Difference &a = *list[i];
        const Difference &b = *list[j];
        return places[i].second >= 0 && places[j].second >= 0 && places[i].first == places[j].first
               && a.definitionField && b.definitionField && overSameBytes(*a.definitionField, *b.definitionField)
               && a.differing == b.differing;
    };
    std::vector<ToldArea> areas;
    std::vector<bool> told(list.size(), false);
    for (size_t first = 0; first < list.size(); ++first) {
        if (told[first])
            continue;
        told[first] = true;
        std::vector<size_t> members{first};
        for (size_t j = first + 1; j < list.size(); ++j) {
            if (!told[j] && sameChange(first, j)) {
                told[j] = true;
                members.push_back(j);
            }
        }
        std::sort(members.begin(), members.end(), [&](size_t i, size_t j) { return places[i] < places[j]; });
        ToldArea area{list[members.front()], {}};
        for (size_t k = 1; k < members.size(); ++k)
            area.sameBytes.append(list[members[k]]->field);
        areas.push_back(std::move(area));
    }
    return areas;
}

QString areaWords(const ToldArea &area)
{
    QString words = differenceWords(*area.named);
    if (area.sameBytes.isEmpty())
        return words;
    words.chop(1); // its closing parenthesis
    return words + QStringLiteral("; the same bytes as %1)").arg(area.sameBytes.join(QStringLiteral(", ")));
}

QString namedDifferences(const std::vector<ToldArea> &areas)
{
    QStringList words;
    for (const ToldArea &area : areas) {
        if (words.size() == kNamedInSentence)
            break;
        words.append(areaWords(area));
    }
    QString text = words.join(QStringLiteral(", "));
    if (qsizetype(areas.size()) > kNamedInSentence)
        text += QStringLiteral(" and %1 more").arg(qsizetype(areas.size()) - kNamedInSentence);
    return text;
}

QString namedWords(const QStringList &words)
{
    QString text = words.mid(0, kNamedInSentence).join(QStringLiteral(", "));
    if (words.size() > kNamedInSentence)
        text += QStringLiteral(" and %1 more").arg(words.size() - kNamedInSentence);
    return text;
}

QString changedOnText(Why why)
{
    switch (why) {
    case Why::Held: return QStringLiteral("heldAtOpen");
    case Why::Both: return QStringLiteral("both");
    case Why::Earlier: return QStringLiteral("unknown");
    case Why::Unrecorded: return QStringLiteral("notChosen");
    case Why::Ecu: break;
    }
    return QStringLiteral("ecu");
}

// The refusal of a burn over an ECU that holds other values than the
// project where the user chose nothing: what differs, field by field (the
// fields over the same bytes as one), why each is no choice, and each way
// out. The answer's data lists every field that differs.
[[noreturn]] void refuseBurn(const Merge &merge, bool haveRecord, bool chosenComplete, bool readUnderOptions,
                             bool recordDropped, const ini::IniFile &definition)
{
    std::map<Why, std::vector<const Difference *>> by;
    for (const Difference &difference : merge.differences)
        by[difference.why].push_back(&difference);
    QStringList parts;
    const auto told = [&](Why why) {
        return by.count(why) ? toldAreas(by.at(why), definition) : std::vector<ToldArea>();
    };
    if (const auto held = told(Why::Held); !held.empty())
        parts.append(QStringLiteral("%1 field(s) hold numbers their storage held when the project was opened, which "
                                    "nobody chose: %2.")
                         .arg(held.size())
                         .arg(namedDifferences(held)));
    if (const auto earlier = told(Why::Earlier); !earlier.empty())
        parts.append((recordDropped ? QStringLiteral("The project's record of what the user chose is not whole (part "
                                                     "of it did not read), and the project differs from the ECU's "
                                                     "tune in %1 field(s): %2.")
                                    : QStringLiteral("The project was saved by an earlier version, which kept no "
                                                     "record of what the user chose, and differs from the ECU's tune "
                                                     "in %1 field(s): %2."))
                         .arg(earlier.size())
                         .arg(namedDifferences(earlier)));
    if (const auto unrecorded = told(Why::Unrecorded); !unrecorded.empty())
        parts.append(QStringLiteral("The project differs from the ECU's tune in %1 field(s) that nobody chose in "
                                    "this program (%2): %3.")
                         .arg(unrecorded.size())
                         .arg(readUnderOptions ? QStringLiteral("its numbers were read under other options when the "
                                                                "project was opened")
                              : haveRecord     ? QStringLiteral("the tune file was edited outside the program, or "
                                                                "its numbers were read under other options")
                                               : QStringLiteral("the project holds no record of what the ECU held"))
                         .arg(namedDifferences(unrecorded)));
    if (const auto ecu = told(Why::Ecu); !ecu.empty())
        parts.append(QStringLiteral("The ECU's tune differs from the project in %1 field(s) the project did not "
                                    "change since the ECU was last read: %2.")
                         .arg(ecu.size())
                         .arg(namedDifferences(ecu)));
    if (const auto both = told(Why::Both); !both.empty())
        parts.append(QStringLiteral("%1 field(s) were changed both on the ECU and in the project: %2.")
                         .arg(both.size())
                         .arg(namedDifferences(both)));
    parts.append(QStringLiteral("Nothing was written."));
    QString ways = QStringLiteral("Ways out: 'burn --overwrite' writes the project's fields over the ECU's pages, "
                                  "these values included (a byte or bit of no field keeps the ECU's)");
    if (!chosenComplete)
        ways += recordDropped ? QStringLiteral(", the edits no record tells with them in one step")
                              : QStringLiteral(", the earlier version's edits with them in one step");
    ways += QStringLiteral("; 'read-tune' takes the ECU's values");
    if (chosenComplete)
        ways += QStringLiteral(" and keeps the project's own changes (each one named), after which 'burn' writes "
                               "those");
    else
        ways += QStringLiteral(" in place of the project's (each one it replaces named)");
    const bool held = by.count(Why::Held) > 0;
    if (held)
        ways += QStringLiteral("; setting a held field (set-scalar, set-table, set-curve) makes the number set the "
                               "user's choice, which 'burn' then writes");
    parts.append(ways + QStringLiteral("; 'sync' lists every difference."));

    json::JsonValue diffs = json::JsonValue::makeArray();
    for (const Difference &difference : merge.differences) {
        if (qsizetype(diffs.array().size()) >= kListedDifferences)
            break;
        ResultObject entry;
        entry.add("field", difference.field);
        addSideValue(entry, "ecu", difference.ecu, difference.definitionField);
        addSideValue(entry, "local", difference.local, difference.definitionField);
        if (difference.lastRead)
            addSideValue(entry, "lastRead", *difference.lastRead, difference.definitionField);
        if (!difference.held.isEmpty()) {
            const tune::HeldAtOpen &first = difference.held.front();
            entry.add("fileValue", jsonNumber(first.fileValue));
            entry.add("heldValue", jsonNumber(first.heldValue));
        }
        entry.add("changedOn", changedOnText(difference.why));
        diffs.append(entry.take());
    }
    json::JsonValue waysOut = json::JsonValue::makeArray();
    waysOut.append(QStringLiteral("burn --overwrite"));
    waysOut.append(QStringLiteral("read-tune"));
    if (held)
        waysOut.append(QStringLiteral("set the held field"));
    waysOut.append(QStringLiteral("sync"));
    const auto count = qint64(merge.differences.size());
    throw Refusal(parts.join(u' '), ResultObject()
                                        .add("differences", count)
                                        .add("diffs", std::move(diffs))
                                        .add("truncated", count > kListedDifferences)
                                        .add("waysOut", std::move(waysOut))
                                        .take());
}

} // namespace

tune::PageImages CliProjectLoader::burnChoices(EcuSession &session, bool overwrite, tune::PageImages *read)
{
    const tune::Tune &now = requireTune();
    const ini::IniFile &definition = *manager.definition;
    const tune::Tune ecu = session.tuneComms->readTuneFromEcu(session.connection.get(), definition);
    if (read)
        *read = ecu.pages.value_or(tune::PageImages());
    // Asked for: the project's fields over the pages the ECU holds; a byte
    // or bit of no field keeps what the ECU holds there.
    if (overwrite)
        return tune::TuneCodec().encodeOver(now, definition, ecu.pages.value_or(tune::PageImages()));
    // What the user chose, over the ECU's pages; anything else that differs
    // refuses the burn, told with why it is no choice.
    const tune::PageImages *record = manager.ecuRecord();
    std::optional<tune::Tune> seen;
    if (record)
        seen = tune::TuneCodec().decodePages(*record, definition);
    const Merge merge = mergeChoices(ecu, seen ? &*seen : nullptr, now, definition, false, manager.tableDrawing());
    if (!merge.differences.empty())
        refuseBurn(merge, record != nullptr, now.chosenComplete, !manager.optionsReadNote.isEmpty(),
                   !manager.chosenRecordNote.isEmpty(), definition);
    return tune::TuneCodec().encodePages(merge.edited, definition);
}

std::map<QString, std::vector<CliProjectLoader::DifferingElement>>
CliProjectLoader::differingElements(const tune::Tune &ecu) const
{
    const tune::Tune &now = requireTune();
    const tune::PageImages *record = manager.ecuRecord();
    std::optional<tune::Tune> seen;
    if (record)
        seen = tune::TuneCodec().decodePages(*record, requireDefinition());
    return mergeChoices(ecu, seen ? &*seen : nullptr, now, requireDefinition(), true, manager.tableDrawing()).elements;
}

void CliProjectLoader::takeEcuTune(const tune::Tune &read, bool replace)
{
    tune::Tune &now = requireTune();
    const tune::PageImages *record = manager.ecuRecord();
    std::optional<tune::Tune> seen;
    if (record)
        seen = tune::TuneCodec().decodePages(*record, *manager.definition);
    // Every choice the user made stays, made on the values read, and each
    // one the ECU holds otherwise is named; with `replace` each is named as
    // given up. What no choice holds is the ECU's from here on.
    const Merge merge =
        mergeChoices(read, seen ? &*seen : nullptr, now, *manager.definition, true, manager.tableDrawing());
    // A value as a new project starts it (what an all-zero page reads) was
    // nobody's choice: only the others are named when replaced.
    const ini::IniFile &definition = *manager.definition;
    std::optional<tune::Tune> start;
    const auto atStart = [&](const Difference &difference) {
        if (!start) {
            const tune::TuneCodec codec;
            start = codec.decodePages(codec.encodePages(tune::Tune(), definition), definition);
        }
        const tune::TuneValue *initial = start->fields.find(difference.field);
        const ini::IniField *field = nullptr;
        for (const auto &[number, page] : definition.Pages) {
            for (const ini::IniField &candidate : page.Fields) {
                if (!field && !candidate.IsPcVariable && candidate.Name == difference.field)
                    field = &candidate;
            }
        }
        return initial && field
               && !tune::storesDifferently(*field, {difference.local, now}, {*initial, *start}, definition);
    };
    QStringList kept;
    QStringList replacedChoices;
    for (const ChosenElement &element : merge.chosen) {
        if (replace) {
            replacedChoices.append(QStringLiteral("%1 by the ECU's %2").arg(element.words, element.ecu));
            continue;
        }
        kept.append(element.both ? QStringLiteral("%1 (the ECU holds %2, both changed from %3)")
                                       .arg(element.words, element.ecu, element.lastRead)
                                 : QStringLiteral("%1 (the ECU holds %2)").arg(element.words, element.ecu));
    }
    QStringList heldTaken;
    QStringList unrecorded;
    QStringList replaced;
    for (const Difference &difference : merge.differences) {
        // Of an array, the elements told: those that differ for the
        // field's own reason.
        const auto told = difference.elementsWhy.find(difference.why);
        const int elements = told != difference.elementsWhy.end() ? told->second : difference.elements;
        const QString words = difference.elements > 0
                                  ? QStringLiteral("%1 (%2 element(s))").arg(difference.field).arg(elements)
                                  : QStringLiteral("%1 %2 by the ECU's %3")
                                        .arg(difference.field, valueWords(difference.local, difference.definitionField),
                                             valueWords(difference.ecu, difference.definitionField));
        if (!difference.held.isEmpty())
            heldTaken.append(heldWords(difference));
        else if (difference.why == Why::Earlier && !atStart(difference))
            replaced.append(words);
        else if (difference.why == Why::Unrecorded && (seen || !atStart(difference)))
            unrecorded.append(words);
    }
    // The choices kept stay recorded for the burn (those the ECU holds
    // already end); those given up end.
    // Given up, the choices' marks of what was sent tell nothing of the
    // ECU's flash: the read is its record as it is.
    if (replace)
        manager.replaceByEcuTune(read);
    else
        manager.takeEcuTune(merge.edited);
    manager.notifyTuneChanged();
    // The bytes held become those the kept values encode to over the ECU's.
    manager.pageImages();
    // A choice the ECU's working memory holds as sent, never burned: its
    // flash may hold another number until a burn is acknowledged.
    QStringList sent = replace ? QStringList() : sentNotBurnedWords();
    for (QString &words : sent)
        words += QStringLiteral(" (sent, not burned)");
    if (!sent.isEmpty())
        addNote(QStringLiteral("Kept the project's own changes that the ECU holds in its working memory alone: %1; "
                               "they were sent and the ECU never acknowledged burning them, so its flash may hold "
                               "other numbers, and 'burn' writes them.")
                    .arg(namedWords(sent)));
    if (!kept.isEmpty())
        addNote(QStringLiteral("Kept the project's own changes %1: %2; 'burn' writes them, and 'read-tune "
                               "--replace' takes the ECU's values in their place.")
                    .arg(seen ? QStringLiteral("since the ECU was last read")
                              : QStringLiteral("(the project holds no record of what the ECU held before)"),
                         namedWords(kept)));
    if (!heldTaken.isEmpty())
        addNote(QStringLiteral("Took the ECU's numbers in place of those held when the project was opened, which "
                               "nobody chose: %1.")
                    .arg(heldTaken.join(QStringLiteral(", "))));
    if (!unrecorded.isEmpty())
        addNote(QStringLiteral("Took the ECU's values where the project held others that nobody chose in this "
                               "program: %1.")
                    .arg(namedWords(unrecorded)));
    if (!replacedChoices.isEmpty())
        addNote(QStringLiteral("Replaced %1 of the project's own changes by the ECU's values, as asked: %2.")
                    .arg(replacedChoices.size())
                    .arg(namedWords(replacedChoices)));
    if (!replaced.isEmpty())
        addNote(QStringLiteral("Replaced %1 value(s) of the project that the ECU holds otherwise (the project, saved "
                               "by an earlier version, held no record of what the user chose): %2.")
                    .arg(replaced.size())
                    .arg(namedWords(replaced)));
}

QStringList CliProjectLoader::keepPagesWritten(const tune::PageImages &read, const tune::PageImages &sent,
                                              const QSet<int> &burned, QString *unsaved)
{
    tune::PageImages burnedPages;
    tune::PageImages unburned;
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (burned.contains(it.key()))
            burnedPages.insert(it.key(), it.value());
        else if (read.contains(it.key()))
            unburned.insert(it.key(), read.value(it.key()));
    }
    try {
        if (!unburned.isEmpty()) {
            // What the ECU held before the write, as a read takes it; then
            // what was sent into its working memory.
            manager.holdPageBytes(unburned);
            for (auto it = unburned.begin(); it != unburned.end(); ++it)
                manager.holdEcuBytes(it.key(), 0, sent.value(it.key()));
        }
        if (!burnedPages.isEmpty())
            manager.holdPageBytes(burnedPages, true);
        // The ECU holds the project's tune: nothing of it is left that no
        // record tells.
        if (manager.tune && unburned.isEmpty())
            manager.tune->chosenComplete = true;
        manager.saveTune();
    } catch (const std::exception &error) {
        *unsaved = QString::fromUtf8(error.what());
        writeLine(stderr, QStringLiteral("[CLI] The project keeps the pages it was saved with: ") + *unsaved);
    }
    return unburned.isEmpty() ? QStringList() : sentNotBurnedWords();
}

QStringList CliProjectLoader::sentNotBurnedWords() const
{
    QStringList words;
    if (!manager.tune || !manager.definition || !manager.tune->chosen.anySent())
        return words;
    const tune::Tune &now = *manager.tune;
    const tune::CellNames cells = manager.cellNames();
    for (const auto &[number, page] : manager.definition->Pages) {
        for (const ini::IniField &field : page.Fields) {
            const QSet<qint32> &sent = now.chosen.sent(field.Name);
            const tune::TuneValue *value = now.fields.find(field.Name);
            if (sent.isEmpty() || !value || field.IsPcVariable)
                continue;
            QList<qint32> indexes(sent.begin(), sent.end());
            std::sort(indexes.begin(), indexes.end());
            for (const qint32 index : std::as_const(indexes)) {
                if (!now.chosen.value(field.Name).contains(index))
                    continue;
                if (value->arrayValues && index < value->arrayValues->size())
                    words.append(QStringLiteral("%1: %2").arg(cells.of(field.Name, index),
                                                             numberText(value->arrayValues->at(index))));
                else if (!value->arrayValues)
                    words.append(QStringLiteral("%1 %2").arg(field.Name, valueWords(*value, &field)));
            }
        }
    }
    return words;
}

} // namespace vl::cli

#endif
