/*
 * Decodes JPEG 2000 data held in memory into per-component sample arrays through OpenJPEG. Decode
 * sniffs the format and builds a codec and a stream. The stream's read, skip and seek callbacks
 * move a cursor over the caller's bytes, which must stay alive during Decode. Decode then reads
 * the header, checks the limits and picks a reduction before decoding. The codec, stream and image
 * sit in TImpl, which the picture takes over only on success, so each component's Data stays valid
 * until the next Decode or destruction.
 */
#include "engine/platform/jpx_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>

namespace kfv {

namespace {

constexpr unsigned char kJP2Signature[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
constexpr unsigned char kJ2KSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

// The library reads the data through this cursor.
struct TCursor {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

// Copies at most the bytes left; at or past the end it returns OPJ_SIZE_T(-1), the value the
// library takes as the end of the stream, rather than 0.
OPJ_SIZE_T ReadFn(void* Buffer, OPJ_SIZE_T Bytes, void* User) {
  auto* c = static_cast<TCursor*>(User);
  if (c->Pos >= c->Size) return OPJ_SIZE_T(-1);
  const size_t n = std::min<size_t>(Bytes, c->Size - c->Pos);
  std::memcpy(Buffer, c->Data + c->Pos, n);
  c->Pos += n;
  return n;
}

// Both directions are clamped and the distance actually moved is returned. With Pos 10 and Size
// 100, a skip of 500 moves 90 and returns 90, and a skip of -20 moves back 10 and returns -10.
OPJ_OFF_T SkipFn(OPJ_OFF_T Bytes, void* User) {
  auto* c = static_cast<TCursor*>(User);
  if (Bytes < 0) {
    const size_t back = std::min<size_t>(size_t(-Bytes), c->Pos);
    c->Pos -= back;
    return -OPJ_OFF_T(back);
  }
  // min(Pos, Size) keeps the subtraction from wrapping should Pos ever lie past Size.
  const size_t n = std::min<size_t>(size_t(Bytes), c->Size - std::min(c->Pos, c->Size));
  c->Pos += n;
  return OPJ_OFF_T(n);
}

// A position equal to Size is accepted (the end); negative or larger positions are refused.
OPJ_BOOL SeekFn(OPJ_OFF_T Position, void* User) {
  auto* c = static_cast<TCursor*>(User);
  if (Position < 0 || uint64_t(Position) > c->Size) return OPJ_FALSE;
  c->Pos = size_t(Position);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

TBRKJPXColorSpace MapColorSpace(OPJ_COLOR_SPACE S) {
  switch (S) {
    case OPJ_CLRSPC_SRGB: return TBRKJPXColorSpace::SRGB;
    case OPJ_CLRSPC_GRAY: return TBRKJPXColorSpace::Gray;
    case OPJ_CLRSPC_SYCC: return TBRKJPXColorSpace::SYCC;
    case OPJ_CLRSPC_EYCC: return TBRKJPXColorSpace::EYCC;
    case OPJ_CLRSPC_CMYK: return TBRKJPXColorSpace::CMYK;
    default: return TBRKJPXColorSpace::Unspecified;
  }
}

[[noreturn]] void CannotDecode(const char* Why) { throw EBRKJPXError(EBRKJPXError::TKind::CannotDecode, Why); }

}  // namespace

TBRKJPXFormat SniffJPXFormat(std::string_view Data) {
  if (Data.size() >= 8 && std::memcmp(Data.data(), kJP2Signature, 8) == 0) return TBRKJPXFormat::JP2;
  if (Data.size() >= 4 && std::memcmp(Data.data(), kJ2KSignature, 4) == 0) return TBRKJPXFormat::J2K;
  return TBRKJPXFormat::Unknown;
}

struct TBRKJPXImage::TImpl {
  opj_codec_t* Codec = nullptr;
  opj_stream_t* Stream = nullptr;
  opj_image_t* Image = nullptr;
  TCursor Cursor{};
  ~TImpl() {
    if (Image) opj_image_destroy(Image);
    if (Stream) opj_stream_destroy(Stream);
    if (Codec) opj_destroy_codec(Codec);
  }
};

TBRKJPXImage::TBRKJPXImage() = default;
TBRKJPXImage::~TBRKJPXImage() = default;

// Every output is cleared first, so a Decode that throws leaves no components or profile behind.
void TBRKJPXImage::Decode(std::string_view Data, const TBRKJPXLimits& Limits) {
  FImpl.reset();
  FComponents.clear();
  FICCProfile.clear();
  FWidth = FHeight = 0;
  FReduction = 0;
  FColorSpace = TBRKJPXColorSpace::Unspecified;
  FFormat = SniffJPXFormat(Data);
  if (FFormat == TBRKJPXFormat::Unknown)
    throw EBRKJPXError(EBRKJPXError::TKind::NotJPEG2000, "not a JPEG 2000 file or codestream");

  // impl stays local until everything has succeeded; on any throw its destructor frees the codec,
  // stream and image made so far.
  auto impl = std::make_unique<TImpl>();
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (FKeepPaletteIndices) params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  impl->Codec = opj_create_decompress(FFormat == TBRKJPXFormat::JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!impl->Codec) CannotDecode("JPEG 2000 decoder cannot be made");
  opj_set_error_handler(impl->Codec, Quiet, nullptr);
  opj_set_warning_handler(impl->Codec, Quiet, nullptr);
  opj_set_info_handler(impl->Codec, Quiet, nullptr);
  if (!opj_setup_decoder(impl->Codec, &params)) CannotDecode("JPEG 2000 decoder set-up failed");

  // The cursor lives inside impl, so the stream's user data outlives every callback; no free
  // function is given because impl owns it.
  impl->Cursor = {reinterpret_cast<const uint8_t*>(Data.data()), Data.size(), 0};
  impl->Stream = opj_stream_create(1 << 16, OPJ_TRUE);
  if (!impl->Stream) CannotDecode("JPEG 2000 stream cannot be made");
  opj_stream_set_read_function(impl->Stream, ReadFn);
  opj_stream_set_skip_function(impl->Stream, SkipFn);
  opj_stream_set_seek_function(impl->Stream, SeekFn);
  opj_stream_set_user_data(impl->Stream, &impl->Cursor, nullptr);
  opj_stream_set_user_data_length(impl->Stream, Data.size());

  if (!opj_read_header(impl->Stream, impl->Codec, &impl->Image) || !impl->Image)
    CannotDecode("JPEG 2000 header cannot be read");
  const opj_image_t* im = impl->Image;
  if (im->x1 <= im->x0 || im->y1 <= im->y0 || im->numcomps < 1) CannotDecode("JPEG 2000 image is empty");
  if (int64_t(im->numcomps) > Limits.MaxComponents) CannotDecode("JPEG 2000 image outside the pixel budget");
  // A reduction of r halves the reference grid r times, rounding up (ISO/IEC
  // 15444-1 B.5): the sizes of the picture and its components at r.
  auto reduced = [](int64_t V, int R) { return (V + (int64_t(1) << R) - 1) >> R; };
  auto areaAt = [&](int R, int64_t& W, int64_t& H) {
    W = reduced(im->x1, R) - reduced(im->x0, R);
    H = reduced(im->y1, R) - reduced(im->y0, R);
  };
  int reduction = 0;
  int64_t w = 0, h = 0;
  areaAt(0, w, h);
  if (Limits.FitSide > 0 || Limits.FitPixels > 0) {
    auto fits = [&](int64_t W, int64_t H) {
      return (Limits.FitSide <= 0 || (W <= Limits.FitSide && H <= Limits.FitSide)) &&
             (Limits.FitPixels <= 0 || W * H <= Limits.FitPixels);
    };
    if (!fits(w, h)) {
      // The levels every component has: no reduction beyond the fewest.
      int levels = 0;
      if (opj_codestream_info_v2_t* info = opj_get_cstr_info(impl->Codec)) {
        const opj_tccp_info_t* tccp = info->m_default_tile_info.tccp_info;
        levels = INT32_MAX;
        for (OPJ_UINT32 i = 0; tccp && i < info->nbcomps; ++i)
          levels = std::min(levels, int(tccp[i].numresolutions) - 1);
        if (!tccp || levels == INT32_MAX) levels = 0;
        opj_destroy_cstr_info(&info);
      }
      while (reduction < std::min(levels, 31) && !fits(w, h)) areaAt(++reduction, w, h);
      if (reduction > 0 && !opj_set_decoded_resolution_factor(impl->Codec, OPJ_UINT32(reduction)))
        CannotDecode("JPEG 2000 image cannot be reduced");
    }
  }
  // The pixel budget applies to the reduced size, after fitting.
  if (w < 1 || h < 1 || w * h > Limits.MaxPixels) CannotDecode("JPEG 2000 image outside the pixel budget");
  int64_t samples = 0;
  for (OPJ_UINT32 i = 0; i < im->numcomps; ++i) {
    const opj_image_comp_t& c = im->comps[i];
    if (c.dx == 0 || c.dy == 0) CannotDecode("JPEG 2000 component has no sampling");
    // Each component's samples are its subsampled sides rounded up; for example, w = 5 with dx = 2
    // gives 3 columns.
    samples += ((w + c.dx - 1) / c.dx) * ((h + c.dy - 1) / c.dy);
  }
  if (samples > Limits.MaxSamples) CannotDecode("JPEG 2000 image outside the sample budget");

  if (!opj_decode(impl->Codec, impl->Stream, impl->Image) || !opj_end_decompress(impl->Codec, impl->Stream))
    CannotDecode("JPEG 2000 image cannot be decoded");

  im = impl->Image;
  std::vector<TBRKJPXComponent> comps;
  // After decoding, c.w and c.h are the component sizes at the chosen reduction; each component is
  // checked again before its pointer is handed out.
  for (OPJ_UINT32 i = 0; i < im->numcomps; ++i) {
    const opj_image_comp_t& c = im->comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0)
      CannotDecode("JPEG 2000 component is empty");
    TBRKJPXComponent k;
    k.Width = int(c.w);
    k.Height = int(c.h);
    // Subsampling is capped at 65536 so that it fits in an int.
    k.Dx = int(std::min<OPJ_UINT32>(c.dx, 1u << 16));
    k.Dy = int(std::min<OPJ_UINT32>(c.dy, 1u << 16));
    k.Precision = int(c.prec);
    k.Signed = c.sgnd != 0;
    k.Alpha = c.alpha;
    // The samples stay in the library's image, owned by impl, which is stored last so that any
    // earlier throw releases it.
    k.Data = c.data;
    comps.push_back(k);
  }
  FWidth = int(w);
  FHeight = int(h);
  FReduction = reduction;
  FColorSpace = MapColorSpace(im->color_space);
  if (im->icc_profile_buf && im->icc_profile_len > 0)
    FICCProfile.assign(reinterpret_cast<const char*>(im->icc_profile_buf), im->icc_profile_len);
  FComponents = std::move(comps);
  FImpl = std::move(impl);
}

}  // namespace kfv
