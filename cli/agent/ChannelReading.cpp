// The command line's own output-channel poller and read-channels.

#if __has_include("comms/EcuConnection.h")

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/DefinitionRecords.h"
#include "agent/EcuSession.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl::cli {

namespace {

constexpr int kMaxReadCount = 10000;

void appendNumber16(QByteArray &bytes, int value, bool bigEndian)
{
    const char high = char((value >> 8) & 0xFF);
    const char low = char(value & 0xFF);
    bytes.append(bigEndian ? high : low);
    bytes.append(bigEndian ? low : high);
}

// One chunk request from the template: escapes, "%2o" offset, "%2c" length.
QByteArray chunkRequest(const QString &pattern, int offset, int length, bool bigEndian)
{
    QByteArray bytes;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        if (i + 3 < n && pattern.at(i) == QLatin1Char('\\') && pattern.at(i + 1) == QLatin1Char('x')) {
            bool ok = false;
            const uint value = pattern.mid(i + 2, 2).toUInt(&ok, 16);
            bytes.append(ok ? char(value & 0xFF) : '\\');
            i += ok ? 4 : 1;
            continue;
        }
        if (i + 2 < n && pattern.at(i) == QLatin1Char('%') && pattern.at(i + 1) == QLatin1Char('2')) {
            const QChar kind = pattern.at(i + 2);
            if (kind == QLatin1Char('o') || kind == QLatin1Char('c')) {
                appendNumber16(bytes, kind == QLatin1Char('o') ? offset : length, bigEndian);
                i += 3;
                continue;
            }
        }
        bytes.append(char(pattern.at(i).unicode() & 0xFF));
        ++i;
    }
    return bytes;
}

quint64 readUnsigned(const QByteArray &block, int offset, int size, bool bigEndian)
{
    quint64 value = 0;
    for (int k = 0; k < size; ++k) {
        const quint8 byte = quint8(block.at(offset + (bigEndian ? k : size - 1 - k)));
        value = (value << 8) | byte;
    }
    return value;
}

// The raw number of a channel, or nothing when it is not read.
double rawValue(const QByteArray &block, const ini::IniField &channel, bool bigEndian)
{
    const QString type = channel.DataType.toUpper();
    const int offset = channel.Offset;
    const qsizetype size = block.size();
    const auto fits = [&](int bytes) { return qsizetype(offset) + bytes <= size; };
    if (type == QLatin1String("S08"))
        return double(qint8(block.at(offset)));
    if (type == QLatin1String("U16") && fits(2))
        return double(quint16(readUnsigned(block, offset, 2, bigEndian)));
    if (type == QLatin1String("S16") && fits(2))
        return double(qint16(quint16(readUnsigned(block, offset, 2, bigEndian))));
    if (type == QLatin1String("U32") && fits(4))
        return double(quint32(readUnsigned(block, offset, 4, bigEndian)));
    if (type == QLatin1String("S32") && fits(4))
        return double(qint32(quint32(readUnsigned(block, offset, 4, bigEndian))));
    if (type == QLatin1String("F32") && fits(4)) {
        const quint32 bits = quint32(readUnsigned(block, offset, 4, bigEndian));
        float number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return double(number);
    }
    return double(quint8(block.at(offset)));
}

QSet<QString> selectedChannels(const AgentOptions &options, const ini::IniFile &definition)
{
    QSet<QString> selection;
    const QString listed = options.values.value(QStringLiteral("channels"));
    if (!listed.isEmpty()) {
        for (const QString &part : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (!name.isEmpty())
                selection.insert(name);
        }
        return selection;
    }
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

double roundTo4(double value)
{
    return std::nearbyint(value * 10000.0) / 10000.0;
}

} // namespace

std::optional<ChannelValues> readOutputChannels(EcuSession &session)
{
    requireConnected(session);
    const ini::IniFile &definition = *session.loader.manager.definition;
    if (definition.OchGetCommand.isEmpty())
        return std::nullopt;
    const int blockSize = definition.OchBlockSize > 0 ? definition.OchBlockSize : 100;
    const int chunk = definition.BlockingFactor > 0 ? definition.BlockingFactor : blockSize;
    const bool bigEndian = definition.Endianness.compare(QLatin1String("big"), Qt::CaseInsensitive) == 0;
    QByteArray block(blockSize, '\0');
    for (int offset = 0; offset < blockSize; offset += chunk) {
        const int length = std::min(chunk, blockSize - offset);
        const QByteArray request = chunkRequest(definition.OchGetCommand, offset, length, bigEndian);
        if (request.isEmpty())
            return std::nullopt;
        const comms::EcuCommandResult reply = session.commands->sendCommand(request, 0, 2000);
        if (!reply.success || reply.data.isEmpty())
            return std::nullopt;
        const QByteArray data = reply.data.left(length);
        block.replace(offset, data.size(), data);
    }
    ChannelValues values;
    for (const auto &[name, channel] : definition.OutputChannels) {
        if (channel.DataType.isEmpty() || channel.Offset < 0 || channel.Offset >= blockSize)
            continue;
        if (channel.Expression && !channel.Expression->isEmpty())
            continue;
        values.insertOrAssign(name, (rawValue(block, channel, bigEndian) + channel.Translate) * channel.Scale);
    }
    return values;
}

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
        for (int k = 0; k < count; ++k) {
            if (const auto values = readOutputChannels(session)) {
                ChannelValues reading;
                for (const auto &[name, value] : *values) {
                    if (selection.contains(name))
                        reading.insertOrAssign(name, roundTo4(value));
                }
                readings.push_back(std::move(reading));
            }
            if (k < count - 1)
                QThread::msleep(20);
        }
        if (count == 1 && readings.size() == 1) {
            auto entries = readings.front().entries();
            std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
            });
            json::JsonValue channels = json::JsonValue::makeArray();
            for (const auto &[name, value] : entries) {
                const ini::IniField *channel = definition.OutputChannels.find(name);
                channels.append(ResultObject()
                                    .add("name", name)
                                    .add("value", jsonNumber(value))
                                    .add("units", channel ? channel->Units : QString())
                                    .take());
            }
            return ResultObject().add("channels", std::move(channels)).take();
        }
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
