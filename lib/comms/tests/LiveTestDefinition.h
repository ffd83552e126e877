/*
 * Builds a definition in two layers: liveDefinition gets the page, byte order and signature from
 * testDefinition, then adds its stored channels with addChannel and its computed ones with
 * addComputed. Both kinds end up in OutputChannels, whereas addFastLinkSwitch extends an existing
 * definition with a page field.
 */
#pragma once

// A small definition with live output channels for the live-data, request
// plan and simulated ECU tests: a 64-byte block read by offset and count,
// one 64-byte page, and two computed channels.

#include "TestDefinition.h"

#include "ini/IniFile.h"

#include <optional>

inline vl::ini::IniField liveChannel(const QString &name, const QString &type, int offset, double scale = 1,
                                     double translate = 0, const QString &units = {})
{
    vl::ini::IniField field;
    field.Name = name;
    field.DataType = type;
    field.Offset = offset;
    field.Scale = scale;
    field.Translate = translate;
    field.Units = units;
    return field;
}

// The field's own name is the key, so a second channel of the same name replaces the first.
inline void addChannel(vl::ini::IniFile &definition, const vl::ini::IniField &field)
{
    definition.OutputChannels.insertOrAssign(field.Name, field);
}

inline void addComputed(vl::ini::IniFile &definition, const QString &name, const QString &expression)
{
    // Offset 0 is also where rpm lies; the Expression is what tells a computed channel from a
    // stored one.
    vl::ini::IniField field = liveChannel(name, QStringLiteral("F32"), 0);
    field.Expression = expression;
    addChannel(definition, field);
}

inline vl::ini::IniFile liveDefinition(const QString &endianness = QStringLiteral("little"))
{
    TestDefinitionShape spec;
    spec.endianness = endianness;
    spec.pageSizes = {64};
    spec.signature = QStringLiteral("LiveSim 1.0");
    vl::ini::IniFile definition = testDefinition(spec);
    // The doubled backslashes put single ones in the text, so its escapes are still unexpanded in
    // the definition.
    definition.OchGetCommand = QStringLiteral("r\\$tsCanId\\x30%2o%2c");
    definition.OchBlockSize = 64;
    addChannel(definition, liveChannel(QStringLiteral("rpm"), QStringLiteral("U16"), 0));
    addChannel(definition, liveChannel(QStringLiteral("clt"), QStringLiteral("S16"), 2, 0.1, -40, QStringLiteral("C")));
    addChannel(definition, liveChannel(QStringLiteral("map"), QStringLiteral("U16"), 4, 0.1));
    addChannel(definition, liveChannel(QStringLiteral("tps"), QStringLiteral("U08"), 6));
    addChannel(definition, liveChannel(QStringLiteral("afr"), QStringLiteral("U08"), 7, 0.1));
    addChannel(definition, liveChannel(QStringLiteral("seconds"), QStringLiteral("U32"), 8, 0.001));
    addChannel(definition, liveChannel(QStringLiteral("hasCriticalError"), QStringLiteral("U08"), 12));
    // Bytes 13 to 15 stay unused before this one. The last stored channel takes four bytes from 20
    // and so ends at 24, inside the 64-byte block.
    addChannel(definition, liveChannel(QStringLiteral("lambda"), QStringLiteral("F32"), 16));
    addChannel(definition, liveChannel(QStringLiteral("mystery"), QStringLiteral("S32"), 20, 0.01));
    addComputed(definition, QStringLiteral("rpmTwice"), QStringLiteral("{ rpm * 2 }"));
    // Refers to another computed channel, so rpmTwice has to be known first: rpm 1000 and clt 80
    // give 2080.
    addComputed(definition, QStringLiteral("rpmTwicePlusClt"), QStringLiteral("{rpmTwice + clt}"));
    return definition;
}

// A page constant that switches the fast link on or off in page 1.
inline void addFastLinkSwitch(vl::ini::IniFile &definition, int offset)
{
    vl::ini::IniField field = liveChannel(QStringLiteral("fenkRfcEnable"), QStringLiteral("U08"), offset);
    // testDefinition fills no Pages, so the page number is set here together with the field.
    vl::ini::IniPage &page = definition.Pages[1];
    page.PageNumber = 1;
    page.Fields.push_back(field);
}
