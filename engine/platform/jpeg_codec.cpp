#include "engine/platform/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace kfv {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the setjmp in Run. Only libjpeg's own C frames lie between,
// and Run keeps every object of its own in the heap state, so the jump skips
// no destructor.
struct TErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr Info) {
  auto* e = reinterpret_cast<TErrorManager*>(Info->err);
  (*Info->err->format_message)(Info, e->Message);
  std::longjmp(e->Jump, 1);
}

// Warnings are counted, trace messages dropped; nothing is printed.
void OnEmitMessage(j_common_ptr Info, int Level) {
  if (Level < 0) ++Info->err->num_warnings;
}

void OnOutputMessage(j_common_ptr) {}

struct TDecodeState {
  jpeg_decompress_struct Info{};
  TErrorManager Err{};
  jpeg_progress_mgr Progress{};
  bool Created = false;
  // Inputs.
  const unsigned char* Data = nullptr;
  unsigned long Size = 0;
  bool HeaderOnly = true;
  TBRKJPEGSink* Sink = nullptr;
  TBRKJPEGLimits Limits;
  int AllowedScans = 0;
  // Outputs.
  TBRKJPEGResult Result;
  const char* Refusal = nullptr;  // our own reason to stop, when it is not the library's
  int Warnings = 0;
};

// Called by the library while it reads the data: a file with more scans
// than allowed is stopped (many tiny scans cost a pass over the picture each).
void OnProgress(j_common_ptr Info) {
  if (!Info->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(Info);
  auto* st = static_cast<TDecodeState*>(d->client_data);
  if (st && st->AllowedScans > 0 && d->input_scan_number > st->AllowedScans) {
    st->Refusal = "JPEG has too many scans";
    (*Info->err->error_exit)(Info);
  }
}

bool Run(TDecodeState* st) {
  if (setjmp(st->Err.Jump)) return false;
  jpeg_create_decompress(&st->Info);
  st->Created = true;
  st->Info.client_data = st;
  if (!st->HeaderOnly) {
    // The coefficient buffers of a progressive file are the large allocation.
    st->Info.mem->max_memory_to_use = long(std::min<int64_t>(st->Limits.MaxPixels * 16, int64_t(1) << 31));
    st->Progress.progress_monitor = OnProgress;
    st->Info.progress = &st->Progress;
    jpeg_save_markers(&st->Info, JPEG_APP0 + 2, 0xFFFF);
  }
  jpeg_mem_src(&st->Info, st->Data, st->Size);
  jpeg_read_header(&st->Info, TRUE);
  TBRKJPEGHeader& h = st->Result.Header;
  h.Width = int(st->Info.image_width);
  h.Height = int(st->Info.image_height);
  h.Components = st->Info.num_components;
  h.Grayscale = st->Info.jpeg_color_space == JCS_GRAYSCALE;
  h.Progressive = jpeg_has_multiple_scans(&st->Info);
  h.AdobeMarker = st->Info.saw_Adobe_marker;
  if (st->HeaderOnly) return true;

  JOCTET* icc = nullptr;
  unsigned int iccSize = 0;
  if (jpeg_read_icc_profile(&st->Info, &icc, &iccSize) && icc) {
    st->Result.ICCProfile.assign(reinterpret_cast<const char*>(icc), iccSize);
    std::free(icc);
  }

  const int64_t denom = st->Limits.ScaleDenom == 2 || st->Limits.ScaleDenom == 4 || st->Limits.ScaleDenom == 8
                           ? st->Limits.ScaleDenom
                           : 1;
  const int64_t pixels = int64_t(h.Width) * int64_t(h.Height);
  if (h.Width <= 0 || h.Height <= 0 || pixels > st->Limits.MaxPixels * denom * denom) {
    st->Refusal = "JPEG size outside the pixel budget";
    return false;
  }
  // Scans cost a pass over the picture each: big pictures get fewer.
  st->AllowedScans = int(std::clamp<int64_t>((int64_t(1) << 34) / pixels, 64, std::max(st->Limits.MaxScans, 1)));
  st->AllowedScans = std::min(st->AllowedScans, std::max(st->Limits.MaxScans, 1));

  // The filter's /ColorTransform overrides what the markers suggest.
  if (st->Limits.ColorTransform == 0 || st->Limits.ColorTransform == 1) {
    const bool transform = st->Limits.ColorTransform == 1;
    if (h.Components == 3) st->Info.jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
    if (h.Components == 4) st->Info.jpeg_color_space = transform ? JCS_YCCK : JCS_CMYK;
  }
  bool cmyk;
  switch (st->Info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      st->Info.out_color_space = JCS_EXT_BGRX;
      cmyk = false;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      st->Info.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default: st->Refusal = "JPEG colour space not supported"; return false;
  }
  st->Info.do_block_smoothing = TRUE;
  st->Info.scale_num = 1;
  st->Info.scale_denom = unsigned(denom);
  jpeg_calc_output_dimensions(&st->Info);
  TBRKJPEGHeader out = h;
  out.Width = int(st->Info.output_width);
  out.Height = int(st->Info.output_height);
  if (int64_t(out.Width) * out.Height > st->Limits.MaxPixels) {
    st->Refusal = "JPEG size outside the pixel budget";
    return false;
  }
  if (!st->Sink->Begin(out, cmyk)) {
    st->Refusal = "JPEG picture refused";
    return false;
  }
  jpeg_start_decompress(&st->Info);
  if (int(st->Info.output_width) != out.Width || int(st->Info.output_height) != out.Height) {
    st->Refusal = "JPEG output size differs from its header";
    return false;
  }
  JSAMPROW rows[16];
  const int batch = std::clamp(st->Info.rec_outbuf_height, 1, 16);
  while (st->Info.output_scanline < st->Info.output_height) {
    const int first = int(st->Info.output_scanline);
    const int count = std::min(batch, out.Height - first);
    for (int i = 0; i < count; ++i) rows[i] = st->Sink->Row(first + i);
    const int got = int(jpeg_read_scanlines(&st->Info, rows, JDIMENSION(count)));
    if (got <= 0) {
      st->Refusal = "JPEG decoding made no progress";
      return false;
    }
    for (int i = 0; i < got; ++i) st->Sink->RowDone(first + i);
  }
  jpeg_finish_decompress(&st->Info);
  st->Warnings = st->Info.err->num_warnings;
  return true;
}

TBRKJPEGResult RunChecked(std::string_view Data, bool HeaderOnly, TBRKJPEGSink* Sink, const TBRKJPEGLimits& Limits) {
  auto st = std::make_unique<TDecodeState>();
  st->Info.err = jpeg_std_error(&st->Err.Pub);
  st->Err.Pub.error_exit = OnErrorExit;
  st->Err.Pub.emit_message = OnEmitMessage;
  st->Err.Pub.output_message = OnOutputMessage;
  st->Data = reinterpret_cast<const unsigned char*>(Data.data());
  st->Size = static_cast<unsigned long>(Data.size());
  st->HeaderOnly = HeaderOnly;
  st->Sink = Sink;
  st->Limits = Limits;
  struct TDestroy {
    TDecodeState* St;
    ~TDestroy() {
      if (St->Created) jpeg_destroy_decompress(&St->Info);
    }
  } destroy{st.get()};
  if (Data.empty()) throw EBRKJPEGError("JPEG data is empty");
  if (!Run(st.get())) {
    std::string why = st->Refusal ? st->Refusal : st->Err.Message;
    throw EBRKJPEGError(why.empty() ? "JPEG cannot be decoded" : why);
  }
  st->Result.Warnings = st->Warnings;
  return std::move(st->Result);
}

}  // namespace

TBRKJPEGHeader ReadJPEGHeader(std::string_view Data) { return RunChecked(Data, true, nullptr, {}).Header; }

TBRKJPEGResult DecodeJPEG(std::string_view Data, TBRKJPEGSink& Sink, const TBRKJPEGLimits& Limits) {
  return RunChecked(Data, false, &Sink, Limits);
}

}  // namespace kfv
