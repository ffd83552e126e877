#pragma once

// The tune dumps: field values decoded from a raw tune image, MSQ files as
// JSON, MSQ export of an image, and the difference report of two images.

#include <QStringList>

namespace vl::cli {

// dump-tunefields <file.ini> <image.bin> <out.json>
int dumpTuneFields(const QStringList &args);
// dump-msq <file.msq> <out.json>
int dumpMsq(const QStringList &args);
// dump-msq-export <file.ini> <image.bin> <out.msq>
int dumpMsqExport(const QStringList &args);
// dump-tunediff <file.ini> <imageA.bin> <imageB.bin> <out.json>
int dumpTuneDiff(const QStringList &args);

} // namespace vl::cli
