#pragma once

// Stand-in until the plug-in registry client is built. It contacts nothing.

#include <QObject>
#include <QString>

namespace vl::plugins {

class PluginManager;

class RegistryClient : public QObject
{
    Q_OBJECT

public:
    RegistryClient(PluginManager *, const QString &, const QString &, QObject *parent) : QObject(parent) {}
};

} // namespace vl::plugins
