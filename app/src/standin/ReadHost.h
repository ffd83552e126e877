#pragma once

// Stand-in until the plug-in read host is built. It serves no session.

#include <QObject>
#include <QString>

namespace vl::plugins {

class PluginManager;

class ReadHost : public QObject
{
    Q_OBJECT

public:
    ReadHost(PluginManager *, const QString &, QObject *parent) : QObject(parent) {}
};

} // namespace vl::plugins
