#pragma once

// Stand-in until plug-in tune requests are built. It answers nothing.

#include <QObject>

class AppController;
namespace vl::plugins {
class ReadHost;
}

class PluginTuneAdapter : public QObject
{
    Q_OBJECT

public:
    PluginTuneAdapter(AppController &, vl::plugins::ReadHost &) {}
};
