#pragma once

// The still pictures of the dashboard, each decoded once, in one pass over
// its file, at the size it is shown: the singleton StillPictures of
// Velmora.App 1.0 hands out the source of a picture file at a load (the
// size, part and fill mode DashboardController::pictureLoad gives for its
// box), and the image provider "dashpicture" it installs in its engine
// decodes it (dashboardPicture::decodeStill). Equal loads of one file give
// equal sources, which the engine's picture cache holds once for every item
// that shows them. The source carries the size and part itself: an item
// showing it sets no source size nor clip. Lives on the GUI thread; the
// provider may be asked from the engine's loading thread.

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

class StillPictures : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StillPictures)
    QML_SINGLETON

public:
    // The singleton of the engine, which now has the "dashpicture"
    // provider: the engine makes it through create() alone.
    static StillPictures *create(QQmlEngine *engine, QJSEngine *);

    // The source of the local picture file at the load ("size" and "clip"
    // as pictureLoad gives them) for an image item of the fill mode; empty
    // for no file.
    Q_INVOKABLE QUrl source(const QUrl &file, const QVariantMap &load, int fillMode) const;

private:
    explicit StillPictures(QObject *parent) : QObject(parent) {}
};

// Decodes the pictures StillPictures handed out sources for.
class StillPictureProvider : public QQuickImageProvider
{
public:
    StillPictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
