#pragma once

// The controller of the high-speed loggers page (App.toothLogger): which
// loggers the ECU definition offers (with built-in standard loggers for ECU
// families whose definitions do not describe them), the capture through the
// ECU session, the bounded history of decoded frames, the view data of the
// current frame and capture files. Lives on the GUI thread; the session is
// reached only through queued signals that carry copies.

#include "ini/IniFile.h"
#include "ini/IniLoggerDefinition.h"
#include "toothlog/LoggerFrame.h"
#include "toothlog/LoggerLayout.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QFile;
class QIODevice;

class ToothLoggerController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool capturing READ capturing NOTIFY stateChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY frameChanged)
    Q_PROPERTY(int droppedFrames READ droppedFrames NOTIFY frameChanged)
    Q_PROPERTY(bool followLive READ followLive WRITE setFollowLive NOTIFY frameChanged)
    Q_PROPERTY(double spanUs READ spanUs NOTIFY frameChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY frameChanged)
    Q_PROPERTY(QVariantMap analysis READ analysis NOTIFY frameChanged)
    Q_PROPERTY(QVariantList modes READ modes NOTIFY modeChanged)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY modeChanged)
    Q_PROPERTY(bool intervalMode READ intervalMode NOTIFY modeChanged)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY modeChanged)
    Q_PROPERTY(QVariantList intervals READ intervals NOTIFY frameChanged)
    Q_PROPERTY(QVariantMap intervalStats READ intervalStats NOTIFY frameChanged)
    Q_PROPERTY(int readRateMs READ readRateMs WRITE setReadRateMs NOTIFY stateChanged)
    Q_PROPERTY(bool usesReadRate READ usesReadRate NOTIFY modeChanged)
    Q_PROPERTY(bool csvMode READ csvMode NOTIFY modeChanged)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY modeChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY frameChanged)
    Q_PROPERTY(bool captureToFile READ captureToFile WRITE setCaptureToFile NOTIFY stateChanged)
    Q_PROPERTY(QString captureFile READ captureFile WRITE setCaptureFile NOTIFY stateChanged)

public:
    // Frames kept per logger; older ones are dropped from the front.
    static constexpr int kMaxFrames = 1000;
    // Largest capture file openCapture reads, on the program's thread: more
    // than a full history of long frames, read in about a second.
    static constexpr qint64 kMaxCaptureFileBytes = 32LL * 1024 * 1024;

    struct History {
        QList<vl::toothlog::LoggerFrame> frames;
        int currentIndex = -1;
        int droppedFrames = 0;
        bool followLive = true;
    };

    explicit ToothLoggerController(QObject *parent = nullptr);
    ~ToothLoggerController() override;

    // Modes.
    void setDefinition(const vl::ini::IniFile *definition);
    void reset();
    const vl::ini::IniLoggerDefinition *currentMode() const;
    const vl::toothlog::LoggerLayout &layout() const { return m_layout; }
    QList<vl::toothlog::ScaledField> scaledFields() const;
    QString validateLogger() const;
    QString firmware() const { return m_firmware; }

    // Capture and frames.
    QString completeFrame(vl::toothlog::LoggerFrame &frame) const;
    const QList<vl::toothlog::LoggerFrame> &frames() const { return m_frames; }
    // The current frame's entries, for the views that draw them natively.
    const QList<vl::toothlog::CompositeEntry> &currentEntries() const { return currentFrame().entries; }

    // Capture files.
    QByteArray captureHeader() const;

    bool capturing() const { return m_capturing; }
    bool pending() const { return m_pending; }
    QString status() const { return m_status; }
    int frameCount() const { return int(m_frames.size()); }
    int currentIndex() const { return m_currentIndex; }
    int droppedFrames() const { return m_droppedFrames; }
    bool followLive() const { return m_followLive; }
    void setFollowLive(bool follow);
    double spanUs() const;
    QVariantList entries() const;
    QVariantMap analysis() const;
    QVariantList modes() const;
    int modeIndex() const { return m_modeIndex; }
    bool intervalMode() const;
    QVariantList channels() const;
    QVariantList intervals() const;
    QVariantMap intervalStats() const;
    int readRateMs() const { return m_readRateMs; }
    void setReadRateMs(int ms);
    bool usesReadRate() const;
    bool csvMode() const;
    QVariantList columns() const;
    QVariantList rows() const;
    bool captureToFile() const { return m_captureToFile; }
    void setCaptureToFile(bool on);
    QString captureFile() const { return m_captureFile; }
    void setCaptureFile(const QString &path);

    Q_INVOKABLE void selectMode(int index);
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void selectFrame(int index);
    Q_INVOKABLE QString pulseAt(int channel, double relativeUs) const;
    Q_INVOKABLE QString saveCapture(const QString &path) const;
    Q_INVOKABLE QString openCapture(const QString &path);

public slots:
    void captureState(bool active, const QString &message);
    void receiveFrame(const QByteArray &data);
    void receiveLoggerFrame(const QString &loggerId, const QByteArray &data);

signals:
    void startRequested(const vl::ini::IniLoggerDefinition &definition, int readRateMs);
    void stopRequested();
    void stateChanged();
    void frameChanged();
    void modeChanged();

private:
    const vl::toothlog::LoggerFrame &currentFrame() const;
    void appendFrame(vl::toothlog::LoggerFrame frame);
    void setStatus(const QString &text);
    void openCaptureStream();
    void closeCaptureStream();
    void writeCaptureFrame(const vl::toothlog::LoggerFrame &frame);
    struct FileId {
        quint64 device = 0;
        quint64 inode = 0;
    };
    static bool sameFile(const QString &path, const FileId &id);
    QString takeCaptureFile(QFile &stream);
    QString readCapture(QIODevice &file, const std::function<void(vl::toothlog::LoggerFrame &&)> &keep,
                        qint64 endLines = 0) const;
    QString readCaptureBeforeAdding(QFile &stream, qint64 size);
    bool keepsFrame(const vl::toothlog::LoggerFrame &frame) const;

    QList<vl::ini::IniLoggerDefinition> m_loggers;
    vl::toothlog::LoggerLayout m_layout; // of the selected logger
    int m_modeIndex = -1;
    QHash<QString, History> m_histories;
    QList<vl::toothlog::LoggerFrame> m_frames;
    int m_currentIndex = -1;
    int m_droppedFrames = 0;
    bool m_followLive = true;
    int m_readRateMs = 1000;
    QString m_firmware;
    bool m_captureToFile = false;
    QString m_captureFile;
    std::unique_ptr<QFile> m_captureStream; // locked while it is open
    FileId m_captureId;         // the file the stream writes
    bool m_captureNamed = false; // the status named the file this capture writes
    bool m_captureNew = false;   // the capture began the file
    QString m_captureFailure;   // why writing stopped; empty while it goes on
    int m_framesWritten = 0;
    qint64 m_firstCaptureMark = 0; // the mark of the first frame this capture writes
    bool m_captureUnread = false;  // the file's last frame is read before the first is added
    bool m_capturing = false;
    bool m_pending = false;
    QString m_status = QStringLiteral("Connect to the ECU, then start capture");
};
