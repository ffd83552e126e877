import QtQuick
import QtQuick.Layouts

// One row of a start page's step list: a numbered circle and the step's
// title, coloured by whether the step is done, current or still to come.
RowLayout {
    id: step

    property int stepIndex: 0
    property string title
    property int currentStep: 0
    property int titleSize: 14

    readonly property bool done: stepIndex < currentStep
    readonly property bool current: stepIndex === currentStep

    spacing: 12

    Rectangle {
        Layout.preferredWidth: Math.round(30 * Theme.uiScale)
        Layout.preferredHeight: Layout.preferredWidth
        Layout.alignment: Qt.AlignTop
        radius: Layout.preferredWidth / 2
        color: step.current ? Theme.accent : Theme.cardBackground
        border.width: 1
        border.color: step.done || step.current ? Theme.accent : Theme.border

        Text {
            textFormat: Text.PlainText
            objectName: "stepMark"
            anchors.centerIn: parent
            text: step.done ? "✓" : String(step.stepIndex + 1).padStart(2, "0")
            color: step.current ? "white" : step.done ? Theme.accent : Theme.textSecondary
            font.pixelSize: Math.round(12 * Theme.uiScale)
        }
    }

    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: step.title
        textFormat: Text.PlainText
        color: step.current ? Theme.textPrimary : Theme.textSecondary
        font.pixelSize: step.titleSize
        font.weight: step.current ? Font.Medium : Font.Normal
        wrapMode: Text.Wrap
    }
}
