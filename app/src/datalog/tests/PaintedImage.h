#pragma once

#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>
#include <cmath>

// What a painted item draws on a transparent image of its size, at the
// device pixel ratio given.
inline QImage paintedImage(QQuickPaintedItem *item, double dpr)
{
    QImage target(QSize(int(std::ceil(item->width() * dpr)), int(std::ceil(item->height() * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    item->paint(&painter);
    return target;
}
