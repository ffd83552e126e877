#pragma once

// Steps of a seeded walk that a view must follow through: the window given
// a size drawn from a span, the text drawn from a list of sizes. Each step
// gives its words for the walk's record.

#include "QmlViewFixture.h"

#include <QList>
#include <QRandomGenerator>
#include <QSize>
#include <QString>

// A size of at least `least`, up to `spread` - 1 more each way.
inline QString resizeWindowAtRandom(QmlViewFixture &fixture, QRandomGenerator &random, QSize least, QSize spread)
{
    const QSize size(least.width() + int(random.bounded(spread.width())),
                     least.height() + int(random.bounded(spread.height())));
    fixture.window->resize(size);
    return QStringLiteral("window %1 x %2").arg(size.width()).arg(size.height());
}

inline QString scaleTextAtRandom(QmlViewFixture &fixture, QRandomGenerator &random, const QList<double> &sizes)
{
    const double size = sizes.at(random.bounded(int(sizes.size())));
    fixture.services.theme.setUiScale(size);
    return QStringLiteral("%1 %").arg(size * 100);
}
