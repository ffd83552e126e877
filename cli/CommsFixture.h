#pragma once

// Small synthetic ECU definitions for the tune-comms trace.

#include "ini/IniFile.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vl::cli {

struct CommsFixture {
    QString endianness;
    std::vector<qint32> pageSizes;
    QString pageReadCommand;
    QString pageChunkWrite;
    QString burnCommand;
    QString pageIdentifier;
    qint32 blockingFactor = 0;
    QString versionInfo;
    QString signature;
};

// One little-endian page of 256 bytes with the templates "R%2i%2o%2c",
// "C%2i%2o%2c%v" and "B%2i", identifier "\x00\x01" and blocking factor 256.
CommsFixture defaultCommsFixture();

// A definition with the model's defaults and the fixture's values; every
// page gets the fixture's identifier and templates.
ini::IniFile fixtureDefinition(const CommsFixture &fixture);

// Blocking factor 48 and, for every page n, identifier "\x00\x0n" with the
// templates "R%2i%2o%2c", "C%2i%2o%2c%v" and "B%2i".
void applySyntheticPageCommands(ini::IniFile &definition);

// count bytes of a linear congruential sequence from seed: the top byte of
// x = x * 1664525 + 1013904223 (mod 2^32) after each step.
QByteArray lcgPattern(int seed, int count);

} // namespace vl::cli
