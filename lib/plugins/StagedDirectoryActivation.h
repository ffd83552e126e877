#pragma once

// Moves one staged version directory into place on a later turn of the event
// loop and reports the outcome once. An activation destroyed before its
// rename succeeded removes the staging directory with everything in it; its
// callback then never runs.
//
// Thread: the GUI thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace vl::plugins {

class StagedDirectoryActivation : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(bool ok, const QString &message)>;

    StagedDirectoryActivation(const QString &staged, const QString &destination, Callback callback,
                              QObject *parent);
    ~StagedDirectoryActivation() override;

private:
    void attempt();

    QString staged;
    QString destination;
    Callback callback;
    QTimer timer;
    bool activated = false;
};

} // namespace vl::plugins
