// create-project, open-project and save.

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace vl::cli {

namespace {

// The name becomes "<folder>/<name>.vlproj": it must be a plain file name so
// that the project file stays inside the chosen folder.
void checkProjectName(const QString &name)
{
    // The trimmed copy serves only the tests for empty, "." and "..", so " .. " is refused as
    // well. Separators are searched in the name as given, and both slash kinds are refused on each
    // platform.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        fail(QStringLiteral("Invalid project name '%1': it must be a plain file name without folder separators")
                 .arg(name));
}

qint64 fieldCount(const project::ProjectManager &manager)
{
    // A manager without a tune counts as 0 fields, so the answers can report the count without a
    // check of their own.
    return manager.tune ? manager.tune->fields.size() : 0;
}

} // namespace

// The INI file's presence and the project name are checked before createProject is called, so
// input refused by either check makes no project.
int createProjectCommand(const AgentOptions &options)
{
    return runHandler(QStringLiteral("create-project"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        const QString name = options.values.value(QStringLiteral("name"));
        const QString iniPath = absoluteNativePath(options.values.value(QStringLiteral("ini")));
        if (!QFileInfo::exists(iniPath))
            fail(QStringLiteral("INI file not found: ") + iniPath);
        checkProjectName(name);
        const QString folder = absoluteNativePath(options.values.value(QStringLiteral("folder")));
        // How the definition's text was read, whether or not the project
        // could be made on it.
        const auto tell = qScopeGuard([&loader] { addNote(loader.manager.parser.textNote()); });
        // The guard above is declared after the loader and refers to it, so it runs while the
        // loader is still alive, whether the lambda returns or is left by a failure in this call
        // or below.
        loader.manager.createProject(name, iniPath, folder, project::IniSettings{});
        // createProject gives no result that is looked at here; the project pointer is the test,
        // and it must hold before the answer reads the name from it.
        if (!loader.manager.project)
            fail(QStringLiteral("Project not created"));
        const ini::IniFile &definition = loader.requireDefinition();
        return ResultObject()
            .add("name", loader.manager.project->name)
            .add("projectFile", QDir::toNativeSeparators(loader.manager.projectPath))
            .add("iniSignature", definition.Signature)
            .add("fields", fieldCount(loader.manager))
            .take();
    });
}

// Answers a summary of the loaded project: counts from the definition, the field count from the
// tune, and the connection settings from the project. The handler itself calls no save.
int openProjectCommand(const AgentOptions &options)
{
    return runHandler(QStringLiteral("open-project"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        if (!loader.manager.project)
            fail(QStringLiteral("Project not loaded"));
        const ini::IniFile &definition = loader.requireDefinition();
        // A reference into the project the manager holds, valid for the rest of the lambda because
        // the loader lives that long.
        const project::ConnectionSettings &connection = loader.manager.project->connection;
        ResultObject result;
        result
            .add("name", loader.manager.project->name)
            .add("iniSignature", definition.Signature)
            .add("pages", definition.NPages)
            .add("tables", definition.Tables.size())
            .add("curves", definition.Curves.size())
            .add("scalars", definition.Scalars.size())
            .add("fields", fieldCount(loader.manager))
            .add("outputChannels", definition.OutputChannels.size())
            .add("connection", ResultObject()
                                   .add("protocol", connection.protocol)
                                   .add("port", connection.port)
                                   .add("baudRate", connection.baudRate)
                                   .add("host", connection.host)
                                   .add("tcpPort", connection.tcpPort)
                                   .take());
        // Fields that share bytes and disagreed in the tune file: they now
        // hold what the page image gives them.
        if (!loader.manager.reconciledFields().isEmpty()) {
            // The list is added only when it has names, so a missing "reconciledFields" key means
            // that no field was changed this way.
            json::JsonValue names = json::JsonValue::makeArray();
            for (const QString &name : loader.manager.reconciledFields())
                names.append(name);
            result.add("reconciledFields", std::move(names));
        }
        return result.take();
    });
}

// Loads the project and saves it again without an edit in between.
int saveProjectCommand(const AgentOptions &options)
{
    return runHandler(QStringLiteral("save"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        // The answer's "saved" is a fixed true, so it relies on this call leaving by a failure
        // when the save doesn't happen. The user's overwrite choice is passed on unchanged.
        loader.save(options.overwriteChanged);
        return ResultObject()
            .add("projectFile", QDir::toNativeSeparators(loader.manager.projectPath))
            .add("saved", true)
            .take();
    });
}

} // namespace vl::cli
