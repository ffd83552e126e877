import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Velmora.App

// The program's file dialog: a FileDialog that every view uses instead of
// the bare one. Where the platform has a file dialog of its own, that one
// shows. Where it has none, Qt Quick's built-in chooser stands in, and on
// it a save dialog's button reads "Save" and is enabled as soon as a name is
// typed, and an open dialog's button follows the highlighted file, also the
// one highlighted when the dialog or a folder opens; its list shows the
// folder as it is when the dialog opens, whatever the folder's name holds.
// Every dialog hands over chosenFile: a save dialog's carries the default
// suffix when the file's own name has none, whatever folders it lies in.
// The views take it from `chosen`, not from `accepted`: a save dialog whose
// file (with its suffix) is there asks first whether to replace it, naming
// it, and No goes back to the chooser without handing anything over. The
// platform's own question is turned off, as it would ask about the name
// before the suffix is added. A save that never replaces a file (a
// recording) sets `replaces` false: a name that is there is told, and OK
// goes back to the chooser. A save that writes on after what a file holds
// (a capture file) sets `appends`: the question asks whether to add to it.
// A name that is a symbolic link is told the same way as a recording's,
// with where it leads: no save writes through a link. The built-in
// chooser's texts follow the interface size, and its width grows with
// them; its filter ends in an ellipsis where it is cut; a save dialog opens
// with the focus in its name field, and Return there saves as its button
// does. A full path typed or pasted into the name field is the file as it
// stands, not a name inside the folder shown; one that leads to a folder
// opens that folder.
// The dialog opens in the folder of the last file or folder the user chose
// in any chooser, else in the home folder, unless the view gave it a folder.
FileDialog {
    id: chooser

    // The file the user chose, and for a save dialog agreed to replace.
    signal chosen(url file)

    // Whether a save may replace a file that is there once the user agrees.
    property bool replaces: true
    // Whether a save writes on after what a file that is there holds.
    property bool appends: false

    acceptLabel: fileMode === FileDialog.SaveFile ? qsTr("Save") : ""
    options: fileMode === FileDialog.SaveFile ? FileDialog.DontConfirmOverwrite : 0

    onAccepted: {
        // A path typed with folders in it stands as typed: the built-in
        // chooser would take it as a name inside the folder it shows.
        const typed = typedPath !== "" ? String(BuiltInFileChooser.typedFile(currentFolder, typedPath)) : ""
        if (typed !== "" && BuiltInFileChooser.isFolder(typed)) {
            openFolder = typed
            Qt.callLater(openInFolder)
            return
        }
        const file = typed !== "" && fileMode === FileDialog.SaveFile
                     ? BuiltInFileChooser.withSuffix(typed, defaultSuffix) : typed !== "" ? typed : chosenFile
        ChooserFolder.chose(file, false)
        if (fileMode === FileDialog.SaveFile && BuiltInFileChooser.isTaken(file)) {
            askBeforeReplacing(file)
            return
        }
        chosen(file)
    }

    // What was typed into the built-in chooser's name field when it holds
    // a folder in it, else empty.
    property string typedPath
    // The folder a path typed led to; the chooser opens again in it.
    property url openFolder
    function openInFolder() {
        selectedFile = ""
        currentFolder = openFolder
        placedIn = ""
        open()
    }

    // The question is made for each ask and goes with its answer, so that
    // nothing of it is laid out while no question is asked.
    function askBeforeReplacing(file) {
        if (!parentWindow || !parentWindow.contentItem)
            return // no window to ask in: nothing is handed over
        const link = BuiltInFileChooser.linkTarget(file)
        const question = replaceQuestion.createObject(chooser, {file: file, mayReplace: replaces && link === "",
                                                               appends: appends, link: link,
                                                               parent: parentWindow.contentItem})
        question.open()
    }

    readonly property url chosenFile: fileMode === FileDialog.SaveFile
                                      ? BuiltInFileChooser.withSuffix(selectedFile, defaultSuffix) : selectedFile

    // The built-in chooser's accept button while it shows, else null.
    property Item acceptButton: null

    function visibleItem(root, test) {
        if (!root || !root.visible)
            return null
        if (test(root))
            return root
        for (let i = 0; i < root.children.length; ++i) {
            const found = visibleItem(root.children[i], test)
            if (found)
                return found
        }
        return null
    }

    // Finds the built-in chooser's parts in the window's overlay; with a
    // platform dialog there are none and nothing is changed.
    function attachBuiltIn() {
        if (!visible || !parentWindow || !parentWindow.contentItem)
            return
        const content = parentWindow.contentItem
        const list = visibleItem(content.parent || content, item => item.objectName === "fileDialogListView")
        if (!list || !list.parent)
            return
        BuiltInFileChooser.listFolder(list)
        // Never narrower than at 100 %: smaller texts get no less room.
        BuiltInFileChooser.fitToInterface(list, Theme.fontBase,
                                          Math.min(600 * Math.max(1, Theme.uiScale), content.width - 2 * Theme.padL))
        const popup = list.parent
        const box = visibleItem(popup, item => typeof item.standardButton === "function")
        acceptButton = box ? box.standardButton(Dialog.Open) : null
        nameWatch.target = fileMode === FileDialog.SaveFile
                ? visibleItem(popup, item => item.objectName === "fileNameTextField") : null
        listWatch.target = fileMode === FileDialog.SaveFile ? null : list
        // The chooser's only drop-down is its filter.
        elideFilter(visibleItem(popup, item => item.displayText !== undefined && item.popup !== undefined))
        // A save starts in its name field: what is typed at once is the
        // name, and Return saves under it, not under a highlighted file.
        if (nameWatch.target)
            nameWatch.target.forceActiveFocus()
        followHighlight()
    }

    // The filter's text ends in an ellipsis where the chooser is too narrow
    // for it, and shows whole in its tool tip; its drop-down lists the
    // filters at the filter's own size (a drop-down's list takes its size
    // from the window, not from the chooser).
    function elideFilter(combo) {
        if (!combo || (combo.contentItem && combo.contentItem.objectName === "chooserFilterText"))
            return
        combo.contentItem = elidedFilter.createObject(combo, {combo: combo})
        // Its size named: a font that names nothing takes the window's.
        if (combo.popup)
            combo.popup.font = Qt.binding(() => Qt.font({ family: combo.font.family, pixelSize: combo.font.pixelSize }))
    }
    Component {
        id: elidedFilter
        Text {
            id: filterText
            required property Item combo
            objectName: "chooserFilterText"
            leftPadding: combo.mirrored ? 1 : 12
            rightPadding: combo.mirrored ? 12 : 1
            text: combo.displayText
            textFormat: Text.PlainText
            font: combo.font
            color: combo.palette.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            HoverHandler { id: filterHover }
            ToolTip.visible: filterText.truncated && filterHover.hovered
            ToolTip.text: filterText.text
        }
    }

    function detachBuiltIn() {
        nameWatch.target = null
        listWatch.target = null
        acceptButton = null
    }

    // The highlighted file becomes the chosen one: the list chooses a file
    // when its highlight moves, so the highlight is moved off and back.
    function followHighlight() {
        const list = listWatch.target
        if (!list || !acceptButton || acceptButton.enabled || list.currentIndex < 0)
            return
        const index = list.currentIndex
        list.currentIndex = -1
        list.currentIndex = index
    }

    // The folder the dialog was put in when it opened last, or left in.
    property url placedIn
    // Opens in the chooser's start folder unless the view gave it a folder
    // of its own since.
    function placeAtStart() {
        if (ChooserFolder.isUnset(currentFolder) || currentFolder.toString() === placedIn.toString())
            currentFolder = ChooserFolder.startFolder()
        placedIn = currentFolder
    }

    onVisibleChanged: {
        if (visible) {
            typedPath = ""
            placeAtStart()
            Qt.callLater(attachBuiltIn)
        } else {
            placedIn = currentFolder
            detachBuiltIn()
        }
    }

    // Asked before a save replaces a file that is there; in the dialog's
    // window, over whatever it shows.
    Component {
        id: replaceQuestion

        EDialog {
            id: question
            objectName: "replaceFileQuestion"

            property url file
            property bool mayReplace: true
            property bool appends: false
            property string link // where the name leads when it is a symbolic link
            readonly property string name: BuiltInFileChooser.fileName(file)

            anchors.centerIn: parent
            width: Math.min(560 * Theme.uiScale, (parent ? parent.width : 600) - 2 * Theme.padL)
            modal: true
            closePolicy: Popup.CloseOnEscape
            title: link !== "" ? qsTr("\"%1\" is a symbolic link").arg(name)
                   : !mayReplace ? qsTr("\"%1\" already exists").arg(name)
                   : appends ? qsTr("Add to \"%1\"?").arg(name) : qsTr("Replace \"%1\"?").arg(name)
            standardButtons: mayReplace ? Dialog.Yes | Dialog.No : Dialog.Ok

            contentItem: Text {
                objectName: "replaceFileQuestionText"
                text: question.link !== ""
                      ? qsTr("\"%1\" in %2 is a symbolic link to %3. A save never writes through a link: choose another name.")
                        .arg(question.name).arg(BuiltInFileChooser.folderName(question.file)).arg(question.link)
                      : (!question.mayReplace
                         ? qsTr("A file named \"%1\" already exists in %2. A recording never replaces a file: choose another name.")
                         : question.appends
                           ? qsTr("A file named \"%1\" already exists in %2. The capture adds its frames after those it holds; a file that holds anything else is left as it is.")
                           : qsTr("A file named \"%1\" already exists in %2. Replacing it overwrites what it holds."))
                        .arg(question.name).arg(BuiltInFileChooser.folderName(question.file))
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }

            onOpened: {
                const no = standardButton(mayReplace ? Dialog.No : Dialog.Ok)
                if (no)
                    no.forceActiveFocus()
            }
            // Yes hands the file over; OK on a name that may not be replaced
            // goes back to the chooser.
            onAccepted: mayReplace ? chooser.chosen(file) : chooser.open()
            // No (or Escape): back to the chooser, nothing handed over.
            onRejected: chooser.open()
            onClosed: destroy()
        }
    }

    Connections {
        id: nameWatch
        target: null
        // A plain name chooses its file as it is typed. A name with a
        // folder in it is kept as typed (choosing a file would show only its
        // last part in the field) and stands as typed when the chooser hands
        // over its file.
        function onTextEdited() {
            const name = nameWatch.target.text
            chooser.typedPath = name.indexOf("/") < 0 ? "" : name
            if (name.indexOf("/") < 0)
                BuiltInFileChooser.chooseName(nameWatch.target, name)
        }
        // Return saves, as the Save button does; on a path that leads to a
        // folder it opens that folder.
        function onAccepted() {
            const button = chooser.acceptButton
            if (button && button.enabled)
                button.clicked()
        }
    }
    Connections {
        id: listWatch
        target: null
        function onCountChanged() { Qt.callLater(chooser.followHighlight) }
        function onCurrentIndexChanged() { Qt.callLater(chooser.followHighlight) }
    }
}
