#include "startup/ThemeController.h"

#include "base/FileIo.h"
#include "base/UnreadableFile.h"
#include "project/AppSettings.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr qint64 kThemeFileLimit = 64 * 1024;

const QString kDark = QStringLiteral("Dark");
const QString kLight = QStringLiteral("Light");
const QString kDarkOrange = QStringLiteral("DarkOrange");

// Per colour: Dark, Light, DarkOrange.
constexpr const char *kPalettes[][3] = {
    {"#1E1E1E", "#F5F5F5", "#0D0D0D"}, // appBackground
    {"#252525", "#FFFFFF", "#141414"}, // panelBackground
    {"#2D2D2D", "#FAFAFA", "#1A1A1A"}, // cardBackground
    {"#333333", "#EEEEEE", "#222222"}, // surfaceBackground
    {"#3A3F4A", "#DDE7F8", "#2C1E14"}, // comboBackground
    {"#333333", "#DDDDDD", "#2A2A2A"}, // border
    {"#444444", "#CCCCCC", "#3A3A3A"}, // borderLight
    {"#FFFFFF", "#1A1A1A", "#F5F5F5"}, // textPrimary
    {"#AAAAAA", "#555555", "#B0B0B0"}, // textSecondary
    {"#A0A0A0", "#5E5E5E", "#999999"}, // textMuted
    {"#808080", "#7A7A7A", "#7A7A7A"}, // controlBorder
    {"#FFFFFF", "#FFFFFF", "#000000"}, // textOnAccent
    {"#3B82F6", "#3B82F6", "#FF6B00"}, // accent
    {"#A855F7", "#A855F7", "#FF9500"}, // accentAlt
    {"#22D3EE", "#22D3EE", "#FFAA33"}, // accentCyan
};

QString themeForIndex(int index)
{
    return index == 1 ? kLight : index == 2 ? kDarkOrange : kDark;
}

int indexForTheme(const QString &name)
{
    return name == kLight ? 1 : name == kDarkOrange ? 2 : 0;
}

double clampScale(double value)
{
    if (value > 2.0)
        value = 2.0;
    if (!(value > 0.5))
        value = 0.5;
    return value;
}

bool isAcceptedColour(const QString &name)
{
    return !name.isEmpty() && QColor::isValidColorName(name);
}

} // namespace

ThemeController::ThemeController(vl::project::AppSettingsService *settings, const QString &dataDir, QObject *parent)
    : QObject(parent), m_settings(settings), m_dataDir(dataDir),
      m_file(QDir(dataDir).filePath(QStringLiteral("ui-theme.json")), QStringLiteral("The theme settings"))
{
    if (m_settings) {
        m_themeName = themeForIndex(m_settings->settings.Theme);
        m_uiScale = clampScale(m_settings->settings.UiScale);
    }
    loadAccentOverride();
    applyPalette(m_themeName);
}

QStringList ThemeController::availableThemes() const
{
    return {kDark, kLight, kDarkOrange};
}

QString ThemeController::themeTitle(const QString &name) const
{
    return name == kDarkOrange ? QStringLiteral("Dark \u00b7 Amber") : name;
}

QColor ThemeController::accent() const
{
    if (isAcceptedColour(m_accentOverride))
        return QColor(m_accentOverride);
    return m_palette[Accent];
}

void ThemeController::setThemeName(const QString &name)
{
    const QString chosen = availableThemes().contains(name) ? name : kDark;
    if (chosen == m_themeName)
        return;
    m_themeName = chosen;
    applyPalette(chosen);
    if (m_settings) {
        m_settings->settings.Theme = indexForTheme(chosen);
        m_settings->save();
    }
    emit themeChanged();
}

void ThemeController::setAccentOverride(const QString &value)
{
    const QString chosen = isAcceptedColour(value) ? value : QString();
    if (chosen == m_accentOverride)
        return;
    m_accentOverride = chosen;
    writeAccentOverride();
    emit themeChanged();
}

void ThemeController::setUiScale(double value)
{
    const double clamped = clampScale(value);
    if (qFuzzyCompare(clamped, m_uiScale))
        return;
    m_uiScale = clamped;
    if (m_settings) {
        m_settings->settings.UiScale = clamped;
        m_settings->save();
    }
    emit metricsChanged();
}

int ThemeController::scaled(int base) const
{
    return int(std::lround(base * m_uiScale));
}

void ThemeController::applyPalette(const QString &name)
{
    const int column = indexForTheme(name);
    for (int i = 0; i < PaletteSize; ++i)
        m_palette[std::size_t(i)] = QColor(QLatin1String(kPalettes[i][column]));
}

void ThemeController::loadAccentOverride()
{
    // Written back whole by the next change: a file that does not read is kept aside.
    const QJsonObject object = vl::readJsonObjectOrSetAside(
        m_file.path(), kThemeFileLimit,
        QStringLiteral("The theme settings file"), QStringLiteral("the theme's own accent colour is used"),
        &m_setAsideNote, vl::JsonKinds({{"accentOverride", vl::JsonText}}));
    const QString value = object.value(QStringLiteral("accentOverride")).toString();
    if (isAcceptedColour(value))
        m_accentOverride = value;
}

void ThemeController::writeAccentOverride() const
{
    QDir().mkpath(m_dataDir);
    QJsonObject object;
    object.insert(QStringLiteral("accentOverride"), m_accentOverride);
    m_file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
}
