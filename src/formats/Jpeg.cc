// JPEG through libjpeg. The error exits jump back to the operation's
// recovery point; any warning fails the whole operation.
#include "formats/Jpeg.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

#include "app/SafeFile.h"
#include "app/Util.h"
#include "formats/FormatSupport.h"

namespace {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

JpegErrorManager jpegReadError;
JpegErrorManager jpegWriteError;

void JpegStoreMessage(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200];
  buffer[0] = '\0';
  cinfo->err->format_message(cinfo, buffer);
  FormatSetError("%s", buffer);
}

void JpegReadFormatError(j_common_ptr cinfo) { JpegStoreMessage(cinfo); }
void JpegWriteFormatError(j_common_ptr cinfo) { JpegStoreMessage(cinfo); }

extern "C" void jpegReadErrorExit(j_common_ptr cinfo) {
  JpegReadFormatError(cinfo);
  longjmp(jpegReadError.jump, 1);
}

// errno when the library gave up: the reason of a failed write.
int jpegWriteErrno;

extern "C" void jpegWriteErrorExit(j_common_ptr cinfo) {
  jpegWriteErrno = errno;
  JpegWriteFormatError(cinfo);
  longjmp(jpegWriteError.jump, 1);
}

// Any warning fails the read, so once the header is read the first one
// ends it: a damaged or cut stream of a big picture is not decoded to its
// end first. A damaged header still gets to the library's own words.
bool jpegReadPastHeader;

extern "C" void jpegReadEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  cinfo->err->num_warnings++;
  if (!jpegReadPastHeader) return;
  FormatSetError("JPEG warning, image may be corrupted");
  longjmp(jpegReadError.jump, 1);
}

// Each scan passes over every block of its components, and a few bytes of
// end-of-band runs cover a whole page: a file may hold hundreds of scans for
// the work of hundreds of decodes. Real encoders spend a few passes over
// each block; past 32, or a small picture's worth of blocks, the read stops.
constexpr uint64_t JPEG_SCAN_PASSES = 32;
constexpr uint64_t JPEG_SCAN_BLOCKS_FREE = UINT64_C(1) << 24;

struct JpegScanBudget {
  jpeg_progress_mgr pub;
  int scansCounted;
  uint64_t blocksLeft;
};

JpegScanBudget jpegScanBudget;

uint64_t JpegComponentBlocks(const jpeg_component_info& comp) {
  return static_cast<uint64_t>(comp.width_in_blocks) * static_cast<uint64_t>(comp.height_in_blocks);
}

// The library calls it between the rows and markers it consumes; a new
// scan is charged for its blocks before its data is decoded.
extern "C" void jpegReadProgress(j_common_ptr common) {
  j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
  JpegScanBudget* budget = &jpegScanBudget;
  if (cinfo->input_scan_number == budget->scansCounted) return;
  budget->scansCounted = cinfo->input_scan_number;
  uint64_t blocks = 0;
  for (int i = 0; i < cinfo->comps_in_scan; i++)
    blocks += JpegComponentBlocks(*cinfo->cur_comp_info[i]);
  if (blocks > budget->blocksLeft) {
    FormatSetError("JPEG file has too many scans");
    longjmp(jpegReadError.jump, 1);
  }
  budget->blocksLeft -= blocks;
}

void JpegScanBudgetStart(j_decompress_ptr cinfo) {
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; c++)
    blocks += JpegComponentBlocks(cinfo->comp_info[c]);
  jpegScanBudget = JpegScanBudget{};
  jpegScanBudget.pub.progress_monitor = jpegReadProgress;
  jpegScanBudget.blocksLeft = std::max(blocks * JPEG_SCAN_PASSES, JPEG_SCAN_BLOCKS_FREE);
  cinfo->progress = &jpegScanBudget.pub;
}

// Bytes a pixel that the read holds at its peak: the picture's, and, for a
// file of several scans, the library's buffer of every coefficient (a
// two-byte sample each) that it fills before any row comes out.
int JpegPeakBytesPerPixel(j_decompress_ptr cinfo) {
  uint64_t pixels = static_cast<uint64_t>(cinfo->image_width) * cinfo->image_height;
  uint64_t bytes = pixels * (cinfo->num_components == 1 ? 1 : 3);
  if (cinfo->progressive_mode || cinfo->comps_in_scan < cinfo->num_components)
    for (int c = 0; c < cinfo->num_components; c++)
      bytes += JpegComponentBlocks(cinfo->comp_info[c]) * DCTSIZE2 * sizeof(JCOEF);
  return static_cast<int>((bytes + pixels - 1) / pixels);
}

// Huffman coding spends a code of one bit or more on the DC difference of
// every block of a component it codes, and a file the library reads without
// a warning codes every block of its first scan's components. So the data
// left after the header holds a bit at least for each block of the component
// with the fewest. Arithmetic coding spends far below a bit on a likely
// decision and gives no such floor.
bool JpegDataMayFit(j_decompress_ptr cinfo, FILE* file) {
  int maxH = 1, maxV = 1;
  for (int c = 0; c < cinfo->num_components; c++) {
    maxH = std::max(maxH, cinfo->comp_info[c].h_samp_factor);
    maxV = std::max(maxV, cinfo->comp_info[c].v_samp_factor);
  }
  uint64_t width = cinfo->image_width, height = cinfo->image_height;
  uint64_t fewest = UINT64_MAX;
  for (int c = 0; c < cinfo->num_components; c++) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    uint64_t w = (width * static_cast<uint64_t>(comp.h_samp_factor) + maxH - 1) / maxH;
    uint64_t h = (height * static_cast<uint64_t>(comp.v_samp_factor) + maxV - 1) / maxV;
    fewest = std::min(fewest, ((w + 7) / 8) * ((h + 7) / 8));
  }
  uint64_t left = FormatBytesLeft(file);
  if (left != UINT64_MAX) left += cinfo->src->bytes_in_buffer;
  return FormatFileHolds(left, cinfo->arith_code ? 0 : (fewest + 7) / 8, static_cast<int>(width),
                         static_cast<int>(height), JpegPeakBytesPerPixel(cinfo));
}

}  // namespace

int JpegFileTest(const char* fileName) {
  unsigned char head[2];
  return FormatReadHead(fileName, head, 2) == 2 && head[0] == 0xFF && head[1] == 0xD8;
}

RasterImage* JpegFileRead(const char* fileName) {
  FILE* file = FormatOpenRegular(fileName);
  if (!file) return nullptr;
  // The state the recovery point undoes; volatile, as it changes after setjmp.
  static jpeg_decompress_struct cinfo;
  RasterImage* volatile image = nullptr;
  FILE* volatile openFile = file;
  cinfo.err = jpeg_std_error(&jpegReadError.pub);
  jpegReadError.pub.error_exit = jpegReadErrorExit;
  jpegReadError.pub.emit_message = jpegReadEmitMessage;
  jpegReadPastHeader = false;
  if (setjmp(jpegReadError.jump)) {
    jpeg_destroy_decompress(&cinfo);
    ImageRelease(image);
    if (openFile) fclose(openFile);
    return nullptr;
  }
  jpeg_CreateDecompress(&cinfo, 62, sizeof(cinfo));
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // The record holds one or three bytes a pixel: CMYK and YCCK have four.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    FormatSetError("Unable to handle CMYK JPEG images");
    longjmp(jpegReadError.jump, 1);
  }
  // Sides above what a picture may have are refused before decoding.
  if (cinfo.image_width < 1 || cinfo.image_height < 1 || cinfo.image_width > IMAGE_MAX_SIDE ||
      cinfo.image_height > IMAGE_MAX_SIDE) {
    FormatSetError("JPEG image size %ux%u is outside 1..%d",
                   static_cast<unsigned>(cinfo.image_width),
                   static_cast<unsigned>(cinfo.image_height), IMAGE_MAX_SIDE);
    longjmp(jpegReadError.jump, 1);
  }
  if (!JpegDataMayFit(&cinfo, file)) longjmp(jpegReadError.jump, 1);
  JpegScanBudgetStart(&cinfo);
  jpegReadPastHeader = true;
  jpeg_start_decompress(&cinfo);
  int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
  bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if ((grey ? 1 : 3) != cinfo.output_components) {
    FormatSetError("Unable to handle JPEG images of %d components", cinfo.output_components);
    longjmp(jpegReadError.jump, 1);
  }
  image = grey ? ImageCreateGrey(width, height) : ImageCreateRgb(width, height);
  if (!image) {
    FormatSetError("JPEG image size %dx%d is outside 1..%d", width, height, IMAGE_MAX_SIDE);
    longjmp(jpegReadError.jump, 1);
  }
  size_t stride = static_cast<size_t>(width) * (grey ? 1 : 3);
  // Every row is written: a stream that ends early is padded by the
  // library, with a warning.
  // Rows go straight into the record, as many a call as the decoder
  // makes at once.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    JDIMENSION n = cinfo.output_height - cinfo.output_scanline;
    if (n > 16) n = 16;
    for (JDIMENSION i = 0; i < n; i++)
      rows[i] = image->pixels + static_cast<size_t>(cinfo.output_scanline + i) * stride;
    jpeg_read_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(file);
  openFile = nullptr;
  if (jpegReadError.pub.num_warnings != 0) {
    FormatSetError("JPEG warning, image may be corrupted");
    ImageRelease(image);
    return nullptr;
  }
  return image;
}

int JpegFileWrite(const char* fileName, RasterImage* image) {
  if (image->bytesPerPixel != 3 && (image->mapSize < 1 || !image->mapColors)) {
    FormatSetError("Unable to write an image without colours");
    return 1;
  }
  SafeFile out(fileName);
  if (!out.ok()) return FormatWriteFailed(out);
  static jpeg_compress_struct cinfo;
  unsigned char* volatile rowBuffer = nullptr;
  cinfo.err = jpeg_std_error(&jpegWriteError.pub);
  jpegWriteError.pub.error_exit = jpegWriteErrorExit;
  errno = jpegWriteErrno = 0;
  if (setjmp(jpegWriteError.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(rowBuffer);
    // The library guesses at a full disk for every failed write; the
    // stream knows the reason.
    if (ferror(out.file())) {
      out.fail(jpegWriteErrno);
      FormatSetError("%s", out.message());
    }
    return 1;  // SafeFile drops the partial file
  }
  jpeg_CreateCompress(&cinfo, 62, sizeof(cinfo));
  jpeg_stdio_dest(&cinfo, out.file());
  cinfo.image_width = static_cast<JDIMENSION>(image->width);
  cinfo.image_height = static_cast<JDIMENSION>(image->height);
  if (image->greyMap) {
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
  } else {
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    rowBuffer = static_cast<unsigned char*>(MallocChecked(static_cast<size_t>(image->width) * 3));
  }
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  size_t stride = static_cast<size_t>(image->width) * static_cast<size_t>(image->bytesPerPixel);
  while (cinfo.next_scanline < cinfo.image_height) {
    size_t y = cinfo.next_scanline;
    JSAMPROW row = image->pixels + y * stride;
    if (!image->greyMap && image->mapSize != 0) {
      size_t base = y * static_cast<size_t>(image->width);
      for (int x = 0; x < image->width; x++) {
        unsigned index = ImageIndexAt(image, base + static_cast<size_t>(x));
        if (index >= static_cast<unsigned>(image->mapSize)) index = 0;
        memcpy(rowBuffer + 3 * static_cast<size_t>(x),
               image->mapColors + 3 * static_cast<size_t>(index), 3);
      }
      row = rowBuffer;
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  free(rowBuffer);
  if (jpegWriteError.pub.num_warnings != 0) {
    FormatSetError("JPEG warning, image may be corrupted");
    // The file is complete: it stays, though the write reports the warning.
    if (!out.commit()) errno = out.error();
    return 1;
  }
  if (!out.commit()) return FormatWriteFailed(out);
  return 0;
}
