#pragma once

// Capability words and feature words of manifests and packages, with the
// mask bit of each capability (from the C interface header) and the
// capability each feature needs.

#include <velmora/plugin.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace vl::plugins {

// The bit of a capability word; nothing for an unknown word.
std::optional<quint64> capabilityBit(const QString &word);
// The capability bit a feature word needs (0 for none); nothing when unknown.
std::optional<quint64> featureCapability(const QString &word);
// The capability words whose bits are set, in table order.
QStringList capabilityWords(quint64 mask);

} // namespace vl::plugins
