#pragma once

// The naming layer of the firmware update: board ids in key form, the STM32
// family of a board or a DFU chip, and the firmware family and board that a
// build signature names. Free functions, any thread.

#include <QString>

namespace vl::firmware {

// Lower case without '-' and '_'.
QString normalizeBoardName(const QString &board);
// The key form with the variant fold applied.
QString canonicalBoard(const QString &board);
// False when a is empty; else whether the key forms are equal.
bool sameBoardName(const QString &a, const QString &b);
// False when either is empty; else whether the canonical forms are equal.
bool sameBoard(const QString &a, const QString &b);
// "F4", "F7" or "H7" from the catalogue; empty for an unknown board.
QString boardMcuFamily(const QString &board);
// The family of a DFU chip from the size of its first Internal Flash sector.
QString chipFamilyForSectorSize(qint64 bytes);
// The firmware family named by the first word of a signature.
QString signatureFamily(const QString &signature);
// The signature trimmed, without a leading "Dralvex " or "rusEFI " word.
QString stripBrandPrefix(const QString &text);
// The fifth of six or more dot-separated parts, lower case; empty otherwise.
QString boardFromSignature(const QString &signature);
// The board name as the INI file of a downloaded bundle spells it.
QString iniBoardName(const QString &board);

} // namespace vl::firmware
