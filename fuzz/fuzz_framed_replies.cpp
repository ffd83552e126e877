// Framed replies: the ECU's answers to a run of requests on a scripted
// connection whose clock passes at once. Each answer is a 16-bit length and
// that many bytes, preceded by a byte that picks the request it answers: a
// command, a read into a buffer, a device probe, a console line, a
// resynchronisation, or a new connection that forgets the learned CRC
// convention. Nothing throws, and a read never writes outside its buffer.

#include "FuzzInput.h"

#include "FakeClock.h"

#include "comms/EcuCommandService.h"
#include "comms/ScriptedEcuConnection.h"

#include <cstdlib>

namespace {

constexpr int kTimeoutMs = 100;
constexpr int kMostRequests = 16;
constexpr int kBufferSize = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vl::comms;
    fuzz::InputReader input(data, size);
    FakeClock clock;
    ScriptedEcuConnection connection;
    connection.open();
    EcuCommandService service(&connection, &clock);
    const QByteArray request = QByteArrayLiteral("r\x00\x0F\x00\x00\x00\x14");
    for (int i = 0; i < kMostRequests && !input.atEnd(); ++i) {
        const std::uint8_t kind = input.byte();
        connection.replies.enqueue(input.take(input.word()));
        switch (kind % 6) {
        case 0: {
            const EcuCommandResult result = service.sendCommand(request, 20, kTimeoutMs);
            if (result.success && result.data.size() >= EcuCommandService::kMaxReplyPayload)
                std::abort();
            break;
        }
        case 1: {
            QByteArray buffer(kBufferSize, '\0');
            const int offset = input.byte() % (kBufferSize + 2);
            const int copied = service.sendToBuffer(EcuCommandService::frameCommand(request), buffer, offset,
                                                    input.byte(), kTimeoutMs);
            if (buffer.size() != kBufferSize || copied > kBufferSize - qMin(offset, kBufferSize))
                std::abort();
            break;
        }
        case 2:
            service.probeCanDevice(input.byte() % 16, kTimeoutMs);
            break;
        case 3:
            service.sendTextCommand(QStringLiteral("help"), kTimeoutMs);
            break;
        case 4:
            service.resynchronize();
            break;
        default:
            service.setConnection(&connection);
            break;
        }
        connection.replies.clear();
        connection.readBuffer.clear();
    }
    return 0;
}
