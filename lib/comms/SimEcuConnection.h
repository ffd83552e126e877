#pragma once

// A connection that plays the ECU itself, built from an ECU definition: it
// keeps page images for the definition's pages (its working memory, and a
// flash copy that a burn writes and a power cycle reads back),
// an output-channel block, and recognisers made from the definition's own
// command templates, and answers the framed and unframed requests of the
// command layer and the tune transfer synchronously inside write.

#include "comms/CommsClock.h"
#include "comms/EcuConnection.h"
#include "comms/PageImages.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vl::ini {
struct IniFile;
struct IniField;
}

namespace vl::comms {

class SimEcuConnection : public EcuConnection
{
    Q_OBJECT

public:
    // Largest page image a chunk write may grow a page to.
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;

    // One recogniser made from a command template.
    struct CommandPattern {
        struct Placeholder {
            int position = 0; // byte position in bytes
            int width = 0;
            char letter = 0;  // 'c', 'o' or 'v'
        };
        QByteArray bytes;     // fixed bytes, zeros where a placeholder stands
        QList<Placeholder> placeholders;
        int pageNumber = 0;   // 0 for the output-channel pattern
        char kind = 0;        // 'o' output channels, 'r' read, 'w' chunk write, 'b' burn, 'c' page CRC
        bool littleEndian = true;
    };

    // The definition must outlive the simulator; it takes over the pages.
    SimEcuConnection(const ini::IniFile *definition, PageImages pages, QObject *parent = nullptr);

    QString connectionId() const override;
    QString displayName() const override;
    ConnectionStatus status() const override;
    bool open() override;
    void close() override;
    qint64 write(const QByteArray &data) override;
    QByteArray read(qint64 maxLength) override;
    qint64 bytesAvailable() const override;

    // The highest output-channel stream rate the ECU grants; a faster ask
    // is granted this rate, which the stream answer also reports as the
    // maximum (kDefaultMaxStreamRate unless set; clamped to 1..65535).
    static constexpr int kDefaultMaxStreamRate = 500;
    void setMaxStreamRate(int hz) { m_maxStreamRate = qBound(1, hz, 65535); }

    // Time source of the logger's ready times (the real clock by default).
    void setClock(CommsClock *clock) { m_clock = clock ? clock : &CommsClock::system(); }

    const QList<CommandPattern> &patterns() const { return m_patterns; }
    bool fastLinkActive() const { return m_fastLinkActive; }
    int streamRateHz() const { return m_streamRateHz; }
    const QByteArray &outputBlock() const { return m_outputBlock; }
    qint64 burnCount() const { return m_burnCount; }
    quint64 stepCount() const { return m_stepCount; }

    // The simulated ECU's page images in its working memory; read by the
    // session and by tests.
    PageImages pages;
    // What its flash holds: the pages as the simulator was made with them,
    // and a page as it was burned.
    PageImages flash;
    // Switched off and on: the working memory holds the flash again, and
    // every link of the session is gone.
    void powerCycle();
    // XORed into every page CRC answer; 0 gives correct answers. Atomic: a
    // test may set it from another thread while the simulator answers.
    std::atomic<quint32> crcCorruption{0};
    // Controllers on the simulated CAN bus: the name each CAN id answers
    // to the device probe (20 bytes at offset 0 of table 0x0F).
    QMap<int, QByteArray> canDeviceNames;
    // Asked of every page command before it is carried out, with its kind
    // ('o' output channels, 'r' read, 'w' chunk write, 'b' burn, 'c' page
    // CRC): true loses the command on the way, as a link that drops there
    // loses it. It is neither carried out nor answered. Unset: none is lost.
    std::function<bool(char kind)> losesCommand;

    // Simulated value of one output channel at time t seconds.
    static double simulatedValue(const ini::IniField &channel, double t);
    // The inverse of the output-channel decoding: v written so that the
    // channel decodes as v again (within the raw type's resolution).
    void writeChannelValue(const ini::IniField &channel, double v);

protected:
    // One step of the simulation, taken by every output-channel read and
    // every stream frame.
    virtual void simulationStep();

private:
    struct Answer {
        bool present = false;
        quint8 status = 0;
        QByteArray data;
        bool lost = false; // never reached the ECU: no answer at all
    };
    struct Match {
        qint64 offset = 0;
        qint64 count = 0;
        QByteArray data;
    };
    // How a channel's simulated value moves over time, with the name and
    // units it was found from.
    enum class Motion : quint8 {
        Still, Seconds, Lambda, PulseWidth, Advance, Duty, PercentCorrection, Correction,
        Rpm, Coolant, Throttle, Map, Afr, Battery, Hashed,
    };
    struct ChannelMotion {
        QString name;
        QString units;
        Motion kind = Motion::Hashed;
        quint32 hash = 0; // of the name, for Hashed
    };

    void buildPatterns();
    void takeRequests();
    void handleRequest(const QByteArray &request, bool framed);
    Answer answerRequest(const QByteArray &request);
    Answer answerLogger(quint8 subCommand);
    Answer answerPattern(const CommandPattern &pattern, const Match &match);
    static std::optional<Match> matchPattern(const CommandPattern &pattern, const QByteArray &request);
    void updateToothLogReadyBit();
    void writeSimulatedValues();
    static ChannelMotion motionOf(const ini::IniField &channel);
    static double motionValue(const ChannelMotion &motion, const ini::IniField &channel, double t);
    const ChannelMotion &motionAt(size_t place, const ini::IniField &channel);
    bool fastLinkAllowed() const;
    std::optional<Answer> answerHello(const QByteArray &request, bool framed);
    void takePackets();
    void handlePacket(const QByteArray &stuffed);
    void appendPacket(quint8 type, quint16 seq, const QByteArray &payload, quint8 flags = 0);
    void produceStreamFrames();

    const ini::IniFile *m_definition = nullptr;
    CommsClock *m_clock = &CommsClock::system();
    QByteArray m_outputBlock;
    std::vector<ChannelMotion> m_motions; // of the written channels, in the order they are written
    ConnectionStatus m_status = ConnectionStatus::Disconnected;
    QByteArray m_replyBuffer;
    QByteArray m_requestBuffer;
    QList<CommandPattern> m_patterns;
    QStringList m_consoleLines;
    bool m_bigEndian = false;
    // Counters of a session that may run for days: wide enough never to wrap.
    qint64 m_burnCount = 0;
    quint64 m_stepCount = 0;
    qint64 m_compositeTimeBase = 0; // microseconds; sent modulo 2^32 as the logger's time
    bool m_toothLogActive = false;
    qint64 m_toothLogReadyAt = 0; // milliseconds since the epoch

    // Fast-link mode and the output-channel stream.
    bool m_fastLinkActive = false;
    int m_streamRateHz = 0;
    int m_maxStreamRate = kDefaultMaxStreamRate;
    qint64 m_streamStartMs = 0;
    qint64 m_framesDue = 0;
    qint64 m_lastKeyFrameUs = 0;
    bool m_keyFrameWanted = true;
    quint16 m_frameCounter = 0;
    QByteArray m_previousImage;
};

} // namespace vl::comms
