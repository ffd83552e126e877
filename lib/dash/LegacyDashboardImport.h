#pragma once

// Import of legacy gauge-cluster documents (".dash" dashboards, and the
// cluster that a tuning view carries) into dashboard widgets.

#include "dash/DashboardLayout.h"

#include <QByteArray>
#include <QRectF>
#include <QStringList>

#include <optional>

namespace vl::dash {

// True when "<dsh" stands within the first 2048 bytes. It does not parse.
bool isLegacyDashboard(const QByteArray &bytes);

// The document as one page titled name, on the default 1920 x 1080 canvas.
// Throws std::runtime_error like importLegacyCluster.
DashboardPage importLegacyDashboard(const QByteArray &bytes, const QString &name, QStringList *notes = nullptr);

// The widgets of the cluster's components in document order, stacked line
// graphs merged, placed in the container. background receives the cluster's
// background colour when it has one (otherwise it is left alone). Numbers
// that are not finite take their defaults, with a sentence in notes when
// given, so the result can always be saved. Throws std::runtime_error for a
// document that is not readable XML or holds no gauge cluster.
QList<DashboardWidget> importLegacyCluster(const QByteArray &bytes, const QRectF &container,
                                           std::optional<QString> *background = nullptr,
                                           QStringList *notes = nullptr);

} // namespace vl::dash
