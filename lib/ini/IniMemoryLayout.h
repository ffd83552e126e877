#pragma once

// How a definition's constants and output channels occupy the ECU's
// memory: a plain-text address report, and per page a structured layout of
// which field owns each byte, which bytes are claimed twice and, given the
// definition's text, which fields are never referred to.

#include "ini/IniFile.h"

#include <QHash>
#include <QString>

#include <vector>

namespace vl::ini {

struct PageLayoutRow {
    const IniField *Field = nullptr; // points into the definition the layout was computed from
    qint32 Offset = 0;
    qint32 Length = 0;          // the field's byte size
    bool Unreferenced = false;  // a reference check ran and the name never occurs
    qint32 Bits = 0;            // bit width of a bits field, else 0
    qint32 FreeBytes = 0;       // waste bytes this row owns
};

struct PageLayout {
    qint32 Number = 0;       // page number; -1 for the output-channel block
    qint32 DeclaredSize = 0; // declared page size, or the output-channel block size
    qint32 Size = 0;         // DeclaredSize or the highest row end, whichever is larger
    std::vector<PageLayoutRow> Rows; // in offset order
    std::vector<qint32> Owner;       // per byte: index of the first row covering it, or -1
    std::vector<bool> Conflicts;     // per byte: claimed again, not by two bits fields
    std::vector<bool> Waste;         // per byte: owned, but by no referenced row
};

// Largest layout built for one page; rows reaching further are entered only
// up to it.
inline constexpr qint32 kMaxLayoutBytes = 16 * 1024 * 1024;

// The address report: per page (in definition order) every constant's
// offset, length and start and end address, marking overlaps with the
// field listed before it and controller-priority constants.
QString memoryAddressReport(const IniFile &definition);

// Layouts of every page but page 0, by page number, then of the
// output-channel block when it has a size. An empty definition text means
// no reference check.
std::vector<PageLayout> pageLayouts(const IniFile &definition, const QString &definitionText);

PageLayout buildPageLayout(qint32 number, qint32 declaredSize, const std::vector<const IniField *> &fields,
                           const QHash<QString, qint32> *counts);

// How often each identifier occurs in the value parts of the definition
// text (right of "=", or whole lines without "="), outside quoted texts or
// inside braces within them; comments excluded.
QHash<QString, qint32> referenceCounts(const QString &definitionText);

} // namespace vl::ini
