/*
 * Sets up an audio alert on an Image widget through the properties dialog, drives the watched
 * channel across its threshold and checks what the media player does. run() joins its stages with
 * &&, so the first failing one prints its reason and ends the scenario. Later stages build on what
 * earlier ones left behind: the widget and window from setUp(), the form values from author(), the
 * below and repeat settings from belowAndRepeat(). attachProbe() counts the starts and decoded
 * frames of the current player and has to be called again once that player may have been replaced.
 */
#include "selftest/widgets/WidgetAudioSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/widgets/DecodedFrames.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QAudioDecoder>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kChannel = QStringLiteral("triggerSyncState");
// A space, '#' and '%' have a meaning of their own in a URL, so a path turned into one without
// escaping would not lead to this file.
const QString kFixtureName = QStringLiteral("alert #50% test.wav");
constexpr int kSettleMs = 120;
constexpr int kSampleRate = 8000;
constexpr int kSamples = 3200; // 400 ms of silence
// Must stay equal to kSamples / kSampleRate, 3200 / 8000 s = 400 ms: oneShot() compares the
// player's duration with it exactly.
constexpr qint64 kSoundMs = 400;

// The widget scenarios' clicks: 20/5 ms waits, 40 ms after a scroll, a
// press held 30 ms and followed by 120 ms, stamped by the driver's click
// counter with the release 30 after the press; key presses without release,
// the scenario waits after typing itself.
HelperSet widgetAudioHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = kSettleMs;
    set.afterScrollMs = 40;
    set.pressHoldMs = 30;
    set.afterClickMs = 120;
    set.afterKeyMs = 0;
    set.keyRelease = false;
    set.releaseStampOffset = 30;
    set.stamps = MouseStamps::ClickCounter;
    set.failurePrefix = "widget audio: ";
    return set;
}

// A RIFF/WAVE file of 16-bit mono PCM at 8 kHz holding 400 ms of silence.
bool writeSilentWave(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Two bytes per sample: 3200 * 2 = 6400 bytes.
    const quint32 dataSize = kSamples * 2;
    QDataStream out(&file);
    // QDataStream writes big-endian unless told otherwise, while the fields of a RIFF file are
    // little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk and 8
    // for the data header make 36, so 6436 with the samples.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk: 16 bytes long, format 1 (PCM), one channel, 8000 samples and 16000 bytes a
    // second, 2 bytes a frame, 16 bits a sample. The casts matter, since the stream writes as many
    // bytes as the type has.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kSampleRate) << quint32(kSampleRate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    const QByteArray silence(int(dataSize), '\0');
    out.writeRawData(silence.constData(), int(silence.size()));
    // Flushing here makes a write that fails late count as a failure too.
    return out.status() == QDataStream::Ok && file.flush();
}

// Objects released with deleteLater() wait for the event loop. Delivering these events by hand
// destroys them now, so that a QPointer to them is null by the time it is checked.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WidgetAudio
{
public:
    explicit WidgetAudio(AppController &app)
        : m_app(app), m_dashboard(*app.dashboard()), m_driver(widgetAudioHelpers())
    {
    }

    // Whatever the way out: the project closes and the overrides go.
    ~WidgetAudio()
    {
        m_app.closeProject();
        m_app.commsController()->liveData().clearValueOverrides();
        // The counting lambda captures this, so it is detached before the counters it writes to
        // go.
        disconnectProbe();
    }

    bool run()
    {
        m_app.setWorkOffline(true);
        wait(kSettleMs);
        // Starts at 0, well under the threshold of 50 typed in author(), so that enabling the
        // alert does not set it off.
        inject(0, 150);
        m_fixture = QDir(QFileInfo(m_app.projectManager().projectPath).absolutePath()).filePath(kFixtureName);
        if (!writeSilentWave(m_fixture))
            return fail("WAV fixture creation failed");
        return setUp() && author() && oneShot() && belowAndRepeat() && silences() && persistence()
               && disableAndMissing() && teardown();
    }

private:
    enum class PlayerState { Missing, Stopped, Playing };

    // Gives false in every case, so a stage can report and leave in one return statement.
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QString::fromLatin1(reason));
        return false;
    }

    void wait(int ms) const { m_driver.waitMs(ms); }

    // The wait is part of the check: callers choose it long enough for a sound to end, or short
    // enough to catch the 400 ms sound still playing.
    void inject(double value, int ms) const
    {
        m_app.commsController()->liveData().setValueOverrides({{kChannel, value}});
        wait(ms);
    }

    QQuickItem *find(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    QObject *propertiesDialog() const
    {
        return m_window ? m_window->findChild<QObject *>(QStringLiteral("widgetPropertiesDialog")) : nullptr;
    }

    bool openDialog() const
    {
        QObject *dialog = propertiesDialog();
        if (!dialog || !UiDriver::invokeNamed(dialog, "openFor", QVariant(m_id)))
            return false;
        wait(kSettleMs);
        return dialog->property("visible").toBool();
    }

    bool clickNamed(const char *name)
    {
        QQuickItem *item = find(QLatin1String(name));
        return item && m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5);
    }

    // A click flips a switch instead of setting it, so the outcome depends on what the earlier
    // stages left: disableAndMissing() clicks audioAlertEnabled once to turn the alert off and
    // again to turn it on.
    bool clickProperty(const char *key) { return clickNamed(QByteArray("widgetProperty:").append(key).constData()); }

    // Selects the field's text and replaces it: Ctrl+A, the text (or a
    // Backspace for none), Tab, each a press without release.
    bool typeProperty(const char *key, const QString &text)
    {
        QQuickItem *field = find(QStringLiteral("widgetProperty:") + QLatin1String(key));
        if (!field)
            return false;
        m_driver.scrollIntoView(field);
        field->forceActiveFocus();
        m_driver.sendKey(m_window, Qt::Key_A, Qt::ControlModifier, QString());
        // A text goes in as one key event with key code 0; an empty text would type nothing, so
        // Backspace removes the selection instead.
        m_driver.sendKey(m_window, text.isEmpty() ? int(Qt::Key_Backspace) : 0, Qt::NoModifier, text);
        m_driver.sendKey(m_window, Qt::Key_Tab, Qt::NoModifier, QString());
        wait(60);
        return true;
    }

    // The alert item; while the widget is hidden (so that a lookup finds
    // nothing) the one found last, as long as it exists.
    QQuickItem *alertItem()
    {
        if (QQuickItem *found = find(QStringLiteral("widgetAudioAlert:") + m_id))
            m_alert = found;
        return m_alert;
    }

    // Looked up anew on each call, because applying the form, changing the page or reopening the
    // project may bring another player. Null when there is no alert item or it has no player.
    QMediaPlayer *player()
    {
        QQuickItem *alert = alertItem();
        return alert ? alert->findChild<QMediaPlayer *>(QStringLiteral("widgetAudioPlayer:") + m_id) : nullptr;
    }

    QObject *repeatTimer()
    {
        QQuickItem *alert = alertItem();
        return alert ? alert->findChild<QObject *>(QStringLiteral("widgetAudioRepeat:") + m_id) : nullptr;
    }

    PlayerState state()
    {
        const QMediaPlayer *current = player();
        if (!current)
            return PlayerState::Missing;
        // Only StoppedState counts as stopped; a paused player is reported as Playing.
        return current->playbackState() == QMediaPlayer::StoppedState ? PlayerState::Stopped : PlayerState::Playing;
    }

    // A player whose file cannot be played. Qt clears the player's error
    // when play() is called again without telling anyone, so the error the
    // alert took from the player (and shows) counts as well.
    bool playerReportsError()
    {
        const QMediaPlayer *current = player();
        if (!current)
            return false;
        // alertItem() cannot be null here, as player() has just found its player through it.
        return current->error() != QMediaPlayer::NoError
               || !alertItem()->property("errorText").toString().isEmpty();
    }

    bool repeating()
    {
        const QObject *timer = repeatTimer();
        return timer && timer->property("running").toBool();
    }

    // Silent means a player that is stopped and a repeat timer that is not
    // running.
    bool silent()
    {
        const QObject *timer = repeatTimer();
        // A missing player or timer gives false: silence is a statement about objects that still
        // exist, and their destruction is checked by goneAfter().
        return state() == PlayerState::Stopped && timer && !timer->property("running").toBool();
    }

    void disconnectProbe()
    {
        for (const QMetaObject::Connection &connection : m_probe)
            QObject::disconnect(connection);
        m_probe.clear();
        // The decoder counts into m_frames, so it has to go before attachProbe() resets that
        // counter. Deleting a null pointer does nothing, which allows a call before the first
        // attach.
        delete m_decoder;
    }

    // Counts the player's starts and the frames its source decodes to, from
    // zero. A second attach replaces the first one's counting, so that no
    // start is counted twice.
    bool attachProbe()
    {
        QMediaPlayer *current = player();
        // A player without an audio output cannot be heard, so it fails here like a missing one.
        if (!current || !current->audioOutput())
            return false;
        if (!m_probeContext)
            m_probeContext = std::make_unique<QObject>();
        disconnectProbe();
        m_plays = 0;
        m_frames = 0;
        // Only a change into PlayingState counts, so a sound that stops and starts again adds one
        // and the stop itself adds nothing.
        m_probe.push_back(QObject::connect(current, &QMediaPlayer::playbackStateChanged, m_probeContext.get(),
                                           [this](QMediaPlayer::PlaybackState now) {
                                               if (now == QMediaPlayer::PlayingState)
                                                   ++m_plays;
                                           }));
        m_decoder = countDecodedFrames(*current, *m_probeContext, m_frames);
        return true;
    }

    QQuickWindow *dashboardWindow() const
    {
        const QString name = QStringLiteral("dashboardWidget:") + m_id;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && m_driver.findItem(quick->contentItem(), name))
                return quick;
        }
        return nullptr;
    }

    bool setUp()
    {
        m_app.showView(QStringLiteral("dashboard"));
        m_id = m_dashboard.addWidget(QStringLiteral("Image"), kChannel);
        wait(kSettleMs);
        // The window is recognised by the widget's own item, so it can be looked up only after the
        // widget has been added.
        m_window = dashboardWindow();
        if (m_id.isEmpty() || !m_window)
            return fail("dashboard window missing");
        m_window->showNormal();
        m_window->resize(1440, 900);
        wait(kSettleMs);
        return true;
    }

    bool author()
    {
        // The repeat interval is stored here but the repeat switch is left alone until
        // belowAndRepeat(), so oneShot() also shows that an interval by itself repeats nothing.
        if (!openDialog() || !clickProperty("audioAlertEnabled") || !typeProperty("audioAlertPath", m_fixture)
            || !typeProperty("audioAlertThreshold", QStringLiteral("50"))
            || !typeProperty("audioAlertRepeatIntervalSeconds", QStringLiteral("0.3"))
            || !clickNamed("applyWidgetProperties"))
            return fail("audio form authoring failed");
        if (!attachProbe())
            return fail("media player/output missing");
        return true;
    }

    bool oneShot()
    {
        inject(49, 150);
        if (m_plays != 0 || state() != PlayerState::Stopped)
            return fail("above alert started below threshold");
        // Equality triggers an above alert. The 400 ms sound has to start at 50 and end within the
        // 750 ms, leaving one start and a stopped player.
        inject(50, 750);
        const QMediaPlayer *current = player();
        if (m_plays != 1 || m_frames <= 0 || !current || current->duration() != kSoundMs
            || current->error() != QMediaPlayer::NoError || state() != PlayerState::Stopped)
            return fail("one-shot did not decode/play/finish exactly once");
        inject(51, 500);
        if (m_plays != 1)
            return fail("one-shot retriggered while condition stayed true");
        inject(49, 150);
        // The drop to 49 rearmed the alert, and 60 ms after the second crossing the sound must
        // still be running.
        inject(50, 60);
        if (m_plays != 2 || state() != PlayerState::Playing)
            return fail("one-shot failed to rearm");
        // About 100 ms of the 400 have passed by now, so a stopped player means it was cut off and
        // did not simply reach its end.
        inject(49, 40);
        if (state() != PlayerState::Stopped)
            return fail("threshold recovery did not stop playback");
        return true;
    }

    bool belowAndRepeat()
    {
        // This is still an above alert, so 50 starts a sound. attachProbe() after Apply sets the
        // counter back to zero and keeps that start out of the checks below.
        inject(50, 150);
        if (!openDialog() || !clickProperty("audioAlertAboveThreshold") || !clickProperty("audioAlertRepeat")
            || !clickNamed("applyWidgetProperties") || !attachProbe())
            return fail("below/repeat UI configuration failed");
        inject(50, 150);
        if (m_plays != 0)
            return fail("below alert included equality");
        // Three starts within 820 ms need an interval counted from start to start: 0, 300 and 600
        // ms. Counted from the end of the 400 ms sound there would be two, at 0 and 700 ms.
        inject(49, 820);
        if (m_plays < 3 || m_frames <= 0 || !repeating())
            return fail("repeat playback did not fire on interval");
        inject(50, 50);
        // The count is taken 50 ms after the value came back; the 450 ms that follow are longer
        // than one interval, so a timer still running would add a start.
        const int plays = m_plays;
        wait(450);
        if (m_plays != plays || repeating() || state() != PlayerState::Stopped)
            return fail("repeat did not stop at boundary");
        return true;
    }

    // Hiding, design mode, another page and another view each silence the
    // alert; the last two destroy its player and timer.
    bool silences()
    {
        inject(49, 60);
        QQuickItem *widget = find(QStringLiteral("dashboardWidget:") + m_id);
        if (!widget)
            return fail("hidden widget kept audio active");
        widget->setVisible(false);
        wait(50);
        if (!silent())
            return fail("hidden widget kept audio active");
        // The value is still 49, so the condition holds and the alert must play again without a
        // new crossing.
        widget->setVisible(true);
        wait(60);
        if (state() != PlayerState::Playing)
            return fail("shown widget did not rearm");

        m_dashboard.setEditMode(true);
        wait(50);
        // Kept until design mode is off again, so that a failure does not leave the dashboard in
        // it.
        const bool quiet = silent();
        m_dashboard.setEditMode(false);
        wait(60);
        if (!quiet)
            return fail("designer mode kept audio active");

        const int page = m_dashboard.activePageIndex();
        // Relies on addPage() making the new page the active one; the old index is restored below.
        if (!goneAfter([this] { m_dashboard.addPage(QStringLiteral("Silent page")); }))
            return fail("leaving a page leaked player/timer");
        m_dashboard.setActivePageIndex(page);
        wait(kSettleMs);
        if (!goneAfter([this] { m_app.showView(QStringLiteral("notes")); }))
            return fail("leaving dashboard view leaked player/timer");
        m_app.showView(QStringLiteral("dashboard"));
        wait(kSettleMs);
        // Held for persistence(), which checks that closing the project destroys exactly these two
        // objects.
        m_heldPlayer = player();
        m_heldTimer = repeatTimer();
        if (!m_heldPlayer || !m_heldTimer)
            return fail("returning to dashboard did not restore alert");
        return true;
    }

    // Takes hold of the current player and timer, acts, delivers deferred
    // deletions and waits: true when both are gone.
    bool goneAfter(const std::function<void()> &action)
    {
        const QPointer<QObject> heldPlayer = player();
        const QPointer<QObject> heldTimer = repeatTimer();
        // Without this check a player or timer that was never there would pass as gone.
        if (!heldPlayer || !heldTimer)
            return false;
        action();
        flushDeferredDeletes();
        wait(kSettleMs);
        return !heldPlayer && !heldTimer;
    }

    bool evidence()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        // The capture is optional: with no folder set the stage succeeds without opening the
        // dialog.
        if (folder.isEmpty())
            return true;
        if (!openDialog())
            return fail("audio properties capture failed");
        if (QQuickItem *enabled = find(QStringLiteral("widgetProperty:audioAlertEnabled")))
            m_driver.scrollIntoView(enabled);
        UiDriver::grabPng(folder, m_window, QStringLiteral("image-audio-properties"));
        UiDriver::invokeNamed(propertiesDialog(), "close");
        wait(kSettleMs);
        return true;
    }

    bool persistence()
    {
        if (!evidence())
            return false;
        const QString path = m_app.projectManager().projectPath;
        m_app.saveProject();
        m_app.closeProject();
        flushDeferredDeletes();
        wait(kSettleMs);
        if (m_heldPlayer || m_heldTimer)
            return fail("closing project leaked player/timer");
        if (!m_app.openProject(path))
            return fail("audio project reopen failed");
        m_app.setWorkOffline(true);
        // 50 is not below the threshold, so the reopened alert stays quiet while the probe is
        // attached.
        inject(50, 150);
        const QVariantMap stored = m_dashboard.widgetById(m_id);
        // The path is compared after resolving it, so the check does not depend on the form in
        // which the project stores it.
        if (m_dashboard.resolveAssetPath(stored.value(QStringLiteral("audioAlertPath")).toString()) != m_fixture
            || stored.value(QStringLiteral("audioAlertThreshold")).toDouble() != 50
            || stored.value(QStringLiteral("audioAlertAboveThreshold")).toBool()
            || !stored.value(QStringLiteral("audioAlertRepeat")).toBool()
            || stored.value(QStringLiteral("audioAlertRepeatIntervalSeconds")).toDouble() != 0.3 || !attachProbe())
            return fail("audio properties did not survive reopen");
        // 90 ms lies within the first sound and before the 300 ms interval ends, hence exactly one
        // start.
        inject(49, 90);
        if (m_plays != 1 || state() != PlayerState::Playing)
            return fail("reopened audio did not play");
        return true;
    }

    bool disableAndMissing()
    {
        inject(50, 150);
        if (!openDialog() || !clickProperty("audioAlertEnabled") || !clickNamed("applyWidgetProperties"))
            return fail("disabling alert through UI failed");
        // 49 would set the alert off if it were still enabled.
        inject(49, 150);
        flushDeferredDeletes();
        if (player())
            return fail("disabled widget retained audio player");

        // The value stays at 49, so the alert tries the missing file as soon as it is applied.
        if (!openDialog() || !clickProperty("audioAlertEnabled")
            || !typeProperty("audioAlertPath", m_fixture + QStringLiteral(".missing"))
            || !clickNamed("applyWidgetProperties"))
            return fail("missing audio configuration failed");
        wait(500);
        if (!playerReportsError() || repeating()
            || !find(QStringLiteral("widgetAudioError:") + m_id))
            return fail("missing audio lacks error feedback or kept repeating");

        // Back to a quiet value first, so that the good file's first start happens after the probe
        // is attached.
        inject(50, 150);
        if (!openDialog() || !typeProperty("audioAlertPath", m_fixture) || !clickNamed("applyWidgetProperties")
            || !attachProbe())
            return fail("replacing invalid audio failed");
        inject(49, 90);
        if (m_plays != 1)
            return fail("replacement audio did not recover");
        return true;
    }

    bool teardown()
    {
        // The value is still 49, so the widget is removed while its alert is active.
        if (!goneAfter([this] { m_dashboard.removeWidget(m_id); }))
            return fail("deleting widget leaked player/timer");
        // The success line takes the same route as the failures and so carries the same prefix.
        m_driver.reportFailure(QStringLiteral("UI authoring, real PCM decode/output, one-shot/repeat thresholds, "
                                              "hide/designer/page/project/delete teardown and persistence passed"));
        return true;
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    QString m_id;
    QString m_fixture;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_alert;
    QPointer<QObject> m_heldPlayer;
    QPointer<QObject> m_heldTimer;
    std::unique_ptr<QObject> m_probeContext;
    std::vector<QMetaObject::Connection> m_probe;
    QPointer<QAudioDecoder> m_decoder;
    int m_plays = 0;
    qint64 m_frames = 0;
};

} // namespace

bool widgetAudioSmoke(SmokeContext &context)
{
    // The temporary is destroyed at the end of this statement, so the project is closed and the
    // overrides are cleared before the caller gets the result.
    return WidgetAudio(context.app).run();
}
