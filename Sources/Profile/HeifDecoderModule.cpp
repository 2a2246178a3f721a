// The libheif side of AvatarPhotoDecoder, built as a module of its own
// (cratewise_heif) so that libheif and its codec libraries are loaded only when a
// HEIC picture is first opened.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include <libheif/heif.h>

namespace {

// libheif's own ceiling, checked while parsing: the square of this side.
constexpr uint32_t kMaxImageSide = 10'000;
// Tiles of a grid picture, each decoded in full: a 100-megapixel photo in
// tiles of 256 by 256 pixels has some 1,500; a grid may name one tile 65,536 times.
constexpr int kMaxTiles = 2048;

using Deliver = void (*)(void *context, const uint8_t *pixels, int width, int height, int stride, int hasAlpha);
using Stopped = int (*)(void *context);

// The file as libheif reads it: each tile's data is read just before that tile
// is decoded, so once the caller stops the decode, or a grid has more tiles
// than a picture needs, the decode ends at its next read.
struct Input {
    const uint8_t *bytes = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    void *context = nullptr;
    Stopped stopped = nullptr;
    std::atomic<bool> refused = false;

    bool goesOn() { return !refused && !stopped(context); }
};

const heif_reader kReader = {
    1,
    [](void *input) { return static_cast<Input *>(input)->position; },
    [](void *data, size_t size, void *userdata) {
        auto *input = static_cast<Input *>(userdata);
        if (!input->goesOn() || input->position < 0 || int64_t(size) > input->size - input->position)
            return 1;
        std::memcpy(data, input->bytes + input->position, size);
        input->position += int64_t(size);
        return 0;
    },
    [](int64_t position, void *userdata) {
        auto *input = static_cast<Input *>(userdata);
        if (position < 0 || position > input->size)
            return 1;
        input->position = position;
        return 0;
    },
    [](int64_t size, void *userdata) {
        return size > static_cast<Input *>(userdata)->size ? heif_reader_grow_status_size_beyond_eof
                                                           : heif_reader_grow_status_size_reached;
    },
};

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

bool decode(const uint8_t *bytes, size_t size, long long maxPixels, void *context, Deliver deliver, Stopped stopped)
{
    initialiseHeif();
    std::unique_ptr<heif_context, HeifContextDeleter> heif(heif_context_alloc());
    if (!heif)
        return false;
    heif_context_set_maximum_image_size_limit(heif.get(), int(kMaxImageSide));
    Input input;
    input.bytes = bytes;
    input.size = int64_t(size);
    input.context = context;
    input.stopped = stopped;
    if (heif_context_read_from_reader(heif.get(), &kReader, &input, nullptr).code != heif_error_Ok)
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
    if (!options)
        return false;
    // Told before the first tile is decoded.
    options->start_progress = [](heif_progress_step step, int maxProgress, void *userdata) {
        if (step == heif_progress_step_total && maxProgress > kMaxTiles)
            static_cast<Input *>(userdata)->refused = true;
    };
    options->progress_user_data = &input;
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            .code
        != heif_error_Ok) {
        return false;
    }
    std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    if (!input.goesOn())
        return false;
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
// during that call; 1 when it did. Once `stopped` answers non-zero, the decode
// ends at its next read and delivers nothing.
extern "C" __attribute__((visibility("default"))) int cratewise_heif_decode(const uint8_t *bytes, size_t size,
                                                                            long long maxPixels, void *context,
                                                                            Deliver deliver, Stopped stopped)
{
    return bytes && size > 0 && deliver && stopped && decode(bytes, size, maxPixels, context, deliver, stopped) ? 1 : 0;
}
