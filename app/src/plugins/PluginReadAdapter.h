#pragma once

// Feeds the plug-in read host: the project context (path, name, output
// channel catalogue, definition signature) whenever it changes, the link
// state, and every 10 ms the live samples the ECU session queued; keeps the
// plug-ins' live-data demand on while they read channels; answers the
// datalog reads (list, fields, values by record, showing a stretch in the
// datalog view) from the loaded datalogs. GUI thread only.

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

class ControllerHost;
struct DatalogData;
namespace vl::plugins {
class ReadHost;
}

class PluginReadAdapter : public QObject
{
public:
    static constexpr int kTickMs = 10;
    // Live data stays wanted this long after a plug-in's last channel read.
    static constexpr qint64 kReadDemandMs = 2000;
    // Budget of one datalog values reply: whole rows of compact JSON.
    static constexpr qint64 kPageBytes = 48000;

    PluginReadAdapter(ControllerHost &app, vl::plugins::ReadHost &host);
    ~PluginReadAdapter() override;

    // Whether plug-ins want live data now: a subscription, or a channel read
    // less than kReadDemandMs ago on the read host's clock.
    static bool wantsLiveData(int subscriptions, qint64 lastReadMs, qint64 nowMs);

    QJsonArray datalogList() const;
    QJsonObject datalogRead(const QJsonObject &request) const;
    // The 10 ms step: demand, then the queued samples into the read host.
    void tick();
    // Publishes the project context again.
    void refresh();

private:
    QStringList mathChannelKey() const;
    bool connected() const;
    QJsonObject datalogFields(const DatalogData &log, quint32 offset, quint32 count) const;
    QJsonObject datalogShow(const DatalogData &log, int position, quint32 offset, quint32 count) const;
    QJsonObject datalogValues(const DatalogData &log, const QJsonObject &request, quint32 offset,
                              quint32 count) const;

    ControllerHost &m_app;
    vl::plugins::ReadHost &m_host;
    QTimer m_timer;
    QStringList m_mathChannelKey;
};
