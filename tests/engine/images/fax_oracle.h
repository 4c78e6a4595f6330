// Fax fixtures read through libtiff: the raw strip of a TIFF with its coding
// options, and libtiff's own decoding of it (the oracle our raster must equal).
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kfv::fax_oracle {

inline std::string FaxDir() { return std::string(KFV_TEST_DATA_DIR) + "/fax/"; }

inline std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct TFaxTiff {
  bool Ok = false;
  int Width = 0, Height = 0;
  uint16_t Compression = 0, FillOrder = 1, Photometric = 0;
  uint32_t T4Options = 0, T6Options = 0;
  bool HasT4Options = false, HasT6Options = false;
  uint32_t StripOffset = 0;
  std::string Raw;              // the coded data as stored
  std::vector<uint8_t> Raster;  // libtiff's decoding: rows of (Width + 7) / 8 bytes, the samples as stored
};

// Reads a one-strip bilevel TIFF file (libtiff decodes it in full).
inline TFaxTiff ReadFaxTiffPath(const std::string& Path) {
  TFaxTiff r;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(Path.c_str(), "r");
  if (!t) return r;
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &r.Compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &r.FillOrder);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.Photometric);
  r.HasT4Options = TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &r.T4Options) == 1;
  r.HasT6Options = TIFFGetField(t, TIFFTAG_GROUP4OPTIONS, &r.T6Options) == 1;
  r.Width = int(w);
  r.Height = int(h);
  uint64_t* offsets = nullptr;
  if (TIFFNumberOfStrips(t) == 1 && TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) && offsets) {
    r.StripOffset = uint32_t(offsets[0]);
    const tmsize_t n = TIFFRawStripSize(t, 0);
    r.Raw.resize(size_t(n > 0 ? n : 0));
    if (n > 0) TIFFReadRawStrip(t, 0, r.Raw.data(), n);
    const size_t rowBytes = (size_t(w) + 7) / 8;
    r.Raster.assign(rowBytes * h, 0);
    r.Ok = true;
    for (uint32_t y = 0; y < h; ++y)
      if (TIFFReadScanline(t, r.Raster.data() + rowBytes * y, y, 0) < 0) r.Ok = false;
    if (w % 8)
      for (uint32_t y = 0; y < h; ++y) r.Raster[rowBytes * y + rowBytes - 1] &= uint8_t(0xFF00 >> (w % 8));
  }
  TIFFClose(t);
  return r;
}

inline TFaxTiff ReadFaxTiffFile(const std::string& Name) { return ReadFaxTiffPath(FaxDir() + Name); }

// The same for a TIFF in memory, through a file of the test's own.
inline TFaxTiff ReadFaxTiff(const std::string& Data) {
  static int serial = 0;
  const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("kfv-fax-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tif");
  {
    std::ofstream f(p, std::ios::binary);
    f.write(Data.data(), std::streamsize(Data.size()));
  }
  TFaxTiff r = ReadFaxTiffPath(p.string());
  std::filesystem::remove(p);
  return r;
}

// A bilevel raster (1 for black) encoded by libtiff with Compression, written
// to a file of the test's own and read back: the raw strip and libtiff's decoding.
inline TFaxTiff EncodeWithLibtiff(const std::vector<uint8_t>& Raster, int Width, int Height, uint16_t Compression) {
  static int serial = 0;
  const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("kfv-fax-enc-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".tif");
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(p.string().c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(Height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(Height));
  TIFFSetField(t, TIFFTAG_COMPRESSION, Compression);
  const size_t rowBytes = (size_t(Width) + 7) / 8;
  std::vector<uint8_t> row(rowBytes);
  bool ok = true;
  for (int y = 0; y < Height; ++y) {
    std::copy_n(Raster.begin() + std::ptrdiff_t(rowBytes * size_t(y)), rowBytes, row.begin());
    if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) ok = false;
  }
  TIFFClose(t);
  TFaxTiff r = ok ? ReadFaxTiffPath(p.string()) : TFaxTiff{};
  std::filesystem::remove(p);
  return r;
}

// Bits written as the Recommendations print them ("0001 1..."), packed from
// the most significant bit and padded with 0 bits.
inline std::string BitString(const std::string& Bits) {
  std::string out;
  int used = 0;
  unsigned acc = 0;
  for (char c : Bits) {
    if (c != '0' && c != '1') continue;
    acc = (acc << 1) | unsigned(c == '1');
    if (++used == 8) out.push_back(char(acc)), acc = 0, used = 0;
  }
  if (used) out.push_back(char(acc << (8 - used)));
  return out;
}

}  // namespace kfv::fax_oracle
