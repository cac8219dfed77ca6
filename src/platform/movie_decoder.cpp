/*
 * Decodes a movie's video stream one frame at a time with FFmpeg and turns the audio packets met
 * on the way into 16-bit stereo queued on a stream voice. Open picks the streams, opens the codecs
 * and reads the whole file once to count video packets, then rewinds. DecodeFrame pulls packets
 * through DecodeNext until the wanted picture sits in the one shared AVFrame, and CopyFrame scales
 * that picture into the caller's pixels. Sound moves only while video is being decoded, so
 * EnableSound has to come before the frames whose sound should be heard.
 */
#include "platform/movie_decoder.h"

#include "platform/audio_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/raw_file.h"

namespace platform {

namespace {
// Read when EnableSound makes a movie's voice. The movie then keeps its own pointer, so a later
// change here does not move voices that already exist.
IAudioOutput* g_movieSoundOutput = nullptr;
} // namespace

void SetMovieSoundOutput(IAudioOutput* output) {
    g_movieSoundOutput = output;
}

struct MovieDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // Video packets counted by Open, at least 1; DecodeFrame refuses any index from here up.
    int frameCount = 1;
    // Stays at 15 when the stream gives no usable rate.
    double fps = 15.0;
    // Index of the picture held in `frame`; -1 before the first one and after a rewind.
    int decoded = -1;
    // Set once the demuxer has run out and the video decoder has been told to hand over what it
    // still holds.
    bool endOfInput = false;

    // The stream voice of the output the movie was opened with.
    IAudioOutput* output = nullptr;
    int voice = -1;
    bool voiceStarted = false;
    PcmSound pcm;
    // True only when a voice and a resampler exist and the volume is above 0; otherwise audio
    // packets are dropped unread.
    bool soundOn = false;
    float volume = 1.0f;

    // Also runs for a movie whose Open failed half way: the FFmpeg free functions accept null, and
    // the voice is touched only if one was made.
    ~Impl() {
        if (output && voice >= 0) {
            output->StopVoice(voice);
            output->DeleteVoice(voice);
        }
        swr_free(&resampler);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&audioFrame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    // The caller owns the returned context. Null means there is no decoder for the stream or the
    // decoder would not open.
    static AVCodecContext* OpenCodec(AVStream* stream) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return nullptr;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx)
            return nullptr;
        if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 ||
            avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        return ctx;
    }

    // Seeks to time 0 of the video stream, or failing that lets the demuxer choose the stream and
    // the nearest point. The flushes are needed because the decoders still hold data from before
    // the seek, and because a decoder that was drained to its end takes no packets until it is
    // flushed.
    bool Rewind() {
        if (av_seek_frame(format, videoStream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(format, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
            return false;
        avcodec_flush_buffers(video);
        if (audio)
            avcodec_flush_buffers(audio);
        decoded = -1;
        endOfInput = false;
        return true;
    }

    // Decodes the current packet and queues its sound. One packet can hold several audio frames,
    // so the loop receives until the decoder has no more.
    void PlayAudioPacket() {
        if (avcodec_send_packet(audio, packet) < 0)
            return;
        while (avcodec_receive_frame(audio, audioFrame) == 0) {
            if (!resampler)
                continue;
            // This is an upper bound, so the buffer is sized by it but only the `got` sample pairs
            // really written are kept. For example, 1024 samples at 48,000 Hz become about 941
            // pairs at 44,100 Hz, or 1882 values.
            int outSamples = swr_get_out_samples(resampler, audioFrame->nb_samples);
            if (outSamples <= 0)
                continue;
            std::vector<std::int16_t> buffer(static_cast<std::size_t>(outSamples) * 2);
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(buffer.data())};
            int got = swr_convert(resampler, out, outSamples,
                                  const_cast<const std::uint8_t**>(audioFrame->data), audioFrame->nb_samples);
            if (got <= 0)
                continue;
            pcm.channels = 2;
            pcm.rate = 44100;
            pcm.samples.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got) * 2);
            if (!output->QueueStreamBuffer(voice, pcm))
                continue;
            // A voice that ran dry stops; it starts again with the next sound.
            if (!voiceStarted || output->HasVoiceEnded(voice)) {
                output->StartVoice(voice);
                voiceStarted = true;
            }
        }
    }

    // Decodes the next frame of the video stream; false at the end.
    bool DecodeNext() {
        // Asks the decoder for a picture first and reads a packet only when it has none ready,
        // since a packet may yield no picture at once or release earlier ones.
        for (;;) {
            int r = avcodec_receive_frame(video, frame);
            if (r == 0) {
                ++decoded;
                return true;
            }
            if (r == AVERROR_EOF)
                return false;
            if (endOfInput)
                return false;
            r = av_read_frame(format, packet);
            if (r < 0) {
                endOfInput = true;
                // A null packet starts draining: pictures held back for reordering come out of the
                // next receive calls, until AVERROR_EOF.
                avcodec_send_packet(video, nullptr);
                continue;
            }
            if (packet->stream_index == videoStream)
                avcodec_send_packet(video, packet);
            else if (packet->stream_index == audioStream && soundOn && audio)
                PlayAudioPacket();
            // av_read_frame hands over a reference with each packet, which must be dropped before
            // the next read.
            av_packet_unref(packet);
        }
    }

    // Counts packets without decoding them, which is quicker than decoding the movie. It uses up
    // the input, hence the rewind, and needs the packet and the video codec to be ready.
    int CountFrames() {
        int count = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == videoStream)
                ++count;
            av_packet_unref(packet);
        }
        Rewind();
        return count;
    }
};

MovieDecoder::MovieDecoder() : impl_(new Impl) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& path, std::string* error) {
    std::unique_ptr<MovieDecoder> movie(new MovieDecoder);
    Impl& m = *movie->impl_;
    std::string host = ResolveHostPath(path);
    // This setting holds for the whole process, not just for this movie.
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&m.format, host.c_str(), nullptr, nullptr) < 0) {
        if (error)
            *error = "cannot open \"" + path + "\"";
        return nullptr;
    }
    if (avformat_find_stream_info(m.format, nullptr) < 0) {
        if (error)
            *error = "no stream information in \"" + path + "\"";
        return nullptr;
    }
    // From here on each early return drops `movie`, and the Impl destructor releases whatever was
    // opened so far.
    m.videoStream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m.videoStream < 0 || !(m.video = Impl::OpenCodec(m.format->streams[m.videoStream]))) {
        if (error)
            *error = "no video in \"" + path + "\"";
        return nullptr;
    }
    if (m.video->width <= 0 || m.video->height <= 0 || m.video->width > 8192 || m.video->height > 8192) {
        if (error)
            *error = "bad picture size in \"" + path + "\"";
        return nullptr;
    }
    // Naming the video stream as the related one favours sound from the same programme. A missing
    // or undecodable audio stream is no error: `audio` stays null and the movie plays silently.
    m.audioStream = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, m.videoStream, nullptr, 0);
    if (m.audioStream >= 0)
        m.audio = Impl::OpenCodec(m.format->streams[m.audioStream]);
    m.frame = av_frame_alloc();
    m.audioFrame = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (!m.frame || !m.audioFrame || !m.packet) {
        if (error)
            *error = "out of memory";
        return nullptr;
    }
    AVStream* vs = m.format->streams[m.videoStream];
    // The average rate is preferred and the demuxer's base rate stands in for it. 30000/1001 gives
    // about 29.97, while a rate of 90000/1 is over the limit and leaves the default.
    AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        double fps = av_q2d(rate);
        if (fps > 0.1 && fps <= 1000.0)
            m.fps = fps;
    }
    int counted = m.CountFrames();
    m.frameCount = std::max(1, counted);
    return movie;
}

int MovieDecoder::Width() const {
    return impl_->video->width;
}
int MovieDecoder::Height() const {
    return impl_->video->height;
}
int MovieDecoder::FrameCount() const {
    return impl_->frameCount;
}
double MovieDecoder::FramesPerSecond() const {
    return impl_->fps;
}
int MovieDecoder::DecodedFrame() const {
    return impl_->decoded;
}

// Going from frame 10 to 12 decodes two more pictures; going from 10 to 4 rewinds and decodes 0 to
// 4 again. With sound on, the audio passed on the way is queued too. If the stream ends early, the
// last picture reached stays current.
bool MovieDecoder::DecodeFrame(int index) {
    Impl& m = *impl_;
    if (index < 0 || index >= m.frameCount)
        return false;
    if (index <= m.decoded && index != m.decoded) {
        if (!m.Rewind())
            return false;
    }
    if (index == m.decoded)
        return true;
    while (m.decoded < index) {
        if (!m.DecodeNext())
            return false;
    }
    return true;
}

bool MovieDecoder::CopyFrame(const PixelView& target) {
    Impl& m = *impl_;
    // The pitch must cover a full row: 640 pixels of 16 bits need at least 1280 bytes. The upper
    // limit lets it fit the int that the scaler takes.
    if (m.decoded < 0 || !target.memory || target.width <= 0 || target.height <= 0 ||
        target.pitch < static_cast<std::int64_t>(target.width) * (target.format.bitCount / 8) ||
        target.pitch > 0x7FFFFFFF)
        return false;
    AVPixelFormat dst;
    const SurfacePixelFormat& f = target.format;
    if (f.bitCount == 32 && f.redMask == 0x00FF0000 && f.greenMask == 0x0000FF00 && f.blueMask == 0x000000FF)
        dst = AV_PIX_FMT_BGRA; // little-endian 0xAARRGGBB
    else if (f.bitCount == 16 && f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x001F)
        dst = AV_PIX_FMT_RGB565LE;
    else if (f.bitCount == 16 && f.redMask == 0x7C00 && f.greenMask == 0x03E0 && f.blueMask == 0x001F)
        dst = AV_PIX_FMT_RGB555LE;
    else
        return false;
    // The scaler is reused while sizes and formats stay the same and is replaced when one of them
    // changes, so the returned pointer must always be stored.
    m.scaler = sws_getCachedContext(m.scaler, m.frame->width, m.frame->height,
                                    static_cast<AVPixelFormat>(m.frame->format), target.width, target.height,
                                    dst, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.scaler)
        return false;
    std::uint8_t* planes[4] = {target.memory, nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(target.pitch), 0, 0, 0};
    sws_scale(m.scaler, m.frame->data, m.frame->linesize, 0, m.frame->height, planes, pitches);
    if (dst == AV_PIX_FMT_BGRA && f.alphaMask == 0) {
        // The alpha byte of an X888 pixel is unused; keep it zero.
        for (int y = 0; y < target.height; ++y) {
            std::uint8_t* row = target.Row(y);
            for (int x = 0; x < target.width; ++x)
                row[x * 4 + 3] = 0;
        }
    }
    return true;
}

// The first call with a volume above 0 makes the voice and the resampler; later calls only change
// the volume. Volume 0 stops further queuing but keeps the voice for the next call.
void MovieDecoder::EnableSound(float volume) {
    Impl& m = *impl_;
    m.volume = std::clamp(volume, 0.0f, 1.0f);
    // Cleared first so that every early return below leaves the sound off.
    m.soundOn = false;
    if (m.output && m.voice >= 0)
        m.output->SetVoiceVolume(m.voice, static_cast<int>(std::lround(m.volume * IAudioOutput::kMaxVolume)));
    if (m.volume <= 0.0f || !m.audio)
        return;
    if (m.voice < 0) {
        // Without an open output the movie is silent.
        IAudioOutput* output = g_movieSoundOutput;
        if (!output || !output->IsOpen())
            return;
        const int voice = output->CreateStreamVoice();
        if (voice < 0)
            return;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // The target format has to match the channels and rate that PlayAudioPacket writes into
        // `pcm`.
        if (swr_alloc_set_opts2(&m.resampler, &stereo, AV_SAMPLE_FMT_S16, 44100, &m.audio->ch_layout,
                                m.audio->sample_fmt, m.audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(m.resampler) < 0) {
            swr_free(&m.resampler);
            output->DeleteVoice(voice);
            return;
        }
        m.output = output;
        m.voice = voice;
        // The whole-number half of a 0 to 127 range is 63, so adding one gives 64, a hair right of
        // the centre.
        output->SetVoicePan(voice, IAudioOutput::kMaxPan / 2 + 1);
        output->SetVoiceVolume(voice, static_cast<int>(std::lround(m.volume * IAudioOutput::kMaxVolume)));
    }
    m.soundOn = m.resampler != nullptr;
}

bool MovieDecoder::HasSound() const {
    return impl_->audio != nullptr;
}

} // namespace platform
