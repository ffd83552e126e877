// A bridge program for tests: loads the driver named by its argument, writes
// the handshake to its standard output and answers each request from its
// standard input, until that input ends. When the driver is the fake one,
// it answers with its simulated ECU. VL_TEST_BRIDGE_MODE picks a fault:
// "exit" (leave before the handshake), "version2", "noload", "die-on-read"
// (leave when a read request arrives), "ignore-eof" (keep running after the
// input ends).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ul = unsigned long;

// Passed by pointer straight to the driver's functions, so field order and sizes are part of the
// binary interface. header[4] holds the number of data bytes in use; both message helpers depend
// on it.
struct Msg {
    ul header[6];
    unsigned char data[4128];
};


// Loops because one read on a pipe may deliver fewer bytes than asked. False means the input ended
// or failed, possibly with out partly filled, so callers drop the value.
bool readAll(void *out, std::size_t count)
{
    auto *bytes = static_cast<char *>(out);
    while (count > 0) {
        const ssize_t n = ::read(0, bytes, count);
        if (n <= 0)
            return false;
        bytes += n;
        count -= std::size_t(n);
    }
    return true;
}

// A failed write ends the process with status 3 here, so callers have no error to check.
void writeAll(const void *data, std::size_t count)
{
    const auto *bytes = static_cast<const char *>(data);
    while (count > 0) {
        const ssize_t n = ::write(1, bytes, count);
        if (n <= 0)
            std::_Exit(3);
        bytes += n;
        count -= std::size_t(n);
    }
}

void put(std::uint64_t value)
{
    writeAll(&value, 8); // x86-64 is little-endian
}

bool get(std::uint64_t *value)
{
    return readAll(value, 8);
}

void putText(const char *text)
{
    const std::size_t length = std::strlen(text);
    put(length);
    writeAll(text, length);
}

// Clears the whole struct first, because main reuses its buffers: a 3-byte message after a 12-byte
// one would otherwise keep nine old bytes.
bool getMessage(Msg *message)
{
    std::memset(message, 0, sizeof(Msg));
    for (ul &word : message->header) {
        std::uint64_t value = 0;
        if (!get(&value))
            return false;
        word = value;
    }
    // The length test must run before the read, as it bounds it: 4128 just fits the array, 4129
    // fails without a data byte being read.
    return message->header[4] <= 4128 && readAll(message->data, message->header[4]);
}

// Sends the six words and then only the used data bytes, so a message with 12 data bytes takes 48
// + 12 = 60 bytes on the pipe.
void putMessage(const Msg &message)
{
    for (const ul word : message.header)
        put(word);
    writeAll(message.data, message.header[4]);
}

} // namespace

// A request is a code word and its arguments; an answer starts with the result as eight bytes. A
// request cut short or an unknown code ends the program with status 0 and no answer.
int main(int argc, char **argv)
{
    const std::string mode = std::getenv("VL_TEST_BRIDGE_MODE") ? std::getenv("VL_TEST_BRIDGE_MODE") : "";
    if (mode == "exit")
        return 0;
    // RTLD_NOW resolves the driver's undefined functions here, so a missing one shows up as a
    // failed load in the handshake and not in a later request.
    void *library = argc > 1 ? ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : nullptr;
    put(0x424A4C56ULL); // "VLJB" and four zero bytes
    put(mode == "version2" ? 2 : 1);
    if (!library || mode == "noload") {
        // dlerror has nothing to report when no argument was given, since dlopen was not called;
        // the text is then "no driver".
        const char *error = library ? "refused by the test" : ::dlerror();
        put(0);
        putText(error ? error : "no driver");
        return 0;
    }
    put(1);
    // A zero length takes the place of the reason, so the handshake is three words and a text
    // whether or not the load worked.
    put(0);

    const auto fn = [&](const char *name) { return reinterpret_cast<void *>(::dlsym(library, name)); };
    auto open = reinterpret_cast<long (*)(void *, ul *)>(fn("PassThruOpen"));
    auto close = reinterpret_cast<long (*)(ul)>(fn("PassThruClose"));
    auto connect = reinterpret_cast<long (*)(ul, ul, ul, ul, ul *)>(fn("PassThruConnect"));
    auto disconnect = reinterpret_cast<long (*)(ul)>(fn("PassThruDisconnect"));
    auto readMsgs = reinterpret_cast<long (*)(ul, Msg *, ul *, ul)>(fn("PassThruReadMsgs"));
    auto writeMsgs = reinterpret_cast<long (*)(ul, const Msg *, ul *, ul)>(fn("PassThruWriteMsgs"));
    auto startFilter = reinterpret_cast<long (*)(ul, ul, const Msg *, const Msg *, const Msg *, ul *)>(
        fn("PassThruStartMsgFilter"));
    auto readVersion = reinterpret_cast<long (*)(ul, char *, char *, char *)>(fn("PassThruReadVersion"));
    auto lastError = reinterpret_cast<long (*)(char *)>(fn("PassThruGetLastError"));
    auto ioctl = reinterpret_cast<long (*)(ul, ul, void *, void *)>(fn("PassThruIoctl"));

    std::uint64_t code = 0;
    Msg message{};
    Msg mask{};
    Msg pattern{};
    Msg flow{};
    while (get(&code)) {
        std::uint64_t a = 0, b = 0, c = 0, d = 0;
        ul out = 0;
        switch (code) {
        case 1:
            // The result goes first and out follows even on failure, where it is 0 unless the
            // driver set it. The answer thus has a fixed 16 bytes.
            put(std::uint64_t(open(nullptr, &out)));
            put(out);
            break;
        case 2:
            if (!get(&a))
                return 0;
            put(std::uint64_t(close(a)));
            break;
        case 3:
            if (!get(&a) || !get(&b) || !get(&c) || !get(&d))
                return 0;
            put(std::uint64_t(connect(a, b, c, d, &out)));
            put(out);
            break;
        case 4:
            if (!get(&a))
                return 0;
            put(std::uint64_t(disconnect(a)));
            break;
        case 5: {
            if (!get(&a) || !get(&b))
                return 0;
            if (mode == "die-on-read")
                return 0;
            // The driver gets room for one message and overwrites count with the number it read.
            // At 0 no message follows, so the reader must look at count first.
            ul count = 1;
            const long result = readMsgs(a, &message, &count, b);
            put(std::uint64_t(result));
            put(count);
            if (count)
                putMessage(message);
            break;
        }
        case 6: {
            if (!get(&a) || !get(&b) || !getMessage(&message))
                return 0;
            ul count = 1;
            put(std::uint64_t(writeMsgs(a, &message, &count, b)));
            put(count);
            break;
        }
        case 7: {
            if (!get(&a) || !get(&b) || !getMessage(&mask) || !getMessage(&pattern) || !get(&c))
                return 0;
            // The word c tells whether a third message follows. Without one the driver gets a null
            // pointer, not the flow message left from an earlier request.
            if (c && !getMessage(&flow))
                return 0;
            put(std::uint64_t(startFilter(a, b, &mask, &pattern, c ? &flow : nullptr, &out)));
            put(out);
            break;
        }
        case 8: {
            if (!get(&a))
                return 0;
            // Zeroed so that three empty texts go out when the driver lacks the function or writes
            // nothing.
            char texts[3][256] = {};
            const long result = readVersion ? readVersion(a, texts[0], texts[1], texts[2]) : 1;
            put(std::uint64_t(result));
            for (const char *text : texts)
                putText(text);
            break;
        }
        case 9: {
            char text[256] = {};
            put(std::uint64_t(lastError(text)));
            putText(text);
            break;
        }
        case 10: {
            if (!get(&a) || !get(&b) || !get(&c))
                return 0;
            put(std::uint64_t(ioctl ? ioctl(a, b, nullptr, c ? &out : nullptr) : 1));
            put(out);
            break;
        }
        default:
            return 0;
        }
    }
    // Reached when a code word can't be read; input that ends inside a request's arguments returns
    // above. pause comes back after a handled signal, hence the loop.
    if (mode == "ignore-eof") {
        for (;;)
            ::pause();
    }
    return 0;
}
