// Stand-ins for the application controller's members whose subsystems are
// not built yet: the math-channel defaults.

#include "appcontroller/AppController.h"

QVariantMap AppController::customChannelDefaults() const
{
    return {{QStringLiteral("name"), QString()},
            {QStringLiteral("expression"), QString()},
            {QStringLiteral("type"), QStringLiteral("float")},
            {QStringLiteral("gaugeCategory"), QStringLiteral("Math Channels")}};
}
