#pragma once

// Stand-in until plug-in live reads are built. It answers nothing.

#include <QObject>

class AppController;
namespace vl::plugins {
class ReadHost;
}

class PluginReadAdapter : public QObject
{
    Q_OBJECT

public:
    PluginReadAdapter(AppController &, vl::plugins::ReadHost &) {}
};
