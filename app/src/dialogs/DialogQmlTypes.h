#pragma once

// The dialog engine's types as the views see them: `DialogSnapshot` is an
// element of Velmora.App 1.0 that a view creates; the controller is only
// handed around (App.dialogs).

#include "dialogs/DialogController.h"
#include "dialogs/DialogSnapshot.h"

#include <QtQml/qqml.h>

struct DialogSnapshotElement {
    Q_GADGET
    QML_FOREIGN(DialogSnapshot)
    QML_NAMED_ELEMENT(DialogSnapshot)
};

struct DialogControllerType {
    Q_GADGET
    QML_FOREIGN(DialogController)
    QML_ANONYMOUS
};
