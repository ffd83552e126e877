/*
 * Constructs the controller as a child of AppController, a conversion that needs the complete
 * type, and supplies the version text.
 */
#include "standin/UpdateController.h"

#include "appcontroller/AppController.h"

#include "base/Version.h"

UpdateController::UpdateController(const QString &, AppController *app) : QObject(app) {}

QString UpdateController::version() const
{
    return vl::versionString();
}
