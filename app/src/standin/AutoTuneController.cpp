/*
 * Parents the object to the application controller, which then deletes it.
 */
#include "standin/AutoTuneController.h"

#include "appcontroller/AppController.h"

AutoTuneController::AutoTuneController(AppController &app) : QObject(&app) {}
