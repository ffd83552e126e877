#pragma once

// Colour theme and size metrics of every view ("Theme" in the views). The
// theme and the UI scale live in the application settings; the accent
// colour override lives in ui-theme.json in the data directory. Every
// change reaches the views through property notifications. GUI thread only.

#include "base/SettingsFile.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace vl::project {
class AppSettingsService;
}

class ThemeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString themeName READ themeName WRITE setThemeName NOTIFY themeChanged)
    Q_PROPERTY(QStringList availableThemes READ availableThemes CONSTANT)
    Q_PROPERTY(QString accentOverride READ accentOverride WRITE setAccentOverride NOTIFY themeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(QColor appBackground READ appBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor panelBackground READ panelBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor cardBackground READ cardBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceBackground READ surfaceBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor comboBackground READ comboBackground NOTIFY themeChanged)
    Q_PROPERTY(QColor border READ border NOTIFY themeChanged)
    Q_PROPERTY(QColor borderLight READ borderLight NOTIFY themeChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY themeChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY themeChanged)
    Q_PROPERTY(QColor textOnAccent READ textOnAccent NOTIFY themeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY themeChanged)
    Q_PROPERTY(QColor accentAlt READ accentAlt NOTIFY themeChanged)
    Q_PROPERTY(QColor accentCyan READ accentCyan NOTIFY themeChanged)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(double disabledOpacity READ disabledOpacity CONSTANT)
    Q_PROPERTY(double uiScale READ uiScale WRITE setUiScale NOTIFY metricsChanged)
    Q_PROPERTY(int padXs READ padXs NOTIFY metricsChanged)
    Q_PROPERTY(int padS READ padS NOTIFY metricsChanged)
    Q_PROPERTY(int pad READ pad NOTIFY metricsChanged)
    Q_PROPERTY(int padL READ padL NOTIFY metricsChanged)
    Q_PROPERTY(int padXl READ padXl NOTIFY metricsChanged)
    Q_PROPERTY(int fontSmall READ fontSmall NOTIFY metricsChanged)
    Q_PROPERTY(int fontBase READ fontBase NOTIFY metricsChanged)
    Q_PROPERTY(int fontLarge READ fontLarge NOTIFY metricsChanged)
    Q_PROPERTY(int fontTitle READ fontTitle NOTIFY metricsChanged)
    Q_PROPERTY(int controlHeight READ controlHeight NOTIFY metricsChanged)
    Q_PROPERTY(int radius READ radius NOTIFY metricsChanged)

public:
    ThemeController(vl::project::AppSettingsService *settings, const QString &dataDir, QObject *parent = nullptr);

    QString themeName() const { return m_themeName; }
    QStringList availableThemes() const;
    // The theme's name as the views show it: "Dark · Amber" for
    // "DarkOrange", the name itself otherwise.
    Q_INVOKABLE QString themeTitle(const QString &name) const;
    QString accentOverride() const { return m_accentOverride; }
    // For the user, when the theme settings file did not read and was kept
    // aside at construction: which file, why and where. Empty otherwise.
    const QString &setAsideNote() const { return m_setAsideNote; }
    // Who tells the user when the settings file could not be saved, and
    // who when it was saved without keeping all it carried (SettingsFile.h).
    void setSaveTeller(std::function<void(const QString &)> tell, std::function<void(const QString &)> tellNotKept = {})
    {
        m_file.setTeller(std::move(tell), std::move(tellNotKept));
    }
    bool isDark() const { return m_themeName != QLatin1String("Light"); }

    QColor appBackground() const { return m_palette[AppBackground]; }
    QColor panelBackground() const { return m_palette[PanelBackground]; }
    QColor cardBackground() const { return m_palette[CardBackground]; }
    QColor surfaceBackground() const { return m_palette[SurfaceBackground]; }
    QColor comboBackground() const { return m_palette[ComboBackground]; }
    QColor border() const { return m_palette[Border]; }
    QColor borderLight() const { return m_palette[BorderLight]; }
    QColor textPrimary() const { return m_palette[TextPrimary]; }
    QColor textSecondary() const { return m_palette[TextSecondary]; }
    QColor textMuted() const { return m_palette[TextMuted]; }
    // Outline of check boxes, text fields and combo boxes: it stands out
    // from the card behind the control at 3:1 at least.
    QColor controlBorder() const { return m_palette[ControlBorder]; }
    QColor textOnAccent() const { return m_palette[TextOnAccent]; }
    QColor accent() const;
    QColor accentAlt() const { return m_palette[AccentAlt]; }
    QColor accentCyan() const { return m_palette[AccentCyan]; }
    QColor success() const { return QColor(QStringLiteral("#4CAF50")); }
    QColor error() const { return QColor(QStringLiteral("#F44336")); }
    QColor warning() const { return QColor(QStringLiteral("#FF9800")); }
    // Opacity of a disabled row or panel body: dimmed enough to read as
    // off, while its muted text keeps 3:1 against its field.
    double disabledOpacity() const { return 0.75; }

    double uiScale() const { return m_uiScale; }
    int padXs() const { return scaled(2); }
    int padS() const { return scaled(4); }
    int pad() const { return scaled(6); }
    int padL() const { return scaled(10); }
    int padXl() const { return scaled(14); }
    int fontSmall() const { return scaled(11); }
    int fontBase() const { return scaled(12); }
    int fontLarge() const { return scaled(14); }
    int fontTitle() const { return scaled(18); }
    int controlHeight() const { return scaled(26); }
    int radius() const { return 3; }

    void setThemeName(const QString &name);
    void setAccentOverride(const QString &value);
    void setUiScale(double value);

signals:
    void themeChanged();
    void metricsChanged();

private:
    enum PaletteColour {
        AppBackground,
        PanelBackground,
        CardBackground,
        SurfaceBackground,
        ComboBackground,
        Border,
        BorderLight,
        TextPrimary,
        TextSecondary,
        TextMuted,
        ControlBorder,
        TextOnAccent,
        Accent,
        AccentAlt,
        AccentCyan,
        PaletteSize
    };

    int scaled(int base) const;
    void applyPalette(const QString &name);
    void loadAccentOverride();
    void writeAccentOverride() const;

    vl::project::AppSettingsService *m_settings;
    QString m_dataDir;
    mutable vl::SettingsFile m_file; // ui-theme.json in the data folder
    QString m_themeName = QStringLiteral("Dark");
    QString m_accentOverride;
    QString m_setAsideNote;
    double m_uiScale = 1.0;
    std::array<QColor, PaletteSize> m_palette;
};
