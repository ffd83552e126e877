#pragma once

// One ECU link for the length of one agent command, opened from the
// project's connection settings and closed when the session ends.

#if __has_include("comms/EcuConnection.h")

#include "agent/CliProjectLoader.h"

#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/OrderedMap.h"

#include <memory>
#include <optional>

namespace vl::cli {

class EcuSession
{
public:
    explicit EcuSession(CliProjectLoader &loader) : loader(loader) {}
    ~EcuSession();
    EcuSession(const EcuSession &) = delete;
    EcuSession &operator=(const EcuSession &) = delete;

    // Creates and opens the connection, then the command and tune services.
    void openConnection();

    CliProjectLoader &loader;
    std::unique_ptr<comms::EcuConnection> connection;
    std::unique_ptr<comms::EcuCommandService> commands;
    std::unique_ptr<comms::TuneCommsService> tuneComms;
};

struct SignatureCheck {
    bool match = false;
    std::optional<QString> ecuSignature; // as received
};

void requireConnected(EcuSession &session);
SignatureCheck checkSignature(EcuSession &session);

// Throws "Signature mismatch: ECU='…', INI='…'. Refusing to <action>." unless
// the ECU reports the definition's signature.
void requireMatchingSignature(EcuSession &session, const QString &action);

// Writes the pages (made over `read`, the ECU's as read just before) to the
// ECU and burns them; the project keeps what the ECU acknowledged
// (CliProjectLoader::keepPagesWritten). Gives the failure, and what it left
// sent and not burned, or none.
std::optional<QString> burnPages(EcuSession &session, const tune::PageImages &read, const tune::PageImages &sent);

// The bytes of a command text: "\xHH" escapes become bytes, every other
// character its low 8 bits.
QByteArray expandCommandEscapes(const QString &text);

// One poll of the whole output-channel block, decoded by channel. A poll
// that gives no values fills in the failure, when one is given.
using ChannelValues = ini::OrderedMap<QString, double>;
struct PollFailure {
    QByteArray request; // the request that got no usable reply; empty when none was sent
    QString reason;
};
std::optional<ChannelValues> readOutputChannels(EcuSession &session, PollFailure *failure = nullptr);

// "No output-channel reply from the ECU to the request …": what was sent and
// why nothing came back.
QString noOutputChannelReply(const PollFailure &failure);

} // namespace vl::cli

#endif
