#include "startup/CommandLineUsage.h"

#include "base/Version.h"

#include <cstring>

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
                          "  -h, --help                print this help and exit\n")
        .arg(vl::versionString());
}
