#pragma once

// The columns a recording of the live values holds, and one record's values:
// the time first, then each datalog entry of the definition whose enabled
// condition holds, named by its label, then the channels a widget asked
// for. The window's recorder and the command line's datalog both record
// through these, so that one definition gives the same log from either.

#include "mlg/MlgField.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vl::ini {
struct IniFile;
}
namespace vl::expr {
class ExpressionEvaluator;
}

namespace vl::comms {

struct DatalogColumns {
    QList<mlg::MlgField> fields;
    // The channel each field records, in the same order; "time" is the
    // recording's seconds.
    QStringList channels;
};

// The enabled conditions are evaluated over values (the latest live values;
// a name they lack is the evaluator's host's). Throws std::runtime_error
// with the sentence that tells why nothing can be recorded: a requested
// channel the definition lacks, no enabled entry, a record too wide.
DatalogColumns datalogColumns(const ini::IniFile &definition, expr::ExpressionEvaluator &evaluator,
                              const QHash<QString, double> &values, const QStringList &requestedChannels = {});

// One record: the seconds for "time", each channel's value, NaN for a
// channel the values lack.
QList<double> datalogRow(const QStringList &channels, const QHash<QString, double> &values, double seconds);

} // namespace vl::comms
