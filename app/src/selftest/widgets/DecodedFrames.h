#pragma once

// Counts the audio frames a media player's source decodes to, for the sound
// self-tests: Qt 6.4 gives no view of the buffers a player plays, so a
// decoder reads the same source beside it.

#include <QtGlobal>

class QAudioDecoder;
class QMediaPlayer;
class QObject;

// Starts a decoder (a child of the player, so that it goes with it) on the
// player's source that adds the frame count of every buffer to frames. The
// counting runs on the GUI thread while events are processed and ends with
// the context object, the decoder or the player, whichever goes first.
QAudioDecoder *countDecodedFrames(QMediaPlayer &player, QObject &context, qint64 &frames);
