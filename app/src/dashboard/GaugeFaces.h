#pragma once

// The painted faces of the dial gauges: the singleton GaugeFaces of
// Velmora.App 1.0 and the image provider "gaugeface" it installs in its
// engine. A dial's face, its alarm face and its scale (track, zones, ticks
// and labels) are one picture, described by a look: a map of the canvas
// size, the colours and the angles the dial works out. Each look is
// painted once and shown by image items from the engine's picture cache,
// so that every dial of the same look on a page shares one picture, and a
// dial whose value crosses its critical limit and back switches between its
// two looks without painting either again. Lives on the GUI thread; the
// provider may be asked from the engine's loading thread.
//
// The look's members: "w", "h" the picture's size in item pixels and
// "dpr" the screen's pixel ratio; "face" the drawn face's fill and
// "border" its edge, no face when "face" is empty; "lit" the alarm face's
// fill, none when empty; "arc" the track's colour, "start" and "end" its
// angles in radians clockwise from three o'clock and "ccw" true where the
// track runs anticlockwise; "zones" a list of [from, to, colour, edge]
// (angles in radians, the edge's colour or empty for none); "ticks" whether
// ticks are drawn, "majors", "minors", "tick" their colour and "labels" the
// texts of the major ticks, empty for none.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

class GaugeFaces : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GaugeFaces)
    QML_SINGLETON

public:
    // The singleton of the engine, which now has the "gaugeface" provider:
    // the engine makes it through create() alone.
    static GaugeFaces *create(QQmlEngine *engine, QJSEngine *);

    // The source of an image item that shows the look: the same for equal
    // looks.
    Q_INVOKABLE QString source(const QVariantMap &look) const;
    // Whether the look of the source has been painted since it was last
    // asked for: an image item then takes it from the picture cache,
    // mostly without painting it again.
    Q_INVOKABLE bool painted(const QString &source) const;

    // The source of the lit look made from the calm look of the source with
    // an alarm face of the colour, where a dial has made it since and it is
    // still kept: the lit look follows from those two alone, so every dial
    // that looks the same lights without working it out again. Empty
    // where none is known.
    Q_INVOKABLE QString litSourceOf(const QString &calmSource, const QColor &litFace) const;
    // Remembers the source of the lit look made from the calm look of the
    // source with an alarm face of the colour.
    Q_INVOKABLE void keepLitSource(const QString &calmSource, const QColor &litFace, const QString &litSource);

    // The picture of a look, at its size times its pixel ratio.
    static QImage paint(const QVariantMap &look);
    // The pictures the provider has painted so far in this process, for the
    // tests.
    static int paints();

private:
    explicit GaugeFaces(QObject *parent) : QObject(parent) {}
};

// Paints the looks GaugeFaces handed out sources for.
class GaugeFaceProvider : public QQuickImageProvider
{
public:
    GaugeFaceProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
