/*
 * Stands in for the dashboard half of the application: the view reads properties and calls
 * invokables, and most storing calls are appended to one list in the order they arrive. Recording
 * does not carry the change out, so widgets, pages and the text view rectangle stay as the test
 * set them; the active page is the exception, being recorded and also changed. Return values come
 * from public members that the test fills in before it triggers the view. The application object
 * owns the dashboard and adds list sources, fixed neutral answers and a second record of the texts
 * sent for expansion.
 */
#pragma once

// What the dashboard view and its dialogs use of the application
// controller, as a test object: a dashboard controller that records every
// call the view and the dialogs make and answers from values the test sets,
// list sources, and the display-text and file-path services. Live values,
// tables and actions are absent: the view's widgets show their resting state.

#include <QFileInfo>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

// One recorded call: its name and its arguments in order.
struct DashboardCall {
    QString name;
    // A list argument stays one entry: removing two widgets records a single argument that holds
    // both ids, not two arguments.
    QVariantList args;
};

// Properties bound with MEMBER emit their notify signal only when written through the property
// system. A test that assigns pages, canPaste or textViewArea directly in C++ has to emit
// layoutChanged or clipboardChanged itself, or bindings that were already evaluated keep the old
// value.
class DashboardDialogTestDashboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString transferError READ transferError NOTIFY transferErrorChanged)
    Q_PROPERTY(bool dashMode MEMBER dashMode NOTIFY layoutChanged)
    Q_PROPERTY(int activePageIndex READ activePageIndex WRITE setActivePageIndex NOTIFY layoutChanged)
    // What the view reads: the pages, the active page's widgets (as stored,
    // in id order), edit mode, a 1920 x 1080 canvas without a background,
    // the text view rectangle and the clipboard state.
    Q_PROPERTY(QVariantList pages MEMBER pages NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList widgets READ widgetList NOTIFY widgetsChanged)
    Q_PROPERTY(bool editMode READ editMode WRITE setEditMode NOTIFY editModeChanged)
    Q_PROPERTY(double canvasWidth READ canvasWidth CONSTANT)
    Q_PROPERTY(double canvasHeight READ canvasHeight CONSTANT)
    Q_PROPERTY(QString backgroundImage READ emptyText CONSTANT)
    Q_PROPERTY(QString backgroundColor READ emptyText CONSTANT)
    Q_PROPERTY(int backgroundStretchMode READ zero CONSTANT)
    Q_PROPERTY(bool backgroundEnabled READ no CONSTANT)
    Q_PROPERTY(bool canPaste MEMBER canPaste NOTIFY clipboardChanged)
    Q_PROPERTY(QVariantMap textViewArea MEMBER textViewArea NOTIFY layoutChanged)
    Q_PROPERTY(QString refusal READ emptyText CONSTANT)

public:
    QString transferError() const { return m_transferError; }
    void setTransferError(const QString &text)
    {
        // Emits even when the text is the same, so a test can report the same error twice. The
        // import and export calls never set this text; a test of a failure sets it along with
        // answer.
        m_transferError = text;
        emit transferErrorChanged();
    }
    int activePageIndex() const { return m_activePage; }
    void setActivePageIndex(int index)
    {
        // Recorded before the change and without a comparison, so choosing the page that is
        // already active still adds a call. The index is not checked against pages.
        calls.append({QStringLiteral("setActivePageIndex"), {index}});
        m_activePage = index;
        emit layoutChanged();
    }

    QVariantList widgetList() const
    {
        // The map iterates by key, and keys are strings: "w10" comes before "w2". Insertion order
        // is lost.
        QVariantList list;
        for (const QVariantMap &record : widgets)
            list << record;
        return list;
    }
    bool editMode() const { return m_editMode; }
    void setEditMode(bool on)
    {
        // Without this early return, a binding that writes back the value it was just told would
        // signal again. Unlike the page index, edit mode leaves no entry in calls.
        if (on == m_editMode)
            return;
        m_editMode = on;
        emit editModeChanged();
    }
    double canvasWidth() const { return 1920; }
    double canvasHeight() const { return 1080; }
    QString emptyText() const { return {}; }
    int zero() const { return 0; }
    bool no() const { return false; }

    // The calls of one name, in order.
    QList<QVariantList> callsOf(const QString &name) const
    {
        // Calls without arguments still give one empty list each, so the size of the result is the
        // number of calls.
        QList<QVariantList> found;
        for (const DashboardCall &call : calls) {
            if (call.name == name)
                found << call.args;
        }
        return found;
    }
    void storeWidget(const QVariantMap &record)
    {
        // A record with an id that is already stored replaces the earlier one, so this serves for
        // adding and for changing a widget. It is the test's own way in and is not recorded.
        widgets.insert(record.value(QStringLiteral("id")).toString(), record);
        emit widgetsChanged();
    }

    // An unknown id gives an empty map, not an error.
    Q_INVOKABLE QVariantMap widgetById(const QString &id) const { return widgets.value(id); }
    Q_INVOKABLE bool applyWidgetProperties(const QString &id, const QVariantMap &properties)
    {
        // The properties are kept only in the record; widgetById goes on returning the stored
        // widget until the test calls storeWidget.
        calls.append({QStringLiteral("applyWidgetProperties"), {id, properties}});
        return answer;
    }
    // value() tolerates an index outside the list and then gives an empty map.
    Q_INVOKABLE QVariantMap pageProperties(int index) const { return pages.value(index).toMap(); }
    Q_INVOKABLE bool applyPageProperties(const QString &id, const QVariantMap &properties)
    {
        calls.append({QStringLiteral("applyPageProperties"), {id, properties}});
        return answer;
    }
    Q_INVOKABLE QUrl assetUrl(const QString &path) const
    {
        // The empty path is handled apart so that it gives an empty URL, which means no source to
        // load.
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    // As the program's: a path that names no file loads nothing.
    Q_INVOKABLE QUrl pictureUrl(const QString &path) const
    {
        return QFileInfo::exists(path) ? assetUrl(path) : QUrl();
    }
    Q_INVOKABLE QVariantMap pictureLoad(const QString &, double, double, double, int) const
    {
        // The same one-pixel size and empty clip for every picture and every requested size, so no
        // image file is read here.
        return {{QStringLiteral("size"), QSize(1, 1)}, {QStringLiteral("clip"), QRectF()}};
    }
    Q_INVOKABLE bool playsAnimated(const QString &, double, double) const { return false; }
    Q_INVOKABLE QString pictureProblem(const QString &) const { return {}; }
    Q_INVOKABLE QVariantList exportPages(const QString &source)
    {
        calls.append({QStringLiteral("exportPages"), {source}});
        // A source without an entry in layoutPages gives an empty list; the request is recorded
        // all the same.
        return layoutPages.value(source).toList();
    }
    Q_INVOKABLE QVariantMap inspectDashboard(const QString &file)
    {
        calls.append({QStringLiteral("inspectDashboard"), {file}});
        return inspection;
    }
    Q_INVOKABLE bool importDashboard(const QString &file, const QString &destination, bool replace, int pageIndex)
    {
        // All four arguments are recorded in the order of the signature, so a test can check the
        // destination, the replace flag and the page index of one import together.
        calls.append({QStringLiteral("importDashboard"), {file, destination, replace, pageIndex}});
        return answer;
    }
    Q_INVOKABLE bool exportDashboard(const QString &file, const QString &source, const QString &pageId)
    {
        calls.append({QStringLiteral("exportDashboard"), {file, source, pageId}});
        return answer;
    }

    // The view's storing calls are recorded and change nothing; a paste
    // answers pastedIds.
    Q_INVOKABLE void moveWidgets(const QStringList &ids, double dx, double dy)
    {
        calls.append({QStringLiteral("moveWidgets"), {ids, dx, dy}});
    }
    Q_INVOKABLE void moveWidget(const QString &id, double x, double y)
    {
        calls.append({QStringLiteral("moveWidget"), {id, x, y}});
    }
    Q_INVOKABLE void resizeWidget(const QString &id, double width, double height)
    {
        calls.append({QStringLiteral("resizeWidget"), {id, width, height}});
    }
    Q_INVOKABLE void removeWidgets(const QStringList &ids) { calls.append({QStringLiteral("removeWidgets"), {ids}}); }
    Q_INVOKABLE bool copyWidgets(const QStringList &ids)
    {
        calls.append({QStringLiteral("copyWidgets"), {ids}});
        // Success here does not depend on answer, and canPaste stays as it was; a test that needs
        // paste enabled after a copy sets it separately.
        return true;
    }
    Q_INVOKABLE QStringList pasteWidgets()
    {
        calls.append({QStringLiteral("pasteWidgets"), {}});
        // Returns the ids the test prepared without adding widgets, so for the ids to resolve
        // through widgetById the test has to store matching records first.
        return pastedIds;
    }
    Q_INVOKABLE void setTextViewArea(double x, double y, double width, double height)
    {
        calls.append({QStringLiteral("setTextViewArea"), {x, y, width, height}});
    }
    Q_INVOKABLE QString addWidget(const QString &typeName, const QString &channel)
    {
        calls.append({QStringLiteral("addWidget"), {typeName, channel}});
        // No widget is created, so there is no id to return.
        return {};
    }
    Q_INVOKABLE void setWidgetLocked(const QString &id, bool locked)
    {
        calls.append({QStringLiteral("setWidgetLocked"), {id, locked}});
    }
    Q_INVOKABLE void moveWidgetsLayer(const QStringList &ids, const QString &operation)
    {
        calls.append({QStringLiteral("moveWidgetsLayer"), {ids, operation}});
    }
    Q_INVOKABLE void addPage(const QString &title) { calls.append({QStringLiteral("addPage"), {title}}); }
    Q_INVOKABLE void removePage(int index) { calls.append({QStringLiteral("removePage"), {index}}); }
    Q_INVOKABLE void resetToDefaultLayout() { calls.append({QStringLiteral("resetToDefaultLayout"), {}}); }
    Q_INVOKABLE QVariantList predefinedGaugeCategories() const { return {}; }
    Q_INVOKABLE QVariantList predefinedIndicators() const { return {}; }
    Q_INVOKABLE bool applyPredefinedGauge(const QString &, const QString &) { return false; }
    Q_INVOKABLE bool applyPredefinedIndicator(const QString &, const QString &) { return false; }

    // Shared by all recording methods and never cleared here, so entries from setting up the view
    // remain in front of those a test causes later.
    QList<DashboardCall> calls;
    QMap<QString, QVariantMap> widgets;
    QVariantList pages;                 // pageProperties by index
    QVariantMap layoutPages;            // exportPages by source
    QVariantMap inspection;             // inspectDashboard's answer
    // One flag for applyWidgetProperties, applyPageProperties, importDashboard and
    // exportDashboard: setting it to false makes all four fail at once.
    bool answer = true;                 // what the storing calls return
    bool dashMode = false;
    bool canPaste = false;
    QStringList pastedIds;              // pasteWidgets's answer
    // Starts inside the canvas, with its right edge at 150 + 600 = 750 and its bottom at 100 + 500
    // = 600. setTextViewArea only records, so the rectangle does not follow a drag.
    QVariantMap textViewArea{{QStringLiteral("x"), 150}, {QStringLiteral("y"), 100},
                             {QStringLiteral("width"), 600}, {QStringLiteral("height"), 500}};

signals:
    void transferErrorChanged();
    void layoutChanged();
    void widgetsChanged();
    void editModeChanged();
    void clipboardChanged();

private:
    QString m_transferError;
    int m_activePage = 0;
    bool m_editMode = false;
};

class DashboardDialogTestApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DashboardDialogTestDashboard *dashboard READ dashboard CONSTANT)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(int displayRevision READ displayRevision NOTIFY displayValuesChanged)
    Q_PROPERTY(int unitsRevision READ displayRevision CONSTANT)
    // The text view is empty and the view is docked.
    Q_PROPERTY(QString textViewKind READ emptyText CONSTANT)
    Q_PROPERTY(QVariantMap textViewParam READ noParam CONSTANT)
    Q_PROPERTY(bool usePopoutsOnly READ no CONSTANT)
    Q_PROPERTY(bool engineOn READ no NOTIFY engineOnChanged)
    Q_PROPERTY(bool canBurn READ no CONSTANT)
    Q_PROPERTY(bool burnPending READ no CONSTANT)

public:
    DashboardDialogTestDashboard *dashboard() { return &m_dashboard; }
    bool hasProject() const { return true; }
    // The number never changes, yet emitting displayValuesChanged still makes bindings that read
    // displayRevision evaluate again. unitsRevision shares the getter but is constant and has no
    // such signal.
    int displayRevision() const { return 0; }

    Q_INVOKABLE QVariantList widgetListSources(bool scalars) const
    {
        // The flag picks one of two lists the test fills; both start empty.
        return scalars ? scalarSources : channelSources;
    }
    Q_INVOKABLE QStringList outputChannelNames() const { return {}; }
    QString emptyText() const { return {}; }
    QVariantMap noParam() const { return {}; }
    bool no() const { return false; }
    Q_INVOKABLE void clearTextView() {}
    Q_INVOKABLE QObject *liveExpression(const QString &) const { return nullptr; }
    Q_INVOKABLE QObject *liveChannel(const QString &) const { return nullptr; }
    Q_INVOKABLE QString liveValueNote(const QString &) const { return {}; }
    Q_INVOKABLE QString indicatorText(const QVariantMap &, int = 0) const { return {}; }
    // Hands the stored units back unchanged, so a widget shows exactly the units in its record.
    Q_INVOKABLE QString widgetUnits(const QString &, const QString &stored, int = 0) const { return stored; }
    Q_INVOKABLE bool runDashAction(const QString &) { return false; }
    Q_INVOKABLE QStringList tableIds() const { return {}; }
    Q_INVOKABLE QStringList curveIds() const { return {}; }
    Q_INVOKABLE QStringList dialogIds() const { return {}; }
    Q_INVOKABLE QVariantList dashActions() const { return {}; }
    Q_INVOKABLE QString localFilePath(const QString &pathOrUrl) const
    {
        const QUrl url(pathOrUrl);
        return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
    }
    // Expands "{units}" only; records what was sent.
    Q_INVOKABLE QString displayText(const QString &source, int)
    {
        // Stored before the replacement, so tests see the raw text with its placeholder. Repeated
        // requests for the same text add repeated entries.
        expanded << source;
        // replace() works in place, hence the copy of the constant argument: "Boost {units}" gives
        // "Boost kPa".
        return QString(source).replace(QStringLiteral("{units}"), QStringLiteral("kPa"));
    }

    QVariantList channelSources;
    QVariantList scalarSources;
    QStringList expanded;

signals:
    void projectChanged();
    void displayValuesChanged();
    void engineOnChanged();
    void connectionChanged();

private:
    // Held by value, so the pointer given out by dashboard() is valid exactly as long as this
    // object.
    DashboardDialogTestDashboard m_dashboard;
};
