import QtQuick
import QtQuick.Controls.Basic as Basic
import "DialogMath.js" as DialogMath

// The generated pinout dialog as a list: the rows are kept as data and row
// controls are built only near the viewport and recycled while scrolling.
ListView {
    id: report

    property var node: ({})
    property int constructedRows: 0

    objectName: "dialogRegion:generatedPinout"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    spacing: Theme.padXs
    cacheBuffer: 64
    reuseItems: true
    highlightFollowsCurrentItem: false
    model: DialogMath.rowsFor(node, true, false)
    Basic.ScrollBar.vertical: Basic.ScrollBar {}

    delegate: Loader {
        id: rowLoader

        required property var modelData

        width: report.width - 12
        height: Math.max(Theme.controlHeight + 2 * Theme.padXs, item ? item.implicitHeight : 0)
        enabled: modelData.enabled
        sourceComponent: modelData.heading !== "" ? headingRow : modelData.pin ? pinRow : panelRow
        Component.onCompleted: report.constructedRows += 1

        Component {
            id: headingRow
            Rectangle {
                implicitHeight: headingText.implicitHeight + 2 * Theme.padS
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.accent }
                    GradientStop { position: 1; color: Theme.accentAlt }
                }
                Text {
                    id: headingText
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: Theme.pad
                    anchors.verticalCenter: parent.verticalCenter
                    text: App.displayText(rowLoader.modelData.heading, App.displayRevision)
                    textFormat: Text.PlainText
                    color: "#FFFFFF"
                    font.pixelSize: Theme.fontBase
                    font.bold: true
                    elide: Text.ElideRight
                }
            }
        }
        Component {
            id: pinRow
            PinReportRow {
                itemData: rowLoader.modelData.pin
            }
        }
        Component {
            id: panelRow
            DialogPanel {
                node: rowLoader.modelData.node
                showTitle: false
                fillMode: false
            }
        }
    }
}
