#pragma once

// The view engine's network access: the views load only what the program
// carries and the user's own files (file:, qrc: and inline data: addresses).
// Every other request, whatever a definition, project, layout or plug-in
// wrote, is answered at once with an error and contacts no host. Downloads,
// the plug-in registry and updates go through their controllers' own
// network access and are not affected.

class QNetworkAccessManager;
class QObject;
class QQmlEngine;

// Gives the engine the program's one network access factory. Call before the
// engine loads its first component.
void refuseViewNetworkRequests(QQmlEngine &engine);

// A network access manager that answers as the views' does.
QNetworkAccessManager *makeViewNetworkAccess(QObject *parent);
