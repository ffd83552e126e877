/*
 * Plays one scripted user session against the live dashboard and stops at the first mismatch with
 * a single printed reason. Mouse and key events go through UiDriver into the dashboard window, and
 * the outcome is read back from the controller's widget maps and from QML properties found by
 * object name. The steps form a fixed chain and hand state on through members: the fixture
 * supplies widget ids, the marquee step takes snapshots, the paste step records the copies, and
 * later steps measure against them, so they cannot be reordered freely. Reopening the project
 * comes near the end because it empties the dashboard clipboard. The system clipboard and the
 * temporary picture are tied to the lifetime of the scenario object.
 */
#include "selftest/widgets/WidgetDesignerSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Compared with the widgetType in a pasted map to tell the Image copy from the ChannelList copy.
// It has to match the number the dashboard stores for an Image widget, or the image copy would be
// checked against the list's snapshot.
constexpr int kImageWidgetType = 11;
// Tails are added after the two holds of a click: a short click takes 30 + 30 + 60 = 120 ms, a
// long one 30 + 30 + 100 = 160 ms.
constexpr int kShortTailMs = 60;
constexpr int kLongTailMs = 100;
constexpr int kEventHoldMs = 30;

// 20 ms slices with 5 ms sleeps, settling for 100 ms, key press and release
// followed by 40 ms, lines with the scenario's prefix. Mouse events are
// stamped by the scenario's own counter (see WidgetDesigner::mouseEvent).
HelperSet widgetDesignerHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 100;
    set.keyRelease = true;
    set.afterKeyMs = 40;
    set.failurePrefix = "widget designer: ";
    return set;
}

// An empty result means no evidence is wanted, and callers skip their pictures on it. A named
// folder is created on demand.
QString evidenceFolder()
{
    const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

// The system clipboard as it was before the run. It is put back only when
// the clipboard still holds what the run itself left there, so a clipboard
// that something else changed meanwhile is never overwritten.
class ClipboardKeep
{
public:
    // Copies the bytes of each format, because the QMimeData returned here belongs to the
    // clipboard and may go away as soon as its contents change. With no data at all m_keep stays
    // null and the destructor restores nothing.
    ClipboardKeep()
    {
        const QMimeData *current = QGuiApplication::clipboard()->mimeData();
        if (!current)
            return;
        m_keep = std::make_unique<QMimeData>();
        const QStringList formats = current->formats();
        for (const QString &format : formats)
            m_keep->setData(format, current->data(format));
    }

    // Restores only if something was saved, a copy was recorded and the clipboard text still
    // equals that record. setMimeData takes ownership of the object, hence release() rather than
    // get().
    ~ClipboardKeep()
    {
        if (m_keep && !m_recorded.isEmpty() && QGuiApplication::clipboard()->text() == m_recorded)
            QGuiApplication::clipboard()->setMimeData(m_keep.release());
    }

    ClipboardKeep(const ClipboardKeep &) = delete;
    ClipboardKeep &operator=(const ClipboardKeep &) = delete;

    // Has to follow directly after a copy made by the run. A later call replaces the earlier text,
    // so the destructor compares with the last copy.
    void record() { m_recorded = QGuiApplication::clipboard()->text(); }

private:
    std::unique_ptr<QMimeData> m_keep;
    QString m_recorded;
};

// Takes the map by value, so the caller's snapshot stays whole. The four removed keys are those a
// paste is expected to change; width, height and all nested settings stay in and have to match
// exactly.
QVariantMap withoutPlacement(QVariantMap widget)
{
    for (const char *key : {"id", "x", "y", "zIndex"})
        widget.remove(QLatin1String(key));
    return widget;
}

class WidgetDesigner
{
public:
    // The dashboard pointer is dereferenced here, so the context's app must already have a
    // dashboard.
    explicit WidgetDesigner(SmokeContext &context)
        : m_app(context.app), m_dashboard(*context.app.dashboard()), m_driver(widgetDesignerHelpers())
    {
    }

    // The || chain stops at the first step that returns false; that step has already printed its
    // reason, so nothing more is reported here.
    bool run()
    {
        m_app.setWorkOffline(true);
        m_driver.settle();
        if (!addFixture() || !findWindow() || !clickThrough() || !enterDesigner() || !menuEvidence() || !marquee()
            || !copyAndPaste() || !typedGeometry() || !pasteAgain() || !groupDeletes() || !layers()
            || !narrowLists() || !reopen() || !afterReopen())
            return false;
        // Taken after the last check, so switching edit mode on for the picture cannot influence a
        // result.
        if (const QString folder = evidenceFolder(); !folder.isEmpty()) {
            m_dashboard.setEditMode(true);
            m_driver.settle();
            UiDriver::grabPng(folder, m_window, QStringLiteral("designer-operations"));
        }
        std::fprintf(stderr, "widget designer: actual marquee/copy/paste/group deletion, focus-safe geometry, "
                             "click-through, layers and persistence passed\n");
        return true;
    }

private:
    // ---- helpers -------------------------------------------------------------

    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    // Gives null until findWindow() has set the window, and again if that window is destroyed,
    // since m_window is a QPointer.
    QQuickItem *find(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    QQuickItem *widgetItem(const QString &id) const { return find(QStringLiteral("dashboardWidget:") + id); }

    QQuickItem *view() const { return find(QStringLiteral("dashboardView")); }

    // Searches the QObject tree instead of the visual one, because menus are popups and not
    // QQuickItems.
    QObject *viewChild(const char *name) const
    {
        QQuickItem *dashboardView = view();
        return dashboardView ? dashboardView->findChild<QObject *>(QLatin1String(name)) : nullptr;
    }

    // Read from the view itself, so it shows what the user sees as selected.
    QStringList selection() const { return UiDriver::readSelectedWidgetIds(view()); }

    qsizetype widgetCount() const { return m_dashboard.widgets().size(); }

    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) const
    {
        m_driver.sendKey(m_window, code, modifiers, text);
    }

    void focusView() const
    {
        if (QQuickItem *dashboardView = view())
            dashboardView->forceActiveFocus();
    }

    // One mouse event at an item point, the counter stepped by 40 first.
    void mouseEvent(QQuickItem *item, const QPointF &point, QEvent::Type type, Qt::MouseButton button)
    {
        m_stamp += 40;
        // Follows Qt's convention: press and move report the button as held, a release reports
        // none held, and a move names no changed button. Without the held button on the move, the
        // marquee would look like plain hovering.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        m_driver.sendMouse(item->window(), item->mapToScene(point), held, changed, type, m_stamp);
    }

    // An item outside a window cannot be clicked and gives false; this is how an entry of a menu
    // that did not open shows up. True means the events were sent, not that they had an effect, so
    // callers check the outcome themselves.
    bool click(QQuickItem *item, const QPointF &point, Qt::MouseButton button, int tailMs)
    {
        if (!item || !item->window())
            return false;
        mouseEvent(item, point, QEvent::MouseButtonPress, button);
        m_driver.waitMs(kEventHoldMs);
        mouseEvent(item, point, QEvent::MouseButtonRelease, button);
        m_driver.waitMs(kEventHoldMs);
        m_driver.waitMs(tailMs);
        return true;
    }

    // In item coordinates, 20 from the left and bottom edges: an item 200 high is hit at (20,
    // 180).
    static QPointF lowerLeft(const QQuickItem *item) { return {20, item->height() - 20}; }
    static QPointF centre(const QQuickItem *item) { return {0.5 * item->width(), 0.5 * item->height()}; }

    // The null test must come first, since lowerLeft() reads the item's height.
    bool clickLowerLeft(QQuickItem *item, Qt::MouseButton button, int tailMs)
    {
        return item && click(item, lowerLeft(item), button, tailMs);
    }

    bool clickNamedItem(const QString &name)
    {
        QQuickItem *item = find(name);
        return item && click(item, centre(item), Qt::LeftButton, kLongTailMs);
    }

    // Puts a gap in event time between gestures. Two clicks in one gesture have presses 80 apart
    // (40 for the release, 40 for the next press), close enough for a double click; after this
    // call the next press is 1040 later and starts afresh.
    void newGesture() { m_stamp += 1000; }

    // Double-clicks the first scalar row and reports whether its editor became visible. The row
    // only supplies the position: the events go to the window there, so an overlay on top can take
    // them. On success the editor is left open, and the caller has to apply or cancel it.
    bool scalarEditorReachable()
    {
        newGesture();
        if (QQuickItem *row = find(QStringLiteral("widgetScalarRow:") + m_scalar + QStringLiteral(":0"))) {
            clickLowerLeft(row, Qt::LeftButton, kShortTailMs);
            clickLowerLeft(row, Qt::LeftButton, kShortTailMs);
        }
        m_driver.waitMs(kLongTailMs);
        QQuickItem *widget = widgetItem(m_scalar);
        QObject *editor = widget ? widget->findChild<QObject *>(QStringLiteral("widgetScalarEditor:") + m_scalar) : nullptr;
        return editor && editor->property("visible").toBool();
    }

    // Right-clicks 25 in from the lower right corner of the background pointer area; that spot
    // must be free of widgets to reach the background menu. The returned menu is not tested for
    // visibility, so callers judge by the effect of the entry they click.
    QObject *openLayoutMenu()
    {
        newGesture();
        QQuickItem *pointer = find(QStringLiteral("dashboardBackgroundMenuPointer"));
        if (!pointer)
            return nullptr;
        const QPointF point(pointer->width() - 25, pointer->height() - 25);
        mouseEvent(pointer, point, QEvent::MouseButtonPress, Qt::RightButton);
        m_driver.waitMs(kEventHoldMs);
        mouseEvent(pointer, point, QEvent::MouseButtonRelease, Qt::RightButton);
        m_driver.waitMs(kEventHoldMs);
        m_driver.waitMs(kLongTailMs);
        return viewChild("dashboardLayoutMenu");
    }

    // Right-clicks the widget near its lower left corner, which must not be covered by another
    // widget that takes the click. A non-null result means the menu is showing.
    QObject *openWidgetMenu(const QString &id)
    {
        newGesture();
        if (!clickLowerLeft(widgetItem(id), Qt::RightButton, kShortTailMs))
            return nullptr;
        QObject *menu = viewChild("dashboardWidgetMenu");
        return menu && menu->property("visible").toBool() ? menu : nullptr;
    }

    // Opens the widget's menu and clicks the entry with this object name. True says the entry was
    // clicked; whether the action worked is for the caller to check.
    bool runWidgetMenuAction(const QString &id, const QString &name)
    {
        QObject *menu = openWidgetMenu(id);
        QQuickItem *item = menu ? menu->findChild<QQuickItem *>(name) : nullptr;
        return item && click(item, centre(item), Qt::LeftButton, kLongTailMs);
    }

    // Types into a field of the properties dialog the way a user does,
    // copying the old text first: the designer must see none of the keys.
    bool editWidgetProperty(const QString &key, const QString &text)
    {
        QQuickItem *field = find(QStringLiteral("widgetProperty:") + key);
        if (!field)
            return false;
        // The field may lie outside the visible part of the dialog, and the wait lets the
        // scrolling finish before the keys arrive.
        m_driver.scrollIntoView(field);
        m_driver.waitMs(kLongTailMs);
        field->forceActiveFocus();
        // The parameter named key hides the member function, so the calls need this->.
        this->key(Qt::Key_A, Qt::ControlModifier);
        this->key(Qt::Key_C, Qt::ControlModifier);
        // The copy has just replaced the system clipboard; recording it now lets ClipboardKeep
        // recognise the run's own text at the end.
        m_clipboard.record();
        // Clears the selected text. The same key deletes widgets in the designer, so a leak would
        // show as a changed widget count in typedGeometry().
        this->key(Qt::Key_Delete);
        for (const QChar character : text)
            this->key(0, Qt::NoModifier, QString(character));
        this->key(Qt::Key_Tab);
        return true;
    }

    // Returns an empty string if either the creation or the properties are refused, so callers
    // have one thing to test.
    QString addWidget(const QString &type, const QString &channel, const QVariantMap &properties)
    {
        const QString id = m_dashboard.addWidget(type, channel);
        if (id.isEmpty() || !m_dashboard.applyWidgetProperties(id, properties))
            return {};
        return id;
    }

    static QVariantMap geometry(int x, int y, int width, int height, int z)
    {
        return {{QStringLiteral("x"), x},           {QStringLiteral("y"), y},
                {QStringLiteral("width"), width},   {QStringLiteral("height"), height},
                {QStringLiteral("zIndex"), z}};
    }

    // ---- the steps -------------------------------------------------------------

    bool addFixture()
    {
        // The picture file goes into this folder, so nothing else can be set up without it.
        if (!m_folder.isValid())
            return fail("temporary folder missing");
        const QString picture = m_folder.filePath(QStringLiteral("designer.png"));
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(QColor(QStringLiteral("#336699")));
        if (!image.save(picture))
            return fail("designer picture not written");
        m_dashboard.addPage(QStringLiteral("Designer checks"));

        // Same rectangle as the overlay below but one layer lower, so the overlay covers the list
        // completely and a click on a row has to pass through it.
        QVariantMap scalar = geometry(30, 30, 500, 200, 0);
        scalar.insert(QStringLiteral("scalarListItems"),
                      QVariantList{QVariantMap{{QStringLiteral("fieldName"), QStringLiteral("channelOffset")},
                                               {QStringLiteral("displayName"), QStringLiteral("Editable below overlay")}}});
        m_scalar = addWidget(QStringLiteral("ScalarList"), QString(), scalar);

        QVariantMap overlay = geometry(30, 30, 500, 200, 1);
        overlay.insert(QStringLiteral("useStaticText"), true);
        overlay.insert(QStringLiteral("staticText"), QStringLiteral("Click-through overlay"));
        overlay.insert(QStringLiteral("backgroundColor"), QStringLiteral("#60303030"));
        m_overlay = addWidget(QStringLiteral("Text"), QString(), overlay);

        // The sound, stretch and loop settings are here to be carried along: copyAndPaste()
        // compares the whole map, so a setting dropped on the way shows up.
        QVariantMap imageWidget = geometry(600, 500, 200, 150, 2);
        imageWidget.insert(QStringLiteral("isStaticImage"), false);
        imageWidget.insert(QStringLiteral("imageStretch"), 3);
        imageWidget.insert(QStringLiteral("loopGif"), true);
        imageWidget.insert(QStringLiteral("audioAlertEnabled"), true);
        imageWidget.insert(QStringLiteral("audioAlertRepeat"), true);
        imageWidget.insert(QStringLiteral("audioAlertThreshold"), 2500);
        imageWidget.insert(QStringLiteral("audioAlertRepeatIntervalSeconds"), 2.5);
        // Nested data with an empty threshold beside a numeric one, and an empty path beside a
        // real one, so the copy has to keep absent values as well as present ones.
        imageWidget.insert(QStringLiteral("imageStates"),
                           QVariantList{QVariantMap{{QStringLiteral("imagePath"), picture},
                                                    {QStringLiteral("threshold"), QVariant()},
                                                    {QStringLiteral("order"), 0}},
                                        QVariantMap{{QStringLiteral("imagePath"), QString()},
                                                    {QStringLiteral("threshold"), 3000},
                                                    {QStringLiteral("order"), 1}}});
        m_image = addWidget(QStringLiteral("Image"), QStringLiteral("RPMValue"), imageWidget);

        // The lock is checked late, on the pasted copy after reopening, and so covers both the
        // clipboard and the saved project.
        QVariantMap list = geometry(850, 500, 250, 150, 3);
        list.insert(QStringLiteral("isLocked"), true);
        list.insert(QStringLiteral("channelListItems"),
                    QVariantList{QVariantMap{{QStringLiteral("channelName"), QStringLiteral("RPMValue")},
                                             {QStringLiteral("displayName"), QStringLiteral("Speed {RPMValue}")},
                                             {QStringLiteral("units"), QStringLiteral("RPM")},
                                             {QStringLiteral("decimalPlaces"), 2},
                                             {QStringLiteral("warningLow"), 1000},
                                             {QStringLiteral("warningHigh"), 7000}}});
        m_list = addWidget(QStringLiteral("ChannelList"), QString(), list);
        if (m_scalar.isEmpty() || m_overlay.isEmpty() || m_image.isEmpty() || m_list.isEmpty())
            return fail("designer fixture was refused");
        m_driver.settle();
        return true;
    }

    // The window is identified by the overlay it contains, so the fixture has to exist first.
    // Until this step has run, find() returns null.
    bool findWindow()
    {
        QQuickItem *widget = m_driver.findItemInWindows(QStringLiteral("dashboardWidget:") + m_overlay);
        m_window = widget ? widget->window() : nullptr;
        if (!m_window)
            return fail("dashboard missing");
        m_window->showNormal();
        // A fixed size keeps the layout the same from run to run before positions are clicked.
        m_window->resize(1600, 1000);
        m_driver.settle();
        m_stamp = 1000;
        return true;
    }

    bool clickThrough()
    {
        // The negative case comes first: were the editor reachable through a normal overlay,
        // reaching it later would prove nothing about click-through.
        if (scalarEditorReachable())
            return fail("non-click-through overlay allowed underlying input");
        // Three conditions in order: the menu entry was clicked, the property was stored, and the
        // same double click now gets through to the list.
        if (!runWidgetMenuAction(m_overlay, QStringLiteral("widgetClickThrough"))
            || !m_dashboard.widgetById(m_overlay).value(QStringLiteral("isClickThrough")).toBool()
            || !scalarEditorReachable())
            return fail("click-through did not reach underlying scalar editor");
        QQuickItem *input = find(QStringLiteral("widgetScalarInput:") + m_scalar);
        if (!input)
            return fail("underlying input missing");
        input->forceActiveFocus();
        key(Qt::Key_A, Qt::ControlModifier);
        // One key event carrying both digits; it replaces the old text because Ctrl+A has just
        // selected it.
        key(0, Qt::NoModifier, QStringLiteral("45"));
        // The project is read with a default of 0, so a missing value fails the comparison with 45
        // just as a wrong one does.
        if (!clickNamedItem(QStringLiteral("widgetScalarApply:") + m_scalar)
            || m_app.projectManager().value(QStringLiteral("channelOffset"), 0) != 45)
            return fail("click-through edit did not commit");
        return true;
    }

    bool enterDesigner()
    {
        QObject *menu = openLayoutMenu();
        QQuickItem *action = menu ? menu->findChild<QQuickItem *>(QStringLiteral("dashboardEditLayoutAction")) : nullptr;
        if (!clickLowerLeft(action, Qt::LeftButton, kLongTailMs) || !m_dashboard.editMode())
            return fail("background designer menu failed");
        newGesture();
        // Click-through is switched on for the overlay at this point, yet in edit mode a click has
        // to select it and not the list beneath.
        if (!clickLowerLeft(widgetItem(m_overlay), Qt::LeftButton, kLongTailMs)
            || selection() != QStringList{m_overlay})
            return fail("click-through overlay cannot be selected in designer mode");
        return true;
    }

    // The check mark of the click-through entry is looked at only when the
    // menu is shot as evidence.
    bool menuEvidence()
    {
        const QString folder = evidenceFolder();
        if (folder.isEmpty())
            return true;
        QObject *menu = openWidgetMenu(m_overlay);
        QQuickItem *item = menu ? menu->findChild<QQuickItem *>(QStringLiteral("widgetClickThrough")) : nullptr;
        if (!item || !item->property("checked").toBool())
            return fail("click-through menu check is missing");
        UiDriver::grabPng(folder, item->window(), QStringLiteral("designer-menu"));
        // An open menu could take the press that starts the marquee in the next step.
        UiDriver::invokeNamed(menu, "close");
        m_driver.settle();
        return true;
    }

    bool marquee()
    {
        QQuickItem *pointer = find(QStringLiteral("dashboardEditPointer"));
        // The canvas size is a divisor below, so zero or negative sizes are refused here.
        if (!pointer || m_dashboard.canvasWidth() <= 0 || m_dashboard.canvasHeight() <= 0)
            return fail("marquee selection failed");
        // Converts canvas units to pixels of the pointer area. With an area 960 wide on a canvas
        // of 1920, sx is 0.5 and canvas x 590 becomes 295.
        const double sx = pointer->width() / m_dashboard.canvasWidth();
        const double sy = pointer->height() / m_dashboard.canvasHeight();
        newGesture();
        // The rectangle from (590, 490) to (1110, 660) encloses the image (600 to 800) and the
        // list (850 to 1100), both 500 to 650 high on the canvas. The scalar list and overlay end
        // at y 230 and must stay unselected.
        mouseEvent(pointer, {590 * sx, 490 * sy}, QEvent::MouseButtonPress, Qt::LeftButton);
        m_driver.waitMs(kEventHoldMs);
        mouseEvent(pointer, {1110 * sx, 660 * sy}, QEvent::MouseMove, Qt::LeftButton);
        m_driver.waitMs(kEventHoldMs);
        mouseEvent(pointer, {1110 * sx, 660 * sy}, QEvent::MouseButtonRelease, Qt::LeftButton);
        m_driver.waitMs(kEventHoldMs);
        m_driver.settle();
        const QStringList selected = selection();
        if (selected.size() != 2 || !selected.contains(m_image) || !selected.contains(m_list))
            return fail("marquee selection failed");
        // Taken before copyAndPaste() alters the image widget, so these maps describe what was
        // copied.
        m_imageSnapshot = m_dashboard.widgetById(m_image);
        m_listSnapshot = m_dashboard.widgetById(m_list);
        return true;
    }

    // Relies on the two widgets the marquee left selected: the menu is opened on one of them, but
    // the paste has to bring back both.
    bool copyAndPaste()
    {
        if (!runWidgetMenuAction(m_image, QStringLiteral("widgetCopy")) || !m_dashboard.canPaste())
            return fail("context copy failed");
        // Keys go to the item with focus, so the view gets it back after the menu before a
        // shortcut is sent.
        focusView();
        key(Qt::Key_C, Qt::ControlModifier);
        if (!m_dashboard.canPaste())
            return fail("designer copy shortcut failed");
        // Changes the source between copy and paste. The pasted image must still carry the old
        // title and states, which shows that the clipboard holds a copy and not a reference to the
        // widget.
        m_dashboard.applyWidgetProperties(m_image, {{QStringLiteral("title"), QStringLiteral("Changed source after copy")},
                                                    {QStringLiteral("imageStates"), QVariantList()}});
        m_driver.settle();
        key(Qt::Key_V, Qt::ControlModifier);
        const QStringList pasted = selection();
        if (pasted.size() != 2)
            return fail("paste did not select both copies");
        for (const QString &id : pasted) {
            const QVariantMap copy = m_dashboard.widgetById(id);
            // The copies have new ids and their order in the selection is not relied on, so the
            // type decides which snapshot applies.
            const bool isImage = copy.value(QStringLiteral("widgetType")).toInt() == kImageWidgetType;
            const QVariantMap &source = isImage ? m_imageSnapshot : m_listSnapshot;
            (isImage ? m_imageCopy : m_listCopy) = id;
            // A new id and a shift of 20 both ways: the image goes from (600, 500) to (620, 520),
            // the list from (850, 500) to (870, 520), keeping their distance.
            if (copy.value(QStringLiteral("id")) == source.value(QStringLiteral("id"))
                || copy.value(QStringLiteral("x")).toDouble() != source.value(QStringLiteral("x")).toDouble() + 20
                || copy.value(QStringLiteral("y")).toDouble() != source.value(QStringLiteral("y")).toDouble() + 20)
                return fail("paste IDs or group offset failed");
            if (withoutPlacement(copy) != withoutPlacement(source))
                return fail("clipboard lost nested widget configuration");
        }
        return true;
    }

    bool typedGeometry()
    {
        if (!runWidgetMenuAction(m_imageCopy, QStringLiteral("widgetPropertiesAction")))
            return fail("properties menu failed");
        // The baseline for this step and the next two: typing must leave it unchanged, a paste
        // adds 2, and a group delete returns to it.
        m_widgetsAtDialog = widgetCount();
        if (!editWidgetProperty(QStringLiteral("x"), QStringLiteral("400"))
            || !editWidgetProperty(QStringLiteral("y"), QStringLiteral("700"))
            || !editWidgetProperty(QStringLiteral("width"), QStringLiteral("260"))
            || !editWidgetProperty(QStringLiteral("height"), QStringLiteral("160"))
            || !clickNamedItem(QStringLiteral("applyWidgetProperties")) || widgetCount() != m_widgetsAtDialog)
            return fail("geometry authoring or key focus failed");
        m_imageCopySnapshot = m_dashboard.widgetById(m_imageCopy);
        // The layer value 0 is a filler for the helper; the loop compares the four typed keys and
        // leaves zIndex out.
        const QVariantMap expected = geometry(400, 700, 260, 160, 0);
        for (const char *key : {"x", "y", "width", "height"}) {
            if (m_imageCopySnapshot.value(QLatin1String(key)) != expected.value(QLatin1String(key)))
                return fail("numeric geometry did not apply");
        }
        return true;
    }

    // The property fields have used Ctrl+C since the widgets were copied. This paste must still
    // produce widgets, which shows that the two clipboards are separate.
    bool pasteAgain()
    {
        focusView();
        key(Qt::Key_V, Qt::ControlModifier);
        const QStringList pasted = selection();
        if (pasted.size() != 2 || widgetCount() != m_widgetsAtDialog + 2)
            return fail("text-field copy corrupted dashboard clipboard");
        for (const QString &id : pasted) {
            const QVariantMap copy = m_dashboard.widgetById(id);
            if (copy.value(QStringLiteral("widgetType")).toInt() != kImageWidgetType)
                continue;
            // A second paste shifts by 20 again, counted from the copied position: 600 + 2 * 20 =
            // 640. The typed x of 400 belongs to the first copy and plays no part.
            if (copy.value(QStringLiteral("imageStates")) != m_imageSnapshot.value(QStringLiteral("imageStates"))
                || copy.value(QStringLiteral("x")).toDouble() != 640)
                return fail("text-field copy replaced dashboard clipboard contents");
        }
        return true;
    }

    // Starts with the two widgets that pasteAgain() left selected and with the view still focused.
    // Each round deletes a fresh pair and must come back to the baseline count.
    bool groupDeletes()
    {
        key(Qt::Key_Delete);
        if (widgetCount() != m_widgetsAtDialog || !selection().isEmpty())
            return fail("Delete did not remove the full selection");
        // A paste selects its copies, so Backspace has a new pair to remove.
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        if (widgetCount() != m_widgetsAtDialog)
            return fail("Backspace did not remove the full selection");
        QObject *menu = openLayoutMenu();
        QQuickItem *paste = menu ? menu->findChild<QQuickItem *>(QStringLiteral("dashboardBackgroundPaste")) : nullptr;
        if (!clickLowerLeft(paste, Qt::LeftButton, kLongTailMs) || selection().size() != 2)
            return fail("background paste action failed");
        // Right-clicking one member must keep the group selected; a count one above the baseline
        // would mean that only the clicked widget went. The size test above guarantees that
        // constLast() has an element.
        if (!runWidgetMenuAction(selection().constLast(), QStringLiteral("widgetDelete"))
            || widgetCount() != m_widgetsAtDialog)
            return fail("context delete did not preserve group selection");
        return true;
    }

    // The argument is a position in m_layers, 0 to 2, not a layer number on the canvas.
    int zIndex(int layer) const
    {
        return m_dashboard.widgetById(m_layers.at(layer)).value(QStringLiteral("zIndex")).toInt();
    }

    // Acts on the third layer widget. The layer commands sit in a submenu, which is opened by
    // keyboard: find the entry that owns it, make it current and press Right.
    bool runLayerAction(const QString &name)
    {
        QObject *menu = openWidgetMenu(m_layers.at(2));
        QObject *layerMenu = menu ? menu->findChild<QObject *>(QStringLiteral("dashboardLayerMenu")) : nullptr;
        if (!layerMenu)
            return false;
        const int count = menu->property("count").toInt();
        bool opened = false;
        for (int i = 0; i < count && !opened; ++i) {
            QQuickItem *entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
            // Plain entries and separators do not carry this submenu and are passed over.
            if (!entry || entry->property("subMenu").value<QObject *>() != layerMenu)
                continue;
            menu->setProperty("currentIndex", i);
            // The key goes to the window that shows the menu's content, which need not be the
            // dashboard window.
            auto *content = menu->property("contentItem").value<QQuickItem *>();
            m_driver.sendKey(content ? content->window() : nullptr, Qt::Key_Right, Qt::NoModifier, QString());
            opened = true;
        }
        QQuickItem *item = opened ? layerMenu->findChild<QQuickItem *>(name) : nullptr;
        // If the submenu did not open, its entry has no window and the action counts as failed.
        return item && item->window() && clickLowerLeft(item, Qt::LeftButton, kShortTailMs);
    }

    bool layers()
    {
        for (int i = 0; i < 3; ++i) {
            // Three overlapping rectangles at y 30, 70 and 110, each 100 high, with layers 10, 20
            // and 30. The third reaches 40 below the second, so its lower left corner stays
            // clickable even when it lies underneath.
            QVariantMap layer = geometry(1200, 30 + 40 * i, 400, 100, 10 * (i + 1));
            layer.insert(QStringLiteral("useStaticText"), true);
            layer.insert(QStringLiteral("staticText"), QStringLiteral("Layer %1").arg(i));
            const QString id = addWidget(QStringLiteral("Text"), QString(), layer);
            if (id.isEmpty())
                return fail("layer widgets were refused");
            m_layers.append(id);
        }
        m_driver.settle();
        // Each command starts from the order the last one left. From bottom to top: backward gives
        // 0, 2, 1; forward gives 0, 1, 2; back puts 2 lowest; front puts it on top. Only the
        // relative order is compared, so the dashboard may renumber layers.
        if (!runLayerAction(QStringLiteral("widgetLayerBackward")) || !(zIndex(0) < zIndex(2) && zIndex(2) < zIndex(1)))
            return fail("one-step backward layer failed");
        if (!runLayerAction(QStringLiteral("widgetLayerForward")) || !(zIndex(0) < zIndex(1) && zIndex(1) < zIndex(2)))
            return fail("one-step forward layer failed");
        if (!runLayerAction(QStringLiteral("widgetLayerBack")) || !(zIndex(2) < zIndex(0) && zIndex(2) < zIndex(1)))
            return fail("send to back failed");
        if (!runLayerAction(QStringLiteral("widgetLayerFront")) || !(zIndex(0) < zIndex(2) && zIndex(1) < zIndex(2)))
            return fail("bring to front failed");
        return true;
    }

    // Label and value must share a parent, as their x positions are compared directly. A label at
    // 8 with width 100 needs the value at 108 or beyond; the value's text may exceed its box by 1
    // for rounding.
    bool rowFits(const QString &labelName, const QString &valueName) const
    {
        QQuickItem *label = find(labelName);
        QQuickItem *value = find(valueName);
        return label && value && label->x() + label->width() <= value->x()
               && value->property("contentWidth").toDouble() <= value->width() + 1;
    }

    bool narrowLists()
    {
        const struct {
            QString id;
            const char *label;
            const char *value;
        } lists[] = {{m_list, "widgetChannelLabel:", "widgetChannelValue:"},
                     {m_scalar, "widgetScalarLabel:", "widgetScalarValue:"}};
        for (const auto &list : lists) {
            // The narrower width comes second and stays in place, so the scalar list is still 160
            // by 100 when it is double-clicked after reopening.
            for (const int width : {250, 160}) {
                m_dashboard.applyWidgetProperties(list.id, {{QStringLiteral("width"), width},
                                                            {QStringLiteral("height"), 100}});
                m_driver.settle();
                if (!rowFits(QLatin1String(list.label) + list.id + QStringLiteral(":0"),
                             QLatin1String(list.value) + list.id + QStringLiteral(":0")))
                    return fail("resized list label/value overlap or overflow");
            }
        }
        return true;
    }

    bool reopen()
    {
        m_layerZ = m_dashboard.widgetById(m_layers.at(2)).value(QStringLiteral("zIndex"));
        // Read before closing, because the path is needed to open the same project again.
        const QString path = m_app.projectManager().projectPath;
        m_app.saveProject();
        m_app.closeProject();
        // Copied widgets belong to the open project, so closing it has to empty the dashboard
        // clipboard.
        if (m_dashboard.canPaste())
            return fail("project-local clipboard survived project close");
        if (!m_app.openProject(path))
            return fail("designer project reopen failed");
        m_app.setWorkOffline(true);
        m_driver.settle();
        return true;
    }

    // Looks widgets up by the ids from before the save, so those ids have to survive as well.
    bool afterReopen()
    {
        const QVariantMap copy = m_dashboard.widgetById(m_imageCopy);
        for (const char *key : {"x", "y", "width", "height"}) {
            if (copy.value(QLatin1String(key)) != m_imageCopySnapshot.value(QLatin1String(key)))
                return fail("numeric geometry did not survive reopen");
        }
        // The layer is compared with the value read just before saving. The double click at the
        // end shows that click-through still works and is not merely stored.
        if (m_dashboard.widgetById(m_layers.at(2)).value(QStringLiteral("zIndex")) != m_layerZ
            || !m_dashboard.widgetById(m_overlay).value(QStringLiteral("isClickThrough")).toBool()
            || !m_dashboard.widgetById(m_listCopy).value(QStringLiteral("isLocked")).toBool()
            || !scalarEditorReachable())
            return fail("layer/lock/click-through persistence failed");
        // Closes the editor that the check above opened, without changing the project value.
        clickNamedItem(QStringLiteral("widgetScalarCancel:") + m_scalar);
        return true;
    }

    // Declared first, so it saves the clipboard before the other members exist and restores it
    // after they are gone.
    ClipboardKeep m_clipboard;
    // Deleted together with the picture when the scenario ends; the image widget's first state
    // refers to that file.
    QTemporaryDir m_folder;
    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    QPointer<QQuickWindow> m_window;
    // Event time for the mouse, independent of the clock; it only moves forward during the steps
    // that follow findWindow().
    qint64 m_stamp = 1000;
    QString m_scalar;
    QString m_overlay;
    QString m_image;
    QString m_list;
    QString m_imageCopy;
    QString m_listCopy;
    QVariantMap m_imageSnapshot;
    QVariantMap m_listSnapshot;
    QVariantMap m_imageCopySnapshot;
    qsizetype m_widgetsAtDialog = 0;
    QStringList m_layers;
    QVariant m_layerZ;
};

} // namespace

bool widgetDesignerSmoke(SmokeContext &context)
{
    // Leaving this function restores the clipboard and removes the temporary folder, whether the
    // run passed or failed.
    WidgetDesigner scenario(context);
    return scenario.run();
}
