/*
 * Decodes JPEG and PNG files through libjpeg and libpng and streams rows to a caller's Sink
 * instead of building an image itself. decode opens the file with openRegularFile, sniffs its
 * first eight bytes, rewinds, and passes a job struct to decodeJpegCore or decodePngCore. Each
 * core sets the library's error jump and calls a reader that leaves only by returning or by
 * jumping back to that point. The PictureLimits checks run before the sink's begin, so an
 * oversized header never reaches the sink. decodeImage wraps decode with a sink that fills a
 * zeroed RGBA buffer.
 */
#include "engine/similar/PictureDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's headers expect stdio first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace kelvra {

namespace {

// Opens a regular file for reading without following a final link and without blocking on a FIFO.
FILE* openRegularFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail on a final symlink. O_NONBLOCK lets a FIFO open return
    // instead of waiting for a writer, and it has no effect on reads of a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The check runs on the opened descriptor itself, so it applies to the object that will be
    // read. Directories, devices and FIFOs are closed and refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "rb");
    // When fdopen fails, the descriptor is still owned here and is closed. On success, the FILE
    // owns it and fclose releases both.
    if (!file) ::close(fd);
    return file;
}

// ---- JPEG --------------------------------------------------------------------------------------
// The functions that call setjmp hold only plain data: a longjmp skips destructors.

struct JpegError {
    // pub must come first, because cinfo->err points at pub and jpegErrorExit casts that pointer
    // back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct JpegProgress {
    // pub comes first for the same cast in jpegProgressMonitor.
    jpeg_progress_mgr pub;
    int maxScans;
};

struct JpegJob {
    FILE* file;
    const PictureDecoder::Sink* sink;
    PictureLimits limits;
    int minWidth;
    int minHeight;
};

// This replaces libjpeg's default exit and never returns. It jumps to decodeJpegCore's setjmp,
// which destroys the decompressor and returns false.
void jpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A truncated file is a failure, not a picture padded with gray.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // Warnings have level -1, and only the premature-end warning becomes fatal. Every other
    // message is dropped.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

// This keeps libjpeg from printing anything.
void jpegOutputMessage(j_common_ptr) {}

// Bounds the work a progressive file with endless scans can cause.
void jpegProgressMonitor(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    // input_scan_number counts the scans read so far. Going past maxScans (500 by default) aborts
    // the decode.
    if (dinfo->input_scan_number > progress->maxScans) jpegErrorExit(cinfo);
}

// Each output channel is ink times black over 255 in the convention where 255 means no ink. Data
// without the Adobe marker is flipped to that convention first. For example, inverted C=200,
// M=100, Y=0, K=255 gives RGB (200, 100, 0). Alpha is always 255.
void cmykToRgba(const JSAMPLE* cmyk, JSAMPLE* rgba, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], y = cmyk[4 * x + 2], k = cmyk[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        rgba[4 * x] = static_cast<JSAMPLE>(c * k / 255);
        rgba[4 * x + 1] = static_cast<JSAMPLE>(m * k / 255);
        rgba[4 * x + 2] = static_cast<JSAMPLE>(y * k / 255);
        rgba[4 * x + 3] = 255;
    }
}

// Runs inside decodeJpegCore's setjmp; every failure leaves through the error manager or `false`.
bool readJpeg(jpeg_decompress_struct* cinfoPointer, JpegJob* job) {
    jpeg_decompress_struct& cinfo = *cinfoPointer;
    jpeg_stdio_src(&cinfo, job->file);
    // Any result other than a full image header leaves through the error path.
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    // The product is taken in 64 bits so that two large 32-bit sides cannot wrap. It is checked
    // before jpeg_start_decompress, while no sample buffers exist yet.
    if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > job->limits.maxPixels)
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));

    // YCCK data is also requested as CMYK. Both output choices give four bytes per pixel, matching
    // the width * 4 rows below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // The scale starts at 1/8 and halves until both sides, rounded up, reach the minimums.
    // Reaching 1 means full size, with no further test. For a 4000×3000 file and a 600×600
    // minimum, 1/8 gives 500×375, which is too small, and 1/4 gives 1000×750, which is accepted. A
    // zero or negative minimum keeps 1/8.
    unsigned denom = 8;
    while (denom > 1) {
        const std::uint64_t width = (cinfo.image_width + denom - 1) / denom;
        const std::uint64_t height = (cinfo.image_height + denom - 1) / denom;
        if (width >= static_cast<std::uint64_t>(job->minWidth) &&
            height >= static_cast<std::uint64_t>(job->minHeight))
            break;
        denom /= 2;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    cinfo.dct_method = JDCT_ISLOW;
    // The output dimensions, which reflect the chosen scale, are valid only after this call.
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    // A refusing sink returns false here, and decodeJpegCore still destroys the decompressor.
    if (!job->sink->begin(static_cast<int>(width), static_cast<int>(cinfo.output_height))) return false;
    // Both rows come from the image pool, so jpeg_destroy_decompress frees them after success and
    // after a jump alike.
    JSAMPARRAY scanline =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 4, 1);
    JSAMPARRAY converted =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 4, 1);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row index is read first, because jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, scanline, 1) != 1)
            jpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        const JSAMPLE* row = scanline[0];
        if (cmyk) {
            cmykToRgba(scanline[0], converted[0], width, inverted);
            row = converted[0];
        }
        // Every JPEG row arrives as one run covering the full width with step 1.
        job->sink->pixels(y, 0, 1, static_cast<int>(width), row);
    }
    return true;
}

bool decodeJpegCore(JpegJob* job) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    JpegProgress progress;
    // The zeroed struct leaves mem null, so jpeg_destroy_decompress after a jump out of
    // jpeg_create_decompress does nothing harmful.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jpegErrorExit;
    error.pub.emit_message = jpegEmitMessage;
    error.pub.output_message = jpegOutputMessage;
    progress.pub.progress_monitor = jpegProgressMonitor;
    progress.maxScans = job->limits.maxJpegScans;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // jpeg_create_decompress clears the struct except err and client data, so the memory cap and
    // progress monitor must be set after it.
    jpeg_create_decompress(&cinfo);
    // This caps the memory libjpeg uses for buffered progressive data, 48 MiB by default.
    cinfo.mem->max_memory_to_use = job->limits.maxJpegMemory;
    cinfo.progress = &progress.pub;
    const bool decoded = readJpeg(&cinfo, job);
    jpeg_destroy_decompress(&cinfo);
    return decoded;
}

// ---- PNG ---------------------------------------------------------------------------------------

struct PngJob {
    FILE* file;
    const PictureDecoder::Sink* sink;
    PictureLimits limits;
    // The row is held in the job rather than in a local, so decodePngCore's jump handler can free
    // it after a png_error inside readPng.
    png_bytep row;
};

void pngError(png_structp png, png_const_charp) {
    // This never returns. It jumps to the setjmp in decodePngCore, and the message is ignored.
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Runs inside decodePngCore's setjmp; every failure leaves through png_error.
void readPng(png_structp png, png_infop info, PngJob* job) {
    // libpng then rejects, during png_read_info, a header with either side beyond maxPngSide. It
    // also caps the allocation for a single chunk and the number of ancillary chunks it keeps.
    png_set_user_limits(png, job->limits.maxPngSide, job->limits.maxPngSide);
    png_set_chunk_malloc_max(png, job->limits.maxPngChunkBytes);
    png_set_chunk_cache_max(png, job->limits.maxPngCachedChunks);
    // Texts and profiles play no part in the samples; skipping them also skips their inflation.
    static const png_byte ignored[] = "tEXt\0zTXt\0iTXt\0iCCP\0";
    // Each name in the list is four letters plus its NUL, so the count of 4 covers exactly the
    // four names given.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, 4);
    png_init_io(png, job->file);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // This is the same 64-bit pixel-count check as for JPEG, made before any row buffer exists.
    if (static_cast<std::uint64_t>(width) * height > job->limits.maxPixels) png_error(png, "too large");
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Together these transforms always aim at 8-bit RGBA. Palette becomes RGB, gray below 8 bits
    // is widened, tRNS becomes alpha, 16 bits are scaled to 8, gray becomes RGB, and 0xff alpha is
    // appended when there is none. For example, 2-bit gray without tRNS is widened to 8 bits,
    // turned into RGB, and given a filler.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Interlace handling stays off: each pass arrives as its own sub-image and is placed here, so
    // no whole-image buffer is needed.
    png_read_update_info(png, info);
    // The sink reads count * 4 bytes per run. A row narrower than that aborts instead of being
    // passed on.
    if (png_get_rowbytes(png, info) < static_cast<std::size_t>(width) * 4)
        png_error(png, "unexpected layout");
    // begin gets the full size. A refusal leaves through png_error before the row is allocated.
    if (!job->sink->begin(static_cast<int>(width), static_cast<int>(height))) png_error(png, "refused");
    // png_malloc reports failure through png_error, so a null row never reaches the loop.
    job->row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));

    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        // For a 10×10 interlaced image, pass 0 has 2 columns and 2 rows, starting at 0 with steps
        // of 8, so it covers rows 0 and 8 at columns 0 and 8.
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        // A pass with no columns or no rows holds no pixels, so no rows are read for it.
        if (columns == 0 || rows == 0) continue;
        const int y0 = interlaced ? static_cast<int>(PNG_PASS_START_ROW(pass)) : 0;
        const int yStep = interlaced ? 1 << PNG_PASS_ROW_SHIFT(pass) : 1;
        const int x0 = interlaced ? static_cast<int>(PNG_PASS_START_COL(pass)) : 0;
        const int xStep = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, job->row, nullptr);
            job->sink->pixels(y0 + static_cast<int>(r) * yStep, x0, xStep, static_cast<int>(columns),
                              job->row);
        }
    }
}

bool decodePngCore(PngJob* job) {
    // If creation fails, false is returned before any jump point exists.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // This is set once both structs exist. The handler frees the row only if readPng got as far as
    // allocating it, and decode starts the row as null.
    if (setjmp(png_jmpbuf(png))) {
        if (job->row) png_free(png, job->row);
        job->row = nullptr;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    readPng(png, info, job);
    // On success the row is freed and the structs destroyed here. The file stays open for decode
    // to close.
    png_free(png, job->row);
    job->row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

// A JPEG needs the start-of-image marker followed by the start of another marker (FF D8 FF). A PNG
// needs the eight-byte PNG signature. Fewer bytes than a test needs means None for that format.
PictureDecoder::Format PictureDecoder::sniff(const std::uint8_t* bytes, std::size_t size) {
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return Format::JPEG;
    if (size >= sizeof png && std::memcmp(bytes, png, sizeof png) == 0) return Format::PNG;
    return Format::None;
}

PictureDecoder::Format PictureDecoder::sniffFile(const std::string& path) {
    FILE* file = openRegularFile(path);
    if (!file) return Format::None;
    std::uint8_t head[8] = {};
    // A short file sniffs as far as its bytes allow: a 3-byte file FF D8 FF counts as JPEG.
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return sniff(head, got);
}

bool PictureDecoder::decode(const std::string& path, int minWidth, int minHeight, const Sink& sink,
                            const PictureLimits& limits) {
    FILE* file = openRegularFile(path);
    if (!file) return false;
    std::uint8_t head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    const Format format = sniff(head, got);
    bool decoded = false;
    // The file is rewound because both libraries read the signature themselves. A failed seek
    // leaves `decoded` false.
    if (format != Format::None && std::fseek(file, 0, SEEK_SET) == 0) {
        if (format == Format::JPEG) {
            JpegJob job{file, &sink, limits, minWidth, minHeight};
            decoded = decodeJpegCore(&job);
        } else {
            PngJob job{file, &sink, limits, nullptr};
            decoded = decodePngCore(&job);
        }
    }
    // The cores never close the file, so it is closed here on every path after the open.
    std::fclose(file);
    return decoded;
}

// Pixels are copied into a buffer sized and zeroed by begin, at row y and column x0 + i·step. A
// failed decode returns an empty Image even if some rows had already arrived.
PictureDecoder::Image PictureDecoder::decodeImage(const std::string& path, int minWidth, int minHeight,
                                                  const PictureLimits& limits) {
    Image image;
    Sink sink;
    sink.begin = [&image](int width, int height) {
        image.width = width;
        image.height = height;
        // The size is computed in size_t so that width × height × 4 cannot overflow int. The pixel
        // limit has already been applied by this point.
        image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
        return true;
    };
    sink.pixels = [&image](int y, int x0, int step, int count, const std::uint8_t* rgba) {
        std::uint8_t* row = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
        for (int i = 0; i < count; ++i)
            std::memcpy(row + static_cast<std::size_t>(x0 + i * step) * 4, rgba + 4 * i, 4);
    };
    if (!decode(path, minWidth, minHeight, sink, limits)) return {};
    return image;
}

}  // namespace kelvra
