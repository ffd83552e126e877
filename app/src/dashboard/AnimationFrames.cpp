/*
 * Decodes animated pictures frame by frame on demand and shares the held frames between the QML
 * elements that show them. An element turns its file into a shared decode through a registry of
 * weak pointers and puts the decode's serial into the source it hands out; the image provider
 * reads the serial back and asks that decode for the frame. One lock guards the registry's tables,
 * and each decode has its own for its reader and frames, as requests may come from the engine's
 * loading thread.
 */
#include "dashboard/AnimationFrames.h"

#include "base/FileKey.h"
#include "dashboard/PictureDecode.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace {

const char kFramesProvider[] = "dashanimation";
// A frame that asks for less shows this long, as a frame without a delay.
constexpr int kShortestFrameMs = 10;

std::atomic<qint64> animationDecodersOpened{0};
std::atomic<qint64> animationFramesDecoded{0};

} // namespace

SharedFrames::SharedFrames(const QString &path, QString key, int serial)
    : m_key(std::move(key)), m_serial(serial), m_file(path)
{
    ++animationDecodersOpened;
    if (m_file.open(QIODevice::ReadOnly)) {
        m_reader.setDevice(&m_file);
        // The frames the header reader counted (measured once per file and
        // remembered): the decode itself tells when there are fewer. Only a
        // file it counts none of is walked by the image reader to count
        // them before its decode.
        const dashboardPicture::Decoded measured = dashboardPicture::decodedSize(path);
        if (!m_reader.supportsAnimation())
            m_count = 0;
        else if (measured.animated)
            m_count = int(std::clamp<qint64>(measured.frames, 0, std::numeric_limits<int>::max()));
        else
            m_count = std::max(0, m_reader.imageCount());
        // A readable file for which no count was found, a still picture included, holds one frame;
        // an unreadable one stays at 0.
        if (m_count == 0 && m_reader.canRead())
            m_count = 1;
    }
}

int SharedFrames::count() const
{
    const QMutexLocker locked(&m_lock);
    return m_count;
}

QImage SharedFrames::frame(int index)
{
    bool fewer = false;
    QImage image;
    {
        const QMutexLocker locked(&m_lock);
        fewer = readUpTo(index);
        if (index >= 0 && index < int(m_frames.size()))
            image = m_frames[std::size_t(index)];
    }
    // Emitted after the lock is released: a slot connected directly may call count(), which takes
    // the same non-recursive mutex and would deadlock.
    if (fewer)
        emit countChanged();
    return image;
}

int SharedFrames::delay(int index)
{
    bool fewer = false;
    int ms = kShortestFrameMs;
    {
        const QMutexLocker locked(&m_lock);
        fewer = readUpTo(index);
        if (index >= 0 && index < int(m_delays.size()))
            ms = std::max(kShortestFrameMs, m_delays[std::size_t(index)]);
    }
    if (fewer)
        emit countChanged();
    return ms;
}

bool SharedFrames::readUpTo(int index)
{
    // The caller holds m_lock. With 5 frames, index 9 reads up to frame 4; a negative index or a
    // count of 0 reads nothing.
    const int wanted = std::min(index, m_count - 1);
    bool fewer = false;
    while (int(m_frames.size()) <= wanted) {
        QImage image = m_reader.read();
        if (image.isNull()) {
            // The count drops to what is held, so later calls do not try the reader again: if the
            // third of 8 reads fails, the count becomes 2 and index 5 then wants only frame 1,
            // already held.
            m_count = int(m_frames.size());
            fewer = true;
            break;
        }
        ++animationFramesDecoded;
        m_delays.push_back(m_reader.nextImageDelay());
        m_frames.push_back(std::move(image));
    }
    if (m_file.isOpen() && int(m_frames.size()) == m_count)
        m_file.close(); // every frame held: the file is no longer needed
    return fewer;
}

namespace {

// The decodes held, by file key and by serial.
struct AnimationRegistry {
    QMutex lock;
    // Weak, so that the elements and running requests alone keep a decode alive.
    QHash<QString, std::weak_ptr<SharedFrames>> byKey;
    QHash<int, std::weak_ptr<SharedFrames>> bySerial;
    int nextSerial = 1;
};

AnimationRegistry &animationRegistry()
{
    static AnimationRegistry held;
    return held;
}

std::shared_ptr<SharedFrames> acquireFrames(const QString &path)
{
    const QString key = vl::fileKeyOf(path);
    if (key.isEmpty())
        return {};
    AnimationRegistry &held = animationRegistry();
    // Held from the lookup to the insert, so two callers cannot both make a decode for one key.
    const QMutexLocker locked(&held.lock);
    if (std::shared_ptr<SharedFrames> known = held.byKey.value(key).lock())
        return known;
    auto made = std::make_shared<SharedFrames>(path, key, held.nextSerial++);
    held.byKey.insert(key, made);
    held.bySerial.insert(made->serial(), made);
    return made;
}

std::shared_ptr<SharedFrames> framesBySerial(int serial)
{
    AnimationRegistry &held = animationRegistry();
    const QMutexLocker locked(&held.lock);
    return held.bySerial.value(serial).lock();
}

} // namespace

SharedFrames::~SharedFrames()
{
    AnimationRegistry &held = animationRegistry();
    const QMutexLocker locked(&held.lock);
    // Between the last release and this lock, acquireFrames may have put a new decode under the
    // same key; only an expired entry is removed, so the new one stays.
    if (const auto it = held.byKey.find(m_key); it != held.byKey.end() && it->expired())
        held.byKey.erase(it);
    if (const auto it = held.bySerial.find(m_serial); it != held.bySerial.end() && it->expired())
        held.bySerial.erase(it);
}

AnimationFrames::AnimationFrames(QObject *parent) : QObject(parent) {}

AnimationFrames::~AnimationFrames() = default;

void AnimationFrames::setFile(const QUrl &file)
{
    if (file == m_file)
        return;
    m_file = file;
    if (m_complete)
        follow();
}

void AnimationFrames::componentComplete()
{
    m_complete = true;
    // The provider is installed once per engine, which owns it, and before follow() announces
    // sources that need it.
    if (QQmlEngine *engine = qmlEngine(this); engine && !engine->imageProvider(QString::fromLatin1(kFramesProvider)))
        engine->addImageProvider(QString::fromLatin1(kFramesProvider), new AnimationFrameProvider);
    follow();
}

void AnimationFrames::follow()
{
    // The old decode may live on in other elements, and its signal must no longer reach this one.
    QObject::disconnect(m_counted);
    m_frames = m_file.isLocalFile() ? acquireFrames(m_file.toLocalFile()) : nullptr;
    if (m_frames)
        // Told once the decode that found it is over: never inside an image
        // item's own load.
        m_counted = connect(m_frames.get(), &SharedFrames::countChanged, this, &AnimationFrames::framesChanged,
                            Qt::QueuedConnection);
    emit framesChanged();
}

int AnimationFrames::frameCount() const
{
    return m_frames ? m_frames->count() : 0;
}

QString AnimationFrames::sourceBase() const
{
    if (!m_frames || m_frames->count() == 0)
        return {};
    // Serial 3 gives a base ending in "/3/"; with frame 2 appended, the provider receives the id
    // "3/2".
    return QStringLiteral("image://%1/%2/").arg(QString::fromLatin1(kFramesProvider)).arg(m_frames->serial());
}

int AnimationFrames::delay(int frame) const
{
    return m_frames ? m_frames->delay(frame) : kShortestFrameMs;
}

AnimationFrames::Work AnimationFrames::work()
{
    return {animationDecodersOpened.load(), animationFramesDecoded.load()};
}

AnimationFrameProvider::AnimationFrameProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage AnimationFrameProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    bool serialRead = false;
    bool frameRead = false;
    const int serial = id.section(QLatin1Char('/'), 0, 0).toInt(&serialRead);
    const int frame = id.section(QLatin1Char('/'), 1, 1).toInt(&frameRead);
    // This pointer keeps the decode alive while it reads, even if the last element lets go
    // meanwhile. An id that does not parse, or a serial no longer held, gives a null image.
    const std::shared_ptr<SharedFrames> frames = serialRead && frameRead ? framesBySerial(serial) : nullptr;
    const QImage image = frames ? frames->frame(frame) : QImage();
    if (size)
        *size = image.size();
    return image;
}

