/* The peer of the segment drag benchmark: libavformat and libavcodec seek and decode the same
 * positions as our drags (i * 7919 ms modulo the clip, i from 1), each as ffmpeg's "-ss" does:
 * seek back to the key frame, flush, decode up to the frame at the time. For each it prints the
 * microseconds from the request to the decoded frame.
 *   kov_libav_seek_once CLIP COUNT */
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int count = atoi(argv[2]);
    AVFormatContext* format = NULL;
    if (avformat_open_input(&format, argv[1], NULL, NULL) < 0 ||
        avformat_find_stream_info(format, NULL) < 0)
        return 1;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
    if (stream < 0)
        return 1;
    AVStream* st = format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, NULL) < 0)
        return 1;
    const int64_t clipMs = format->duration > 0 ? format->duration / 1000 : 20000;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (int i = 1; i <= count; ++i) {
        const int64_t ms = (int64_t)i * 7919 % clipMs;
        const int64_t begin = av_gettime_relative();
        const int64_t target = av_rescale_q(ms, (AVRational){1, 1000}, st->time_base);
        av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(ctx);
        int got = 0;
        while (!got && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(ctx, packet) >= 0)
                while (avcodec_receive_frame(ctx, frame) >= 0)
                    if (frame->best_effort_timestamp >= target - 1) {
                        got = 1;
                        break;
                    }
            av_packet_unref(packet);
        }
        if (!got) { /* past the last packet: drain */
            avcodec_send_packet(ctx, NULL);
            while (avcodec_receive_frame(ctx, frame) >= 0)
                got = 1;
        }
        printf("%lld\n", (long long)(av_gettime_relative() - begin));
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return 0;
}
