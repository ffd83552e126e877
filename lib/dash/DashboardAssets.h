#pragma once

// The pictures and sounds a dashboard layout names: the walk over every path
// field of a layout, bounded reads, atomic writes, the content-addressed
// store ("dashboard_assets/<sha256>.<ext>") and the adoption of a layout's
// files into a project folder.
//
// Adoption copies an outside file only when the user has just picked it
// (the caller names it), whatever its extension; every other outside path
// keeps its text and nothing is read, so a stored layout never pulls a file
// from elsewhere into the project. Every failure throws std::runtime_error
// whose text is the message for the user.

#include "dash/DashboardLayout.h"

#include <QByteArray>
#include <QSet>
#include <QFile>
#include <QString>

#include <functional>

namespace vl::dash::dashboardAssets {

// Largest asset read whole: 256 MiB; exactly that many bytes are accepted.
inline constexpr qint64 kMaxAssetSize = 268435456;

// The local path of a file URL; any other text unchanged.
QString localPath(const QString &text);
// The suffix of the file name lower-cased, characters outside a-z and 0-9
// removed; empty without a dot.
QString cleanedExtension(const QString &nameSource);
bool isAudioExtension(const QString &cleaned);
// Pictures (png, jpg, jpeg, gif, bmp, svg) and sounds (wav, mp3, ogg, flac, m4a).
bool isMediaExtension(const QString &cleaned);
// True when a "/"-separated piece of the text is "..".
bool hasParentSegment(const QString &text);

// Visits every asset-path field that is set and not empty: per page its
// background, then per widget the static image, the audio alert, each image
// state, the gauge face and needle, the bar background and end.
void forEachAssetPath(DashboardLayout &layout, const std::function<void(QString &)> &visitor);
// Of one page alone.
void forEachAssetPath(DashboardPage &page, const std::function<void(QString &)> &visitor);

// The bytes of a regular file of at most kMaxAssetSize bytes. A path that
// is no regular file (a folder, a named pipe, a device) fails with "Not a
// regular file: " and the path, without waiting on it.
QByteArray readAsset(const QString &path);
// Opens the file as readAsset does (the same failures); true.
bool openAsset(QFile &file, const QString &path);
// The bytes of a file opened by openAsset, named path in failures.
QByteArray readOpenAsset(QFile &file, const QString &path);
// Writes the bytes through a save-file, creating the folder.
void writeAsset(const QString &path, const QByteArray &bytes);
// Stores the bytes under their content name in folder; returns the name
// relative to folder. An existing file of that name must hold the same bytes.
// A caller that hashed the bytes while reading them passes their SHA-256
// digits; otherwise they are hashed here.
QString storeAsset(const QString &folder, const QString &nameSource, const QByteArray &bytes,
                   const QString &sha256 = QString());

// Makes every asset path that names an existing regular file inside
// projectFolder relative to it, and copies the outside files that picked
// names into its "dashboard_assets". Nothing happens for an
// empty folder. The first failure is thrown; paths rewritten before it keep
// their new text.
void adopt(DashboardLayout &layout, const QString &projectFolder, const QSet<QString> &picked = {});

} // namespace vl::dash::dashboardAssets
