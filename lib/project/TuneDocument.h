#pragma once

// The tune document (".vltune"): every field value by name and, when the
// tune carries them, the raw page images.

#include "tune/Tune.h"

#include <QByteArray>
#include <QString>

namespace vl::project {

QByteArray tuneToJson(const tune::Tune &tune);
tune::Tune tuneFromJson(const QByteArray &text);
tune::Tune loadTuneFile(const QString &path);
void saveTuneFile(const QString &path, const tune::Tune &tune);

} // namespace vl::project
