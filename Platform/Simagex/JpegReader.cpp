#include "JpegReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>

#include <jerror.h>
#include <jpeglib.h>

namespace simagex {

namespace {

// What one decompressor has met. libjpeg ends a failed call through
// error_exit, which must not return: it jumps back to the caller's setjmp.
struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    bool damaged = false;
    JpegEnd givenUp = JpegEnd::failed;  // why the last jump was taken
};

Errors& errorsOf(j_common_ptr info)
{
    return *reinterpret_cast<Errors*>(info->err);
}

[[noreturn]] void jumpOut(j_common_ptr info)
{
    // More memory than it may use (past which it would want a file to keep
    // the rest in): a picture too large for its grant.
    const int code = info->err->msg_code;
    if ((code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) && errorsOf(info).givenUp == JpegEnd::failed) {
        errorsOf(info).givenUp = JpegEnd::tooLarge;
    }
    std::longjmp(errorsOf(info).jump, 1);
}

// Warnings are how libjpeg says that data ran out or was corrupt: it fills
// what is missing with grey and goes on. Those are kept; nothing is printed.
void noteWarning(j_common_ptr info, int level)
{
    if (level >= 0) {
        return;  // trace messages
    }
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
        errorsOf(info).damaged = true;
        break;
    default:
        break;  // extraneous bytes between segments and the like: the picture is whole
    }
}

void printNothing(j_common_ptr) {}

// Reads the file from its start through a buffer of its own; at the end of
// the file it gives libjpeg an end marker and a warning, as libjpeg's own
// file source does, so a file cut short counts as damaged.
struct Source {
    jpeg_source_mgr manager{};
    int fd = -1;
    uint64_t offset = 0;
    const std::function<bool()>* stop = nullptr;
    // A header is read a page at a time (large segments are passed over
    // without reading), a decode in larger pieces.
    size_t chunk = 4096;
    unsigned char buffer[64 * 1024];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    Source& source = *reinterpret_cast<Source*>(info->src);
    if (source.stop && *source.stop && (*source.stop)()) {
        errorsOf(j_common_ptr(info)).givenUp = JpegEnd::stopped;
        jumpOut(j_common_ptr(info));
    }
    ssize_t got = -1;
    do {
        got = ::pread(source.fd, source.buffer, std::min(source.chunk, sizeof source.buffer), off_t(source.offset));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        static const unsigned char end[2] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        source.manager.next_input_byte = end;
        source.manager.bytes_in_buffer = 2;
        return TRUE;
    }
    source.offset += uint64_t(got);
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    Source& source = *reinterpret_cast<Source*>(info->src);
    while (count > 0) {
        if (size_t(count) <= source.manager.bytes_in_buffer) {
            source.manager.next_input_byte += count;
            source.manager.bytes_in_buffer -= size_t(count);
            return;
        }
        count -= long(source.manager.bytes_in_buffer);
        source.manager.bytes_in_buffer = 0;
        // Past the buffer: move the offset, not the data.
        source.offset += uint64_t(count);
        count = 0;
        fillInput(info);
    }
}

void termSource(j_decompress_ptr) {}

void useSource(jpeg_decompress_struct& info, Source& source, int fd)
{
    source.fd = fd;
    source.manager.init_source = initSource;
    source.manager.fill_input_buffer = fillInput;
    source.manager.skip_input_data = skipInput;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = termSource;
    info.src = &source.manager;
}

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Called by libjpeg between rows and between scans: the place where a decode
// that asks for endless work is given up, and where a stop is seen.
struct Progress {
    jpeg_progress_mgr manager{};
    const JpegLimits* limits = nullptr;
    double startCpu = 0;
    int calls = 0;
};

void watchProgress(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    Progress& progress = *reinterpret_cast<Progress*>(common->progress);
    const JpegLimits& limits = *progress.limits;
    Errors& errors = errorsOf(common);
    if (info->input_scan_number > limits.maxScans) {
        errors.givenUp = JpegEnd::tooManyScans;
        jumpOut(common);
    }
    if (limits.stop && limits.stop()) {
        errors.givenUp = JpegEnd::stopped;
        jumpOut(common);
    }
    // The clock costs a system call: looked at every few rows.
    if (++progress.calls % 16 == 0 && threadCpuSeconds() - progress.startCpu > limits.cpuSeconds) {
        errors.givenUp = JpegEnd::tooLong;
        jumpOut(common);
    }
}

uint16_t exifU16(const unsigned char* b, bool little)
{
    return little ? uint16_t(b[0] | b[1] << 8) : uint16_t(b[0] << 8 | b[1]);
}

uint32_t exifU32(const unsigned char* b, bool little)
{
    return little ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                  : uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// The orientation tag of an EXIF segment's first directory (`data` after
// "Exif\0\0"); 1 when there is none or it is out of range.
int exifOrientation(const unsigned char* tiff, size_t length)
{
    if (length < 8) {
        return 1;  // none kept
    }
    const bool little = tiff[0] == 'I';
    if ((tiff[0] != 'I' && tiff[0] != 'M') || tiff[1] != tiff[0]) {
        return 1;
    }
    const uint32_t ifd = exifU32(tiff + 4, little);
    if (ifd > length || length - ifd < 2) {
        return 1;
    }
    const unsigned count = exifU16(tiff + ifd, little);
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        if (at + 12 > length) {
            return 1;
        }
        if (exifU16(tiff + at, little) == 0x0112 && exifU16(tiff + at + 2, little) == 3) {
            const int value = exifU16(tiff + at + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The APP1 segments met before the frame. libjpeg's own saving of segments
// walks the whole list of those saved for each new one: a file of millions
// of empty segments took minutes before the first row, where no progress
// call looks at the clock. Here each is looked at once: the first EXIF one
// is kept, the others passed over, and the clock and the stop are looked at
// as they go.
struct App1Reader {
    Progress* progress = nullptr;
    // The first EXIF segment's data after "Exif\0\0", one too short to hold
    // a directory's start passed over.
    std::vector<unsigned char> exif;
    unsigned segments = 0;
};

int nextByte(j_decompress_ptr info)
{
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0) {
        source.fill_input_buffer(info);  // never suspends: at the end it gives an end marker
    }
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

boolean readApp1(j_decompress_ptr info)
{
    App1Reader& reader = *static_cast<App1Reader*>(info->client_data);
    const int high = nextByte(info);
    long length = long(high << 8 | nextByte(info)) - 2;
    static constexpr unsigned char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (reader.exif.empty() && length >= long(sizeof kExif) + 8) {
        unsigned char head[sizeof kExif];
        for (unsigned char& byte : head) {
            byte = static_cast<unsigned char>(nextByte(info));
        }
        length -= long(sizeof kExif);
        if (std::memcmp(head, kExif, sizeof kExif) == 0) {
            reader.exif.resize(size_t(length));
            for (unsigned char& byte : reader.exif) {
                byte = static_cast<unsigned char>(nextByte(info));
            }
            length = 0;
        }
    }
    if (length > 0) {
        info->src->skip_input_data(info, length);
    }
    if (++reader.segments % 1024 == 0 && reader.progress) {
        reader.progress->manager.progress_monitor(j_common_ptr(info));
    }
    return TRUE;
}

}  // namespace

std::optional<JpegFrame> readJpegFrame(int fd)
{
    jpeg_decompress_struct info{};
    Errors errors;
    Source source;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    errors.manager.emit_message = noteWarning;
    errors.manager.output_message = printNothing;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    useSource(info, source, fd);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    JpegFrame frame;
    frame.width = info.image_width;
    frame.height = info.image_height;
    frame.components = info.num_components;
    frame.precision = info.data_precision;
    frame.progressive = info.progressive_mode != 0;
    frame.wholeCoefficients = frame.progressive || info.comps_in_scan < info.num_components;
    if (frame.wholeCoefficients) {
        // As libjpeg sizes them: each component's blocks, rounded up to
        // whole sampling units, 64 coefficients of two bytes each.
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const auto roundUp = [](uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; };
            frame.coefficientBytes += roundUp(component.width_in_blocks, uint64_t(std::max(1, component.h_samp_factor)))
                * roundUp(component.height_in_blocks, uint64_t(std::max(1, component.v_samp_factor))) * 64
                * sizeof(JCOEF);
        }
    }
    jpeg_destroy_decompress(&info);
    return frame;
}

JpegEnd decodeJpegBgr(int fd, int reduction, const JpegLimits& limits,
                      const std::function<unsigned char*(uint32_t width, uint32_t height, size_t& step)>& target,
                      int* orientation)
{
    jpeg_decompress_struct info{};
    Errors errors;
    Source source;
    Progress progress;
    // Made before the jump back from libjpeg's errors, over which nothing
    // may be destroyed.
    App1Reader app1;
    std::vector<unsigned char> cmykRow;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    errors.manager.emit_message = noteWarning;
    errors.manager.output_message = printNothing;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return errors.givenUp;
    }
    jpeg_create_decompress(&info);
    if (limits.maxMemory > 0) {
        info.mem->max_memory_to_use = long(std::min<uint64_t>(limits.maxMemory, uint64_t(LONG_MAX)));
    }
    source.stop = &limits.stop;
    source.chunk = sizeof source.buffer;
    useSource(info, source, fd);
    progress.manager.progress_monitor = watchProgress;
    progress.limits = &limits;
    progress.startCpu = threadCpuSeconds();
    info.progress = &progress.manager;
    app1.progress = &progress;
    info.client_data = &app1;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, readApp1);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return JpegEnd::failed;
    }
    if (orientation) {
        *orientation = exifOrientation(app1.exif.data(), app1.exif.size());
    }
    info.scale_num = 1;
    info.scale_denom = unsigned(std::clamp(reduction, 1, 8));
    const bool cmyk = info.num_components == 4;
    if (cmyk) {
        info.out_color_space = JCS_CMYK;
        info.out_color_components = 4;
    } else {
        info.out_color_space = JCS_EXT_BGR;
        info.out_color_components = 3;
    }
    jpeg_calc_output_dimensions(&info);
    size_t step = 0;
    unsigned char* first = target(info.output_width, info.output_height, step);
    if (!first || step < size_t(info.output_width) * 3) {
        jpeg_destroy_decompress(&info);
        return first ? JpegEnd::failed : JpegEnd::tooLarge;
    }
    if (cmyk) {
        cmykRow.resize(size_t(info.output_width) * 4);
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        unsigned char* row = first + size_t(info.output_scanline) * step;
        JSAMPROW rows[1] = {cmyk ? cmykRow.data() : row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            break;
        }
        if (cmyk) {
            // As OpenCV turns a CMYK JPEG into colour, ink by ink.
            for (uint32_t x = 0; x < info.output_width; ++x) {
                const unsigned char* in = cmykRow.data() + size_t(x) * 4;
                const int k = in[3];
                row[x * 3 + 2] = static_cast<unsigned char>(k - ((255 - in[0]) * k >> 8));
                row[x * 3 + 1] = static_cast<unsigned char>(k - ((255 - in[1]) * k >> 8));
                row[x * 3 + 0] = static_cast<unsigned char>(k - ((255 - in[2]) * k >> 8));
            }
        }
    }
    const bool allRows = info.output_scanline >= info.output_height;
    if (allRows) {
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return errors.damaged || !allRows ? JpegEnd::damaged : JpegEnd::whole;
}

}  // namespace simagex
