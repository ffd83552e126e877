import QtQuick
import Velmora.App

// Kinds that host other components: the table (9) and curve (10) editors,
// each with its own editor controller, or the live cell of a table; the live
// graph (13); and the image (11) that shows one of its states.
Item {
    id: kinds

    required property Item host
    readonly property var rec: host.record
    readonly property bool editorKind: host.wtype === 9 || host.wtype === 10
    readonly property string tableOrCurveId: host.textOf(rec.tableOrCurveId)

    anchors.fill: parent

    // ---- table and curve ----------------------------------------------------------
    Item {
        id: widgetEditorHost
        property var controller: null
        property string controllerFor: ""

        function release() {
            if (controller)
                App.releaseEditor(controller)
            controller = null
            controllerFor = ""
        }
        // A new identifier gets a new editor; the old one goes back.
        function attach() {
            if (kinds.editorKind && kinds.tableOrCurveId === controllerFor && controller)
                return
            release()
            if (!kinds.editorKind || kinds.tableOrCurveId === "")
                return
            controller = kinds.host.wtype === 9 ? App.createTableEditor(kinds.tableOrCurveId)
                                                : App.createCurveEditor(kinds.tableOrCurveId)
            controllerFor = kinds.tableOrCurveId
        }

        objectName: "widgetEditorHost:" + kinds.host.wid
        visible: kinds.editorKind
        anchors.fill: parent
        anchors.margins: 3
        clip: true
        Component.onCompleted: attach()
        Component.onDestruction: release()
        Connections {
            target: kinds
            function onTableOrCurveIdChanged() { widgetEditorHost.attach() }
        }

        Loader {
            id: editorLoader
            readonly property bool cellOnly: kinds.host.wtype === 9 && kinds.rec.tableCellOnly === true
            anchors.fill: parent
            active: widgetEditorHost.controller !== null && !cellOnly
            enabled: !kinds.host.editMode && kinds.rec.isClickThrough !== true
            // The editor views are loaded by name: the curve view itself shows
            // this item for its gauge, so a typed reference would be circular.
            source: kinds.host.wtype === 9 ? "../editors/TableEditorView.qml" : "../editors/CurveEditorView.qml"
            onLoaded: {
                item.editor = Qt.binding(() => widgetEditorHost.controller)
                item.titleOverride = Qt.binding(() => kinds.ownTitle())
                if (kinds.host.wtype === 9) {
                    item.fontLimit = 0
                    item.show3D = kinds.rec.tableShow3D === true
                }
            }
        }
        Loader {
            anchors.fill: parent
            active: widgetEditorHost.controller !== null && editorLoader.cellOnly
            sourceComponent: liveCellComponent
        }

        Text {
            textFormat: Text.PlainText
            visible: widgetEditorHost.controller === null
            anchors.centerIn: parent
            width: Math.max(0, parent.width - 12)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            text: "Choose a " + (kinds.host.wtype === 9 ? "table" : "curve") + " in Widget Properties"
        }
    }

    Component {
        id: liveCellComponent
        Rectangle {
            id: liveCell
            readonly property var editor: widgetEditorHost.controller
            property int revision: 0
            readonly property int row: editor && editor.traceRow > 0 ? editor.traceRow : 1
            readonly property int col: editor && editor.traceCol > 0 ? editor.traceCol : 1
            objectName: "tableLiveCell:" + kinds.host.wid
            color: { revision; return editor ? editor.cellColor(row, col) : "transparent" }

            Connections {
                target: liveCell.editor
                function onTableChanged() { liveCell.revision += 1 }
            }
            Connections {
                target: App
                function onLiveDataChanged() {
                    const e = liveCell.editor
                    if (e && e.hasTable && e.xChannel() !== "")
                        e.setTraceValues(App.liveValue(e.xChannel()), App.liveValue(e.yChannel()))
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tableLiveCellText:" + kinds.host.wid
                anchors.fill: parent
                anchors.margins: 4
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: { liveCell.revision; return liveCell.editor ? liveCell.editor.displayText(liveCell.row, liveCell.col) : "" }
                color: liveCell.editor ? liveCell.editor.fontColor : Theme.textPrimary
                font.pixelSize: Math.max(8, Math.trunc(0.7 * liveCell.height))
                fontSizeMode: Text.Fit
                minimumPixelSize: 8
            }
        }
    }

    function ownTitle() {
        const title = host.textOf(rec.title)
        return title === "" || title === "Table" || title === "Curve" ? "" : title
    }

    // ---- live graph ----------------------------------------------------------------
    Loader {
        anchors.fill: parent
        active: kinds.host.wtype === 13
        visible: active
        clip: true
        sourceComponent: Component { LiveGraphWidget { widgetData: kinds.rec } }
    }

    // ---- image states ----------------------------------------------------------------
    Item {
        id: stateImages
        readonly property var states: {
            if (kinds.host.wtype !== 11)
                return []
            if (kinds.rec.isStaticImage === true)
                return [{ imagePath: kinds.host.textOf(kinds.rec.staticImagePath), threshold: null, order: 0 }]
            const list = Array.isArray(kinds.rec.imageStates) ? kinds.rec.imageStates.slice() : []
            return list.sort((a, b) => Number(a.order) - Number(b.order))
        }
        readonly property int selectedState: {
            const v = kinds.host.liveValue
            let fallback = -1
            let best = -1
            for (let i = 0; i < states.length; ++i) {
                const t = states[i].threshold
                if (t === null || t === undefined) {
                    fallback = i
                } else if (isFinite(v) && v >= Number(t) && (best < 0 || Number(t) > Number(states[best].threshold))) {
                    best = i
                }
            }
            return best >= 0 ? best : fallback
        }
        readonly property int stretch: Math.trunc(kinds.host.numberOf(kinds.rec.imageStretch, 0))
        anchors.fill: parent
        visible: kinds.host.wtype === 11

        Repeater {
            model: stateImages.states

            // A state's picture is loaded while it shows and let go when it
            // hides, decoded at the size it is drawn (in device pixels); an
            // animated one plays where its frames hold no more than that.
            Item {
                id: stateItem
                required property var modelData
                required property int index
                readonly property string path: kinds.host.textOf(modelData.imagePath)
                readonly property int status: picture.item ? picture.item.status : Image.Null
                readonly property int fillMode: stateImages.stretch === 1 ? Image.Stretch
                                              : stateImages.stretch === 2 ? Image.Pad
                                              : stateImages.stretch === 3 ? Image.PreserveAspectCrop
                                              : Image.PreserveAspectFit
                // Of an animated picture: its frames and how it plays.
                readonly property int frameCount: picture.item ? (picture.item.frameCount || 0) : 0
                readonly property int currentFrame: picture.item ? (picture.item.currentFrame || 0) : 0
                readonly property bool playing: picture.item ? picture.item.playing === true : false
                objectName: "stateImage:" + kinds.host.wid + ":" + index
                anchors.fill: parent
                visible: index === stateImages.selectedState && path !== ""

                Loader {
                    id: picture
                    anchors.fill: parent
                    active: stateItem.visible && stateItem.width >= 1 && stateItem.height >= 1
                    sourceComponent: App.dashboard.playsAnimated(stateItem.path,
                                                                 Math.ceil(stateItem.width * kinds.host.pageScale
                                                                           * Screen.devicePixelRatio),
                                                                 Math.ceil(stateItem.height * kinds.host.pageScale
                                                                           * Screen.devicePixelRatio))
                                     ? animatedPicture : stillPicture
                }

                Component {
                    id: stillPicture
                    DashboardPicture {
                        anchors.fill: parent
                        path: stateItem.path
                        fillMode: stateItem.fillMode
                    }
                }

                Component {
                    id: animatedPicture
                    // The frames of the file are decoded once and shared by
                    // every widget that shows it; each widget plays them at
                    // its own pace, from the first frame whenever it shows.
                    Image {
                        id: animated
                        objectName: "animatedPicture"
                        anchors.fill: parent
                        readonly property bool loops: kinds.rec.loopGif !== false
                        readonly property int frameCount: frames.frameCount
                        property int currentFrame: 0
                        property bool playing: false
                        source: frames.sourceBase !== "" ? frames.sourceBase + currentFrame : ""
                        fillMode: stateItem.fillMode

                        AnimationFrames {
                            id: frames
                            file: App.dashboard.pictureUrl(stateItem.path)
                        }
                        Timer {
                            id: nextFrame
                            repeat: false
                            onTriggered: animated.advance()
                        }

                        function restart() {
                            nextFrame.stop()
                            currentFrame = 0
                            playing = visible && frameCount > 1 && status !== Image.Error
                            if (playing) {
                                nextFrame.interval = frames.delay(0)
                                nextFrame.start()
                            }
                        }
                        // The next frame after the current one has shown
                        // its time; a picture that plays once stops on its
                        // last frame.
                        function advance() {
                            if (!playing)
                                return
                            let next = currentFrame + 1
                            if (next >= frameCount) {
                                if (!loops || frameCount < 2) {
                                    playing = false
                                    currentFrame = Math.max(0, frameCount - 1)
                                    return
                                }
                                next = 0
                            }
                            currentFrame = next
                            nextFrame.interval = frames.delay(next)
                            nextFrame.start()
                        }
                        onVisibleChanged: restart()
                        onLoopsChanged: restart()
                        onFrameCountChanged: if (currentFrame >= frameCount) restart()
                        onStatusChanged: if (status === Image.Error) { nextFrame.stop(); playing = false }
                        Component.onCompleted: restart()
                    }
                }
            }
        }
    }
}
