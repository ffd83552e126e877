#include "startup/CommandLineUsage.h"

#include "startup/VelopackStartup.h"

#include "base/Version.h"

#include <cstdio>
#include <cstring>

namespace {

bool isOneOf(const char *argument, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (std::strcmp(argument, name) == 0)
            return true;
    }
    return false;
}

// The toolkit's own options, which the application object takes from the
// command line; written with one dash or two.
bool isToolkitOption(const char *argument, bool *takesValue)
{
    if (argument[0] != '-')
        return false;
    const char *name = argument[1] == '-' ? argument + 2 : argument + 1;
    *takesValue = isOneOf(name, {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                 "qwindowtitle", "qwindowicon", "session", "display", "name", "title", "geometry",
                                 "icon", "style", "stylesheet"});
    return *takesValue || isOneOf(name, {"reverse", "testability", "nograb", "dograb", "sync"})
           || std::strncmp(name, "qmljsdebugger=", 14) == 0 || std::strncmp(name, "style=", 6) == 0;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

bool asksForUsage(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QString usageText()
{
    return QStringLiteral("Usage: velmora [options]\n"
                          "Velmora V2 %1: calibration of engine control units.\n"
                          "\n"
                          "Options:\n"
                          "  --dev                     show the developer menus\n"
                          "  --safe-mode               start with every plug-in disabled\n"
                          "  --plugin-development      allow unsigned local plug-ins\n"
                          "  --plugin-manifest <path>  load a development plug-in from its manifest (repeatable)\n"
                          "  --smoke <ini path>        run the built-in UI self-test with that ECU definition\n"
                          "  --version                 print the version and exit\n"
                          "  -h, --help                print this help and exit\n")
        .arg(vl::versionString());
}

QString unknownOption(int argc, char **argv)
{
    if (argc > 2 && isInstallerHook(argv[1]))
        return {};
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        bool takesValue = false;
        if (isOneOf(argument, {"--smoke", "--plugin-manifest"}))
            takesValue = true;
        else if (!isToolkitOption(argument, &takesValue)
                 && !isOneOf(argument, {"--dev", "--safe-mode", "--plugin-development", "--version", "--help", "-h"})
                 && !isInstallerHook(argument) && argument[0] == '-')
            return QString::fromLocal8Bit(argument);
        if (takesValue)
            ++i;
    }
    return {};
}

std::optional<int> answerCommandLine(int argc, char **argv)
{
    if (asksForUsage(argc, argv)) {
        print(stdout, usageText());
        return 0;
    }
    if (const QString unknown = unknownOption(argc, argv); !unknown.isEmpty()) {
        print(stderr, QStringLiteral("velmora: unknown option %1\n\n").arg(unknown) + usageText());
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            print(stdout, QStringLiteral("Velmora V2 %1\n").arg(vl::versionString()));
            return 0;
        }
    }
    return std::nullopt;
}
