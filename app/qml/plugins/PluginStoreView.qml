import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import "PluginTexts.js" as PluginTexts

// The "Get plugins" page: the registry's catalog with the plug-ins that
// ship with the program. The view adds the search, the plain words for each
// capability, the facts line and which button is enabled when; catalog,
// downloads, installs and ratings belong to Registry. Catalog texts are
// shown as plain text: no markup, no images.
ColumnLayout {
    id: store

    objectName: "pluginStore"
    spacing: 12

    property string query: ""
    property var pending: null

    readonly property var capabilityText: ({
        "log": qsTr("write to its log"),
        "events": qsTr("receive app events"),
        "ui": qsTr("show panels"),
        "jobs": qsTr("run background work"),
        "project.read": qsTr("read the open project"),
        "channels.read": qsTr("read live data"),
        "datalog.read": qsTr("read datalogs"),
        "settings": qsTr("keep its own settings"),
        "tune.read": qsTr("read the tune"),
        "tune.propose": qsTr("prepare tune changes"),
        "tune.apply": qsTr("apply tune changes"),
        "tune.burn": qsTr("ask you to burn"),
        "custom-window": qsTr("open its own window")
    })

    readonly property var shown: Registry.plugins.filter(entry => store.matches(entry, store.query))

    function describe(caps) {
        if (!caps)
            return ""
        return caps.map(name => capabilityText[name] !== undefined ? capabilityText[name] : name).join(", ")
    }

    function size(bytes) {
        return bytes > 0 ? (bytes / 1048576).toFixed(1) + " MB" : ""
    }

    function matches(entry, text) {
        const q = text.trim().toLowerCase()
        if (q === "")
            return true
        const haystack = (entry.name + " " + entry.description + " " + entry.publisher).toLowerCase()
        return q.split(/\s+/).every(word => haystack.indexOf(word) >= 0)
    }

    function facts(entry) {
        const pieces = [entry.version]
        if (entry.bundled)
            pieces.push(qsTr("Comes with Velmora"))
        if (entry.ratings > 0)
            pieces.push(Number(entry.rating).toFixed(1) + qsTr(" stars from ") + entry.ratings)
        if (entry.downloads > 0)
            pieces.push(entry.downloads + qsTr(" downloads"))
        pieces.push(size(entry.bytes))
        if (entry.installedVersion !== "" && entry.action === "update")
            pieces.push(qsTr("you have ") + entry.installedVersion)
        return pieces.filter(piece => piece !== undefined && piece !== "").join("  ·  ")
    }

    function actionText(entry) {
        if (Registry.busy === entry.id)
            return qsTr("Installing")
        switch (entry.action) {
        case "update": return qsTr("Update")
        case "installed": return qsTr("Installed")
        case "needsApp": return qsTr("Needs ") + entry.minimumApp
        default: return qsTr("Install")
        }
    }

    Component.onCompleted: {
        if (Registry.state !== "loading" && Registry.state !== "ready")
            Registry.refresh()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        ETextField {
            objectName: "pluginStoreSearch"
            Layout.fillWidth: true
            Layout.maximumWidth: Math.round(420 * Theme.uiScale)
            placeholderText: qsTr("Search plugins")
            onTextEdited: store.query = text
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "pluginStoreStatus"
            text: Registry.state === "loading" ? qsTr("Loading") : ""
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontSmall
        }
        EButton {
            objectName: "pluginStoreRefresh"
            text: qsTr("Refresh")
            enabled: Registry.state !== "loading"
            onClicked: Registry.refresh()
        }
    }

    Text {
        objectName: "pluginStoreMessage"
        Layout.fillWidth: true
        visible: text !== ""
        text: Registry.state === "offline"
              ? Registry.offlineText + " " + qsTr("Plugins that came with Velmora are listed below.")
              : Registry.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBase
        color: Registry.state === "error" ? Theme.error : Theme.textSecondary
    }

    ListView {
        id: list

        objectName: "pluginStoreList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 0
        model: store.shown
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: EScrollBar {}

        Text {
            objectName: "pluginStoreEmpty"
            anchors.centerIn: parent
            visible: list.count === 0 && Registry.state !== "loading"
            text: store.query !== "" ? qsTr("No plugins match") : qsTr("No plugins to show")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
        }

        delegate: Item {
            id: row

            required property var modelData
            readonly property var entry: modelData

            width: ListView.view.width
            height: content.implicitHeight + 24

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }

            RowLayout {
                id: content

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true

                        Text {
                            objectName: "pluginStoreName:" + row.entry.id
                            text: row.entry.name
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.pixelSize: Theme.fontBase
                            font.weight: Font.Medium
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.entry.publisher
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pixelSize: Theme.fontSmall
                        }
                    }
                    Text {
                        objectName: "pluginStoreDescription:" + row.entry.id
                        Layout.fillWidth: true
                        text: row.entry.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.pixelSize: Theme.fontBase
                    }
                    Text {
                        objectName: "pluginStoreFacts:" + row.entry.id
                        Layout.fillWidth: true
                        text: store.facts(row.entry)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textMuted
                        font.pixelSize: Theme.fontSmall
                    }
                    Row {
                        objectName: "pluginStoreRating:" + row.entry.id
                        visible: !row.entry.bundled && row.entry.action !== "install" && row.entry.action !== "needsApp"
                        spacing: 2

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            rightPadding: 6
                            text: qsTr("Your rating")
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.pixelSize: Theme.fontSmall
                        }
                        Repeater {
                            model: 5

                            Text {
                                required property int index
                                readonly property int stars: index + 1

                                objectName: "pluginStoreStar:" + row.entry.id + ":" + stars
                                text: stars <= row.entry.myRating ? "★" : "☆"
                                textFormat: Text.PlainText
                                color: stars <= row.entry.myRating ? Theme.accent : Theme.textMuted
                                font.pixelSize: Theme.fontBase

                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: Registry.rate(row.entry.id, parent.stars)
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop | Qt.AlignRight
                    spacing: 4

                    EButton {
                        objectName: "pluginStoreAction:" + row.entry.id
                        Layout.alignment: Qt.AlignRight
                        Layout.minimumWidth: Math.round(96 * Theme.uiScale)
                        text: store.actionText(row.entry)
                        enabled: Registry.busy === "" && (row.entry.action === "install" || row.entry.action === "update"
                                                          || row.entry.action === "installBundled")
                        onClicked: {
                            store.pending = row.entry
                            confirm.open()
                        }
                    }
                }
            }
        }
    }

    PluginDialog {
        id: confirm

        objectName: "pluginStoreConfirm"
        width: Math.round(480 * Theme.uiScale)
        title: !store.pending ? "" : store.pending.action === "update" ? qsTr("Update ") + store.pending.name
                                                                        : qsTr("Install ") + store.pending.name
        onAccepted: {
            if (store.pending)
                Registry.install(store.pending.id)
        }

        contentItem: ColumnLayout {
            spacing: 8

            Text {
                objectName: "pluginStoreConfirmWho"
                Layout.fillWidth: true
                text: store.pending ? store.pending.name + " " + store.pending.version + qsTr(" from ")
                                      + store.pending.publisher : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            Text {
                objectName: "pluginStoreConfirmWhat"
                Layout.fillWidth: true
                text: qsTr("It will be able to ") + store.describe(store.pending ? store.pending.capabilities : null) + "."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: Theme.fontBase
            }
            Text {
                objectName: "pluginStoreConfirmRights"
                Layout.fillWidth: true
                text: PluginTexts.nativeRights
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.fontSmall
            }
        }
    }
}
