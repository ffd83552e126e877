import QtQuick

// Stand-in until the tune import dialog is built.
StandInDialog {
    objectName: "importTuneDialog"
    heading: qsTr("Import Tune")

    // Previews importing the MSQ file at path (a path or a file URL).
    function openFor(path) {
        heading = qsTr("Import Tune")
        open()
    }

    // Previews the tune of the restore point name stored at path.
    function openRestore(path, name) {
        heading = qsTr("Restore Point: ") + name
        open()
    }
}
