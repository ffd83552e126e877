#pragma once

// The few reads of the definition that evaluation needs, kept in one place so
// that the expression engine sees the definition model only here.

#include <QHash>
#include <QString>

#include <cstdint>
#include <span>

namespace vl::ini {
struct IniFile;
}

namespace vl::expr {

// The text of the definition's named expression, or null.
const QString *namedExpression(const ini::IniFile &definition, const QString &name);

bool isOutputChannel(const ini::IniFile &definition, const QString &name);

// The numbers of the first default-value constant extension for the array
// (name compared ignoring letter case) that has any; empty when none has.
std::span<const double> defaultArrayValues(const ini::IniFile &definition, const QString &arrayName);

// An output channel as the by-offset functions read it. The index holds
// copies, so an evaluator never reads a definition that is gone.
struct OffsetChannel {
    QString name;
    double scale = 1.0;
    double translate = 0.0;
    double digits = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Output channels by byte offset; of two channels at one offset the first in
// file order is kept. Empty when the definition has no output channels.
QHash<std::int32_t, OffsetChannel> outputChannelsByOffset(const ini::IniFile &definition);

} // namespace vl::expr
