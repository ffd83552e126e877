// Stand-ins for the application controller's members whose subsystems are
// not built yet: definition replacement, math-channel defaults and shared
// project import. Each refuses with a message the user sees.

#include "appcontroller/AppController.h"
#include "session/ProjectSetupController.h"

QString AppController::replaceMismatchedDefinition(const QString &)
{
    if (!m_signatureMismatchPending || !hasProject())
        return QStringLiteral("This project no longer needs a replacement definition.");
    if (m_definitionRecovery->busy())
        return QStringLiteral("Wait for the current operation to finish.");
    if (m_detectedSignature.trimmed().isEmpty())
        return QStringLiteral("The ECU did not return a readable signature. Work offline and retry the connection.");
    return QStringLiteral("Replacing the project's definition is not available yet.");
}

QVariantMap AppController::customChannelDefaults() const
{
    return {{QStringLiteral("name"), QString()},
            {QStringLiteral("expression"), QString()},
            {QStringLiteral("type"), QStringLiteral("float")},
            {QStringLiteral("gaugeCategory"), QStringLiteral("Math Channels")}};
}

bool AppController::importSharedProject(const QString &)
{
    emit errorOccurred(QStringLiteral("Cannot import shared project"),
                       QStringLiteral("Importing shared projects is not available yet."));
    return false;
}
