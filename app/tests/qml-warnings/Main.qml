import QtQuick
import QtQuick.Controls

// A main component that raises three warnings while it loads and then quits.
ApplicationWindow {
    visible: true
    width: 200
    height: 100
    property int first: missingNameOne.length
    property int second: missingNameTwo.length
    property int third: missingNameThree.length

    Timer {
        interval: 200
        running: true
        onTriggered: Qt.quit()
    }
}
