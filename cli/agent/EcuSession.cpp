#if __has_include("comms/EcuConnection.h")

#include "agent/EcuSession.h"
#include "agent/AgentOutput.h"

#include "comms/SerialEcuConnection.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpBridgeConnection.h"
#include "tune/StoredBytes.h"
#include "tune/TuneComparison.h"


#include <QHash>
#include <QObject>

#include <cmath>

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
// now is taken from the tune now.
tune::Tune withEdit(tune::Tune ecu, const tune::Tune &before, const tune::Tune &now)
{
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

// The ECU's tune, read now, with what the user chose since `before` made
// on it. Throws unless the ECU holds `before` apart from what was chosen:
// writing every page would otherwise replace whatever else the ECU holds
// (another project's tune, changes made elsewhere) with this project's
// values. The tune holds the pages as read, so that writing it changes only
// the bytes of what was chosen. The refusal starts with the prefix.
tune::Tune ecuTuneWithChoices(EcuSession &session, const tune::Tune &before, const QString &prefix = {})
{
    const project::ProjectManager &manager = session.loader.manager;
    const ini::IniFile &definition = *manager.definition;
    const tune::Tune &now = *manager.tune;
    tune::Tune edited = withEdit(session.tuneComms->readTuneFromEcu(session.connection.get(), definition), before, now);
    const qsizetype elsewhere = tune::compareFields(edited, now, definition).fields.size();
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
        if (!manager.tune)
            fail(QStringLiteral("No tune loaded"));
        const tune::Tune edited = ecuTuneWithChoices(session, loadedTune ? *loadedTune : *manager.tune);
        const tune::PageImages sent = tune::TuneCodec().encodePages(edited, *manager.definition);
        const comms::PagesWriteResult written =
            session.tuneComms->writePages(session.connection.get(), *manager.definition, sent, true);
        if (!written.ok())
            fail(written.errorMessage);
        writeLine(stderr, QStringLiteral("[CLI] ECU sync: pushed changes for ") + label);
        keepPagesSent(sent);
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

// A value for an answer: its number, "[array]" or its text, as sync shows it.
std::optional<json::JsonValue> shownValue(const tune::TuneValue &value)
{
    if (value.scalarValue)
        return jsonNumber(*value.scalarValue);
    if (value.arrayValues)
        return json::JsonValue(QStringLiteral("[array]"));
    if (value.stringValue)
        return json::JsonValue(*value.stringValue);
    if (value.enumValue)
        return json::JsonValue(*value.enumValue);
    if (value.bitsRawValue)
        return json::JsonValue(*value.bitsRawValue);
    return std::nullopt;
}

// A value in a sentence: its number or text; of an array, the elements
// that differ from the other side ("2 of 16 elements").
QString valueWords(const tune::TuneValue &value)
{
    if (value.scalarValue)
        return numberText(*value.scalarValue);
    if (value.enumValue)
        return QStringLiteral("\"%1\"").arg(*value.enumValue);
    if (value.bitsRawValue)
        return QString::number(*value.bitsRawValue);
    if (value.stringValue)
        return QStringLiteral("\"%1\"").arg(*value.stringValue);
    return QStringLiteral("[array]");
}

// One field the ECU holds otherwise than the project, after what the user
// chose was made on the ECU's tune.
struct Difference {
    QString field;
    tune::TuneValue ecu;
    tune::TuneValue local;
    std::optional<tune::TuneValue> lastRead; // the record's value, when there is one
    bool both = false;                        // the project changed it too since the record
    int elements = 0;                         // of an array: how many elements differ
    QList<tune::HeldAtOpen> held;             // its numbers held at open, which nobody chose
};

struct Merge {
    tune::Tune edited; // the ECU's tune with the user's choices made on it
    std::vector<Difference> differences;
    QStringList chosen; // the fields the user chose that differ from the ECU
};

// The ECU's tune with every value, and of an array every element, that the
// project holds otherwise than `before` (what the ECU was last seen to
// hold) taken from the project. What differs then was changed on the ECU,
// or on both sides (the ECU too moved away from `before`), or, without a
// `before`, on a side no one can tell.
Merge mergeChoices(const tune::Tune &ecu, const tune::Tune *before, const tune::Tune &now,
                   const ini::IniFile &definition)
{
    // A number held at open, as long as the element still holds it, is the
    // program's doing: never the user's choice.
    const auto heldAt = [&now](const QString &name, qsizetype index,
                               const tune::TuneValue &value) -> const tune::HeldAtOpen * {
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
    };
    Merge merge{ecu, {}, {}};
    QHash<QString, const ini::IniField *> fields;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (!field.IsPcVariable && !fields.contains(field.Name))
                fields.insert(field.Name, &field);
        }
    }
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
        Difference difference{name, *read, mine, was ? std::optional<tune::TuneValue>(*was) : std::nullopt};
        const std::vector<bool> fromEcu = tune::differingElements(*field, {*read, ecu}, {mine, now}, definition);
        const std::vector<bool> chosen =
            was ? tune::differingElements(*field, {mine, now}, {*was, *before}, definition) : std::vector<bool>();
        const std::vector<bool> ecuMoved =
            was ? tune::differingElements(*field, {*read, ecu}, {*was, *before}, definition) : std::vector<bool>();
        const bool elementwise = !fromEcu.empty() && (!was || (chosen.size() == fromEcu.size()
                                                               && ecuMoved.size() == fromEcu.size()));
        if (elementwise) {
            bool took = false;
            for (size_t i = 0; i < fromEcu.size(); ++i) {
                if (!fromEcu[i])
                    continue;
                if (const tune::HeldAtOpen *held = heldAt(name, qsizetype(i), mine)) {
                    difference.held.append(*held);
                    ++difference.elements;
                    continue;
                }
                if (was && chosen[i] && !ecuMoved[i]) {
                    (*theirs.arrayValues)[qsizetype(i)] = mine.arrayValues->at(qsizetype(i));
                    took = true;
                    continue;
                }
                difference.both = difference.both || (was && chosen[i]);
                ++difference.elements;
            }
            if (took)
                merge.chosen.append(name);
            if (difference.elements > 0)
                merge.differences.push_back(std::move(difference));
            continue;
        }
        const tune::HeldAtOpen *held = heldAt(name, 0, mine);
        if (held)
            difference.held.append(*held);
        const bool userChose = !held && was && differ(*field, mine, now, *was, *before);
        if (userChose && !differ(*field, *read, ecu, *was, *before)) {
            theirs = mine;
            merge.chosen.append(name);
            continue;
        }
        difference.both = userChose;
        merge.differences.push_back(std::move(difference));
    }
    return merge;
}

// A value held at open, in a sentence: the file's number, the number held
// and the ECU's.
QString heldWords(const Difference &difference)
{
    const tune::HeldAtOpen &first = difference.held.front();
    QString words = difference.elements > 0
                        ? QStringLiteral("%1 (%2 element(s); element %3: the file holds %4, held at %5")
                              .arg(difference.field)
                              .arg(difference.held.size())
                              .arg(first.index)
                              .arg(numberText(first.fileValue), numberText(first.heldValue))
                        : QStringLiteral("%1 (the file holds %2, held at %3")
                              .arg(difference.field, numberText(first.fileValue), numberText(first.heldValue));
    if (difference.elements == 0)
        words += QStringLiteral(", the ECU holds %1").arg(valueWords(difference.ecu));
    return words + u')';
}

QString differenceWords(const Difference &difference)
{
    if (!difference.held.isEmpty())
        return heldWords(difference);
    if (difference.elements > 0) {
        QString words = QStringLiteral("%1 (%2 element(s) differ").arg(difference.field).arg(difference.elements);
        return words + (difference.both ? QStringLiteral(", changed on both sides)") : QStringLiteral(")"));
    }
    QString words = QStringLiteral("%1 (ECU %2, project %3")
                        .arg(difference.field, valueWords(difference.ecu), valueWords(difference.local));
    if (difference.both && difference.lastRead)
        words += QStringLiteral(", both changed from %1").arg(valueWords(*difference.lastRead));
    return words + u')';
}

QString namedDifferences(const std::vector<const Difference *> &list)
{
    QStringList words;
    for (const Difference *difference : list) {
        if (words.size() == kNamedInSentence)
            break;
        words.append(differenceWords(*difference));
    }
    QString text = words.join(QStringLiteral(", "));
    if (qsizetype(list.size()) > kNamedInSentence)
        text += QStringLiteral(" and %1 more").arg(qsizetype(list.size()) - kNamedInSentence);
    return text;
}

// The refusal of a burn over an ECU that holds other values than the
// project where the user chose nothing: what differs, field by field, and
// each way out.
[[noreturn]] void refuseBurn(const Merge &merge, bool haveRecord)
{
    std::vector<const Difference *> elsewhere;
    std::vector<const Difference *> both;
    std::vector<const Difference *> held;
    for (const Difference &difference : merge.differences)
        (!difference.held.isEmpty() ? held : difference.both ? both : elsewhere).push_back(&difference);
    QStringList parts;
    if (!held.empty())
        parts.append(QStringLiteral("%1 field(s) hold numbers their storage held when the project was opened, which "
                                    "nobody chose: %2.")
                         .arg(held.size())
                         .arg(namedDifferences(held)));
    if (!haveRecord && !elsewhere.empty()) {
        parts.append(QStringLiteral("The ECU's tune differs from the project in %1 field(s), and the project holds no "
                                    "record of what the ECU held to tell which side changed them: %2.")
                         .arg(elsewhere.size())
                         .arg(namedDifferences(elsewhere)));
    } else if (haveRecord) {
        if (!elsewhere.empty())
            parts.append(QStringLiteral("The ECU's tune differs from the project in %1 field(s) the project did not "
                                        "change since the ECU was last read: %2.")
                             .arg(elsewhere.size())
                             .arg(namedDifferences(elsewhere)));
        if (!both.empty())
            parts.append(QStringLiteral("%1 field(s) were changed both on the ECU and in the project: %2.")
                             .arg(both.size())
                             .arg(namedDifferences(both)));
    }
    parts.append(QStringLiteral("Nothing was written."));
    QString ways = QStringLiteral("Ways out: 'burn --overwrite' writes the project's whole tune over the ECU's, "
                                  "these values included; 'read-tune' takes the ECU's values");
    if (haveRecord)
        ways += QStringLiteral(" and keeps the project's own changes since the ECU was last read (each one named), "
                               "after which 'burn' writes those");
    else
        ways += QStringLiteral(" in place of the project's (each one it replaces named)");
    if (!held.empty())
        ways += QStringLiteral("; setting a held field (set-scalar, set-table, set-curve) makes the number set the "
                               "user's choice, which 'burn' then writes");
    parts.append(ways + QStringLiteral("; 'sync' lists every difference."));

    json::JsonValue diffs = json::JsonValue::makeArray();
    for (const Difference &difference : merge.differences) {
        if (qsizetype(diffs.array().size()) >= kListedDifferences)
            break;
        ResultObject entry;
        entry.add("field", difference.field);
        if (auto shown = shownValue(difference.ecu))
            entry.add("ecuValue", std::move(*shown));
        if (auto shown = shownValue(difference.local))
            entry.add("localValue", std::move(*shown));
        if (difference.lastRead) {
            if (auto shown = shownValue(*difference.lastRead))
                entry.add("lastReadValue", std::move(*shown));
        }
        if (!difference.held.isEmpty()) {
            const tune::HeldAtOpen &first = difference.held.front();
            entry.add("fileValue", jsonNumber(first.fileValue));
            entry.add("heldValue", jsonNumber(first.heldValue));
        }
        entry.add("changedOn", !difference.held.isEmpty() ? QStringLiteral("heldAtOpen")
                               : !haveRecord              ? QStringLiteral("unknown")
                               : difference.both ? QStringLiteral("both")
                                                 : QStringLiteral("ecu"));
        diffs.append(entry.take());
    }
    json::JsonValue waysOut = json::JsonValue::makeArray();
    waysOut.append(QStringLiteral("burn --overwrite"));
    waysOut.append(QStringLiteral("read-tune"));
    if (!held.empty())
        waysOut.append(QStringLiteral("set the held field"));
    const auto count = qint64(merge.differences.size());
    throw Refusal(parts.join(u' '), ResultObject()
                                        .add("differences", count)
                                        .add("diffs", std::move(diffs))
                                        .add("truncated", count > kListedDifferences)
                                        .add("waysOut", std::move(waysOut))
                                        .take());
}

} // namespace

tune::PageImages CliProjectLoader::burnChoices(EcuSession &session, bool overwrite)
{
    const tune::Tune &now = requireTune();
    const ini::IniFile &definition = *manager.definition;
    // Asked for: the project's whole tune over the ECU's, every page.
    if (overwrite)
        return manager.pageImages();
    // What the user chose: the values that differ from the pages the ECU
    // was last seen to hold, when the record was taken under this
    // definition. Without it nothing counts as chosen, and the ECU must
    // hold the project's values already.
    const tune::PageImages *record = manager.ecuRecord();
    std::optional<tune::Tune> seen;
    if (record)
        seen = tune::TuneCodec().decodePages(*record, definition);
    const tune::Tune ecu = session.tuneComms->readTuneFromEcu(session.connection.get(), definition);
    const Merge merge = mergeChoices(ecu, seen ? &*seen : nullptr, now, definition);
    if (!merge.differences.empty())
        refuseBurn(merge, record != nullptr);
    return tune::TuneCodec().encodePages(merge.edited, definition);
}

void CliProjectLoader::takeEcuTune(const tune::Tune &read, bool replace)
{
    tune::Tune &now = requireTune();
    const tune::PageImages *record = manager.ecuRecord();
    std::optional<tune::Tune> seen;
    if (record)
        seen = tune::TuneCodec().decodePages(*record, *manager.definition);
    // The project's own changes since the ECU was last read stay, made on
    // the values read; without a record no value is known to be one, and
    // each value read in place of another is named.
    const Merge merge = mergeChoices(read, seen ? &*seen : nullptr, now, *manager.definition);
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
    QStringList tookEcu;
    QStringList heldTaken;
    QStringList replaced;
    std::vector<std::pair<QString, tune::TuneValue>> keep;
    for (const QString &name : merge.chosen) {
        const tune::TuneValue *ecuValue = read.fields.find(name);
        const tune::TuneValue *mine = now.fields.find(name);
        if (!ecuValue || !mine)
            continue;
        if (replace) {
            replaced.append(mine->arrayValues ? QStringLiteral("%1 (the elements changed in the project)").arg(name)
                                              : QStringLiteral("%1 %2 by the ECU's %3")
                                                    .arg(name, valueWords(*mine), valueWords(*ecuValue)));
            continue;
        }
        keep.emplace_back(name, *merge.edited.fields.find(name));
        kept.append(mine->arrayValues ? QStringLiteral("%1 (the elements changed in the project)").arg(name)
                                      : QStringLiteral("%1 %2 (the ECU holds %3)")
                                            .arg(name, valueWords(*mine), valueWords(*ecuValue)));
    }
    for (const Difference &difference : merge.differences) {
        if (!difference.held.isEmpty()) {
            heldTaken.append(heldWords(difference));
        } else if (replace && difference.both) {
            replaced.append(difference.elements > 0
                                ? QStringLiteral("%1 (%2 element(s))").arg(difference.field).arg(difference.elements)
                                : QStringLiteral("%1 %2 by the ECU's %3")
                                      .arg(difference.field, valueWords(difference.local),
                                           valueWords(difference.ecu)));
        } else if (difference.both && difference.elements == 0) {
            keep.emplace_back(difference.field, difference.local);
            kept.append(QStringLiteral("%1 %2 (the ECU holds %3, both changed from %4)")
                            .arg(difference.field, valueWords(difference.local), valueWords(difference.ecu),
                                 difference.lastRead ? valueWords(*difference.lastRead) : QString()));
        } else if (difference.both) {
            tookEcu.append(QStringLiteral("%1 (%2 element(s))").arg(difference.field).arg(difference.elements));
        } else if (!seen && !atStart(difference)) {
            replaced.append(difference.elements > 0
                                ? QStringLiteral("%1 (%2 element(s))").arg(difference.field).arg(difference.elements)
                                : QStringLiteral("%1 %2 by the ECU's %3")
                                      .arg(difference.field, valueWords(difference.local),
                                           valueWords(difference.ecu)));
        }
    }
    manager.takeEcuTune(read);
    for (auto &[name, value] : keep)
        manager.tune->fields.insertOrAssign(name, std::move(value));
    manager.notifyTuneChanged();
    // The bytes held become those the kept values encode to over the ECU's.
    manager.pageImages();
    if (!kept.isEmpty())
        addNote(QStringLiteral("Kept the project's own changes since the ECU was last read: %1; 'burn' writes them, "
                               "and 'read-tune --replace' takes the ECU's values in their place.")
                    .arg(kept.join(QStringLiteral(", "))));
    if (!heldTaken.isEmpty())
        addNote(QStringLiteral("Took the ECU's numbers in place of those held when the project was opened, which "
                               "nobody chose: %1.")
                    .arg(heldTaken.join(QStringLiteral(", "))));
    if (!tookEcu.isEmpty())
        addNote(QStringLiteral("Took the ECU's numbers where the ECU and the project both changed elements since the "
                               "ECU was last read: %1.")
                    .arg(tookEcu.join(QStringLiteral(", "))));
    if (!replaced.isEmpty()) {
        QString named = replaced.mid(0, kNamedInSentence).join(QStringLiteral(", "));
        if (replaced.size() > kNamedInSentence)
            named += QStringLiteral(" and %1 more").arg(replaced.size() - kNamedInSentence);
        addNote(seen && replace
                    ? QStringLiteral("Replaced %1 of the project's own changes since the ECU was last read by the "
                                     "ECU's values, as asked: %2.")
                          .arg(replaced.size())
                          .arg(named)
                    : QStringLiteral("Replaced %1 value(s) of the project that the ECU holds otherwise (the project "
                                     "held no record of the ECU to tell they were its own changes): %2.")
                          .arg(replaced.size())
                          .arg(named));
    }
}

// The project saved before the push holds the pages as the program encoded
// them; the ECU now holds the pages it was read with, the edit made on
// them. Those bytes are the project's from here on.
void CliProjectLoader::keepPagesSent(const tune::PageImages &sent)
{
    try {
        manager.holdPageBytes(sent);
        manager.saveTune();
    } catch (const std::exception &error) {
        writeLine(stderr, QStringLiteral("[CLI] The project keeps the pages it was saved with: ")
                              + QString::fromUtf8(error.what()));
    }
}

} // namespace vl::cli

#endif
