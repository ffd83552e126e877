/*
 * Fills a set of callbacks that lead the end of the program to the application controller and the
 * firmware controller, then hands them to a ProgramEnds object that the caller owns.
 */
#include "appcontroller/projectfiles/ProgramEndsWiring.h"

#include "appcontroller/AppController.h"
#include "firmware/FirmwareController.h"

#include <utility>

std::unique_ptr<ProgramEnds> wireProgramEnds(AppController &app, std::function<void()> endProcess)
{
    FirmwareController *firmware = app.firmware();
    ProgramEnds::Actions actions;
    // The callbacks keep app by reference and firmware as a plain pointer, so both must outlive
    // the returned object.
    actions.ending = [&app](const QString &cause) { app.noteEndCause(cause); };
    actions.keepNow = [&app] { app.saveOnClose(); };
    actions.heldBy = [firmware] { return firmware->endHeldBy(); };
    actions.waitHere = [firmware] { firmware->finishFlashHere(); };
    actions.show = [&app](const QString &sentence) { app.setStatusMessage(sentence); };
    actions.keepNote = [&app](const QString &note) { app.keepForNextStart(note); };
    actions.endProcess = std::move(endProcess);
    auto ends = std::make_unique<ProgramEnds>(std::move(actions));
    // With the new object as receiver, Qt drops this connection when that object is destroyed.
    QObject::connect(firmware, &FirmwareController::flashEnded, ends.get(), &ProgramEnds::holdEnded);
    return ends;
}
