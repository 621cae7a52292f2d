// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/jpegnv12.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// JFIF stores full-range YCbCr; the recorder is told BT.601 video range.
struct RangeTables
{
    std::array<uchar, 256> luma;
    std::array<uchar, 256> chroma;

    RangeTables()
    {
        for (int i = 0; i < 256; ++i) {
            luma[i] = uchar(std::lround(16 + i * 219.0 / 255));
            chroma[i] = uchar(std::lround(128 + (i - 128) * 224.0 / 255));
        }
    }
};

const RangeTables &rangeTables()
{
    static const RangeTables tables;
    return tables;
}

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

// libjpeg's own handler ends the process; a broken frame only ends its decode.
[[noreturn]] void leaveDecode(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->escape, 1);
}

// Warnings about damaged data go nowhere: the frame is decoded as far as it goes, as Qt does.
void ignoreMessage(j_common_ptr, int) { }

bool isCameraSampling(const jpeg_decompress_struct &info)
{
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr)
        return false;
    const jpeg_component_info *c = info.comp_info;
    return c[0].h_samp_factor == 2 && (c[0].v_samp_factor == 1 || c[0].v_samp_factor == 2)
        && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1
        && c[2].v_samp_factor == 1;
}

// Rows libjpeg writes one band of a component into: whole blocks wide, so wider than the picture.
struct Band
{
    std::vector<uchar> samples;
    std::vector<JSAMPROW> rows;

    void resize(int width, int height)
    {
        samples.assign(size_t(width) * size_t(height), 0);
        rows.resize(size_t(height));
        for (int i = 0; i < height; ++i)
            rows[size_t(i)] = samples.data() + size_t(i) * size_t(width);
    }
};

} // namespace

bool decodeJpegToNv12(const uchar *jpeg, qsizetype length, QSize size, const Nv12Planes &out)
{
    const RangeTables &range = rangeTables();
    // Everything with a destructor lives outside the stretch that may longjmp out.
    Band bands[3];
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leaveDecode;
    errors.base.emit_message = ignoreMessage;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !isCameraSampling(info)
        || int(info.image_width) != size.width() || int(info.image_height) != size.height()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.raw_data_out = TRUE;
    jpeg_start_decompress(&info);

    const int width = size.width();
    const int height = size.height();
    const int chromaWidth = (width + 1) / 2;
    const int lumaRows = info.max_v_samp_factor * DCTSIZE; // per call: one row of blocks
    const bool chromaPerLumaRow = info.comp_info[0].v_samp_factor == 1; // 4:2:2
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        bands[c].resize(int(component.width_in_blocks) * DCTSIZE,
                        component.v_samp_factor * DCTSIZE);
    }
    JSAMPARRAY planes[3] = {bands[0].rows.data(), bands[1].rows.data(), bands[2].rows.data()};

    for (int top = 0; top < height; top += lumaRows) {
        if (jpeg_read_raw_data(&info, planes, JDIMENSION(lumaRows)) == 0)
            break;
        const int rows = std::min(lumaRows, height - top);
        for (int i = 0; i < rows; ++i) {
            const uchar *in = bands[0].rows[size_t(i)];
            uchar *luma = out.luma + qsizetype(top + i) * out.lumaStride;
            for (int x = 0; x < width; ++x)
                luma[x] = range.luma[in[x]];
        }
        // NV12 chroma row r covers luma rows 2r and 2r + 1.
        for (int i = 0; i < rows; i += 2) {
            const int bandRow = chromaPerLumaRow ? i : i / 2;
            const int pairRow = chromaPerLumaRow ? std::min(i + 1, rows - 1) : bandRow;
            const uchar *cb0 = bands[1].rows[size_t(bandRow)];
            const uchar *cb1 = bands[1].rows[size_t(pairRow)];
            const uchar *cr0 = bands[2].rows[size_t(bandRow)];
            const uchar *cr1 = bands[2].rows[size_t(pairRow)];
            uchar *chroma = out.chroma + qsizetype((top + i) / 2) * out.chromaStride;
            for (int x = 0; x < chromaWidth; ++x) {
                chroma[2 * x] = range.chroma[(cb0[x] + cb1[x] + 1) / 2];
                chroma[2 * x + 1] = range.chroma[(cr0[x] + cr1[x] + 1) / 2];
            }
        }
    }
    const bool complete = info.output_scanline >= info.output_height;
    if (complete)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return complete;
}
