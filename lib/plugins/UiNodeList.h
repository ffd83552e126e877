#pragma once

// A node array in the form the node check works on: one entry per node in
// ascending id order. Entries marked trusted are nodes of an open panel whose
// properties did not change since the panel last passed the check; their
// own rules hold already (a picture is still looked up on disk).

#include <QJsonObject>
#include <QList>
#include <QString>

namespace vl::plugins {

struct UiNodeEntry {
    QString id;
    QString parent;
    quint32 type = 0;
    QJsonObject props; // declared properties
    QString bindValue;
    QString bindEnabled;
    QString bindVisible;
    bool trusted = false;
};

int checkNodeEntries(const QList<UiNodeEntry> &entries, const QString &pluginRoot, QString *error);

} // namespace vl::plugins
