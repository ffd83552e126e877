#include "startup/VelopackStartup.h"

#include <cstring>

namespace {

constexpr const char *kInstallerHooks[] = {"--veloapp-install", "--veloapp-updated", "--veloapp-obsolete",
                                           "--veloapp-uninstall"};

bool isInstallerHook(const char *argument)
{
    for (const char *hook : kInstallerHooks) {
        if (std::strcmp(argument, hook) == 0)
            return true;
    }
    return false;
}

} // namespace

bool handleVelopackStartup(int argc, char **argv)
{
    if (argc > 2 && isInstallerHook(argv[1]))
        return false;
    // The program is not run from an installed package here: there is no
    // framework start-up step to run and nothing to apply automatically.
    return true;
}
