import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// The open project's restore points, newest first. A row's "Restore…" asks
// for the preview in which the user picks what to take over; "Delete" removes
// the snapshot at once. The list is read when the page is built and after
// each create and delete made here.
Rectangle {
    id: view

    // Asks for a preview of a restore point's tune against the current one.
    signal previewRequested(string filePath, string name)

    property var points: []

    function refresh() {
        points = App.restorePoints()
    }

    color: Theme.appBackground
    Component.onCompleted: refresh()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padL
        spacing: Theme.pad

        RowLayout {
            Layout.fillWidth: true

            SettingsTitle {
                text: "Restore points"
            }
            Item {
                Layout.fillWidth: true
            }
            EButton {
                text: "Create restore point"
                accent: true
                onClicked: {
                    App.createRestorePoint("Manual")
                    view.refresh()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.panelBackground
            border.width: 1
            border.color: Theme.border

            ListView {
                id: list
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                highlightFollowsCurrentItem: false
                currentIndex: -1
                model: view.points

                Basic.ScrollBar.vertical: EScrollBar {}

                delegate: Rectangle {
                    id: row

                    required property int index
                    required property var modelData

                    width: ListView.view.width
                    height: 52
                    color: index % 2 === 0 ? "transparent" : Theme.cardBackground

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.padL
                        anchors.rightMargin: Theme.padL
                        spacing: Theme.padL

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1

                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.reason ? row.modelData.reason + "  ·  " + row.modelData.fileName
                                                           : row.modelData.fileName
                                textFormat: Text.PlainText
                                color: Theme.textPrimary
                                font.pixelSize: Theme.fontBase
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.date + "  ·  " + (row.modelData.signature || "")
                                textFormat: Text.PlainText
                                color: Theme.textMuted
                                font.pixelSize: Theme.fontSmall
                                elide: Text.ElideMiddle
                            }
                        }
                        EButton {
                            objectName: "restorePointPreview"
                            text: "Restore…"
                            onClicked: view.previewRequested(row.modelData.filePath, row.modelData.fileName)
                        }
                        Text {
                            objectName: "restorePointDelete"
                            text: "Delete"
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.fontBase
                            color: deleteHover.hovered ? Theme.error : Theme.textMuted

                            HoverHandler {
                                id: deleteHover
                                cursorShape: Qt.PointingHandCursor
                            }
                            TapHandler {
                                onTapped: {
                                    App.deleteRestorePoint(row.modelData.filePath)
                                    view.refresh()
                                }
                            }
                        }
                    }
                }
            }

            Text {
                anchors.centerIn: parent
                visible: view.points.length === 0
                horizontalAlignment: Text.AlignHCenter
                text: "No restore points yet. Velmora makes one when you connect or save,\ndepending on your settings, and Create restore point makes one now."
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.fontBase
            }
        }
    }
}
