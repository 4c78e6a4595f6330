// Entries of the image-decoder fuzz targets, shared with the regression test
// that replays their findings. Budgets are smaller than the engine's so a run
// stays within the fuzzer's memory limit; the code paths are the same. Every
// property that fails aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"
#include "engine/images/image_decoder.h"
#include "engine/images/inline_image.h"
#include "engine/platform/image_codec.h"

namespace kfv::fuzz {

inline void RequireImage(bool Ok) {
  if (!Ok) std::abort();
}

constexpr int64_t kFuzzMaxPixels = int64_t(1) << 18;

// Draws the decoder's picture twice (a stencil's palette must come back) on a
// small page under a matrix taken from Seed, then checks the encoded stream.
inline void DrawAndCheck(TPDFImageDecoder& D, uint8_t Seed) {
  TBRKBitmap page(24, 16, TBRKPixelFormat::pf24bit);
  TPDFVelmor device;
  device.UseGDIPlusModel(page.Canvas(), TGDIPlusSettings());
  TPDFXForm m;
  m.eM11 = 24.0 - (Seed & 15);
  m.eM12 = (Seed >> 4) - 8;
  m.eM22 = -16;
  m.eDy = 16;
  D.Draw(device, m, MakeColor(Seed, 0, 255 - Seed));
  const std::optional<std::string> first = D.ImageStream();
  D.Draw(device, m, MakeColor(0, Seed, 0));
  if (first && D.ImageStream()) {
    RequireImage(first->size() == D.ImageStream()->size());
    // Our own PNG and BMP output always decodes.
    TBRKDecodedImage img;
    const bool ours =
        D.NativeType() == TPDFImageListItemType::nitPNG || D.NativeType() == TPDFImageListItemType::nitBMP;
    if (ours) RequireImage(DecodeImage(*D.ImageStream(), 0, img));
  }
}

// The input is an image dictionary's text and its data, then up to six more
// objects (numbers 1 to 6), sections apart by a NUL byte; an object whose text
// holds "stream\n" is a stream of the data after it. Codec filters are left to
// their own targets: their pictures are held to the codec layer's budget.
inline int ImageDictionaryOneInput(const uint8_t* Data, size_t Size) {
  std::string_view in(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::string_view> parts;
  for (size_t start = 0; parts.size() < 8;) {
    const size_t nul = in.find('\0', start);
    parts.push_back(in.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  if (parts.size() < 2) return 0;
  for (std::string_view codec : {"DCT", "JPX", "JPEG"})
    for (const std::string_view& p : parts)
      if (p.find(codec) != std::string_view::npos) return 0;
  TPDFDecodeCap cap(16u << 20);
  TPDFStructure s;
  std::map<int, TPDFObject*> objects;
  auto make = [&s](std::string_view Text, std::string_view Stream) -> TPDFObject* {
    auto* dict = PDFCast<TPDFDictionary>(s.Decode(Text));
    return dict ? static_cast<TPDFObject*>(s.NewStreamWithDict(Stream, dict)) : nullptr;
  };
  for (size_t i = 2; i < parts.size(); ++i) {
    const size_t at = parts[i].find("stream\n");
    objects[int(i - 1)] =
        at == std::string_view::npos ? s.Decode(parts[i]) : make(parts[i].substr(0, at), parts[i].substr(at + 7));
  }
  s.OnIndObjLookup = [&objects](TPDFIndRef*, int32_t Num, int32_t, TPDFObject*& Obj) {
    auto it = objects.find(Num);
    Obj = it == objects.end() ? nullptr : it->second;
  };
  auto* source = PDFCast<TPDFStream>(make(parts[0], parts[1]));
  if (!source) return 0;
  TPDFImageDecoder d;
  d.MaxPixels = kFuzzMaxPixels;
  int crypts = 0;
  d.OnDecrypt = [&crypts](TPDFStream*, TPDFIndRef*) { ++crypts; };
  d.OnEncrypt = [&crypts](TPDFStream*, TPDFIndRef*) { --crypts; };
  d.LoadFromPDFStream(source);
  RequireImage(crypts == 0);  // every decrypted stream is encrypted again
  RequireImage(!(d.LoadException() && d.Failure() == TPDFImageFailure::None));
  DrawAndCheck(d, Size ? Data[Size - 1] : 0);
  return 0;
}

// The input is a content stream: every inline image in it is parsed (the
// position must move forward and the data lie inside the content), loaded and
// drawn. Resources name a few colour spaces, Indexed and DeviceN among them.
inline int InlineImageOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view content(reinterpret_cast<const char*>(Data), Size);
  TPDFDecodeCap cap(16u << 20);
  TPDFStructure s;
  auto* resources = PDFCast<TPDFDictionary>(
      s.Decode("<< /ColorSpace << /P0 [/Indexed /DeviceRGB 3 (\\(/G\\)\\\\I/RGB)] /P1 [/Indexed /DeviceCMYK 300 <FF>] "
               "/N0 [/DeviceN [/A /B] /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] "
               "/C0 [/CalRGB << /WhitePoint [0.95 1 1.09] >>] /L0 [/Lab << /WhitePoint [0.95 1 1.09] >>] "
               "/P2 [/Indexed [/CalRGB << /WhitePoint [0.95 1 1.09] >>] 1 <FF000000FF00>] /G0 /DeviceGray >> >>"));
  auto* spaces = PDFCast<TPDFDictionary>(resources->FindValueByKeyName("ColorSpace"));
  int budget = 64;
  for (size_t at = content.find("BI"); at != std::string_view::npos && budget-- > 0; at = content.find("BI", at + 1)) {
    int32_t pos = int32_t(at) + 3;
    TPDFInlineImage img;
    const int32_t before = pos;
    if (!ParseInlineImage(content, pos, img, {}, resources)) continue;
    RequireImage(pos > before && size_t(pos) <= content.size() + 1);
    RequireImage(img.ImageData.size() <= content.size());
    if (img.Filter.find("DCT") != std::string::npos || img.Filter.find("JPX") != std::string::npos) continue;
    // As the renderer does: the resource named by the colour-space text.
    if (img.ColorSpace.size() > 1 && img.ColorSpace[0] == '/')
      img.ColorSpaceObj = spaces->FindValueByKeyName(std::string_view(img.ColorSpace).substr(1));
    TPDFImageDecoder d;
    d.MaxPixels = kFuzzMaxPixels;
    d.LoadFromInlineImage(img, &s);
    DrawAndCheck(d, uint8_t(at));
    at = size_t(pos - 1);
  }
  return 0;
}

}  // namespace kfv::fuzz
