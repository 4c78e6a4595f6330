#pragma once
// Our layer over libjpeg (the IJG 6b interface of libjpeg-turbo): one decoding
// path for every JPEG, from memory, with the library's fatal errors turned
// into a failure of the picture and its warnings counted.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kfv {

// A JPEG that cannot be read or decoded, or that is over a budget.
class EBRKJPEGError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TBRKJPEGHeader {
  int Width = 0;
  int Height = 0;
  int Components = 0;        // 1 grey, 3 YCbCr or RGB, 4 CMYK or YCCK
  bool Grayscale = false;    // the JPEG colour space is grey
  bool Progressive = false;  // more than one scan
  bool AdobeMarker = false;  // an APP14 "Adobe" marker was seen
};

// Receives the decoded rows at the output size (the header's size, or less
// when scaled: Width and Height of the header given to Begin are then the
// output's). Grey and three-component files arrive as B, G,
// R, X (four bytes a pixel, the layout of a 24-bit bitmap row); four-component
// files as C, M, Y, K (YCCK already turned into CMYK by the library).
class TBRKJPEGSink {
 public:
  virtual ~TBRKJPEGSink() = default;
  // After the header, before any row; false stops the decoding (a failure).
  virtual bool Begin(const TBRKJPEGHeader& Header, bool CMYK) = 0;
  // Where row Y goes: at least 4 x Width bytes, valid until RowDone(Y).
  virtual uint8_t* Row(int Y) = 0;
  virtual void RowDone(int Y) {}
};

struct TBRKJPEGResult {
  TBRKJPEGHeader Header;
  std::string ICCProfile;  // embedded APP2 profile, empty when there is none
  int Warnings = 0;        // damaged data the library recovered from
};

// Limits and choices of one decoding. Pictures over the pixel budget are
// rejected before anything is allocated; a progressive file may have at most
// MaxScans scans.
struct TBRKJPEGLimits {
  int64_t MaxPixels = int64_t(1) << 28;
  int MaxScans = 1000;
  // The PDF filter's /ColorTransform: 0 takes three components as RGB and
  // four as CMYK, 1 as YCbCr and YCCK; -1 leaves it to the file's markers.
  int ColorTransform = -1;
  // Output at 1/ScaleDenom of the size (1, 2, 4 or 8), decoded at that scale
  // by the library; the pixel budget then holds for the output, and the
  // full size may be ScaleDenom squared times larger.
  int ScaleDenom = 1;
};

// The header only. Throws EBRKJPEGError.
TBRKJPEGHeader ReadJPEGHeader(std::string_view Data);

// Decodes the whole picture into Sink. Throws EBRKJPEGError on a fatal library
// error, a refusal of the sink, or a picture over the limits; rows already
// delivered are then incomplete.
TBRKJPEGResult DecodeJPEG(std::string_view Data, TBRKJPEGSink& Sink, const TBRKJPEGLimits& Limits = {});

}  // namespace kfv
