/*
 * Answers the live graph views from plain maps that a test fills. The application object owns the
 * channel table and hands its address to the dashboard, which checks graph channel names against
 * it. Values come in through publish(), which stores them and then signals, and go out through
 * liveValue() and liveValues(). A widget has to be put in with setWidget() before
 * applyWidgetProperties() can change it; an accepted change is stored, counted and signalled, a
 * refused one leaves only an error text.
 */
#pragma once

// What the live graph views use of the application controller, as a test
// object the test drives: channels with units and digits, live values, the
// connection state, and a dashboard controller that validates and stores a
// live graph widget's channel list the way the dashboard does.

#include "datalog/DatalogController.h"

#include <QDir>
#include <QMap>
#include <QUrl>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

struct TestChannel {
    QString units;
    int digits = 2;
};

// The application's one dashboard controller, reduced to the widget update
// that the live graph widget calls.
class LiveGraphTestDashboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString transferError READ transferError NOTIFY transferErrorChanged)

public:
    // Keeps the pointer, not a copy: channels the test adds later count as known, and the map must
    // outlive this object.
    explicit LiveGraphTestDashboard(const QMap<QString, TestChannel> *channels) : m_channels(channels) {}

    QString transferError() const { return m_transferError; }
    QVariantMap widget(const QString &id) const { return m_widgets.value(id); }
    void setWidget(const QVariantMap &record) { m_widgets.insert(record.value(QStringLiteral("id")).toString(), record); }
    int saves = 0;

    Q_INVOKABLE bool applyWidgetProperties(const QString &id, const QVariantMap &properties)
    {
        // The old error goes first, so an unknown id returns false with an empty error text.
        setTransferError(QString());
        if (!m_widgets.contains(id))
            return false;
        // Changes go into a copy, so a refusal further down leaves the stored record as it was.
        QVariantMap record = m_widgets.value(id);
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            if (it.key() != QLatin1String("id") && it.key() != QLatin1String("widgetType")
                && it.key() != QLatin1String("usePercentagePosition"))
                record.insert(it.key(), it.value());
        }
        // The merged record is checked, not just the sent keys, so an update of graphWindowSeconds
        // alone also needs valid stored channels.
        if (record.value(QStringLiteral("widgetType")).toInt() == 13) {
            QStringList names;
            for (const QVariant &name : record.value(QStringLiteral("graphChannels")).toList()) {
                // Drops empty and repeated names and keeps first-seen order: RPM, empty, RPM, MAP
                // becomes RPM, MAP.
                if (!name.toString().isEmpty() && !names.contains(name.toString()))
                    names << name.toString();
            }
            // Counts what is left after that, so five entries with one repeat pass as four names.
            if (names.isEmpty() || names.size() > 4)
                return refuse(QStringLiteral("Choose between one and four graph channels."));
            for (const QString &name : names) {
                if (!m_channels->contains(name))
                    return refuse(QStringLiteral("Unknown graph channel: ") + name);
            }
            const double seconds = record.value(QStringLiteral("graphWindowSeconds"), 30).toDouble();
            // 7.5 fails as its floor is 7, NaN fails as it equals nothing, and text that is no
            // number reads as 0 and falls below 5. A missing key counts as 30.
            if (seconds != std::floor(seconds) || seconds < 5 || seconds > 120)
                return refuse(QStringLiteral("Graph history must be a whole number between 5 and 120 seconds."));
            record.insert(QStringLiteral("graphChannels"), names);
        }
        m_widgets.insert(id, record);
        ++saves;
        emit widgetsChanged();
        return true;
    }

signals:
    void transferErrorChanged();
    void widgetsChanged();

private:
    bool refuse(const QString &text)
    {
        setTransferError(text);
        return false;
    }
    void setTransferError(const QString &text)
    {
        // An unchanged text sends no signal. The same refusal twice in a row still signals,
        // because applyWidgetProperties() clears the text in between.
        if (text == m_transferError)
            return;
        m_transferError = text;
        emit transferErrorChanged();
    }

    const QMap<QString, TestChannel> *m_channels;
    QMap<QString, QVariantMap> m_widgets;
    QString m_transferError;
};

class LiveGraphTestApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DatalogController *datalog READ datalog CONSTANT)
    Q_PROPERTY(LiveGraphTestDashboard *dashboard READ dashboard CONSTANT)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(bool workOffline READ workOffline NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionChanged)
    Q_PROPERTY(int displayRevision READ displayRevision NOTIFY displayValuesChanged)

public:
    // RPM, MAP and AFR, as a definition with gauges would describe them.
    LiveGraphTestApp()
    {
        channels.insert(QStringLiteral("RPM"), {QStringLiteral("rpm"), 0});
        channels.insert(QStringLiteral("MAP"), {QStringLiteral("kPa"), 1});
        channels.insert(QStringLiteral("AFR"), {QStringLiteral("{afrUnits}"), 2});
    }

    DatalogController *datalog() { return &m_datalog; }
    LiveGraphTestDashboard *dashboard() { return &m_dashboard; }
    bool hasProject() const { return true; }
    bool workOffline() const { return m_offline; }
    QString connectionStatus() const { return m_status; }
    int displayRevision() const { return m_displayRevision; }

    // A call without the second argument also ends offline mode.
    void setConnection(const QString &status, bool offline = false)
    {
        m_status = status;
        m_offline = offline;
        emit connectionChanged();
    }
    // New live values, announced as the session announces them.
    void publish(const QVariantMap &values)
    {
        // Merges into the earlier values: names not sent keep theirs. The signal follows once all
        // are stored.
        for (auto it = values.begin(); it != values.end(); ++it)
            m_values.insert(it.key(), it.value().toDouble());
        emit liveDataChanged();
    }

    Q_INVOKABLE double liveValue(const QString &name) const { return m_values.value(name, 0); }
    Q_INVOKABLE QVariantList liveValues(const QStringList &names) const
    {
        QVariantList values;
        // One entry per name keeps positions aligned: RPM at 3200, an empty name and an
        // unpublished MAP give 3200, null, 0.
        for (const QString &name : names)
            values << (name.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(liveValue(name)));
        return values;
    }
    Q_INVOKABLE QVariantList liveGraphLines(const QStringList &names) const
    {
        QVariantList lines;
        // Cuts to four before blanks are skipped, so a blank among the first four uses up a place:
        // empty, RPM, MAP, AFR, X gives three lines.
        for (const QString &name : names.mid(0, 4)) {
            if (name.isEmpty())
                continue;
            const bool known = channels.contains(name);
            // An unknown name still gets a line, marked unavailable, with empty units and two
            // digits.
            lines << QVariantMap{{QStringLiteral("channel"), name},
                                 {QStringLiteral("available"), known},
                                 {QStringLiteral("units"), channels.value(name).units},
                                 {QStringLiteral("digits"), known ? channels.value(name).digits : 2},
                                 {QStringLiteral("min"), 0},
                                 {QStringLiteral("max"), 100},
                                 {QStringLiteral("autoMin"), true},
                                 {QStringLiteral("autoMax"), true}};
        }
        return lines;
    }
    Q_INVOKABLE QStringList outputChannelNames() const { return channels.keys(); }
    // The channel rows of the list sources, by title as the application
    // sorts them, with a table row the channel boxes pass over.
    Q_INVOKABLE QVariantList widgetListSources(bool) const
    {
        const auto row = [](const char *kind, const char *name, const char *title) {
            return QVariantMap{{QStringLiteral("kind"), QLatin1String(kind)},
                               {QStringLiteral("channelName"), QLatin1String(name)},
                               {QStringLiteral("displayName"), QLatin1String(title)}};
        };
        // Fixed rows, independent of the channels map. The table row shares the name RPM with a
        // channel row, so the name alone does not tell them apart.
        return {row("Channel", "AFR", "Air/Fuel Ratio"), row("Channel", "RPM", "Engine Speed"),
                row("Table", "RPM", "Fuel Table"), row("Channel", "MAP", "Manifold Pressure")};
    }
    // What the recording dialog asks of the application when it opens.
    Q_INVOKABLE QString defaultDatalogPath() const { return QDir::temp().filePath(QStringLiteral("live-graph.mlg")); }
    Q_INVOKABLE QString localFilePath(const QString &pathOrUrl) const
    {
        // A file URL is turned into a local path; a plain path has no file scheme and comes back
        // as it is.
        const QUrl url(pathOrUrl);
        return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    }
    // Expands "{afrUnits}" only; counts every call, so a test sees which
    // texts were sent for expansion.
    Q_INVOKABLE QString displayText(const QString &source, int)
    {
        // Logged before the replacement, so the list holds the raw text, placeholder included.
        expanded << source;
        QString text = source;
        return text.replace(QStringLiteral("{afrUnits}"), QStringLiteral("λ"));
    }

    // Declared before m_dashboard, which holds its address, so it is destroyed after it.
    QMap<QString, TestChannel> channels;
    QStringList expanded;

signals:
    void projectChanged();
    void connectionChanged();
    void liveDataChanged();
    void displayValuesChanged();

private:
    DatalogController m_datalog;
    LiveGraphTestDashboard m_dashboard{&channels};
    QMap<QString, double> m_values;
    QString m_status = QStringLiteral("Disconnected");
    bool m_offline = false;
    int m_displayRevision = 0;
};
