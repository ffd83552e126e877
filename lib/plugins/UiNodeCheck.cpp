// The checks of a panel definition and of a panel's node array: the first
// broken rule decides one result code and one text for the plug-in's author.

#include "plugins/UiHost.h"
#include "plugins/WireChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace vl::plugins {

namespace {

// What the tree checks need of a node that passed its own checks. The declared properties are kept
// without defaults, so a later check that needs a default must look it up.
struct Entry {
    quint32 type = 0;
    QString parent;
    QJsonObject declared;
};

// Built before the entry's shape is known to be right, so it has to cope with any JSON: an entry
// that is no object, or an id that is no string, shows an empty id.
QString nodePrefix(const QJsonValue &entry)
{
    const QJsonObject object = entry.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    quint32 type = 0;
    toUInt32(object.value(QLatin1String("type")), &type);
    return QStringLiteral("Node '%1' (type %2): ").arg(id.isString() ? id.toString() : QString()).arg(type);
}

// Returns the code so that a check can report and leave in one statement; error may be null when
// the caller wants only the code.
int fail(QString *error, const QString &text, int code = VL_ERROR_ARGUMENT)
{
    if (error)
        *error = text;
    return code;
}

// 2.0 and -3.0 pass, 2.5 fails, as do NaN and the infinities; the sign is left to the caller's
// range test.
bool whole(double value)
{
    return std::isfinite(value) && std::floor(value) == value;
}

// Accepts a plain file name or one directly under assets/, with a lower-case extension. "logo.png"
// and "assets/logo.png" match; "icons/logo.png" and "logo.PNG" do not. Without a plug-in root no
// image is accepted.
bool imageRuleHolds(const QString &name, const QString &root)
{
    static const QRegularExpression pattern(QStringLiteral("^(assets/)?[A-Za-z0-9_-]+\\.(png|jpg|jpeg)$"));
    if (root.isEmpty() || !pattern.match(name).hasMatch())
        return false;
    const QFileInfo file(QDir(root).filePath(name));
    if (file.isSymLink() || !file.isFile() || file.size() > 2097152)
        return false;
    // canonicalPath() gives an empty string for a directory that does not exist, so that case is
    // refused before the comparison.
    const QString rootPath = QDir(root).canonicalPath();
    if (rootPath.isEmpty())
        return false;
    const QString expected = name.startsWith(QLatin1String("assets/")) ? rootPath + QStringLiteral("/assets") : rootPath;
    // The name pattern cannot see links between directories. Comparing resolved paths refuses an
    // assets directory that is itself a link to somewhere else.
    return QDir(file.absolutePath()).canonicalPath() == expected;
}

// Pairs layout lines with the heading lines in options by count alone. Layout "2:left\n1" fits
// options "Name\nSize", two lines each. Empty parts count, so a trailing line break in the layout
// adds an empty line, which fails the pattern.
bool columnLayoutHolds(const QString &layout, const QString &options)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+(\\.[0-9]+)?)(:(left|right|center))?$"));
    const QStringList lines = layout.split(QLatin1Char('\n'));
    if (lines.size() != options.split(QLatin1Char('\n')).size())
        return false;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            return false;
        const double weight = match.captured(1).toDouble();
        if (!(weight > 0 && weight <= 100))
            return false;
    }
    return true;
}

// Empty lines are dropped before counting, so "1\n\n2.5" is two points and empty data passes with
// none. A line of blanks stays in and fails as a number.
int chartCheck(const QString &data, QString *text)
{
    const QStringList lines = data.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 512) {
        *text = QStringLiteral("Chart is limited to 512 points");
        return VL_ERROR_ARGUMENT;
    }
    for (const QString &line : lines) {
        bool ok = false;
        const double value = line.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            *text = QStringLiteral("Chart requires finite numbers");
            return VL_ERROR_ARGUMENT;
        }
    }
    return VL_OK;
}

// Steps 3 to 14 for one entry whose shape passed; the text without prefix.
int checkEntry(quint32 type, const QJsonObject &declared, const QString &root, QString *text, bool *noPrefix)
{
    // Has to come first, since the defaults looked up next depend on the type.
    if (type < 1 || type > 33) {
        *noPrefix = true;
        *text = QStringLiteral("Unsupported control");
        return VL_ERROR_UNSUPPORTED;
    }
    const QJsonObject defaults = defaultNodeJson(type);
    // QJsonObject iterates in key order, so with several bad properties the reported one depends
    // on their names, not on the order the plug-in wrote them in.
    for (auto it = declared.begin(); it != declared.end(); ++it) {
        const QString &name = it.key();
        // The type's defaults double as its schema: their keys are the allowed names, and the JSON
        // type of each default is the type a declared property must have.
        if (!defaults.contains(name)) {
            *text = QStringLiteral("Unknown property: ") + name;
            return VL_ERROR_ARGUMENT;
        }
        // What a value may be depends on the node type and on other properties, so it waits for
        // the merged set below.
        if (name == QLatin1String("value"))
            continue;
        const QJsonValue fallback = defaults.value(name);
        const QJsonValue value = it.value();
        if (fallback.isBool()) {
            if (!value.isBool()) {
                *text = QStringLiteral("Property '%1' expects BOOL").arg(name);
                return VL_ERROR_ARGUMENT;
            }
        } else if (fallback.isString()) {
            if (!isValidUiText(value)) {
                *text = QStringLiteral("Property '%1' expects bounded STRING").arg(name);
                // The hint only lengthens the message; the result code stays the same.
                if (name == QLatin1String("units") && type == 14)
                    *text += QStringLiteral("; use VL_UI_SELECTED_INDEX / VL_UI_VALUE for the selection, not event "
                                            "VL_UI_SELECTED");
                return VL_ERROR_ARGUMENT;
            }
        } else if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::fabs(value.toDouble()) > 1e12) {
            *text = QStringLiteral("Property '%1' expects finite F64").arg(name);
            return VL_ERROR_ARGUMENT;
        }
    }
    // Declared properties are laid over the defaults so that the rules comparing two properties
    // see the values in effect. A node that declares only "minimum" is still measured against its
    // default "maximum".
    QJsonObject props = defaults;
    for (auto it = declared.begin(); it != declared.end(); ++it)
        props.insert(it.key(), it.value());
    if (!isValidNodeValue(type, props.value(QLatin1String("value")), props)) {
        *text = type == 14 ? QStringLiteral("Property 'value' expects an F64 option index (-1 for none, or "
                                            "zero-based within options)")
                           : QStringLiteral("Property 'value': type or range rejected");
        return VL_ERROR_ARGUMENT;
    }
    // A name the defaults lack reads as 0, and a plug-in cannot add it. The defaults of each type
    // therefore need a positive "step" and at least one column, or every node of that type fails
    // below.
    const auto number = [&props](const char *name) { return props.value(QLatin1String(name)).toDouble(); };
    const double decimals = number("decimals");
    const double columns = number("columns");
    // Decimals must be whole from 0 to 8, columns whole from 1 to 12. A minWidth of 300 with a
    // maxWidth of 200 fails; preferredWidth is held to 0 to 10000 only, not to that pair.
    if (!(number("minimum") <= number("maximum")) || !(number("step") > 0) || !whole(decimals) || decimals < 0
        || decimals > 8 || !whole(columns) || columns < 1 || columns > 12 || number("minWidth") < 0
        || number("maxWidth") > 10000 || number("minWidth") > number("maxWidth") || number("preferredWidth") < 0
        || number("preferredWidth") > 10000) {
        *text = QStringLiteral("Invalid range or layout limit");
        return VL_ERROR_ARGUMENT;
    }
    const double stretch = number("stretch");
    if (number("minHeight") < 0 || number("maxHeight") > 10000 || number("minHeight") > number("maxHeight")
        || number("preferredHeight") < 0 || number("preferredHeight") > 10000 || !whole(stretch) || stretch < 0
        || stretch > 100) {
        *text = QStringLiteral("Invalid height/stretch limit");
        return VL_ERROR_ARGUMENT;
    }
    const QString help = props.value(QLatin1String("help")).toString();
    if (!help.isEmpty()) {
        const QUrl url(help, QUrl::TolerantMode);
        // The host test refuses text such as "https:page", which has the right scheme but names no
        // server.
        if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
            *text = QStringLiteral("Help must use HTTPS");
            return VL_ERROR_ARGUMENT;
        }
    }
    const QString source = props.value(QLatin1String("source")).toString();
    // A source on any type but 19 is refused with this same text, without looking at the file.
    if (!source.isEmpty() && (type != 19 || !imageRuleHolds(source, root))) {
        *text = QStringLiteral("Image must be a bounded package PNG/JPG beside the manifest or under assets/");
        return VL_ERROR_ARGUMENT;
    }
    // With a "target" set, the node's own data is not checked here.
    if (type >= 26 && type <= 28 && props.value(QLatin1String("target")).toString().isEmpty()
        && !isPluginTableText(props.value(QLatin1String("data")), props)) {
        *text = QStringLiteral("Invalid plugin dataset dimensions or range");
        return VL_ERROR_ARGUMENT;
    }
    if (type == 33) {
        const QString reason = compareGridError(props);
        if (!reason.isEmpty()) {
            *text = QStringLiteral("Compare grid: ") + reason;
            return VL_ERROR_ARGUMENT;
        }
    }
    const QString layout = props.value(QLatin1String("columnLayout")).toString();
    if (!layout.isEmpty() && !columnLayoutHolds(layout, props.value(QLatin1String("options")).toString())) {
        *text = QStringLiteral("columnLayout needs one weight[:left|right|center] line per column heading");
        return VL_ERROR_ARGUMENT;
    }
    // Runs last because its result is returned directly; a rule placed after it would be skipped
    // for type 23.
    if (type == 23)
        return chartCheck(props.value(QLatin1String("data")).toString(), text);
    return VL_OK;
}

// Empty when the plug-in did not declare the property; the type's defaults are not consulted.
QString declaredText(const Entry &entry, const char *name)
{
    return entry.declared.value(QLatin1String(name)).toString();
}

} // namespace

// Works in two passes. The first checks each entry alone, in array order, and files it by id; the
// second checks parents and bindings once all ids are known, so a child may stand before its
// parent in the array. The first failure ends the check.
int UiHost::checkNodes(const QJsonArray &nodes, const QString &pluginRoot, QString *error)
{
    if (nodes.isEmpty() || nodes.size() > kMaxUiNodes)
        return fail(error, QStringLiteral("UI node limit"), VL_ERROR_LIMIT);
    static const QStringList shapeKeys{QStringLiteral("id"), QStringLiteral("parent"), QStringLiteral("type"),
                                       QStringLiteral("props")};
    // Sorted by id, which makes the second pass report the same failure however the plug-in
    // ordered its nodes.
    QMap<QString, Entry> kept;
    for (const QJsonValue &value : nodes) {
        const QString prefix = nodePrefix(value);
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        quint32 type = 0;
        // The duplicate test stands last, when the id is known to be a valid string. Exact keys
        // mean that an extra key fails just as a missing one does.
        if (!value.isObject() || !hasExactKeys(object, shapeKeys) || !id.isString() || !isValidUiId(id.toString())
            || !object.value(QLatin1String("parent")).isString()
            || !toUInt32(object.value(QLatin1String("type")), &type)
            || !object.value(QLatin1String("props")).isObject() || kept.contains(id.toString()))
            return fail(error, prefix + QStringLiteral("Invalid or duplicate node"));
        QString text;
        bool noPrefix = false;
        const QJsonObject declared = object.value(QLatin1String("props")).toObject();
        const int code = checkEntry(type, declared, pluginRoot, &text, &noPrefix);
        if (code != VL_OK)
            return fail(error, noPrefix ? text : prefix + text, code);
        kept.insert(id.toString(), Entry{type, object.value(QLatin1String("parent")).toString(), declared});
    }

    // Counts by parent name, even a name no node has; such a parent is caught by the walk below.
    QHash<QString, int> childCount;
    for (const Entry &entry : std::as_const(kept)) {
        if (!entry.parent.isEmpty())
            ++childCount[entry.parent];
    }
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const Entry &entry = it.value();
        const QString prefix = QStringLiteral("Node '%1' (type %2): ").arg(it.key()).arg(entry.type);
        if (entry.type == 6 && childCount.value(it.key()) != 2)
            return fail(error, prefix + QStringLiteral("Splitter requires exactly two children"));
        if (entry.type == 5) {
            const int children = childCount.value(it.key());
            // An undeclared value counts as tab 0. With three children 2 passes and 3 fails; a
            // node of this type without children fails whatever its value.
            const double selected = entry.declared.value(QLatin1String("value")).toDouble(0);
            if (children < 1 || !(selected < children))
                return fail(error, prefix + QStringLiteral("Invalid selected tab"));
        }
        // Walks up to a root, which has an empty parent. The set starts with the node itself, so a
        // under b under a stops when a comes round again.
        QSet<QString> met{it.key()};
        QString parent = entry.parent;
        int ancestors = 0;
        while (!parent.isEmpty()) {
            const auto found = kept.constFind(parent);
            if (found == kept.cend() || !isContainerType(found->type) || met.contains(parent))
                return fail(error, prefix + QStringLiteral("Invalid parent or tree cycle"));
            // Allows 31 ancestors, so a tree may be 32 levels deep counting the node itself.
            if (++ancestors >= 32)
                return fail(error, QStringLiteral("UI depth limit"), VL_ERROR_LIMIT);
            met.insert(parent);
            parent = found->parent;
        }
        for (const char *binding : {"bindValue", "bindEnabled", "bindVisible"}) {
            const QString target = declaredText(entry, binding);
            if (target.isEmpty())
                continue;
            const auto found = kept.constFind(target);
            if (found == kept.cend())
                return fail(error, prefix + QStringLiteral("Missing binding target"));
            const bool valueBinding = qstrcmp(binding, "bindValue") == 0;
            // Only types 12 and 13 can drive bindEnabled or bindVisible.
            if (!valueBinding && found->type != 12 && found->type != 13)
                return fail(error, prefix + QStringLiteral("Condition requires a boolean node"));
            if (valueBinding && valueKind(found->type) != valueKind(entry.type))
                return fail(error, prefix + QStringLiteral("Binding types differ"));
            // Follows the target's bindValue links to the node where the value originates.
            // Starting with this node's id refuses a binding to itself, and also a condition on a
            // node whose value leads back here: a with bindEnabled b, b with bindValue a.
            QSet<QString> chain{it.key()};
            QString current = target;
            QString source;
            while (!current.isEmpty()) {
                const auto link = kept.constFind(current);
                if (link == kept.cend() || chain.contains(current))
                    return fail(error, prefix + QStringLiteral("Binding cycle or missing target"));
                chain.insert(current);
                source = current;
                current = declaredText(*link, "bindValue");
            }
            if (valueBinding) {
                // The loop ran at least once and ended on a known node, so this lookup always
                // finds an entry and never inserts one.
                const Entry &origin = kept[source];
                const QJsonValue value = origin.declared.contains(QLatin1String("value"))
                                             ? origin.declared.value(QLatin1String("value"))
                                             : defaultNodeJson(origin.type).value(QLatin1String("value"));
                // With a bound to b and b to c, it is the value of c that must suit a. The link
                // from b to c is checked when b has its turn.
                if (!isValidNodeValue(entry.type, value, entry.declared))
                    return fail(error, prefix + QStringLiteral("Bound value violates destination constraints"));
            }
        }
    }
    return VL_OK;
}

// Checks the panel's own fields before its nodes, so a malformed header is reported without
// touching the node array. Node failures pass through with their own code, which may be a limit or
// unsupported result.
int UiHost::checkPanel(const QJsonObject &panel, const QString &pluginId, const QString &pluginRoot, QString *error)
{
    static const QStringList keys{QStringLiteral("id"),         QStringLiteral("title"),  QStringLiteral("menu"),
                                  QStringLiteral("flags"),      QStringLiteral("placements"), QStringLiteral("schema"),
                                  QStringLiteral("width"),      QStringLiteral("height"), QStringLiteral("minWidth"),
                                  QStringLiteral("minHeight"),  QStringLiteral("nodes")};
    const QString id = panel.value(QLatin1String("id")).toString();
    const QJsonValue title = panel.value(QLatin1String("title"));
    quint32 flags = 0;
    quint32 placements = 0;
    quint32 schema = 0;
    // The dot is part of the required prefix: plug-in "acme.tools" may define "acme.tools.main"
    // but not "acme.toolset". A title of blanks alone is refused, and placements may not be 0.
    if (!hasExactKeys(panel, keys) || !panel.value(QLatin1String("id")).isString() || !isValidUiId(id)
        || !id.startsWith(pluginId + QLatin1Char('.')) || !isValidUiText(title) || title.toString().trimmed().isEmpty()
        || !isValidUiText(panel.value(QLatin1String("menu"))) || !toUInt32(panel.value(QLatin1String("flags")), &flags)
        || flags > 15 || !toUInt32(panel.value(QLatin1String("placements")), &placements) || placements < 1
        || placements > 7 || !toUInt32(panel.value(QLatin1String("schema")), &schema) || schema < 1
        || schema > 65535 || !panel.value(QLatin1String("nodes")).isArray())
        return fail(error, QStringLiteral("Invalid panel definition"));
    quint32 size[4] = {};
    // The order matters: each size stands two places before its minimum, which the comparison
    // after the loop relies on.
    const char *names[4] = {"width", "height", "minWidth", "minHeight"};
    for (int i = 0; i < 4; ++i) {
        if (!toUInt32(panel.value(QLatin1String(names[i])), &size[i]) || size[i] < 100 || size[i] > 4096)
            return fail(error, QStringLiteral("Invalid panel size"));
    }
    if (size[0] < size[2] || size[1] < size[3])
        return fail(error, QStringLiteral("Panel smaller than minimum"));
    return checkNodes(panel.value(QLatin1String("nodes")).toArray(), pluginRoot, error);
}

} // namespace vl::plugins
