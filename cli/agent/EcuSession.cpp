#if __has_include("comms/EcuConnection.h")

#include "agent/EcuSession.h"
#include "agent/AgentOutput.h"

#include "comms/SerialEcuConnection.h"
#include "comms/SimEcuConnection.h"
#include "comms/TcpBridgeConnection.h"
#include "tune/TuneComparison.h"

#include <QObject>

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
             + QStringLiteral("the ECU's tune differs from the project in %1 fields; run sync or read-tune first.")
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

tune::PageImages CliProjectLoader::burnChoices(EcuSession &session)
{
    const tune::Tune &now = requireTune();
    // What the user chose: the values that differ from the pages the ECU
    // was last seen to hold. Without those pages nothing counts as chosen,
    // and the ECU must hold the project's values already.
    tune::Tune before = now;
    if (now.ecuPages) {
        const tune::Tune seen = tune::TuneCodec().decodePages(*now.ecuPages, *manager.definition);
        for (const auto &[name, value] : seen.fields)
            before.fields.insertOrAssign(name, value);
    }
    // Refused in the words of a skipped push.
    const tune::Tune edited = ecuTuneWithChoices(session, before, QStringLiteral("ECU sync skipped: "));
    return tune::TuneCodec().encodePages(edited, *manager.definition);
}

// The project saved before the push holds the pages as the program encoded
// them; the ECU now holds the pages it was read with, the edit made on
// them. Those bytes are the project's from here on.
void CliProjectLoader::keepPagesSent(const tune::PageImages &sent)
{
    try {
        manager.holdPageBytes(sent);
        manager.save();
    } catch (const std::exception &error) {
        writeLine(stderr, QStringLiteral("[CLI] The project keeps the pages it was saved with: ")
                              + QString::fromUtf8(error.what()));
    }
}

} // namespace vl::cli

#endif
