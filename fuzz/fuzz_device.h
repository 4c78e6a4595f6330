// Entries of the drawing-device and BMP fuzz targets, shared with the
// regression test that replays saved inputs. Every property that fails aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/bitmap.h"
#include "engine/device/velmor.h"

namespace kfv::fuzz {

// Aborting turns a broken property into a crash the fuzzer keeps as a finding.
inline void RequireDevice(bool ok) {
  if (!ok) std::abort();
}

// BMP: a file that loads saves and loads again to the same pixels.
inline int BMPOneInput(const std::uint8_t* Data, std::size_t Size) {
  TBRKBitmap b;
  std::string err;
  // A refused file must say why: an empty error string counts as a failure.
  if (!b.LoadFromStream(std::string_view(reinterpret_cast<const char*>(Data), Size), &err)) {
    RequireDevice(!err.empty());
    return 0;
  }
  // Pictures above 4 << 20 (4,194,304) pixels skip the round trip, bounding the pixel-by-pixel
  // comparison below.
  if (std::size_t(b.Width()) * std::size_t(b.Height()) > 4u << 20) return 0;
  std::string again;
  b.SaveToStream(again);
  TBRKBitmap c;
  RequireDevice(c.LoadFromStream(again, &err));
  RequireDevice(c.Width() == b.Width() && c.Height() == b.Height() && c.PixelFormat() == b.PixelFormat());
  // The saved copy must match every pixel, not just the header fields checked above.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) RequireDevice(b.GetPixel(x, y) == c.GetPixel(x, y));
  return 0;
}

// Device: the bytes are a program of device calls with arbitrary numbers
// (NaN, infinities, huge values). Afterwards cairo must never have needed a
// recovery and a plain fill must still paint.
class TDeviceProgram {
 public:
  // Reads the input front to back; FPos only moves forward, in Byte.
  TDeviceProgram(const std::uint8_t* d, std::size_t n) : FData(d), FSize(n) {}
  bool More() const { return FPos < FSize; }
  // Past the end Byte yields 0, so a short input still finishes every call's arguments.
  std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  // Bytes under 200 give b - 20 plus the next byte / 256, e.g. 30 then 128 gives 10.5, so the
  // range is -20 to just under 180. Bytes 200 to 211 pick a special value, and the rest take eight
  // raw bytes as a double's bits.
  double Num() {
    std::uint8_t b = Byte();
    if (b < 200) return double(b) - 20.0 + double(Byte()) / 256.0;
    static const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     1e300,
                                     -1e300,
                                     1e8,
                                     -1e8,
                                     0.0,
                                     1e-300,
                                     4.0e6,
                                     -8.5e6,
                                     32767.5};
    // The table has twelve entries, so only bytes 200 to 211 land here.
    if (b < 200 + sizeof(special) / sizeof(special[0])) return special[b - 200];
    double v = 0;
    std::uint8_t raw[8] = {};
    for (auto& r : raw) r = Byte();
    // Copying the bits can yield any double, including NaNs with payloads and subnormals.
    std::memcpy(&v, raw, 8);
    return v;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

// The head byte's bits choose the GDI model (1), an 8-bit page (2), ProcessNullPath (4), Smoothing
// (8) and SmoothImages (16).
inline int DeviceOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  TDeviceProgram p(Data, Size);
  const std::uint8_t head = p.Byte();
  TBRKBitmap page(64, 48, (head & 2) ? TBRKPixelFormat::pf8bit : TBRKPixelFormat::pf24bit);
  page.Canvas().BrushColor = 0xFFFFFF;
  // A white page makes the closing green fill visible at the check.
  page.Canvas().FillRect(0, 0, 64, 48);
  TBRKBitmap tile(3, 2, TBRKPixelFormat::pf24bit);
  tile.SetPixel(1, 1, 0x0000FF);
  {
    TPDFVelmor d;
    TGDIPlusSettings s;
    s.ProcessNullPath = head & 4;
    s.Smoothing = head & 8;
    s.SmoothImages = head & 16;
    if (head & 1)
      d.UseGDIModel(page.Canvas());
    else
      d.UseGDIPlusModel(page.Canvas(), s);
    // The starting clip handle is restored after the program, undoing any clipping it set.
    const int start = d.GetCurrentClipRegion();
    std::vector<int> handles;
    // At most 1000 operations keep each run short whatever the input length.
    for (int ops = 0; p.More() && ops < 1000; ++ops) {
      // Byte % 27 gives 0 to 26, so only 26 reaches the default case.
      switch (p.Byte() % 27) {
        case 0: d.BeginPath(); break;
        case 1: {
          double x = p.Num(), y = p.Num();
          d.MoveTo(x, y);
          break;
        }
        case 2: {
          double x = p.Num(), y = p.Num();
          d.AddLineToPath(x, y);
          break;
        }
        case 3: {
          double a = p.Num(), b = p.Num(), c = p.Num(), e = p.Num(), f = p.Num(), g = p.Num();
          d.AddBezierToPath(a, b, c, e, f, g);
          break;
        }
        case 4: {
          double a = p.Num(), b = p.Num(), c = p.Num(), e = p.Num();
          d.AddQBezierToPath(a, b, c, e);
          break;
        }
        case 5: d.ClosePath(); break;
        case 6: d.StrokePath(); break;
        case 7: d.FillPath(); break;
        case 8: d.StrokeAndFillPath(); break;
        case 9: d.NullPath(); break;
        case 10: d.SetClippingPath(TPDFFillMode(p.Byte() % 3)); break;
        case 11: handles.push_back(d.GetCurrentClipRegion()); break;
        case 12: {
          std::uint8_t b = p.Byte();
          // With saved handles, bytes under 200 reuse one of them; otherwise int(b) - 220 gives
          // -220 to 35, mostly handles the device never issued.
          d.SetClippingRegion(!handles.empty() && b < 200 ? handles[b % handles.size()] : int(b) - 220);
          break;
        }
        case 13: d.SetLineWidth(p.Num()); break;
        case 14: {
          // Zero to eight dash entries, each possibly NaN or infinite.
          TGPDashArray a(p.Byte() % 9);
          for (auto& v : a) v = float(p.Num());
          d.SetLineDash(a, p.Num());
          break;
        }
        // int(b) - 2 gives -2 to 253, so most styles are out of range.
        case 15: d.SetLineCapStyle(int(p.Byte()) - 2); break;
        case 16: d.SetLineJoinStyle(int(p.Byte()) - 2); break;
        case 17: d.SetMiterLimit(p.Num()); break;
        // Num / 100 gives -0.2 to about 1.8, plus the special values, so alphas outside 0 to 1
        // occur.
        case 18: d.SetFillAlpha(p.Num() / 100.0); break;
        case 19: d.SetStrokeAlpha(p.Num() / 100.0); break;
        // The byte scales a fixed step, e.g. 2 * 0x010305 = 0x02060A.
        case 20: d.SetFillColor(TColor(p.Byte()) * 0x010305); break;
        case 21: d.FillClippingPath(); break;
        case 22: d.SetFillMode(TPDFFillMode(p.Byte() % 3)); break;
        case 23: {
          double a = p.Num(), b = p.Num(), c = p.Num(), e = p.Num(), f = p.Num(), g = p.Num();
          d.DrawImagePoints(a, b, c, e, f, g, tile);
          break;
        }
        case 24: {
          double a = p.Num(), b = p.Num(), c = p.Num(), e = p.Num();
          d.DrawImage(tile, a, b, c, e);
          break;
        }
        case 25: {
          // Brushes of the drawing layer on the open path.
          TBRKBrush brush;
          if (p.Byte() & 1) {
            double a = p.Num(), b = p.Num(), c = p.Num(), e = p.Num();
            std::uint8_t f = p.Byte();
            // The middle stop's position comes from Num, so it may lie outside 0 to 1 or be NaN;
            // f's low three bits set the three flags.
            brush = TBRKBrush::LinearGradient(a, b, c, e, {{0, 0xFF0000FF}, {p.Num(), 0x80FF0000}, {1, 0xFF00FF00}},
                                              f & 1, f & 2, f & 4);
          } else {
            TBRKMatrix m{p.Num(), p.Num(), p.Num(), p.Num(), p.Num(), p.Num()};
            brush = TBRKBrush::Texture(tile, m, p.Byte() & 1);
          }
          // The brush fill runs only with a drawing layer and an open path.
          if (d.Graphics() && d.HasPath()) d.Graphics()->FillPath(brush, false);
          break;
        }
        // Case 26: the stroke colour, stepped like the fill colour.
        default: d.SetStrokeColor(TColor(p.Byte()) * 0x050301); break;
      }
    }
    // Whatever came before, a restore to the unclipped start and a fill paint.
    d.NullPath();
    // Clipping returns to the handle taken before the program.
    d.SetClippingRegion(start);
    d.SetFillAlpha(1);
    d.SetFillColor(0x00FF00);
    // A closed rectangle over the whole 64 by 48 page, filled opaque green.
    d.BeginPath();
    d.MoveTo(0, 0);
    d.AddLineToPath(64, 0);
    d.AddLineToPath(64, 48);
    d.AddLineToPath(0, 48);
    d.ClosePath();
    d.FillPath();
    // The drawing layer must still exist and must never have needed a recovery.
    RequireDevice(d.Graphics() != nullptr && d.Graphics()->RecoveryCountForTesting() == 0);
  }
  // Only 24-bit pages are checked: their centre pixel (32, 24) must be exactly the green fill.
  RequireDevice(page.PixelFormat() != TBRKPixelFormat::pf24bit || page.GetPixel(32, 24) == 0x00FF00);
  return 0;
}

}  // namespace kfv::fuzz
