#pragma once

// A raw frame of a logger's buffer turned into a LoggerFrame: header and
// footer cut off, the ring rotated, the records decoded, then the intervals
// or composite entries derived from the rows.

#include "toothlog/LoggerFrame.h"
#include "toothlog/LoggerLayout.h"

#include <QByteArray>
#include <QString>

namespace vl::toothlog {

// Decodes one frame of the logger; an empty frame and the message on failure.
LoggerFrame decodeLoggerFrame(const LoggerLayout &layout, const QByteArray &data, QString *error = nullptr);

// Derives the frame's intervals (tooth, trigger and other loggers) or entries
// (composite loggers) from its rows; csv frames keep their rows only. Returns
// an error text, empty on success.
QString completeFrame(const LoggerLayout &layout, LoggerFrame &frame);

} // namespace vl::toothlog
