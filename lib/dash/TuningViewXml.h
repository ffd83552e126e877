#pragma once

// Tuning-view documents: one screen of tables, a burn button and a gauge
// cluster, shown in the system as one dashboard page. Besides the legacy
// components an exported document carries the whole page as layout JSON in
// its own element, which the import prefers.

#include "dash/DashboardLayout.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamWriter>

#include <optional>

namespace vl::dash {

// The namespaces of legacy documents; readers do not check them.
inline constexpr char kLegacyDashboardNamespace[] = "http://www.EFIAnalytics.com/:dsh";
inline constexpr char kLegacyTuningViewNamespace[] = "http://www.EFIAnalytics.com/:tuneView";

// The document as a page titled title (whatever the document says). Throws
// std::runtime_error for a document that is not readable, holds no tuning
// view or carries an unreadable gauge cluster. Numbers of the legacy
// components that are not finite take their defaults, with a sentence in
// notes when given.
DashboardPage importTuningView(const QByteArray &document, const QString &title, QStringList *notes = nullptr);

// The page as a document. Table widgets whose table is not among tableNames
// are left out. Throws std::runtime_error (from the layout JSON writer) for a
// page holding a NaN or infinite number outside the graph bounds.
QByteArray exportTuningViewXml(const DashboardPage &page, const QString &firmwareSignature,
                               const QString &enableCondition, const QStringList &tableNames);

// Starts the document and writes the root start tag (left open),
// bibliography and versionInfo. The view name is written unless it is a
// null string, the enable condition when set.
void writeLegacyHeader(QXmlStreamWriter &writer, const QString &rootName, const QString &namespaceUri,
                       const QString &viewName, const QString &fileFormat, const QString &firmwareSignature,
                       const std::optional<QString> &enableCondition);

// Rewrites the view name and the enable condition of a stored document in
// place; every other byte stays as it was.
QByteArray setViewMetadata(const QByteArray &document, const QString &viewName, const QString &enableCondition);
// Sets one attribute on the first start tag that begins with "<" and the
// element name; the document is returned unchanged when there is none.
QByteArray setElementAttribute(const QByteArray &document, const QString &elementName, const QString &attributeName,
                               const QString &value);

// The firmwareSignature of the first versionInfo; empty on every problem.
QString readFirmwareSignature(const QByteArray &document);
// Whether a view made for viewSignature fits the firmware of wanted.
bool firmwareSignatureMatches(const QString &wanted, const QString &viewSignature);
// The decoded picture of the first previewImage; empty on every problem.
QByteArray previewImage(const QByteArray &document);

} // namespace vl::dash
