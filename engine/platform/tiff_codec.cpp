/*
 * Decodes TIFF data held in memory through libtiff's client I/O callbacks, which read from a
 * TMemoryFile cursor and refuse every write. Each entry point opens its own TTiff, which installs
 * quiet handlers and a single-allocation cap, and closes the file when it goes out of scope.
 * DecodeTIFF has libtiff write an RGBA raster straight into a 32-bit bitmap, then rewrites it in
 * place as B, G, R, A with unpremultiplied colour, and turns a one-bit grey picture without alpha
 * into a two-entry palette bitmap. The bilevel entry points bypass the RGBA path and read packed
 * one-bit scanlines, either into one buffer or handed row by row to a callback.
 */
#include "engine/platform/tiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace kfv {

namespace {

// Pos stays within 0..Size: ReadProc never goes past Size, and SeekProc refuses any target outside
// that range.
struct TMemoryFile {
  const uint8_t* Data;
  toff_t Size;
  toff_t Pos;
};

// A read near the end is short: Size 100, Pos 90 and a request for 32 give 10 bytes and leave Pos
// at 100, after which reads give 0.
tmsize_t ReadProc(thandle_t H, void* Buf, tmsize_t Size) {
  auto* f = static_cast<TMemoryFile*>(H);
  if (Size <= 0 || f->Pos >= f->Size) return 0;
  const toff_t n = std::min<toff_t>(toff_t(Size), f->Size - f->Pos);
  std::memcpy(Buf, f->Data + f->Pos, size_t(n));
  f->Pos += n;
  return tmsize_t(n);
}

// The file is opened read-only, so any write is reported as failed.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t H, toff_t Off, int Whence) {
  auto* f = static_cast<TMemoryFile*>(H);
  if (Whence != SEEK_SET && Whence != SEEK_CUR && Whence != SEEK_END) return toff_t(-1);
  // toff_t is unsigned, so a backward SEEK_CUR arrives as a huge value that int64_t turns negative
  // again: Pos 50 with an offset of -10 gives target 40.
  const int64_t base = Whence == SEEK_CUR ? int64_t(f->Pos) : Whence == SEEK_END ? int64_t(f->Size) : 0;
  int64_t target;
  // A place before the start or beyond the data is refused, never wrapped.
  if (__builtin_add_overflow(base, int64_t(Off), &target) || target < 0 || uint64_t(target) > f->Size)
    return toff_t(-1);
  f->Pos = toff_t(target);
  return f->Pos;
}

// The bytes belong to the caller, so closing releases nothing; Data must outlive the TTiff.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t H) { return static_cast<TMemoryFile*>(H)->Size; }
// Reporting no mapping, together with the "m" in the open mode, makes libtiff read everything
// through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Swallows libtiff's errors and warnings; failures reach the caller through return values and Fail
// instead.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// An open TIFF over memory, closed with the object.
class TTiff {
 public:
  explicit TTiff(std::string_view Data) : FFile{reinterpret_cast<const uint8_t*>(Data.data()), Data.size(), 0} {
    // Under 8 bytes there is no room for a TIFF header, so FTiff stays null and Get reports
    // failure.
    if (Data.size() < 8) return;
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    if (!o) return;
    TIFFOpenOptionsSetErrorHandlerExtR(o, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(o, QuietHandler, nullptr);
    // No single libtiff allocation may exceed 2^28 bytes (256 MiB).
    TIFFOpenOptionsSetMaxSingleMemAlloc(o, tmsize_t(1) << 28);
    FTiff = TIFFClientOpenExt("memory", "rm", &FFile, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, o);
    TIFFOpenOptionsFree(o);
  }
  ~TTiff() {
    if (FTiff) TIFFClose(FTiff);
  }
  TTiff(const TTiff&) = delete;
  TTiff& operator=(const TTiff&) = delete;
  // Null when the open failed; callers check this before any other call.
  TIFF* Get() const { return FTiff; }

 private:
  TMemoryFile FFile;
  TIFF* FTiff = nullptr;
};

// Error may be null; the result is always false so that callers can return it directly.
bool Fail(std::string* Error, const char* Why) {
  if (Error) *Error = Why;
  return false;
}

// A one-bit grey picture (a fax page) stays a two-entry palette picture
// whose indices are the stored samples: entry 0 is white when 0 means white,
// black when 0 means black. Whoever turns it into a PNG then keeps that
// palette, which a stencil's colouring patches. False only when the bitmap
// cannot be made.
bool Bilevel(TIFF* T, TBRKBitmap& Picture) {
  // A picture lacking these tags is left as it is; that is not a failure.
  uint16_t bits = 0, samples = 0, photometric = 0;
  if (!TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &photometric))
    return true;
  if (bits != 1 || samples != 1 || (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
    return true;
  const bool zeroIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
  TBRKBitmap out;
  try {
    out = TBRKBitmap(Picture.Width(), Picture.Height(), TBRKPixelFormat::pf1bit);
  } catch (const EBRKBitmapError&) {
    return false;
  }
  const TColor white = MakeColor(255, 255, 255), black = 0;
  // The palette is ordered so that each index equals the stored sample: for min-is-white, index 0
  // is white.
  out.SetPalette(zeroIsWhite ? std::vector<TColor>{white, black} : std::vector<TColor>{black, white});
  for (int y = 0; y < Picture.Height(); ++y) {
    const uint8_t* s = Picture.ScanLine(y);
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < Picture.Width(); ++x, s += 4) {
      // Reads the green byte of each B, G, R, A pixel and treats 128 and above as light.
      const bool light = s[1] >= 128;
      // A bit is set when the pixel's shade is not the one index 0 stands for; x 10 sets bit
      // 0x80>>2 = 0x20 in byte 1.
      if (light != zeroIsWhite) d[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
  Picture = std::move(out);
  return true;
}

}  // namespace

// Returns 0 when the data cannot be opened, and never more than 65535.
int TIFFFrameCount(std::string_view Data) {
  TTiff t(Data);
  if (!t.Get()) return 0;
  // Directory chains are bounded by libtiff's loop detection; cap the count anyway.
  return int(std::min<tdir_t>(TIFFNumberOfDirectories(t.Get()), 65535));
}

bool DecodeTIFF(std::string_view Data, int Frame, TBRKDecodedImage& Image, std::string* Error) {
  TTiff t(Data);
  if (!t.Get()) return Fail(Error, "not a TIFF");
  // Frame 0 is the directory libtiff opens on; any other frame must be reached with
  // TIFFSetDirectory.
  if (Frame < 0 || (Frame > 0 && !TIFFSetDirectory(t.Get(), tdir_t(Frame)))) return Fail(Error, "TIFF frame missing");
  uint32_t w = 0, h = 0;
  TIFFGetField(t.Get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.Get(), TIFFTAG_IMAGELENGTH, &h);
  if (!ImageSizeWithinBudget(w, h)) return Fail(Error, "TIFF size outside the pixel budget");
  char message[1024] = {0};
  // Rejects layouts that libtiff's RGBA reader cannot handle; libtiff needs a message buffer of
  // 1024 bytes here.
  if (!TIFFRGBAImageOK(t.Get(), message)) return Fail(Error, "TIFF picture not supported");
  // libtiff writes its raster straight into the bitmap's pixels (four bytes a
  // pixel, rows packed), so the picture is held once.
  TBRKDecodedImage out;
  try {
    out.Bitmap = TBRKBitmap(int(w), int(h), TBRKPixelFormat::pf32bit);
  } catch (const EBRKBitmapError&) {
    return Fail(Error, "TIFF bitmap cannot be made");
  }
  static_assert(sizeof(uint32_t) == 4);
  // The raster is written as w*h packed words, so rows with padding would misplace pixels.
  if (out.Bitmap.Stride() != int(w) * 4) return Fail(Error, "TIFF bitmap rows are not packed");
  auto* raster = reinterpret_cast<uint32_t*>(out.Bitmap.Bits());
  // ORIENTATION_TOPLEFT puts row 0 at the top; the final 0 lets libtiff carry on past read errors.
  if (!TIFFReadRGBAImageOriented(t.Get(), w, h, raster, ORIENTATION_TOPLEFT, 0))
    return Fail(Error, "TIFF picture cannot be decoded");
  const size_t n = size_t(w) * size_t(h);
  bool alpha = false;
  uint8_t* d = out.Bitmap.Bits();
  // The pixels are read back as the 32-bit values libtiff wrote.
  auto pixel = [&](size_t i) {
    uint32_t p;
    std::memcpy(&p, d + 4 * i, 4);
    return p;
  };
  // The first pass only decides whether any pixel is not fully opaque, and stops at the first one
  // found.
  for (size_t i = 0; i < n && !alpha; ++i) alpha = TIFFGetA(pixel(i)) != 255;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = pixel(i);  // read whole before its bytes are rewritten
    uint8_t* q = d + 4 * i;
    unsigned r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p), a = TIFFGetA(p);
    // Example: r 64 at a 128 gives (16320+64)/128 = 128; alpha 0 and 255 leave the colour
    // unchanged.
    if (alpha && a > 0 && a < 255) {  // the raster is premultiplied
      r = std::min(255u, (r * 255 + a / 2) / a);
      g = std::min(255u, (g * 255 + a / 2) / a);
      b = std::min(255u, (b * 255 + a / 2) / a);
    }
    // The packed RGBA value is rewritten in the bitmap's B, G, R, A byte order.
    q[0] = uint8_t(b), q[1] = uint8_t(g), q[2] = uint8_t(r), q[3] = uint8_t(a);
  }
  out.Bitmap.SetHasAlpha(alpha);
  // Only an opaque picture is tested for the one-bit palette form.
  if (!alpha && !Bilevel(t.Get(), out.Bitmap)) return Fail(Error, "TIFF bitmap cannot be made");
  // Image is replaced only here, after every step has succeeded.
  Image = std::move(out);
  return true;
}

bool DecodeTIFFBilevel(std::string_view Data, int64_t MaxPixels, TBRKBilevelSamples& Samples, std::string* Error) {
  TTiff t(Data);
  if (!t.Get()) return Fail(Error, "not a TIFF");
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0, photometric = 0;
  TIFFGetField(t.Get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.Get(), TIFFTAG_IMAGELENGTH, &h);
  // When the tags are absent, the defaulted reads give libtiff's defaults, one bit and one sample.
  if (!TIFFGetFieldDefaulted(t.Get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(t.Get(), TIFFTAG_SAMPLESPERPIXEL, &samples) || bits != 1 || samples != 1)
    return Fail(Error, "TIFF picture is not bilevel");
  TIFFGetFieldDefaulted(t.Get(), TIFFTAG_PHOTOMETRIC, &photometric);
  // The product is taken in 64 bits so that a huge width times height cannot wrap past MaxPixels.
  if (w == 0 || h == 0 || int64_t(w) * int64_t(h) > MaxPixels) return Fail(Error, "TIFF size outside the pixel budget");
  // Packed rows round up to whole bytes: width 10 gives 2 bytes.
  const size_t rowBytes = (size_t(w) + 7) / 8;
  // Each TIFFReadScanline call must fill exactly one packed row of the buffer.
  if (size_t(TIFFScanlineSize(t.Get())) != rowBytes) return Fail(Error, "TIFF rows are not packed");
  TBRKBilevelSamples out;
  out.Width = int(w);
  out.Height = int(h);
  out.MinIsBlack = photometric == PHOTOMETRIC_MINISBLACK;
  // The rows are zeroed before reading, and each one is then read in order; a negative result from
  // libtiff ends the decode.
  out.Rows.assign(rowBytes * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    if (TIFFReadScanline(t.Get(), out.Rows.data() + rowBytes * y, y, 0) < 0)
      return Fail(Error, "TIFF row cannot be decoded");
  Samples = std::move(out);
  return true;
}

bool DecodeTIFFBilevelRows(std::string_view Data, int64_t MaxPixels, int& Width, int& Height,
                           const std::function<void(const uint8_t* Row)>& Row, std::string* Error) {
  TTiff t(Data);
  if (!t.Get()) return Fail(Error, "not a TIFF");
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0;
  TIFFGetField(t.Get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.Get(), TIFFTAG_IMAGELENGTH, &h);
  if (!TIFFGetFieldDefaulted(t.Get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(t.Get(), TIFFTAG_SAMPLESPERPIXEL, &samples) || bits != 1 || samples != 1)
    return Fail(Error, "TIFF picture is not bilevel");
  // Width and Height are handed back as int, so larger values are refused here.
  if (w == 0 || h == 0 || w > uint32_t(INT32_MAX) || h > uint32_t(INT32_MAX) || int64_t(w) * int64_t(h) > MaxPixels)
    return Fail(Error, "TIFF size outside the pixel budget");
  const size_t rowBytes = (size_t(w) + 7) / 8;
  if (size_t(TIFFScanlineSize(t.Get())) != rowBytes) return Fail(Error, "TIFF rows are not packed");
  // Width and Height are written before the first row and stay written even when a later row
  // fails.
  Width = int(w);
  Height = int(h);
  // The callback sees this same buffer on every call and must copy whatever it keeps.
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(t.Get(), row.data(), y, 0) < 0) return Fail(Error, "TIFF row cannot be decoded");
    Row(row.data());
  }
  return true;
}

}  // namespace kfv
