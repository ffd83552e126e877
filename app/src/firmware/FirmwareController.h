#pragma once

// The one object behind the firmware update window: it fetches the firmware
// server's bundle list, downloads and inspects packages, scans for ECUs on
// serial ports and in the STM32 DFU bootloader, runs the preflight, has the
// ECU prepared, flashes on the thread pool, installs the verified INI and
// reconnects; it also sets up Linux USB access to the bootloader. All state
// lives on the GUI thread; long work runs on the global thread pool and
// comes back through future watchers and queued calls.

#include "firmware/FirmwarePackage.h"
#include "firmware/FlashRun.h"

#include <QFutureWatcher>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ControllerHost;
class QProcess;

namespace vl::comms {
class ConnectionProvider;
}

class FirmwareController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool operationActive READ operationActive NOTIFY changed)
    Q_PROPERTY(bool prepared READ prepared NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(QString log READ log NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString packageSummary READ packageSummary NOTIFY changed)
    Q_PROPERTY(QString currentSignature READ currentSignature NOTIFY changed)
    Q_PROPERTY(QString backupDirectory READ backupDirectory NOTIFY changed)
    Q_PROPERTY(QVariantList boards READ boards NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QVariantList serialPorts READ serialPorts NOTIFY changed)
    Q_PROPERTY(int serialIndex READ serialIndex NOTIFY changed)
    Q_PROPERTY(QString targetBoard READ targetBoard NOTIFY changed)
    Q_PROPERTY(QString dfuChip READ dfuChip NOTIFY changed)
    Q_PROPERTY(QVariantList boardChoices READ boardChoices NOTIFY changed)
    Q_PROPERTY(int suggestedBoard READ suggestedBoard NOTIFY changed)
    Q_PROPERTY(QString targetSource READ targetSource NOTIFY changed)
    Q_PROPERTY(bool usbAccessMissing READ usbAccessMissing NOTIFY changed)
    Q_PROPERTY(QString usbAccessCommand READ usbAccessCommand CONSTANT)

public:
    explicit FirmwareController(ControllerHost &app, QObject *parent = nullptr);
    ~FirmwareController() override;

    bool busy() const { return m_busy; }
    bool operationActive() const { return m_preparing || m_flashing; }
    bool prepared() const { return !m_loadedPackage.signature.isEmpty(); }
    QString status() const { return m_status; }
    QString stage() const { return m_stage; }
    QString log() const { return m_log; }
    double progress() const { return m_progress; }
    QString packageSummary() const;
    QString currentSignature() const;
    QString backupDirectory() const { return m_backupDirectory; }
    QVariantList boards() const { return m_boards; }
    QVariantList devices() const { return m_devices; }
    QVariantList serialPorts() const { return m_serialPorts; }
    int serialIndex() const { return m_serialIndex; }
    QString targetBoard() const;
    QString dfuChip() const;
    QVariantList boardChoices() const;
    int suggestedBoard() const;
    QString targetSource() const;
    bool usbAccessMissing() const { return m_usbAccessMissing; }
    QString usbAccessCommand() const;

    Q_INVOKABLE void loadFiles(const QString &imageUrl, const QString &iniUrl);
    Q_INVOKABLE void loadBundle(const QString &url);
    // The image inspected last is no longer the one to flash (the user
    // chose another file); nothing while a run is busy.
    Q_INVOKABLE void forgetPackage();
    Q_INVOKABLE void fetchCatalog();
    Q_INVOKABLE void downloadBundle(int index);
    Q_INVOKABLE void scanDevices();
    Q_INVOKABLE void scanSerialPorts();
    Q_INVOKABLE void selectSerialPort(int index);
    // When the board list cannot tell the loaded firmware's chip family, a
    // flash needs the user to confirm the chip: the chip the DFU device
    // reports ("F4", …), or "unknown" when it is not known before the run.
    // Empty when no confirmation is needed. confirmedChip of start is the
    // chip the user confirmed.
    Q_INVOKABLE QString chipToConfirm(bool backupOnly, bool rebootConnected) const;
    Q_INVOKABLE QString chipConfirmationText(bool backupOnly, bool rebootConnected) const;
    Q_INVOKABLE void start(bool backupTune, bool backupFlash, bool backupOnly, bool rebootConnected,
                           const QString &devicePath, const QString &confirmedChip = QString());
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void setupUsbAccess();
    Q_INVOKABLE void copyText(const QString &text) const;

    // What an end of the program must wait for: while a run touches the
    // ECU, from its preparation to the flash job's result, a sentence naming
    // it ("the ECU is being flashed (Writing)"); empty otherwise. Cutting the
    // run would leave the ECU half-written, or in its bootloader.
    QString endHeldBy() const;
    // Where the event loop no longer runs (the display went away): waits
    // for the flash job here, then takes its result as the loop would; a run
    // still being prepared ends here without its flash, told so. What the
    // run ended with (flashEnded's outcome); empty when no run was under way.
    QString finishFlashHere();

    // Seams. The firmware server (scheme and host; the paths are fixed), CA
    // certificates trusted besides the system's, the udev rule folders, the
    // serial ports with their descriptions and the serial connections.
    QUrl serverBase;
    void setCaCertificates(const QList<QSslCertificate> &certificates) { m_caCertificates = certificates; }
    QStringList udevRuleFolders;
    std::function<QList<QPair<QString, QString>>()> serialPortLister;
    std::function<std::unique_ptr<vl::comms::ConnectionProvider>()> connectionProviderFactory;

    // The installed rule file and the text of the rule resource.
    static QString udevRuleFile();
    static QString udevRuleText();

public slots:
    void preparedForFlash(bool ok, const QString &message);

signals:
    void changed();
    void prepareRequested(const QString &backupDir, bool backupTune, bool reboot);
    // A run that touched the ECU has ended, at whichever step, and was
    // told: its stage and its words on one line ("Firmware verified: …",
    // "Flash stopped: …", "Preparation failed: …").
    void flashEnded(const QString &outcome);

private:
    friend struct FirmwareTestHook;

    void report(const QString &stage, const QString &message, double progress);
    void inspect(const QString &path, const QString &iniPath, bool isBundle);
    void download(const QUrl &url, const QString &file, qint64 limit, std::function<void()> onSaved);
    QString catalogSummary() const;
    QNetworkRequest request(const QUrl &url, int timeoutMs) const;

    bool isProjectEcuConnected() const;
    QVariantMap selectedSerialEcu() const;
    std::unique_ptr<vl::comms::ConnectionProvider> connectionProvider() const;
    QList<QPair<QString, QString>> listSerialPorts() const;

    QString preflight(bool backupTune, bool backupFlash, bool backupOnly, bool rebootConnected,
                      const QString &devicePath, const QString &confirmedChip) const;
    QString writeRunFolder(bool backupTune, bool backupOnly);
    QString runFolderParent() const;
    void rebootFinished(const QString &error, bool serialEntry, bool backupTune);
    void startFlashJob();
    void handleFlashResult(const vl::firmware::FlashResult &result);
    // Takes the result of the flash job that ran, once.
    void takeFlashResult();
    // Emits flashEnded once a run under way was told its end.
    void tellIfRunEnded();
    // The stage and status as last told, on one line.
    QString toldOutcome() const;
    void installVerifiedIni();
    // The folder for downloads and unpacked bundles, made at first use: a
    // program that never flashes makes none.
    QString temporaryPath();
    static QString noTemporaryFolder();
    void refreshUsbAccess();

    ControllerHost *m_app;
    bool m_busy = false;
    bool m_preparing = false;
    bool m_flashing = false;
    bool m_flashJobRunning = false; // the job's result not yet taken
    bool m_runUnderWay = false;     // a run touches the ECU; its end not yet told
    QString m_status = QStringLiteral("Load a firmware bundle or an image with its matching INI.");
    QString m_stage;
    QString m_log;
    QString m_backupDirectory;
    double m_progress = 0;
    QVariantList m_boards;
    QVariantList m_devices;
    QVariantList m_serialPorts;
    int m_serialIndex = -1;
    bool m_usbAccessMissing = false;
    std::optional<QTemporaryDir> m_temporary;
    QNetworkAccessManager m_network;
    QList<QSslCertificate> m_caCertificates;
    QFutureWatcher<vl::firmware::FlashResult> m_flashWatcher;
    vl::firmware::FirmwarePackage m_loadedPackage;
    vl::firmware::FlashJob m_pendingJob;
};
