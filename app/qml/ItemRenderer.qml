import QtQuick
import QtQuick.Layouts
import "DialogMath.js" as DialogMath

// The slot of one dialog item: loads the component for the item's kind and
// binds the item to it. The slot is disabled with its item, so nothing in it
// takes input then.
Loader {
    id: slot

    required property var modelData
    property Item panel: null
    property bool compactPreview: false

    readonly property string kind: modelData && modelData.kind !== undefined ? String(modelData.kind) : ""
    readonly property bool flexible: !!panel && panel.fills && DialogMath.isFlexible(modelData)
    readonly property real naturalHeight: item ? item.implicitHeight : 0

    function componentFor(item) {
        switch (slot.kind) {
        case "tableGenerator": return generatorComp
        case "help": return helpComp
        case "portEditor": return unsupportedComp
        case "ms3Rtc": return rtcComp
        case "stdReqFuel": return stdReqFuelComp
        case "stdTpsCal": return stdTpsCalComp
        case "stdTrigWiz": return stdTrigWizComp
        case "stdRealtime": return stdRealtimeComp
        case "stdMissing": return stdMissingComp
        case "runtimePanel": return runtimePanelComp
        case "dialogSelector": return unsupportedComp
        case "field": return item && item.readOnlyBits === true ? readOnlyBitsComp : fieldComp
        case "gauge":
        case "runtimeValue": return gaugeComp
        case "label": return labelComp
        case "separator": return separatorComp
        case "settingSelector": return selectorComp
        case "table": return tableComp
        case "curve": return curveComp
        case "liveGraph": return liveGraphComp
        case "panel": return panelCardComp
        case "panelLink": return panelLinkComp
        case "commandButton": return commandButtonComp
        default: return unsupportedComp
        }
    }

    enabled: panel ? panel.isEnabled(modelData) : !(modelData && modelData.enabled === false)
    sourceComponent: componentFor(modelData)

    Layout.fillWidth: true
    Layout.alignment: Qt.AlignTop
    Layout.fillHeight: flexible
    Layout.preferredHeight: naturalHeight
    Layout.minimumHeight: panel && panel.fillMode && flexible && kind !== "panel" ? Math.min(220, naturalHeight)
                                                                                   : naturalHeight
    Layout.maximumHeight: flexible ? Number.POSITIVE_INFINITY : naturalHeight

    onLoaded: {
        if ("panel" in item)
            item.panel = Qt.binding(() => slot.panel)
        if ("itemData" in item)
            item.itemData = Qt.binding(() => slot.modelData)
        if ("compactPreview" in item)
            item.compactPreview = Qt.binding(() => slot.compactPreview)
    }

    Component {
        id: generatorComp
        TableGeneratorView {}
    }
    Component {
        id: helpComp
        DialogHelpPage {}
    }
    Component {
        id: rtcComp
        RtcPanel {}
    }
    Component {
        id: stdReqFuelComp
        StdReqFuelBox {}
    }
    Component {
        id: stdTpsCalComp
        StdTpsCalPanel {}
    }
    Component {
        id: stdTrigWizComp
        StdTrigWizPanel {}
    }
    Component {
        id: stdRealtimeComp
        StdRealtimeView {}
    }
    Component {
        id: stdMissingComp
        Text {
            property var itemData: ({})
            objectName: "stdMissing"
            text: itemData && itemData.message ? String(itemData.message) : ""
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBase
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: runtimePanelComp
        RuntimePanel {}
    }
    Component {
        id: readOnlyBitsComp
        PinReportRow {}
    }
    Component {
        id: fieldComp
        FieldRow {}
    }
    Component {
        id: gaugeComp
        GaugeRow {}
    }
    Component {
        id: labelComp
        DialogLabel {}
    }
    Component {
        id: separatorComp
        Item {
            implicitWidth: 260
            implicitHeight: 1
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.borderLight
            }
        }
    }
    Component {
        id: selectorComp
        SelectorRow {}
    }
    Component {
        id: tableComp
        EmbeddedTableEditor {}
    }
    Component {
        id: curveComp
        EmbeddedCurveEditor {}
    }
    Component {
        id: liveGraphComp
        LiveGraphView {}
    }
    Component {
        id: panelCardComp
        PanelCard {}
    }
    Component {
        id: panelLinkComp
        EButton {
            property var itemData: ({})
            property Item panel: null
            text: itemData && itemData.label !== undefined ? (panel ? panel.resolve(itemData.label) : String(itemData.label))
                                                           : qsTr("Open")
            onClicked: App.navigate(itemData && itemData.action ? String(itemData.action) : "")
        }
    }
    Component {
        id: commandButtonComp
        Item {
            property var itemData: ({})
            property Item panel: null
            implicitWidth: button.implicitWidth
            implicitHeight: button.implicitHeight
            EButton {
                id: button
                objectName: "dialogCommand:" + (parent.itemData && parent.itemData.command ? parent.itemData.command : "")
                text: parent.itemData && parent.itemData.label !== undefined
                      ? (parent.panel ? parent.panel.resolve(parent.itemData.label) : String(parent.itemData.label))
                      : qsTr("Command")
                enabled: App.connectionStatus === "Connected"
                onClicked: App.sendControllerCommand(parent.itemData && parent.itemData.command
                                                     ? String(parent.itemData.command) : "")
            }
        }
    }
    Component {
        id: unsupportedComp
        Text {
            property var itemData: ({})
            property Item panel: null
            readonly property string label: itemData && itemData.label !== undefined
                                            ? (panel ? panel.resolve(itemData.label) : String(itemData.label)) : ""
            text: (label !== "" ? label + " " : "") + "("
                  + (itemData && itemData.typeName ? String(itemData.typeName) : "?") + ")"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.fontSmall
            maximumLineCount: 1
        }
    }
}
