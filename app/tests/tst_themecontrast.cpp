// Contrast of what the dialogs, tables and curves draw, computed from the
// theme's own colours by relative luminance: text and units 4.5:1 against
// the background they stand on, text of a disabled (dimmed) row 3:1, and
// the outlines of check boxes, text fields and combo boxes 3:1 against the
// card around them. A theme change that breaks one of them fails here.

#include "startup/ThemeController.h"

#include <QMetaProperty>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour seen where `top` is drawn at `opacity` over `under`.
QColor over(const QColor &top, const QColor &under, double opacity)
{
    const auto mix = [&](double t, double u) { return opacity * t + (1 - opacity) * u; };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

QColor role(const ThemeController &theme, const QString &name)
{
    const QMetaObject &meta = ThemeController::staticMetaObject;
    const int index = meta.indexOfProperty(name.toLatin1().constData());
    if (index < 0)
        qFatal("no theme colour %s", qPrintable(name));
    return meta.property(index).read(&theme).value<QColor>();
}

} // namespace

class ThemeContrastTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row: what is drawn (a theme colour), on what, the backdrop a
    // dimmed row is drawn over ("" when not dimmed), and the least ratio.
    void contrast_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("backdrop");
        QTest::addColumn<double>("least");
        struct Pair {
            const char *what;
            const char *foreground;
            const char *background;
            const char *backdrop;
            double least;
        };
        const Pair pairs[] = {
            {"heading", "textPrimary", "appBackground", "", 4.5},
            {"caption", "textSecondary", "cardBackground", "", 4.5},
            {"caption on a panel", "textSecondary", "panelBackground", "", 4.5},
            {"value in its box", "textPrimary", "surfaceBackground", "", 4.5},
            {"combo box text", "textPrimary", "comboBackground", "", 4.5},
            {"combo box arrow", "textSecondary", "comboBackground", "", 4.5},
            {"live value", "textPrimary", "cardBackground", "", 4.5},
            {"units", "textMuted", "cardBackground", "", 4.5},
            {"units on a panel", "textMuted", "panelBackground", "", 4.5},
            {"curve tick labels", "textMuted", "appBackground", "", 4.5},
            {"curve tick labels on a surface", "textMuted", "surfaceBackground", "", 4.5},
            {"disabled value in a dimmed row", "textMuted", "surfaceBackground", "appBackground", 3},
            {"disabled value in a dimmed row on a panel", "textMuted", "surfaceBackground", "panelBackground", 3},
            {"disabled caption in a dimmed row", "textMuted", "cardBackground", "appBackground", 3},
            {"caption in a dimmed row on a panel", "textSecondary", "cardBackground", "panelBackground", 3},
            {"control outline on a card", "controlBorder", "cardBackground", "", 3},
            {"control outline on a panel", "controlBorder", "panelBackground", "", 3},
            {"control outline on the page", "controlBorder", "appBackground", "", 3},
        };
        for (const char *theme : {"Dark", "Light", "DarkOrange"}) {
            for (const Pair &pair : pairs)
                QTest::addRow("%s: %s", theme, pair.what)
                    << QString::fromLatin1(theme) << QString::fromLatin1(pair.foreground)
                    << QString::fromLatin1(pair.background) << QString::fromLatin1(pair.backdrop) << pair.least;
        }
    }
    void contrast()
    {
        QFETCH(QString, theme);
        QFETCH(QString, foreground);
        QFETCH(QString, background);
        QFETCH(QString, backdrop);
        QFETCH(double, least);
        QTemporaryDir dir;
        ThemeController controller(nullptr, dir.path());
        controller.setThemeName(theme);
        QColor fg = role(controller, foreground);
        QColor bg = role(controller, background);
        if (!backdrop.isEmpty()) {
            const QColor under = role(controller, backdrop);
            fg = over(fg, under, controller.disabledOpacity());
            bg = over(bg, under, controller.disabledOpacity());
        }
        const double ratio = contrastRatio(fg, bg);
        QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                .arg(fg.name(), bg.name(), QString::number(ratio, 'f', 2))));
    }

    // The header of a titled panel: its text on both ends of its gradient,
    // the theme's accents darkened by the card's shade (1.3).
    void panelHeader_data()
    {
        QTest::addColumn<QString>("theme");
        for (const char *theme : {"Dark", "Light", "DarkOrange"})
            QTest::newRow(theme) << QString::fromLatin1(theme);
    }
    void panelHeader()
    {
        QFETCH(QString, theme);
        QTemporaryDir dir;
        ThemeController controller(nullptr, dir.path());
        controller.setThemeName(theme);
        for (const QColor &end : {controller.accent().darker(130), controller.accentAlt().darker(130)}) {
            const double ratio = contrastRatio(controller.textOnAccent(), end);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                  .arg(controller.textOnAccent().name(), end.name(),
                                                       QString::number(ratio, 'f', 2))));
        }
    }

    // The measure itself, on the pairs whose ratios are well known.
    void measure()
    {
        QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        QVERIFY(qAbs(contrastRatio(QColor("#767676"), Qt::white) - 4.54) < 0.01);
    }
};

QTEST_GUILESS_MAIN(ThemeContrastTest)
#include "tst_themecontrast.moc"
