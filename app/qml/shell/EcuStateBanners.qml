import QtQuick
import Velmora.App

// The banners about the ECU over the page: a power cycle needed, a critical
// configuration error and the offer of the fast link, in this order.
Column {
    spacing: Theme.padS

    EcuBanner {
        objectName: "powerCycleBanner"
        width: parent.width
        visible: App.powerCycleRequired
        color: "#D32F2F"
        glyph: "⚠️"
        heading: qsTr("ECU Power Cycle Required")
        body: qsTr("A setting that requires a power cycle has been changed. Reset the ECU for changes to take effect.")

        EButton {
            text: qsTr("Dismiss")
            onClicked: App.dismissPowerCycleWarning()
        }
    }

    EcuBanner {
        objectName: "configErrorBanner"
        width: parent.width
        visible: App.configError !== ""
        color: "#D32F2F"
        glyph: "⚠️"
        heading: qsTr("Critical ECU Error")
        body: App.configError + "\n" + qsTr("Fix then reboot ECU.")

        EButton {
            text: qsTr("Dismiss")
            onClicked: App.dismissConfigError()
        }
    }

    EcuBanner {
        objectName: "fastLinkOffer"
        width: parent.width
        visible: App.fastLinkOffer
        color: Theme.panelBackground
        border.color: Theme.accent
        heading: qsTr("Faster live data is available")
        headingColor: Theme.textPrimary
        body: qsTr("This ECU can push every channel to Velmora instead of being polled, which gives several times more updates per second and logs every frame. It needs \"Allow fenk_rfc fast link\" turned on in the ECU's monitoring settings. Turn on sets it and burns.")
        bodyColor: Theme.textSecondary

        EButton {
            accent: true
            text: qsTr("Turn on")
            onClicked: App.enableFastLink()
        }
        EButton {
            text: qsTr("Not now")
            onClicked: App.dismissFastLinkOffer()
        }
    }
}
