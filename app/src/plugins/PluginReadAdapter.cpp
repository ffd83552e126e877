/*
 * Supplies the plug-ins' read host with the project's channel catalog, live samples and the
 * contents of open data logs. Project changes push a new catalog through refresh(), while a timer
 * drives tick(), which reports whether live data is wanted and forwards queued samples. Both empty
 * the same sample queue. Log reads run the other way: the host calls the two handlers set in the
 * constructor, and datalogRead() finds the log and passes the request to the method for its
 * operation. The host must outlive the adapter, whose destructor clears those handlers.
 */
#include "plugins/PluginReadAdapter.h"

#include "appcontroller/ControllerHost.h"
#include "comms/CommsClock.h"
#include "datalog/DatalogController.h"
#include "datalog/DatalogData.h"
#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"
#include "session/CommsController.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

// The text limits count UTF-16 units, as QString::left() does, not encoded bytes.
constexpr qsizetype kMaxIdLength = 256;
constexpr qsizetype kMaxUnitsLength = 64;
constexpr double kMaxRequestNumber = 4294967295.0;

// A request's "offset" or "count": a number cut toward zero and held to the
// unsigned 32-bit range as a double, so no conversion overflows.
quint32 requestNumber(const QJsonObject &request, const char *member)
{
    // A missing member or one that is not a number reads as 0.
    const double number = request.value(QLatin1String(member)).toDouble();
    if (!std::isfinite(number))
        return number > 0 ? quint32(kMaxRequestNumber) : 0;
    // For example 3.9 becomes 3, -5 becomes 0 and 1e12 becomes 4294967295. The clamp has to come
    // before the cast, as converting a double outside the target's range is undefined.
    return quint32(std::clamp(std::trunc(number), 0.0, kMaxRequestNumber));
}

// A field index written in canonical decimal: no sign, no leading zero, no
// blanks, below the count.
bool canonicalIndex(const QJsonValue &value, qsizetype count, int *index)
{
    // Only text is accepted: the JSON string "7" can pass, the JSON number 7 cannot.
    if (!value.isString())
        return false;
    const QString text = value.toString();
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    // Printing the number again and comparing catches spellings that toInt() accepts: "07" and
    // "+7" both parse to 7 but differ from "7". The bound lets callers use the index on the field
    // list directly.
    if (!ok || number < 0 || QString::number(number) != text || number >= count)
        return false;
    *index = number;
    return true;
}

// A capture time of the ECU session's clock on the monotonic clock that the
// read host measures sample ages with.
qint64 monotonicCaptureMs(qint64 sessionCaptureMs)
{
    // Zero is passed on as it is; converted, it would turn into a time as old as the session
    // clock's whole reading.
    if (sessionCaptureMs == 0)
        return 0;
    // The two clocks need not share a zero point, so only the age is carried over. A capture at
    // 4800 read at 5000 is 200 ms old and becomes 89800 when the monotonic clock shows 90000. An
    // age below zero is held at 0, so no sample is dated in the future.
    const qint64 age = qMax<qint64>(0, vl::comms::CommsClock::system().nowMs() - sessionCaptureMs);
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference() - age;
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

PluginReadAdapter::PluginReadAdapter(ControllerHost &app, vl::plugins::ReadHost &host) : m_app(app), m_host(host)
{
    // A context change refreshes unconditionally. An ordinary project change does so only when the
    // math channels differ, because a refresh also throws away waiting samples.
    m_app.onProjectContextChanged(this, [this] { refresh(); });
    m_app.onProjectChanged(this, [this] {
        if (mathChannelKey() != m_mathChannelKey)
            refresh();
    });
    m_app.onConnectionChanged(this, [this] { m_host.setLive(connected()); });
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_host.datalogCatalog = [this] { return datalogList(); };
    m_host.datalogHandler = [this](const QJsonObject &request) { return datalogRead(request); };
    m_timer.start(kTickMs);
    // The host gets its first catalog here, without waiting for a project change.
    refresh();
}

PluginReadAdapter::~PluginReadAdapter()
{
    // Both handlers capture this object, so a read after its destruction would otherwise call into
    // freed memory.
    m_host.datalogCatalog = {};
    m_host.datalogHandler = {};
}

bool PluginReadAdapter::wantsLiveData(int subscriptions, qint64 lastReadMs, qint64 nowMs)
{
    // A negative lastReadMs does not count as a read; without that test, -1 would look recent
    // while the clock is still low. The window is half open: demand ends once exactly
    // kReadDemandMs have passed.
    return subscriptions > 0 || (lastReadMs >= 0 && nowMs - lastReadMs < kReadDemandMs);
}

bool PluginReadAdapter::connected() const
{
    return m_app.connectionStatus() == QLatin1String("Connected");
}

QStringList PluginReadAdapter::mathChannelKey() const
{
    // Each channel adds three strings in project order, so a changed name, unit or expression, an
    // added or removed channel and a new order all alter the key. Without a project it is empty.
    QStringList key;
    if (const vl::project::Project *project = m_app.projectManager().project.get()) {
        for (const vl::project::MathChannel &channel : project->mathChannels)
            key << channel.name << channel.units << channel.expression;
    }
    return key;
}

void PluginReadAdapter::refresh()
{
    // Stored with every refresh, so that the next project change is compared with the channels
    // this catalog was built for.
    m_mathChannelKey = mathChannelKey();
    // Samples still waiting may belong to the previous project, so they are dropped before the new
    // catalog goes out.
    if (CommsController *comms = m_app.commsController())
        comms->sampleQueue().takeAll();

    vl::project::ProjectManager &project = m_app.projectManager();
    QJsonArray catalog;
    if (const vl::ini::IniFile *definition = project.definition.get()) {
        for (const auto &[name, channel] : definition->OutputChannels)
            catalog.append(vl::plugins::readItem(name.left(kMaxIdLength), project.resolveLabel(name).left(kMaxIdLength),
                                                 project.unitsOf(channel).left(kMaxUnitsLength), 0, 0, 0, 0));
    }
    // Without an open project the host receives an empty path, name and signature, which replace
    // those of the project before it. The signature also needs a loaded definition.
    const bool open = bool(project.project);
    const QString signature = open && project.definition ? project.definition->Signature : QString();
    m_host.setProject(open ? project.projectPath : QString(), open ? project.project->name : QString(), catalog,
                      signature);
    m_host.setLive(connected());
}

void PluginReadAdapter::tick()
{
    CommsController *comms = m_app.commsController();
    if (!comms)
        return;
    // Demand is reported even while disconnected, and each tick works it out afresh, so it lapses
    // by itself once plug-ins stop reading.
    comms->liveData().setDemand(
        vl::comms::LiveDataService::DemandPlugins,
        wantsLiveData(m_host.subscriptionCount(), m_host.lastChannelReadMs(), m_host.clockMs()));

    // The queue is emptied before the connection check. Samples left from a lost connection are
    // thus discarded and not delivered after the next one.
    std::vector<LiveSampleQueue::Sample> samples = comms->sampleQueue().takeAll();
    if (!connected())
        return;
    for (LiveSampleQueue::Sample &sample : samples)
        m_host.pushSnapshot({sample.sequence, sample.time, std::move(sample.values), monotonicCaptureMs(sample.steadyMs)});
}

QJsonArray PluginReadAdapter::datalogList() const
{
    QJsonArray items;
    // The record count goes in the argument that holds the sample value in datalogValues(). Only
    // the file name is passed on, without its folder.
    for (const std::shared_ptr<DatalogData> &log : m_app.datalog()->openLogs())
        items.append(vl::plugins::readItem(log->id, QFileInfo(log->path).fileName().left(kMaxIdLength), QString(), 0,
                                           0, double(log->times.size()), 0));
    return items;
}

QJsonObject PluginReadAdapter::datalogRead(const QJsonObject &request) const
{
    // The list's shared pointers keep the found log alive until the reply is built, even if a tab
    // change makes the program let go of it.
    const QList<std::shared_ptr<DatalogData>> logs = m_app.datalog()->openLogs();
    const QString id = request.value(QLatin1String("id")).toString();
    const auto found = std::find_if(logs.begin(), logs.end(), [&](const auto &log) { return log->id == id; });
    // Logs may be closed between two requests, so the id is looked up each time and an unknown one
    // is answered as stale.
    if (found == logs.end())
        return vl::plugins::readReply(VL_ERROR_STALE);
    const DatalogData &log = **found;
    const quint32 offset = requestNumber(request, "offset");
    const quint32 count = requestNumber(request, "count");
    const double op = request.value(QLatin1String("op")).toDouble();
    // Field listing comes before the record check because its offset counts fields: with 40 fields
    // and 10 records, offset 20 is valid here.
    if (op == 9)
        return datalogFields(log, offset, count);
    // An offset equal to the record count is let through and gives datalogValues() an empty page.
    if (offset > quint64(log.times.size()))
        return vl::plugins::readReply(VL_ERROR_ARGUMENT);
    if (op == 13)
        return datalogShow(log, int(found - logs.begin()), offset, count);
    return datalogValues(log, request, offset, count);
}

QJsonObject PluginReadAdapter::datalogFields(const DatalogData &log, quint32 offset, quint32 count) const
{
    QJsonObject reply = vl::plugins::readReply(VL_OK);
    QJsonArray items;
    // The sum is taken in 64 bits, since 4294967290 + 10 would wrap to 4 in 32. An offset past the
    // last field leaves the loop unentered and gives no items, though the total is still reported.
    const quint64 end = std::min<quint64>(quint64(offset) + count, quint64(log.fields.size()));
    for (quint64 i = offset; i < end; ++i) {
        const vl::mlg::MlgField &field = log.fields.at(qsizetype(i));
        // The id is the field's index in plain decimal, the spelling canonicalIndex() accepts when
        // values are requested.
        items.append(vl::plugins::readItem(QString::number(i), field.name.left(kMaxIdLength),
                                           field.units.left(kMaxUnitsLength), 0, 0, 0, 0));
    }
    reply[QStringLiteral("items")] = items;
    reply[QStringLiteral("total")] = double(log.fields.size());
    reply[QStringLiteral("offset")] = double(offset);
    return reply;
}

QJsonObject PluginReadAdapter::datalogShow(const DatalogData &log, int position, quint32 offset,
                                           quint32 count) const
{
    const quint64 records = quint64(log.times.size());
    DatalogController *datalog = m_app.datalog();
    // The caller has ensured offset <= records. Refusing equality also rules out an empty log, so
    // records - 1 below cannot wrap around.
    if (offset == records || datalog->busy())
        return vl::plugins::readReply(VL_ERROR_BUSY);
    // With 100 records, offset 0 and count 0 span records 0 to 99, offset 20 and count 5 span 20
    // to 24, and count 200 from 20 stops at 99.
    quint64 last = records - 1;
    if (count > 0)
        last = std::min<quint64>(quint64(offset) + count - 1, records - 1);
    else if (offset > 0)
        last = offset - 1;
    // Both times are read before the tab changes: selecting a tab may
    // replace the data the log's record belongs to.
    const double start = log.times.at(qsizetype(offset));
    const double end = log.times.at(qsizetype(last));
    // setRange() is not told which log it is for, so the log's tab has to be selected first.
    datalog->selectTab(position);
    datalog->setRange(start, end);
    QJsonObject reply = vl::plugins::readReply(VL_OK);
    reply[QStringLiteral("total")] = double(records);
    reply[QStringLiteral("offset")] = double(offset);
    return reply;
}

QJsonObject PluginReadAdapter::datalogValues(const DatalogData &log, const QJsonObject &request, quint32 offset,
                                             quint32 count) const
{
    const QJsonArray channels = request.value(QLatin1String("channels")).toArray();
    if (channels.isEmpty())
        return vl::plugins::readReply(VL_ERROR_ARGUMENT);
    // Every index is checked before the first row is built, so one bad channel fails the whole
    // request. A repeated index is kept and yields its item twice per record.
    std::vector<int> fields;
    for (const QJsonValue &channel : channels) {
        int index = 0;
        if (!canonicalIndex(channel, log.fields.size(), &index))
            return vl::plugins::readReply(VL_ERROR_NOT_FOUND);
        fields.push_back(index);
    }
    QJsonObject reply = vl::plugins::readReply(VL_OK);
    QJsonArray items;
    qint64 bytes = 0;
    const quint64 end = std::min<quint64>(quint64(offset) + count, quint64(log.times.size()));
    for (quint64 record = offset; record < end; ++record) {
        const qsizetype r = qsizetype(record);
        QJsonArray row;
        for (const int field : fields) {
            // A field's column may be absent or shorter than the time list; such a gap is read as
            // NaN and sent with the flag 0 instead of 1.
            const double value =
                field < log.values.size() && r < log.values.at(field).size() ? log.values.at(field).at(r) : qQNaN();
            row.append(vl::plugins::readItem(QString::number(field), QString(),
                                             log.fields.at(field).units.left(kMaxUnitsLength), record,
                                             std::isfinite(value) ? 1 : 0, value, log.times.at(r)));
        }
        // Rows are added whole or not at all, so a reader can continue from the items it got: 30
        // items for 3 channels are 10 records. Measuring each row as its own array counts two
        // brackets where the joined list needs one comma, so the sum does not fall below the size
        // of the items.
        const qint64 size = compact(row).size();
        if (bytes + size > kPageBytes)
            break;
        bytes += size;
        for (const QJsonValue &item : std::as_const(row))
            items.append(item);
    }
    reply[QStringLiteral("items")] = items;
    // This is the log's full record count, not the page's, so a reader can tell that a page was
    // cut short.
    reply[QStringLiteral("total")] = double(log.times.size());
    reply[QStringLiteral("offset")] = double(offset);
    return reply;
}
