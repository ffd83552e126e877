/*
 * Registers a plug-in from a signed package through the manager's own trust, inspect and install
 * steps, and skips the steps an earlier call has already done.
 */
#include "selftest/plugins/SignedSmokePlugin.h"

#include "plugins/PluginManager.h"

#include <QDir>
#include <QVariant>

#include <cstdio>

namespace {

constexpr char kTrustedCatalog[] = "releaseSmokePublisher";

void printLine(const char *label, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", label, text.toLocal8Bit().constData());
}

} // namespace

bool installSignedSmokePlugin(vl::plugins::PluginManager &manager, const QString &packageStem,
                              const QString &pluginId)
{
    if (manager.session(pluginId))
        return true;
    const QDir catalog(qEnvironmentVariable("VL_PLUGIN_SIGNED_CATALOG"));
    const QString catalogPath = catalog.absolutePath();
    // An unset property reads as empty text, so the first call trusts the publisher. Absolute
    // paths make two spellings of one folder compare equal. The property is set after
    // trustPublisher() succeeds, so a failed attempt is repeated by the next call.
    if (manager.property(kTrustedCatalog).toString() != catalogPath) {
        if (!manager.trustPublisher(catalog.filePath(QStringLiteral("publisher.json")))) {
            printLine("test publisher", manager.error());
            return false;
        }
        manager.setProperty(kTrustedCatalog, catalogPath);
    }
    const QString package = catalog.filePath(packageStem + QStringLiteral(".vlplugin"));
    if (manager.inspectPackage(package) && manager.installInspected())
        return true;
    printLine("test package", manager.error());
    return false;
}
