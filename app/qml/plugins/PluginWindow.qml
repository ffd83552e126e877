import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic as Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Velmora.App
import "PluginTexts.js" as PluginTexts

// The "Plugins" tool window: the installed plug-ins with their workers, logs
// and versions, package and development installs, publisher keys, and the
// catalog in its second tab. Every operation belongs to Plugins (and the
// catalog to Registry); the window only decides what is enabled when.
// Plug-in texts are shown as plain text.
Window {
    id: window

    WindowEscape { window: window }

    objectName: "pluginManagerWindow"
    title: qsTr("Plugins")
    width: 820
    height: 620
    minimumWidth: 640
    minimumHeight: 460
    color: Theme.appBackground

    property string removeId: ""

    // The cards follow the plug-ins while the window is shown. The window is
    // made hidden at start and the manager tells every change of a worker's
    // state, the stop of each one at Exit among them: a hidden window keeps
    // the cards it showed last and takes the list again when it is shown,
    // rather than building every card for each change nobody sees.
    readonly property var livePlugins: visible ? Plugins.plugins : null
    property var shownPlugins: []
    onLivePluginsChanged: {
        if (livePlugins !== null)
            shownPlugins = livePlugins
    }

    function tabLabel(index) {
        if (index === 0)
            return qsTr("Installed")
        const n = Registry.updates
        if (n > 0)
            return qsTr("Get plugins") + " (" + n + " " + (n === 1 ? qsTr("update") : qsTr("updates")) + ")"
        return qsTr("Get plugins")
    }

    function identityLine(plugin) {
        return plugin.signed ? plugin.id + "  · " + plugin.version + "  · " + plugin.publisher
                             : plugin.id + "  · " + qsTr("Development")
    }

    function diagnostics(plugin) {
        return "Velmora " + Qt.application.version + " (" + Qt.platform.os + ")\n"
                + "Plugin: " + plugin.id + "\n"
                + "Plugin version: " + plugin.version + "\n"
                + plugin.error + "\n"
                + plugin.logs
    }

    function reviewText(shown) {
        const inspected = shown || {}
        const list = value => value ? value.join(", ") : ""
        return inspected.name + " " + inspected.version + "\n"
                + qsTr("Publisher: ") + inspected.publisher + " (" + inspected.keyId + ")\n"
                + qsTr("Capabilities: ") + list(inspected.capabilities) + "\n"
                + qsTr("New grants: ") + list(inspected.addedCapabilities)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text {
            text: qsTr("Plugins")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: Theme.fontLarge
            font.weight: Font.Medium
        }

        Basic.TabBar {
            id: tabs

            objectName: "pluginTabs"
            Layout.fillWidth: true
            background: null

            Repeater {
                model: 2

                Basic.TabButton {
                    id: tab

                    required property int index

                    objectName: "pluginTab:" + index
                    text: window.tabLabel(index)

                    contentItem: Text {
                        text: tab.text
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontBase
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tab.checked ? Theme.textPrimary : Theme.textSecondary
                    }
                    background: Item {
                        implicitHeight: Theme.controlHeight

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 2
                            color: tab.checked ? Theme.accent : Theme.border
                        }
                    }
                }
            }
        }

        Loader {
            objectName: "pluginStorePage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: tabs.currentIndex === 1
            visible: active
            sourceComponent: PluginStoreView {}
        }

        // The help, the buttons and the error stand in a column that follows
        // their wrapped heights at once; the list takes the room below them.
        Item {
            objectName: "pluginInstalledPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: tabs.currentIndex === 0

            Column {
                id: installedHead

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 12

                Text {
                    objectName: "pluginInfo"
                    width: parent.width
                    text: Plugins.safeMode
                          ? qsTr("Safe mode — all plugins are disabled for this launch.")
                          : qsTr("Install signed packages from trusted publishers. Native code runs in a separate worker with your account's OS access. Development manifests require --plugin-development.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontBase
                }

                RowLayout {
                    spacing: Theme.pad

                    EButton {
                        objectName: "pluginTrustKey"
                        text: qsTr("Trust publisher key…")
                        enabled: !Plugins.safeMode
                        onClicked: keyDialog.open()
                    }
                    EButton {
                        objectName: "pluginInstallPackage"
                        text: qsTr("Install package…")
                        enabled: !Plugins.safeMode
                        onClicked: packageDialog.open()
                    }
                    EButton {
                        objectName: "pluginLoad"
                        text: qsTr("Load development manifest…")
                        enabled: Plugins.developmentEnabled && !Plugins.safeMode
                        onClicked: manifestDialog.open()
                    }
                }

                Text {
                    objectName: "pluginError"
                    width: parent.width
                    visible: text !== ""
                    text: Plugins.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: Theme.fontBase
                }
            }

            ListView {
                id: list

                objectName: "pluginList"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: installedHead.bottom
                anchors.topMargin: 12
                anchors.bottom: parent.bottom
                clip: true
                spacing: 12
                model: window.shownPlugins
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: EScrollBar {}

                delegate: Rectangle {
                    id: card

                    required property var modelData
                    readonly property var plugin: modelData

                    objectName: "pluginCard:" + plugin.id
                    width: ListView.view.width
                    height: cardContent.implicitHeight + 24
                    color: Theme.cardBackground
                    radius: Theme.radius

                    ColumnLayout {
                        id: cardContent

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.pad

                            Text {
                                objectName: "pluginName:" + card.plugin.id
                                Layout.fillWidth: true
                                text: card.plugin.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.bold: true
                                font.pixelSize: Theme.fontBase
                                color: Theme.textPrimary
                            }
                            Text {
                                objectName: "pluginState:" + card.plugin.id
                                text: card.plugin.state
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.fontBase
                                color: Theme.textSecondary
                            }
                            EButton {
                                objectName: "pluginRestart:" + card.plugin.id
                                text: qsTr("Start / restart")
                                enabled: card.plugin.canRestart
                                onClicked: Plugins.restart(card.plugin.id)
                            }
                            EButton {
                                objectName: "pluginDisable:" + card.plugin.id
                                text: qsTr("Disable")
                                enabled: card.plugin.canDisable
                                onClicked: Plugins.disable(card.plugin.id)
                            }
                            EButton {
                                objectName: "pluginEnable:" + card.plugin.id
                                visible: card.plugin.signed && !card.plugin.enabled
                                text: qsTr("Enable")
                                onClicked: Plugins.enable(card.plugin.id)
                            }
                        }

                        Text {
                            objectName: "pluginIdentity:" + card.plugin.id
                            Layout.fillWidth: true
                            text: window.identityLine(card.plugin)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontBase
                            color: Theme.textSecondary
                        }

                        RowLayout {
                            visible: card.plugin.signed
                            spacing: Theme.pad

                            EButton {
                                objectName: "pluginRollback:" + card.plugin.id
                                text: qsTr("Rollback")
                                enabled: card.plugin.previous !== undefined && card.plugin.previous !== ""
                                onClicked: Plugins.rollback(card.plugin.id)
                            }
                            EButton {
                                objectName: "pluginRemove:" + card.plugin.id
                                text: qsTr("Remove…")
                                onClicked: {
                                    window.removeId = card.plugin.id
                                    removeDialog.open()
                                }
                            }
                        }

                        Text {
                            objectName: "pluginCardError:" + card.plugin.id
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: card.plugin.error
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.fontBase
                            color: Theme.error
                        }

                        EButton {
                            objectName: "pluginDiagnostics:" + card.plugin.id
                            text: qsTr("Copy diagnostics")
                            enabled: card.plugin.logs !== "" || card.plugin.error !== ""
                            onClicked: PluginTune.copyText(window.diagnostics(card.plugin))
                        }

                        ScrollView {
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.round(140 * Theme.uiScale)
                            clip: true

                            Basic.TextArea {
                                objectName: "pluginLogs:" + card.plugin.id
                                text: card.plugin.logs
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                wrapMode: TextEdit.Wrap
                                selectByMouse: true
                                color: Theme.textPrimary
                                font.family: Qt.platform.os === "windows" ? "Consolas" : "monospace"
                                font.pixelSize: Theme.fontBase
                                background: null
                            }
                        }
                    }
                }
            }
        }
    }

    EFileDialog {
        id: manifestDialog

        nameFilters: [qsTr("Development manifest (*.json)")]
        onAccepted: Plugins.loadDevelopment(selectedFile.toString())
    }

    EFileDialog {
        id: packageDialog

        nameFilters: [qsTr("Velmora plugin (*.vlplugin)")]
        onAccepted: window.inspect(selectedFile.toString())
    }

    EFileDialog {
        id: keyDialog

        nameFilters: [qsTr("Publisher public key (*.json)")]
        onAccepted: Plugins.trustPublisher(selectedFile.toString())
    }

    // The package dialog's choice: only a package that verified is offered
    // for review.
    function inspect(url) {
        if (Plugins.inspectPackage(url))
            reviewDialog.open()
    }

    PluginDialog {
        id: reviewDialog

        objectName: "pluginReview"
        title: qsTr("Install verified plugin")
        width: Math.min(560, window.width - 40)
        onAccepted: Plugins.installInspected()

        contentItem: ColumnLayout {
            spacing: 8

            Text {
                objectName: "pluginReviewText"
                Layout.fillWidth: true
                text: window.reviewText(Plugins.inspected)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            Text {
                objectName: "pluginReviewRights"
                Layout.fillWidth: true
                text: PluginTexts.nativeRights
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.fontSmall
            }
        }
    }

    PluginDialog {
        id: removeDialog

        objectName: "pluginRemoveDialog"
        title: qsTr("Remove plugin")
        width: Math.round(400 * Theme.uiScale)
        acceptText: qsTr("Yes")
        rejectText: qsTr("No")
        property bool keepSettings: true
        onAccepted: Plugins.remove(window.removeId, keepSettings)

        contentItem: ColumnLayout {
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: qsTr("Remove ") + window.removeId + "?"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pixelSize: Theme.fontBase
            }
            ECheckBox {
                objectName: "pluginKeepSettings"
                text: qsTr("Keep plugin settings")
                checked: removeDialog.keepSettings
                onToggled: removeDialog.keepSettings = checked
            }
        }
    }
}
