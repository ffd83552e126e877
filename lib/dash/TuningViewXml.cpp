#include "dash/TuningViewXml.h"

#include "dash/LayoutJson.h"
#include "dash/LegacyColor.h"
#include "dash/LegacyComponentExport.h"
#include "dash/LegacyDashboardImport.h"
#include "dash/LegacyProperties.h"
#include "dash/LegacyPropertyWriter.h"
#include "dash/WidgetBound.h"
#include "dash/XmlSafety.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <stdexcept>

namespace vl::dash {
namespace {

constexpr int kIndent = 4;
constexpr quint32 kDefaultClusterColor = 0xFF1E1E1E;

void place(DashboardWidget &widget, const QRectF &rect)
{
    widget.x = rect.x();
    widget.y = rect.y();
    widget.width = rect.width();
    widget.height = rect.height();
}

DashboardWidget tableWidget(const LegacyProperties &properties, const QRectF &rect)
{
    DashboardWidget widget = defaultWidget();
    widget.widgetType = int(WidgetType::Table);
    widget.title.clear();
    widget.tableOrCurveId = legacyTextProperty(properties, QStringLiteral("SelectedTableName"));
    place(widget, rect);
    return widget;
}

// The widgets of one component, in page order; none for an unknown type.
QList<DashboardWidget> widgetsOfComponent(const QString &type, const LegacyProperties &properties,
                                          const QRectF &rect, QStringList *notes)
{
    if (type == QLatin1StringView("TuneSlectableTable")) {
        DashboardWidget widget = tableWidget(properties, rect);
        widget.tableShow3D = legacyTextProperty(properties, QStringLiteral("SavedProperties"))
                                 .contains(QLatin1StringView("checked3D=true"));
        return {widget};
    }
    if (type == QLatin1StringView("TableCellCrossHair")) {
        DashboardWidget widget = tableWidget(properties, rect);
        widget.tableCellOnly = true;
        return {widget};
    }
    if (type == QLatin1StringView("BurnButtonTv")) {
        DashboardWidget widget = defaultWidget();
        widget.widgetType = int(WidgetType::Button);
        widget.title = QStringLiteral("Burn");
        widget.clickAction = QStringLiteral("burn?");
        place(widget, rect);
        return {widget};
    }
    if (type == QLatin1StringView("TuneGaugeCluster")) {
        const QByteArray encoded = legacyTextProperty(properties, QStringLiteral("EncodedDashboard")).toLatin1();
        std::optional<QString> background;
        QList<DashboardWidget> cluster;
        try {
            cluster = importLegacyCluster(QByteArray::fromBase64(encoded), rect, &background, notes);
        } catch (const TooManyWidgets &) {
            throw;
        } catch (const std::runtime_error &error) {
            // The cluster reader speaks of a dashboard; the user opened a
            // tuning view.
            throw std::runtime_error(std::string("Not a readable tuning view: its gauge cluster: ") + error.what());
        }
        QList<DashboardWidget> widgets;
        if (background) {
            DashboardWidget panel = defaultWidget();
            panel.widgetType = int(WidgetType::ClusterPanel);
            panel.title.clear();
            panel.backgroundColor = *background;
            panel.borderColor = *background;
            panel.isClickThrough = true;
            place(panel, rect);
            widgets.append(panel);
        }
        return widgets + cluster;
    }
    return {};
}

QString utcWriteDate()
{
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd MMM dd HH:mm:ss 'UTC' yyyy"));
}

void startComponent(QXmlStreamWriter &writer, const QString &type)
{
    writer.writeStartElement(QStringLiteral("tuneComp"));
    writer.writeAttribute(QStringLiteral("type"), type);
}

void writeRelativeRect(QXmlStreamWriter &writer, const DashboardWidget &widget, const DashboardPage &page)
{
    writeRelativeGeometry(writer, widget.x / page.canvasWidth, widget.y / page.canvasHeight,
                          widget.width / page.canvasWidth, widget.height / page.canvasHeight);
}

QString clusterColorText(const DashboardPage &page)
{
    std::optional<quint32> argb;
    if (page.backgroundColor)
        argb = parseLegacyColor(*page.backgroundColor);
    return QString::number(qint32(argb.value_or(kDefaultClusterColor)));
}

// The legacy gauge-cluster document of the kept widgets; count receives the
// number of components written.
QByteArray clusterDocument(const QList<DashboardWidget> &widgets, const DashboardPage &page, int &count)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(kIndent);
    writeLegacyHeader(writer, QStringLiteral("dsh"), QString::fromLatin1(kLegacyDashboardNamespace), QString(),
                      QStringLiteral("3.0"), QStringLiteral(""), std::nullopt);
    writer.writeStartElement(QStringLiteral("gaugeCluster"));
    writer.writeAttribute(QStringLiteral("antiAliasing"), QStringLiteral("true"));
    writer.writeAttribute(QStringLiteral("clusterBackgroundColor"), clusterColorText(page));
    writer.writeAttribute(QStringLiteral("clusterBackgroundImageFileName"), QString());
    writer.writeAttribute(QStringLiteral("clusterBackgroundImageStyle"), QStringLiteral("Tile"));
    writer.writeAttribute(QStringLiteral("forceAspect"), QStringLiteral("false"));
    count = 0;
    for (const DashboardWidget &widget : widgets)
        count += writeLegacyComponents(writer, widget, page.canvasWidth, page.canvasHeight);
    writer.writeEndDocument();
    return bytes;
}

QString escapeAttribute(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': escaped += QStringLiteral("&amp;"); break;
        case '<': escaped += QStringLiteral("&lt;"); break;
        case '>': escaped += QStringLiteral("&gt;"); break;
        case '"': escaped += QStringLiteral("&quot;"); break;
        case '\'': escaped += QStringLiteral("&apos;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Runs the reader to the first start element of the name; false when the
// document ends or breaks off before it.
bool findElement(QXmlStreamReader &reader, QLatin1StringView name)
{
    while (!reader.atEnd()) {
        if (readNextSafely(reader) == QXmlStreamReader::StartElement && reader.name() == name)
            return true;
    }
    return false;
}

// The page stored with an exported view is read whole, all its pages with
// it: the bounds of a layout hold before any of them is made.
void checkStoredPage(const QByteArray &json)
{
    const QJsonArray pages = QJsonDocument::fromJson(json).object().value(QLatin1StringView("pages")).toArray();
    if (pages.size() > kMaxLayoutPages)
        throw std::runtime_error("The dashboard has no pages or too many pages.");
    checkLayoutDocument(pages);
}

} // namespace

DashboardPage importTuningView(const QByteArray &document, const QString &title, QStringList *notes)
{
    const QRectF container(0, 0, 1920, 1080);
    DashboardPage page;
    page.title = title;
    // The widgets of each component, in document order.
    QList<QList<DashboardWidget>> components;
    qsizetype count = 0;
    double cost = 0;
    bool tuneViewSeen = false;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (readNextSafely(reader) != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        if (name == QLatin1StringView("tuneView")) {
            tuneViewSeen = true;
        } else if (name == QLatin1StringView("velmoraPage")) {
            const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
            if (reader.hasError())
                break;
            const QByteArray json = text.toUtf8();
            checkStoredPage(json);
            const std::optional<DashboardLayout> layout = fromJson(json);
            if (layout && !layout->pages.isEmpty()) {
                DashboardPage stored = layout->pages.first();
                stored.title = title;
                return stored;
            }
        } else if (name == QLatin1StringView("previewImage")) {
            reader.skipCurrentElement();
        } else if (name == QLatin1StringView("tuneComp")) {
            const QString type = reader.attributes().value(QStringLiteral("type")).toString();
            const LegacyProperties properties = readLegacyProperties(reader);
            const QRectF rect = readRelativeGeometry(properties, container, notes);
            QList<DashboardWidget> made = widgetsOfComponent(type, properties, rect, notes);
            count += made.size();
            for (const DashboardWidget &widget : std::as_const(made))
                cost += widgetCost(widget, container.width(), container.height());
            if (!(cost <= kMaxPageWidgets))
                throw TooManyWidgets();
            if (!made.isEmpty())
                components.append(std::move(made));
        }
    }
    if (reader.hasError())
        throw std::runtime_error(("Not a readable tuning view: " + reader.errorString()).toStdString());
    if (!tuneViewSeen)
        throw std::runtime_error("Not a tuning view (no tuneView).");
    // The last component of the document lies lowest: its widgets go first.
    QList<DashboardWidget> widgets;
    widgets.reserve(count);
    for (auto component = components.crbegin(); component != components.crend(); ++component)
        widgets += *component;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        widgets[i].id = QStringLiteral("tv%1").arg(i + 1);
        widgets[i].zIndex = int(i);
    }
    page.widgets = std::move(widgets);
    return page;
}

QByteArray exportTuningViewXml(const DashboardPage &page, const QString &firmwareSignature,
                               const QString &enableCondition, const QStringList &tableNames)
{
    DashboardLayout layout;
    layout.name = page.title;
    layout.pages = {page};
    layout.activePageIndex = 0;
    const QByteArray pageJson = toJson(layout);

    QList<DashboardWidget> ordered = page.widgets;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const DashboardWidget &a, const DashboardWidget &b) { return a.zIndex > b.zIndex; });

    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(kIndent);
    writeLegacyHeader(writer, QStringLiteral("tuneView"), QString::fromLatin1(kLegacyTuningViewNamespace), page.title,
                      QStringLiteral("1.0"), firmwareSignature, enableCondition);
    writer.writeTextElement(QStringLiteral("velmoraPage"), QString::fromUtf8(pageJson));

    QList<DashboardWidget> kept;
    for (const DashboardWidget &widget : std::as_const(ordered)) {
        if (widget.widgetType == int(WidgetType::Table)) {
            const QString table = widget.tableOrCurveId.value_or(QString());
            if (table.isEmpty() || !tableNames.contains(table))
                continue; // a table the definition does not know is left out
            startComponent(writer, widget.tableCellOnly ? QStringLiteral("TableCellCrossHair")
                                                        : QStringLiteral("TuneSlectableTable"));
            writeStringProperty(writer, QStringLiteral("SelectedTableName"), table);
            if (!widget.tableCellOnly)
                writeTypedProperty(writer, QStringLiteral("SavedProperties"), QStringLiteral("Properties"),
                                   widget.tableShow3D ? QStringLiteral("checked3D=true")
                                                      : QStringLiteral("checked3D=false"));
            writeRelativeRect(writer, widget, page);
            writer.writeEndElement();
        } else if (widget.widgetType == int(WidgetType::Button)
                   && widget.clickAction.startsWith(QLatin1StringView("burn"))) {
            startComponent(writer, QStringLiteral("BurnButtonTv"));
            writeRelativeRect(writer, widget, page);
            writer.writeEndElement();
        } else {
            kept.append(widget);
        }
    }
    std::reverse(kept.begin(), kept.end());
    int count = 0;
    const QByteArray cluster = clusterDocument(kept, page, count);
    if (count > 0) {
        startComponent(writer, QStringLiteral("TuneGaugeCluster"));
        writeStringProperty(writer, QStringLiteral("EncodedDashboard"), QString::fromLatin1(cluster.toBase64()));
        writeRelativeGeometry(writer, 0, 0, 1, 1);
        writer.writeEndElement();
    }
    writer.writeEndDocument();
    return bytes;
}

void writeLegacyHeader(QXmlStreamWriter &writer, const QString &rootName, const QString &namespaceUri,
                       const QString &viewName, const QString &fileFormat, const QString &firmwareSignature,
                       const std::optional<QString> &enableCondition)
{
    writer.writeStartDocument();
    writer.writeStartElement(rootName);
    writer.writeDefaultNamespace(namespaceUri);
    writer.writeEmptyElement(QStringLiteral("bibliography"));
    writer.writeAttribute(QStringLiteral("author"), QStringLiteral("Velmora"));
    writer.writeAttribute(QStringLiteral("company"), QString());
    if (!viewName.isNull())
        writer.writeAttribute(QStringLiteral("viewName"), viewName);
    writer.writeAttribute(QStringLiteral("writeDate"), utcWriteDate());
    writer.writeEmptyElement(QStringLiteral("versionInfo"));
    if (enableCondition)
        writer.writeAttribute(QStringLiteral("enabledCondition"), *enableCondition);
    writer.writeAttribute(QStringLiteral("fileFormat"), fileFormat);
    writer.writeAttribute(QStringLiteral("firmwareSignature"), firmwareSignature);
}

QByteArray setViewMetadata(const QByteArray &document, const QString &viewName, const QString &enableCondition)
{
    return setElementAttribute(setElementAttribute(document, QStringLiteral("bibliography"), QStringLiteral("viewName"),
                                                   viewName),
                               QStringLiteral("versionInfo"), QStringLiteral("enabledCondition"), enableCondition);
}

QByteArray setElementAttribute(const QByteArray &document, const QString &elementName, const QString &attributeName,
                               const QString &value)
{
    const qsizetype start = document.indexOf("<" + elementName.toUtf8());
    if (start < 0)
        return document;
    // The end of the start tag: the first ">" outside a quoted value.
    qsizetype end = start + 1;
    char quote = 0;
    for (; end < document.size(); ++end) {
        const char c = document.at(end);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (end >= document.size())
        return document;

    const QString tag = QString::fromUtf8(document.mid(start, end - start));
    const QString attribute = QStringLiteral(" ") + attributeName + QStringLiteral("=\"") + escapeAttribute(value)
                              + QStringLiteral("\"");
    const QRegularExpression existing(QStringLiteral("\\s") + QRegularExpression::escape(attributeName)
                                      + QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    const QRegularExpressionMatch match = existing.match(tag);
    QString newTag;
    if (match.hasMatch())
        newTag = tag.left(match.capturedStart()) + attribute + tag.mid(match.capturedEnd());
    else if (tag.endsWith(u'/'))
        newTag = tag.left(tag.size() - 1) + attribute + QStringLiteral("/");
    else
        newTag = tag + attribute;
    return document.left(start) + newTag.toUtf8() + document.mid(end);
}

QString readFirmwareSignature(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    if (!findElement(reader, QLatin1StringView("versionInfo")))
        return {};
    return reader.attributes().value(QStringLiteral("firmwareSignature")).toString();
}

bool firmwareSignatureMatches(const QString &wanted, const QString &viewSignature)
{
    if (viewSignature.isEmpty())
        return false;
    if (wanted.size() < 7)
        return viewSignature == wanted;
    return viewSignature.size() > 6 && viewSignature.left(6) == wanted.left(6);
}

QByteArray previewImage(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    if (!findElement(reader, QLatin1StringView("previewImage")))
        return {};
    const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
    if (reader.hasError())
        return {};
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace vl::dash
