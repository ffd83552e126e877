import QtQuick
import QtQuick.Dialogs
import Velmora.App

// The program's folder dialog: a FolderDialog whose built-in chooser, shown
// where the platform has no folder dialog of its own, lists the folder it
// opens on as it is, whatever the folder's name holds.
FolderDialog {
    id: chooser

    function listBuiltIn() {
        if (visible && parentWindow && parentWindow.contentItem)
            BuiltInFileChooser.listShownFolder(parentWindow.contentItem.parent || parentWindow.contentItem,
                                               "folderDialogListView")
    }

    onVisibleChanged: if (visible) Qt.callLater(listBuiltIn)
}
