// Image dictionaries from PDF text, sample packing, and the decoded picture
// read back whatever form the decoder left it in (PNG through libpng, BMP or
// bitmap through the bitmap's own pixels).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pdf_structure.h"
#include "engine/images/image_decoder.h"
#include "tests/libpng_oracle.h"

namespace kfv::image_test {

using TRGB = std::array<int, 3>;

inline TRGB RGBOf(TColor C) { return {ColorRed(C), ColorGreen(C), ColorBlue(C)}; }

// A byte-string literal with its NULs.
template <size_t N>
std::string Bytes(const char (&S)[N]) {
  return std::string(S, N - 1);
}

// Samples of Bits bits, PerRow samples a row, packed from the most
// significant bit, rows on byte boundaries, 16-bit samples big-endian.
inline std::string Pack(const std::vector<unsigned>& Samples, int Bits, size_t PerRow) {
  std::string out;
  for (size_t row = 0; row * PerRow < Samples.size(); ++row) {
    if (Bits >= 8) {
      for (size_t i = 0; i < PerRow; ++i) {
        const unsigned v = Samples[row * PerRow + i];
        if (Bits == 16) out.push_back(char(v >> 8));
        out.push_back(char(v & 0xFF));
      }
      continue;
    }
    unsigned acc = 0;
    int used = 0;
    for (size_t i = 0; i < PerRow; ++i) {
      acc = (acc << Bits) | Samples[row * PerRow + i];
      used += Bits;
      if (used == 8) {
        out.push_back(char(acc));
        acc = 0;
        used = 0;
      }
    }
    if (used) out.push_back(char(acc << (8 - used)));
  }
  return out;
}

// The picture as colours and alphas, row by row.
struct TPicture {
  bool Ok = false;
  int Width = 0, Height = 0;
  std::vector<TRGB> Pixels;
  std::vector<int> Alpha;
  TRGB At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  int AlphaAt(int X, int Y) const { return Alpha[size_t(Y) * size_t(Width) + size_t(X)]; }
};

inline TPicture FromPNG(const std::string& Png) {
  TPicture p;
  const libpng_oracle::TPng d = libpng_oracle::Decode(Png);
  if (!d.Ok) return p;
  p.Width = int(d.Width);
  p.Height = int(d.Height);
  for (uint32_t y = 0; y < d.Height; ++y) {
    const std::vector<uint8_t>& r = d.Rows[y];
    for (uint32_t x = 0; x < d.Width; ++x) {
      if (d.ColorType == PNG_COLOR_TYPE_RGB && d.Depth == 8) {
        p.Pixels.push_back({r[3 * x], r[3 * x + 1], r[3 * x + 2]});
        p.Alpha.push_back(255);
      } else if (d.ColorType == PNG_COLOR_TYPE_RGB_ALPHA && d.Depth == 8) {
        p.Pixels.push_back({r[4 * x], r[4 * x + 1], r[4 * x + 2]});
        p.Alpha.push_back(r[4 * x + 3]);
      } else if (d.ColorType == PNG_COLOR_TYPE_PALETTE) {
        const int perByte = 8 / d.Depth;
        const int shift = 8 - d.Depth * (1 + int(x % uint32_t(perByte)));
        const size_t i = (r[x / uint32_t(perByte)] >> shift) & ((1 << d.Depth) - 1);
        p.Pixels.push_back({d.Palette[3 * i], d.Palette[3 * i + 1], d.Palette[3 * i + 2]});
        p.Alpha.push_back(i < d.Trns.size() ? d.Trns[i] : 255);
      } else {
        return TPicture();
      }
    }
  }
  p.Ok = true;
  return p;
}

inline TPicture FromBitmap(const TBRKBitmap& B) {
  TPicture p;
  p.Width = B.Width();
  p.Height = B.Height();
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      p.Pixels.push_back(RGBOf(B.GetPixel(x, y)));
      p.Alpha.push_back(B.GetAlpha(x, y));
    }
  p.Ok = true;
  return p;
}

// The decoder's picture: its PNG stream decoded by libpng, else the surface
// a draw made of it (colours where the alpha is 0 are lost there; grey
// levels as greys), else its bitmap.
inline TPicture PictureOf(const TPDFImageDecoder& D) {
  if (D.ImageStream() && D.ImageStream()->compare(0, 4, "\x89PNG") == 0) return FromPNG(*D.ImageStream());
  if (D.Surface() && D.GreyLevels()) {
    TPicture p;
    p.Width = D.Surface()->Width(), p.Height = D.Surface()->Height();
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x) {
        const int v = D.Surface()->Row(y)[x];
        p.Pixels.push_back(TRGB{v, v, v});
        p.Alpha.push_back(255);
      }
    p.Ok = true;
    return p;
  }
  if (D.Surface()) return FromBitmap(BitmapFromSurface(*D.Surface()));
  if (D.Bitmap()) return FromBitmap(*D.Bitmap());
  return TPicture();
}

// A page of W x H pixels in one colour and a device drawing on it the way
// pages are drawn (images without smoothing).
struct TPage {
  TPage(int W, int H, TColor Background) : Bitmap(W, H, TBRKPixelFormat::pf24bit) {
    Bitmap.Canvas().BrushColor = Background;
    Bitmap.Canvas().FillRect(0, 0, W, H);
    Device.UseGDIPlusModel(Bitmap.Canvas(), TGDIPlusSettings());
  }
  // Image space's unit square onto the whole page, y up.
  TPDFXForm Full() const {
    TPDFXForm m;
    m.eM11 = Bitmap.Width();
    m.eM22 = -Bitmap.Height();
    m.eDy = Bitmap.Height();
    return m;
  }
  TRGB At(int X, int Y) const { return RGBOf(Bitmap.GetPixel(X, Y)); }
  TBRKBitmap Bitmap;
  TPDFVelmor Device;
};

// Image streams and other objects from PDF text; references resolve through a table.
class ImageFixture : public ::testing::Test {
 protected:
  TPDFObject* Parse(const std::string& Text) { return S.Decode(Text); }
  TPDFStream* Stream(const std::string& DictText, const std::string& Data) {
    return S.NewStreamWithDict(Data, PDFCast<TPDFDictionary>(Parse(DictText)));
  }
  void Define(int N, const std::string& Text) { Objects[N] = Parse(Text); }
  void DefineStream(int N, const std::string& DictText, const std::string& Data) {
    Objects[N] = Stream(DictText, Data);
  }
  TPDFFindObjectEvent Find() {
    return [this](TPDFIndRef* Ref) -> TPDFObject* {
      ++Lookups;
      auto it = Objects.find(Ref->ObjNum);
      return it == Objects.end() ? nullptr : it->second;
    };
  }
  std::unique_ptr<TPDFImageDecoder> NewDecoder() {
    auto d = std::make_unique<TPDFImageDecoder>();
    d->OnFindObject = Find();
    return d;
  }
  // A decoder loaded from an image XObject of DictText and Data.
  std::unique_ptr<TPDFImageDecoder> Load(const std::string& DictText, const std::string& Data) {
    auto d = NewDecoder();
    d->LoadFromPDFStream(Stream(DictText, Data));
    return d;
  }

  TPDFStructure S;
  std::map<int, TPDFObject*> Objects;
  int Lookups = 0;
};

}  // namespace kfv::image_test
