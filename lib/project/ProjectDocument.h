#pragma once

// The project document (".vlproj") and the project settings document
// (".vlsettings"): their exact JSON text and their lenient readers.

#include "project/Project.h"

#include "base/JsonValue.h"

#include <QByteArray>
#include <QString>

namespace vl {
struct DiskFingerprint;
}

namespace vl::project {

QByteArray projectToJson(const Project &project);
Project projectFromJson(const QByteArray &text);
// Where `read` is given, it is the fingerprint of exactly the bytes parsed
// (readJsonFile).
Project loadProjectFile(const QString &path, DiskFingerprint *read = nullptr);
// Returns the bytes written.
QByteArray saveProjectFile(const QString &path, const Project &project);

// One math channel as the project document writes it.
json::JsonValue mathChannelToJson(const MathChannel &channel);
MathChannel mathChannelFromJson(const QJsonObject &object);

QByteArray settingsToJson(const ProjectSettings &settings);
ProjectSettings settingsFromJson(const QByteArray &text);
ProjectSettings loadSettingsFile(const QString &path);
// What the file could not keep of the one it replaced, as a sentence; empty
// when it kept all.
QString saveSettingsFile(const QString &path, const ProjectSettings &settings);

} // namespace vl::project
