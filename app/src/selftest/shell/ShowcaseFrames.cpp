/*
 * Works out which scene, caption, due time and sample mark belong to a film frame number, and
 * paints the finished picture for it. The functions keep no state: each answer follows from the
 * arguments, the scene table and the constants in the header. composeFrame gets its caption
 * through sceneOfFrame and sceneTitle, so the one table decides both the timing and the text.
 */
#include "selftest/shell/ShowcaseFrames.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <array>

namespace showcase {

namespace {

struct Scene {
    int fromSecond;
    const char *title;
};

// Start seconds must ascend from 0, because sceneOfFrame keeps the last entry that has begun.
constexpr std::array<Scene, kSceneCount> kScenes{{
    {0, "Calibration with live data in view"},
    {7, "Make precise map changes"},
    {15, "Smart tuning follows the engine"},
    {24, "Inspect the shape in 3D"},
    {32, "Tuning views from your ECU"},
    {40, "Refine curves. Keep an undo path."},
    {46, "Review the run, channel by channel"},
}};

constexpr std::array<int, 3> kSampleSeconds{5, 21, 36};

const char kAccent[] = "#ff492e";

QFont captionFont(int pointSize, int weight)
{
    QFont font(QStringLiteral("Segoe UI"), pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

int sceneOfFrame(int frame)
{
    // The last scene already begun wins: frame 359 has passed 7 x 24 = 168 but not 15 x 24 = 360,
    // so it is in scene 1.
    int scene = 0;
    for (int i = 0; i < kSceneCount; ++i) {
        if (frame >= kScenes[i].fromSecond * kFramesPerSecond)
            scene = i;
    }
    return scene;
}

QString sceneTitle(int scene)
{
    if (scene < 0 || scene >= kSceneCount)
        return {};
    return QString::fromLatin1(kScenes[scene].title);
}

qint64 frameWaitMs(int frame, qint64 filmMs)
{
    const qint64 due = qint64(frame) * 1000 / kFramesPerSecond;
    // A late frame still waits 1 ms: frame 100 is due at 4166 ms, so a filmMs of 4000 gives 166
    // and 4300 gives 1.
    return std::max<qint64>(1, due - filmMs);
}

QStringList encoderArguments(const QString &output)
{
    // Options before -i describe the raw input, which carries no header of its own; those after it
    // shape the output file.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("warning"),
            QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
            QStringLiteral("-pixel_format"), QStringLiteral("bgra"), QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(kFrameWidth).arg(kFrameHeight), QStringLiteral("-framerate"),
            QString::number(kFramesPerSecond), QStringLiteral("-i"), QStringLiteral("pipe:0"),
            QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("fast"), QStringLiteral("-crf"), QStringLiteral("21"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), output};
}

QImage composeFrame(const QImage &window, int frame, const QString &version)
{
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#0a0b0d")));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(0, kCaptionHeight, kFrameWidth, kFrameHeight - kCaptionHeight), window);

    painter.setPen(QColor(QString::fromLatin1(kAccent)));
    painter.setFont(captionFont(23, QFont::Bold));
    painter.drawText(QPointF(28, 35), QStringLiteral("Velmora"));

    painter.setPen(QColor(QStringLiteral("#a8b1bc")));
    painter.setFont(captionFont(10, QFont::Normal));
    painter.drawText(QPointF(29, 60), version + QStringLiteral("  /  SYNTHETIC DEMO DATA"));

    painter.setPen(QColor(QStringLiteral("#eef1f4")));
    painter.setFont(captionFont(18, QFont::DemiBold));
    painter.drawText(QRectF(470, 0, 1098, 74), Qt::AlignRight | Qt::AlignVCenter, sceneTitle(sceneOfFrame(frame)));

    // Halfway, at frame 648, the bar is 1600 x 27 / 54 = 800 pixels wide.
    const double progress = kFrameWidth * frameSeconds(frame) / kFilmSeconds;
    painter.fillRect(QRectF(0, 77, progress, 3), QColor(QString::fromLatin1(kAccent)));
    painter.end();
    return image;
}

int sampleFrameSecond(int frame)
{
    for (const int second : kSampleSeconds) {
        if (frame == second * kFramesPerSecond)
            return second;
    }
    return -1;
}

} // namespace showcase
