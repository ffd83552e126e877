import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App

// Free-text notes on the open project's tune. The text is read once when the
// page is built and written back only by "Save notes".
Rectangle {
    id: view

    color: Theme.appBackground

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padL
        spacing: Theme.pad

        RowLayout {
            Layout.fillWidth: true

            SettingsTitle {
                text: "Tune notes"
            }
            Item {
                Layout.fillWidth: true
            }
            EButton {
                text: "Save notes"
                accent: true
                onClicked: App.saveTuneNotes(editor.text)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.cardBackground
            border.width: 1
            border.color: Theme.border
            radius: Theme.radius

            Basic.ScrollView {
                anchors.fill: parent
                anchors.margins: 1

                Basic.TextArea {
                    id: editor
                    text: App.tuneNotes()
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: Theme.textPrimary
                    font.pixelSize: Theme.fontBase
                    selectionColor: Theme.accent
                    placeholderText: "Changes, findings and to-dos for this tune"
                    placeholderTextColor: Theme.textMuted
                    background: null
                }
            }
        }
    }
}
