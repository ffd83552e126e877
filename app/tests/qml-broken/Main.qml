import QtQuick
import QtQuick.Controls

// A main component that cannot be created: its root type does not exist.
ApplicationWindowThatDoesNotExist {
    visible: true
}
