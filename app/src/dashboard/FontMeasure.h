#pragma once

// The measures a widget's text takes of itself at a size: the singleton
// FontMeasure of Velmora.App 1.0. The font is the one a FontMetrics of the
// same family, weight (bold or not) and pixel size holds; a text asks as
// its size, its text or its width change instead of holding a FontMetrics
// of its own for each size it looks at (a page of a thousand readouts held
// four thousand of them, each with its bindings).

#include <QFontMetricsF>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <map>
#include <tuple>

class QFont;

class FontMeasure : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FontMeasure)
    QML_SINGLETON

public:
    using QObject::QObject;

    static QFont fontOf(const QString &family, bool bold, int pixelSize);

    // What FontMetrics.advanceWidth(text), .height and .lineSpacing give in
    // that font.
    Q_INVOKABLE qreal advance(const QString &family, bool bold, int pixelSize, const QString &text);
    Q_INVOKABLE qreal height(const QString &family, bool bold, int pixelSize);
    Q_INVOKABLE qreal lineSpacing(const QString &family, bool bold, int pixelSize);
    // Every word of the text (split at white space) is no wider than the
    // width in that font.
    Q_INVOKABLE bool wordsFit(const QString &family, bool bold, int pixelSize, const QString &text, qreal width);

private:
    // The metrics of a font, made once: the texts of a page ask of a few.
    const QFontMetricsF &metricsOf(const QString &family, bool bold, int pixelSize);

    using Key = std::tuple<QString, bool, int>;
    std::map<Key, QFontMetricsF> m_metrics;
    // The last asked, which most asks repeat.
    Key m_lastKey;
    const QFontMetricsF *m_last = nullptr;
};
