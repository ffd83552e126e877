// The UI host against worker-less sessions: the define, open, patch and
// action requests with their failure texts, the rate window, close
// requests, user input and its refusals, bindings, stored panel state and
// the events that wait for a spent send budget.

#include "plugins/UiHost.h"

#include "DetachedSession.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vl::plugins;

namespace {

constexpr quint64 kUiCaps = VL_CAP_UI | VL_CAP_EVENTS | VL_CAP_LOG;

QJsonObject node(const QString &id, double type, const QJsonObject &props = {}, const QString &parent = QString())
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("parent"), parent},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("props"), props}};
}

QJsonObject definition(const QString &id, const QJsonArray &nodes, int flags = 0, int placements = 7)
{
    return QJsonObject{{QStringLiteral("id"), id},         {QStringLiteral("title"), QStringLiteral("Main")},
                       {QStringLiteral("menu"), id},       {QStringLiteral("flags"), flags},
                       {QStringLiteral("placements"), placements}, {QStringLiteral("schema"), 1},
                       {QStringLiteral("width"), 400},     {QStringLiteral("height"), 300},
                       {QStringLiteral("minWidth"), 200},  {QStringLiteral("minHeight"), 150},
                       {QStringLiteral("nodes"), nodes}};
}

QJsonArray controls()
{
    return QJsonArray{node("box", 1),
                      node("hidden", 1, {{"visible", false}}, "box"),
                      node("hiddenButton", 9, {}, "hidden"),
                      node("button", 9, {}, "box"),
                      node("label", 8, {}, "box"),
                      node("slider", 15, {{"maximum", 50}}, "box"),
                      node("fixed", 11, {{"readOnly", true}}, "box"),
                      node("follower", 15, {{"bindValue", "slider"}}, "box"),
                      node("choice", 14, {{"options", "a\nb"}}, "box"),
                      node("empty", 14, {}, "box"),
                      node("a", 15, {{"bindValue", "b"}, {"twoWay", true}}, "box"),
                      node("b", 15, {{"bindValue", "c"}, {"twoWay", true}}, "box"),
                      node("c", 15, {}, "box")};
}

struct Fixture {
    Fixture()
        : host(nullptr, dir.filePath(QStringLiteral("plugin-panels.ini")))
    {
        host.setClock([this] { return now; });
        plugin = add(QStringLiteral("dev.test.ui"));
    }

    DetachedSession *add(const QString &id)
    {
        sessions.push_back(std::make_unique<DetachedSession>(id, kUiCaps));
        host.attachSession(&sessions.back()->session);
        return sessions.back().get();
    }

    // Sends one "ui" request and returns its result.
    QJsonObject ui(const QJsonObject &body, DetachedSession *from = nullptr)
    {
        from = from ? from : plugin;
        from->session.receive(QStringLiteral("ui"), body, ++requests);
        for (qsizetype i = 0; i < from->sent.size(); ++i) {
            if (from->sent[i].type == QLatin1String("ui_result") && from->sent[i].request == requests)
                return from->sent.takeAt(i).body;
        }
        return {};
    }

    QJsonObject define(const QJsonObject &panel, DetachedSession *from = nullptr)
    {
        return ui({{"op", "define"}, {"panel", panel}}, from);
    }

    QJsonObject open(const QString &id, const QString &instance = QString(), const QJsonValue &placement = 0)
    {
        return ui({{"op", "open"}, {"definition", id}, {"instance", instance}, {"placement", placement}});
    }

    QJsonObject patch(const QJsonObject &handle, const QJsonArray &patches, double revision)
    {
        return ui({{"op", "patch"}, {"handle", handle}, {"patches", patches}, {"revision", revision}, {"origin", 0}});
    }

    QJsonObject action(const QJsonObject &handle, double action, double origin)
    {
        return ui({{"op", "action"}, {"handle", handle}, {"action", action}, {"origin", origin}});
    }

    // Defines and opens the controls panel.
    UiInstance *openControls(int flags = 0)
    {
        if (define(definition(QStringLiteral("dev.test.ui.main"), controls(), flags)).value("code").toInt() != 0)
            return nullptr;
        const QJsonObject result = open(QStringLiteral("dev.test.ui.main"));
        handle = result.value("handle").toObject();
        QCoreApplication::processEvents();
        plugin->sent.clear();
        return host.findPanel(QStringLiteral("dev.test.ui.main/"));
    }

    QList<QJsonObject> events()
    {
        QList<QJsonObject> bodies;
        for (const SentEnvelope &envelope : plugin->take(QStringLiteral("ui_event")))
            bodies.append(envelope.body);
        return bodies;
    }

    QTemporaryDir dir;
    qint64 now = 10000;
    quint32 requests = 0;
    UiHost host;
    std::vector<std::unique_ptr<DetachedSession>> sessions;
    DetachedSession *plugin = nullptr;
    QJsonObject handle;
};

int code(const QJsonObject &result)
{
    return result.value(QLatin1String("code")).toInt();
}

QString detail(const QJsonObject &result)
{
    return result.value(QLatin1String("detail")).toString();
}

QJsonObject props(std::initializer_list<QPair<QString, QJsonValue>> list)
{
    QJsonObject object;
    for (const auto &[key, value] : list)
        object.insert(key, value);
    return object;
}

} // namespace

class TestUiHost : public QObject
{
    Q_OBJECT

private slots:
    void defineAndOpen();
    void definitionBudget();
    void rateWindow();
    void patches();
    void patchDiagnostics();
    void closeActions();
    void projectBoundHandles();
    void inputRefusals();
    void twoWayChain();
    void revisionExhausted();
    void persistedStateAndRestore();
    void oversizedStateIsNotStored();
    void stateWrittenBeforeTheHostEnds();
    void previewsCoalesceWhileBudgetSpent();
    void deletedSessionTakesItsPanels();
};

void TestUiHost::defineAndOpen()
{
    Fixture fixture;
    QCOMPARE(detail(fixture.ui({{"op", "Define"}})), QStringLiteral("request=1 ui.Define VL_ERROR_UNSUPPORTED(7) panel='': Unknown UI operation"));
    QJsonObject extra{{"op", "define"}, {"panel", definition("dev.test.ui.main", controls())}, {"x", 1}};
    QCOMPARE(code(fixture.ui(extra)), 1);
    QCOMPARE(code(fixture.define(definition("dev.test.ui.main", controls()))), 0);
    QJsonObject twice = fixture.define(definition("dev.test.ui.main", controls()));
    QCOMPARE(code(twice), 12);
    QVERIFY(detail(twice).endsWith(QStringLiteral("panel='dev.test.ui.main': Panel already defined")));
    QJsonObject bad = fixture.define(definition("dev.test.ui.bad", {node("a", 8, {{"visible", 1}})}));
    QVERIFY(detail(bad).endsWith(QStringLiteral("Panel 'dev.test.ui.bad': Node 'a' (type 8): Property 'visible' expects BOOL")));
    QCOMPARE(fixture.host.menus().size(), 1);

    for (const QJsonValue &placement : {QJsonValue(1.5), QJsonValue(-1), QJsonValue("1")})
        QCOMPARE(code(fixture.open("dev.test.ui.main", QString(), placement)), 1);
    const QJsonObject unknown = fixture.open("dev.test.ui.none");
    QCOMPARE(code(unknown), 13);
    QVERIFY(detail(unknown).endsWith(QStringLiteral("Panel cannot be opened")));
    QCOMPARE(code(fixture.open("dev.test.ui.main", "a-1")), 1);

    const QJsonObject first = fixture.open("dev.test.ui.main");
    QCOMPARE(code(first), 0);
    QCOMPARE(first.value("revision").toInt(), 1);
    QCOMPARE(first.value("handle").toObject().value("slot").toInt(), 1);
    QCOMPARE(fixture.open("dev.test.ui.main", QString(), 4).value("handle"), first.value("handle"));
    UiInstance *panel = fixture.host.findPanel("dev.test.ui.main/");
    QVERIFY(panel);
    QCOMPARE(panel->placement(), 1);
    QCOMPARE(fixture.host.activeWorkspace(), panel->key());
    QCOMPARE(panel->roots.size(), 1);
    QCOMPARE(panel->roots[0]->children().size(), 11);
    QCOMPARE(panel->node("slider")->props().size(), 34);
    // Focus goes out at once, "opened" one turn later.
    QList<QJsonObject> events = fixture.events();
    QVERIFY(!events.isEmpty());
    QCOMPARE(events[0].value("type").toInt(), 7);
    QCoreApplication::processEvents();
    events = fixture.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].value("type").toInt(), 4);
    QCOMPARE(events[0].keys(), QStringList({"definition", "handle", "instance", "node", "origin", "revision", "type", "value"}));

    // Another session cannot reach the panel through its handle.
    DetachedSession *other = fixture.add("dev.test.other");
    QCOMPARE(code(fixture.ui({{"op", "action"}, {"handle", first.value("handle")}, {"action", 1}, {"origin", 0}}, other)), 8);
}

void TestUiHost::definitionBudget()
{
    Fixture fixture;
    for (int i = 0; i < 32; ++i) {
        fixture.now += 100;
        QCOMPARE(code(fixture.define(definition(QStringLiteral("dev.test.ui.p%1").arg(i), {node("a", 8)}))), 0);
    }
    fixture.now += 1000;
    const QJsonObject result = fixture.define(definition("dev.test.ui.last", {node("a", 8)}));
    QCOMPARE(code(result), 4);
    QVERIFY(detail(result).endsWith("Definition budget exceeded"));

    Fixture nodes;
    QJsonArray big;
    for (int i = 0; i < 4000; ++i)
        big.append(node(QStringLiteral("n%1").arg(i), 8));
    QCOMPARE(code(nodes.define(definition("dev.test.ui.big", big))), 0);
    QJsonArray rest;
    for (int i = 0; i < 97; ++i)
        rest.append(node(QStringLiteral("n%1").arg(i), 8));
    QCOMPARE(code(nodes.define(definition("dev.test.ui.rest", rest))), 4);
    rest.removeLast();
    QCOMPARE(code(nodes.define(definition("dev.test.ui.rest", rest))), 0);
}

void TestUiHost::rateWindow()
{
    Fixture fixture;
    DetachedSession *other = fixture.add("dev.test.other");
    for (int i = 0; i < 30; ++i)
        QCOMPARE(code(fixture.ui({{"op", "noop"}})), 7);
    fixture.now += 999;
    const QJsonObject refused = fixture.ui({{"op", "noop"}});
    QCOMPARE(code(refused), 4);
    QVERIFY(detail(refused).endsWith("UI update rate exceeded"));
    QCOMPARE(code(fixture.ui({{"op", "noop"}}, other)), 7);
    fixture.now += 1;
    QCOMPARE(code(fixture.ui({{"op", "noop"}})), 7);
}

void TestUiHost::patches()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls();
    QVERIFY(panel);
    QSignalSpy labelChanged(panel->node("label"), &UiNode::changed);
    QJsonObject result = fixture.patch(fixture.handle, {QJsonObject{{"node", "label"}, {"props", props({{"title", "Hi"}})}}}, 1);
    QCOMPARE(code(result), 0);
    QCOMPARE(result.value("revision").toInt(), 2);
    QCOMPARE(panel->node("label")->prop("title").toString(), QStringLiteral("Hi"));
    QCOMPARE(labelChanged.size(), 1);

    // Stale revision: named panel, both numbers, nothing applied.
    result = fixture.patch(fixture.handle, {QJsonObject{{"node", "label"}, {"props", props({{"title", "x"}})}}}, 1);
    QCOMPARE(code(result), 12);
    QCOMPARE(result.value("revision").toInt(), 2);
    QVERIFY(detail(result).contains("submitted=1 current=2; last change: accepted plugin patch."));
    QCOMPARE(panel->node("label")->prop("title").toString(), QStringLiteral("Hi"));

    // An unknown second entry leaves the first unapplied too.
    result = fixture.patch(fixture.handle, {QJsonObject{{"node", "label"}, {"props", props({{"title", "y"}})}},
                                            QJsonObject{{"node", "ghost"}, {"props", QJsonObject{}}}},
                           2);
    QCOMPARE(code(result), 8);
    QVERIFY(detail(result).contains("Unknown or malformed patch node 'ghost'"));
    QCOMPARE(panel->node("label")->prop("title").toString(), QStringLiteral("Hi"));
    QCOMPARE(code(fixture.patch(fixture.handle, {}, 2)), 4);

    // A value the node check refuses names the node.
    result = fixture.patch(fixture.handle, {QJsonObject{{"node", "slider"}, {"props", props({{"value", 60}})}}}, 2);
    QCOMPARE(code(result), 1);
    QVERIFY(detail(result).contains("Node 'slider' (type 15): Property 'value': type or range rejected"));

    // A patch that changes nothing still counts, and bindings follow a patch.
    QCOMPARE(fixture.patch(fixture.handle, {QJsonObject{{"node", "label"}, {"props", props({{"title", "Hi"}})}}}, 2)
                 .value("revision").toInt(), 3);
    QCOMPARE(code(fixture.patch(fixture.handle, {QJsonObject{{"node", "slider"}, {"props", props({{"value", 25}})}}}, 3)), 0);
    QCOMPARE(panel->node("follower")->prop("value").toDouble(), 25.0);
    // A patched value of a follower gives way to the value it follows.
    QCOMPARE(code(fixture.patch(fixture.handle, {QJsonObject{{"node", "follower"}, {"props", props({{"value", 5}})}}}, 4)), 0);
    QCOMPARE(panel->node("follower")->prop("value").toDouble(), 25.0);
    QCOMPARE(code(fixture.patch(QJsonObject{}, {}, 5)), 8);
    QCOMPARE(code(fixture.ui({{"op", "patch"}, {"handle", fixture.handle}, {"patches", QJsonArray{}}, {"revision", 5}})), 1);
    // A new binding takes effect with the patch that makes it.
    QCOMPARE(code(fixture.patch(fixture.handle, {QJsonObject{{"node", "c"}, {"props", props({{"bindValue", "slider"}})}}}, 5)), 0);
    QCOMPARE(panel->node("c")->prop("value").toDouble(), 25.0);
    QCOMPARE(panel->node("a")->prop("value").toDouble(), 25.0);
}

void TestUiHost::patchDiagnostics()
{
    Fixture fixture;
    fixture.openControls();
    QJsonArray five;
    for (int i = 0; i < 5; ++i)
        five.append(QJsonObject{{"node", QString(40, QLatin1Char('n')) + QString::number(i)},
                                {"props", props({{"title", "x"}, {QString(50, 'p'), 1}})}});
    const QJsonObject result = fixture.patch(fixture.handle, five, 1);
    QCOMPARE(code(result), 8);
    const QString text = detail(result);
    QVERIFY(text.startsWith("request="));
    QVERIFY(text.contains("ui.patch VL_ERROR_STALE(8) panel='dev.test.ui.main/': "));
    QVERIFY(text.endsWith(" (+more)"));
    QCOMPARE(text.count("nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn."), 3);
    QVERIFY(text.size() <= 512);
}

void TestUiHost::closeActions()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls(8);
    QVERIFY(panel);
    fixture.host.closePanel(panel);
    fixture.host.closePanel(panel);
    QList<QJsonObject> events = fixture.events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].value("type").toInt(), 6);
    const double origin = events[0].value("origin").toDouble();
    QVERIFY(panel->closing());
    QVERIFY(!fixture.host.input(panel, "slider", 3, 10));
    QCOMPARE(detail(fixture.action(fixture.handle, 3, origin + 1)).section(": ", -1), QStringLiteral("Close request expired"));
    QCOMPARE(code(fixture.action(fixture.handle, 5, origin)), 7);
    QCOMPARE(code(fixture.action(fixture.handle, 4, origin)), 0);
    QVERIFY(!panel->closing());
    QCOMPARE(code(fixture.action(fixture.handle, 3, origin)), 8);

    // Accepting closes at once; the handle then names nothing.
    QCOMPARE(code(fixture.action(fixture.handle, 2, 0)), 0);
    const double second = fixture.events().value(0).value("origin").toDouble();
    QCOMPARE(code(fixture.action(fixture.handle, 3, second)), 0);
    QVERIFY(!fixture.host.findPanel("dev.test.ui.main/"));
    QCOMPARE(code(fixture.action(fixture.handle, 1, 0)), 8);

    // Unanswered, the request ends after 3000 ms.
    UiInstance *again = fixture.host.findPanel(
        fixture.open("dev.test.ui.main").value("code").toInt() == 0 ? "dev.test.ui.main/" : "");
    QVERIFY(again);
    fixture.host.closePanel(again);
    QVERIFY(fixture.host.findPanel("dev.test.ui.main/"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.host.findPanel("dev.test.ui.main/"), 5000);
}

void TestUiHost::projectBoundHandles()
{
    Fixture fixture;
    QCOMPARE(code(fixture.define(definition("dev.test.ui.bound", {node("a", 8)}, 2))), 0);
    QCOMPARE(code(fixture.open("dev.test.ui.bound")), 5);
    QVERIFY(!fixture.host.menus().value(0).toMap().value("enabled").toBool());
    fixture.host.setProject("A");
    const QJsonObject first = fixture.open("dev.test.ui.bound");
    QCOMPARE(code(first), 0);
    fixture.host.setProject("B", true);
    QVERIFY(!fixture.host.findPanel("dev.test.ui.bound/"));
    QCOMPARE(code(fixture.action(first.value("handle").toObject(), 1, 0)), 8);
    const QJsonObject second = fixture.open("dev.test.ui.bound");
    QVERIFY(second.value("handle").toObject().value("project") != first.value("handle").toObject().value("project"));
    const quint64 before = second.value("handle").toObject().value("project").toString().toULongLong();
    fixture.host.setProject("B");
    QVERIFY(fixture.host.findPanel("dev.test.ui.bound/"));
    QCOMPARE(fixture.host.findPanel("dev.test.ui.bound/")->handle.project, before);
}

void TestUiHost::inputRefusals()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls();
    QVERIFY(panel);
    QVERIFY(!fixture.host.input(panel, "label", 1));
    QVERIFY(!fixture.host.input(panel, "hiddenButton", 1));
    QVERIFY(fixture.host.input(panel, "button", 1));
    QVERIFY(!fixture.host.input(panel, "fixed", 3, 5));
    QVERIFY(!fixture.host.input(panel, "follower", 3, 5));
    QVERIFY(!fixture.host.input(panel, "choice", 3, -1));
    QVERIFY(!fixture.host.input(panel, "empty", 3, 0));
    QVERIFY(fixture.host.input(panel, "choice", 9, 1));
    QVERIFY(!fixture.host.input(panel, "slider", 4, 5));
    QVERIFY(!fixture.host.input(panel, "ghost", 3, 5));
    QVERIFY(!fixture.host.input(&fixture.host, "slider", 3, 5));
    fixture.events();

    // Out of range: an error under the node, nothing sent; the value mended
    // takes it away as it is typed, before it is committed.
    QVERIFY(!fixture.host.input(panel, "slider", 2, 51));
    QCOMPARE(panel->node("slider")->prop("error").toString(), QStringLiteral("Enter a valid value within the allowed range."));
    QVERIFY(fixture.events().isEmpty());
    const quint32 revision = panel->revision;
    QVERIFY(fixture.host.input(panel, "slider", 2, 20));
    QCOMPARE(panel->revision, revision);
    QCOMPARE(panel->node("slider")->prop("error").toString(), QString());
    QVERIFY(fixture.host.input(panel, "slider", 3, 30));
    QCOMPARE(panel->node("slider")->prop("error").toString(), QString());
    QCOMPARE(panel->node("follower")->prop("value").toDouble(), 30.0);
    const QList<QJsonObject> events = fixture.events();
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[1].value("type").toInt(), 3);
    QCOMPARE(events[1].value("revision").toDouble(), double(revision + 1));
    QCOMPARE(events[1].value("origin").toInt(), events[0].value("origin").toInt() + 1);

    // A failed session's panel stays, unavailable, and takes no input.
    fixture.plugin->session.setDetachedState(PluginSession::Failed);
    QCOMPARE(panel->error(), UiHost::kStoppedError);
    QVERIFY(!panel->available());
    QVERIFY(!fixture.host.input(panel, "slider", 3, 10));
}

void TestUiHost::twoWayChain()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls();
    QSignalSpy aChanged(panel->node("a"), &UiNode::changed);
    QSignalSpy cChanged(panel->node("c"), &UiNode::changed);
    QVERIFY(fixture.host.input(panel, "a", 3, 42));
    QCOMPARE(panel->node("c")->prop("value").toDouble(), 42.0);
    QCOMPARE(panel->node("a")->prop("value").toDouble(), 42.0);
    QVERIFY(aChanged.size() >= 1);
    QCOMPARE(cChanged.size(), 1);
    const QList<QJsonObject> events = fixture.events();
    QCOMPARE(events.last().value("node").toString(), QStringLiteral("a"));
    QCOMPARE(events.last().value("value").toDouble(), 42.0);
}

void TestUiHost::revisionExhausted()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls();
    panel->revision = 0xFFFFFFFFu;
    QVERIFY(!fixture.host.input(panel, "slider", 3, 10));
    QVERIFY(fixture.host.input(panel, "slider", 2, 10));
    QCOMPARE(code(fixture.patch(fixture.handle, {QJsonObject{{"node", "label"}, {"props", QJsonObject{}}}}, 4294967295.0)), 4);
}

void TestUiHost::persistedStateAndRestore()
{
    Fixture fixture;
    QJsonArray nodes{node("gain", 15, {{"persist", true}})};
    QCOMPARE(code(fixture.define(definition("dev.test.ui.keep", nodes, 4, 3))), 0);
    QCOMPARE(code(fixture.open("dev.test.ui.keep", QString(), 2)), 0);
    UiInstance *panel = fixture.host.findPanel("dev.test.ui.keep/");
    QVERIFY(fixture.host.input(panel, "gain", 3, 70));
    fixture.host.saveGeometry(panel, {{"x", -5000}, {"y", 200000}, {"width", 99}, {"height", 500}});
    QCOMPARE(panel->geometry().value("x").toDouble(), -5000.0);
    QVERIFY(!panel->geometry().contains("y"));
    QCOMPARE(panel->geometry().value("width").toInt(), 400);
    QCOMPARE(fixture.events().last().value("value").toDouble(), 400.0);

    // A restart keeps it visible; the new run defines it again and it comes back.
    fixture.plugin->session.setDetachedState(PluginSession::Stopping);
    QVERIFY(fixture.host.panels().isEmpty());
    fixture.plugin->session.setDetachedState(PluginSession::Starting);
    QVERIFY(!fixture.host.isDefined("dev.test.ui.keep"));
    fixture.plugin->session.setDetachedState(PluginSession::Ready);
    QCOMPARE(code(fixture.define(definition("dev.test.ui.keep", nodes, 4, 3))), 0);
    QTRY_VERIFY(fixture.host.findPanel("dev.test.ui.keep/"));
    panel = fixture.host.findPanel("dev.test.ui.keep/");
    QCOMPARE(panel->placement(), 2);
    QCOMPARE(panel->node("gain")->prop("value").toDouble(), 70.0);
    QCOMPARE(panel->geometry().value("height").toDouble(), 500.0);

    // A stored value the node no longer takes is dropped.
    fixture.host.closePanel(panel);
    fixture.plugin->session.setDetachedState(PluginSession::Starting);
    fixture.plugin->session.setDetachedState(PluginSession::Ready);
    QCOMPARE(code(fixture.define(definition("dev.test.ui.keep", {node("gain", 15, {{"persist", true}, {"maximum", 50}})}, 4, 3))), 0);
    QCOMPARE(code(fixture.open("dev.test.ui.keep")), 0);
    QCOMPARE(fixture.host.findPanel("dev.test.ui.keep/")->node("gain")->prop("value").toDouble(), 0.0);
}

void TestUiHost::oversizedStateIsNotStored()
{
    Fixture fixture;
    QJsonArray nodes;
    for (int i = 0; i < 300; ++i)
        nodes.append(node(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), 10, {{"persist", true}}));
    QCOMPARE(code(fixture.define(definition("dev.test.ui.big", nodes, 4))), 0);
    QCOMPARE(code(fixture.open("dev.test.ui.big")), 0);
    UiInstance *panel = fixture.host.findPanel("dev.test.ui.big/");
    const QString key = panel->settingsKey;
    fixture.host.flushState();
    QVERIFY(QSettings(fixture.dir.filePath("plugin-panels.ini"), QSettings::IniFormat).contains(key));
    QJsonArray patches;
    for (int i = 0; i < 300; ++i)
        patches.append(QJsonObject{{"node", QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'))},
                                   {"props", props({{"value", QString(4000, QLatin1Char('v'))}})}});
    QCOMPARE(code(fixture.patch(fixture.ui({{"op", "open"}, {"definition", "dev.test.ui.big"}, {"instance", ""},
                                            {"placement", 0}}).value("handle").toObject(),
                                patches, 1)),
             0);
    fixture.host.flushState();
    QVERIFY(!QSettings(fixture.dir.filePath("plugin-panels.ini"), QSettings::IniFormat).contains(key));
}

// States are written in the background; what was saved last before the
// host ends is in the file, and a later host restores it.
void TestUiHost::stateWrittenBeforeTheHostEnds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plugin-panels.ini"));
    const QJsonArray nodes{node("gain", 15, {{"persist", true}, {"maximum", 100}})};
    const QJsonObject keep = definition("dev.test.ui.keep", nodes, 4, 3);
    QString key;
    {
        UiHost host(nullptr, path);
        DetachedSession plugin(QStringLiteral("dev.test.ui"), kUiCaps);
        host.attachSession(&plugin.session);
        host.handleUiRequest(&plugin.session, 1, {{"op", "define"}, {"panel", keep}});
        auto *panel = qobject_cast<UiInstance *>(host.openPanel(QStringLiteral("dev.test.ui.keep"), QString(), 2));
        QVERIFY(panel);
        key = panel->settingsKey;
        for (int value = 1; value <= 50; ++value)
            QVERIFY(host.input(panel, QStringLiteral("gain"), 3, value));
        host.saveGeometry(panel, {{"width", 640}});
    }
    const QVariantMap stored = QSettings(path, QSettings::IniFormat).value(key).toMap();
    QCOMPARE(stored.value("values").toMap().value("gain").toDouble(), 50.0);
    QCOMPARE(stored.value("geometry").toMap().value("width").toDouble(), 640.0);
    QVERIFY(stored.value("visible").toBool());

    UiHost again(nullptr, path);
    DetachedSession plugin(QStringLiteral("dev.test.ui"), kUiCaps);
    again.attachSession(&plugin.session);
    again.handleUiRequest(&plugin.session, 1, {{"op", "define"}, {"panel", keep}});
    QTRY_VERIFY(again.findPanel(QStringLiteral("dev.test.ui.keep/")));
    UiInstance *panel = again.findPanel(QStringLiteral("dev.test.ui.keep/"));
    QCOMPARE(panel->node(QStringLiteral("gain"))->prop("value").toDouble(), 50.0);
    QCOMPARE(panel->geometry().value("width").toDouble(), 640.0);
}

void TestUiHost::previewsCoalesceWhileBudgetSpent()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls();
    fixture.plugin->accept = false;
    for (int value = 1; value <= 5; ++value)
        QVERIFY(fixture.host.input(panel, "slider", 2, value));
    QVERIFY(fixture.host.input(panel, "slider", 3, 9));
    QVERIFY(fixture.host.input(panel, "button", 1));
    QCOMPARE(fixture.host.queuedEvents(), 3);
    fixture.plugin->accept = true;
    QTRY_COMPARE(fixture.host.queuedEvents(), 0);
    const QList<QJsonObject> events = fixture.events();
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[0].value("type").toInt(), 2);
    QCOMPARE(events[0].value("value").toDouble(), 5.0);
    QCOMPARE(events[1].value("type").toInt(), 3);
    QCOMPARE(events[1].value("value").toDouble(), 9.0);
    QCOMPARE(events[2].value("type").toInt(), 1);
}

void TestUiHost::deletedSessionTakesItsPanels()
{
    Fixture fixture;
    UiInstance *panel = fixture.openControls();
    QPointer<UiInstance> guard(panel);
    QSignalSpy panelsChanged(&fixture.host, &UiHost::panelsChanged);
    fixture.sessions.clear();
    QVERIFY(fixture.host.panels().isEmpty());
    QVERIFY(fixture.host.menus().isEmpty());
    QVERIFY(!fixture.host.isDefined("dev.test.ui.main"));
    QVERIFY(panelsChanged.size() >= 1);
    QTRY_VERIFY(!guard);
}

QTEST_GUILESS_MAIN(TestUiHost)
#include "tst_uihost.moc"
