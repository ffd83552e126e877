#pragma once

// The widgets of a page of many, as the dashboard benchmarks build it: the
// n-th named "Widget n", each above the one before it, in ten by ten places
// of 192 x 108 on a canvas of 1920 x 1080, those past the hundredth stacked
// over the places again.

#include <QString>

namespace bench {

constexpr int kPlaceColumns = 10;
constexpr int kPlaceRows = 10;
constexpr int kPlaceWidth = 192;
constexpr int kPlaceHeight = 108;

// The n-th widget's id (`idPrefix` followed by n), title, place (for a
// widget of one place's size) and layer.
struct Stacked {
    QString id;
    QString title;
    int x = 0;
    int y = 0;
    int zIndex = 0;
};

inline Stacked stackedAt(int n, const QString &idPrefix)
{
    return {idPrefix + QString::number(n), QStringLiteral("Widget %1").arg(n), (n % kPlaceColumns) * kPlaceWidth,
            (n / kPlaceColumns % kPlaceRows) * kPlaceHeight, n};
}

} // namespace bench
