/*
 * Answers requests for the fake driver from one static FakeEcu that lives until the program or
 * library ends. FakeStream sees each request first, and what it does not take goes to the
 * simulated connection, whose reply is read back at once. Pushed frames come out only when
 * fakeEcuPush is polled. Nothing here locks; the driver makes both calls with its own mutex held.
 */
#include "FakeEcu.h"

#include "../TestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/SimEcuConnection.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The channel stream: "j" range commands choose the byte ranges and the
// rate; the ECU then pushes a 'P' frame whenever one is due, until the stop
// command: 'P', a frame counter, then the ranges' bytes of a block whose byte
// i holds i + 1.
struct FakeStream {
    std::vector<std::pair<int, int>> pending; // ranges of the set-up under way
    std::vector<std::pair<int, int>> ranges;
    int rate = 1;
    bool on = false;
    quint8 counter = 0;
    Clock::time_point next;

    // True when the request was a stream command; answer is its reply.
    bool handle(const QByteArray &request, QByteArray &answer)
    {
        // The shortest frame is a two-byte length, one payload byte and a four-byte CRC. The CRC
        // itself is not checked here.
        if (request.size() < 7)
            return false;
        const int length = (quint8(request[0]) << 8) | quint8(request[1]);
        if (length + 6 != request.size() || request.at(2) != 'j')
            return false;
        const QByteArray payload = request.mid(2, length);
        if (payload.size() == 6) {
            // Flag 1 starts a new list of ranges and flag 2 puts the collected list into use, so a
            // set-up may span several commands and the old ranges keep streaming until the last.
            const int flags = quint8(payload[1]);
            if (flags & 1)
                pending.clear();
            // A rate of 0 becomes 1, which keeps the division in frameIfDue valid.
            rate = qMax(1, int(quint8(payload[2])));
            pending.emplace_back((quint8(payload[3]) << 8) | quint8(payload[4]), quint8(payload[5]));
            if (flags & 2) {
                ranges = pending;
                on = true;
                next = Clock::now();
            }
        } else if (payload == QByteArray("\x6A\x03\x00", 3)) {
            on = false;
        }
        // Every well-formed "j" request is acknowledged with status 0, including one that changed
        // nothing.
        answer = vl::comms::EcuCommandService::frameCommand(QByteArray(1, '\0'));
        return true;
    }

    QByteArray frameIfDue()
    {
        if (!on || Clock::now() < next)
            return {};
        // Counted from now, not from the missed time, so a late poll gets one frame and no
        // backlog. Rate 20 gives 50 ms.
        next = Clock::now() + std::chrono::milliseconds(1000 / rate);
        QByteArray payload("P");
        payload.append(char(counter++));
        // A range at offset 4 of length 3 yields the bytes 5, 6, 7; values wrap after 255.
        for (const auto &[offset, length] : ranges)
            for (int i = 0; i < length; ++i)
                payload.append(char(offset + i + 1));
        return vl::comms::EcuCommandService::frameCommand(payload);
    }
};

struct FakeEcu {
    FakeEcu()
    {
        TestDefinitionShape shape;
        shape.signature = QStringLiteral("Fake CAN ECU 1.0");
        definition = testDefinition(shape);
        sim = std::make_unique<vl::comms::SimEcuConnection>(&definition, vl::comms::PageImages{});
        sim->open();
    }
    // Declared ahead of sim, so it is destroyed after the connection that was given its address.
    vl::ini::IniFile definition;
    std::unique_ptr<vl::comms::SimEcuConnection> sim;
    FakeStream stream;
};

FakeEcu &fakeEcu()
{
    static FakeEcu ecu;
    return ecu;
}

std::size_t copyOut(const QByteArray &answer, unsigned char *out, std::size_t capacity)
{
    // An answer longer than the buffer is cut, and the cut part is not kept for a later call.
    const std::size_t n = qMin(std::size_t(answer.size()), capacity);
    std::memcpy(out, answer.constData(), n);
    return n;
}

} // namespace

std::size_t fakeEcuRespond(void *, const unsigned char *in, std::size_t count, unsigned char *out,
                           std::size_t capacity)
{
    FakeEcu &ecu = fakeEcu();
    const QByteArray request(reinterpret_cast<const char *>(in), qsizetype(count));
    QByteArray answer;
    if (ecu.stream.handle(request, answer))
        return copyOut(answer, out, capacity);
    ecu.sim->write(request);
    return copyOut(ecu.sim->read(qint64(capacity)), out, capacity);
}

std::size_t fakeEcuPush(unsigned char *out, std::size_t capacity)
{
    return copyOut(fakeEcu().stream.frameIfDue(), out, capacity);
}
