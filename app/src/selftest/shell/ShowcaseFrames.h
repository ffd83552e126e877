#pragma once

// The showcase film's timetable and its frames: 1296 frames at 24 frames a
// second in seven scenes, each frame 1600 x 900 pixels, the grabbed main
// window under an 80-pixel caption band with the product name, the version,
// the note that the data is synthetic, the scene's title and a progress
// bar. Pure functions; the film itself is driven by the showcase scenario.

#include <QImage>
#include <QString>
#include <QStringList>

namespace showcase {

inline constexpr int kFilmFrames = 1296;
inline constexpr int kFilmSeconds = 54;
inline constexpr int kFramesPerSecond = 24;
inline constexpr int kFrameWidth = 1600;
inline constexpr int kFrameHeight = 900;
inline constexpr int kCaptionHeight = 80;
inline constexpr qsizetype kFrameBytes = qsizetype(kFrameWidth) * kFrameHeight * 4;
inline constexpr int kSceneCount = 7;

// The film time of frame n in seconds.
inline double frameSeconds(int frame) { return double(frame) / kFramesPerSecond; }
// The scene (0 to 6) that frame n belongs to; frames past the end stay in
// the last scene.
int sceneOfFrame(int frame);
// The caption title of a scene, empty outside 0 to 6.
QString sceneTitle(int scene);
// How long to wait before taking frame n when filmMs of film time have
// run: the frame's due time less filmMs, at least 1 ms.
qint64 frameWaitMs(int frame, qint64 filmMs);
// The encoder's arguments: raw BGRA frames of the film's size and rate on
// standard input, H.264 in the output file.
QStringList encoderArguments(const QString &output);
// The whole frame n: the window scaled into the area under the caption band,
// the band with the version and the scene's title, and the progress bar.
// 32-bit ARGB, so that its bytes run blue, green, red, alpha.
QImage composeFrame(const QImage &window, int frame, const QString &version);
// The seconds of the frames kept as sample pictures beside the film (5, 21
// and 36 s), -1 for every other frame.
int sampleFrameSecond(int frame);

} // namespace showcase
