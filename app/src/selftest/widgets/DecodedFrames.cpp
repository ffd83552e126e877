/*
 * Decodes the player's source a second time and adds each buffer's frames to the caller's counter,
 * which must stay alive as long as the connection.
 */
#include "selftest/widgets/DecodedFrames.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QMediaPlayer>

QAudioDecoder *countDecodedFrames(QMediaPlayer &player, QObject &context, qint64 &frames)
{
    auto *decoder = new QAudioDecoder(&player);
    QObject::connect(decoder, &QAudioDecoder::bufferReady, &context, [decoder, &frames] {
        while (decoder->bufferAvailable())
            frames += decoder->read().frameCount();
    });
    decoder->setSource(player.source());
    decoder->start();
    return decoder;
}
