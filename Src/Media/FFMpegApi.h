// FFMpegApi - the process-wide table of the FFmpeg entry points this library calls.
//
// Private to the FFmpeg wrappers: the only header that pulls in FFmpeg's own headers, and only
// the .cpp files of the media library and of the export library's encoder include it. Every entry is null until its library is bound by
// LoadFFMpeg; callers check LoadFFMpeg's answer before the first call. The table is written
// once at load (main thread, before workers) and only read afterwards.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kov {

// The entry points per library, in binding order. A new call site adds its name here.
#define KOV_FF_AVUTIL(X)                                                                      \
    X(avutil_version) X(av_strerror) X(av_malloc) X(av_free) X(av_dict_get)                   \
    X(av_hwdevice_find_type_by_name) X(av_hwdevice_ctx_create) X(av_buffer_unref)             \
    X(av_rescale_q) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)                      \
    X(av_image_get_buffer_size) X(av_image_fill_arrays) X(av_log_set_level)                   \
    X(av_pix_fmt_desc_get) X(av_channel_layout_copy) X(av_channel_layout_check)               \
    X(av_channel_layout_default) X(av_channel_layout_compare) X(av_channel_layout_uninit)     \
    X(av_channel_layout_from_mask) X(av_get_bytes_per_sample) X(av_sample_fmt_is_planar)      \
    X(av_samples_get_buffer_size) X(av_frame_ref) X(av_frame_move_ref) X(av_frame_get_side_data)  \
    X(av_display_rotation_get) X(av_reduce) X(av_buffer_ref) X(av_hwframe_transfer_data) X(av_strdup) \
    /* encoding */                                                                            \
    X(av_opt_set) X(av_opt_get) X(av_display_rotation_set) X(av_frame_get_buffer)             \
    X(av_frame_make_writable) X(av_realloc) X(av_compare_ts) X(av_samples_set_silence)
#define KOV_FF_SWSCALE(X) X(swscale_version) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)
#define KOV_FF_SWRESAMPLE(X)                                                                  \
    X(swresample_version) X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_convert)       \
    X(swr_get_out_samples)
#define KOV_FF_AVCODEC(X)                                                                     \
    X(avcodec_version) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)                \
    X(av_new_packet) X(avcodec_send_packet) X(avcodec_receive_frame)                          \
    X(avcodec_flush_buffers) X(avcodec_find_decoder) X(avcodec_alloc_context3)                \
    X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2)                 \
    X(avcodec_find_decoder_by_name)                                                           \
    /* encoding */                                                                            \
    X(avcodec_find_encoder_by_name) X(avcodec_parameters_from_context) X(avcodec_send_frame)  \
    X(avcodec_receive_packet) X(av_packet_rescale_ts)
#define KOV_FF_AVFORMAT(X)                                                                    \
    X(avformat_version) X(avformat_alloc_context) X(avformat_free_context)                   \
    X(avio_alloc_context) X(avio_context_free) X(avformat_open_input)                         \
    X(avformat_find_stream_info) X(avformat_close_input) X(av_read_frame) X(av_seek_frame)    \
    X(avio_feof) X(av_stream_get_side_data)                                                   \
    /* encoding */                                                                            \
    X(av_guess_format) X(avformat_alloc_output_context2) X(avformat_new_stream)               \
    X(avformat_write_header) X(av_write_trailer) X(av_interleaved_write_frame)                \
    X(av_stream_new_side_data) X(avio_flush)
#define KOV_FF_AVFILTER(X)                                                                    \
    X(avfilter_version) X(avfilter_get_by_name) X(avfilter_graph_alloc)                       \
    X(avfilter_graph_free) X(avfilter_graph_create_filter) X(avfilter_inout_alloc)            \
    X(avfilter_inout_free) X(avfilter_graph_parse_ptr) X(avfilter_graph_config)               \
    X(av_buffersrc_add_frame) X(av_buffersink_get_frame)

struct TFFApi {
#define KOV_FF_DECLARE(name) decltype(&::name) name = nullptr;
    KOV_FF_AVUTIL(KOV_FF_DECLARE)
    KOV_FF_SWSCALE(KOV_FF_DECLARE)
    KOV_FF_SWRESAMPLE(KOV_FF_DECLARE)
    KOV_FF_AVCODEC(KOV_FF_DECLARE)
    KOV_FF_AVFORMAT(KOV_FF_DECLARE)
    KOV_FF_AVFILTER(KOV_FF_DECLARE)
#undef KOV_FF_DECLARE
};

extern TFFApi FF;

// get_format callback for codec contexts that decode on the hardware device.
AVPixelFormat GetHWFormat(AVCodecContext* context, const AVPixelFormat* formats);
// The hardware decoding device made at load; null when there is none. Borrowed: decoders take
// their own reference (av_buffer_ref).
AVBufferRef* FFHWDeviceContext();

}  // namespace kov
