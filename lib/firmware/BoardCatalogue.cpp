/*
 * Serves the board rows and a hash from key form to family, taken from the shipped rows or from a
 * set a guard has put in place. Both lookups check testCatalogue first. The guard fills its table
 * before it publishes the pointer and withdraws the pointer before it drops the table.
 */
#include "firmware/BoardCatalogue.h"

#include "firmware/BoardCatalogueData.h"
#include "firmware/BoardNames.h"

#include <atomic>
#include <optional>

namespace vl::firmware {

namespace {

std::atomic<const BoardCatalogue *> testCatalogue{nullptr};
std::optional<QHash<QString, QString>> testTable;

QHash<QString, QString> buildTable(const BoardCatalogue &catalogue)
{
    QHash<QString, QString> table;
    const std::pair<const QStringList *, const char *> lists[] = {
        {&catalogue.f4, "F4"}, {&catalogue.f7, "F7"}, {&catalogue.h7, "H7"}};
    for (const auto &[ids, family] : lists) {
        // insert replaces, so an id listed under two families keeps the later one.
        for (const QString &id : *ids)
            table.insert(normalizeBoardName(id), QString::fromLatin1(family));
    }
    return table;
}

} // namespace

const BoardCatalogue &shippedBoardCatalogue()
{
    static const BoardCatalogue rows = data::boardCatalogueRows();
    return rows;
}

const BoardCatalogue &boardCatalogue()
{
    if (const BoardCatalogue *own = testCatalogue.load())
        return *own;
    return shippedBoardCatalogue();
}

const QHash<QString, QString> &boardFamilyTable()
{
    if (testCatalogue.load() && testTable)
        return *testTable;
    // Built from the shipped rows, not boardCatalogue(), so a guard's rows never stay in this
    // static.
    static const QHash<QString, QString> table = buildTable(shippedBoardCatalogue());
    return table;
}

ScopedBoardCatalogue::ScopedBoardCatalogue(BoardCatalogue catalogue)
{
    auto *own = new BoardCatalogue(std::move(catalogue));
    testTable = buildTable(*own);
    testCatalogue.store(own);
}

ScopedBoardCatalogue::~ScopedBoardCatalogue()
{
    delete testCatalogue.exchange(nullptr);
    testTable.reset();
}

} // namespace vl::firmware
