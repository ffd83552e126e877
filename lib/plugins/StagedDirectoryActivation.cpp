/*
 * Renames a staged directory to its destination from the event loop and passes the outcome to a
 * callback. The repeating timer and the zero-delay shot both call attempt(), and whichever comes
 * first takes the callback, so its absence marks the work as done.
 */
#include "plugins/StagedDirectoryActivation.h"

#include <QDir>
#include <QFileInfo>

namespace vl::plugins {

StagedDirectoryActivation::StagedDirectoryActivation(const QString &staged, const QString &destination,
                                                     Callback callback, QObject *parent)
    : QObject(parent), staged(staged), destination(destination), callback(std::move(callback))
{
    timer.setInterval(25);
    connect(&timer, &QTimer::timeout, this, &StagedDirectoryActivation::attempt);
    timer.start();
    QTimer::singleShot(0, this, &StagedDirectoryActivation::attempt);
}

StagedDirectoryActivation::~StagedDirectoryActivation()
{
    if (!activated && !staged.isEmpty())
        QDir(staged).removeRecursively();
}

void StagedDirectoryActivation::attempt()
{
    if (!callback)
        return; // the other trigger already did the work
    timer.stop();
    QString reason;
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        reason = QStringLiteral("destination already exists");
    else if (QDir().rename(staged, destination))
        activated = true;
    else
        reason = QStringLiteral("directory rename failed");
    const QString message =
        activated ? QString() : QStringLiteral("Cannot activate staged version directory: ") + reason;
    // Cleared by hand because a moved-from std::function has no defined content, and the check at
    // the top relies on it being empty.
    Callback done = std::move(callback);
    callback = nullptr;
    deleteLater();
    done(activated, message);
}

} // namespace vl::plugins
