#pragma once

// The hand-written baseline of the rendering benchmarks: a movie's first video stream opened with
// libavformat and libavcodec (automatic threads), and frame n found by seeking to the key frame at
// or before it and decoding forward.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct KRBenchSeekAndDecode
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    double ticksPerFrame = 0;
    int64_t start = 0;
    // Frames decoded so far.
    long long decoded = 0;

    explicit KRBenchSeekAndDecode(const char* path)
    {
        if (avformat_open_input(&format, path, nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0)
            return;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0)
            return;
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 0;
        avcodec_open2(codec, decoder, nullptr);
        const AVStream* video = format->streams[stream];
        ticksPerFrame = double(video->time_base.den) * video->avg_frame_rate.den /
                        (double(video->time_base.num) * video->avg_frame_rate.num);
        start = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
    }
    ~KRBenchSeekAndDecode()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    KRBenchSeekAndDecode(const KRBenchSeekAndDecode&) = delete;
    KRBenchSeekAndDecode& operator=(const KRBenchSeekAndDecode&) = delete;

    // Frame n in `frame`; false when it cannot be found.
    bool decodeFrame(int n)
    {
        if (!codec)
            return false;
        const int64_t target = start + int64_t(n * ticksPerFrame + 0.5);
        av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        for (;;) {
            if (avcodec_receive_frame(codec, frame) == 0) {
                ++decoded;
                if (frame->best_effort_timestamp >= target)
                    return true;
                continue;
            }
            if (av_read_frame(format, packet) < 0) {
                // The end of the file: the frames still in the decoder.
                avcodec_send_packet(codec, nullptr);
                while (avcodec_receive_frame(codec, frame) == 0) {
                    ++decoded;
                    if (frame->best_effort_timestamp >= target)
                        return true;
                }
                return false;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};
