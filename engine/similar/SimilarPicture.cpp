/*
 * Wraps a decoded bitmap, holding its width, height, 1 or 4 channels and packed bytes, for the
 * similar-image scan. load decodes a file at full size through PictureDecoder, and grayData
 * reduces RGBA to one weighted channel. resize averages the bitmap down through AreaAverager, and
 * getTypeData encodes it back to JPEG or PNG bytes in memory. The encoders follow the decoder's
 * pattern: a core owns the library struct and the setjmp, and a writer does the work and leaves by
 * returning or jumping back. An empty bitmap makes every accessor return null or nullopt.
 */
#include "engine/similar/SimilarPicture.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "engine/similar/AreaAverager.h"

namespace kelvra {

namespace {

// ---- encoders: the frames that call setjmp hold only plain data -----------------------------------

struct JpegEncodeError {
    // pub comes first so that cinfo->err can be cast back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// This never returns. It jumps to encodeJpegCore, which destroys the compressor.
void jpegEncodeExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegEncodeError*>(cinfo->err)->jump, 1);
}
void jpegEncodeSilent(j_common_ptr) {}

struct EncodeJob {
    const SimilarPicture::Bitmap* bitmap;
    // The buffer can be set even when encoding fails, so the caller frees it on every path.
    unsigned char* output;  // malloc'ed by the encoder, freed by the caller
    unsigned long size;
};

void writeJpeg(jpeg_compress_struct* cinfo, EncodeJob* job) {
    const SimilarPicture::Bitmap& bitmap = *job->bitmap;
    // The buffer and its size are filled in as the compressor writes.
    jpeg_mem_dest(cinfo, &job->output, &job->size);
    cinfo->image_width = static_cast<JDIMENSION>(bitmap.width);
    cinfo->image_height = static_cast<JDIMENSION>(bitmap.height);
    // A one-channel bitmap is written as grayscale and anything else as four-byte RGBA. JPEG keeps
    // no alpha, so the fourth byte is not stored.
    cinfo->input_components = bitmap.channels == 1 ? 1 : 4;
    cinfo->in_color_space = bitmap.channels == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_set_defaults(cinfo);
    // TRUE limits the quantisation values to the baseline range of 1 to 255.
    jpeg_set_quality(cinfo, 90, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(bitmap.width) * bitmap.channels;
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg takes non-const rows, and the bitmap is only read from here.
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.bytes.data() + cinfo->next_scanline * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
}

bool encodeJpegCore(EncodeJob* job) {
    jpeg_compress_struct cinfo;
    JpegEncodeError error;
    // Zeroing leaves mem null, so a jump out of jpeg_create_compress makes the destroy call
    // harmless.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jpegEncodeExit;
    error.pub.output_message = jpegEncodeSilent;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    writeJpeg(&cinfo, job);
    jpeg_destroy_compress(&cinfo);
    return true;
}

void pngEncodeError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngEncodeWarning(png_structp, png_const_charp) {}

// realloc on a null output acts as malloc. If it fails, the old block stays in job->output for the
// caller to free, and png_error jumps out.
void pngAppend(png_structp png, png_bytep data, png_size_t length) {
    auto* job = static_cast<EncodeJob*>(png_get_io_ptr(png));
    auto* grown = static_cast<unsigned char*>(std::realloc(job->output, job->size + length));
    if (!grown) png_error(png, "out of memory");
    std::memcpy(grown + job->size, data, length);
    job->output = grown;
    job->size += length;
}

// Nothing is buffered here, so flushing has nothing to do.
void pngFlush(png_structp) {}

void writePng(png_structp png, png_infop info, EncodeJob* job) {
    const SimilarPicture::Bitmap& bitmap = *job->bitmap;
    png_set_write_fn(png, job, pngAppend, pngFlush);
    // The image is written as 8-bit gray for one channel and 8-bit RGBA otherwise, without
    // interlacing.
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height),
                 8, bitmap.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(bitmap.width) * bitmap.channels;
    for (int y = 0; y < bitmap.height; ++y)
        png_write_row(png, const_cast<png_bytep>(bitmap.bytes.data() + y * stride));
    png_write_end(png, nullptr);
}

bool encodePngCore(EncodeJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, pngEncodeError, pngEncodeWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // This is set after both structs exist. Any partial output stays in the job for getTypeData to
    // free.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    writePng(png, info, job);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

SimilarPicturePtr SimilarPicture::load(const platform::foundation::URL& url, const PictureLimits& limits) {
    // Minimums of 1 << 30 make the JPEG scale loop end at full size, so every picture loads
    // unscaled.
    PictureDecoder::Image image = PictureDecoder::decodeImage(url.path(), 1 << 30, 1 << 30, limits);
    if (image.empty()) return nullptr;
    Bitmap bitmap{image.width, image.height, 4, std::move(image.rgba)};
    // The point size is set to the pixel size.
    return std::make_shared<SimilarPicture>(image.width, image.height, std::move(bitmap));
}

SimilarPicture::SimilarPicture(double width, double height, Bitmap bitmap)
    : width_(width), height_(height), bitmap_(std::move(bitmap)) {}

std::optional<SimilarPicture::Bitmap> SimilarPicture::CGImage() const {
    if (bitmap_.bytes.empty()) return std::nullopt;
    return bitmap_;
}

// A one-channel bitmap is copied as it is. Otherwise each pixel becomes 0.3R + 0.59G + 0.11B times
// alpha/255, so transparent pixels turn black. For example, (200,100,50,255) gives 124.5, which
// rounds to 125. With alpha 128 the result is 62.
SimilarPicturePtr SimilarPicture::grayData() const {
    if (bitmap_.bytes.empty()) return nullptr;
    if (bitmap_.channels == 1) return std::make_shared<SimilarPicture>(width_, height_, bitmap_);
    Bitmap gray{bitmap_.width, bitmap_.height, 1, {}};
    gray.bytes.reserve(static_cast<std::size_t>(bitmap_.width) * bitmap_.height);
    // The bound i + 3 stops before a trailing partial pixel.
    for (std::size_t i = 0; i + 3 < bitmap_.bytes.size(); i += 4) {
        const double alpha = bitmap_.bytes[i + 3] / 255.0;
        const double luminance =
            (bitmap_.bytes[i] * 0.3 + bitmap_.bytes[i + 1] * 0.59 + bitmap_.bytes[i + 2] * 0.11) * alpha;
        gray.bytes.push_back(static_cast<std::uint8_t>(std::lround(std::min(luminance, 255.0))));
    }
    return std::make_shared<SimilarPicture>(width_, height_, std::move(gray));
}

// Only JPEG and PNG are encoded, and any other type gives nullopt.
std::optional<std::vector<std::uint8_t>> SimilarPicture::getTypeData(BitmapFileType type) const {
    if (bitmap_.bytes.empty() || (type != BitmapFileType::JPEG && type != BitmapFileType::PNG))
        return std::nullopt;
    EncodeJob job{&bitmap_, nullptr, 0};
    const bool encoded = type == BitmapFileType::JPEG ? encodeJpegCore(&job) : encodePngCore(&job);
    std::optional<std::vector<std::uint8_t>> data;
    // A success that produced no buffer also gives nullopt. The C buffer is freed after its bytes
    // are copied.
    if (encoded && job.output) data.emplace(job.output, job.output + job.size);
    std::free(job.output);
    return data;
}

// The type is ignored. The raw bytes come back in the bitmap's own layout of 1 or 4 bytes per
// pixel.
std::optional<std::vector<std::uint8_t>> SimilarPicture::getArray(BitmapFileType) const {
    if (bitmap_.bytes.empty()) return std::nullopt;
    return bitmap_.bytes;
}

// The requested size is in points and is multiplied by kBackingScale and rounded to get pixels.
// Each side must be 1 to 65535 pixels. The result records the requested point size.
SimilarPicturePtr SimilarPicture::resize(double width, double height) const {
    const long pixelWidth = std::lround(width * kBackingScale),
               pixelHeight = std::lround(height * kBackingScale);
    if (bitmap_.bytes.empty() || pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > 65535 ||
        pixelHeight > 65535)
        return nullptr;
    AreaAverager averager(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
    // A source size the averager refuses gives nullptr.
    if (!averager.begin(bitmap_.width, bitmap_.height)) return nullptr;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap_.width) * 4);
    for (int y = 0; y < bitmap_.height; ++y) {
        const std::uint8_t* source =
            bitmap_.bytes.data() + static_cast<std::size_t>(y) * bitmap_.width * bitmap_.channels;
        for (int x = 0; x < bitmap_.width; ++x) {
            if (bitmap_.channels == 1) {
                // Gray rows are widened to opaque RGBA because the averager takes only four-byte
                // rows.
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = source[x];
                row[4 * x + 3] = 255;
            } else {
                std::memcpy(&row[4 * x], source + 4 * x, 4);
            }
        }
        // Each source row is given as one run starting at column 0 with step 1.
        averager.add(y, 0, 1, bitmap_.width, row.data());
    }
    // The canvas holds premultiplied colour; the bitmap keeps it straight.
    std::vector<std::uint8_t> cells = averager.cells();
    // Each colour channel becomes c·255/alpha, clamped at 255, and zero alpha gives black. For
    // example, (64,0,0,128) gives 127.5, which rounds to 128.
    for (std::size_t i = 0; i + 3 < cells.size(); i += 4) {
        const int alpha = cells[i + 3];
        for (int c = 0; c < 3; ++c)
            cells[i + c] =
                alpha == 0
                    ? 0
                    : static_cast<std::uint8_t>(std::min(255L, std::lround(cells[i + c] * 255.0 / alpha)));
    }
    Bitmap bitmap{static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), 4, std::move(cells)};
    return std::make_shared<SimilarPicture>(width, height, std::move(bitmap));
}

}  // namespace kelvra
