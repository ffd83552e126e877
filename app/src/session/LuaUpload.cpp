// Writing a Lua script into the ECU's script area, checking it by reading
// the page back and restarting the ECU's Lua engine.

#include "session/CommsController.h"

#include <stdexcept>

namespace {

constexpr int kChunkBytes = 128;
constexpr int kProgressEvery = 2048;
constexpr int kLuaResetTimeoutMs = 1500;

struct UploadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

// Runs the whole transfer in the calling thread and reports its end through luaTransferFinished,
// on the early refusal as well as after an exception. An empty script writes no chunk, yet still
// passes through the readback and the engine reset.
void CommsController::uploadLuaScript(int pageIndex, int offset, const QByteArray &bytes)
{
    if (m_workOffline || !m_synced || !m_commands.isConnected() || proxyListening() || !m_ini) {
        emit luaTransferFinished(
            false, QStringLiteral("Lua upload failed: ECU is offline, synchronizing or reserved by the proxy."));
        return;
    }
    const bool wasPolling = m_polling;
    QString failure;
    try {
        stopPolling();
        m_liveData.flushAllWrites();
        const int total = int(bytes.size());
        // A script of 5000 bytes goes out as 39 full chunks and a last one of 8 bytes. Progress is
        // reported after the chunks at 0, 2048, 4096 and 4992, so the final report reads 5000 of
        // 5000.
        for (int p = 0; p < total; p += kChunkBytes) {
            const int length = qMin(kChunkBytes, total - p);
            if (!m_tuneComms.writeChunk(m_connection.get(), *m_ini, pageIndex, offset + p, bytes.mid(p, length)))
                throw UploadFailure("ECU rejected a Lua chunk; Lua was not restarted. Retry the upload.");
            if (p % kProgressEvery == 0 || p + length == total)
                emit luaTransferProgress(p + length, total);
        }
        const std::optional<QByteArray> page = m_tuneComms.readPage(m_connection.get(), *m_ini, pageIndex);
        // The sum is formed in 64 bits so that a large offset cannot overflow int, and the range
        // is checked before mid() cuts the page.
        if (!page || offset < 0 || qint64(offset) + bytes.size() > page->size()
            || page->mid(offset, bytes.size()) != bytes)
            throw UploadFailure("Lua readback did not match; Lua was not restarted. Retry the upload.");
        // Cache and burn flag are updated before the reset, because the page has changed in the
        // ECU even if the reset then fails.
        m_pageCache.insert(pageIndex + 1, *page);
        setBurnPending(true);
        const vl::comms::EcuCommandResult reset =
            m_commands.sendCommand(QByteArrayLiteral("Eluareset"), 0, kLuaResetTimeoutMs);
        if (!reset.success)
            throw UploadFailure("Script reached ECU RAM, but luareset failed. Retry the upload.");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (wasPolling && m_commands.isConnected())
        startPolling();
    if (failure.isEmpty())
        emit luaTransferFinished(
            true, QStringLiteral("Lua uploaded and verified; luareset acknowledged. Burn to retain it after power-off."));
    else
        emit luaTransferFinished(false, failure);
}
