// The tool windows offscreen over the real application: console, packet
// sniffer, Lua editor, memory map with its overwrite dialog, tuning-view
// editor and the clock panel. Any QML warning fails. Each window is also
// grabbed at 1280×800 in the Dark and Light themes into
// <build>/test-artifacts/toolwindows/.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include "base/Deflate.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaEditorController.h"
#include "lua/LuaLanguageClient.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The script space of this definition is 255 bytes, which the counts in luaEditor() rely on.
const QString kLuaDefinition = QStringLiteral(VL_SOURCE_DIR "/app/src/lua/tests/fixtures/lua-ecu.ini");

// One row of the sniffer's list. Direction, crc and name vary between rows; the colour checks in
// sniffer() depend on the first two.
QVariantMap packet(const QString &direction, const QString &crc, const QString &name)
{
    return {{QStringLiteral("timestamp"), QStringLiteral("12:00:00.000")},
            {QStringLiteral("direction"), direction},
            {QStringLiteral("name"), name},
            {QStringLiteral("summary"), QStringLiteral("Read page 2 at 0 (128 bytes)")},
            {QStringLiteral("crc"), crc},
            {QStringLiteral("raw"), QByteArray::fromHex("00017268656c6c6f")}};
}

} // namespace

// A live channel whose value the test sets; every set announces a value,
// an equal one too, as a new sample does.
class FakeChannel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)

public:
    double value() const { return m_value; }
    void sample(double value)
    {
        // Stored before the signal goes out, because a binding reads the value back while the
        // signal is being delivered.
        m_value = value;
        emit valueChanged();
    }

signals:
    void valueChanged();

private:
    double m_value = 0;
};

// A completion answer as the language server's would arrive.
struct LuaEditorTestHook {
    // Hands the items straight to the editor, so the completion tests need no running language
    // server. The cursor is a position in the script; the callers pass the script's length, its
    // end.
    static void offer(LuaEditorController &editor, int cursor, const QJsonArray &items)
    {
        editor.buildCompletions(cursor, items);
    }
};

// init() gives each test a new fixture with its own application. A test usually makes a project,
// opens one window by its QML name, then drives it through object names, properties and invoked
// methods. cleanup() turns QML warnings into a failure, so a test that checks little still covers
// loading and drawing.
class ToolWindowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QmlViewFixture> fixture;
    // Null until open() has loaded a window. cleanup() hides what it points to and clears it
    // before the fixture goes; the clock tests clear it themselves after showing a panel in place
    // of the window.
    QQuickWindow *window = nullptr;

    AppController &app() { return fixture->services.app; }
    // Finds visual items below the window's content. Pop-ups and dialogs are not items, so
    // object() looks those up among the window's objects. An unknown name gives null, which
    // memoryMapAtEverySize() uses to end its row loop.
    QQuickItem *at(const QString &name) { return QmlViewFixture::findItem(window->contentItem(), name); }
    QObject *object(const QString &name) { return QmlViewFixture::find(window, name); }

    // Loads the window and waits until it is on screen. False means that the loaded root is no
    // window or that it was not exposed in time; callers wrap the call in QVERIFY so that they
    // stop there.
    bool open(const QString &name, QSize size = {1280, 800})
    {
        window = qobject_cast<QQuickWindow *>(fixture->load(name));
        if (!window)
            return false;
        // Sized before it is shown, so that the first layout already happens at the requested
        // size.
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        // Delivers what showing the window has queued, so that callers find its items settled.
        QCoreApplication::processEvents();
        return true;
    }

    // Makes a project from the given definition below the fixture's home folder. With the Mock
    // protocol and offline work, no test depends on a real controller. Windows may be opened
    // before or after this call; console() does it before, to see the window without a project.
    bool createProject(const QString &definition)
    {
        const QString folder = QDir(fixture->home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        if (!app().createProject(QStringLiteral("tools"), folder, QString(), definition,
                                 {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        app().setWorkOffline(true);
        return true;
    }

    // Saves one picture per theme, named after the theme, so the two do not overwrite each other.
    // A failed check ends this helper and not the calling test, which is still reported as failed.
    void grab(const QString &name)
    {
        for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QCoreApplication::processEvents();
            // The spy has to exist before update() asks for the frame, or a quick swap could pass
            // unnoticed. The wait gives the new theme time to be drawn, for two seconds at most.
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            frames.wait(2000);
            const QImage image = window->grabWindow();
            QVERIFY(!image.isNull());
            const QString folder = QStringLiteral(VL_BINARY_DIR "/test-artifacts/toolwindows");
            QDir().mkpath(folder);
            QVERIFY(image.save(folder + QLatin1Char('/') + name + QLatin1Char('-') + theme + QStringLiteral(".png")));
        }
        // Later steps of the calling test go on in Dark.
        fixture->services.theme.setThemeName(QStringLiteral("Dark"));
    }

private slots:
    // Several tests close or hide their window and then go on. With Qt's default, the last window
    // closing would ask the application to quit in the middle of the run.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void init() { fixture = std::make_unique<QmlViewFixture>(); }
    void cleanup()
    {
        // Hidden before the warnings are read, so that a warning raised while hiding counts too.
        if (window)
            window->hide();
        QVERIFY2(fixture->warnings.isEmpty(), qPrintable(failures(*fixture)));
        window = nullptr;
        fixture.reset();
    }

    // ECU text is shown as typed; history browsing restores the draft.
    void console()
    {
        // Opened with no project at all, then given one that works offline: sending must be
        // refused in both states.
        QVERIFY(open(QStringLiteral("ConsoleWindow")));
        QVERIFY(!window->property("canSend").toBool());
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/app-ecu.ini")));
        QVERIFY(!window->property("canSend").toBool()); // offline
        DiagnosticsController *diagnostics = app().diagnostics();
        diagnostics->consoleReceived(QStringLiteral("<b>x</b>"));
        // The comparison is with the literal tags, and the line has gained its own line break.
        QCOMPARE(at(QStringLiteral("consoleOutput"))->property("text").toString(), QStringLiteral("<b>x</b>\n"));
        // Offline commands still enter the history, which now reads "rpm", "triggerinfo" from
        // oldest to newest.
        diagnostics->sendCommand(QStringLiteral("rpm"));
        diagnostics->sendCommand(QStringLiteral("triggerinfo"));
        QQuickItem *field = at(QStringLiteral("consoleCommand"));
        field->setProperty("text", QStringLiteral("abc"));
        // From the draft "abc", the first step back shows "triggerinfo" and the second "rpm".
        for (int i = 0; i < 2; ++i)
            QMetaObject::invokeMethod(window, "browse", Q_ARG(QVariant, 1));
        QCOMPARE(field->property("text").toString(), QStringLiteral("rpm"));
        QMetaObject::invokeMethod(window, "browse", Q_ARG(QVariant, 1)); // stops at the oldest
        QCOMPARE(field->property("text").toString(), QStringLiteral("rpm"));
        // Two steps forward pass "triggerinfo" and end at the draft. Had the extra step at the
        // oldest entry been counted, they would end at "triggerinfo" instead.
        for (int i = 0; i < 2; ++i)
            QMetaObject::invokeMethod(window, "browse", Q_ARG(QVariant, -1));
        QCOMPARE(field->property("text").toString(), QStringLiteral("abc"));
        QVERIFY(!at(QStringLiteral("consoleSend"))->isEnabled());
        grab(QStringLiteral("console"));
    }

    void sniffer()
    {
        // The rest of this test feeds the controller the reports a session would send, so no
        // client has to connect to the proxy.
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/app-ecu.ini")));
        QVERIFY(open(QStringLiteral("PacketSnifferWindow")));
        DiagnosticsController *diagnostics = app().diagnostics();
        QQuickItem *start = at(QStringLiteral("snifferStart"));
        QQuickItem *stop = at(QStringLiteral("snifferStop"));
        QVERIFY(start->isEnabled());
        QVERIFY(!stop->isEnabled());
        // The highest port number is 65535, so 65536 is the first invalid one.
        at(QStringLiteral("snifferPort"))->setProperty("text", QStringLiteral("65536"));
        QVERIFY(!start->isEnabled());
        at(QStringLiteral("snifferPort"))->setProperty("text", QStringLiteral("30000"));
        QVERIFY(at(QStringLiteral("snifferHint"))->property("text").toString().contains(QStringLiteral("127.0.0.1:30000")));
        // Between the request and the first report neither button may be used: a second start
        // would be a duplicate, and nothing is known to be running yet that could be stopped.
        diagnostics->startProxy(30000, false);
        QVERIFY(!start->isEnabled());
        QVERIFY(!stop->isEnabled());
        diagnostics->proxyState(true, true, 30000, QStringLiteral("Client connected. Velmora polling is paused."));
        QVERIFY(stop->isEnabled());
        QCOMPARE(at(QStringLiteral("snifferStatus"))->property("color").value<QColor>(), QColor(QStringLiteral("#7be495")));

        // A peer from another host that was turned away can be let in.
        QVERIFY(!at(QStringLiteral("snifferRefused"))->isVisible());
        diagnostics->peerRefused(QStringLiteral("192.168.1.7"));
        QVERIFY(at(QStringLiteral("snifferRefused"))->isVisible());
        // One click must send a single request with the refused address, and the notice must then
        // go away.
        QSignalSpy allowed(diagnostics, &DiagnosticsController::proxyPeerAllowed);
        QMetaObject::invokeMethod(at(QStringLiteral("snifferAllow")), "clicked");
        QCOMPARE(allowed.size(), 1);
        QCOMPARE(allowed.at(0), (QVariantList{QStringLiteral("192.168.1.7"), false}));
        QVERIFY(!at(QStringLiteral("snifferRefused"))->isVisible());

        diagnostics->appendPackets({packet(QStringLiteral("TX → ECU"), QStringLiteral("OK"), QStringLiteral("Page read")),
                                    packet(QStringLiteral("RX ← ECU"), QStringLiteral("OK"), QStringLiteral("Page data")),
                                    packet(QStringLiteral("RX ← ECU"), QStringLiteral("BAD"), QStringLiteral("Page data"))},
                                   8, 24, 0);
        // The list makes its rows some time after the packets are appended, hence the retry.
        QTRY_COMPARE(QmlViewFixture::findAll(window->contentItem(), QStringLiteral("packetSummary")).size(), 3);
        QList<QColor> colours;
        for (QQuickItem *line : QmlViewFixture::findAll(window->contentItem(), QStringLiteral("packetSummary")))
            colours << line->property("color").value<QColor>();
        // A sent packet is blue and a received one green, but a bad checksum turns a received
        // packet red: the last two rows share their direction and differ in the crc alone.
        QCOMPARE(colours, (QList<QColor>{QColor("#70cfff"), QColor("#7be495"), QColor("#ff727c")}));
        // The hex line already exists in the row and is merely hidden, so it can be looked up
        // before showHex is set.
        QVERIFY(!QmlViewFixture::findAll(window->contentItem(), QStringLiteral("packetHex")).first()->isVisible());
        window->setProperty("showHex", true);
        QVERIFY(QmlViewFixture::findAll(window->contentItem(), QStringLiteral("packetHex")).first()->isVisible());
        grab(QStringLiteral("sniffer"));

        // Closing the window while the proxy runs must also request its stop. More than one
        // request is accepted.
        QSignalSpy stopped(diagnostics, &DiagnosticsController::proxyStopRequested);
        // The offline session has refused the start by now; report a running
        // proxy again, as a connected session would.
        diagnostics->proxyState(true, true, 30000, QStringLiteral("Client connected. Velmora polling is paused."));
        window->close();
        QTRY_VERIFY(stopped.size() >= 1);
    }

    void luaEditor()
    {
        QVERIFY(createProject(kLuaDefinition));
        QVERIFY(open(QStringLiteral("LuaEditorWindow")));
        LuaEditorController *lua = app().luaEditor();
        QQuickItem *code = at(QStringLiteral("luaCode"));
        QCOMPARE(at(QStringLiteral("luaSpace"))->property("text").toString(), QStringLiteral("0 / 255 bytes used"));

        // 255 − 150 leaves 105 bytes; the 300 characters set further down are 45 over the limit,
        // which turns the text red and disables Apply.
        lua->setText(QString(150, QLatin1Char('a')));
        QCOMPARE(code->property("text").toString(), lua->text());
        QCOMPARE(at(QStringLiteral("luaSpace"))->property("text").toString(), QStringLiteral("150 / 255 bytes used"));
        QCOMPARE(at(QStringLiteral("luaRemaining"))->property("text").toString(), QStringLiteral("105 bytes remaining"));
        lua->setText(QString(300, QLatin1Char('a')));
        QCOMPARE(at(QStringLiteral("luaRemaining"))->property("text").toString(), QStringLiteral("45 bytes over limit"));
        QCOMPARE(at(QStringLiteral("luaRemaining"))->property("color").value<QColor>(), QColor(QStringLiteral("#ff6b6b")));
        QVERIFY(!at(QStringLiteral("luaApply"))->isEnabled());

        // Keys: Tab indents, Return keeps and deepens the indentation.
        lua->setText(QStringLiteral("  if x then"));
        code->forceActiveFocus();
        // The line has 11 characters, so the cursor stands at its end, right after "then".
        code->setProperty("cursorPosition", 11);
        QTest::keyClick(window, Qt::Key_Return);
        // The new line keeps the two spaces of the line above and adds four because a block was
        // opened. The Tab that follows adds four more, which makes ten.
        QCOMPARE(lua->text(), QStringLiteral("  if x then\n      "));
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(lua->text(), QStringLiteral("  if x then\n          "));
        // The Tab and the Return are separate undo steps, so two undos bring back the line as it
        // was set.
        QMetaObject::invokeMethod(code, "undo");
        QMetaObject::invokeMethod(code, "undo");
        QCOMPARE(lua->text(), QStringLiteral("  if x then"));

        // Find wraps and ignores case.
        lua->setText(QStringLiteral("Alpha beta alpha"));
        at(QStringLiteral("luaFindText"))->setProperty("text", QStringLiteral("ALPHA"));
        // The cursor is at the end of the 16 characters, so nothing follows it and the search has
        // to start over at 0. The next search goes on from that match to the one at 11.
        code->setProperty("cursorPosition", 16);
        QMetaObject::invokeMethod(window, "findNext");
        QCOMPARE(code->property("selectionStart").toInt(), 0);
        QMetaObject::invokeMethod(window, "findNext");
        QCOMPARE(code->property("selectionStart").toInt(), 11);

        // Gutter: an error and a warning on line 1, a warning on line 2.
        lua->setText(QStringLiteral("a = bad\nwarn\n"));
        const QJsonArray problems{
            QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", 0}, {"character", 4}}},
                                              {"end", QJsonObject{{"line", 0}, {"character", 7}}}}},
                        {"message", "bad"}, {"severity", 1}},
            QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", 0}, {"character", 0}}},
                                              {"end", QJsonObject{{"line", 0}, {"character", 1}}}}},
                        {"message", "w"}, {"severity", 2}},
            QJsonObject{{"range", QJsonObject{{"start", QJsonObject{{"line", 1}, {"character", 0}}},
                                              {"end", QJsonObject{{"line", 1}, {"character", 4}}}}},
                        {"message", "w"}, {"severity", 2}}};
        const QByteArray body = QJsonDocument(QJsonObject{
            {"method", "textDocument/publishDiagnostics"},
            {"params", QJsonObject{{"uri", lua->languageClient()->documentUri()}, {"diagnostics", problems}}}})
                                    .toJson(QJsonDocument::Compact);
        // Framed as a server would send it. Content-Length counts bytes, which is why it is taken
        // from the encoded body. The address in the message is the editor's own document, so that
        // the problems belong to this script.
        lua->languageClient()->feed("Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QCOMPARE(lua->diagnostics().size(), 3);
        // The closing line break opens an empty third line; it has no problem and so shows a bare
        // number.
        QCOMPARE(at(QStringLiteral("luaGutter"))->property("text").toString(),
                 QStringLiteral("<font color=\"#ff8787\">● 1</font><br/><font color=\"#e5c365\">● 2</font><br/>3"));
        // Each problem is underlined in its colour under its own characters:
        // red under "bad", yellow under "a" and "warn", nothing under "=".
        {
            // The image must come from a frame drawn after the problems arrived, so here the wait
            // is checked.
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(2000));
            const QImage image = window->grabWindow();
            // Counts the pixels near a hue in a narrow band around the lower edge of the
            // characters from..to. One pixel is left out on both sides, so that a neighbour's line
            // does not count. Scene coordinates serve as image pixels, which needs a device pixel
            // ratio of 1.
            const auto underlined = [&](int from, int to, int hue) {
                QRectF first;
                QRectF last;
                QMetaObject::invokeMethod(code, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, from));
                QMetaObject::invokeMethod(code, "positionToRectangle", Q_RETURN_ARG(QRectF, last), Q_ARG(int, to));
                const QPointF left = code->mapToScene(first.bottomLeft());
                const QPointF right = code->mapToScene(last.bottomLeft());
                int count = 0;
                for (int y = int(left.y()) - 3; y <= int(left.y()) + 6; ++y) {
                    for (int x = int(left.x()) + 1; x < int(right.x()) - 1; ++x) {
                        const QColor pixel = image.pixelColor(x, y).toHsv();
                        // Hue is an angle, so its distance is measured the short way round: 355
                        // against 0 is 5, not 355. Grey pixels report hue −1, one step from red,
                        // and without the limits on saturation and value plain text would count as
                        // a red underline.
                        const int off = std::abs(pixel.hsvHue() - hue) % 360;
                        count += pixel.hsvSaturationF() > 0.3f && pixel.valueF() > 0.35f
                                 && std::min(off, 360 - off) <= 12;
                    }
                }
                return count;
            };
            // Positions count through the whole text: "a" is 0 to 1, "=" 2 to 3, "bad" 4 to 7, and
            // "warn" starts at 8 after the line break. A single character is narrow, hence its
            // lower minimum.
            QVERIFY(underlined(4, 7, 0) >= 6);   // "#ff6b6b"
            QVERIFY(underlined(0, 1, 45) >= 2);  // "#e5c365"
            QVERIFY(underlined(8, 12, 45) >= 6);
            QCOMPARE(underlined(2, 3, 0) + underlined(2, 3, 45), 0);
            QVERIFY(at(QStringLiteral("luaUnderlines"))->property("underlineCount").toInt() == 3);
        }
        grab(QStringLiteral("lua-editor"));

        // Discard question guards an edited script.
        QVERIFY(lua->modified());
        // Asking must leave the script untouched. perform() with the stored pending action then
        // does what was asked about, here clearing the text.
        QMetaObject::invokeMethod(window, "confirmAction", Q_ARG(QVariant, QStringLiteral("clear")));
        QObject *dialog = object(QStringLiteral("luaDiscard"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(lua->text(), QStringLiteral("a = bad\nwarn\n"));
        QMetaObject::invokeMethod(window, "perform", Q_ARG(QVariant, window->property("pendingAction")));
        QCOMPARE(lua->text(), QString());
    }

    // Without a language server its hint says where to put one and what to
    // click, in full: wrapped beside the buttons, never cut, in the size the
    // window opens at and in its smallest.
    void luaLanguageHintShownWhole_data()
    {
        QTest::addColumn<QSize>("size");
        // The second row is the tighter case, with less width for the text beside the buttons.
        QTest::newRow("as opened") << QSize(1100, 780);
        QTest::newRow("smallest") << QSize(760, 500);
    }
    void luaLanguageHintShownWhole()
    {
        QFETCH(QSize, size);
        QVERIFY(createProject(kLuaDefinition));
        QVERIFY(open(QStringLiteral("LuaEditorWindow"), size));
        // Makes sure that the window really took the size, since the layout checks below mean
        // nothing at another one.
        QCOMPARE(window->size(), size);
        QQuickItem *hint = at(QStringLiteral("luaLanguageStatus"));
        QVERIFY(hint);
        // The status text can arrive after the window is shown. Its last words are checked, as
        // they are what a shortened hint would lose.
        QTRY_VERIFY(hint->property("text").toString().endsWith(QStringLiteral("then click Restart language server.")));
        // The width in the name keeps the pictures of the two sizes apart.
        grab(QStringLiteral("lua-editor-no-server-%1").arg(size.width()));
        for (const QString theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
            fixture->services.theme.setThemeName(theme);
            QSignalSpy frames(window, &QQuickWindow::frameSwapped);
            window->update();
            QVERIFY(frames.wait(2000));
            QVERIFY2(!hint->property("truncated").toBool(), qPrintable(theme));
            // The item must be as tall as its text; half a pixel is allowed for rounding.
            // Truncation is checked apart from this, because a text cut with an ellipsis fits its
            // item.
            QVERIFY2(hint->height() + 0.5 >= hint->property("contentHeight").toDouble(),
                     qPrintable(QStringLiteral("%1: %2 high for %3 of text").arg(theme).arg(hint->height())
                                    .arg(hint->property("contentHeight").toDouble())));
            // In scene coordinates, so that the hint can be compared with the window and with the
            // button, which may have different parents.
            const QRectF area = hint->mapRectToScene(QRectF(0, 0, hint->width(), hint->height()));
            QVERIFY(QRectF(QPointF(0, 0), window->size()).contains(area));
            QQuickItem *restart = at(QStringLiteral("luaRestartLanguage"));
            QVERIFY(area.right() <= restart->mapToScene(QPointF(0, 0)).x());
        }
    }

    // The completion list opens under the cursor, inside the editor, its
    // labels readable; grabbed with the cursor on a lower line.
    void luaCompletionPopup()
    {
        QVERIFY(createProject(kLuaDefinition));
        QVERIFY(open(QStringLiteral("LuaEditorWindow")));
        LuaEditorController *lua = app().luaEditor();
        QQuickItem *code = at(QStringLiteral("luaCode"));
        QString script;
        // Fourteen short lines push the line being typed down, to where the list has little room
        // below it.
        for (int line = 0; line < 14; ++line)
            script += QStringLiteral("v%1 = %1\n").arg(line);
        script += QStringLiteral("if rpm > 3000 then getS");
        lua->setText(script);
        code->forceActiveFocus();
        code->setProperty("cursorPosition", int(script.size()));
        // The answer mixes names that start with the typed "getS" with others that do not;
        // "getSensor" is expected at the top.
        QJsonArray items;
        for (const char *name : {"getSensor", "getSensorByIndex", "getSensorRaw", "getAuxAnalog", "getAuxDigital",
                                 "getDigital", "setTimingAdd", "setFuelAdd", "startCrankingEngine", "stopEngine"})
            items.append(QJsonObject{{"label", name}, {"detail", "function"}});
        LuaEditorTestHook::offer(*lua, int(script.size()), items);
        QObject *popup = object(QStringLiteral("luaCompletion"));
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(lua->completions().first().toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("getSensor"));
        // No room below the last line: the list sits above it.
        const auto *list = popup->property("background").value<QQuickItem *>();
        const QRectF listArea = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const QRectF cursor = code->mapRectToScene(code->property("cursorRectangle").toRectF());
        // Either side of the cursor is accepted; what fails is a list that overlaps the line being
        // typed.
        QVERIFY2(listArea.bottom() <= cursor.top() || listArea.top() >= cursor.bottom(),
                 qPrintable(QStringLiteral("list %1..%2 covers the cursor %3..%4")
                                .arg(listArea.top()).arg(listArea.bottom()).arg(cursor.top()).arg(cursor.bottom())));
        grab(QStringLiteral("lua-editor-completion"));
    }

    void memoryMap()
    {
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/memory-ecu.ini")));
        QVERIFY(open(QStringLiteral("MemoryAddressWindow")));
        QCOMPARE(window->property("pages").toList().size(), 4);
        QCOMPARE(window->property("bytesPerRow").toInt(), 32);
        grab(QStringLiteral("memory-map-zoom1"));
        // A level stands for 16 bytes doubled that many times: level 1 gives 32 and level 7 gives
        // 16 × 128 = 2048. Levels outside 0 to 7 are clamped, so 99 acts as 7 and −3 as 0.
        for (const auto &[level, bytes] : {std::pair{7, 2048}, {99, 2048}, {-3, 16}}) {
            QMetaObject::invokeMethod(window, "setZoom", Q_ARG(QVariant, level));
            QCOMPARE(window->property("bytesPerRow").toInt(), bytes);
        }
        // The loop ended at level 0, the closest view with 16 bytes a row, so zooming in further
        // is not offered.
        QVERIFY(!at(QStringLiteral("memoryMapZoomIn"))->isEnabled());

        // Shift-click on a second entry selects the hull of both.
        QMetaObject::invokeMethod(window, "selectAt", Q_ARG(QVariant, 2), Q_ARG(QVariant, false));
        QCOMPARE(window->property("selStart").toInt(), 2);
        QCOMPARE(window->property("selEnd").toInt(), 4);
        QMetaObject::invokeMethod(window, "selectAt", Q_ARG(QVariant, 7), Q_ARG(QVariant, true));
        QCOMPARE(window->property("selStart").toInt(), 2);
        QCOMPARE(window->property("selEnd").toInt(), 10);
        QVERIFY(at(QStringLiteral("memoryMapOverwrite"))->isEnabled());
        QVERIFY(at(QStringLiteral("memoryMapSummary"))->property("text").toString()
                    .endsWith(QStringLiteral(", entries run 2 bytes past the end")));

        // The overwrite dialog: a bit of no field is stored as entered.
        QObject *dialog = object(QStringLiteral("memoryMapOverwriteDialog"));
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, 1), Q_ARG(QVariant, 0), Q_ARG(QVariant, 1));
        QQuickItem *hex = QmlViewFixture::find<QQuickItem>(dialog, QStringLiteral("memoryMapHex"));
        hex->setProperty("text", QStringLiteral("81"));
        QMetaObject::invokeMethod(dialog, "refresh");
        QMetaObject::invokeMethod(dialog, "write");
        QVERIFY(QmlViewFixture::find<QQuickItem>(dialog, QStringLiteral("memoryMapStatus"))
                    ->property("text").toString().endsWith(QStringLiteral("burn to keep them.")));
        // Read after the write: a value reduced to the bits that fields use would no longer say
        // 81.
        QCOMPARE(hex->property("text").toString(), QStringLiteral("81"));
        QMetaObject::invokeMethod(dialog, "close");

        // The output channels cannot be written.
        window->setProperty("pageIndex", 3);
        QMetaObject::invokeMethod(window, "selectAt", Q_ARG(QVariant, 0), Q_ARG(QVariant, false));
        QVERIFY(!at(QStringLiteral("memoryMapOverwrite"))->isEnabled());
        window->setProperty("pageIndex", 0);
        QMetaObject::invokeMethod(window, "setZoom", Q_ARG(QVariant, 7));
        grab(QStringLiteral("memory-map-zoom7"));
    }

    // The map's addresses follow the interface size, its rows with them, at
    // a zoom with an address on every row and at one with an address on
    // every few: the shown addresses keep a line apart and are whole in
    // their column.
    void memoryMapAtEverySize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("base");
        // The base is the address text size at 100 %: 11 at zoom 1 and 9 at zoom 4. Both zooms are
        // run at each interface size.
        for (const double size : {0.75, 1.0, 1.5}) {
            QTest::addRow("%d %% of 32 bytes a row", qRound(size * 100)) << size << 1 << 11;
            QTest::addRow("%d %% of 256 bytes a row", qRound(size * 100)) << size << 4 << 9;
        }
    }
    void memoryMapAtEverySize()
    {
        QFETCH(double, size);
        QFETCH(int, zoom);
        QFETCH(int, base);
        // Set before the window exists, so that it is built at this size.
        fixture->services.theme.setUiScale(size);
        // A failing check returns from the test early; the guard puts the scale back on that path
        // as well.
        const auto reset = qScopeGuard([this] { fixture->services.theme.setUiScale(1.0); });
        // The demonstration's last page, of 65000 bytes, fills the map at every zoom.
        QVERIFY(createProject(QStringLiteral(VL_SOURCE_DIR "/app/resources/demo/rusefi_simulator_windows.ini")));
        QVERIFY(open(QStringLiteral("MemoryAddressWindow")));
        window->setProperty("pageIndex", 3);
        QCOMPARE(window->property("pageSize").toInt(), 65000);
        QMetaObject::invokeMethod(window, "setZoom", Q_ARG(QVariant, zoom));
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        frames.wait(2000);
        grab(QStringLiteral("memory-map-zoom%1-%2").arg(zoom).arg(qRound(size * 100)));
        // Halves round away from zero: 11 × 1.5 = 16.5 gives 17 and 9 × 1.5 = 13.5 gives 14, while
        // 9 × 0.75 = 6.75 gives 7.
        const int pixels = int(std::lround(base * size));
        QCOMPARE(window->property("addressPixelSize").toInt(), pixels);
        QCOMPARE(window->property("addressWidth").toInt(), int(std::lround(64 * size)));
        const int rowHeight = window->property("rowHeight").toInt();
        // The height listed for the zoom is a lower limit; a row may grow beyond it to hold larger
        // text.
        QVERIFY(rowHeight >= window->property("rowHeights").toList().at(zoom).toInt());
        QList<QQuickItem *> shown;
        // Rows are looked up by number until one is missing. Rows whose address is hidden are
        // skipped, so the list holds neighbouring shown addresses and not neighbouring rows.
        for (int row = 0; row < 64; ++row) {
            QQuickItem *address = at(QStringLiteral("memoryMapAddress:%1").arg(row));
            if (!address)
                break;
            if (!address->isVisible())
                continue;
            QCOMPARE(address->property("font").value<QFont>().pixelSize(), pixels);
            QVERIFY2(address->property("contentWidth").toDouble() <= address->width(), qPrintable(address->objectName()));
            shown << address;
        }
        // With fewer than two addresses the distance check below would pass without comparing
        // anything.
        QVERIFY(shown.size() >= 2);
        for (qsizetype i = 1; i < shown.size(); ++i) {
            const double apart = shown.at(i)->mapToScene({}).y() - shown.at(i - 1)->mapToScene({}).y();
            QVERIFY2(apart >= pixels, qPrintable(QStringLiteral("%1 px apart").arg(apart)));
        }
    }

    // Escape closes each tool window as its Close does; with a dialog of
    // the window open it closes only the dialog, and in a text field it
    // leaves the text alone.
    void escapeClosesTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("definition");
        QTest::newRow("console") << "ConsoleWindow" << VL_FIXTURE_DIR "/app-ecu.ini";
        QTest::newRow("packet sniffer") << "PacketSnifferWindow" << VL_FIXTURE_DIR "/app-ecu.ini";
        QTest::newRow("memory map") << "MemoryAddressWindow" << VL_FIXTURE_DIR "/memory-ecu.ini";
        QTest::newRow("tuning views") << "TuningViewEditorWindow" << VL_FIXTURE_DIR "/app-ecu.ini";
        QTest::newRow("Lua editor") << "LuaEditorWindow" << kLuaDefinition;
        QTest::newRow("preferences") << "SettingsWindow" << VL_FIXTURE_DIR "/app-ecu.ini";
    }
    void escapeClosesTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, definition);
        QVERIFY(createProject(definition));
        QVERIFY(open(name));
        // Key presses reach the focus of an active window, so the test waits for activation before
        // it types.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Out of any text the window gives the focus to.
        while (QQuickItem *focus = window->activeFocusItem()) {
            if (!focus->property("selectByMouse").isValid())
                break;
            focus->setFocus(false);
        }
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    void escapeLeavesDialogsAndTextsFirst()
    {
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/memory-ecu.ini")));
        QVERIFY(open(QStringLiteral("MemoryAddressWindow")));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QMetaObject::invokeMethod(window, "selectAt", Q_ARG(QVariant, 2), Q_ARG(QVariant, false));
        QObject *dialog = object(QStringLiteral("memoryMapOverwriteDialog"));
        QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, 1), Q_ARG(QVariant, 0), Q_ARG(QVariant, 1));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        // Waits on "visible" and not on "opened", since "opened" already turns false when the
        // closing animation starts.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(window->isVisible());
        // With the dialog gone, the same key now reaches the window itself.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    // The Lua editor's script takes the focus only from the user's click:
    // at open Escape closes the window; clicked into, Tab indents. Escape in
    // the script does what the window's Close does, modified or not: the
    // window goes and the script stays as it was typed. An open search bar
    // or completion list takes the first Escape; the next one closes the
    // window. On every showing after that Escape closes it again.
    void luaEscapeDoesWhatCloseDoes_data()
    {
        QTest::addColumn<bool>("modified");
        // Names what is in front of the script when Escape is pressed; empty means nothing is.
        QTest::addColumn<QString>("front");
        QTest::newRow("as read, script clicked") << false << "";
        QTest::newRow("modified, script clicked") << true << "";
        QTest::newRow("modified, search bar open") << true << "search";
        QTest::newRow("modified, completion list open") << true << "completion";
    }
    void luaEscapeDoesWhatCloseDoes()
    {
        QFETCH(bool, modified);
        QFETCH(QString, front);
        QVERIFY(createProject(kLuaDefinition));
        LuaEditorController *lua = app().luaEditor();
        QVERIFY(open(QStringLiteral("LuaEditorWindow")));
        QQuickItem *code = at(QStringLiteral("luaCode"));
        const QString asRead = lua->text();
        const QString script = modified ? asRead + QStringLiteral("\nx = 1") : asRead;
        // Used for the first showing and the later ones alike; false means that the window did not
        // become active.
        const auto show = [this] {
            window->show();
            window->requestActivate();
            return QTest::qWaitForWindowActive(window);
        };
        // The repeats matter: hiding keeps the window and its items, so focus left over from one
        // round would show up as a wrong Escape or a focused script in the next.
        for (int round = 0; round < 3; ++round) {
            QVERIFY(show());
            QVERIFY(!code->hasActiveFocus());
            if (round == 0)
                grab(QStringLiteral("lua-editor-at-open"));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!window->isVisible());

            QVERIFY(show());
            // A point near the top left of the script, in window coordinates, as the mouse
            // functions take them.
            const QPoint inScript = code->mapToScene(QPointF(40, 12)).toPoint();
            QTest::mouseMove(window, inScript);
            QTest::mouseClick(window, Qt::LeftButton, {}, inScript);
            QTRY_VERIFY(code->hasActiveFocus());
            // In the modified rows this applies to the first round; afterwards the script must
            // still be there from the round before.
            if (lua->text() != script)
                lua->setText(script);
            QCOMPARE(lua->modified(), modified);
            code->setProperty("cursorPosition", int(script.size()));
            if (front == QLatin1String("search")) {
                QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
                QTRY_VERIFY(at(QStringLiteral("luaFindText"))->hasActiveFocus());
                QTest::keyClick(window, Qt::Key_Escape);
                QTRY_VERIFY(!at(QStringLiteral("luaFindText"))->isVisible());
                // Gives a window that wrongly closes on the same Escape the time to do so.
                // Retrying the check would not help, as it holds at once.
                QTest::qWait(50);
                QVERIFY(window->isVisible());
            } else if (front == QLatin1String("completion")) {
                LuaEditorTestHook::offer(*lua, int(script.size()),
                                         {QJsonObject{{"label", "getSensor"}, {"detail", "function"}}});
                QObject *popup = object(QStringLiteral("luaCompletion"));
                QTRY_VERIFY(popup->property("opened").toBool());
                QTest::keyClick(window, Qt::Key_Escape);
                QTRY_VERIFY(!popup->property("visible").toBool());
                QTest::qWait(50);
                QVERIFY(window->isVisible());
            }
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!window->isVisible());
            // Closing asks nothing and discards nothing: the text and its modified state are as
            // they were before Escape.
            QCOMPARE(lua->text(), script);
            QCOMPARE(lua->modified(), modified);
        }
        // Shown again, the script reads as it was left and Tab indents in it.
        QVERIFY(show());
        QCOMPARE(code->property("text").toString(), script);
        const QPoint inScript = code->mapToScene(QPointF(40, 12)).toPoint();
        QTest::mouseMove(window, inScript);
        QTest::mouseClick(window, Qt::LeftButton, {}, inScript);
        QTRY_VERIFY(code->hasActiveFocus());
        code->setProperty("cursorPosition", int(script.size()));
        // Four spaces at the end show that the key reached the script and did not move the focus
        // on. They must also outlast the close.
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(lua->text(), script + QStringLiteral("    "));
        window->close();
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(lua->text(), script + QStringLiteral("    "));
    }

    void tuningViews()
    {
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/app-ecu.ini")));
        QVERIFY(open(QStringLiteral("TuningViewEditorWindow"), {960, 640}));
        // The definition has no views, so there is no row that index 5 could be clamped to, and
        // Remove and Save stay off.
        QMetaObject::invokeMethod(window, "select", Q_ARG(QVariant, 5));
        QCOMPARE(window->property("selected").toInt(), -1); // clamped to an empty list
        QVERIFY(!at(QStringLiteral("tuningViewRemove"))->isEnabled());
        QVERIFY(!at(QStringLiteral("tuningViewSave"))->isEnabled());
        grab(QStringLiteral("tuning-views"));
    }

    // The editor window's own row controls: a field writes through the
    // editor when its editing finishes, the arrows move a row and the
    // selection with it, Remove takes the selected row, and Save is offered
    // once anything differs from the definition.
    void tuningViewRowControls()
    {
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/app-ecu.ini")));
        // The definition inside the project, which the test may rewrite, and not the one in the
        // fixture folder that the project was made from.
        const QString ini = QFileInfo(app().projectManager().projectPath).absoluteDir().filePath(
            QStringLiteral("mainController.ini"));
        {
            // The text is read in full before the file is opened again, because opening with
            // Truncate empties it. The block closes the file, so that the views are on disk before
            // the window reads them.
            QFile file(ini);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            file.close();
            // Each view holds one page of one widget, made for this definition.
            const auto view = [](const QString &name, const QString &title) {
                vl::dash::DashboardPage page;
                page.title = title;
                vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
                widget.id = QStringLiteral("w");
                page.widgets = {widget};
                vl::dash::TuningViewEntry entry;
                entry.name = name;
                entry.title = title;
                entry.xml = vl::dash::exportTuningViewXml(page, QStringLiteral("velmora app 1.0"), QString(), {});
                return entry;
            };
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(vl::dash::writeTuningViewFile(
                text, {view(QStringLiteral("tvFuel"), QStringLiteral("Fuel")),
                       view(QStringLiteral("tvSpark"), QStringLiteral("Spark"))}));
        }
        QVERIFY(open(QStringLiteral("TuningViewEditorWindow"), {960, 640}));
        QObject *editor = window->property("editor").value<QObject *>();
        QVERIFY(editor);
        // Asks the editor again on each call, so that the retrying comparisons below see changes
        // as they happen.
        const auto rows = [editor] { return listOf(editor->property("rows")); };
        const auto rowTexts = [&rows](const char *key) {
            QStringList texts;
            for (const QVariant &row : rows())
                texts.append(mapOf(row).value(QLatin1String(key)).toString());
            return texts;
        };
        QCOMPARE(rowTexts("name"), (QStringList{QStringLiteral("tvFuel"), QStringLiteral("tvSpark")}));
        QVERIFY(!at(QStringLiteral("tuningViewSave"))->isEnabled());
        // The first row cannot go up nor the last one down.
        QVERIFY(!at(QStringLiteral("tuningViewUp:0"))->isEnabled());
        QVERIFY(!at(QStringLiteral("tuningViewDown:1"))->isEnabled());

        QQuickItem *title = at(QStringLiteral("tuningViewTitle:1"));
        QVERIFY(title);
        typeText(window, title, QStringLiteral("Ignition"));
        // Return finishes the editing, and that is when the field hands its text to the editor.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(rowTexts("title"), (QStringList{QStringLiteral("Fuel"), QStringLiteral("Ignition")}));
        QCOMPARE(window->property("selected").toInt(), 1); // the field selected its row
        QQuickItem *condition = at(QStringLiteral("tuningViewCondition:0"));
        typeText(window, condition, QStringLiteral("rpm > 0"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(rowTexts("condition"), (QStringList{QStringLiteral("rpm > 0"), QString()}));
        QVERIFY(at(QStringLiteral("tuningViewSave"))->isEnabled());

        // Moving row 0 down carries the selection along to 1. The move back up must return both
        // the order and the selection.
        click(window, at(QStringLiteral("tuningViewDown:0")));
        QTRY_COMPARE(rowTexts("name"), (QStringList{QStringLiteral("tvSpark"), QStringLiteral("tvFuel")}));
        QCOMPARE(window->property("selected").toInt(), 1);
        click(window, at(QStringLiteral("tuningViewUp:1")));
        QTRY_COMPARE(rowTexts("name"), (QStringList{QStringLiteral("tvFuel"), QStringLiteral("tvSpark")}));
        QCOMPARE(window->property("selected").toInt(), 0);

        click(window, at(QStringLiteral("tuningViewRemove")));
        // The selected row 0 was tvFuel. The remaining view moves up into its place with its
        // edited title, and the selection stays at 0 on it.
        QTRY_COMPARE(rowTexts("name"), QStringList{QStringLiteral("tvSpark")});
        QCOMPARE(rowTexts("title"), QStringList{QStringLiteral("Ignition")});
        QCOMPARE(window->property("selected").toInt(), 0);
        QVERIFY(failures(*fixture).isEmpty());
    }

    // A stored view that reading leaves out: the window says so when it
    // opens, and a save after another view's title changed succeeds and
    // writes the left-out view back as it was stored.
    void tuningViewLeftOutKeptOnSave()
    {
        QVERIFY(createProject(QStringLiteral(VL_FIXTURE_DIR "/app-ecu.ini")));
        const QString ini = QFileInfo(app().projectManager().projectPath).absoluteDir().filePath(
            QStringLiteral("mainController.ini"));
        const QByteArray head = "<tuneView><bibliography viewName=\"Big\"/>"
                                "<versionInfo fileFormat=\"1.0\" firmwareSignature=\"velmora app 1.0\"/>";
        // Five MiB of spaces inside an XML comment pack into very little, so the stored line is
        // short while its unpacked size is beyond the 4 MiB that the views may take together.
        const QByteArray bigData =
            vl::zlibCompress(head + "<!--" + QByteArray(5 * 1024 * 1024, ' ') + "--></tuneView>").toBase64();
        // Kept in a variable because the saved file is searched for exactly this line, spaces
        // included.
        const QByteArray bigLine = "tuningView = tvBig, \"Big\", 0123456789abcdef0123456789abcdef, {  }";
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            file.close();
            vl::dash::DashboardPage page;
            page.title = QStringLiteral("Fuel");
            vl::dash::TuningViewEntry fuel;
            fuel.name = QStringLiteral("tvFuel");
            fuel.title = QStringLiteral("Fuel");
            fuel.xml = vl::dash::exportTuningViewXml(page, QStringLiteral("velmora app 1.0"), QString(), {});
            QByteArray views = vl::dash::writeTuningViewFile(text, {fuel});
            // The listing goes in just before the marker and the data at the end of the file. This
            // needs the marker to appear once and its section to come last.
            views.replace("[EncodedData]", "\t" + bigLine + "\n[EncodedData]");
            views.append("\ttvBig = " + bigData + "\n");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(views);
        }
        QVERIFY(open(QStringLiteral("TuningViewEditorWindow"), {960, 640}));
        QCOMPARE(at(QStringLiteral("tuningViewStatus"))->property("text").toString(),
                 QStringLiteral("Tuning view tvBig: its data would take the tuning views of this definition past 4 "
                                "MiB, so it is left out."));
        grab(QStringLiteral("tuning-views-left-out"));

        // Row 0 is tvFuel, the one view that was read. Changing its title is what makes Save
        // available.
        typeText(window, at(QStringLiteral("tuningViewTitle:0")), QStringLiteral("Fuel map"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(at(QStringLiteral("tuningViewSave"))->isEnabled());
        click(window, at(QStringLiteral("tuningViewSave")));
        QTRY_COMPARE(at(QStringLiteral("tuningViewStatus"))->property("text").toString(), QStringLiteral("Saved."));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The start of the line is enough to see the new title. The two lines of tvBig are
        // compared whole, since they must come back byte for byte.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QByteArray &line) {
            return line.startsWith("\ttuningView = tvFuel, \"Fuel map\", ");
        }));
        QVERIFY(lines.contains("\t" + bigLine));
        QVERIFY(lines.contains("\ttvBig = " + bigData));
        QVERIFY(failures(*fixture).isEmpty());
    }

    void clockPanel()
    {
        QVERIFY(open(QStringLiteral("ConsoleWindow"))); // a window to host the panel
        window->hide();
        QQuickItem *panel = fixture->show("RtcPanel { }", {1280, 800});
        QVERIFY(panel);
        QCOMPARE(QmlViewFixture::findItem(panel, QStringLiteral("rtcControllerTime"))->property("text").toString(),
                 QStringLiteral("Not connected"));
        // The answer is emitted by hand, as no controller is connected that could give it. The
        // panel must then explain itself and stop offering to set the clock.
        emit app().controllerClockRead(false, 0, QStringLiteral("This controller has no real-time clock"));
        QVERIFY(panel->property("unsupported").toBool());
        QVERIFY(QmlViewFixture::findItem(panel, QStringLiteral("rtcMessage"))->isVisible());
        QVERIFY(!QmlViewFixture::findItem(panel, QStringLiteral("rtcSetNow"))->isEnabled());
        emit app().connectionChanged(); // not connected: a new link may be another controller
        QVERIFY(!panel->property("unsupported").toBool());
        // cleanup() then has no window left to hide and goes straight to the warnings.
        window = nullptr;
    }

    // Connected, the clock is read again only when the controller's
    // "seconds" drop (it restarted): not on the first value, a rise or an
    // equal value.
    void clockRereadOnSecondsDrop()
    {
        QVERIFY(open(QStringLiteral("ConsoleWindow")));
        window->hide();
        QQuickItem *panel = fixture->show("RtcPanel { }", {1280, 800});
        QVERIFY(panel);
        FakeChannel seconds;
        panel->setProperty("secondsChannel", QVariant::fromValue<QObject *>(&seconds));
        // Every read gets one answer ("Not connected" without a session).
        QSignalSpy reads(&app(), &AppController::controllerClockRead);
        // Set on the panel alone; the application itself stays unconnected, which is what makes
        // the answers come at once.
        panel->setProperty("connected", true);
        QTRY_COMPARE(reads.size(), 1); // the read timer's first turn
        const struct {
            double value;
            int reads;
        } steps[] = {{120, 1}, {121, 1}, {121, 1}, {3, 2}, {3, 2}, {60, 2}, {2, 3}};
        // The read on connecting is the first. 120 is the first value, 121 a rise and the second
        // 121 an equal one, so the count stays 1. The fall to 3 makes it 2, the repeated 3 and the
        // rise to 60 leave it, and the fall to 2 makes it 3.
        for (const auto &step : steps) {
            seconds.sample(step.value);
            QTRY_COMPARE(reads.size(), step.reads);
            // The retry above ends as soon as the count is right, so an extra read would be missed
            // without this pause and the second comparison.
            QTest::qWait(50); // no second answer comes
            QCOMPARE(reads.size(), step.reads);
        }
        window = nullptr;
    }
};

QTEST_MAIN(ToolWindowsTest)
#include "tst_toolwindows.moc"
