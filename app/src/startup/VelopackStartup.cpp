#include "startup/VelopackStartup.h"

#include "updatefw/Velopack.h"

#include <cstring>

namespace {

constexpr const char *kInstallerHooks[] = {"--veloapp-install", "--veloapp-updated", "--veloapp-obsolete",
                                           "--veloapp-uninstall"};

} // namespace

bool isInstallerHook(const char *argument)
{
    for (const char *hook : kInstallerHooks) {
        if (std::strcmp(argument, hook) == 0)
            return true;
    }
    return false;
}

bool handleVelopackStartup(int argc, char **argv)
{
    if (argc > 2 && isInstallerHook(argv[1]))
        return false;
    // A downloaded update waits for the user's choice; the framework's own
    // start-up step finishes an install handed over by the last run.
    vpkc_app_set_auto_apply_on_startup(false);
    vpkc_app_run(nullptr);
    return true;
}
