/*
 * Authors Image, Text, Readout, Numeric, Bar and Gauge widgets through the properties dialog with
 * synthetic keys and clicks, and compares the rendered items with geometry and colours worked out
 * here. After that it saves and reopens the project, checks what came back and removes the readout
 * to see its timer go. The order of the stages matters: imageStates() finds the window and the
 * dialog and writes the two pictures that bar() and gauge() type in, and the checks after
 * reopening expect the last choice each stage applied. Live values enter through live(), and the
 * destructor clears them when a stage leaves early.
 */
#include "selftest/widgets/WidgetAuthoringSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/AlertFlash.h"
#include "dashboard/ColorContrast.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/DialogLayoutToolkit.h"
#include "selftest/DialogToolkit.h"
#include "selftest/FullRunHelpers.h"
#include "session/CommsController.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kStepMs = 160;
constexpr int kAfterKeyMs = 20;
constexpr int kAfterChoiceMs = 80;
constexpr int kAfterTypingMs = 70;
// The widgetType that a widget added as "Image" must carry in its stored map.
constexpr int kImageWidgetType = 11;
// Used for pixels in the bar and gauge geometry and for degrees in the needle's angle.
constexpr double kTolerance = 0.01;
constexpr int kGlideGraceMs = 1000;
// How long a readout's flash is waited for to start turning or to stop:
// only a hang takes it.
constexpr int kFlashBoundMs = 20000;

const QString kChannel = QStringLiteral("triggerSyncState");
const QString kWarning = QStringLiteral("#e0c000");
const QString kCritical = QStringLiteral("#d02030");

// A 1 x 1 GIF89a that loops for ever over two frames of 100 ms: green,
// then red.
const QByteArray kTwoStatesGif = QByteArray::fromHex(
    "4749463839610100010080000000ff00ff000021ff0b4e45545343415045322e30030100000021f904040a0000002c0000000001"
    "00010000020244010021f904040a0000002c00000000010001000002024c01003b");

// A property key and the text typed for it. gaugeSurvived() also uses the text as the expected
// stored value.
struct Field {
    QString key;
    QString text;
};

// A difference equal to the tolerance still passes; NaN fails, since a comparison with it is
// false.
bool near(double actual, double expected, double tolerance = kTolerance)
{
    return std::abs(actual - expected) <= tolerance;
}

// A null object and a property that does not exist both read as 0.0, so a caller that must tell
// them from a real zero has to check the object first.
double number(const QObject *object, const char *name)
{
    return object ? object->property(name).toDouble() : 0.0;
}

// Gives an invalid QColor for a null object or a property that holds no colour.
QColor colourOf(const QObject *object, const char *name = "color")
{
    return object ? object->property(name).value<QColor>() : QColor();
}

bool writeFilled(const QString &path, QRgb colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    // QImage picks the format from the file name's suffix, so the path needs one it knows, such as
    // .png.
    return image.save(path);
}

// The 25 pixels around the point (only those inside the picture) hold at
// least one of the colour, each channel within 11.
bool colourNear(const QImage &image, const QPoint &centre, const QColor &colour)
{
    // The 5 by 5 neighbourhood allows for the rounding of the position and the slack for blended
    // edges: a red of 208 is matched by 197 to 219.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint point = centre + QPoint(dx, dy);
            if (!image.rect().contains(point))
                continue;
            const QColor pixel = image.pixelColor(point);
            if (std::abs(pixel.red() - colour.red()) <= 11 && std::abs(pixel.green() - colour.green()) <= 11
                && std::abs(pixel.blue() - colour.blue()) <= 11)
                return true;
        }
    }
    return false;
}

// The gauge's radius: the widget item's own, else that of the first item
// below it that has one (the dial that fills the widget).
double gaugeRadiusOf(QQuickItem *item)
{
    const QVariant radius = item->property("gaugeRadius");
    // An item that has the property decides the result even when its radius is 0; among the
    // children a 0 lets the search go on to the next one, depth first.
    if (radius.isValid())
        return radius.toDouble();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        const double found = gaugeRadiusOf(child);
        if (found > 0)
            return found;
    }
    return 0.0;
}

class WidgetAuthoring
{
public:
    explicit WidgetAuthoring(SmokeContext &context)
        : m_tools(context.app, "dialog types: "), m_app(context.app), m_dashboard(*context.app.dashboard())
    {
    }

    ~WidgetAuthoring()
    {
        // run() drops the flag once it has cleared the overrides itself, so this acts only after a
        // stage has failed.
        if (m_overridden)
            m_tools.clearOverrides();
    }

    // A copy would share the overrides and clear them at its own end, while the first object may
    // still need them.
    WidgetAuthoring(const WidgetAuthoring &) = delete;
    WidgetAuthoring &operator=(const WidgetAuthoring &) = delete;

    bool run()
    {
        // evidence() and the stages before it work on the project as authored, and reopen() then
        // saves it. The removal comes last because checksAfterReopen() still reads the readout's
        // stored limits.
        if (!imageStates() || !textWidget() || !animatedImage() || !readout() || !numeric() || !bar() || !gauge()
            || !evidence() || !reopen() || !checksAfterReopen() || !readoutRemoval())
            return false;
        m_tools.clearOverrides();
        m_overridden = false;
        std::fprintf(stderr, "widget authoring: real form input, states/default/blank/order/removal, transparent "
                             "overlay, styled static/live Text, bars/gauges, save/reopen passed\n");
        return true;
    }

private:
    // ---- helpers -----------------------------------------------------------------

    bool fail(const QString &reason) const
    {
        // The constant false lets a stage report and leave in one statement.
        m_tools.line(reason);
        return false;
    }

    void wait(int ms) const { m_tools.driver().waitMs(ms); }

    // A gliding needle or bar may need longer than the fixed wait on a busy
    // machine: the condition is polled for up to a second more.
    static bool settles(const std::function<bool()> &condition)
    {
        // The timer starts with the call, so the extra second does not shrink by what the stage
        // has already spent.
        QElapsedTimer timer;
        timer.start();
        return UiDriver::waitUntil(timer, condition, kGlideGraceMs);
    }

    QQuickItem *find(const QString &name) const { return m_tools.find(m_window, name); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) const
    {
        // A press without a release, handled before sendEvent() returns. The window passes it to
        // the item with the active focus, so focus() must have been called for the intended field.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, false, 1);
        QCoreApplication::sendEvent(m_window, &event);
    }

    // Press and release of the key to the item's window.
    void sendKey(QQuickItem *item, int key) const
    {
        // Uses the item's own window, since a popup's content need not lie in m_window. An item
        // without a window gets no key, but the wait still runs.
        if (QQuickWindow *window = item->window()) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
            QCoreApplication::sendEvent(window, &down);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false, 1);
            QCoreApplication::sendEvent(window, &up);
        }
        wait(kAfterKeyMs);
    }

    void focus(QQuickItem *item) const
    {
        m_tools.driver().scrollIntoView(item);
        // forceActiveFocus() also gives the focus to the enclosing focus scopes; setting the
        // item's focus alone would not bring it the window's keys inside a dialog.
        item->forceActiveFocus();
    }

    // Home, then index times Down on the property's focused drop-down.
    bool choosePropertyOption(const QString &key, int index) const
    {
        QQuickItem *item = find(QStringLiteral("widgetProperty:") + key);
        if (!item)
            return false;
        focus(item);
        // Home goes to the first entry whatever was chosen before, which makes the index absolute:
        // 2 is Home, Down, Down.
        press(Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            press(Qt::Key_Down);
        wait(kAfterChoiceMs);
        return true;
    }

    // Selects all of the field, types the text over it (or deletes it) and
    // leaves the field with Tab, so that its edit is stored.
    bool typeIntoField(const QString &name, const QString &text) const
    {
        QQuickItem *item = find(name);
        if (!item) {
            m_tools.line(QStringLiteral("missing field: %1").arg(name));
            return false;
        }
        focus(item);
        press(Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            // An event with an empty text would leave the selected content in place, so it is
            // deleted by key.
            press(Qt::Key_Backspace);
        } else if (name.contains(QLatin1String("Path"))) {
            // A picture's path is typed as a tuner types it, one letter at
            // a time, each prefix naming no file yet.
            for (const QChar letter : text) {
                press(0, Qt::NoModifier, QString(letter));
                // Lets the form react to the prefix typed so far before the next letter arrives.
                QCoreApplication::processEvents();
            }
        } else {
            press(0, Qt::NoModifier, text);
        }
        press(Qt::Key_Tab);
        wait(kAfterTypingMs);
        return true;
    }

    bool typeFields(const std::vector<Field> &fields) const
    {
        for (const Field &field : fields) {
            // Stops at the first missing field. The earlier ones are then typed but not applied,
            // since callers reach apply() only after this has succeeded.
            if (!typeIntoField(QStringLiteral("widgetProperty:") + field.key, field.text))
                return false;
        }
        return true;
    }

    bool click(const QString &name) { return m_tools.clickButton(m_window, name); }
    bool apply() { return click(QStringLiteral("applyWidgetProperties")); }
    bool openFor(const QString &id) { return m_tools.openDialogFor(m_dialog, id); }

    // Opens the dialog for the widget, chooses the option and applies it.
    bool applyChoice(const QString &id, const QString &key, int index)
    {
        // The chain stops at the first failure, so nothing is chosen in a dialog that did not open
        // and nothing is applied without a choice.
        return openFor(id) && choosePropertyOption(key, index) && apply();
    }

    void live(double value)
    {
        // Set before the override goes in, so that the destructor clears it whatever follows.
        // Despite the helper's name the value arrives on the channel the widgets show: live(2)
        // makes the Text widget read "State 2".
        m_overridden = true;
        m_tools.setSyncedRpmOverride(value);
    }

    QQuickItem *widgetItem(const QString &id) const { return find(QStringLiteral("dashboardWidget:") + id); }

    QObject *flashTimer(const QString &id) const
    {
        QQuickItem *widget = widgetItem(id);
        // The timer is looked up as an object below the widget and not as an item. Null when the
        // widget is not found or has no such timer.
        return widget ? findObjectBelow(widget, QStringLiteral("readoutFlashTimer:") + id) : nullptr;
    }

    // Usable only after imageStates() has set m_folder to the project's folder.
    QString path(const QString &file) const { return QDir(m_folder).filePath(file); }

    // ---- image widget and its states -------------------------------------------

    bool findDashboardWindow()
    {
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            // The window is recognised by its "dashboardView" item, not by its title, and the
            // first match is taken.
            if (quick && m_tools.driver().findItem(quick->contentItem(), QStringLiteral("dashboardView"))) {
                m_window = quick;
                return true;
            }
        }
        return fail(QStringLiteral("image widget not on dashboard"));
    }

    bool addImageThroughMenu()
    {
        QQuickItem *control = find(QStringLiteral("dashboardAddWidget"));
        if (!control)
            return fail(QStringLiteral("Add widget control missing"));
        // A click that reports failure gets a further wait but does not end the stage; the popup's
        // own visible state decides below.
        if (!m_tools.driver().clickItemAt(control, Qt::LeftButton, 0.5, 0.5))
            wait(kStepMs);
        wait(kStepMs);
        auto *popup = control->property("popup").value<QObject *>();
        auto *content = popup ? qobject_cast<QQuickItem *>(popup->property("contentItem").value<QObject *>()) : nullptr;
        if (!content || !popup->property("visible").toBool())
            return fail(QStringLiteral("Add widget popup did not open"));
        const qsizetype position = listProperty(control, "model").indexOf(QVariant(QStringLiteral("Image")));
        // Position 0 fails like a missing entry (-1): Image is expected behind at least one other
        // entry of the model.
        if (position <= 0)
            return fail(QStringLiteral("Image missing from Add widget menu"));
        // Position times Down after Home takes the menu's rows to be in the order of the model.
        sendKey(content, Qt::Key_Home);
        for (qsizetype i = 0; i < position; ++i)
            sendKey(content, Qt::Key_Down);
        sendKey(content, Qt::Key_Return);
        wait(kStepMs);
        // Looked up once and kept, because the openFor() calls of all later stages work on this
        // dialog.
        m_dialog = findObjectBelow(m_window, QStringLiteral("widgetPropertiesDialog"));
        if (!m_dialog)
            return fail(QStringLiteral("widget authoring dialog missing"));
        // The menu gives no id back, so the new widget's id is taken from the dialog that opened
        // for it.
        m_imageId = m_dialog->property("widgetId").toString();
        if (m_imageId.isEmpty()
            || m_dashboard.widgetById(m_imageId).value(QStringLiteral("widgetType")).toInt() != kImageWidgetType
            || !m_dialog->property("visible").toBool())
            return fail(QStringLiteral("Add Image did not open its properties"));
        return true;
    }

    bool typeImageChannel()
    {
        if (!openFor(m_imageId))
            return false;
        QObject *field = findObjectBelow(m_dialog, QStringLiteral("widgetChannelField"));
        // The keys go to the control's inner input item, not to the control itself.
        auto *input = field ? qobject_cast<QQuickItem *>(field->property("contentItem").value<QObject *>()) : nullptr;
        if (!input)
            return fail(QStringLiteral("new Image channel input missing"));
        focus(input);
        press(Qt::Key_A, Qt::ControlModifier);
        // There is no Apply here: the dialog stays open, and editImageStates() adds its states to
        // the same draft and applies everything at once.
        press(0, Qt::NoModifier, kChannel);
        wait(kStepMs);
        return true;
    }

    bool editImageStates()
    {
        // Four states are added and one is removed. After the removal the list is green, red with
        // threshold 50, and a third without a picture at 100. Moving entry 2 up gives green,
        // blank, red; moving entry 1 down brings back green, red, blank. The result therefore
        // shows that both moves work and that their effects cancel out, and
        // statesFollowLiveValue() relies on this order.
        return click(QStringLiteral("addImageState")) && typeIntoField(QStringLiteral("imageStatePath:0"), m_green)
            && click(QStringLiteral("addImageState")) && typeIntoField(QStringLiteral("imageStatePath:1"), m_red)
            && typeIntoField(QStringLiteral("imageStateThreshold:1"), QStringLiteral("50"))
            && click(QStringLiteral("addImageState"))
            && typeIntoField(QStringLiteral("imageStateThreshold:2"), QStringLiteral("100"))
            && click(QStringLiteral("addImageState")) && click(QStringLiteral("imageStateRemove:3"))
            && click(QStringLiteral("imageStateUp:2")) && click(QStringLiteral("imageStateDown:1")) && apply();
    }

    bool statesSaved()
    {
        // The whole map is kept, since checksAfterReopen() compares its states with those of the
        // reopened project.
        m_savedImage = m_dashboard.widgetById(m_imageId);
        // Four added less one removed.
        if (m_savedImage.value(QStringLiteral("imageStates")).toList().size() == 3)
            return true;
        // Printing the form's draft beside the stored widget shows whether the states were lost in
        // the form or on the way to the project.
        const QByteArray draft =
            QJsonDocument::fromVariant(variantToMap(m_dialog->property("draft"))).toJson(QJsonDocument::Compact);
        const QByteArray saved = QJsonDocument::fromVariant(m_savedImage).toJson(QJsonDocument::Compact);
        std::fprintf(stderr, "dialog visible=%d draft=%s saved=%s\n", m_dialog->property("visible").toBool() ? 1 : 0,
                     draft.constData(), saved.constData());
        m_window->grabWindow().save(QStringLiteral("authoring-failure.png"));
        return fail(QStringLiteral("UI-authored image states not saved"));
    }

    bool statesFollowLiveValue()
    {
        struct Row {
            double value;
            int state; // -1: no state image visible
        };
        // A state holds from its own threshold up to the next one: 49 is still green, 50 and 99
        // are red, and 100 selects the state without a picture. A value under the first threshold,
        // here -10, falls back to the first state.
        for (const Row row : {Row{0, 0}, Row{49, 0}, Row{50, 1}, Row{99, 1}, Row{100, -1}, Row{-10, 0}}) {
            live(row.value);
            for (int k = 0; k < 3; ++k) {
                QQuickItem *image = find(QStringLiteral("stateImage:%1:%2").arg(m_imageId).arg(k));
                // Exactly the row's state may be found. With -1 no k matches, so all three lookups
                // must come back empty.
                if ((image != nullptr) != (k == row.state))
                    return fail(QStringLiteral("stateful image visibility did not follow thresholds/blank state"));
                // Status 1 is Image.Ready. No extra wait is made for loading here, so a picture
                // that started to load only when it became visible would be caught.
                if (image && image->property("status").toInt() != 1)
                    return fail(QStringLiteral("state image did not preload"));
            }
            QQuickItem *background = find(QStringLiteral("widgetBackground:") + m_imageId);
            if (!background || colourOf(background).alpha() != 0)
                return fail(QStringLiteral("image overlay has opaque background"));
        }
        return true;
    }

    bool imageStates()
    {
        m_app.setWorkOffline(true);
        wait(kStepMs);
        wait(kStepMs);
        if (!findDashboardWindow())
            return false;
        m_window->showNormal();
        m_window->resize(1440, 900);
        wait(kStepMs);
        // Edit mode is on only while the widget is added through the menu; the live checks run
        // with it off.
        m_dashboard.setEditMode(true);
        wait(kStepMs);
        if (!addImageThroughMenu())
            return false;
        m_dashboard.setEditMode(false);
        wait(kStepMs);
        // The fixtures are written beside the project file, and the later stages build their paths
        // from this folder too.
        m_folder = QFileInfo(m_app.projectManager().projectPath).absolutePath();
        m_green = path(QStringLiteral("state-green.png"));
        m_red = path(QStringLiteral("state-red.png"));
        if (!writeFilled(m_green, qRgb(0, 0xFF, 0)) || !writeFilled(m_red, qRgb(0xFF, 0, 0)))
            return fail(QStringLiteral("image fixture creation failed"));
        // typeImageChannel() leaves its dialog open for editImageStates(), so these two have to
        // follow each other directly.
        return typeImageChannel() && editImageStates() && statesSaved() && statesFollowLiveValue();
    }

    // ---- Text widget -------------------------------------------------------------

    QQuickItem *textItem() const { return find(QStringLiteral("dashboardText:") + m_textId); }

    bool textWidget()
    {
        // The placeholder in the static text is replaced by the channel's live value, so at 2 the
        // template "State {triggerSyncState}" must read "State 2".
        m_textId = m_dashboard.addWidget(QStringLiteral("Text"), kChannel);
        if (!openFor(m_textId)
            || !typeFields({{QStringLiteral("staticText"), QStringLiteral("State {triggerSyncState}")},
                            {QStringLiteral("fontFamily"), QStringLiteral("Consolas")},
                            {QStringLiteral("fontSize"), QStringLiteral("29")}})
            || !choosePropertyOption(QStringLiteral("fontWeight"), 4)
            || !choosePropertyOption(QStringLiteral("textAlignment"), 2)
            || !choosePropertyOption(QStringLiteral("verticalTextAlignment"), 2) || !apply())
            return false;
        live(2);
        // The numbers are Qt's alignment flags: 2 is right, 64 is bottom. A weight above 500 is
        // bolder than Medium.
        QQuickItem *text = textItem();
        if (!text || text->property("text").toString() != QLatin1String("State 2")
            || text->property("horizontalAlignment").toInt() != 2 || text->property("verticalAlignment").toInt() != 64
            || text->property("font").value<QFont>().weight() <= 500)
            return fail(QStringLiteral("authored text style did not render"));
        // The click turns static text off, so the widget shows the channel itself, and two decimal
        // places make "1.00" of 1.
        if (!openFor(m_textId) || !click(QStringLiteral("widgetProperty:useStaticText"))
            || !typeIntoField(QStringLiteral("widgetProperty:decimalPlaces"), QStringLiteral("2")) || !apply())
            return false;
        live(1);
        // Looked up again, since applying the form may have replaced the item.
        text = textItem();
        if (!text || text->property("text").toString() != QLatin1String("1.00"))
            return fail(QStringLiteral("Text channel mode did not render"));
        return textAlignments() && textGeometry();
    }

    bool textAlignments()
    {
        // Qt's flags in the order of the drop-down: left 1, centre 4, right 2, justify 8.
        const int horizontal[] = {1, 4, 2, 8};
        for (int i = 0; i < 4; ++i) {
            if (!applyChoice(m_textId, QStringLiteral("textAlignment"), i))
                return false;
            QQuickItem *text = textItem();
            if (!text || text->property("horizontalAlignment").toInt() != horizontal[i])
                return fail(QStringLiteral("Text horizontal alignment choice failed"));
        }
        // Top 32, centre 128, bottom 64, again in the order of the drop-down.
        const int vertical[] = {32, 128, 64};
        for (int i = 0; i < 3; ++i) {
            if (!applyChoice(m_textId, QStringLiteral("verticalTextAlignment"), i))
                return false;
            QQuickItem *text = textItem();
            if (!text || text->property("verticalAlignment").toInt() != vertical[i])
                return fail(QStringLiteral("Text vertical alignment choice failed"));
        }
        return true;
    }

    bool textGeometry()
    {
        if (!openFor(m_textId)
            || !typeFields({{QStringLiteral("width"), QStringLiteral("380")},
                            {QStringLiteral("height"), QStringLiteral("120")},
                            {QStringLiteral("x"), QStringLiteral("70")},
                            {QStringLiteral("y"), QStringLiteral("90")}})
            || !apply())
            return false;
        // Read from the controller's stored widget, not from the item on the screen.
        const QVariantMap widget = m_dashboard.widgetById(m_textId);
        if (widget.value(QStringLiteral("width")).toInt() != 380 || widget.value(QStringLiteral("height")).toInt() != 120
            || widget.value(QStringLiteral("x")).toInt() != 70 || widget.value(QStringLiteral("y")).toInt() != 90)
            return fail(QStringLiteral("numeric widget geometry was not applied"));
        return true;
    }

    // ---- animated image ----------------------------------------------------------

    QQuickItem *staticImage() const { return find(QStringLiteral("stateImage:%1:0").arg(m_imageId)); }

    bool animatedImage()
    {
        const QString gif = path(QStringLiteral("two-states.gif"));
        QFile file(gif);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("GIF fixture creation failed"));
        file.write(kTwoStatesGif);
        // Closed before its path is typed, so that the image finds the complete file.
        file.close();
        // This click on loopGif turns looping off for the play-once check; the same click further
        // down turns it on again.
        if (!openFor(m_imageId) || !click(QStringLiteral("widgetProperty:isStaticImage"))
            || !typeIntoField(QStringLiteral("widgetProperty:staticImagePath"), gif)
            || !click(QStringLiteral("widgetProperty:loopGif")) || !apply())
            return false;
        // Two frames of 100 ms are over after 200 ms, so by 350 ms a single pass must rest on the
        // last frame, index 1.
        wait(350);
        QQuickItem *image = staticImage();
        if (!image || image->property("frameCount").toInt() != 2 || image->property("currentFrame").toInt() != 1
            || image->property("playing").toBool())
            return fail(QStringLiteral("play-once animation did not stop on the last frame"));
        if (!openFor(m_imageId) || !click(QStringLiteral("widgetProperty:loopGif")) || !apply())
            return false;
        image = staticImage();
        QSet<int> frames;
        // Eight samples 65 ms apart cover 520 ms, more than two rounds of 200 ms, so both frame
        // numbers have to turn up. A stopped animation would give one.
        for (int i = 0; i < 8; ++i) {
            wait(65);
            if (image)
                frames.insert(image->property("currentFrame").toInt());
        }
        if (!image || !image->property("playing").toBool() || frames.size() != 2)
            return fail(QStringLiteral("looping animation did not continue playing"));
        // The values of Image.fillMode in the order of the drop-down: fit with the aspect kept 1,
        // stretch 0, pad 6, crop 2.
        const int fillModes[] = {1, 0, 6, 2};
        for (int i = 0; i < 4; ++i) {
            if (!applyChoice(m_imageId, QStringLiteral("imageStretch"), i))
                return false;
            image = staticImage();
            if (!image || image->property("fillMode").toInt() != fillModes[i])
                return fail(QStringLiteral("image sizing choice did not render"));
        }
        // Ends static mode again, because checksAfterReopen() looks for the second state image,
        // which a static picture would replace.
        return openFor(m_imageId) && click(QStringLiteral("widgetProperty:isStaticImage")) && apply();
    }

    // ---- readout and numeric alerts ------------------------------------------------

    bool typeAlerts(const QString &id)
    {
        // Shared by readout() and numeric(). With these limits -1 is critical and 5 a warning on
        // the low side, 50 is normal, and 85 is a warning and 95 critical on the high side. The
        // stored highCritical and warningColor are compared again after the reopen.
        return openFor(id)
            && typeFields({{QStringLiteral("lowCritical"), QStringLiteral("0")},
                           {QStringLiteral("lowWarning"), QStringLiteral("10")},
                           {QStringLiteral("highWarning"), QStringLiteral("80")},
                           {QStringLiteral("highCritical"), QStringLiteral("90")},
                           {QStringLiteral("warningColor"), kWarning},
                           {QStringLiteral("criticalColor"), kCritical}})
            && apply();
    }

    // A readout inside its limits shows one colour once its flash has
    // stopped (it runs on until a turn a phase after the value came back);
    // one past a limit turns between the calm box and its custom alert
    // colour (its first turn comes up to two phases after its start). Both
    // are waited for up to a bound only a hang reaches.
    bool readoutFlashes(int level)
    {
        QQuickItem *background = find(QStringLiteral("readoutBackground:") + m_readoutId);
        QObject *flash = flashTimer(m_readoutId);
        if (!background || !flash)
            return fail(QStringLiteral("readout flash did not start or stop"));
        QElapsedTimer clock;
        clock.start();
        QSet<QRgb> colours;
        if (level == 0) {
            // The samples may begin only when the flash has stopped; taken earlier, they could
            // hold both colours of its last turn.
            if (!UiDriver::waitUntil(clock, [flash] { return !flash->property("running").toBool(); }, kFlashBoundMs))
                return fail(QStringLiteral("readout flash did not start or stop"));
            // Five samples over 450 ms must agree on one colour.
            for (int i = 0; i < 5; ++i) {
                wait(90);
                colours.insert(colourOf(background).rgba());
            }
            // fail() runs only when the count is wrong, and its false then becomes the result.
            return colours.size() == 1 || fail(QStringLiteral("readout flash did not start or stop"));
        }
        const QColor custom(level == 2 ? kCritical : kWarning);
        QQuickItem *value = find(QStringLiteral("readoutValue:") + m_readoutId);
        // 21 is the highest contrast ratio there is, black on white, so the first sample can only
        // keep or lower it.
        double least = 21;
        // The condition also does the sampling: each poll records the box colour and the lowest
        // contrast so far. Its result is not used, because the collected set tells the failures
        // apart below.
        UiDriver::waitUntil(clock, [&] {
            colours.insert(colourOf(background).rgba());
            if (value)
                least = std::min(least, ColorContrast::ratio(colourOf(value), colourOf(background)));
            return colours.size() >= 2 && colours.contains(custom.rgba());
        }, kFlashBoundMs);
        // One colour means the flash never turned; more than two mean that it passes through
        // shades between its two looks.
        if (colours.size() != 2)
            return fail(QStringLiteral("readout flash did not start or stop"));
        if (!colours.contains(custom.rgba()))
            return fail(QStringLiteral("readout flash ignored custom color"));
        // Both looks of the flash read: the value on its box, lit and out.
        if (!value || least < 4.5)
            return fail(QStringLiteral("readout value unreadable in a phase of its flash (%1 : 1)").arg(least, 0, 'f', 2));
        return true;
    }

    bool readout()
    {
        m_readoutId = m_dashboard.addWidget(QStringLiteral("Readout"), kChannel);
        if (!typeAlerts(m_readoutId))
            return false;
        struct Row {
            double value;
            int level;
        };
        // The second 50 comes straight after a critical value and checks that a running flash
        // ends.
        for (const Row row : {Row{-1, 2}, Row{5, 1}, Row{50, 0}, Row{85, 1}, Row{95, 2}, Row{50, 0}}) {
            live(row.value);
            QQuickItem *widget = widgetItem(m_readoutId);
            if (!widget || !find(QStringLiteral("readoutBackground:") + m_readoutId)
                || widget->property("alertLevel").toInt() != row.level)
                return fail(QStringLiteral("readout alert thresholds wrong"));
            if (!readoutFlashes(row.level))
                return false;
        }
        // Set by hand, since this override does not go through live().
        m_overridden = true;
        // Both channels are set in one call: 95 lies past the critical limit of 90, but with
        // RPMValue at 0 the readout must not flash.
        m_app.commsController()->liveData().setValueOverrides({{kChannel, 95.0}, {QStringLiteral("RPMValue"), 0.0}});
        wait(150);
        if (!widgetItem(m_readoutId))
            return fail(QStringLiteral("readout flashed with the engine stopped"));
        QObject *timer = flashTimer(m_readoutId);
        // A timer that does not exist is fine at this point; only a running one fails.
        if (timer && timer->property("running").toBool())
            return fail(QStringLiteral("readout flashed with the engine stopped"));
        // The same 95 set through live() must flash again, which shows that the value itself was
        // not what kept the readout quiet.
        live(95);
        timer = flashTimer(m_readoutId);
        if (!timer || !timer->property("running").toBool())
            return fail(QStringLiteral("readout flash timer missing"));
        QQuickItem *widget = widgetItem(m_readoutId);
        widget->setVisible(false);
        wait(300);
        // Remembered so that the widget is visible again before a failure is returned.
        const bool stillRunning = timer->property("running").toBool();
        widget->setVisible(true);
        if (stillRunning)
            return fail(QStringLiteral("hidden readout kept flashing"));
        wait(kStepMs);
        return true;
    }

    bool numeric()
    {
        m_numericId = m_dashboard.addWidget(QStringLiteral("Numeric"), kChannel);
        if (!typeAlerts(m_numericId))
            return false;
        struct Row {
            double value;
            const char *colour;
        };
        // One value for each level and side; white is the normal colour with no limit passed.
        for (const Row row : {Row{-1, "#d02030"}, Row{5, "#e0c000"}, Row{50, "#ffffff"}, Row{85, "#e0c000"},
                              Row{95, "#d02030"}}) {
            live(row.value);
            QQuickItem *value = find(QStringLiteral("widgetNumericValue:") + m_numericId);
            QQuickItem *fill = find(QStringLiteral("widgetBackground:") + m_numericId);
            QQuickItem *widget = widgetItem(m_numericId);
            if (!value || !fill || !widget)
                return fail(QStringLiteral("numeric warning/critical color failed"));
            // The colour of its level, in the shade of it that reads on the
            // widget's fill.
            const QColor ground = colourOf(fill);
            // The colour behind the widget, needed because the widget's own fill may be
            // translucent.
            const QColor page = colourOf(widget, "pageFill");
            const double a = ground.alphaF();
            // Plain alpha blending of the fill over the page: with an alpha of 0.25 each channel
            // is a quarter fill and three quarters page.
            const QColor drawn = QColor::fromRgbF(ground.redF() * a + page.redF() * (1 - a),
                                                  ground.greenF() * a + page.greenF() * (1 - a),
                                                  ground.blueF() * a + page.blueF() * (1 - a));
            const QColor wanted = ColorContrast::readableOn(QColor(QString::fromLatin1(row.colour)), drawn, 4.5);
            // The exact shade and the ratio are both checked: the first shows that the widget
            // picked the expected shade, the second that this shade does reach 4.5.
            if (colourOf(value).rgba() != wanted.rgba() || ColorContrast::ratio(colourOf(value), drawn) < 4.5)
                return fail(QStringLiteral("numeric warning/critical color failed"));
        }
        return true;
    }

    // ---- bar ---------------------------------------------------------------------

    bool barAt(int direction, double value)
    {
        live(value);
        QQuickItem *area = find(QStringLiteral("dashboardBar:") + m_barId);
        QQuickItem *fill = find(QStringLiteral("barFill:") + m_barId);
        QQuickItem *cap = find(QStringLiteral("barEnd:") + m_barId);
        QQuickItem *background = find(QStringLiteral("barBackground:") + m_barId);
        // Status 1 is Image.Ready, so a picture still loading or failed ends the check here.
        if (!area || !fill || !cap || !background || background->property("status").toInt() != 1)
            return fail(QStringLiteral("bar artwork failed to load"));
        // The bar is taken to span 0 to 100, so 50 fills half of it.
        const double f = value / 100.0;
        const double aw = area->width();
        const double ah = area->height();
        // Directions 0 and 1 run along the width, 2 and 3 along the height.
        const bool horizontal = direction < 2;
        const double width = horizontal ? aw * f : aw;
        const double height = horizontal ? ah : ah * f;
        // Direction 1 grows from the right and direction 2 from the bottom, so their fill starts
        // at the far side. In an area 300 wide a value of 50 gives direction 1 a fill 150 wide at
        // x = 150; direction 0 has the same width at x = 0.
        const double x = direction == 1 ? aw - width : 0.0;
        const double y = direction == 2 ? ah - height : 0.0;
        const auto filled = [&] {
            return near(fill->width(), width) && near(fill->height(), height) && near(fill->x(), x)
                && near(fill->y(), y);
        };
        // The fill may still be gliding to its new size, so it gets extra time. The cap is
        // compared afterwards, when the fill has arrived.
        if (!settles(filled))
            return fail(QStringLiteral("bar fill direction or fraction incorrect"));
        // The edge that moves with the value, by direction: the fill's right side, its left side,
        // its top and its bottom.
        const double edges[] = {width, x, y, height};
        const double edge = edges[direction];
        double capX = horizontal ? edge - cap->width() / 2 : (aw - cap->width()) / 2;
        double capY = horizontal ? (ah - cap->height()) / 2 : edge - cap->height() / 2;
        // The cap is centred on the moving edge but kept inside the area. At value 0 in direction
        // 0 its x would be minus half its width and becomes 0; at 100 it ends flush with the right
        // side.
        capX = std::max(0.0, std::min(capX, aw - cap->width()));
        capY = std::max(0.0, std::min(capY, ah - cap->height()));
        if (!near(cap->x(), capX) || !near(cap->y(), capY) || !near(fill->opacity(), 0.4, 0.001)
            || !near(background->opacity(), 0.7, 0.001) || colourOf(fill) != QColor(QStringLiteral("#1122cc")))
            return fail(QStringLiteral("bar cap, colors or opacity incorrect"));
        const QList<QQuickItem *> children = area->childItems();
        for (QQuickItem *child : children) {
            // Asking for the class by name avoids Qt's private header for the Text item. Only
            // direct children of the bar are looked at.
            if (child->inherits("QQuickText") && child->isVisible())
                return fail(QStringLiteral("bar still has forced overlay text"));
        }
        return true;
    }

    bool bar()
    {
        m_barId = m_dashboard.addWidget(QStringLiteral("Bar"), kChannel);
        // The green picture serves as the background and the red one as the end cap, both written
        // by imageStates(). The colours and opacities typed here are the ones barAt() compares.
        if (!openFor(m_barId)
            || !typeFields({{QStringLiteral("barBackgroundImagePath"), m_green},
                            {QStringLiteral("barEndImagePath"), m_red},
                            {QStringLiteral("barFillColor"), QStringLiteral("#1122cc")},
                            {QStringLiteral("barTrackColor"), QStringLiteral("#cccc11")},
                            {QStringLiteral("barFillOpacity"), QStringLiteral("0.4")},
                            {QStringLiteral("barTrackOpacity"), QStringLiteral("0.7")},
                            {QStringLiteral("backgroundColor"), QStringLiteral("transparent")},
                            {QStringLiteral("borderColor"), QStringLiteral("transparent")},
                            {QStringLiteral("width"), QStringLiteral("300")},
                            {QStringLiteral("height"), QStringLiteral("100")}})
            || !apply())
            return false;
        // The loop ends on direction 3, which checksAfterReopen() expects to find stored.
        for (int direction = 0; direction < 4; ++direction) {
            if (!applyChoice(m_barId, QStringLiteral("barDirection"), direction))
                return false;
            // 0 and 100 bring the cap to its limits at either end, 50 leaves it free between them.
            for (const double value : {0.0, 50.0, 100.0}) {
                if (!barAt(direction, value))
                    return false;
            }
        }
        return true;
    }

    // ---- gauge -------------------------------------------------------------------

    static std::vector<Field> gaugeFields(const QString &green, const QString &red)
    {
        // Typed in by gauge() and compared as text by gaugeSurvived(), so a number has to be
        // written the way its stored value converts to a string: "90", not "90.0".
        return {{QStringLiteral("gaugeBackgroundImagePath"), green},
                {QStringLiteral("gaugeNeedleImagePath"), red},
                {QStringLiteral("gaugeBackgroundScaleX"), QStringLiteral("90")},
                {QStringLiteral("gaugeBackgroundScaleY"), QStringLiteral("80")},
                {QStringLiteral("gaugeBackgroundOffsetX"), QStringLiteral("5")},
                {QStringLiteral("gaugeBackgroundOffsetY"), QStringLiteral("-5")},
                {QStringLiteral("gaugeNeedleScaleX"), QStringLiteral("120")},
                {QStringLiteral("gaugeNeedleScaleY"), QStringLiteral("80")},
                {QStringLiteral("gaugeNeedlePivotOffsetX"), QStringLiteral("10")},
                {QStringLiteral("gaugeNeedlePivotOffsetY"), QStringLiteral("-10")},
                {QStringLiteral("gaugeFaceColor"), QStringLiteral("#153545")},
                {QStringLiteral("gaugeNeedleColor"), QStringLiteral("#abcdef")},
                {QStringLiteral("gaugeTickColor"), QStringLiteral("#ffffff")},
                {QStringLiteral("gaugeArcColor"), QStringLiteral("#123456")},
                {QStringLiteral("gaugeStartAngle"), QStringLiteral("30")},
                {QStringLiteral("gaugeEndAngle"), QStringLiteral("330")},
                {QStringLiteral("lowCritical"), QStringLiteral("10")},
                {QStringLiteral("lowWarning"), QStringLiteral("20")},
                {QStringLiteral("highWarning"), QStringLiteral("80")},
                {QStringLiteral("highCritical"), QStringLiteral("90")},
                {QStringLiteral("warningColor"), kWarning},
                {QStringLiteral("criticalColor"), kCritical},
                {QStringLiteral("gaugeMajorTicks"), QStringLiteral("5")},
                {QStringLiteral("gaugeMinorTicks"), QStringLiteral("2")},
                {QStringLiteral("width"), QStringLiteral("400")},
                {QStringLiteral("height"), QStringLiteral("400")}};
    }

    bool gaugeAt(int orientation, double value)
    {
        live(value);
        wait(250);
        QQuickItem *widget = widgetItem(m_gaugeId);
        QQuickItem *needle = find(QStringLiteral("gaugeNeedle:") + m_gaugeId);
        QQuickItem *face = find(QStringLiteral("gaugeBackground:") + m_gaugeId);
        QObject *rotation = widget ? findObjectBelow(widget, QStringLiteral("gaugeNeedleRotation:") + m_gaugeId) : nullptr;
        if (!widget || !needle || !face || !rotation)
            return fail(QStringLiteral("custom gauge artwork not visible"));
        // The expected sizes and offsets below are fractions of this radius, so they hold whatever
        // space the dial gets inside the 400 by 400 widget.
        const double r = gaugeRadiusOf(widget);
        // At 100 percent the needle picture measures 1.8 r and the face 2 r. The typed 120 and 80
        // percent make the needle 2.16 r by 1.44 r; 90 and 80 percent make the face 1.8 r by 1.6
        // r. The offsets of 5 and -5 percent move the face 0.05 r to the right and 0.05 r up from
        // its centred place.
        if (!near(needle->width(), 1.2 * 1.8 * r) || !near(needle->height(), 0.8 * 1.8 * r)
            || !near(face->width(), 0.9 * 2 * r) || !near(face->height(), 0.8 * 2 * r)
            || !near(face->x(), (widget->width() - face->width()) * 0.5 + 0.05 * r)
            || !near(face->y(), (widget->height() - face->height()) * 0.5 - 0.05 * r))
            return fail(QStringLiteral("gauge image sizing/offset incorrect"));
        // mapToItem() includes the needle's position and rotation. The pivot lands on the widget's
        // centre at every angle only if the needle turns about that very point, even with the
        // pivot offsets typed in.
        const QPointF pivot =
            needle->mapToItem(widget, QPointF(number(needle, "pivotX"), number(needle, "pivotY")));
        // What a picture needs in addition, depending on where it points by itself: up 90, right
        // 0, down -90, left 180.
        const double turns[] = {90, 0, -90, 180};
        // The dial covers 330 - 30 = 300 degrees for 100 units, so 3 per unit, and starts at 30 +
        // 90 = 120 degrees clockwise from the right. A value of 50 gives 270, straight up; a
        // picture that already points up adds 90 and gets 360, no visible turn.
        const double angle = 3 * value + 120 + turns[orientation];
        const auto turned = [&] { return near(number(rotation, "angle"), angle); };
        if (!near(pivot.x(), 0.5 * widget->width()) || !near(pivot.y(), 0.5 * widget->height()) || !settles(turned))
            return fail(QStringLiteral("custom needle pivot or orientation incorrect"));
        return true;
    }

    bool gaugeZones()
    {
        QQuickItem *widget = widgetItem(m_gaugeId);
        QQuickItem *scale = find(QStringLiteral("gaugeCanvas:") + m_gaugeId);
        // gauge() has just emptied both picture paths, so the gauge must draw its own face in the
        // typed gaugeFaceColor.
        const auto faceShown = [scale] {
            return scale && scale->property("faceDrawn").toBool()
                && colourOf(scale, "faceDrawnColor") == QColor(QStringLiteral("#153545"));
        };
        if (!widget || !settles(faceShown))
            return fail(QStringLiteral("gauge face color fallback missing"));
        wait(180);
        const QImage grab = m_window->grabWindow();
        const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        // Saved before the pixels are checked, so a run that fails below still leaves its picture.
        if (!evidence.isEmpty()) {
            QDir().mkpath(evidence);
            grab.save(QDir(evidence).filePath(QStringLiteral("gauge-warning-zones.png")));
        }
        const double r = gaugeRadiusOf(widget);
        // grabWindow() delivers device pixels while mapToScene() gives logical ones: at a ratio of
        // 1.5 a scene x of 200 is pixel 300.
        const double ratio = m_window->devicePixelRatio();
        struct Sample {
            double fraction;
            // A reference, which works because the colour constants outlive the samples.
            const QString &colour;
        };
        // With the limits 10, 20, 80 and 90 each sample lies in the middle of its zone: 5 and 95
        // are critical, 15 and 85 are warnings.
        for (const Sample sample : {Sample{0.05, kCritical}, Sample{0.15, kWarning}, Sample{0.85, kWarning},
                                    Sample{0.95, kCritical}}) {
            // The same dial as in gaugeAt(), in radians: a fraction of 0.05 gives 300 * 0.05 + 120
            // = 135 degrees, and as y grows downwards that is the lower left.
            const double angle = (300 * sample.fraction + 120) * std::numbers::pi / 180.0;
            const QPointF local(0.5 * widget->width() + 0.85 * r * std::cos(angle),
                                0.5 * widget->height() + 0.85 * r * std::sin(angle));
            const QPointF scene = widget->mapToScene(local) * ratio;
            const QPoint pixel(int(std::lround(scene.x())), int(std::lround(scene.y())));
            if (!colourNear(grab, pixel, QColor(sample.colour)))
                return fail(QStringLiteral("low/high gauge zone pixels missing"));
        }
        return true;
    }

    bool gaugeToggles()
    {
        if (!openFor(m_gaugeId) || !click(QStringLiteral("widgetProperty:gaugeShowTitle"))
            || !click(QStringLiteral("widgetProperty:gaugeShowValue"))
            || !click(QStringLiteral("widgetProperty:gaugeShowTicks"))
            || !click(QStringLiteral("widgetProperty:gaugeFlashOnCritical")) || !apply())
            return false;
        // Hidden parts are recognised by their items no longer being found. The ticks have no such
        // check here; their switch is compared in gaugeSurvived().
        if (find(QStringLiteral("gaugeTitle:") + m_gaugeId) || find(QStringLiteral("gaugeValue:") + m_gaugeId))
            return fail(QStringLiteral("gauge title/value toggles ignored"));
        QQuickItem *scale = find(QStringLiteral("gaugeCanvas:") + m_gaugeId);
        // Builds the condition for settles(): critical(true) waits for the critical face,
        // critical(false) for the normal one.
        const auto critical = [scale](bool lit) {
            return [scale, lit] { return scale && scale->property("criticalFaceDrawn").toBool() == lit; };
        };
        // 0 lies under the low limit of 10 and 100 over the high limit of 90, so both ends must
        // light the face.
        for (const double value : {0.0, 100.0}) {
            live(value);
            if (!settles(critical(true)))
                return fail(QStringLiteral("gauge low/high critical flash missing"));
        }
        live(50);
        if (!settles(critical(false)))
            return fail(QStringLiteral("gauge flash did not stop in normal range"));
        return true;
    }

    bool setGaugeArtwork(const QString &face, const QString &needle)
    {
        // Empty texts delete the paths, which brings the gauge back to its own drawn face and
        // needle.
        return openFor(m_gaugeId) && typeIntoField(QStringLiteral("widgetProperty:gaugeBackgroundImagePath"), face)
            && typeIntoField(QStringLiteral("widgetProperty:gaugeNeedleImagePath"), needle) && apply();
    }

    bool gauge()
    {
        m_gaugeId = m_dashboard.addWidget(QStringLiteral("Gauge"), kChannel);
        // This click turns the critical flash off, so that 0 and 100 do not set it off during the
        // orientation checks; gaugeToggles() clicks the same switch to turn it on.
        if (!openFor(m_gaugeId) || !typeFields(gaugeFields(m_green, m_red))
            || !click(QStringLiteral("widgetProperty:gaugeFlashOnCritical")) || !apply())
            return false;
        // Ends on orientation 3, the value gaugeSurvived() expects.
        for (int orientation = 0; orientation < 4; ++orientation) {
            if (!applyChoice(m_gaugeId, QStringLiteral("gaugeNeedleOrientation"), orientation))
                return false;
            for (const double value : {0.0, 50.0, 100.0}) {
                if (!gaugeAt(orientation, value))
                    return false;
            }
        }
        if (!setGaugeArtwork(QString(), QString()))
            return false;
        // A normal value: the needle points straight up, away from the sampled zones, and no limit
        // is passed.
        live(50);
        // The pictures are put back last because gaugeSurvived() compares the stored ones with
        // m_green and m_red and looks for the needle.
        return gaugeZones() && gaugeToggles() && setGaugeArtwork(m_green, m_red);
    }

    // ---- save, reopen and removal ----------------------------------------------

    bool evidence()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        // Without a folder the capture is skipped and counts as a success.
        if (folder.isEmpty())
            return true;
        QDir().mkpath(folder);
        if (!openFor(m_imageId))
            return fail(QStringLiteral("image properties did not open for capture"));
        // Brings the list of states into view, so that the capture shows it.
        if (QQuickItem *add = find(QStringLiteral("addImageState")))
            m_tools.driver().scrollIntoView(add);
        m_window->grabWindow().save(QDir(folder).filePath(QStringLiteral("stateful-image-properties.png")));
        UiDriver::invokeNamed(m_dialog, "close");
        wait(kStepMs);
        return true;
    }

    bool reopen()
    {
        // Taken before the project closes, since the reopening needs it afterwards.
        const QString project = m_app.projectManager().projectPath;
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(project))
            return fail(QStringLiteral("authored widget project reopen failed"));
        m_app.setWorkOffline(true);
        wait(kStepMs);
        // checksAfterReopen() depends on this value: 50 selects the second image state and makes
        // the Text widget read "50.00".
        live(50);
        return true;
    }

    // The picture behind the stored asset path equals the one typed.
    bool sameArtwork(const QVariantMap &widget, const QString &key, const QString &typed) const
    {
        const QString stored = m_dashboard.resolveAssetPath(widget.value(key).toString());
        // Compares pixels and not paths, so the project may keep the picture under another name or
        // place.
        return QImage(typed) == QImage(stored);
    }

    bool gaugeSurvived()
    {
        const QVariantMap gauge = m_dashboard.widgetById(m_gaugeId);
        const std::vector<Field> fields = gaugeFields(m_green, m_red);
        for (const Field &field : fields) {
            // Both picture keys end in "ImagePath" and are compared by content here; the loop
            // below compares the remaining fields as text.
            if (field.key.endsWith(QLatin1String("ImagePath")) && !sameArtwork(gauge, field.key, field.text))
                return fail(QStringLiteral("gauge artwork did not survive reopen"));
        }
        for (const Field &field : fields) {
            if (!field.key.endsWith(QLatin1String("ImagePath")) && gauge.value(field.key).toString() != field.text)
                return fail(QStringLiteral("gauge appearance did not survive reopen"));
        }
        // The three switches were turned off in gaugeToggles(), and 3 is the last orientation
        // gauge() applied.
        if (gauge.value(QStringLiteral("gaugeShowTitle")).toBool() || gauge.value(QStringLiteral("gaugeShowValue")).toBool()
            || gauge.value(QStringLiteral("gaugeShowTicks")).toBool()
            || gauge.value(QStringLiteral("gaugeNeedleOrientation")).toInt() != 3
            || !find(QStringLiteral("gaugeNeedle:") + m_gaugeId))
            return fail(QStringLiteral("gauge controls did not survive reopen"));
        return true;
    }

    bool checksAfterReopen()
    {
        const QVariantMap image = m_dashboard.widgetById(m_imageId);
        // The states must match those saved before the reopen, and the second one must be showing
        // at the live value of 50.
        if (image.value(QStringLiteral("imageStates")) != m_savedImage.value(QStringLiteral("imageStates"))
            || !find(QStringLiteral("stateImage:%1:1").arg(m_imageId)))
            return fail(QStringLiteral("image states did not survive reopen"));
        if (!gaugeSurvived())
            return false;
        const QVariantMap bar = m_dashboard.widgetById(m_barId);
        // 3 is the last direction bar() applied.
        if (bar.value(QStringLiteral("barDirection")).toInt() != 3
            || !sameArtwork(bar, QStringLiteral("barEndImagePath"), m_red) || !find(QStringLiteral("barEnd:") + m_barId))
            return fail(QStringLiteral("bar appearance did not survive reopen"));
        bool isNumber = false;
        // isNumber tells a missing or unreadable limit from a number, which the converted value
        // alone would not do.
        const double highCritical =
            m_dashboard.widgetById(m_readoutId).value(QStringLiteral("highCritical")).toDouble(&isNumber);
        if (!isNumber || highCritical != 90.0
            || m_dashboard.widgetById(m_numericId).value(QStringLiteral("warningColor")).toString() != kWarning)
            return fail(QStringLiteral("alert settings did not survive reopen"));
        QQuickItem *text = textItem();
        // "50.00" needs the channel mode and the two decimal places to have survived together.
        // QFont::family() gives the family that was asked for, so this also holds on a machine
        // without Consolas.
        if (!text || text->property("text").toString() != QLatin1String("50.00")
            || text->property("font").value<QFont>().family() != QLatin1String("Consolas"))
            return fail(QStringLiteral("text appearance did not survive reopen"));
        return true;
    }

    bool readoutRemoval()
    {
        // A critical value makes the readout flash, so that its timer exists and is in use when
        // the widget goes.
        live(95);
        const QPointer<QObject> timer = flashTimer(m_readoutId);
        if (!timer)
            return fail(QStringLiteral("reopened readout flash timer missing"));
        m_dashboard.removeWidget(m_readoutId);
        // Delivers pending deleteLater() calls, so that the QPointer shows whether the timer
        // really went with its widget.
        flushDeferredDeletes();
        wait(kStepMs);
        if (timer)
            return fail(QStringLiteral("deleting readout leaked its flash timer"));
        return true;
    }

    DialogToolkit m_tools;
    AppController &m_app;
    DashboardController &m_dashboard;
    // The window and the dialog belong to the application; a QPointer turns null if either is
    // destroyed, where a plain pointer would dangle.
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_dialog;
    // True from the first override until run() has cleared them; the destructor relies on it.
    bool m_overridden = false;
    QString m_folder;
    QString m_green;
    QString m_red;
    QString m_imageId;
    QString m_textId;
    QString m_readoutId;
    QString m_numericId;
    QString m_barId;
    QString m_gaugeId;
    // The image widget as stored before the reopen, filled by statesSaved().
    QVariantMap m_savedImage;
};

} // namespace

bool widgetAuthoringSmoke(SmokeContext &context)
{
    // The destructor clears the overrides after a failure but does not close the project, so the
    // reopened project stays open when this returns.
    WidgetAuthoring scenario(context);
    return scenario.run();
}

