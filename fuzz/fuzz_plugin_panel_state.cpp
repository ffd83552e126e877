// A stored panel state as restoring reads it back: the state map of the
// panel settings file (here given as JSON) reopens a persistent panel, whose
// stored node values pass the value rule of their node or are dropped.

#include "FuzzInput.h"

#include "plugins/UiHost.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Takes the input through a save and a restore with two hosts on one settings path. The first host
// is sent the panel definition, then the input's JSON object is written into the settings as the
// state stored for the plug-in. A second host on the same path is sent the same definition and
// only then asked to restore, so the state meets nodes that are already defined. Both hosts use
// the one detached session.
QJsonObject node(const char *id, int type, const QJsonObject &props)
{
    // The first letter alone decides the parent: "root" gets an empty one, and any other id
    // starting with r would get the same, so child ids must start with another letter.
    return QJsonObject{{"id", id}, {"parent", id[0] == 'r' ? "" : "root"}, {"type", type}, {"props", props}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;

    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    if (!document.isObject())
        return 0;
    const QString path = dir.filePath(QStringLiteral("panels.ini"));
    // The path is the same for every input, so the file left by the previous one is removed first.
    QFile::remove(path);
    vl::plugins::PluginSession session;
    vl::plugins::PluginManifest manifest;
    manifest.id = QStringLiteral("dev.fuzz");
    manifest.capabilities = VL_CAP_UI;
    manifest.entryPath = QStringLiteral("/nonexistent/lib.so");
    session.startDetached(manifest, [](const QString &, const QJsonObject &, quint32) { return true; });
    vl::plugins::UiHost host(nullptr, path);
    host.attachSession(&session);
    const QJsonArray nodes{node("root", 1, {}),
                           node("slider", 15, {{"persist", true}, {"maximum", 50}}),
                           node("choice", 14, {{"persist", true}, {"options", "a\nb"}}),
                           node("check", 12, {{"persist", true}}),
                           node("grid", 26, {{"persist", true}, {"columns", 2}}),
                           node("text", 10, {{"persist", true}})};
    const QJsonObject panel{{"id", "dev.fuzz.main"}, {"title", "Fuzz"},  {"menu", ""},       {"flags", 5},
                            {"placements", 7},      {"schema", 1},       {"width", 400},     {"height", 300},
                            {"minWidth", 200},      {"minHeight", 150},  {"nodes", nodes}};
    host.handleUiRequest(&session, 1, {{"op", "define"}, {"panel", panel}});
    {
        // The inner block ends the settings object, whose destructor writes pending changes to the
        // file, before the second host is built on that path.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("panels/dev.fuzz/state/1"), document.object().toVariantMap());
    }
    vl::plugins::UiHost restoring(nullptr, path);
    restoring.attachSession(&session);
    restoring.handleUiRequest(&session, 2, {{"op", "define"}, {"panel", panel}});
    restoring.restorePanels(&session);
    QCoreApplication::processEvents();
    return 0;
}
