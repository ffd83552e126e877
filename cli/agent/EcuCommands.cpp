// The commands that talk to the project's ECU: identity, console and raw
// commands, burn, sync and read-tune.

#if __has_include("comms/EcuConnection.h")

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/EcuSession.h"

#include "tune/FieldsByName.h"
#include "tune/StoredBytes.h"

#include <QDir>

#include <cmath>

namespace vl::cli {

namespace {

// Runs the body with the project loaded and the link open.
int withSession(const char *command, const AgentOptions &options,
                const std::function<json::JsonValue(CliProjectLoader &, EcuSession &)> &body)
{
    // A project that cannot be loaded throws before a connection is tried. Neither the
    // definition's signature nor the tune is checked here: each body asks for what it needs, and
    // in the order it needs it.
    return runHandler(QString::fromLatin1(command), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        // Declared after the loader it is built on, so it is destroyed first, on an exception as
        // well.
        EcuSession session(loader);
        session.openConnection();
        return body(loader, session);
    });
}

// Whether the ECU's value and the project's leave different bytes, as a
// burn compares them: the same NaN or infinity on both sides is no
// difference, and an ECU's NaN against the project's number is one.
// The field is the definition's field of the value's own name.
bool differs(const ini::IniFile &definition, const ini::IniField *field, const tune::Tune &ecuTune,
             const tune::TuneValue &ecu, const tune::Tune &localTune, const tune::TuneValue &local)
{
    // With no field in the definition there is no storage layout to compare by, so the two values
    // are compared by their content instead.
    if (!field)
        return !tune::sameContent(ecu, local);
    // Each value is handed over together with the tune it came from, so the pairs must not be
    // crossed: the ECU's value belongs with ecuTune, the project's with localTune.
    return tune::storesDifferently(*field, {ecu, ecuTune}, {local, localTune}, definition);
}

} // namespace

int connectCommand(const AgentOptions &options)
{
    return withSession("connect", options, [](CliProjectLoader &loader, EcuSession &session) {
        // A mismatch is no failure here, unlike in burn and sync: the command still answers, with
        // signatureMatch false and the definition's own signature beside the ECU's.
        const SignatureCheck check = checkSignature(session);
        requireConnected(session);
        const QString version = session.tuneComms->readVersionInfo(session.connection.get(), *loader.manager.definition);
        ResultObject result;
        result.add("connected", true);
        // The key is left out when the ECU gave no signature, so a reader must not count on it.
        // The protocol and port further down are the project's settings, not something the ECU
        // reported.
        if (check.ecuSignature)
            result.add("ecuSignature", *check.ecuSignature);
        result.add("signatureMatch", check.match)
            .add("iniSignature", loader.manager.definition->Signature)
            .add("firmwareVersion", version)
            .add("protocol", loader.manager.project->connection.protocol)
            .add("port", loader.manager.project->connection.port);
        return result.take();
    });
}

int getSignature(const AgentOptions &options)
{
    return withSession("get-signature", options, [](CliProjectLoader &loader, EcuSession &session) {
        requireConnected(session);
        // Read directly rather than through checkSignature, so the comparison is made in this
        // command, two statements below.
        const std::optional<QString> signature = session.tuneComms->readSignature(session.connection.get());
        const QString own = loader.manager.definition->Signature;
        ResultObject result;
        if (signature)
            result.add("ecuSignature", *signature);
        // Spaces at either end are ignored, so "abc " matches "abc", while a difference in case or
        // inside the text does not. No signature from the ECU gives match false.
        result.add("iniSignature", own).add("match", signature && signature->trimmed() == own.trimmed());
        return result.take();
    });
}

int getFirmware(const AgentOptions &options)
{
    return withSession("get-firmware", options, [](CliProjectLoader &loader, EcuSession &session) {
        requireConnected(session);
        // No signature is compared first: the version is asked for in the way the project's
        // definition describes, whichever ECU answers.
        return ResultObject()
            .add("firmwareVersion",
                 session.tuneComms->readVersionInfo(session.connection.get(), *loader.manager.definition))
            .take();
    });
}

int getConfigError(const AgentOptions &options)
{
    return withSession("get-config-error", options, [](CliProjectLoader &loader, EcuSession &session) {
        requireConnected(session);
        const std::optional<QString> error =
            session.tuneComms->readConfigError(session.connection.get(), *loader.manager.definition);
        // No answer and an empty answer both count as no error, and configError is then left out.
        // A reader should test hasError first.
        const bool hasError = error && !error->isEmpty();
        ResultObject result;
        result.add("hasError", hasError);
        if (hasError)
            result.add("configError", *error);
        return result.take();
    });
}

int sendConsole(const AgentOptions &options)
{
    return withSession("send-console", options, [&options](CliProjectLoader &, EcuSession &session) {
        const QString text = options.values.value(QStringLiteral("text"));
        const std::optional<QString> reply = session.tuneComms->sendConsoleCommand(session.connection.get(), text, 3000);
        // A missing reply is listed as an empty response, the same as a reply with no text, so the
        // two cannot be told apart in the answer.
        return ResultObject().add("command", text).add("response", reply.value_or(QString())).take();
    });
}

int sendIniCommand(const AgentOptions &options)
{
    // Uses runHandler directly instead of withSession, so that the name is looked up before the
    // session exists: an unknown command fails without opening the link.
    return runHandler(QStringLiteral("send-command"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const ini::IniFile &definition = loader.requireDefinition();
        const QString name = options.values.value(QStringLiteral("name"));
        const QString *text = definition.Commands.find(name);
        // A name that is not found and a text that expands to no bytes both end as an empty
        // request and get the same refusal, so nothing empty is sent.
        const QByteArray request = text ? expandCommandEscapes(*text) : QByteArray();
        if (request.isEmpty())
            fail(QStringLiteral("Command '%1' not found in INI. Use list-commands to see available commands.").arg(name));
        EcuSession session(loader);
        session.openConnection();
        const comms::EcuCommandResult reply = session.commands->sendCommand(request, 0, 5000);
        // An unsuccessful reply does not fail the command; it shows as responseSuccess false. Of
        // the reply's data only the size is listed, not the bytes.
        return ResultObject()
            .add("command", name)
            .add("sent", true)
            .add("responseSuccess", reply.success)
            .add("responseBytes", reply.data.size())
            .take();
    });
}

namespace {

// Who changed what of a field that differs: one side for the field (or
// "mixed" where its elements tell several), and of an array each element
// that differs with both numbers, the first kListedElements of them.
void addSides(ResultObject &entry, const std::vector<CliProjectLoader::DifferingElement> &elements)
{
    // Limits only what is listed. The side and the total are still worked out over all elements.
    constexpr qsizetype kListedElements = 50;
    // With nothing to tell, the entry is left as it is; the front() calls below need at least one
    // element.
    if (elements.empty())
        return;
    // Starts from the first element's side and gives it up at the first that disagrees: "ecu",
    // "ecu" stays "ecu", while "project", "ecu" becomes "mixed". No element carries "mixed"
    // itself, so once set it stays.
    QString side = elements.front().changedOn;
    for (const CliProjectLoader::DifferingElement &element : elements) {
        if (element.changedOn != side)
            side = QStringLiteral("mixed");
    }
    entry.add("changedOn", side);
    // An index of -1 marks a field that differs as a whole. Its one side is already told, and the
    // entry's own values show the rest, so no element list follows.
    if (elements.front().index < 0)
        return;
    json::JsonValue listed = json::JsonValue::makeArray();
    for (const CliProjectLoader::DifferingElement &element : elements) {
        if (qsizetype(listed.array().size()) >= kListedElements)
            break;
        ResultObject item;
        item.add("element", element.name).add("index", element.index);
        // Either side may have no number for an element; its key is then left out rather than
        // filled with a zero that could pass for a real value.
        if (element.ecu)
            item.add("ecuValue", jsonNumber(*element.ecu));
        if (element.local)
            item.add("localValue", jsonNumber(*element.local));
        item.add("changedOn", element.changedOn);
        listed.append(item.take());
    }
    // The total counts the elements beyond the limit too: an array with 256 differing elements
    // gives differingElements 256 and a list of 50.
    entry.add("differingElements", qint64(elements.size())).add("elements", std::move(listed));
}

} // namespace

int burnTune(const AgentOptions &options)
{
    const bool overwrite = options.values.contains(QStringLiteral("overwrite"));
    return withSession("burn", options, [overwrite](CliProjectLoader &loader, EcuSession &session) {
        requireConnected(session);
        const SignatureCheck check = checkSignature(session);
        // Checked before any page is read or written, and whether or not overwrite was given: that
        // option settles differing values, not a differing definition.
        if (!check.match)
            fail(QStringLiteral("Signature mismatch: ECU='%1', INI='%2'. Refusing to burn.")
                     .arg(check.ecuSignature.value_or(QString()), loader.manager.definition->Signature));
        // Throws when the project has no tune, still ahead of any exchange of pages.
        const tune::Tune &tune = loader.requireTune();
        // What the user chose goes over the pages the ECU holds; every other
        // byte stays as it is there, and an ECU that holds other values than
        // the project where the user chose nothing is not written at all.
        tune::PageImages read;
        // Throws a Refusal, with nothing sent yet, when the ECU differs where the user chose
        // nothing and overwrite was not given. It also fills read with the ECU's pages from just
        // before, which burnPages needs beside those to be sent.
        const tune::PageImages sent = loader.burnChoices(session, overwrite, &read);
        // The text is the reason for a failure; an empty optional means the burn went through.
        if (const std::optional<QString> failure = burnPages(session, read, sent))
            fail(QStringLiteral("Burn failed: ") + *failure);
        return ResultObject()
            .add("burned", true)
            .add("ecuSignature", *check.ecuSignature)
            .add("fields", tune.fields.size())
            .take();
    });
}

// Compares and reports only: nothing is written to the ECU, and the project is not saved.
int syncTune(const AgentOptions &options)
{
    return withSession("sync", options, [](CliProjectLoader &loader, EcuSession &session) {
        const SignatureCheck check = checkSignature(session);
        // The ECU's pages are read by this definition, so under another signature the values
        // compared below could be bytes of something else.
        if (!check.match)
            fail(QStringLiteral("Signature mismatch: ECU='%1', INI='%2'")
                     .arg(check.ecuSignature.value_or(QString()), loader.manager.definition->Signature));
        requireConnected(session);
        const tune::Tune ecu = session.tuneComms->readTuneFromEcu(session.connection.get(), *loader.manager.definition);
        // May be null, as this command does not insist on a tune. The answer then has localFields
        // 0 and differences 0, which means nothing was compared, not that both sides agree.
        const tune::Tune *local = loader.manager.tune.get();
        qint64 differences = 0;
        json::JsonValue diffs = json::JsonValue::makeArray();
        // Who changed what, found at the first difference told: a sync that
        // finds none never works it out.
        std::optional<std::map<QString, std::vector<CliProjectLoader::DifferingElement>>> sides;
        if (local && !ecu.fields.isEmpty()) {
            const ini::IniFile &definition = *loader.manager.definition;
            // Built once ahead of the loop, which looks up a definition field for each value the
            // ECU holds.
            const tune::FieldsByName fields(definition);
            for (const auto &[name, value] : ecu.fields) {
                const tune::TuneValue *mine = local->fields.find(name);
                const ini::IniField *field = fields.find(name);
                // A field the project's tune lacks is passed over and not counted. One that only
                // the project holds is never met, since the loop walks the ECU's fields.
                if (!mine || !differs(definition, field, ecu, value, *local, *mine))
                    continue;
                // Counted ahead of the limit, so the loop runs to its end even when no more
                // entries are added: 60 differing fields give differences 60 with 50 entries in
                // diffs.
                ++differences;
                if (diffs.array().size() >= 50)
                    continue;
                ResultObject entry;
                entry.add("field", name);
                addSideValue(entry, "ecu", value, field);
                addSideValue(entry, "local", *mine, field);
                if (!sides)
                    sides = loader.manager.definition ? loader.differingElements(ecu)
                                                      : std::map<QString, std::vector<CliProjectLoader::DifferingElement>>();
                // A field that differingElements does not name keeps its two values and simply
                // gets no changedOn.
                if (const auto side = sides->find(name); side != sides->end())
                    addSides(entry, side->second);
                diffs.append(entry.take());
            }
        }
        ResultObject result;
        if (check.ecuSignature)
            result.add("ecuSignature", *check.ecuSignature);
        result.add("ecuFields", ecu.fields.size())
            .add("localFields", local ? local->fields.size() : 0)
            .add("differences", differences);
        if (!diffs.array().empty())
            result.add("diffs", std::move(diffs));
        // The 50 here and the limit in the loop must stay the same number: exactly 50 differences
        // are all listed and give false, 51 give true.
        result.add("truncated", differences > 50);
        return result.take();
    });
}

int readTune(const AgentOptions &options)
{
    const bool replace = options.values.contains(QStringLiteral("replace"));
    const bool overwriteChanged = options.overwriteChanged;
    return withSession("read-tune", options, [replace, overwriteChanged](CliProjectLoader &loader, EcuSession &session) {
        requireConnected(session);
        // Comes before the read, so an ECU of another definition stops the command while the
        // project's tune is still untouched.
        requireMatchingSignature(session, QStringLiteral("read the tune"));
        const tune::Tune read = session.tuneComms->readTuneFromEcu(session.connection.get(), *loader.manager.definition);
        // Without replace, the project's own changes since the ECU was last read stay in the tune;
        // with it, every value becomes the ECU's.
        if (loader.manager.tune)
            loader.takeEcuTune(read, replace);
        // Throws a Refusal when another program changed the tune file since it was loaded, unless
        // overwriteChanged is set. What was just taken from the ECU is then lost with the loader,
        // and the file stays as the other program left it.
        loader.saveTune(overwriteChanged);
        // The number of fields and the signature are those of the tune read from the ECU, so they
        // do not tell how many of its values the project took over.
        return ResultObject()
            .add("fields", read.fields.size())
            .add("signature", read.signature)
            .add("saved", true)
            .add("projectFile", QDir::toNativeSeparators(loader.manager.projectPath))
            .take();
    });
}

} // namespace vl::cli

#endif
