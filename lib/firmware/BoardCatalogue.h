#pragma once

// The boards the firmware update knows by name: which STM32 family each
// board id belongs to, which variant ids fold to a base board, and the one
// board whose INI file name is spelled with an underscore. The rows are the
// maker's product data and live in BoardCatalogueData.h; the program ships
// them empty, so a board's family stays unknown until rows exist.

#include <QHash>
#include <QString>
#include <QStringList>

namespace vl::firmware {

struct BoardCatalogue {
    QStringList f4;
    QStringList f7;
    QStringList h7;
    QStringList variants; // board ids folded to foldBase
    QString foldBase;
    QString iniUnderscoreBoard; // written with '_' for '-' in its INI file name
};

// The shipped rows.
const BoardCatalogue &shippedBoardCatalogue();

// The key form of every id -> "F4", "F7" or "H7"; built once on first use.
const QHash<QString, QString> &boardFamilyTable();
// The catalogue in use (the shipped rows unless a test put its own in place).
const BoardCatalogue &boardCatalogue();

// Tests only: uses the given rows while the guard lives. Not for use while
// another thread reads the catalogue.
class ScopedBoardCatalogue
{
public:
    explicit ScopedBoardCatalogue(BoardCatalogue catalogue);
    ~ScopedBoardCatalogue();
    ScopedBoardCatalogue(const ScopedBoardCatalogue &) = delete;
    ScopedBoardCatalogue &operator=(const ScopedBoardCatalogue &) = delete;
};

} // namespace vl::firmware
