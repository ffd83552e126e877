import QtQuick
import QtQuick.Dialogs
import Velmora.App

// The program's folder dialog: a FolderDialog whose built-in chooser, shown
// where the platform has no folder dialog of its own, lists the folder it
// opens on as it is, whatever the folder's name holds. It opens where the
// program's file dialog does (ChooserFolder) unless the view gave it a
// folder.
FolderDialog {
    id: chooser

    // The folder the dialog was put in when it opened last, or left in.
    property url placedIn

    onAccepted: ChooserFolder.chose(selectedFolder, true)

    function listBuiltIn() {
        if (visible && parentWindow && parentWindow.contentItem)
            BuiltInFileChooser.listShownFolder(parentWindow.contentItem.parent || parentWindow.contentItem,
                                               "folderDialogListView")
    }

    onVisibleChanged: {
        if (visible) {
            if (ChooserFolder.isUnset(currentFolder) || currentFolder.toString() === placedIn.toString())
                currentFolder = ChooserFolder.startFolder()
            placedIn = currentFolder
            Qt.callLater(listBuiltIn)
        } else {
            placedIn = currentFolder
        }
    }
}
