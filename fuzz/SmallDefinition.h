#pragma once

// A small definition that several targets decode against: one page of
// scalars, bits and an array, output channels and named expressions. It is
// parsed once, from memory.

#include "ini/IniFile.h"
#include "ini/IniParser.h"

namespace fuzz {

inline const vl::ini::IniFile &smallDefinition()
{
    static const vl::ini::IniFile definition =
        vl::ini::IniParser().parse(QStringLiteral("small.ini"),
                                   "[MegaTune]\nsignature = \"fuzz 1\"\n"
                                   "[Constants]\nendianness = big\nnPages = 1\npageSize = 64\npage = 1\n"
                                   "reqFuel = scalar, U16, 0, \"ms\", 0.1, 0, 0, 25.5, 1\n"
                                   "mode = bits, U08, 2, [0:1], \"Off\", \"On\", \"Auto\", \"Test\"\n"
                                   "veTable = array, U08, 3, [4x4], \"%\", 1, 0, 0, 255, 0\n"
                                   "[OutputChannels]\nochBlockSize = 16\n"
                                   "rpm = scalar, U16, 0, \"rpm\", 1, 0\n"
                                   "map = scalar, S16, 2, \"kPa\", 0.1, 0\n"
                                   "flags = bits, U08, 4, [0:3]\n"
                                   "boost = { map - 100 }\n"
                                   "[ExpressionDefinitions]\n"
                                   "load = { map * rpm / 1000 }\n"
                                   "twice = { load + load }\n"
                                   // Two rings, one of plain texts and one
                                   // closed only while rpm is over 1.
                                   "ringA = { ringB + 1 }\n"
                                   "ringB = { ringA * 2 - load }\n"
                                   "gateC = { rpm > 1 ? gateD : 3 }\n"
                                   "gateD = { gateC + ringA * 0 }\n");
    return definition;
}

} // namespace fuzz
