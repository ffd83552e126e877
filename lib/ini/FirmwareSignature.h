#pragma once

// The parts of an ECU signature: a Speeduino release, or a firmware build
// of the generic form "<firmware name> <branch>.<year>.<month>.<day>.<board>.<build>".

#include <QString>

#include <optional>

namespace vl::ini {

struct FirmwareSignature {
    QString Text;     // the signature exactly as passed to the parser
    QString Branch;   // generic form: the word directly before the date
    QString Firmware; // "Speeduino", or everything before the date (name and branch)
    qint32 Year = 0;
    qint32 Month = 0;
    qint32 Day = 0;  // 0 for Speeduino
    QString Board;   // generic form only
    QString Build;   // generic form only; digits kept as text
    bool IsSpeeduino = false;
    QString SpeeduinoVersion; // Speeduino forms: the download key
};

// The parts of a recognised signature; none for a blank or unrecognised one.
// Blanks around the text are not removed before matching.
std::optional<FirmwareSignature> parseSignature(const QString &signature);

} // namespace vl::ini
