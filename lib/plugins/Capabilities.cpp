/*
 * Translates between the text words of plug-in capabilities and features and the bits of a
 * capability mask, using two fixed tables. Both forward lookups share one exact, case-sensitive
 * search, while the reverse direction walks the capability table alone. Several feature words can
 * need the same bit, so a bit does not lead back to a single feature.
 */
#include "plugins/Capabilities.h"

namespace vl::plugins {
namespace {

struct Word {
    const char *word;
    quint64 bit;
};

constexpr Word kCapabilities[] = {
    {"log", VL_CAP_LOG},
    {"events", VL_CAP_EVENTS},
    {"ui", VL_CAP_UI},
    {"project.read", VL_CAP_PROJECT_READ},
    {"channels.read", VL_CAP_CHANNELS_READ},
    {"datalog.read", VL_CAP_DATALOG_READ},
    {"settings", VL_CAP_SETTINGS},
    {"jobs", VL_CAP_JOBS},
    {"tune.read", VL_CAP_TUNE_READ},
    {"tune.propose", VL_CAP_TUNE_PROPOSE},
    {"tune.apply", VL_CAP_TUNE_APPLY},
    {"tune.burn", VL_CAP_TUNE_BURN},
    {"custom-window", VL_CAP_CUSTOM_WINDOW},
};

// A bit of 0 marks a feature that needs no capability. It still counts as found: "vl.context.v1"
// gives an optional that holds 0, so callers must test the optional and not its number.
constexpr Word kFeatures[] = {
    {"vl.context.v1", 0},
    {"vl.log.v1", VL_CAP_LOG},
    {"vl.events.v1", VL_CAP_EVENTS},
    {"vl.ui.v1", VL_CAP_UI},
    {"vl.project.v1", VL_CAP_PROJECT_READ},
    {"vl.channels.v1", VL_CAP_CHANNELS_READ},
    {"vl.datalog.v1", VL_CAP_DATALOG_READ},
    {"vl.settings.v1", VL_CAP_SETTINGS},
    {"vl.jobs.v1", VL_CAP_JOBS},
    {"vl.tune.v1", VL_CAP_TUNE_READ},
    {"vl.prefabs.v1", VL_CAP_UI},
    {"vl.surface.v1", VL_CAP_UI},
    {"vl.custom-window.v1", VL_CAP_CUSTOM_WINDOW},
};

template <size_t N>
std::optional<quint64> lookUp(const Word (&table)[N], const QString &word)
{
    for (const Word &entry : table) {
        if (word == QLatin1String(entry.word))
            return entry.bit;
    }
    return std::nullopt;
}

} // namespace

std::optional<quint64> capabilityBit(const QString &word)
{
    return lookUp(kCapabilities, word);
}

std::optional<quint64> featureCapability(const QString &word)
{
    return lookUp(kFeatures, word);
}

QStringList capabilityWords(quint64 mask)
{
    QStringList words;
    for (const Word &entry : kCapabilities) {
        if (mask & entry.bit)
            words << QLatin1String(entry.word);
    }
    return words;
}

} // namespace vl::plugins
