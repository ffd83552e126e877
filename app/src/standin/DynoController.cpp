/*
 * Hands the application controller to QObject as parent, which then owns this object.
 */
#include "standin/DynoController.h"

#include "appcontroller/AppController.h"

DynoController::DynoController(AppController *parent) : QObject(parent) {}
