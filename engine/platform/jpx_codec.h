#pragma once
// Our layer over OpenJPEG 2.5: JPEG 2000 files (JP2) and raw codestreams
// decoded from memory into components. The library applies a JP2 channel
// definition box itself: colour components come in association order and an
// opacity component is marked.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kfv {

class EBRKJPXError : public std::runtime_error {
 public:
  enum class TKind { NotJPEG2000, CannotDecode };
  EBRKJPXError(TKind Kind, const std::string& What) : std::runtime_error(What), FKind(Kind) {}
  TKind Kind() const { return FKind; }

 private:
  TKind FKind;
};

enum class TBRKJPXFormat { Unknown, JP2, J2K };
enum class TBRKJPXColorSpace { Unspecified, SRGB, Gray, SYCC, EYCC, CMYK };

// By the signature: the JP2 signature box, or the start of a codestream
// followed by its size marker.
TBRKJPXFormat SniffJPXFormat(std::string_view Data);

struct TBRKJPXComponent {
  int Width = 0, Height = 0;  // samples in this component
  int Dx = 1, Dy = 1;         // subsampling on the reference grid
  int Precision = 8;          // 1 to 31 bits
  bool Signed = false;
  int Alpha = 0;                  // 0 colour, 1 opacity, 2 premultiplied opacity
  const int32_t* Data = nullptr;  // Width x Height samples, row by row
};

// Limits of one decoding, checked after the header, before the samples are
// allocated: the picture's pixels and all components' samples together (at
// the size decoded).
struct TBRKJPXLimits {
  int64_t MaxPixels = int64_t(1) << 28;
  int64_t MaxSamples = int64_t(1) << 28;
  int MaxComponents = 64;
  // When set, a picture with a longer side or more pixels is decoded at the
  // smallest reduction (each halving both sides) that fits, as far as the
  // codestream's resolution levels go.
  int FitSide = 0;
  int64_t FitPixels = 0;
};

// One decoded picture; the components point into it and live as long as it.
class TBRKJPXImage {
 public:
  TBRKJPXImage();
  ~TBRKJPXImage();
  TBRKJPXImage(const TBRKJPXImage&) = delete;
  TBRKJPXImage& operator=(const TBRKJPXImage&) = delete;

  // Throws EBRKJPXError: NotJPEG2000 for data with neither signature,
  // CannotDecode for everything else that fails (also a picture over the
  // limits). The library's own messages are suppressed.
  void Decode(std::string_view Data, const TBRKJPXLimits& Limits = {});
  // A JP2 palette (pclr and cmap boxes, with the channel definitions) is not
  // applied: the components are the palette indices as coded, for a colour
  // space of the document's own to look up. From the next Decode on.
  void SetKeepPaletteIndices(bool Keep) { FKeepPaletteIndices = Keep; }

  TBRKJPXFormat Format() const { return FFormat; }
  // The image area (x1 - x0, y1 - y0), reduced as decoded.
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Halvings of the resolution the picture was decoded at (0: full size).
  int Reduction() const { return FReduction; }
  TBRKJPXColorSpace ColorSpace() const { return FColorSpace; }
  const std::vector<TBRKJPXComponent>& Components() const { return FComponents; }
  const std::string& ICCProfile() const { return FICCProfile; }

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  bool FKeepPaletteIndices = false;
  TBRKJPXFormat FFormat = TBRKJPXFormat::Unknown;
  int FWidth = 0, FHeight = 0;
  int FReduction = 0;
  TBRKJPXColorSpace FColorSpace = TBRKJPXColorSpace::Unspecified;
  std::vector<TBRKJPXComponent> FComponents;
  std::string FICCProfile;
};

}  // namespace kfv
