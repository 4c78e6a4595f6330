/*
 * Writes a decoded bitmap as a PNG. The signature and IHDR come first, then an iCCP chunk holding
 * the deflated profile if there is one. Palette pictures add PLTE and a trimmed tRNS. Each row,
 * with a leading filter byte, goes through one TPNGDeflater into a single IDAT, and the whole file
 * is appended to Out at the end.
 */
#include "engine/device/png_encoder.h"

#include <algorithm>

#include "engine/device/png_stream.h"

namespace kfv {

namespace {

// Four bytes, most significant first.
void PutU32(std::string& S, uint32_t V) {
  for (int shift = 24; shift >= 0; shift -= 8) S += static_cast<char>((V >> shift) & 0xFF);
}

}  // namespace

void EncodePNG(const TBRKDecodedImage& Image, std::string& Out, TPNGCompression Compression) {
  const TBRKBitmap& b = Image.Bitmap;
  const int w = b.Width(), h = b.Height();
  if (w <= 0 || h <= 0) throw EPNGError("PNG of an empty picture");
  const TBRKPixelFormat f = b.PixelFormat();
  const bool palette = f == TBRKPixelFormat::pf1bit || f == TBRKPixelFormat::pf8bit;
  const bool alpha = f == TBRKPixelFormat::pf32bit && b.HasAlpha();
  const int depth = f == TBRKPixelFormat::pf1bit ? 1 : 8;
  // Colour type 3 for palette pictures, 6 for 32-bit with alpha, 2 for the rest.
  const int colorType = palette ? 3 : alpha ? 6 : 2;

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutU32(ihdr, uint32_t(w));
  PutU32(ihdr, uint32_t(h));
  ihdr += char(depth);
  ihdr += char(colorType);
  ihdr.append(3, '\0');
  AppendPNGChunk(png, "IHDR", ihdr);

  if (!Image.ICCProfile.empty()) {
    TPNGDeflater z;
    std::string iccp("ICC Profile");
    // The profile name ends in a NUL, then a zero compression method byte, then the zlib data.
    iccp.append(2, '\0');
    z.Feed(reinterpret_cast<const uint8_t*>(Image.ICCProfile.data()), Image.ICCProfile.size(), iccp);
    z.Finish(iccp);
    AppendPNGChunk(png, "iCCP", iccp);
  }

  if (palette) {
    // Every index a pixel uses has an entry, in the bitmap's order.
    size_t entries = f == TBRKPixelFormat::pf1bit ? 2 : std::max<size_t>(b.Palette().size(), 1);
    if (f == TBRKPixelFormat::pf8bit)
      for (int y = 0; y < h; ++y) {
        const uint8_t* r = b.ScanLine(y);
        entries = std::max(entries, size_t(*std::max_element(r, r + w)) + 1);
      }
    std::string plte;
    for (size_t i = 0; i < entries; ++i) {
      const TColor c = i < b.Palette().size() ? b.Palette()[i] : 0;
      plte += char(ColorRed(c));
      plte += char(ColorGreen(c));
      plte += char(ColorBlue(c));
    }
    AppendPNGChunk(png, "PLTE", plte);
    // Trailing opaque entries need not be written.
    size_t n = std::min(Image.PaletteAlpha.size(), entries);
    while (n > 0 && Image.PaletteAlpha[n - 1] == 255) --n;
    // An alpha table of [255 0 255 255] is trimmed to 2 bytes; an all-opaque one writes no tRNS.
    if (n > 0)
      AppendPNGChunk(png, "tRNS", std::string_view(reinterpret_cast<const char*>(Image.PaletteAlpha.data()), n));
  }

  // Palette rows are copied packed as the bitmap stores them; other rows take 3 or 4 bytes per
  // pixel.
  const size_t rowBytes = palette ? TBRKBitmap::RowBytes(w, f) : size_t(w) * (alpha ? 4 : 3);
  // Byte 0 is the filter type and stays 0.
  std::vector<uint8_t> row(rowBytes + 1, 0);
  std::string idat;
  {
    TPNGDeflater z(Compression);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = b.ScanLine(y);
      uint8_t* d = row.data() + 1;
      if (palette) {
        std::copy(s, s + rowBytes, d);
      } else {
        // Source pixels are 4 bytes, blue first; they are written red, green, blue, plus alpha
        // when present.
        for (int x = 0; x < w; ++x, s += 4) {
          *d++ = s[2];
          *d++ = s[1];
          *d++ = s[0];
          if (alpha) *d++ = s[3];
        }
      }
      z.Feed(row.data(), row.size(), idat);
    }
    z.Finish(idat);
  }
  AppendPNGChunk(png, "IDAT", idat);
  AppendPNGChunk(png, "IEND", {});
  // The file is added to Out only once every chunk has been built.
  Out += png;
}

}  // namespace kfv
