#pragma once

// The addresses at which the definition services publish the definition of
// a signature. Nothing is fetched here.

#include "ini/FirmwareSignature.h"

#include <QString>
#include <QStringList>

namespace vl::ini {

// Base addresses (scheme, host and any leading path) of the three
// definition services; settings of the program.
struct DefinitionServices {
    QString SpeeduinoFirmware;
    QString DralvexDefinitions;
    QString RusefiOnline;
};

// The services the program uses unless its settings name others.
DefinitionServices defaultDefinitionServices();

// Candidate download addresses in the order in which they are to be tried.
// A base address that is not HTTPS (plain HTTP only for the local host)
// gives no candidates.
QStringList definitionDownloadUrls(const FirmwareSignature &signature,
                                   const DefinitionServices &services = defaultDefinitionServices());

} // namespace vl::ini
