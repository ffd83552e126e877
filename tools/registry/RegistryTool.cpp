// A local plug-in registry for tests:
//
//   velmora-test-registry --root <folder> publisher add <id> <name>
//   velmora-test-registry --root <folder> key add <publisher> <key id> <public key hex>
//   velmora-test-registry --root <folder> publish <package> --as <publisher>
//   velmora-test-registry --root <folder> feature <plug-in id> on|off
//   velmora-test-registry --root <folder> serve --port <port>
//
// "serve --port 0" takes a port the system finds free; either way its first
// line on standard error, "registry: serving on 127.0.0.1:<port>", names the
// port it serves on.
// <folder>/keys/registry.pem is the catalog signing key (Ed25519, PEM); the
// caller puts it there. Exit code 0 on success; failures are explained on
// standard error. "serve" runs on 127.0.0.1 until the process is ended.

#include "RegistryServer.h"
#include "RegistryState.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: velmora-test-registry --root <folder> "
                         "(publisher add <id> <name> | key add <publisher> <key id> <hex> | "
                         "publish <package> --as <publisher> | feature <id> on|off | serve --port <port>)\n");
    return 2;
}

int serve(QCoreApplication &app, RegistryState &state, const QString &portText)
{
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        return usage();
    RegistryServer server(state);
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "registry: cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(server.errorString()));
        return 1;
    }
    std::fprintf(stderr, "registry: serving on 127.0.0.1:%u\n", unsigned(server.port()));
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || args.at(0) != QLatin1String("--root"))
        return usage();
    const QStringList command = args.mid(2);
    const QString &verb = command.at(0);
    try {
        RegistryState state(args.at(1));
        if (verb == QLatin1String("publisher") && command.size() == 4 && command.at(1) == QLatin1String("add"))
            state.addPublisher(command.at(2), command.at(3));
        else if (verb == QLatin1String("key") && command.size() == 5 && command.at(1) == QLatin1String("add"))
            state.addKey(command.at(2), command.at(3), command.at(4));
        else if (verb == QLatin1String("publish") && command.size() == 4 && command.at(2) == QLatin1String("--as"))
            state.publish(command.at(1), command.at(3));
        else if (verb == QLatin1String("feature") && command.size() == 3
                 && (command.at(2) == QLatin1String("on") || command.at(2) == QLatin1String("off")))
            state.setFeatured(command.at(1), command.at(2) == QLatin1String("on"));
        else if (verb == QLatin1String("serve") && command.size() == 3 && command.at(1) == QLatin1String("--port"))
            return serve(app, state, command.at(2));
        else
            return usage();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
