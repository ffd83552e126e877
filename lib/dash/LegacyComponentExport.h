#pragma once

// Dashboard widgets written as legacy gauge-cluster components, so that
// another tuning program can show a page as a gauge cluster.

#include "dash/DashboardLayout.h"

#include <QXmlStreamWriter>

namespace vl::dash {

// One "Gauge" component for the widget. Channel, painter, needle colour and
// range are given separately because a line graph writes one component per
// graph channel; the relative geometry is the widget's rectangle divided by
// the page canvas size.
void writeLegacyComponent(QXmlStreamWriter &writer, const DashboardWidget &widget, const QString &channel,
                          const QString &painter, const QString &needleColor, double min, double max,
                          double relativeX, double relativeY, double relativeWidth, double relativeHeight);

// One "Indicator" component for an indicator or text indicator.
void writeLegacyIndicator(QXmlStreamWriter &writer, const DashboardWidget &widget, double relativeX,
                          double relativeY, double relativeWidth, double relativeHeight);

// The components of one widget on a page of the given canvas, by its kind:
// gauges, readouts, numerics and bars with a channel one each, a live graph
// one per graph channel, indicators with a channel one each, every other
// widget none. Returns how many were written.
int writeLegacyComponents(QXmlStreamWriter &writer, const DashboardWidget &widget, double canvasWidth,
                          double canvasHeight);

} // namespace vl::dash
