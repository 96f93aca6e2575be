// HeifApi - the process-wide table of the libheif entry points this library calls.
//
// Private to Src/Media: the only header that pulls in libheif's own header, and only the media
// library's .cpp files include it. Every entry is null until LoadHeif has bound the library;
// callers check LoadHeif's answer before the first call. Written once, under LoadHeif's
// once-flag, and only read afterwards.
#pragma once
#include <libheif/heif.h>

namespace kov {

// The entry points; a new call site adds its name here.
#define KOV_HEIF_ENTRIES(X)                                                                  \
    X(heif_get_version_number_major) X(heif_context_alloc) X(heif_context_free)               \
    X(heif_context_read_from_reader) X(heif_context_set_maximum_image_size_limit)             \
    X(heif_context_get_primary_image_handle) X(heif_image_handle_release)                     \
    X(heif_image_handle_get_ispe_width) X(heif_image_handle_get_ispe_height)                  \
    X(heif_image_handle_has_alpha_channel) X(heif_image_handle_get_color_profile_type)        \
    X(heif_image_handle_is_premultiplied_alpha)                                               \
    X(heif_image_handle_get_raw_color_profile_size) X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_nclx_color_profile) X(heif_image_get_nclx_color_profile)          \
    X(heif_nclx_color_profile_free) X(heif_decoding_options_alloc)                            \
    X(heif_decoding_options_free) X(heif_decode_image) X(heif_image_release)                  \
    X(heif_image_get_colorspace) X(heif_image_get_chroma_format) X(heif_image_get_width)      \
    X(heif_image_get_height) X(heif_image_get_bits_per_pixel_range)                           \
    X(heif_image_get_plane_readonly) X(heif_image_has_channel)

struct THeifApi {
#define KOV_HEIF_DECLARE(name) decltype(&::name) name = nullptr;
    KOV_HEIF_ENTRIES(KOV_HEIF_DECLARE)
#undef KOV_HEIF_DECLARE
};

extern THeifApi HEIF;

}  // namespace kov
