// Entries of the render fuzz targets, shared with the regression test that
// replays saved inputs: one content stream on a small page with a few
// resources of every kind, and a whole file opened from memory and rendered
// through the facade.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/streams.h"
#include "engine/core/text_strings.h"
#include "engine/render/brakapdf.h"
#include "engine/render/renderer.h"

namespace kfv::fuzz {

// The page's resources: names a content may use.
inline const char* kFuzzResources =
    "<< /ExtGState << /G0 << /LW 2 /CA 0.5 /ca 0.5 /BM /Multiply /Font [9 0 R 12] >> >> "
    "/ColorSpace << /CS0 [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] "
    "/N 1 >>] /CS1 [/DeviceN [/A /B] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] "
    "/Length 28 >>] /CS2 [/Lab << /WhitePoint [0.95 1 1.09] >>] /CS3 [/Indexed /DeviceRGB 1 <FF000000FF00>] "
    "/CS4 [/ICCBased << /N 3 >>] /CS5 [/Pattern /DeviceRGB] >> "
    "/Pattern << /P0 5 0 R /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
    "/Coords [0 0 50 50] /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
    "/N 1 >> >> >> >> "
    "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 2 "
    "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> "
    "/XObject << /Fm0 20 0 R /Im0 21 0 R /Fm1 22 0 R /St0 28 0 R >> /Properties << /OC0 23 0 R /OC1 24 0 R >> >>";

// Objects 20 and up: forms (one drawing itself), images, optional content and
// the page's annotations, by number.
inline TPDFObject* FuzzXObjectResource(TPDFStructure& S, int ObjNum) {
  auto stream = [&](const char* Dict, const std::string& Data) {
    return S.NewStreamWithDict(Data, PDFCast<TPDFDictionary>(S.Decode(Dict)));
  };
  switch (ObjNum) {
    case 20:
      return stream(
          "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [1 0 0 1 5 5] "
          "/Resources << /XObject << /Fm0 20 0 R /Im0 21 0 R >> >> >>",
          "0 1 0 rg 0 0 20 20 re f q 10 0 0 10 0 0 cm /Im0 Do Q /Fm0 Do");
    case 21:
      return stream("<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                    std::string("\x10\x80\xF0\x40", 4));
    case 22: return stream("<< /Subtype /Form /BBox [0 0 99 99] /OC 24 0 R >>", "/OC /OC0 BDC 0 0 10 10 re f EMC");
    case 23: return S.Decode("<< /Type /OCG /Name (Layer) >>");
    case 24: return S.Decode("<< /Type /OCMD /OCGs [23 0 R] /P /AnyOff >>");
    case 25: return S.Decode("<< /Type /Annot /Subtype /Square /Rect [10 10 60 40] /AP << /N 20 0 R >> >>");
    case 26: return S.Decode("<< /Type /Annot /Subtype /Link /Rect [5 50 95 60] /Border [0 0 1 [2]] /C [1 0 0] >>");
    case 27: return S.Decode("<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [5 70 65 86] >>");
    case 28:
      return stream("<< /Subtype /Image /Width 8 /Height 1 /ImageMask true /BitsPerComponent 1 >>",
                    std::string("\x5A", 1));
    default: return nullptr;
  }
}

// Interprets Data as the content of a 100 x 100 point page at 36 dpi.
inline int ContentStreamOneInput(const std::uint8_t* Data, std::size_t Size) {
  TPDFStructure s;
  TPDFObject* cell = s.NewStreamWithDict(
      "0 0 1 rg 0 0 5 5 re f",
      PDFCast<TPDFDictionary>(s.Decode("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                       "/XStep 10 /YStep 10 /Resources << /Pattern << /P0 5 0 R >> >> >>")));
  TPDFObject* content = s.NewStreamWithDict(std::string(reinterpret_cast<const char*>(Data), Size), nullptr);
  auto* page = PDFCast<TPDFDictionary>(
      s.Decode(std::string("<< /Type /Page /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [25 0 R 26 0 R 27 0 R] "
                           "/Resources ") +
               kFuzzResources + " >>"));
  std::map<int, TPDFObject*> more;
  for (int n = 20; n <= 28; ++n) more[n] = FuzzXObjectResource(s, n);
  TPDFRenderer r(nullptr);
  r.OnFindObject = [&](TPDFIndRef* Ref) -> TPDFObject* {
    if (Ref->ObjNum == 4) return content;
    if (Ref->ObjNum == 5) return cell;
    auto it = more.find(Ref->ObjNum);
    return it == more.end() ? nullptr : it->second;
  };
  r.OCGStateList = {{s.NewIndirectRef(23, 0), false}};
  r.PageDict = page;
  r.DPI = 36;
  r.GDIPlusSettings.UseGDIPlus = true;
  try {
    r.Render();
  } catch (const ERenderError&) {
  }
  return 0;
}

// Opens Data as a file (a memory file seen through /proc) through the facade
// and renders its first page at a low resolution.
inline int FacadeRenderOneInput(const std::uint8_t* Data, std::size_t Size) {
  const int fd = memfd_create("kfv-fuzz.pdf", 0);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < Size) {
    const ssize_t n = write(fd, Data + done, Size - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  {
    TToravelPDFLibrary lib;
    const int h = lib.DAOpenFile(UTF8ToWide("/proc/self/fd/" + std::to_string(fd)), u"");
    if (h) {
      lib.DAGetPageCount(h);
      lib.DAGetInformation(h, u"Title");
      TMemoryStream png;
      lib.DARenderPageToStream(h, lib.DAFindPage(h, 1), kRenderFormatPNG, 18, png);
      lib.DACloseFile(h);
    }
  }
  close(fd);
  return 0;
}

}  // namespace kfv::fuzz
