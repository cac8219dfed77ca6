/*
 * Encodes a short AVI in which a bar grows from the left over a plain background, with an optional
 * tone beside it. WriteMovie sets up the container and encoders, then fills a YUV frame and a
 * matching stretch of sound for each picture and passes both through Drain, which hands the
 * encoded packets to the muxer. One Output owns the shared FFmpeg objects, including the single
 * packet that both streams use. The encoders must be open before the header is written and flushed
 * before the trailer.
 */
#include "writers/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <stdexcept>

namespace moviewriter {
namespace {

// The destructor does the cleanup, so an exception midway releases whatever exists by then; the
// FFmpeg free calls accept members that are still null. The streams belong to format and go with
// it, and pb has to be closed before the context holding its pointer is freed.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Output() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

void Check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("movie writer: ") + what);
}

// Sends one frame and writes the packets that are ready. With a real frame the loop ends at
// EAGAIN, when the encoder wants more input; a null frame starts draining, and the loop then runs
// to AVERROR_EOF.
void Drain(Output& o, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    Check(avcodec_send_frame(codec, frame), "send frame");
    for (;;) {
        int r = avcodec_receive_packet(codec, o.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        Check(r, "encode");
        // The encoder stamps packets in its own time base, but avformat_write_header may have
        // changed the stream's, so the two cannot be assumed equal.
        av_packet_rescale_ts(o.packet, codec->time_base, stream->time_base);
        o.packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, which is why the
        // loop can reuse it.
        Check(av_interleaved_write_frame(o.format, o.packet), "write packet");
    }
}

// Converts 0xRRGGBB to limited-range YUV, where black has y = 16. The background 0x102040 is (16,
// 32, 64) and gives y = 43, u = 144, v = 119.
void Rgb(std::uint32_t c, int* y, int* u, int* v) {
    double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    *y = static_cast<int>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    *u = static_cast<int>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    *v = static_cast<int>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
}

} // namespace

// With width 160 and 8 frames there are 10 blocks: index 0 gives 10 * 1 / 8 = 1 block, so 16
// pixels, index 3 gives 80, and index 7 the full 160.
int BarEnd(const MovieFields& shape, int index) {
    // Whole macroblocks, so that the coder keeps the edge sharp.
    int blocks = shape.width / 16;
    int filled = blocks * (index + 1) / shape.frames;
    return filled * 16;
}

void WriteMovie(const std::string& path, const MovieFields& shape) {
    // BarEnd counts in 16-pixel blocks and divides by the frame count, and the half-height colour
    // planes need an even height.
    if (shape.width <= 0 || shape.height <= 0 || shape.width % 16 || shape.height % 2 || shape.frames <= 0)
        throw std::runtime_error("movie writer: the width must be a multiple of 16 and the height even");
    Output o;
    Check(avformat_alloc_output_context2(&o.format, nullptr, "avi", path.c_str()), "output format");

    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc)
        throw std::runtime_error("movie writer: no MPEG-4 encoder");
    o.videoStream = avformat_new_stream(o.format, nullptr);
    o.video = avcodec_alloc_context3(vc);
    if (!o.videoStream || !o.video)
        throw std::runtime_error("movie writer: out of memory");
    o.video->width = shape.width;
    o.video->height = shape.height;
    o.video->pix_fmt = AV_PIX_FMT_YUV420P;
    o.video->time_base = AVRational{1, shape.framesPerSecond};
    o.video->framerate = AVRational{shape.framesPerSecond, 1};
    // Every picture becomes a key frame, and without B-frames the packets come out in display
    // order.
    o.video->gop_size = 1;
    o.video->max_b_frames = 0;
    // Selects a constant quantiser of 2 instead of a target bit rate; global_quality is measured
    // in lambda units, hence the factor.
    o.video->flags |= AV_CODEC_FLAG_QSCALE;
    o.video->global_quality = FF_QP2LAMBDA * 2;
    // Has to be decided before avcodec_open2, which then puts the codec headers in the context for
    // the parameter copy below.
    if (o.format->oformat->flags & AVFMT_GLOBALHEADER)
        o.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(o.video, vc, nullptr), "open video encoder");
    Check(avcodec_parameters_from_context(o.videoStream->codecpar, o.video), "video parameters");
    o.videoStream->time_base = o.video->time_base;

    const int sampleRate = 22050;
    if (shape.sound) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!ac)
            throw std::runtime_error("movie writer: no PCM encoder");
        o.audioStream = avformat_new_stream(o.format, nullptr);
        o.audio = avcodec_alloc_context3(ac);
        if (!o.audioStream || !o.audio)
            throw std::runtime_error("movie writer: out of memory");
        o.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        o.audio->sample_rate = sampleRate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&o.audio->ch_layout, &mono);
        o.audio->time_base = AVRational{1, sampleRate};
        Check(avcodec_open2(o.audio, ac, nullptr), "open audio encoder");
        Check(avcodec_parameters_from_context(o.audioStream->codecpar, o.audio), "audio parameters");
        o.audioStream->time_base = o.audio->time_base;
    }

    // The target is opened only after both encoders are ready, so a setup failure above leaves an
    // existing file untouched.
    Check(avio_open(&o.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    Check(avformat_write_header(o.format, nullptr), "write header");

    o.packet = av_packet_alloc();
    o.frame = av_frame_alloc();
    if (!o.packet || !o.frame)
        throw std::runtime_error("movie writer: out of memory");
    int by, bu, bv, ky, ku, kv;
    Rgb(kBackground, &by, &bu, &bv);
    Rgb(kBar, &ky, &ku, &kv);
    // At the default 10 pictures per second this is 22050 / 10 = 2205 samples.
    int samplesPerFrame = sampleRate / shape.framesPerSecond;
    std::int64_t sampleClock = 0;
    for (int i = 0; i < shape.frames; ++i) {
        AVFrame* f = o.frame;
        // The encoder may still hold a reference to the last picture's buffer, so each turn gets a
        // new one. Unreferencing also resets the fields, so format and size are set again.
        av_frame_unref(f);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = shape.width;
        f->height = shape.height;
        Check(av_frame_get_buffer(f, 0), "frame buffer");
        int end = BarEnd(shape, i);
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x)
                f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(x < end ? ky : by);
        for (int y = 0; y < shape.height / 2; ++y)
            for (int x = 0; x < shape.width / 2; ++x) {
                // A colour sample covers two pixel columns. As end is a multiple of 16, no sample
                // straddles the bar's edge.
                bool bar = x * 2 < end;
                f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(bar ? ku : bu);
                f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(bar ? kv : bv);
            }
        f->pts = i;
        Drain(o, o.video, o.videoStream, f);

        if (shape.sound) {
            AVFrame* a = av_frame_alloc();
            if (!a)
                throw std::runtime_error("movie writer: out of memory");
            a->format = AV_SAMPLE_FMT_S16;
            a->sample_rate = sampleRate;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            av_channel_layout_copy(&a->ch_layout, &mono);
            a->nb_samples = samplesPerFrame;
            int r = av_frame_get_buffer(a, 0);
            if (r >= 0) {
                auto* samples = reinterpret_cast<std::int16_t*>(a->data[0]);
                for (int s = 0; s < samplesPerFrame; ++s) {
                    // Time runs on from the movie's start rather than restarting per picture: at i
                    // = 3 with 2205 samples each, the first t is 6615 / 22050 = 0.3 s.
                    double t = static_cast<double>(sampleClock + s) / sampleRate;
                    samples[s] = static_cast<std::int16_t>(
                        std::lround(3000.0 * std::sin(2 * M_PI * (shape.toneHz + 40 * i) * t)));
                }
                a->pts = sampleClock;
                sampleClock += samplesPerFrame;
                // The sound frame is not held by Output, so it has to be freed here before the
                // exception travels on.
                try {
                    Drain(o, o.audio, o.audioStream, a);
                } catch (...) {
                    av_frame_free(&a);
                    throw;
                }
            }
            // Freed before r is checked, so a failed buffer request does not leak the frame.
            av_frame_free(&a);
            Check(r, "audio buffer");
        }
    }
    // Null frames push out what the encoders still hold; this has to happen before the trailer
    // closes the file's structure.
    Drain(o, o.video, o.videoStream, nullptr);
    if (shape.sound)
        Drain(o, o.audio, o.audioStream, nullptr);
    Check(av_write_trailer(o.format), "write trailer");
}

} // namespace moviewriter
