/*
 * Builds trees of nodes under panels, hands them to the views through a host, and records what the
 * views send back. A node keeps its properties in one map and announces a change made through
 * set() with a single signal. Input goes to the host's input(), which logs it and, for value
 * input, finds the node by id and writes the value into its map, so the view learns of it from the
 * node's signal. Parents own their nodes, while the host only watches its panels. The tune object
 * answers from fields the test sets.
 */
#pragma once

// Stand-ins with the members the plug-in panel views use of the UI host
// ("PluginUi"), its panels and nodes, and the tune adapter ("PluginTune"),
// so that the views can be driven and watched without a plug-in. The host
// stand-in stores accepted input in the node as the real host does, and can
// be told to refuse.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Every property a node carries, with its default.
inline QVariantMap defaultNodeProps(int type)
{
    // The default also fixes the kind of the value: type 12 starts as false, type 27 as empty
    // text, type 6 as 0.5, and type 11, named in no branch, as 0.
    QVariant value = 0;
    if (type == 12 || type == 13)
        value = false;
    else if (type == 8 || type == 10 || type == 18 || (type >= 25 && type <= 33))
        value = QString();
    else if (type == 6)
        value = 0.5;
    // A name missing here would read as undefined in a view unless the node declares it, so new
    // properties a view reads belong in this list.
    QVariantMap props{{"title", ""},          {"value", value},         {"enabled", true},
                      {"visible", true},      {"minimum", 0},           {"maximum", 100},
                      {"step", 1},            {"decimals", 2},          {"units", ""},
                      {"options", ""},        {"tooltip", ""},          {"error", ""},
                      {"bindValue", ""},      {"bindEnabled", ""},      {"bindVisible", ""},
                      {"twoWay", false},      {"persist", false},       {"minWidth", 0},
                      {"preferredWidth", 0},  {"maxWidth", 10000},      {"fill", true},
                      {"columns", 2},         {"data", ""},             {"source", ""},
                      {"help", ""},           {"readOnly", false},      {"minHeight", 0},
                      {"preferredHeight", 0}, {"maxHeight", 10000},     {"stretch", 1},
                      {"target", ""},         {"xBins", ""},            {"yBins", ""},
                      {"columnLayout", ""}};
    return props;
}

class FakeNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(int type MEMBER type CONSTANT)
    Q_PROPERTY(QVariantMap props MEMBER props NOTIFY changed)
    Q_PROPERTY(QVariantList children READ childList CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    FakeNode(const QString &id, int type, const QVariantMap &declared = {}, QObject *parent = nullptr)
        : QObject(parent), id(id), type(type), props(defaultNodeProps(type))
    {
        // Declared properties overwrite the defaults, and names outside the defaults are added. No
        // signal is needed, as nobody can be connected yet.
        for (auto it = declared.cbegin(); it != declared.cend(); ++it)
            props.insert(it.key(), it.value());
    }

    // Takes ownership of the child and returns it, so that a branch can be built on the result.
    // The children property is constant and has no signal, so the tree should be complete before a
    // view reads it.
    FakeNode *add(FakeNode *child)
    {
        child->setParent(this);
        kids << child;
        return child;
    }
    QVariantList childList() const
    {
        QVariantList list;
        for (FakeNode *child : kids)
            list << QVariant::fromValue<QObject *>(child);
        return list;
    }
    // Looks at this node alone; a hidden parent does not change the answer.
    bool shown() const { return props.value(QStringLiteral("visible"), true).toBool(); }
    // Signals even when the value is the same; the signal also covers shown, which is read from
    // this map.
    void set(const QString &name, const QVariant &value)
    {
        props.insert(name, value);
        emit changed();
    }

    QString id;
    int type;
    QVariantMap props;
    QList<FakeNode *> kids;

signals:
    void changed();
};

class FakePanel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(int placement MEMBER placement CONSTANT)
    Q_PROPERTY(QVariantList roots READ rootList CONSTANT)
    Q_PROPERTY(QVariantMap geometry MEMBER geometry NOTIFY changed)
    Q_PROPERTY(bool available MEMBER available NOTIFY changed)
    Q_PROPERTY(bool closing MEMBER closing NOTIFY changed)
    Q_PROPERTY(QString error MEMBER error NOTIFY changed)
    Q_PROPERTY(QString focusNode MEMBER focusNode NOTIFY changed)

public:
    FakePanel(const QString &key, int placement, QObject *parent = nullptr)
        : QObject(parent), key(key), title(key), placement(placement)
    {
    }
    QVariantList rootList() const
    {
        QVariantList list;
        for (FakeNode *root : roots)
            list << QVariant::fromValue<QObject *>(root);
        return list;
    }
    FakeNode *add(FakeNode *root)
    {
        root->setParent(this);
        roots << root;
        return root;
    }

    QString key;
    QString title;
    int placement;
    QList<FakeNode *> roots;
    QVariantMap geometry{{"minWidth", 300}, {"minHeight", 200}, {"width", 640}, {"height", 480}};
    // A plain C++ write to these fields is silent: the test emits changed() afterwards to make
    // bindings read them again.
    bool available = true;
    bool closing = false;
    QString error;
    QString focusNode;

signals:
    void changed();
    void focusRequested();
};

// One input the views handed the host.
struct SentInput {
    QString node;
    int type = 0;
    QVariant value;
};

class FakeUiHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList panels READ panelList NOTIFY panelsChanged)
    Q_PROPERTY(QString activeWorkspace MEMBER activeWorkspace NOTIFY activeChanged)
    Q_PROPERTY(QVariantList menus READ menus CONSTANT)

public:
    QVariantList panelList() const
    {
        QVariantList list;
        for (const QPointer<FakePanel> &panel : panels) {
            // A panel deleted meanwhile has turned null and is skipped, but its deletion sends no
            // panelsChanged().
            if (panel)
                list << QVariant::fromValue<QObject *>(panel.data());
        }
        return list;
    }
    QVariantList menus() const { return {}; }
    // Replaces the whole list and takes no ownership.
    void setPanels(const QList<FakePanel *> &list)
    {
        panels.clear();
        for (FakePanel *panel : list)
            panels << panel;
        emit panelsChanged();
    }

    Q_INVOKABLE bool input(QObject *panel, const QString &node, int type, const QVariant &value)
    {
        // Logged before the decision, so the list also holds refused inputs.
        sent.append({node, type, value});
        if (!accept)
            return false;
        // Accepted values are stored, as the host does for value input.
        auto *owner = qobject_cast<FakePanel *>(panel);
        // Only input types 3 and 9 change the node; this type is not the node's type. Any other
        // input, an unknown id or an object that is no FakePanel is still accepted and returns
        // true.
        if (owner && (type == 3 || type == 9)) {
            if (FakeNode *target = find(owner->roots, node))
                target->set(QStringLiteral("value"), value);
        }
        return true;
    }
    // An input without a value; it is logged with an invalid QVariant.
    Q_INVOKABLE bool input(QObject *panel, const QString &node, int type) { return input(panel, node, type, {}); }
    // Only noted: the panel stays listed and its closing flag is unchanged.
    Q_INVOKABLE void closePanel(QObject *panel) { closed << panel; }
    Q_INVOKABLE void focusPanel(QObject *) {}
    // Kept apart from the panel, whose own geometry does not change.
    Q_INVOKABLE void saveGeometry(QObject *, const QVariantMap &geometry) { saved << geometry; }
    Q_INVOKABLE void rememberFocus(QObject *, const QString &node) { focused << node; }
    Q_INVOKABLE QString assetUrl(QObject *, const QString &) const { return {}; }

    // Searches depth first, a node before its children and those before its next sibling; with a
    // repeated id the first one met wins. In everyNodeTypePanel(), "number" is reached after
    // column, row with its three children, grid and text.
    static FakeNode *find(const QList<FakeNode *> &nodes, const QString &id)
    {
        for (FakeNode *node : nodes) {
            if (node->id == id)
                return node;
            if (FakeNode *found = find(node->kids, id))
                return found;
        }
        return nullptr;
    }

    QList<QPointer<FakePanel>> panels;
    QString activeWorkspace;
    bool accept = true;
    QList<SentInput> sent;
    QList<QObject *> closed;
    QList<QVariantMap> saved;
    QStringList focused;

signals:
    void panelsChanged();
    void activeChanged();
};

class FakeTune : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool burnRequested MEMBER burnRequested NOTIFY changed)
    Q_PROPERTY(bool editable MEMBER editable NOTIFY changed)

public:
    // True when at least one bit is shared: granted 3 allows capability 2 (3 & 2 = 2) and denies 4
    // (3 & 4 = 0). Capability 0 is denied whatever is granted.
    Q_INVOKABLE bool allowed(QObject *, int capability) const { return (granted & capability) != 0; }
    Q_INVOKABLE QObject *editor(QObject *, const QString &, bool) { return nullptr; }
    Q_INVOKABLE void releaseEditor(QObject *) {}
    Q_INVOKABLE QVariantMap field(QObject *, const QString &) const { return fieldInfo; }
    Q_INVOKABLE QString setField(QObject *, const QString &, double, double) { return {}; }
    Q_INVOKABLE QVariantMap sample(QObject *, const QString &) const { return {}; }
    // Copied texts do not reach pasteText(), which returns what the test put into clipboard.
    Q_INVOKABLE void copyText(const QString &text) { copied << text; }
    Q_INVOKABLE QString pasteText() const { return clipboard; }
    // Only the answer is logged; burnRequested stays set until the test clears it.
    Q_INVOKABLE void confirmBurn(bool accept) { answers << accept; }

    bool burnRequested = false;
    bool editable = true;
    int granted = 0xFFFF;
    QVariantMap fieldInfo;
    QStringList copied;
    QString clipboard;
    QList<bool> answers;

signals:
    void changed();
};

// A panel holding one node of every type, in containers.
inline FakePanel *everyNodeTypePanel()
{
    // Has no parent, so the caller owns the panel, and deleting it deletes all the nodes.
    auto *panel = new FakePanel(QStringLiteral("dev.velmora.panel.main/1"), 1);
    panel->title = QStringLiteral("All node types");
    FakeNode *column = panel->add(new FakeNode("column", 1, {{"title", "Engine"}}));
    FakeNode *row = column->add(new FakeNode("row", 2));
    row->add(new FakeNode("label", 8, {{"title", "Speed"}, {"value", "3200 rpm"}}));
    row->add(new FakeNode("card", 18, {{"title", "Load"}, {"value", "64 %"}}));
    row->add(new FakeNode("button", 9, {{"title", "Apply"}}));
    FakeNode *grid = column->add(new FakeNode("grid", 3, {{"columns", 2}}));
    grid->add(new FakeNode("text", 10, {{"title", "Name"}, {"value", "Street"}}));
    grid->add(new FakeNode("number", 11, {{"title", "Boost"}, {"value", 1.25}, {"units", "bar"}}));
    grid->add(new FakeNode("check", 12, {{"title", "Launch control"}, {"value", true}}));
    grid->add(new FakeNode("switch", 13, {{"title", "Flat shift"}}));
    FakeNode *form = column->add(new FakeNode("form", 24));
    form->add(new FakeNode("select", 14, {{"title", "Fuel"}, {"options", "Petrol\nE85\nMethanol"}, {"value", 1}}));
    form->add(new FakeNode("slider", 15, {{"minimum", 0}, {"maximum", 10}, {"value", 4}}));
    form->add(new FakeNode("separator", 16));
    form->add(new FakeNode("progress", 17, {{"value", 0.4}}));
    form->add(new FakeNode("image", 19));
    FakeNode *tabs = column->add(new FakeNode("tabs", 5));
    FakeNode *page = tabs->add(new FakeNode("page", 4, {{"title", "Lists"}}));
    tabs->add(new FakeNode("page2", 4, {{"title", "Second"}}));
    FakeNode *split = page->add(new FakeNode("split", 6));
    split->add(new FakeNode("list", 20, {{"title", "Logs"}, {"data", "first\nsecond\nthird"}, {"value", 1}}));
    split->add(new FakeNode("tree", 22, {{"title", "Parts"}, {"data", "Engine\n\tPistons\n\tRods\nFuel\n\tPump"}}));
    FakeNode *scroll = page->add(new FakeNode("scroll", 7, {{"preferredHeight", 180}}));
    // The second column mixes 10, 9 and x: as text 10 sorts before 9, as numbers after it.
    scroll->add(new FakeNode("table", 21, {{"options", "Cell\nValue"}, {"columnLayout", "2\n1:right"},
                                         {"data", "A\t10\nB\t9\nC\tx"}}));
    column->add(new FakeNode("chart", 23, {{"data", "1\n3\n2\n5\n4"}}));
    // The value differs from the data in one cell only, 61 against 60; two bins on each axis fit
    // the two by two cells.
    column->add(new FakeNode("compare", 33, {{"title", "VE"}, {"data", "50\t60\n70\t80"}, {"value", "50\t61\n70\t80"},
                                           {"xBins", "1000\t2000"}, {"yBins", "20\t40"}, {"decimals", 1}}));
    column->add(new FakeNode("dataset", 26, {{"title", "Targets"}, {"columns", 3}, {"value", "1\t2\t3\n4\t5\t6"}}));
    column->add(new FakeNode("curve", 27, {{"title", "Curve"}, {"columns", 4}, {"value", "1\t4\t2\t6"}}));
    column->add(new FakeNode("picker", 29, {{"title", "Channel"}, {"options", "RPM\nMAP"}, {"value", "RPM"}}));
    // The last field runs 1, 3, 2, so the rows do not arrive sorted by it.
    column->add(new FakeNode("analysis", 32, {{"title", "Analysis"}, {"value", "Done"}, {"minimum", 100},
                                            {"data", "h\na\tb\tc\t1\na\tb\tc\t3\na\tb\tc\t2"}}));
    return panel;
}
