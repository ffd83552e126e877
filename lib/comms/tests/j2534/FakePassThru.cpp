// A stand-in J2534 driver library for tests: one device with one ISO15765
// channel whose transmitted messages are handed to the simulated ECU (or to
// a responder a test attaches) and whose answers come back as received
// messages on the filter's identifier. In loopback mode each message comes
// straight back. While the simulated ECU streams channels, a read that finds
// nothing waiting receives the frame it pushes when one is due. Test hooks
// start with VlFake.

#include "FakeEcu.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using ul = unsigned long;
// Msg is shared with the calling program as raw memory, so its field widths must be the same on
// both sides.
static_assert(sizeof(ul) == 8, "64-bit Linux layout");

// One message in either direction. The first four data bytes are the identifier, high byte first,
// and dataSize counts them along with the payload.
struct Msg {
    ul protocolId;
    ul rxStatus;
    ul txFlags;
    ul timestamp;
    ul dataSize;
    ul extraDataIndex;
    unsigned char data[4128];
};


// The single state behind all entry points. Functions that touch it hold the mutex for their whole
// run; those that only fill in fixed texts do not lock.
struct State {
    std::mutex mutex;
    bool deviceOpen = false;
    bool channelOpen = false;
    ul connectFlags = 0;
    ul filterFlags = 0;
    ul lastWriteFlags = 0;
    // Both identifiers are 0 until a filter is set, and they survive a disconnect and reconnect.
    std::uint32_t txId = 0;
    std::uint32_t rxId = 0;
    std::deque<Msg> received;
    std::vector<ul> writeSizes;
    Responder responder = fakeEcuRespond;
    void *context = nullptr;
    // A code other than 0 makes the next write or read on the open channel fail with it, once.
    long failNextWrite = 0;
    long failNextRead = 0;
    bool echoTransmit = true;
};

State &state()
{
    static State s;
    return s;
}

// The bytes 00 00 07 E8 give 0x7E8.
std::uint32_t idOf(const unsigned char *data)
{
    return (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) | (std::uint32_t(data[2]) << 8)
        | std::uint32_t(data[3]);
}

// Appends a received message without looking at the filter. The payload may have at most 4124
// bytes, the room left in data after the identifier.
void queueMessage(State &s, std::uint32_t id, const unsigned char *payload, std::size_t count, ul rxStatus)
{
    Msg message{};
    message.protocolId = 6;
    message.rxStatus = rxStatus;
    message.data[0] = (unsigned char)(id >> 24);
    message.data[1] = (unsigned char)(id >> 16);
    message.data[2] = (unsigned char)(id >> 8);
    message.data[3] = (unsigned char)id;
    std::memcpy(message.data + 4, payload, count);
    message.dataSize = count + 4;
    s.received.push_back(message);
}

// Always writes 256 bytes, since strncpy pads with zeros, so out must be at least that large.
void setText(char *out, const char *text)
{
    std::strncpy(out, text, 255);
    out[255] = '\0';
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) long PassThruOpen(void *, ul *deviceId)
{
    std::lock_guard lock(state().mutex);
    if (state().deviceOpen)
        return 0x0E; // in use
    state().deviceOpen = true;
    *deviceId = 1;
    return 0;
}

__attribute__((visibility("default"))) long PassThruClose(ul deviceId)
{
    std::lock_guard lock(state().mutex);
    if (deviceId != 1 || !state().deviceOpen)
        return 0x1A;
    state().deviceOpen = false;
    return 0;
}

__attribute__((visibility("default"))) long PassThruConnect(ul deviceId, ul protocolId, ul flags, ul, ul *channelId)
{
    std::lock_guard lock(state().mutex);
    if (deviceId != 1 || !state().deviceOpen)
        return 0x1A;
    if (protocolId != 6)
        return 0x03;
    state().channelOpen = true;
    state().connectFlags = flags;
    // Messages left from an earlier connection are dropped, so anything a test injects has to come
    // after the connect.
    state().received.clear();
    *channelId = 7;
    return 0;
}

__attribute__((visibility("default"))) long PassThruDisconnect(ul channelId)
{
    std::lock_guard lock(state().mutex);
    if (channelId != 7 || !state().channelOpen)
        return 0x02;
    state().channelOpen = false;
    return 0;
}

// On entry count is the room in messages, on return the number filled in. The last parameter is
// ignored: a read never waits.
__attribute__((visibility("default"))) long PassThruReadMsgs(ul channelId, Msg *messages, ul *count, ul)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (channelId != 7 || !s.channelOpen)
        return 0x02;
    // Checked after the channel, so a read on a closed channel does not use up the planned
    // failure.
    if (s.failNextRead) {
        const long code = s.failNextRead;
        s.failNextRead = 0;
        *count = 0;
        return code;
    }
    // The stream is polled only when nothing is queued, so answers and echoes are delivered before
    // a new pushed frame. An attached responder or loopback turns pushing off.
    if (s.received.empty() && s.responder == fakeEcuRespond) {
        unsigned char pushed[4095];
        if (const std::size_t n = fakeEcuPush(pushed, sizeof pushed))
            queueMessage(s, s.rxId, pushed, n, 0);
    }
    ul taken = 0;
    while (taken < *count && !s.received.empty()) {
        messages[taken++] = s.received.front();
        s.received.pop_front();
    }
    *count = taken;
    return taken == 0 ? 0x10 : 0;
}

__attribute__((visibility("default"))) long PassThruWriteMsgs(ul channelId, const Msg *messages, ul *count, ul)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (channelId != 7 || !s.channelOpen)
        return 0x02;
    if (s.failNextWrite) {
        const long code = s.failNextWrite;
        s.failNextWrite = 0;
        *count = 0;
        return code;
    }
    for (ul i = 0; i < *count; ++i) {
        const Msg &message = messages[i];
        // Four identifier bytes plus at most 4095 payload bytes, the ISO15765 limit for one
        // message.
        if (message.protocolId != 6 || message.dataSize < 4 || message.dataSize > 4099)
            return 0x0A;
        s.lastWriteFlags = message.txFlags;
        // Recorded before the identifier is compared, so VlFakeInspect also reports messages that
        // nobody answers.
        s.writeSizes.push_back(message.dataSize - 4);
        // A message for another identifier counts as sent, but gets neither echo nor answer.
        if (idOf(message.data) != s.txId)
            continue;
        // The echo is queued ahead of the answer, and its rxStatus of 1 sets it apart from
        // answers, which carry 0.
        if (s.echoTransmit)
            queueMessage(s, s.rxId, message.data + 4, message.dataSize - 4, 0x01);
        // In loopback the payload therefore arrives twice while echoTransmit is set: first as the
        // echo, then as a normal message.
        if (!s.responder) {
            queueMessage(s, s.rxId, message.data + 4, message.dataSize - 4, 0);
            continue;
        }
        std::vector<unsigned char> answer(65536);
        // Runs with the mutex held, so a responder must not call back into functions that lock it;
        // that would deadlock.
        const std::size_t n = s.responder(s.context, message.data + 4, message.dataSize - 4, answer.data(), answer.size());
        // An answer longer than one message is split: 5000 bytes become messages of 4095 and 905.
        // An empty answer queues nothing.
        for (std::size_t at = 0; at < n; at += 4095)
            queueMessage(s, s.rxId, answer.data() + at, n - at < 4095 ? n - at : 4095, 0);
    }
    return 0;
}

__attribute__((visibility("default"))) long PassThruStartMsgFilter(ul channelId, ul filterType, const Msg *,
                                                                   const Msg *pattern, const Msg *flowControl,
                                                                   ul *filterId)
{
    std::lock_guard lock(state().mutex);
    if (channelId != 7 || !state().channelOpen)
        return 0x02;
    if (filterType != 3 || !pattern || !flowControl)
        return 0x06;
    // The pattern names the identifier answers come from and the flow control message the one
    // requests go to. The mask is ignored, and a new filter replaces the old one under the same
    // number.
    state().rxId = idOf(pattern->data);
    state().txId = idOf(flowControl->data);
    state().filterFlags = pattern->txFlags;
    *filterId = 1;
    return 0;
}

#ifndef VL_FAKE_PARTIAL
// Left out when VL_FAKE_PARTIAL is defined, as is PassThruIoctl, which gives a library that lacks
// these two symbols.
__attribute__((visibility("default"))) long PassThruReadVersion(ul, char *firmware, char *driver, char *api)
{
    setText(firmware, "fake-fw 1.0");
    setText(driver, "fake-drv 2.0");
    setText(api, "04.04");
    return 0;
}
#endif

// The text has a space at each end, so a caller that wants it bare must trim it.
__attribute__((visibility("default"))) long PassThruGetLastError(char *text)
{
    setText(text, " fake driver detail ");
    return 0;
}

#ifndef VL_FAKE_PARTIAL
__attribute__((visibility("default"))) long PassThruIoctl(ul handle, ul ioctlId, void *, void *output)
{
    std::lock_guard lock(state().mutex);
    if (ioctlId == 3) { // READ_VBATT on the device
        // The handle here is the device number 1, not the channel number 7.
        if (handle != 1 || !output)
            return 0x1A;
        *static_cast<ul *>(output) = 12600;
        return 0;
    }
    // Accepted for any handle without effect: messages already queued stay there.
    if (ioctlId == 7 || ioctlId == 8)
        return 0;
    return 0x0F;
}
#endif

// Test hooks.
// A null responder switches to loopback; fakeEcuRespond restores the ECU.
__attribute__((visibility("default"))) void VlFakeAttach(void *context, Responder responder)
{
    std::lock_guard lock(state().mutex);
    state().context = context;
    state().responder = responder;
}

__attribute__((visibility("default"))) void VlFakeUseEcu()
{
    std::lock_guard lock(state().mutex);
    state().context = nullptr;
    state().responder = fakeEcuRespond;
}

// Queues a message as if it had been received, under any identifier and even with no channel open.
__attribute__((visibility("default"))) void VlFakeInject(const unsigned char *payload, std::size_t count, ul id,
                                                         ul rxStatus)
{
    std::lock_guard lock(state().mutex);
    queueMessage(state(), std::uint32_t(id), payload, count, rxStatus);
}

// Sets both codes at once; a 0 cancels a failure still waiting on that side.
__attribute__((visibility("default"))) void VlFakeFailNext(long writeCode, long readCode)
{
    std::lock_guard lock(state().mutex);
    state().failNextWrite = writeCode;
    state().failNextRead = readCode;
}

// connect, filter and last write flags; the sizes of the data written.
__attribute__((visibility("default"))) std::size_t VlFakeInspect(ul *flags, ul *sizes, std::size_t capacity)
{
    std::lock_guard lock(state().mutex);
    // flags needs room for three values.
    flags[0] = state().connectFlags;
    flags[1] = state().filterFlags;
    flags[2] = state().lastWriteFlags;
    std::size_t n = 0;
    for (; n < capacity && n < state().writeSizes.size(); ++n)
        sizes[n] = state().writeSizes[n];
    // Forgets all sizes, even those that did not fit: with capacity 2 and three writes, the third
    // is lost.
    state().writeSizes.clear();
    return n;
}

} // extern "C"
