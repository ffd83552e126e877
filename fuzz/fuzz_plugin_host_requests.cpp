// Plug-in requests as the hosts receive them: "ui" bodies through the UI
// host's request handler (after a panel is defined and open, so that patches
// and actions reach real nodes) and "read" bodies through the read host.

#include "FuzzInput.h"

#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"
#include "plugins/UiHost.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

// Plays one input as a run of plug-in requests against a single host. The first flag picks the
// host, and the rest is parsed as JSON, where an object or the elements of an array become the
// request bodies. A detached session takes the plug-in's place. The read host is given a project
// and one snapshot before any body arrives. The bodies then run in order on the same host, so an
// earlier one can change what a later one meets.
QJsonObject node(const char *id, const char *parent, int type, const QJsonObject &props)
{
    return QJsonObject{{"id", id}, {"parent", parent}, {"type", type}, {"props", props}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Qt keeps references to argc and argv for as long as the application lives and allows one
    // application object per process, so these are static and later inputs share them.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;

    fuzz::InputReader input(data, size);
    const bool read = input.flag();
    const QJsonDocument document = QJsonDocument::fromJson(input.take(size));
    QList<QJsonObject> bodies;
    if (document.isObject())
        bodies.append(document.object());
    // An object document gives an empty array here, so only one of the two ways adds bodies. An
    // element that is no object still counts, as an empty body: [1, {}] gives two.
    for (const QJsonValue &value : document.array())
        bodies.append(value.toObject());
    if (bodies.isEmpty())
        return 0;

    vl::plugins::PluginSession session;
    vl::plugins::PluginManifest manifest;
    manifest.id = QStringLiteral("dev.fuzz");
    manifest.capabilities = ~quint64(0);
    manifest.entryPath = QStringLiteral("/nonexistent/lib.so");
    session.startDetached(manifest, [](const QString &, const QJsonObject &, quint32) { return true; });
    if (read) {
        vl::plugins::ReadHost host(nullptr, dir.filePath(QStringLiteral("settings.ini")));
        host.attachSession(&session);
        host.setProject(QStringLiteral("/p"), QStringLiteral("p"),
                        QJsonArray{vl::plugins::readItem(QStringLiteral("rpm"), QString(), QString(), 0, 0, 0, 0)},
                        QStringLiteral("sig"));
        host.setLive(true);
        vl::plugins::LiveSnapshot snapshot;
        snapshot.sequence = 1;
        snapshot.values = {{QStringLiteral("rpm"), 1000}};
        host.pushSnapshot(snapshot);
        for (const QJsonObject &body : std::as_const(bodies))
            host.dispatch(&session, body);
        host.pumpEvents();
        return 0;
    }
    vl::plugins::UiHost host(nullptr, dir.filePath(QStringLiteral("panels.ini")));
    host.attachSession(&session);
    const QJsonArray nodes{node("root", "", 1, {}), node("slider", "root", 15, {}),
                           node("label", "root", 8, {{"bindValue", "text"}}), node("text", "root", 10, {}),
                           node("check", "root", 12, {}), node("list", "root", 20, {{"data", "a\nb"}})};
    const QJsonObject panel{{"id", "dev.fuzz.main"}, {"title", "Fuzz"}, {"menu", "Fuzz"}, {"flags", 9},
                            {"placements", 7},      {"schema", 1},      {"width", 400},   {"height", 300},
                            {"minWidth", 200},      {"minHeight", 150}, {"nodes", nodes}};
    // The definition takes number 1, so the bodies count from 2 and no two requests share a
    // number.
    quint32 request = 0;
    host.handleUiRequest(&session, ++request, {{"op", "define"}, {"panel", panel}});
    host.openPanel(QStringLiteral("dev.fuzz.main"));
    for (const QJsonObject &body : std::as_const(bodies)) {
        host.handleUiRequest(&session, ++request, body);
        QString error;
        // The body is also checked as a panel description in its own right, with no define request
        // around it.
        vl::plugins::UiHost::checkPanel(body, QStringLiteral("dev.fuzz"), QString(), &error);
    }
    // Queued events run here, while the host and the session still exist.
    QCoreApplication::processEvents();
    return 0;
}
