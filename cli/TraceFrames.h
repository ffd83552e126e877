#pragma once

// Pieces shared by the command and tune-comms trace dumps: scripted reply
// frames and the JSON forms of writes and command results.

#include "base/JsonValue.h"

#include <QByteArray>

namespace vl::comms {
class ScriptedEcuConnection;
struct EcuCommandResult;
} // namespace vl::comms

namespace vl::cli {

// Length of status and data (big-endian), status, data, and the big-endian
// CRC-32 of status and data: the plain reply of the wire protocol.
QByteArray buildReplyFrame(quint8 status, const QByteArray &data);

// The same reply with its CRC in one of the four reply conventions: 'A' over
// status and data, 'B' over the data only, 'C' over the length bytes then
// status and data, 'D' over the length bytes then the data only. 'B' and
// 'D' give 0 for a body under 2 bytes, as does any other letter. The CRC
// bytes are reversed when littleEndian is set.
QByteArray buildModeReplyFrame(quint8 status, const QByteArray &data, char mode, bool littleEndian);

// Lower-case hexadecimal without separators.
QString hexText(const QByteArray &bytes);

// The connection's writes in call order, each as hexadecimal.
json::JsonValue writesJson(const comms::ScriptedEcuConnection &connection);

// {"success", "status", "data", "errorMessage" (null on success)}.
json::JsonValue commandResultJson(const comms::EcuCommandResult &result);

} // namespace vl::cli
