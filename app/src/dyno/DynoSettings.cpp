// The dyno's settings: 34 keys in US units, the display conversion of the
// metric switch, the checks of every change, and their storage in the open
// project under "DynoSettings".

#include "dyno/DynoController.h"

#include "project/ProjectManager.h"
#include "dyno/DynoFormulas.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// A numeric setting the user can edit. The value is stored in the US unit, and the metric display
// is value * factor + offset. Zero decimals also means that setSetting() rounds the stored value
// to a whole number.
struct FieldRow {
    const char *key;
    const char *label;
    const char *usUnit;
    const char *metricUnit;
    double factor;
    double offset;
    int decimals;
};

// The order here is the order fields() returns. A key must also be in defaultSettings(), or
// setSetting() refuses it. The temperature is the one row with an offset: 77 °F gives 77 * 5/9 -
// 160/9 = 25 °C.
const FieldRow kFields[] = {
    {"weightLb", "Car weight", "lb", "kg", 0.45359237, 0, 0},
    {"occupantLb", "Driver and cargo", "lb", "kg", 0.45359237, 0, 0},
    {"tireDiameterIn", "Tire diameter", "in", "cm", 2.54, 0, 2},
    {"finalDrive", "Final drive", "", "", 1, 0, 3},
    {"gear1", "1st gear", "", "", 1, 0, 3},
    {"gear2", "2nd gear", "", "", 1, 0, 3},
    {"gear3", "3rd gear", "", "", 1, 0, 3},
    {"gear4", "4th gear", "", "", 1, 0, 3},
    {"gear5", "5th gear", "", "", 1, 0, 3},
    {"gear6", "6th gear", "", "", 1, 0, 3},
    {"dragCoefficient", "Drag coefficient", "", "", 1, 0, 3},
    {"frontalAreaSqFt", "Frontal area", "sq ft", "m²", 0.09290304, 0, 2},
    {"baroInHg", "Barometer", "inHg", "kPa", 3.38638866, 0, 2},
    {"airTempF", "Air temperature", "°F", "°C", 5.0 / 9.0, -160.0 / 9.0, 1},
    {"dynoFactor", "Dyno factor", "", "", 1, 0, 3},
    {"drivetrainLossPct", "Drivetrain loss", "%", "%", 1, 0, 1},
    {"startRpm", "Pull starts at", "rpm", "rpm", 1, 0, 0},
    {"rpmStep", "RPM step", "rpm", "rpm", 1, 0, 0},
    {"minThrottle", "Minimum throttle", "%", "%", 1, 0, 0},
    {"minPoints", "Minimum points", "", "", 1, 0, 0},
    {"maxRateHz", "Thin logs above", "Hz", "Hz", 1, 0, 0},
    {"smoothing", "Smoothing passes", "", "", 1, 0, 0},
};

struct DynoType {
    const char *name;
    double factor;
};

// A factor of 0 marks the entry without a fixed value: choosing it leaves the present dynoFactor
// alone.
const DynoType kDynoTypes[] = {{"None", 1.0}, {"Dynojet", 1.09}, {"Mustang", 0.95}, {"Custom", 0}};

// Null for a key that is not an editable number, which is how setSetting() and the display
// conversions tell the kinds apart.
const FieldRow *fieldRow(const QString &key)
{
    for (const FieldRow &row : kFields) {
        if (key == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

// Checks the stored US value, so metric input has to be converted first. The caller has already
// refused numbers that are not finite.
bool inRange(const QString &key, double v)
{
    static const QStringList positive{"weightLb", "tireDiameterIn", "finalDrive", "rpmStep", "baroInHg", "dynoFactor"};
    if (positive.contains(key))
        return v > 0;
    if (key == QLatin1String("drivetrainLossPct"))
        return v >= 0 && v <= 50;
    if (key == QLatin1String("minThrottle"))
        return v >= 0 && v <= 100;
    if (key == QLatin1String("minPoints"))
        return v >= 2 && v <= 500;
    if (key == QLatin1String("smoothing"))
        return v >= 0 && v <= 5;
    // Temperatures below zero are valid, unlike the other fields.
    if (key == QLatin1String("airTempF"))
        return true;
    return v >= 0; // the gear ratios, occupant, drag, area, start rpm, rate
}

// A stored number as a whole number: 0 unless it is one that an int holds.
qint32 wholeNumber(double value)
{
    // The negated test also catches not-a-number, which fails both comparisons. It has to come
    // before the cast, as converting a double outside the int range is undefined. 3.0 gives 3,
    // while 3.5 gives 0.
    if (!(value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        || std::trunc(value) != value)
        return 0;
    return qint32(value);
}

} // namespace

// Also serves as the list of known settings: setSetting() refuses other keys, and loadSettings()
// takes a stored value only if its key is here and its JSON type agrees. The type of a default
// thus fixes the type of the setting.
QJsonObject DynoController::defaultSettings()
{
    return QJsonObject{
        {"weightLb", 3000},       {"occupantLb", 180},      {"tireDiameterIn", 26},    {"finalDrive", 3.73},
        {"gear1", 3.5},           {"gear2", 2.1},           {"gear3", 1.4},            {"gear4", 1},
        {"gear5", 0.8},           {"gear6", 0},             {"dragCoefficient", 0.32}, {"frontalAreaSqFt", 22},
        {"gear", 3},              {"startRpm", 2450},       {"rpmStep", 40},           {"minThrottle", 80},
        {"minPoints", 10},        {"maxRateHz", 18},        {"smoothing", 5},          {"includeDrag", true},
        {"sae", true},            {"baroInHg", 29.92},      {"airTempF", 77},          {"dynoType", "None"},
        {"dynoFactor", 1},        {"drivetrainLossPct", 0}, {"metric", false},         {"rpmChannel", ""},
        {"throttleChannel", ""},  {"speedChannel", ""},     {"graphChannelA", ""},     {"graphChannelB", ""},
        {"liveCapture", true},    {"freeScale", false},
    };
}

bool DynoController::isMetric() const
{
    return m_settings.value(QStringLiteral("metric")).toBool(false);
}

// Gives 0 for a key that is missing or holds no number, so callers need no check of their own.
double DynoController::settingNumber(const QString &key) const
{
    const QJsonValue value = m_settings.value(key);
    return value.isDouble() ? value.toDouble() : 0.0;
}

double DynoController::toDisplay(const QString &key, double x) const
{
    const FieldRow *row = fieldRow(key);
    return isMetric() && row ? x * row->factor + row->offset : x;
}

// The inverse of toDisplay(): 25 °C becomes (25 + 160/9) / (5/9) = 77 °F. Keys without a row, and
// US display, pass unchanged.
double DynoController::fromDisplay(const QString &key, double x) const
{
    const FieldRow *row = fieldRow(key);
    return isMetric() && row ? (x - row->offset) / row->factor : x;
}

QVariantList DynoController::fields() const
{
    const bool metric = isMetric();
    QVariantList list;
    for (const FieldRow &row : kFields)
        list.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(row.key)},
                                {QStringLiteral("label"), QString::fromUtf8(row.label)},
                                {QStringLiteral("unit"), QString::fromUtf8(metric ? row.metricUnit : row.usUnit)},
                                {QStringLiteral("decimals"), row.decimals}});
    return list;
}

QVariantMap DynoController::settings() const
{
    // Starts from the stored values, then overwrites the numbers that have a row with their
    // display values. Switches, names and the gear stay as stored.
    QVariantMap map = m_settings.toVariantMap();
    for (const FieldRow &row : kFields) {
        const QString key = QString::fromLatin1(row.key);
        if (m_settings.value(key).isDouble())
            map.insert(key, toDisplay(key, settingNumber(key)));
    }
    return map;
}

QStringList DynoController::dynoTypes() const
{
    QStringList names;
    for (const DynoType &type : kDynoTypes)
        names.append(QString::fromLatin1(type.name));
    return names;
}

QString DynoController::powerUnit() const
{
    return isMetric() ? QStringLiteral("kW") : QStringLiteral("hp");
}

QString DynoController::torqueUnit() const
{
    return isMetric() ? QStringLiteral("Nm") : QStringLiteral("lb-ft");
}

// Lists the corrections in force. With SAE off, Dynojet chosen and a loss of 15 it reads "Dynojet
// 1.09, crank, 15.0% loss".
QString DynoController::correctionText() const
{
    QStringList parts;
    if (m_settings.value(QStringLiteral("sae")).toBool())
        parts.append(QStringLiteral("SAE %1").arg(
            vl::dyno::saeCorrection(settingNumber(QStringLiteral("baroInHg")), settingNumber(QStringLiteral("airTempF"))),
            0, 'f', 3));
    const QString type = m_settings.value(QStringLiteral("dynoType")).toString();
    if (type != QLatin1String("None"))
        parts.append(QStringLiteral("%1 %2")
                         .arg(type == QLatin1String("Custom") ? QStringLiteral("Dyno factor") : type)
                         .arg(settingNumber(QStringLiteral("dynoFactor")), 0, 'f', 2));
    const double loss = settingNumber(QStringLiteral("drivetrainLossPct"));
    if (loss > 0)
        parts.append(QStringLiteral("crank, %1% loss").arg(loss, 0, 'f', 1));
    return parts.isEmpty() ? QStringLiteral("Uncorrected, at the wheels") : parts.join(QStringLiteral(", "));
}

// Takes the value in display units. False means refused, true means accepted, even if nothing
// changed. The change is made on a copy, so a refusal leaves the settings untouched. Refused
// numeric fields also set a status text, while a wrong gear or dyno type is refused without one.
bool DynoController::setSetting(const QString &key, const QVariant &value)
{
    if (!m_settings.contains(key))
        return false;
    QJsonObject copy = m_settings;
    if (const FieldRow *row = fieldRow(key)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        auto refuse = [&] {
            // Shows the value as entered, in the unit the user sees, not the converted one.
            setStatus(QStringLiteral("%1: %2 is out of range").arg(QString::fromUtf8(row->label), value.toString()));
            return false;
        };
        if (!ok || !std::isfinite(number))
            return refuse();
        double v = fromDisplay(key, number);
        if (!inRange(key, v))
            return refuse();
        // Rounds the US value after conversion: 1400 kg is 3086.47 lb and is stored as 3086, which
        // shows as 1400 kg again.
        if (row->decimals == 0)
            v = std::round(v);
        copy.insert(key, v);
        // Factor and type are kept in step from both sides. Entering 1.09 selects Dynojet, 1
        // selects None and 1.1 selects Custom. The small tolerance absorbs floating-point error.
        if (key == QLatin1String("dynoFactor")) {
            QString name = QStringLiteral("Custom");
            for (const DynoType &type : kDynoTypes) {
                if (type.factor > 0 && std::abs(type.factor - v) < 1e-9)
                    name = QString::fromLatin1(type.name);
            }
            copy.insert(QStringLiteral("dynoType"), name);
        }
    } else if (key == QLatin1String("gear")) {
        bool ok = false;
        const int gear = value.toInt(&ok);
        // Six ratios exist, and 0 is accepted besides them.
        if (!ok || gear < 0 || gear > 6)
            return false;
        copy.insert(key, gear);
    } else if (key == QLatin1String("dynoType")) {
        const QString name = value.toString();
        bool matched = false;
        for (const DynoType &type : kDynoTypes) {
            if (name == QLatin1String(type.name)) {
                // A named type brings its factor along. The name must match exactly, including
                // case.
                matched = true;
                if (type.factor > 0)
                    copy.insert(QStringLiteral("dynoFactor"), type.factor);
            }
        }
        if (!matched)
            return false;
        copy.insert(key, name);
    } else if (m_settings.value(key).isBool()) {
        // The type of the present value decides: a switch stays a switch, and what is left is
        // text, such as channel names.
        copy.insert(key, value.toBool());
    } else {
        copy.insert(key, value.toString().trimmed());
    }
    // An unchanged value ends here, without a signal, a save or a recompute.
    if (copy == m_settings)
        return true;
    m_settings = copy;
    // Before the signals, so that no listener meets live state derived from the old settings.
    settingsReplaced();
    saveSettings();
    emit settingsChanged();
    // The work done depends on what the setting affects. Live capture touches no stored run, and
    // the default is a full new search for runs.
    if (key == QLatin1String("liveCapture")) {
        refreshLiveState();
        emit stateChanged();
    } else if (key == QLatin1String("metric") || key.startsWith(QLatin1String("graphChannel"))) {
        // Units and channel values are baked into the point maps, but the runs themselves stay
        // valid. The maps must be dropped first, since publishRuns() rebuilds only what is absent.
        dropAllPointMaps();
        publishRuns(RunsChange::Maps);
    } else if (key == QLatin1String("freeScale")) {
        publishRuns(RunsChange::Flags);
    } else {
        recomputeRuns();
    }
    return true;
}

void DynoController::resetSettings()
{
    // The unit choice survives a reset.
    const bool metric = isMetric();
    m_settings = defaultSettings();
    m_settings.insert(QStringLiteral("metric"), metric);
    settingsReplaced();
    saveSettings();
    emit settingsChanged();
    recomputeRuns();
}

// Clears what was worked out from the settings for live use. Has to follow each replacement of
// m_settings.
void DynoController::settingsReplaced()
{
    m_liveChannels.reset();
    m_livePastStart.reset();
}

void DynoController::loadSettings()
{
    // Starting from the defaults means that settings absent from the store, as in an older
    // project, still get a value.
    m_settings = defaultSettings();
    settingsReplaced();
    if (!m_project)
        return;
    const QString text = m_project->setting(QStringLiteral("DynoSettings"));
    // Text that is not valid JSON gives an empty object, so the defaults remain.
    const QJsonObject stored = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // A type mismatch, such as text in place of a number, keeps the default, and unknown keys
        // are dropped.
        if (m_settings.contains(it.key()) && m_settings.value(it.key()).type() == it.value().type())
            m_settings.insert(it.key(), it.value());
    }
}

QString DynoController::projectSettingsPath() const
{
    return m_project ? m_project->projectPath : QString();
}

void DynoController::saveSettings()
{
    // The path noted by loadProject() must still be that of the open project. Otherwise the
    // settings of one project could be written into another opened since.
    if (!m_project || m_projectPath.isEmpty() || m_projectPath != projectSettingsPath())
        return;
    try {
        m_project->setSetting(
            QStringLiteral("DynoSettings"),
            QString::fromUtf8(QJsonDocument(m_settings).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &error) {
        // A failed save is reported, and the settings stay in force in memory.
        setStatus(QStringLiteral("Cannot save dyno settings: ") + QString::fromUtf8(error.what()));
    }
}

// Gathers the input for the run search, in US units whatever the display shows. The dyno type is
// not passed on: its effect is in dynoFactor, which setSetting() keeps in step.
vl::dyno::VehicleParameters DynoController::vehicleParameters() const
{
    vl::dyno::VehicleParameters p;
    auto number = [this](const char *key) { return settingNumber(QString::fromLatin1(key)); };
    p.weightLb = number("weightLb");
    p.occupantLb = number("occupantLb");
    p.tireDiameterIn = number("tireDiameterIn");
    p.finalDrive = number("finalDrive");
    p.dragCoefficient = number("dragCoefficient");
    p.frontalAreaSqFt = number("frontalAreaSqFt");
    p.startRpm = number("startRpm");
    p.rpmStep = number("rpmStep");
    p.minThrottle = number("minThrottle");
    p.maxRateHz = number("maxRateHz");
    p.baroInHg = number("baroInHg");
    p.airTempF = number("airTempF");
    p.dynoFactor = number("dynoFactor");
    p.drivetrainLossPct = number("drivetrainLossPct");
    // The order matters: first gear is at index 0.
    p.gearRatios = {number("gear1"), number("gear2"), number("gear3"),
                    number("gear4"), number("gear5"), number("gear6")};
    // JSON numbers are doubles, so a stored fraction such as 2.5 becomes 0 here instead of being
    // cut to 2.
    p.gear = wholeNumber(number("gear"));
    p.minPoints = wholeNumber(number("minPoints"));
    // A hand-edited store must not make the smoothing passes run for ever.
    p.smoothing = std::clamp(wholeNumber(number("smoothing")), 0, 5);
    p.includeDrag = m_settings.value(QStringLiteral("includeDrag")).toBool();
    p.sae = m_settings.value(QStringLiteral("sae")).toBool();
    return p;
}
