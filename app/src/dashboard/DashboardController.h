#pragma once

// The open project's dashboards. A project stores two layouts as JSON text in
// its settings: the tuning layout ("DashboardLayout") and the dash-mode
// layout ("DashModeLayout"). The controller holds the one that dashMode
// names, serves it to the views, carries out every page and widget edit and
// writes the whole layout back into the project after each change. It also
// builds the default layout from the definition, offers the definition's
// gauges and indicators as templates, turns the definition's tuning views
// into pages, keeps the pictures and sounds widgets use inside the project
// and moves dashboards in and out as packages or layout files.
//
// GUI thread only. Changing operations report through their result and, where
// there is a reason to tell, through transferError.

#include "dash/DashboardLayout.h"
#include "dash/WidgetBound.h"
#include "dashboard/PictureDecode.h"

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace vl::project {
class ProjectManager;
}
namespace vl::ini {
struct IniIndicator;
}
namespace vl::dash {
struct DashboardBundle;
class CheckedPackage;
}

// Hex colour of a definition's indicator colour name (seven names, trimmed
// and case-folded); a text that begins with "#" as it is; else "#666666".
QString normalizeIndicatorColor(const QString &text);

class DashboardController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList pages READ pages NOTIFY layoutChanged)
    Q_PROPERTY(int activePageIndex READ activePageIndex WRITE setActivePageIndex NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList widgets READ widgets NOTIFY widgetsChanged)
    Q_PROPERTY(bool editMode READ editMode WRITE setEditMode NOTIFY editModeChanged)
    Q_PROPERTY(double canvasWidth READ canvasWidth NOTIFY layoutChanged)
    Q_PROPERTY(double canvasHeight READ canvasHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString backgroundImage READ backgroundImage NOTIFY layoutChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY layoutChanged)
    Q_PROPERTY(int backgroundStretchMode READ backgroundStretchMode NOTIFY layoutChanged)
    Q_PROPERTY(bool dashMode READ dashMode NOTIFY layoutChanged)
    Q_PROPERTY(bool backgroundEnabled READ backgroundEnabled NOTIFY layoutChanged)
    Q_PROPERTY(bool canPaste READ canPaste NOTIFY clipboardChanged)
    Q_PROPERTY(bool hasLayout READ hasLayout NOTIFY layoutChanged)
    Q_PROPERTY(QString transferError READ transferError NOTIFY transferErrorChanged)
    Q_PROPERTY(QVariantMap textViewArea READ textViewArea NOTIFY layoutChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)

public:
    DashboardController(vl::project::ProjectManager *projectManager, QObject *parent = nullptr);

    // ---- properties ------------------------------------------------------
    QVariantList pages() const;
    int activePageIndex() const { return m_layout.activePageIndex; }
    void setActivePageIndex(int index);
    QVariantList widgets() const;
    bool editMode() const { return m_editMode; }
    void setEditMode(bool on);
    double canvasWidth() const;
    double canvasHeight() const;
    QString backgroundImage() const;
    QString backgroundColor() const;
    int backgroundStretchMode() const;
    bool dashMode() const { return m_dashMode; }
    bool backgroundEnabled() const;
    bool canPaste() const { return !m_clipboard.isEmpty(); }
    bool hasLayout() const { return m_layoutLoaded && !m_layout.pages.isEmpty(); }
    QString transferError() const { return m_transferError; }
    QVariantMap textViewArea() const;
    // The sentence of the bound the last designer edit was refused by, for
    // the view to show whole; empty again once the layout is stored, edit
    // mode starts or ends, the page or the layout changes, or the user
    // dismisses it.
    QString refusal() const { return m_refusal; }

    // ---- invokables ------------------------------------------------------
    Q_INVOKABLE void moveWidget(const QString &id, double x, double y);
    Q_INVOKABLE void moveWidgets(const QStringList &ids, double dx, double dy);
    Q_INVOKABLE void resizeWidget(const QString &id, double width, double height);
    Q_INVOKABLE void removeWidget(const QString &id);
    Q_INVOKABLE void setWidgetLocked(const QString &id, bool locked);
    Q_INVOKABLE void bringToFront(const QString &id);
    Q_INVOKABLE void sendToBack(const QString &id);
    Q_INVOKABLE QString addWidget(const QString &typeName, const QString &channel);
    Q_INVOKABLE QVariantMap widgetById(const QString &id) const;
    Q_INVOKABLE QVariantList predefinedGaugeCategories() const;
    Q_INVOKABLE QVariantList predefinedIndicators() const;
    Q_INVOKABLE bool applyPredefinedIndicator(const QString &widgetId, const QString &presetId);
    Q_INVOKABLE bool applyPredefinedGauge(const QString &widgetId, const QString &gaugeName);
    Q_INVOKABLE QVariantMap iniGaugeWidget(const QString &gaugeName) const;
    Q_INVOKABLE bool applyWidgetProperties(const QString &id, const QVariantMap &props);
    Q_INVOKABLE bool copyWidgets(const QStringList &ids);
    Q_INVOKABLE QStringList pasteWidgets();
    Q_INVOKABLE void removeWidgets(const QStringList &ids);
    Q_INVOKABLE void moveWidgetsLayer(const QStringList &ids, const QString &operation);
    Q_INVOKABLE void addPage(const QString &title);
    Q_INVOKABLE void removePage(int index);
    Q_INVOKABLE void renamePage(int index, const QString &title);
    Q_INVOKABLE QVariantMap pageProperties(int index) const;
    Q_INVOKABLE bool applyPageProperties(const QString &id, const QVariantMap &properties);
    Q_INVOKABLE void setTextViewArea(double x, double y, double width, double height);
    Q_INVOKABLE void saveLayout() { storeLayout(); }
    // Stores the layout as it now stands, unless an edit took a page or the
    // layout past the widget bound: then the layout goes back to the one
    // last stored, the bound's sentence goes to transferError and refusal,
    // and the result is false.
    bool storeLayout();
    // Stores the active page index alone, the rest of the stored layout as
    // it was.
    void storeActivePageIndex();
    Q_INVOKABLE void resetToDefaultLayout();
    Q_INVOKABLE QVariantMap indicatorState(const QVariantList &thresholds, double value,
                                           const QString &defaultColor) const;
    Q_INVOKABLE QString bitStringText(const QString &listName, int index) const;
    Q_INVOKABLE QString resolveAssetPath(const QString &path) const;
    // The file URL a view loads the asset from; empty for no path, for what
    // is no regular file, and for a path outside the open project (kept as
    // text from a stored layout: never read until the user adopts it).
    Q_INVOKABLE QUrl assetUrl(const QString &path) const;
    // The same for a picture, and empty while the path names no file (as a
    // path being typed does at each prefix): the picture loader is never
    // asked for a file that is not there; pictureProblem says it is missing.
    Q_INVOKABLE QUrl pictureUrl(const QString &path) const;
    // How a view loads the picture drawn over a box of width x height at the
    // pixel ratio with the fill mode of its image element: "size" (the
    // source size; 0 for a side that follows) and "clip" (the source clip
    // rectangle; null for none), so that it is decoded at most at the size it
    // is drawn in device pixels (each side rounded up by at most 16 pixels or
    // an eighth, so that a view settling its scale decodes it once), never
    // whole: stretched at the box, fitted
    // at the side that binds, covering at the box or its centred part,
    // centred at its own size only the part the box shows, tiled at its own.
    Q_INVOKABLE QVariantMap pictureLoad(const QString &path, double width, double height, double pixelRatio,
                                        int fillMode) const;
    // Whether the picture is an animation whose frames the picture header
    // reader counts (a GIF) and all its frames, each a whole canvas as they
    // are kept while it plays, hold no more pixels than it covers drawn at
    // this size in device pixels (or than kSmallAnimationPixels) and no
    // more than kMaxPictureDecodeBytes: then a view plays it, else it shows
    // its first frame as a still picture.
    Q_INVOKABLE bool playsAnimated(const QString &path, double deviceWidth, double deviceHeight) const;
    // Why the picture of an asset path cannot be shown (missing, not a
    // picture, or decoding past kMaxPictureDecodeBytes); empty when it can,
    // or when the path is empty or still outside the project.
    Q_INVOKABLE QString pictureProblem(const QString &path) const;
    // The most a view decodes of one picture at once (PictureDecode.h): a
    // picture that decodes to more gets no URL, nor does an icon of more
    // entries than an icon holds.
    static constexpr qint64 kMaxPictureDecodeBytes = dashboardPicture::kMaxDecodeBytes;
    static constexpr qint64 kSmallAnimationPixels = 256 * 256;
    // True for a path that names a file outside the open project's folder.
    Q_INVOKABLE bool isOutsideAsset(const QString &path) const;
    // A path the user wrote or chose in the widget's Properties, written
    // outside the project: its preview reads the file there until the
    // dialog ends, though the layout keeps it as text until it is adopted.
    // A path written in the project that links outside it stays unread.
    Q_INVOKABLE void previewPicture(const QString &path);
    Q_INVOKABLE void endPicturePreviews();
    // Copies the outside file the user chose to adopt into the project's
    // asset store; its new project path, or empty (transferError says why).
    Q_INVOKABLE QString adoptAsset(const QString &path);
    Q_INVOKABLE QVariantList exportPages(const QString &source) const;
    Q_INVOKABLE QVariantMap inspectDashboard(const QString &file) const;
    Q_INVOKABLE bool exportDashboard(const QString &file, const QString &source, const QString &pageId = QString());
    Q_INVOKABLE bool importDashboard(const QString &file, const QString &destination, bool replace = false,
                                     int pageIndex = -1);
    // The user has read the refusal.
    Q_INVOKABLE void dismissRefusal() { setRefusal(QString()); }

    // ---- for the application controller and the tuning-view editor --------
    void loadProject();
    void clearLayout();
    void setDashMode(bool on);
    void loadLayout();
    // Takes a layout read from the stored text (or just stored) as the one
    // shown, with what loading adds: upgraded indicators, fixed positions,
    // the dash-mode layout and the definition's tuning-view pages.
    void adoptLayout(vl::dash::DashboardLayout layout);
    const vl::dash::DashboardPage *activePage() const;
    vl::dash::DashboardPage *activePage();
    vl::dash::DashboardWidget *findWidget(const QString &id);
    const vl::dash::DashboardWidget *findWidget(const QString &id) const;
    vl::dash::DashboardPage *findPage(const QString &id);
    QString newId();
    QString layoutKey() const;
    const vl::dash::DashboardLayout &layout() const { return m_layout; }
    vl::dash::DashboardLayout defaultLayout();

    // Definition tuning views as pages of the tuning layout.
    bool refreshIniTuningViewPages();
    void syncIniTuningViews(const QString &name, const QString &hash);
    QString openIniTuningViewPage(const QString &name, const QString &hash, const QByteArray &data,
                                  const QString &title);
    vl::dash::DashboardPage makeIniTuningViewPage(const QString &name, const QString &hash, const QByteArray &data,
                                                  const QString &title) const;
    void showPageForEditing(const QString &id);
    static QString iniTuningViewKey(const QString &name, const QString &hash);

    // What the widgets show that their records do not hold, for the widget
    // bound: the cells or points of the tables and curves of the open
    // definition, and the pixels the project's pictures decode to.
    vl::dash::ShownContent shownContent() const;

    // The view map of a widget record.
    static QVariantMap widgetMap(const vl::dash::DashboardWidget &widget);

    // Where sentences go for a message at open: a stored page or layout set
    // aside (which, why and where it is kept).
    std::function<void(const QString &)> reportSetAside;

    // Test seam: the maker of new ids (a random UUID without braces when unset).
    void setIdMaker(std::function<QString()> maker) { m_idMaker = std::move(maker); }

signals:
    void transferErrorChanged();
    void clipboardChanged();
    void layoutChanged();
    void widgetsChanged();
    void editModeChanged();
    void refusalChanged();

private:
    static QSize pictureSize(const QString &file);
    void setTransferError(const QString &text);
    void setRefusal(const QString &text);
    QString projectFolder() const;
    bool hasOpenProject() const;
    // Keeps the stored text under a key of its own that no earlier kept
    // copy holds; the key.
    QString keepAside(const QString &key, const QString &text);
    // The sentence of the bound that the layout as it now stands has gone
    // past since it was last stored; empty when it is within.
    QString boundRefusal() const;
    // The stored text with the pages past the widget bound (or past the
    // layout's pages and records) taken out; their titles in setAside and
    // the sentences that say why in reasons. Empty when it is no layout.
    std::optional<QByteArray> withoutPagesPastBound(const QString &text, QStringList &setAside,
                                                    QStringList &reasons) const;
    void upgradeTextIndicators();
    bool convertPercentPositions();
    void ensureDashModeLayout();
    void applyGaugeSettings(vl::dash::DashboardWidget &widget, const QString &gaugeName) const;
    void adoptChannelGauge(vl::dash::DashboardWidget &widget, const vl::dash::DashboardWidget &before) const;
    void appendIndicatorPresets(QVariantList &list, const std::vector<vl::ini::IniIndicator> &indicators,
                                const QString &kind) const;
    void addDefaultChannelList(vl::dash::DashboardPage &page, double &y, const QString &title,
                               const QStringList &channels);
    // The text view area of the default layout's Tuning page, before its
    // final shift.
    static vl::dash::TableArea tuningPageArea();
    // Whether a page without an area of its own has widgets where the
    // default area would lie.
    static bool widgetsUnderDefaultArea(const vl::dash::DashboardPage &page);
    QString layoutKeyForSource(const QString &source) const;
    vl::dash::DashboardLayout readSourceLayout(const QString &source) const;

    vl::project::ProjectManager *m_project;
    vl::dash::DashboardLayout m_layout;
    vl::dash::DashboardLayout m_stored; // the layout last stored, which an edit past the bound returns to
    qint64 m_storedDocumentSize = 0;     // the bytes its export writes at most (or the stored text's)
    QList<vl::dash::DashboardWidget> m_clipboard;
    int m_pasteCount = 0;
    bool m_dashMode = false;
    bool m_layoutLoaded = false;
    bool m_editMode = false;
    QSet<QString> m_previewedPictures;
    bool previewsOutside(const QString &path) const;
    QString m_transferError;
    // The package file last listed and found whole: its key (base/FileKey.h)
    // and the members its check set aside for the import.
    mutable std::shared_ptr<const vl::dash::CheckedPackage> m_checkedPackage;
    QString m_refusal;
    std::function<QString()> m_idMaker;
};
