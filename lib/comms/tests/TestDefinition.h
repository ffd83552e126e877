#pragma once

// Small definitions for the tune transfer and simulated ECU tests: pages of
// the given sizes sharing one set of command templates.

#include "ini/IniFile.h"

#include <initializer_list>

struct TestDefinitionShape {
    QString endianness = QStringLiteral("little");
    std::vector<qint32> pageSizes{256};
    QString pageReadCommand = QStringLiteral("R%2i%2o%2c");
    QString pageChunkWrite = QStringLiteral("C%2i%2o%2c%v");
    QString burnCommand = QStringLiteral("B%2i");
    QString crc32CheckCommand;
    qint32 blockingFactor = 256;
    QString signature;
};

// Page i (from 0) gets the identifier "\x00\x0<i+1>".
inline vl::ini::IniFile testDefinition(const TestDefinitionShape &shape)
{
    vl::ini::IniFile definition;
    definition.Endianness = shape.endianness;
    definition.BlockingFactor = shape.blockingFactor;
    definition.Signature = shape.signature;
    definition.NPages = qint32(shape.pageSizes.size());
    definition.PageSizes = shape.pageSizes;
    for (size_t i = 0; i < shape.pageSizes.size(); ++i) {
        definition.PageIdentifiers << QStringLiteral("\\x00\\x0%1").arg(i + 1);
        definition.PageReadCommands << shape.pageReadCommand;
        definition.PageChunkWriteCommands << shape.pageChunkWrite;
        definition.BurnCommands << shape.burnCommand;
        definition.Crc32CheckCommands << shape.crc32CheckCommand;
    }
    return definition;
}

// Pseudo-random page contents, the same for the same seed.
inline QByteArray pattern(int count, int seed)
{
    QByteArray bytes(count, Qt::Uninitialized);
    quint32 x = quint32(seed);
    for (int i = 0; i < count; ++i) {
        x = x * 1664525U + 1013904223U;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}
