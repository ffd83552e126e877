#pragma once

// One record of a replayed datalog as a sample of channel values.

#include "mlg/MlgField.h"
#include "mlg/MlgRecord.h"

#include <QHash>
#include <QList>
#include <QString>

// Fills `sample` with the record's user value of every field, by field name
// and, where `labels` maps the field's name (a datalog label), by its
// output channel too. A record that holds fewer values than the log has
// fields reads 0 for the missing raw values. Those fields lie past the
// record in every record of the log, so with lackingFilled, when the sample
// already holds them from an earlier record, only the record's own values
// are filled.
void fillReplaySample(const QList<vl::mlg::MlgField> &fields, const vl::mlg::MlgRecord &record,
                      const QHash<QString, QString> &labels, QHash<QString, double> &sample,
                      bool lackingFilled = false);
