// The libheif side of AvatarPhotoDecoder, built as a module of its own
// (cratewise_heif) so that libheif and its codec libraries are loaded only when a
// HEIC picture is first opened.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <libheif/heif.h>

namespace {

// libheif's own ceiling, checked while parsing: the square of this side.
constexpr uint32_t kMaxImageSide = 10'000;

using Deliver = void (*)(void *context, const uint8_t *pixels, int width, int height, int stride, int hasAlpha);

struct HeifContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleDeleter {
    void operator()(const heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter {
    void operator()(const heif_image *image) const { heif_image_release(image); }
};
struct HeifOptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// The decoder plugins are registered once per process and kept to its end.
void initialiseHeif()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

bool decode(const uint8_t *bytes, size_t size, long long maxPixels, void *context, Deliver deliver)
{
    initialiseHeif();
    std::unique_ptr<heif_context, HeifContextDeleter> heif(heif_context_alloc());
    if (!heif)
        return false;
    heif_context_set_maximum_image_size_limit(heif.get(), int(kMaxImageSide));
    if (heif_context_read_from_memory_without_copy(heif.get(), bytes, size, nullptr).code != heif_error_Ok)
        return false;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(heif.get(), &rawHandle).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    const long long width = heif_image_handle_get_width(handle.get());
    const long long height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 || width * height > maxPixels)
        return false;

    // The default options apply the file's rotation and mirroring.
    std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            .code
        != heif_error_Ok) {
        return false;
    }
    std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || decodedWidth <= 0 || decodedHeight <= 0)
        return false;
    deliver(context, pixels, decodedWidth, decodedHeight, stride,
            heif_image_handle_has_alpha_channel(handle.get()) ? 1 : 0);
    return true;
}

} // namespace

// 1 when `bytes` start a HEIF file libheif can decode.
extern "C" __attribute__((visibility("default"))) int cratewise_heif_supported(const uint8_t *bytes, int size)
{
    return bytes && size > 0 && heif_check_filetype(bytes, size) == heif_filetype_yes_supported ? 1 : 0;
}

// Decodes the primary image as RGBA and hands its pixels to `deliver`, valid only
// during that call; 1 when it did.
extern "C" __attribute__((visibility("default"))) int
cratewise_heif_decode(const uint8_t *bytes, size_t size, long long maxPixels, void *context, Deliver deliver)
{
    return bytes && size > 0 && deliver && decode(bytes, size, maxPixels, context, deliver) ? 1 : 0;
}
