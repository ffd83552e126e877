/*
 * Gives each property a fixed answer and keeps one piece of real state, the definition pointer
 * that setDefinition stores. The two slots ignore their arguments. No code in the class emits its
 * signals, so a bound view goes on showing the starting values.
 */
#pragma once

// Stand-in until the trigger logger is built: its initial state and the
// signals and slots the comms wiring connects. It captures nothing.

#include "ini/IniFile.h"
#include "ini/IniLoggerDefinition.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class ToothLoggerController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool capturing READ capturing NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(bool followLive READ followLive NOTIFY changed)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int droppedFrames READ droppedFrames NOTIFY changed)
    Q_PROPERTY(int readRateMs READ readRateMs NOTIFY changed)
    Q_PROPERTY(bool captureToFile READ captureToFile NOTIFY changed)
    Q_PROPERTY(QString captureFile READ captureFile NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    explicit ToothLoggerController(QObject *parent) : QObject(parent) {}

    bool capturing() const { return false; }
    bool pending() const { return false; }
    bool followLive() const { return true; }
    int modeIndex() const { return -1; }
    int currentIndex() const { return -1; }
    int droppedFrames() const { return 0; }
    int readRateMs() const { return 1000; }
    bool captureToFile() const { return false; }
    QString captureFile() const { return {}; }
    QString status() const { return QStringLiteral("Connect to the ECU, then start capture"); }

    // Keeps the pointer without copying what it points to, so the caller must keep the definition
    // alive for as long as definition() is used. No changed() follows, as none of the properties
    // depends on it.
    void setDefinition(const vl::ini::IniFile *definition) { m_definition = definition; }
    const vl::ini::IniFile *definition() const { return m_definition; }

public slots:
    void captureState(bool, const QString &) {}
    void receiveLoggerFrame(const QString &, const QByteArray &) {}

signals:
    void changed();
    void startRequested(const vl::ini::IniLoggerDefinition &definition, int readRateMs);
    void stopRequested();

private:
    // Not owned, and null until setDefinition is called, so a user of definition() has to allow
    // for null.
    const vl::ini::IniFile *m_definition = nullptr;
};
