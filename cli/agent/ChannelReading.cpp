// One blocking poll of the output-channel block, and read-channels. The
// requests and the decoding are the communication library's.

#if __has_include("comms/EcuConnection.h")

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/DefinitionRecords.h"
#include "agent/EcuSession.h"
#include "agent/LiveChannels.h"

#include "comms/LiveDataService.h"
#include "tune/OutputChannelDecoder.h"
#include "tune/StorageType.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace vl::cli {

namespace {

// Upper limit of --count. With the 20 ms pause between polls, 10000 readings take at least about
// 200 seconds.
constexpr int kMaxReadCount = 10000;

// The library's decoding, except that a channel whose bytes run past the
// block's end, or whose type word names no storage type, reads the single
// unsigned byte at its offset.
double decodeChannel(const QByteArray &block, const ini::IniField &channel, bool bigEndian)
{
    // The type is tested first, so a word that names no storage type is never measured against the
    // block. A two-byte channel at the last offset of the block fails the span test and takes the
    // one-byte path.
    const tune::StorageType type = tune::storageTypeOf(channel.DataType);
    if (type != tune::StorageType::Other
        && tune::spanFits(channel.Offset, tune::storageBytes(type), block.size()))
        return comms::decodeOutputChannelValue(block, channel, bigEndian);
    // A copy, because the definition is shared and must keep its declared type; all other members
    // of the channel stay as they are for the decoding.
    ini::IniField narrowed = channel;
    narrowed.DataType = QStringLiteral("U08");
    return comms::decodeOutputChannelValue(block, narrowed, bigEndian);
}

// Names given in --channels win over the gauges of the front page, and those over a fixed list.
// The names are not checked against the definition here: one that no poll delivers is simply
// absent from the readings.
QSet<QString> selectedChannels(const AgentOptions &options, const ini::IniFile &definition)
{
    QSet<QString> selection;
    const QString listed = options.values.value(QStringLiteral("channels"));
    if (!listed.isEmpty()) {
        // Blank parts are dropped, so "RPM, ,MAP" selects RPM and MAP.
        for (const QString &part : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (!name.isEmpty())
                selection.insert(name);
        }
        return selection;
    }
    // Gauges the definition does not hold are passed over, and two gauges on the same channel give
    // one entry in the set.
    for (const QString &gaugeName : records::frontPageGauges(definition.FrontPage)) {
        if (const auto *gauge = definition.Gauges.find(gaugeName)) {
            const QString channel = records::gaugeChannel(*gauge);
            if (!channel.isEmpty())
                selection.insert(channel);
        }
    }
    if (selection.isEmpty()) {
        for (const char *name : {"RPM", "MAP", "CLT", "IAT", "AFR", "Advance", "TPS"})
            selection.insert(QString::fromLatin1(name));
    }
    return selection;
}

// Rounds to four decimals: 14.70004 becomes 147000.4, then 147000, then 14.7. A NaN or an infinity
// passes through unchanged.
double roundTo4(double value)
{
    return std::nearbyint(value * 10000.0) / 10000.0;
}

} // namespace

// Reads the block in chunks and decodes it once it is complete. One failed chunk fails the whole
// poll, so no reading mixes fresh bytes with missing chunks. The failure argument may be null and
// is written only when the poll fails after the connection check.
std::optional<ChannelValues> readOutputChannels(EcuSession &session, PollFailure *failure)
{
    requireConnected(session);
    const ini::IniFile &definition = *session.loader.manager.definition;
    const auto failed = [failure](const QByteArray &request, const QString &reason) {
        if (failure)
            *failure = {request, reason};
        return std::nullopt;
    };
    if (definition.OchGetCommand.isEmpty())
        return failed({}, QStringLiteral("the definition has no output-channel command, so nothing was sent"));
    // A missing or non-positive size falls back to 100 bytes, and without a blocking factor the
    // block is asked for in one request.
    const int blockSize = definition.OchBlockSize > 0 ? definition.OchBlockSize : 100;
    const int chunk = definition.BlockingFactor > 0 ? definition.BlockingFactor : blockSize;
    const bool bigEndian = definition.Endianness.compare(QLatin1String("big"), Qt::CaseInsensitive) == 0;
    QByteArray block(blockSize, '\0');
    for (int offset = 0; offset < blockSize; offset += chunk) {
        // The last request is cut to what remains: a block of 300 with a factor of 128 is read as
        // 128, 128 and 44 bytes at offsets 0, 128 and 256.
        const int length = std::min(chunk, blockSize - offset);
        const QByteArray request =
            comms::LiveDataService::expandOutputChannelCommand(definition.OchGetCommand, offset, length, bigEndian);
        if (request.isEmpty())
            return failed(request, QStringLiteral("the output-channel command gives no request"));
        const comms::EcuCommandResult reply = session.commands->sendCommand(request, 0, 2000);
        if (!reply.success)
            return failed(request, reply.errorMessage);
        if (reply.data.isEmpty())
            return failed(request, QStringLiteral("the reply held no data"));
        // Extra bytes are cut off and exactly as many are replaced as arrived, so the block keeps
        // its size and later chunks land at their own offsets. After a short reply the remaining
        // bytes of that chunk stay zero.
        const QByteArray data = reply.data.left(length);
        block.replace(offset, data.size(), data);
    }
    ChannelValues values;
    for (const auto &[name, channel] : definition.OutputChannels) {
        // Channels without a type or with an offset outside the block have no byte to read. This
        // check also guarantees that the one-byte fallback in decodeChannel lies inside the block.
        if (channel.DataType.isEmpty() || channel.Offset < 0 || channel.Offset >= blockSize)
            continue;
        // A channel with an expression is computed rather than stored in the block, so it is not
        // decoded here.
        if (channel.Expression && !channel.Expression->isEmpty())
            continue;
        values.insertOrAssign(name, decodeChannel(block, channel, bigEndian));
    }
    return values;
}

// Gives the request as spaced upper-case hex, so bytes 114 and 1 read "72 01". An empty request or
// reason leaves its part out, as when the poll failed before anything could be sent.
QString noOutputChannelReply(const PollFailure &failure)
{
    QString text = QStringLiteral("No output-channel reply from the ECU");
    if (!failure.request.isEmpty())
        text += QStringLiteral(" to the request ") + QString::fromLatin1(failure.request.toHex(' ').toUpper());
    if (!failure.reason.isEmpty())
        text += QStringLiteral(" (") + failure.reason + QLatin1Char(')');
    return text;
}

// Polls the requested number of times and keeps the answered polls. The project, the definition
// and the count are checked before the connection is opened, so a wrong option fails without
// contacting the ECU.
int readChannels(const AgentOptions &options)
{
    return runHandler(QStringLiteral("read-channels"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const ini::IniFile &definition = loader.requireDefinition();
        const int count = requireInt(options, QStringLiteral("count"), 1);
        if (count < 0 || count > kMaxReadCount)
            fail(QStringLiteral("Option '--count' must lie between 0 and %1").arg(kMaxReadCount));
        EcuSession session(loader);
        session.openConnection();
        const QSet<QString> selection = selectedChannels(options, definition);
        std::vector<ChannelValues> readings;
        // Used only for the message when no poll was answered.
        PollFailure failure;
        // One object serves all polls of the run, so it must stay outside the loop.
        LiveChannels live(session);
        for (int k = 0; k < count; ++k) {
            if (const auto values = live.poll(&failure)) {
                ChannelValues reading;
                for (const auto &[name, value] : *values) {
                    if (!selection.contains(name))
                        continue;
                    reading.insertOrAssign(name, roundTo4(value));
                    // The same refusal may come up in every poll; addNote keeps one copy of the
                    // sentence.
                    if (const QString why = live.refusal(name); !why.isEmpty())
                        addNote(QStringLiteral("%1 has no value: %2").arg(name, why));
                }
                readings.push_back(std::move(reading));
            }
            // No pause after the last poll, since nothing follows it.
            if (k < count - 1)
                QThread::msleep(20);
        }
        // Some unanswered polls are accepted: 3 answers out of 5 give a readCount of 3. A count of
        // 0 is no failure either and ends in an empty list.
        if (count > 0 && readings.empty())
            fail(noOutputChannelReply(failure)
                 + (count == 1 ? QStringLiteral("; the poll was not answered.")
                               : QStringLiteral("; none of %1 polls was answered.").arg(count)));
        // A single reading has its own shape, one object per channel with name, value and units.
        // Callers that parse the answer depend on this difference from the list form below.
        if (count == 1 && readings.size() == 1) {
            auto entries = readings.front().entries();
            // Sorted by name, case-sensitively, so the order does not depend on the definition;
            // upper-case letters come before lower-case ones.
            std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
            });
            json::JsonValue channels = json::JsonValue::makeArray();
            for (const auto &[name, value] : entries) {
                // A polled name the definition does not list as an output channel gets empty
                // units.
                const ini::IniField *channel = definition.OutputChannels.find(name);
                channels.append(ResultObject()
                                    .add("name", name)
                                    .add("value", jsonNumber(value))
                                    .add("units", channel ? channel->Units : QString())
                                    .take());
            }
            return ResultObject().add("channels", std::move(channels)).take();
        }
        // For any other count each reading is an object from channel name to value, without units,
        // in the order the polls were answered.
        json::JsonValue list = json::JsonValue::makeArray();
        for (const ChannelValues &reading : readings) {
            ResultObject entry;
            for (const auto &[name, value] : reading)
                entry.add(name, jsonNumber(value));
            list.append(entry.take());
        }
        return ResultObject().add("readCount", qint64(readings.size())).add("readings", std::move(list)).take();
    });
}

} // namespace vl::cli

#endif
