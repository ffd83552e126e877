/*
 * Builds definitions in memory rather than by parsing: one set of fixture values is repeated for
 * each page, or an existing definition has its per-page commands replaced. Both loops append to
 * the identifier, read, write and burn lists together, so that one index means the same page in
 * all four. A seeded generator beside them yields repeatable bytes.
 */
#include "CommsFixture.h"

namespace vl::cli {

CommsFixture defaultCommsFixture()
{
    CommsFixture fixture;
    fixture.endianness = QStringLiteral("little");
    fixture.pageSizes = {256};
    fixture.pageReadCommand = QStringLiteral("R%2i%2o%2c");
    fixture.pageChunkWrite = QStringLiteral("C%2i%2o%2c%v");
    fixture.burnCommand = QStringLiteral("B%2i");
    fixture.pageIdentifier = QStringLiteral("\\x00\\x01");
    fixture.blockingFactor = 256;
    return fixture;
}

ini::IniFile fixtureDefinition(const CommsFixture &fixture)
{
    ini::IniFile definition;
    definition.Endianness = fixture.endianness;
    definition.BlockingFactor = fixture.blockingFactor;
    definition.VersionInfo = fixture.versionInfo;
    definition.Signature = fixture.signature;
    definition.NPages = qint32(fixture.pageSizes.size());
    definition.PageSizes = fixture.pageSizes;
    for (size_t i = 0; i < fixture.pageSizes.size(); ++i) {
        definition.PageIdentifiers.append(fixture.pageIdentifier);
        definition.PageReadCommands.append(fixture.pageReadCommand);
        definition.PageChunkWriteCommands.append(fixture.pageChunkWrite);
        definition.BurnCommands.append(fixture.burnCommand);
    }
    return definition;
}

void applySyntheticPageCommands(ini::IniFile &definition)
{
    definition.BlockingFactor = 48;
    definition.PageIdentifiers.clear();
    definition.PageReadCommands.clear();
    definition.PageChunkWriteCommands.clear();
    definition.BurnCommands.clear();
    for (int page = 1; page <= definition.NPages; ++page) {
        // The doubled backslash keeps the escape as text: page 3 gives the eight characters
        // \x00\x03, not two raw bytes.
        definition.PageIdentifiers.append(QStringLiteral("\\x00\\x0%1").arg(page));
        definition.PageReadCommands.append(QStringLiteral("R%2i%2o%2c"));
        definition.PageChunkWriteCommands.append(QStringLiteral("C%2i%2o%2c%v"));
        definition.BurnCommands.append(QStringLiteral("B%2i"));
    }
}

QByteArray lcgPattern(int seed, int count)
{
    QByteArray bytes;
    // A negative count reserves nothing and skips the loop, which gives an empty array.
    bytes.reserve(qMax(0, count));
    quint32 x = quint32(seed);
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. Seed 0 gives x = 1013904223, which
        // is 0x3C6EF35F, so the first byte is 0x3C.
        x = x * 1664525U + 1013904223U;
        bytes.append(char(x >> 24));
    }
    return bytes;
}

} // namespace vl::cli
