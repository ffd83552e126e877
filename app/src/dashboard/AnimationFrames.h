#pragma once

// The animated pictures of the dashboard: each file decoded once, its frames
// held at the size they decode to and shared by every picture item that
// shows it, whatever the number of widgets; each item plays them at its own
// pace. AnimationFrames (Velmora.App 1.0) names a file and hands out the
// sources of its frames for an image item through the image provider
// "dashanimation" it installs in its engine; the frames go when the last
// AnimationFrames of that file goes. A file changed since it was decoded
// (its key, base/FileKey.h) is decoded again. Lives on the GUI thread; the
// provider may be asked from the engine's loading thread.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

#include <memory>
#include <vector>

// One decode of a file: its frames read in order as they are first asked
// for, then held. A frame that fails to decode ends the animation at the
// frames before it. Made and shared by AnimationFrames alone.
class SharedFrames : public QObject
{
    Q_OBJECT

public:
    SharedFrames(const QString &path, QString key, int serial);
    ~SharedFrames() override;

    const QString &key() const { return m_key; }
    int serial() const { return m_serial; }
    // The frames the file holds, as far as is known.
    int count() const;
    // The frame, decoded with those before it when it has not been yet; a
    // null image when the file holds no such frame.
    QImage frame(int index);
    // How long the frame shows, in milliseconds.
    int delay(int index);

signals:
    // The file turned out to hold fewer frames than it said.
    void countChanged();

private:
    bool readUpTo(int index);

    const QString m_key;
    const int m_serial;
    mutable QMutex m_lock;
    QFile m_file;
    QImageReader m_reader;
    int m_count = 0;
    std::vector<QImage> m_frames;
    std::vector<int> m_delays;
};

class AnimationFrames : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(AnimationFrames)
    // The picture file, as a local file URL; empty for none.
    Q_PROPERTY(QUrl file READ file WRITE setFile NOTIFY framesChanged)
    // The frames the file holds: 0 when it holds none that decode.
    Q_PROPERTY(int frameCount READ frameCount NOTIFY framesChanged)
    // What the source of a frame begins with; the frame's number follows.
    // Empty without frames.
    Q_PROPERTY(QString sourceBase READ sourceBase NOTIFY framesChanged)

public:
    explicit AnimationFrames(QObject *parent = nullptr);
    ~AnimationFrames() override;

    QUrl file() const { return m_file; }
    void setFile(const QUrl &file);
    int frameCount() const;
    QString sourceBase() const;

    // How long the frame shows, in milliseconds (at least 10).
    Q_INVOKABLE int delay(int frame) const;

    void classBegin() override {}
    void componentComplete() override;

    // What the shared decodes have cost so far in this process, for the
    // tests and benchmarks: files opened for their frames and frames decoded.
    struct Work {
        qint64 decoders = 0;
        qint64 frames = 0;
    };
    static Work work();

signals:
    void framesChanged();

private:
    void follow();

    QUrl m_file;
    bool m_complete = false;
    std::shared_ptr<SharedFrames> m_frames;
    QMetaObject::Connection m_counted;
};

// Gives the frames AnimationFrames handed out sources for: "<decode>/<frame>".
class AnimationFrameProvider : public QQuickImageProvider
{
public:
    AnimationFrameProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
