import QtQuick
import QtQuick.Layouts
import Velmora.App

// The page of the start pages (welcome, first-run and new-project wizards):
// the logo, a left column with the eyebrow, heading, description, step list,
// a side slot and small print, and a rounded panel with a content area and
// a footer bar. Every size follows the page size and the interface scale.
Rectangle {
    id: frame

    default property alias contentData: contentHost.data
    property alias sideData: sideHost.data
    property alias footerData: footerHost.data

    property string eyebrow: ""
    property string heading: "Welcome"
    property string description: ""
    property string note: ""
    property var steps: []
    property int currentStep: 0

    readonly property real metricScale: Theme.uiScale
    readonly property bool compact: width < 1100 || height < 650
    readonly property int pageMargin: compact ? 24 : 32

    readonly property int logoWidth: compact ? 235 : 300
    readonly property int columnWidth: compact ? 235 : 300
    readonly property int columnSpacing: compact ? 12 : 18
    readonly property int panelMargin: compact ? 22 : 30
    readonly property int headingSize: Math.floor((compact ? 32 : 42) * Math.min(metricScale, 1.2))

    color: Theme.appBackground

    Item {
        id: body
        objectName: "startupFrameBody"
        x: frame.pageMargin
        y: frame.pageMargin
        width: Math.min(1600, frame.width - 2 * frame.pageMargin)
        height: frame.height - 2 * frame.pageMargin

        // The logo's word is drawn for the dark themes; in Light the mark
        // stands beside the word in the theme's own text colour, with no
        // plate behind it.
        Image {
            id: logo
            objectName: "startupLogo"
            width: frame.logoWidth
            height: frame.logoWidth * 214 / 1147
            source: "qrc:/branding/VLLogo.png"
            fillMode: Image.PreserveAspectFit
            mipmap: true
            opacity: Theme.themeName === "Light" ? 0 : 1
        }

        Item {
            objectName: "startupLogoLight"
            visible: Theme.themeName === "Light"
            anchors.fill: logo

            Image {
                objectName: "startupLogoMark"
                height: parent.height
                width: parent.height * 214 / 213
                source: "qrc:/branding/VLLogo.png"
                sourceClipRect: Qt.rect(0, 0, 214, 213)
                fillMode: Image.PreserveAspectFit
                mipmap: true
            }
            Text {
                objectName: "startupLogoWord"
                x: parent.height * 236 / 213
                // On the word's baseline in the picture.
                y: parent.height * 157 / 213 - baselineOffset
                text: "Velmora"
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: Math.round(parent.height * 0.68)
            }
        }

        RowLayout {
            anchors.top: logo.bottom
            anchors.topMargin: frame.compact ? 24 : 32
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: frame.compact ? 24 : 40

            // The column is a layout of its own, not nested in the row:
            // Qt 6.4 does not lay out a nested layout again when only its
            // content changes (the heading's size, the description shown
            // when the page leaves its compact form).
            Item {
                Layout.preferredWidth: frame.columnWidth
                Layout.minimumWidth: frame.columnWidth
                Layout.maximumWidth: frame.columnWidth
                Layout.fillHeight: true

                ColumnLayout {
                    objectName: "startupColumn"
                    anchors.fill: parent
                    spacing: frame.columnSpacing

                    Text {
                        objectName: "startupEyebrow"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: frame.eyebrow
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Math.round(12 * Theme.uiScale)
                        wrapMode: Text.Wrap
                    }

                    Text {
                        objectName: "startupHeading"
                        Layout.fillWidth: true
                        text: frame.heading
                        textFormat: Text.PlainText
                        color: Theme.textPrimary
                        font.pixelSize: frame.headingSize
                        font.weight: Font.Medium
                        font.letterSpacing: -0.8
                        lineHeight: 1.06
                        wrapMode: Text.Wrap
                    }

                    Text {
                        objectName: "startupDescription"
                        Layout.fillWidth: true
                        visible: text !== "" && !(frame.compact && frame.steps.length > 0)
                        text: frame.description
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Math.floor(14 * frame.metricScale)
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                    }

                    ColumnLayout {
                        objectName: "startupSteps"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        visible: frame.steps.length > 0
                        spacing: 10

                        LayoutRepeater {
                            model: frame.steps

                            StartupStep {
                                Layout.fillWidth: true
                                objectName: "startupStep:" + index
                                stepIndex: index
                                title: modelData
                                currentStep: frame.currentStep
                                titleSize: Math.floor(14 * frame.metricScale)
                            }
                        }
                    }

                    ColumnLayout {
                        id: sideHost
                        objectName: "sideHost"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: frame.columnSpacing
                    }

                    Text {
                        objectName: "startupNote"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: frame.note
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Math.floor(12 * Math.min(frame.metricScale, 1.2))
                        lineHeight: 1.3
                        wrapMode: Text.Wrap
                    }
                }
            }

            Rectangle {
                id: panel
                objectName: "startupPanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0
                radius: 16
                color: Theme.panelBackground
                border.width: 1
                border.color: Theme.border

                Item {
                    id: contentHost
                    objectName: "contentHost"
                    anchors.fill: parent
                    anchors.leftMargin: frame.panelMargin
                    anchors.topMargin: frame.panelMargin
                    anchors.rightMargin: frame.panelMargin
                    anchors.bottomMargin: 88
                }

                Rectangle {
                    objectName: "startupDivider"
                    x: 24
                    width: panel.width - 48
                    height: 1
                    anchors.bottom: footerHost.top
                    anchors.bottomMargin: 14
                    color: Theme.border
                }

                Item {
                    id: footerHost
                    objectName: "footerHost"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: frame.panelMargin
                    height: 42
                }
            }
        }
    }
}
