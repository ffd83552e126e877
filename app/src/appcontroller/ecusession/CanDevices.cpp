// CAN devices behind the ECU: the devices known to the project, the bus
// scan, attaching a device definition to a CAN id, the raw channels of a
// device and writing a channel choice into the tune.

#include "appcontroller/AppController.h"

#include "session/CommsController.h"
#include "viewdata/CheckedFieldEdits.h"
#include "viewdata/LogChannels.h"

#include "base/FileIo.h"
#include "ini/IniParser.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {

const QString kDevicesKey = QStringLiteral("canDeviceDefinitions");
constexpr int kFirstDeviceId = 1;
constexpr int kLastDeviceId = 14;
// A device definition is a text file; anything larger is not one.
constexpr qint64 kMaxDeviceDefinitionBytes = 16LL * 1024 * 1024;

QString deviceFileName(int canId)
{
    return QStringLiteral("can-device-%1.ini").arg(canId);
}

QJsonObject recordedDevices(const vl::project::ProjectManager &project)
{
    return QJsonDocument::fromJson(project.setting(kDevicesKey).toUtf8()).object();
}

} // namespace

void AppController::clearCanDevices()
{
    m_canDeviceCache.clear();
    m_discoveredCanDevices.clear();
    m_canScanActive = false;
    emit canDevicesChanged();
}

const vl::ini::IniFile *AppController::canDeviceDefinition(int canId)
{
    if (canId == 0)
        return m_project.project ? m_project.definition.get() : nullptr;
    if (const auto cached = m_canDeviceCache.find(canId); cached != m_canDeviceCache.end())
        return cached->second.get();
    if (!m_project.project || canId < kFirstDeviceId || canId > kLastDeviceId)
        return nullptr;
    // Only the file this program writes counts; any other value, an
    // absolute path or one leading out of the project folder among them,
    // is taken as no device.
    const QString file = recordedDevices(m_project).value(QString::number(canId)).toString();
    if (file != deviceFileName(canId))
        return nullptr;
    const QString path = QFileInfo(m_project.projectPath).absoluteDir().filePath(file);
    try {
        const vl::FileReadResult read = vl::readFileLimited(path, kMaxDeviceDefinitionBytes);
        auto definition = std::make_shared<vl::ini::IniFile>(
            read.ok ? vl::ini::IniParser().parse(path, read.bytes) : vl::ini::IniFile{});
        m_canDeviceCache[canId] = definition;
        return definition.get();
    } catch (const std::exception &) {
        return nullptr;
    }
}

QVariantList AppController::canDevices(bool discovered)
{
    QVariantList list;
    if (!m_project.project)
        return list;
    list.append(QVariantMap{{QStringLiteral("id"), 0},
                            {QStringLiteral("label"), QStringLiteral("0  -  %1").arg(projectName())}});
    if (discovered) {
        for (const QVariant &device : std::as_const(m_discoveredCanDevices)) {
            if (device.toMap().value(QStringLiteral("id")).toInt() != 0)
                list.append(device);
        }
        return list;
    }
    for (int id = kFirstDeviceId; id <= kLastDeviceId; ++id) {
        if (const vl::ini::IniFile *definition = canDeviceDefinition(id))
            list.append(QVariantMap{{QStringLiteral("id"), id},
                                    {QStringLiteral("label"), QStringLiteral("%1  -  %2").arg(id).arg(definition->Signature)}});
    }
    return list;
}

void AppController::scanCanDevices()
{
    if (m_canScanActive || !m_comms || workOffline() || m_connectionStatus != QLatin1String("Connected"))
        return;
    m_canScanActive = true;
    emit canDevicesChanged();
    QMetaObject::invokeMethod(m_comms, &CommsController::requestCanScan, Qt::QueuedConnection);
}

void AppController::onCanScanFinished(const QVariantList &devices, quint64 generation)
{
    // A result from before the project changed, or one nobody asked for
    // since, belongs to no scan of the current project.
    if (!isCurrent(generation) || !m_canScanActive)
        return;
    m_discoveredCanDevices = devices;
    m_canScanActive = false;
    emit canDevicesChanged();
}

bool AppController::configureCanDevice(int canId, const QString &iniPath)
{
    if (!m_project.project || canId < kFirstDeviceId || canId > kLastDeviceId)
        return false;
    try {
        const QString source = localFilePath(iniPath);
        const vl::FileReadResult read = vl::readFileLimited(source, kMaxDeviceDefinitionBytes);
        if (!read.ok)
            return false;
        auto definition = std::make_shared<vl::ini::IniFile>(vl::ini::IniParser().parse(source, read.bytes));
        const QString target = QFileInfo(m_project.projectPath).absoluteDir().filePath(deviceFileName(canId));
        if (!vl::writeFileAtomically(target, read.bytes))
            return false;
        QJsonObject devices = recordedDevices(m_project);
        devices.insert(QString::number(canId), deviceFileName(canId));
        m_project.setSetting(kDevicesKey, QString::fromUtf8(QJsonDocument(devices).toJson(QJsonDocument::Compact)));
        m_canDeviceCache[canId] = std::move(definition);
    } catch (const std::exception &error) {
        setStatusMessage(QString::fromUtf8(error.what()));
        return false;
    }
    emit canDevicesChanged();
    return true;
}

QVariantList AppController::controllerChannels(int canId)
{
    QVariantList list;
    const vl::ini::IniFile *definition = canDeviceDefinition(canId);
    if (!definition)
        return list;
    for (const auto &[name, channel] : definition->OutputChannels) {
        const int size = vl::viewdata::logChannelBytes(channel);
        if (size == 0)
            continue;
        list.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("offset"), channel.Offset},
                                {QStringLiteral("size"), size},
                                {QStringLiteral("units"), channel.Units},
                                {QStringLiteral("digits"), channel.Digits}});
    }
    std::stable_sort(list.begin(), list.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("name")).toString().compare(
                   b.toMap().value(QStringLiteral("name")).toString(), Qt::CaseInsensitive)
               < 0;
    });
    return list;
}

bool AppController::selectDialogChannel(const QVariantMap &item, const QString &channel)
{
    const QString canIdConstant = item.value(QStringLiteral("canIdConstant")).toString();
    const double idValue = canIdConstant.isEmpty() || !m_project.project ? 0.0 : m_project.value(canIdConstant, 0);
    if (!std::isfinite(idValue) || std::abs(idValue) > kLastDeviceId + 1)
        return false;
    const vl::ini::IniFile *definition = canDeviceDefinition(int(idValue));
    if (!definition)
        return false;
    const vl::ini::IniField *field = definition->OutputChannels.find(channel);
    const int size = field ? vl::viewdata::logChannelBytes(*field) : 0;
    if (size == 0)
        return false;
    return applyFieldEditsOrReport({{double(field->Offset), 0, item.value(QStringLiteral("offsetConstant")).toString()},
                                    {double(size), 0, item.value(QStringLiteral("sizeConstant")).toString()}});
}
