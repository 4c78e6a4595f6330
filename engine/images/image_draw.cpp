// Drawing a decoded image: the picture made once into a surface ready for the
// drawing layer (masks as alpha, colour keys applied, stencils as coverage
// painted in the fill colour), never encoded and parsed back on the way.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include <cairo.h>

#include "engine/core/byte_strings.h"
#include "engine/images/image_decoder.h"
#include "engine/images/image_reduction.h"
#include "engine/platform/round_half_even.h"
#include "engine/device/png_stream.h"

namespace kfv {

namespace {

// The tRNS chunks of a two-entry palette: entry 0 transparent, or entry 1.
constexpr uint8_t kTransFirst[14] = {0, 0, 0, 2, 't', 'R', 'N', 'S', 0x00, 0xFF, 0x5B, 0x91, 0x22, 0xB5};
constexpr uint8_t kTransSecond[14] = {0, 0, 0, 2, 't', 'R', 'N', 'S', 0xFF, 0x00, 0xE5, 0xB7, 0x30, 0x4A};

uint32_t ReadU32(const std::string& S, size_t At) {
  return uint32_t(uint8_t(S[At])) << 24 | uint32_t(uint8_t(S[At + 1])) << 16 | uint32_t(uint8_t(S[At + 2])) << 8 |
         uint8_t(S[At + 3]);
}

// Picture drawn onto a W x H 24-bit bitmap by a device of the decoder's own.
TBRKBitmap Stretched(const TBRKBitmap& Source, int W, int H, const TGDIPlusSettings& Settings) {
  TBRKBitmap out(W, H, TBRKPixelFormat::pf24bit);
  {
    TPDFVelmor device;
    device.UseGDIPlusModel(out.Canvas(), Settings);
    device.DrawImage(Source, 0, 0, W, H);
  }
  return out;
}

// A key value in sample units scaled the way samples are: v*255 div (2^b - 1),
// 16-bit samples by their high byte.
int KeyToByte(double V, int Bits) {
  if (!(V > 0)) return 0;
  double scaled;
  if (Bits == 16)
    scaled = std::floor(V / 256.0);
  else if (Bits == 1 || Bits == 2 || Bits == 4)
    scaled = std::floor(V * 255.0 / double((1 << Bits) - 1));
  else
    scaled = std::floor(V);
  return int(std::clamp(scaled, 0.0, 255.0));
}

inline uint32_t KeyColor(int R, int G, int B) { return uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B); }


// Drawn larger than its pixels (across or down, by Across and Down device
// pixels a picture pixel), by no more than twice, and smaller along neither
// axis. A picture drawn at its own size stays sharp.
bool EnlargedALittle(double Across, double Down) {
  constexpr double kSame = 1.01, kMost = 2.0;
  return std::isfinite(Across) && std::isfinite(Down) && Across >= 1 && Down >= 1 &&
         std::max(Across, Down) > kSame && Across <= kMost && Down <= kMost;
}

}  // namespace

void TPDFImageDecoder::PaintSurface(TPDFVelmor& Velmor, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                                    const TBRKSurface& Surface, TColor FillColor) const {
  if (FGrey && Surface.Kind() == TBRKSurfaceKind::Coverage) {
    // On a vector canvas (a printer's), the part of an upright picture the
    // clip leaves (the sheet) goes as an opaque picture of its levels, with
    // two pixels more each side so that smoothing meets the same neighbours.
    double cx = 0, cy = 0, cw = 0, ch = 0;
    const double pw = Surface.Width(), ph = Surface.Height();
    const double sx = (UR.X - UL.X) / pw, sy = (LL.Y - UL.Y) / ph;
    if (Velmor.VectorClipBounds(cx, cy, cw, ch) && UR.Y == UL.Y && LL.X == UL.X && sx > 0 && sy > 0 &&
        std::isfinite(sx) && std::isfinite(sy)) {
      auto window = [](double From, double To, double Origin, double Step, double Pixels, int& A, int& B) {
        A = int(std::clamp(std::floor((From - Origin) / Step) - 2, 0.0, Pixels));
        B = int(std::clamp(std::ceil((To - Origin) / Step) + 2, 0.0, Pixels));
      };
      int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
      window(cx, cx + cw, UL.X, sx, pw, c0, c1);
      window(cy, cy + ch, UL.Y, sy, ph, r0, r1);
      if (c1 <= c0 || r1 <= r0) return;  // none of it shows
      TBRKSurface part(c1 - c0, r1 - r0, TBRKSurfaceKind::Opaque);
      if (part.Empty()) throw std::bad_alloc();
      for (int y = r0; y < r1; ++y) {
        const uint8_t* level = Surface.Row(y) + c0;
        uint8_t* d = part.MutableRow(y - r0);
        for (int x = 0; x < c1 - c0; ++x, d += 4) d[0] = d[1] = d[2] = level[x], d[3] = 0xFF;
      }
      cairo_surface_mark_dirty(part.Handle());
      const double left = c0 == 0 ? UL.X : UL.X + c0 * sx, right = c1 == int(pw) ? UR.X : UL.X + c1 * sx;
      const double top = r0 == 0 ? UL.Y : UL.Y + r0 * sy, bottom = r1 == int(ph) ? LL.Y : UL.Y + r1 * sy;
      Velmor.DrawSurfacePoints(left, top, right, top, left, bottom, part, 0);
      return;
    }
    // Grey levels: black over the picture's place, white through the levels.
    // Each pixel comes out as its level, as a 24-bit picture would draw it.
    // One black pixel stretched over the place fills it as the picture would.
    const TBRKSurface black(1, 1, TBRKSurfaceKind::Opaque);
    Velmor.DrawSurfacePoints(UL.X, UL.Y, UR.X, UR.Y, LL.X, LL.Y, black, 0);
    Velmor.DrawSurfacePoints(UL.X, UL.Y, UR.X, UR.Y, LL.X, LL.Y, Surface, 0xFFFFFF);
  } else if (Surface.Kind() == TBRKSurfaceKind::Coverage && Velmor.FillPattern()) {
    // A stencil paints with the fill colour, which may be a pattern (ISO
    // 32000-1 8.9.6.2): the pattern is then painted through the stencil's coverage.
    Velmor.FillStencilPoints(UL.X, UL.Y, UR.X, UR.Y, LL.X, LL.Y, Surface);
  } else {
    Velmor.DrawSurfacePoints(UL.X, UL.Y, UR.X, UR.Y, LL.X, LL.Y, Surface, FillColor);
  }
}

bool TPDFImageDecoder::MatchMaskSize() {
  if (!FBitmap || FBitmap->Empty() || !FMaskBitmap || FMaskBitmap->Empty()) return true;
  if (FMaskBitmap->Width() == FBitmap->Width() && FMaskBitmap->Height() == FBitmap->Height()) return true;
  const int w = std::max(FBitmap->Width(), FMaskBitmap->Width());
  const int h = std::max(FBitmap->Height(), FMaskBitmap->Height());
  // Both pictures may be stretched to four bytes a pixel.
  if (!ImageSizeWithinBudget(w, h) || int64_t(w) * h > MaxPixels ||
      !ReserveBytes(2 * TBRKBitmap::SizeInBytes(w, h, TBRKPixelFormat::pf24bit))) {
    FDrawException = true;
    return false;
  }
  try {
    if (FBitmap->Width() == 1 && FBitmap->Height() == 1) {
      const TColor c = FBitmap->GetPixel(0, 0);
      auto one = std::make_unique<TBRKBitmap>(w, h, TBRKPixelFormat::pf24bit);
      one->Canvas().BrushColor = c;
      one->Canvas().FillRect(0, 0, w, h);
      FBitmap = std::move(one);
    } else if (FBitmap->Width() != w || FBitmap->Height() != h) {
      FBitmap = std::make_unique<TBRKBitmap>(Stretched(*FBitmap, w, h, FGDIPlusSettings));
    }
    if (FMaskBitmap->Width() != w || FMaskBitmap->Height() != h)
      FMaskBitmap = std::make_unique<TBRKBitmap>(Stretched(*FMaskBitmap, w, h, FGDIPlusSettings));
  } catch (const EBRKBitmapError&) {
    FDrawException = true;
    return false;
  } catch (const std::bad_alloc&) {
    FDrawException = true;
    return false;
  }
  return true;
}

bool TPDFImageDecoder::ColorKeyRange(uint32_t& Lo, uint32_t& Hi) {
  // Keys of pictures that came through a codec, compared after decoding.
  const int bits = FBitsPerComponent == 1 || FBitsPerComponent == 2 || FBitsPerComponent == 4 || FBitsPerComponent == 16
                       ? FBitsPerComponent
                       : 8;
  const std::vector<double>& k = FMaskColor;
  if (FColorSpace == "DeviceCMYK" && k.size() >= 8) {
    const bool inverted = StartsWithA(FDecode, "[ 1 0");
    auto rgbOf = [&](int first) {
      double v[4];
      for (int i = 0; i < 4; ++i) {
        v[i] = KeyToByte(k[size_t(first + 2 * i)], bits) / 255.0;
        if (inverted) v[i] = 1 - v[i];
      }
      TPDFCMYKColor c{v[0], v[1], v[2], v[3]};
      const TPDFRGBColor rgb = ColorManager().CMYK2RGB(c);
      return std::array<int, 3>{UnitToByte(rgb.Red), UnitToByte(rgb.Green), UnitToByte(rgb.Blue)};
    };
    // More ink is a darker colour: the two ends give the range channel by channel.
    const auto a = rgbOf(0), b = rgbOf(1);
    Lo = KeyColor(std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2]));
    Hi = KeyColor(std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2]));
    return true;
  }
  if (FColorSpace == "DeviceRGB" && k.size() >= 6) {
    Lo = KeyColor(KeyToByte(k[0], bits), KeyToByte(k[2], bits), KeyToByte(k[4], bits));
    Hi = KeyColor(KeyToByte(k[1], bits), KeyToByte(k[3], bits), KeyToByte(k[5], bits));
    return true;
  }
  if (FColorSpace == "DeviceGray" && k.size() >= 2) {
    const int a = KeyToByte(k[0], bits), b = KeyToByte(k[1], bits);
    Lo = KeyColor(a, a, a);
    Hi = KeyColor(b, b, b);
    return true;
  }
  return false;  // no rule for this space: nothing is made transparent
}

void TPDFImageDecoder::MakeSurface() {
  if (FSurface) return;
  // A picture that loading kept encoded (a stencil's PNG, fax or codec data)
  // is decoded here once; every later draw uses the surface.
  TBRKBitmap decoded;
  bool fromStream = false;
  if (!FBitmap || FBitmap->Empty()) {
    if (!FImageStream) return;
    TBRKDecodedImage img;
    if (!DecodeImage(*FImageStream, 0, img)) return;
    if (FMaskType != TPDFMaskType::mtStencil) FlattenPaletteAlpha(img);
    decoded = std::move(img.Bitmap);
    if (decoded.Empty()) return;
    fromStream = true;
  }
  TBRKBitmap& picture = fromStream ? decoded : *FBitmap;
  TBRKSurface surface;
  if (FMaskType == TPDFMaskType::mtStencil) {
    // The palette entry that paints: the second unless the first is not black.
    int painted = 1;
    const auto& pal = picture.Palette();
    if ((picture.PixelFormat() == TBRKPixelFormat::pf1bit || picture.PixelFormat() == TBRKPixelFormat::pf8bit) &&
        !pal.empty() && (pal[0] & 0xFFFFFF) != 0)
      painted = 0;
    surface = CoverageFromBitmap(picture, painted);
  } else if (FMaskType == TPDFMaskType::mtColorKey) {
    uint32_t lo = 0, hi = 0;
    TBRKBitmap keyed = fromStream ? std::move(decoded) : picture;
    if (ColorKeyRange(lo, hi)) {
      const int pw = fromStream || !FBitmap ? FWidth : FBitmap->Width();
      const int ph = fromStream || !FBitmap ? FHeight : FBitmap->Height();
      if (!ColorKeyPicture(keyed, pw, ph, lo, hi)) return;
    }
    surface = SurfaceFromBitmap(std::move(keyed));
  } else if (FMaskBitmap && !FMaskBitmap->Empty() && !fromStream) {
    if (!MatchMaskSize()) return;
    surface = SurfaceFromBitmap(*FBitmap, FMaskBitmap.get(), StartsWithA(FMaskDecode, "[ 1 0"));
  } else if (fromStream) {
    surface = SurfaceFromBitmap(std::move(decoded));
  } else if (FRenderToEPS) {
    surface = SurfaceFromBitmap(picture);
  } else {
    // The surface is the picture from now on: its pixels move over.
    surface = SurfaceFromBitmap(std::move(*FBitmap));
    FBitmap.reset();
  }
  if (!surface.Empty()) FSurface = std::make_shared<const TBRKSurface>(std::move(surface));
}

TBRKCachedPicture TPDFImageDecoder::CachedPicture() const {
  TBRKCachedPicture p;
  p.Surface = FSurface;
  p.Width = FWidth;
  p.Height = FHeight;
  p.Flags = uint32_t(FMaskType) | (FInterpolate ? kCachedInterpolate : 0) | (FSubsampled ? kCachedSubsampled : 0) |
            (FGrey ? kCachedGrey : 0);
  p.Reduced = FReduced;
  p.PictureWidth = FReducedFromWidth;
  p.PictureHeight = FReducedFromHeight;
  p.ReducedAt = FReducedAt;
  return p;
}

void TPDFImageDecoder::UseCachedPicture(const TBRKCachedPicture& Picture) {
  FSurface = Picture.Surface;
  FWidth = Picture.Width;
  FHeight = Picture.Height;
  FMaskType = TPDFMaskType(Picture.Flags & 0xFF);
  FInterpolate = (Picture.Flags & kCachedInterpolate) != 0;
  FSubsampled = (Picture.Flags & kCachedSubsampled) != 0;
  FGrey = (Picture.Flags & kCachedGrey) != 0;
  FReduced = Picture.Reduced;
  FReducedFromWidth = FReduced ? Picture.PictureWidth : 0;
  FReducedFromHeight = FReduced ? Picture.PictureHeight : 0;
  FReducedAt = Picture.ReducedAt;
  FValidImage = FSurface != nullptr || FReduced != nullptr;
}

void TPDFImageDecoder::FitUprightToPixels(TPDFPoint& UL, TPDFPoint& UR, TPDFPoint& LL) {
  // pdftoppm and mutool stretch such a picture over the pixels from the
  // floor of its low edge to the ceiling of its high one, in x and y, at any
  // scale: 30 samples from x 13.125 to 43.125 cover pixels 13 to 43, each
  // a little wider than a pixel. Placed at its exact fraction, a picture's
  // features drift up to a pixel off theirs across it. A high edge a
  // thousandth past a whole pixel does not reach into the next one, as in
  // mutool (pdftoppm takes one pixel more even for an edge on a whole
  // pixel); a low edge is never rounded up (12.999 starts at 12 in both).
  const double values[6] = {UL.X, UL.Y, UR.X, UR.Y, LL.X, LL.Y};
  if (!std::all_of(values, values + 6, [](double v) { return std::isfinite(v) && std::fabs(v) < 1e9; })) return;
  const double eps =
      1e-9 * (std::fabs(UR.X - UL.X) + std::fabs(UR.Y - UL.Y) + std::fabs(LL.X - UL.X) + std::fabs(LL.Y - UL.Y) + 1);
  const bool plain = std::fabs(UR.Y - UL.Y) <= eps && std::fabs(LL.X - UL.X) <= eps;   // top edge runs across
  const bool turned = std::fabs(UR.X - UL.X) <= eps && std::fabs(LL.Y - UL.Y) <= eps;  // top edge runs down
  if (!plain && !turned) return;
  constexpr double kLowSlack = 1e-6, kHighSlack = 1e-3;
  // A and B, the two positions of one axis, become the whole pixels around them.
  auto fit = [&](double& A, double& B) {
    if (!(std::fabs(B - A) > eps)) return false;  // flat: nothing is drawn
    const bool ascending = A < B;
    const double lo = std::floor(std::min(A, B) + kLowSlack);
    const double hi = std::max(lo + 1, std::ceil(std::max(A, B) - kHighSlack));
    A = ascending ? lo : hi;
    B = ascending ? hi : lo;
    return true;
  };
  // The far corner along each axis: the top edge's end across, the left edge's end down.
  double x0 = UL.X, x1 = plain ? UR.X : LL.X, y0 = UL.Y, y1 = plain ? LL.Y : UR.Y;
  if (!fit(x0, x1) || !fit(y0, y1)) return;
  UL = {x0, y0};
  UR = plain ? TPDFPoint{x1, y0} : TPDFPoint{x0, y1};
  LL = plain ? TPDFPoint{x0, y1} : TPDFPoint{x1, y0};
}

TReductionSpans TPDFImageDecoder::TReduction::Columns() const {
  return At[0] > 0 ? AlignedSpans(SourceWidth, At[2], At[0]) : EvenSpans(SourceWidth, Width);
}

TReductionSpans TPDFImageDecoder::TReduction::Rows() const {
  return At[1] > 0 ? AlignedSpans(SourceHeight, At[3], At[1]) : EvenSpans(SourceHeight, Height);
}

bool TPDFImageDecoder::PlanReduction(const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                                     TReduction& Plan) const {
  // The picture as it stands: the bits of a 1-bit one, its surface, or the
  // picture a kept reduction was made from.
  const TBRKBitmap* bilevel = FSurface ? nullptr : BilevelPicture();
  const int pw = bilevel ? bilevel->Width() : FSurface ? FSurface->Width() : FReducedFromWidth;
  const int ph = bilevel ? bilevel->Height() : FSurface ? FSurface->Height() : FReducedFromHeight;
  return PlanReduction(pw, ph, UL, UR, LL, Plan);
}

bool TPDFImageDecoder::PlanReduction(int pw, int ph, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                                     TReduction& Plan) const {
  if (pw <= 0 || ph <= 0) return false;
  // The drawn size along the picture's own axes, in device pixels.
  const double du = std::hypot(UR.X - UL.X, UR.Y - UL.Y), dv = std::hypot(LL.X - UL.X, LL.Y - UL.Y);
  if (!std::isfinite(du) || !std::isfinite(dv) || !std::isfinite(UL.X) || !std::isfinite(UL.Y)) return false;
  // Only sides drawn smaller than their pixels are averaged; a picture drawn
  // near its own size or enlarged is drawn as it is. One the codec decoded
  // smaller is averaged whenever it is larger: it was made for this size.
  const double over = FSubsampled ? 1.0 : 1.5;
  auto target = [over](int Pixels, double Drawn) {
    return Pixels > over * Drawn ? int(std::clamp(std::ceil(Drawn - 0.01), 1.0, double(Pixels))) : Pixels;
  };
  Plan = TReduction();
  Plan.SourceWidth = pw, Plan.SourceHeight = ph;
  Plan.Width = target(pw, du), Plan.Height = target(ph, dv);
  if (Plan.Width == pw && Plan.Height == ph) return false;
  // Upright: the picture's top edge runs right and its left edge down.
  const bool upright = UR.Y == UL.Y && LL.X == UL.X && UR.X > UL.X && LL.Y > UL.Y;
  const double stepX = du / pw, stepY = dv / ph;
  if (upright && Plan.Width < pw && stepX < 1) {
    Plan.At[0] = stepX, Plan.At[2] = UL.X - std::floor(UL.X);
    Plan.Left = std::floor(UL.X) + std::floor(Plan.At[2] + 0.5 * stepX);
    Plan.Width = AlignedSpanCount(pw, Plan.At[2], Plan.At[0]);
  }
  if (upright && Plan.Height < ph && stepY < 1) {
    Plan.At[1] = stepY, Plan.At[3] = UL.Y - std::floor(UL.Y);
    Plan.Top = std::floor(UL.Y) + std::floor(Plan.At[3] + 0.5 * stepY);
    Plan.Height = AlignedSpanCount(ph, Plan.At[3], Plan.At[1]);
  }
  return true;
}

bool TPDFImageDecoder::PlanMaskedReduction(int pw, int ph, const TPDFPoint& UL, const TPDFPoint& UR,
                                           const TPDFPoint& LL, TReduction& Plan) const {
  if (!PlanReduction(pw, ph, UL, UR, LL, Plan)) return false;
  // Averaged to the size drawn, whatever the fraction it is drawn from: a
  // picture drawn many times at one size is averaged once.
  auto drawnSize = [](int Pixels, double Drawn) {
    return int(std::clamp(std::ceil(Drawn - 0.01), 1.0, double(Pixels)));
  };
  if (Plan.At[0] > 0) Plan.Width = drawnSize(pw, std::hypot(UR.X - UL.X, UR.Y - UL.Y));
  if (Plan.At[1] > 0) Plan.Height = drawnSize(ph, std::hypot(LL.X - UL.X, LL.Y - UL.Y));
  Plan.At = {};
  return true;
}

bool TPDFImageDecoder::PlanKeptReduction(const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                                         TReduction& Plan) const {
  // A picture with a mask, held only as the reduction made with its mask
  // (DrawMaskedReduced), is planned as that was.
  const bool masked = FMaskType == TPDFMaskType::mtSoft || FMaskType == TPDFMaskType::mtExplicit;
  if (masked && !FSurface && !BilevelPicture() && FReduced)
    return PlanMaskedReduction(FReducedFromWidth, FReducedFromHeight, UL, UR, LL, Plan);
  return PlanReduction(UL, UR, LL, Plan);
}

bool TPDFImageDecoder::KeptReduction(const TReduction& Plan) const {
  if (!FReduced || FReduced->Width() != Plan.Width || FReduced->Height() != Plan.Height ||
      FReducedFromWidth != Plan.SourceWidth || FReducedFromHeight != Plan.SourceHeight)
    return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::fabs(FReducedAt[i] - Plan.At[i]) > 1e-9) return false;
  return true;
}

void TPDFImageDecoder::ReducedCorners(const TReduction& Plan, TPDFPoint& UL, TPDFPoint& UR, TPDFPoint& LL) {
  // A side on the grid is drawn pixel for pixel; the other keeps its place.
  if (Plan.At[0] > 0) {
    UL.X = LL.X = Plan.Left;
    UR.X = Plan.Left + Plan.Width;
  }
  if (Plan.At[1] > 0) {
    UL.Y = UR.Y = Plan.Top;
    LL.Y = Plan.Top + Plan.Height;
  }
}

bool TPDFImageDecoder::HasPixelsFor(const TPDFXForm& Mat) const {
  // One holding only a reduction the document kept (a 1-bit picture is
  // never widened whole) draws just where that reduction was made for: its
  // size and its place on the page's grid.
  if (!FSurface && !FImageStream && (!FBitmap || FBitmap->Empty()) && FReduced) return DrawsFromCache(Mat);
  if (!FSubsampled) return true;
  const int pw = FSurface ? FSurface->Width() : FBitmap ? FBitmap->Width() : 0;
  const int ph = FSurface ? FSurface->Height() : FBitmap ? FBitmap->Height() : 0;
  const TPDFPoint ul = TransformPoint(Mat, 0, 1), ur = TransformPoint(Mat, 1, 1), ll = TransformPoint(Mat, 0, 0);
  return pw + 0.5 >= std::hypot(ur.X - ul.X, ur.Y - ul.Y) && ph + 0.5 >= std::hypot(ll.X - ul.X, ll.Y - ul.Y);
}

bool TPDFImageDecoder::DrawsFromCache(const TPDFXForm& Mat) const {
  if (!FValidImage) return false;
  if (FSurface) return HasPixelsFor(Mat);
  TReduction plan;
  // Planned where Draw plans it: on the whole pixels an upright picture touches.
  TPDFPoint ul = TransformPoint(Mat, 0, 1), ur = TransformPoint(Mat, 1, 1), ll = TransformPoint(Mat, 0, 0);
  FitUprightToPixels(ul, ur, ll);
  return FReduced && FMaskType != TPDFMaskType::mtColorKey && PlanKeptReduction(ul, ur, ll, plan) &&
         KeptReduction(plan);
}

bool TPDFImageDecoder::DrawReduced(TPDFVelmor& Velmor, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                                   TColor FillColor) {
  if (Velmor.Model() != TPDFVelmorModel::pmGDIPlus) return false;
  // A 1-bit picture not yet made a surface is averaged from its bits, never
  // widened whole to four bytes a pixel; others from their surface.
  const TBRKBitmap* bilevel = FSurface ? nullptr : BilevelPicture();
  TReduction plan;
  if (!PlanKeptReduction(UL, UR, LL, plan)) return false;
  if (!KeptReduction(plan)) {
    if (!bilevel && !FSurface) return false;
    FReduced.reset();
    const int tw = plan.Width, th = plan.Height;
    const TReductionSpans columns = plan.Columns(), rows = plan.Rows();
    const int64_t out = TBRKBitmap::SizeInBytes(tw, th, TBRKPixelFormat::pf32bit);
    TBRKSurface reduced;
    if (bilevel && FMaskType == TPDFMaskType::mtStencil) {
      // Counted as white coverage (the averaged bitmap and its surface at
      // once): the fill colour is given when it is drawn.
      if (!ReserveBytes(out + TBRKBitmap::SizeInBytes(tw, th, TBRKPixelFormat::pf8bit))) return false;
      reduced = CoverageFromBitmap(ReduceStencil(*bilevel, columns, rows, TColor(0xFFFFFF)), 0);
    } else if (bilevel) {
      if (!ReserveBytes(out)) return false;
      reduced = SurfaceFromBitmap(ReducePicture(*bilevel, columns, rows));
    } else {
      if (!ReserveBytes(out)) return false;
      reduced = ReduceSurface(*FSurface, columns, rows);
    }
    if (reduced.Empty()) return false;
    FReduced = std::make_shared<const TBRKSurface>(std::move(reduced));
    FReducedFromWidth = plan.SourceWidth;
    FReducedFromHeight = plan.SourceHeight;
    FReducedAt = plan.At;
  }
  TPDFPoint ul = UL, ur = UR, ll = LL;
  ReducedCorners(plan, ul, ur, ll);
  PaintSurface(Velmor, ul, ur, ll, *FReduced, FillColor);
  return true;
}

namespace {

// Source, smaller than the W x H picture the spans split, at the spans'
// pixels: each takes the sample of Source under the middle of its span.
TBRKBitmap PickPicture(const TBRKBitmap& Source, int W, int H, const TReductionSpans& Columns,
                       const TReductionSpans& Rows) {
  const int ow = int(Columns.size()) - 1, oh = int(Rows.size()) - 1;
  TBRKBitmap out(ow, oh, TBRKPixelFormat::pf24bit);
  std::vector<int> xs(size_t(std::max(ow, 0)));
  for (int o = 0; o < ow; ++o) {
    const int64_t mid = (int64_t(Columns[size_t(o)]) + Columns[size_t(o) + 1]) / 2;
    xs[size_t(o)] = int(std::min<int64_t>(mid * Source.Width() / W, Source.Width() - 1));
  }
  for (int o = 0; o < oh; ++o) {
    const int64_t mid = (int64_t(Rows[size_t(o)]) + Rows[size_t(o) + 1]) / 2;
    const int y = int(std::min<int64_t>(mid * Source.Height() / H, Source.Height() - 1));
    uint8_t* d = out.ScanLine(o);
    for (int x = 0; x < ow; ++x, d += 4) {
      const TColor c = Source.GetPixel(xs[size_t(x)], y);
      d[0] = ColorBlue(c), d[1] = ColorGreen(c), d[2] = ColorRed(c), d[3] = 0xFF;
    }
  }
  return out;
}

// N samples spread over Out pixels (N >= Out), each in the pixel its centre
// falls in: a picture the codec reduced, each sample standing for a block
// of the full picture, keeps its place on average rather than drifting
// towards its first full sample.
TReductionSpans CentredSpans(int N, int Out) {
  if (N < Out || Out < 1) return EvenSpans(N, Out);
  TReductionSpans spans(size_t(Out) + 1, N);
  spans[0] = 0;
  int o = 0;
  for (int j = 0; j < N; ++j) {
    const int at = int(std::min<int64_t>((2 * int64_t(j) + 1) * Out / (2 * int64_t(N)), Out - 1));
    while (o < at) spans[size_t(++o)] = j;
  }
  for (size_t i = 0; i + 1 < spans.size(); ++i)
    if (spans[i] >= spans[i + 1]) return EvenSpans(N, Out);  // a pixel without a sample
  return spans;
}

}  // namespace

bool TPDFImageDecoder::DrawMaskedReduced(TPDFVelmor& Velmor, const TPDFPoint& UL, const TPDFPoint& UR,
                                         const TPDFPoint& LL) {
  if (Velmor.Model() != TPDFVelmorModel::pmGDIPlus) return false;
  if (FMaskType != TPDFMaskType::mtSoft && FMaskType != TPDFMaskType::mtExplicit) return false;
  // A picture the document's cache gave kept only its average, and the size
  // of the picture it was made from.
  const bool pictures = FBitmap && !FBitmap->Empty() && FMaskBitmap && !FMaskBitmap->Empty();
  if (!pictures && !FReduced) return false;
  // The picture and its mask meet at the larger size of each side, as
  // MatchMaskSize brings them together for a drawing at full size.
  const int w = pictures ? std::max(FBitmap->Width(), FMaskBitmap->Width()) : FReducedFromWidth;
  const int h = pictures ? std::max(FBitmap->Height(), FMaskBitmap->Height()) : FReducedFromHeight;
  TReduction plan;
  if (!PlanMaskedReduction(w, h, UL, UR, LL, plan)) return false;
  if (!KeptReduction(plan)) {
    if (!pictures) return false;
    FReduced.reset();
    // The reduced picture, its mask and the surface made of them.
    if (!ReserveBytes(3 * TBRKBitmap::SizeInBytes(plan.Width, plan.Height, TBRKPixelFormat::pf32bit))) return false;
    const TReductionSpans columns = plan.Columns(), rows = plan.Rows();
    // A picture the codec decoded at a reduced scale, each of its samples a
    // whole block of its mask's, is averaged over its own samples.
    auto fit = [&](const TBRKBitmap& B) {
      if (B.Width() == w && B.Height() == h) return ReducePicture(B, columns, rows);
      if (FCodecReduced && &B == FBitmap.get() && B.Width() >= plan.Width && B.Height() >= plan.Height)
        return ReducePicture(B, CentredSpans(B.Width(), plan.Width), CentredSpans(B.Height(), plan.Height));
      return PickPicture(B, w, h, columns, rows);
    };
    const TBRKBitmap mask = fit(*FMaskBitmap);
    TBRKSurface reduced = SurfaceFromBitmap(fit(*FBitmap), &mask, StartsWithA(FMaskDecode, "[ 1 0"));
    if (reduced.Empty()) return false;
    FReduced = std::make_shared<const TBRKSurface>(std::move(reduced));
    FReducedFromWidth = w;
    FReducedFromHeight = h;
    FReducedAt = plan.At;
  }
  TPDFPoint ul = UL, ur = UR, ll = LL;
  ReducedCorners(plan, ul, ur, ll);
  PaintSurface(Velmor, ul, ur, ll, *FReduced, 0);
  return true;
}

void TPDFImageDecoder::Draw(TPDFVelmor& Velmor, const TPDFXForm& Mat, TColor FillColor) {
  if (!FValidImage) return;
  // Set again below when this drawing cannot be made.
  FDrawException = false;
  try {
    TPDFPoint ul = TransformPoint(Mat, 0, 1);
    TPDFPoint ur = TransformPoint(Mat, 1, 1);
    TPDFPoint ll = TransformPoint(Mat, 0, 0);
    // The picture's own scale, before it is placed on whole pixels.
    const double across = std::hypot(ur.X - ul.X, ur.Y - ul.Y), down = std::hypot(ll.X - ul.X, ll.Y - ul.Y);
    // Drawn on whole device pixels (the plain model rounds its own corners),
    // and averaged for exactly those.
    if (Velmor.Model() == TPDFVelmorModel::pmGDIPlus) FitUprightToPixels(ul, ur, ll);
    struct TInterpolation {
      TPDFVelmor& V;
      bool Was;
      ~TInterpolation() { V.SetInterpolateImages(Was); }
    } interpolation{Velmor, Velmor.InterpolateImages()};
    Velmor.SetInterpolateImages(FInterpolate);
    // A 1-bit picture drawn smaller is averaged from its bits before any
    // surface is made: a surface of its full size is four bytes a pixel.
    const bool colorKey = FMaskType == TPDFMaskType::mtColorKey;
    // A picture kept only reduced (from the document's cache) draws at that size or not at all.
    if (!colorKey && !FSurface && (BilevelPicture() || FReduced) && DrawReduced(Velmor, ul, ur, ll, FillColor))
      return;
    // A masked picture drawn smaller is averaged with its mask to the size
    // drawn, once for each size: never both widened to the larger one whole.
    if (!FSurface && DrawMaskedReduced(Velmor, ul, ur, ll)) return;
    MakeSurface();
    if (!FSurface) {
      // A picture that cannot be made ready for drawing (over a budget, out
      // of memory) is a failure the renderer reports, not a blank.
      FDrawException = true;
      return;
    }
    if (!colorKey && DrawReduced(Velmor, ul, ur, ll, FillColor)) return;
    if (FMaskType == TPDFMaskType::mtStencil) {
      // A stencil drawn smaller than its samples (glyphs of scanned text) is
      // averaged, so that thin strokes thin out rather than drop out.
      if (across < FWidth || down < FHeight) Velmor.SetInterpolateImages(true);
    } else if (EnlargedALittle(across / FSurface->Width(), down / FSurface->Height())) {
      // Enlarged by up to twice its pixels, a picture is interpolated, as
      // both pdftoppm and mutool draw it: repeating the nearest pixel makes
      // every few one-pixel strokes two pixels wide.
      Velmor.SetInterpolateImages(true);
    }
    PaintSurface(Velmor, ul, ur, ll, *FSurface, FillColor);
  } catch (const std::exception&) {
    // An image that cannot be painted is left out, and reported; the page goes on.
    FDrawException = true;
  }
}

bool TPDFImageDecoder::PatchPNGPalette(std::string& Stream, TPDFPNGPaletteOperation Operation, TColor Color) {
  TPNGReader r;
  r.FSkipImageData = true;
  r.LoadFromStream(Stream);
  if (r.FPaletteSize != 2 || r.FPaletteData.size() != 6 || r.FPalettePosition < 8) return false;
  const size_t pal = size_t(r.FPalettePosition);
  if (pal + 6 + 4 > Stream.size()) return false;
  auto* p = reinterpret_cast<uint8_t*>(Stream.data()) + pal;
  switch (Operation) {
    case TPDFPNGPaletteOperation::SetTrans: {
      std::memcpy(FOriginalPNGPalette.data(), p, 6);
      FPaletteSaved = true;
      const bool firstBlack = p[0] == 0 && p[1] == 0 && p[2] == 0;
      uint8_t* entry = firstBlack ? p + 3 : p;
      entry[0] = ColorRed(Color), entry[1] = ColorGreen(Color), entry[2] = ColorBlue(Color);
      const uint8_t* chunk = firstBlack ? kTransFirst : kTransSecond;
      const std::string_view trns(reinterpret_cast<const char*>(chunk), 14);
      RecomputePNGChunkCRC(Stream, pal - 8);
      if (r.FTransparencyPosition > 0) {
        const size_t at = size_t(r.FTransparencyPosition);
        if (at + 12 > Stream.size()) return true;
        const uint64_t old = uint64_t(ReadU32(Stream, at)) + 12;
        if (at + old > Stream.size()) return true;
        Stream.replace(at, size_t(old), trns);  // in place when it is our own 14-byte chunk
      } else if (r.FFirstDataPosition > 0 && size_t(r.FFirstDataPosition) <= Stream.size()) {
        Stream.insert(size_t(r.FFirstDataPosition), trns);
      }
      return true;
    }
    case TPDFPNGPaletteOperation::Reset:
      if (!FPaletteSaved) return true;
      std::memcpy(p, FOriginalPNGPalette.data(), 6);
      RecomputePNGChunkCRC(Stream, pal - 8);
      return true;
    case TPDFPNGPaletteOperation::Swap: {
      uint8_t t[3];
      std::memcpy(t, p, 3);
      std::memmove(p, p + 3, 3);
      std::memcpy(p + 3, t, 3);
      std::memcpy(FOriginalPNGPalette.data(), p, 6);
      FPaletteSaved = true;
      RecomputePNGChunkCRC(Stream, pal - 8);
      return true;
    }
  }
  return false;
}

}  // namespace kfv
