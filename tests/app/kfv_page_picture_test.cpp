/*
 * Checks that KfvReadStoredPagePNG reads only the plain PNGs it is built for, RGB rows without a
 * row filter and zlib data in stored blocks, and that its picture equals Qt's reader pixel for
 * pixel. Any other PNG yields no picture from it, and KfvDecodePagePNG still decodes that PNG as
 * Qt does. The PNGs are either assembled by hand from chunks, so the level, filter and colour type
 * can be chosen, or rendered by the engine from a one-page PDF once SetStoredPagePNG(true) is set.
 */
#include "app/kfv_page_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImageReader>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/brakapdf.h"

namespace {

// Writes v big-endian, most significant byte first, as PNG lengths, sizes and CRCs are stored.
void PutU32(std::string &s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
}

void Chunk(std::string &png, const char *type, const std::string &data) {
  PutU32(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  // The CRC covers the type and data but not the length, so it is taken over body after the length
  // is written.
  PutU32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
}

// A PNG of Width x Height whose pixel (x, y) is (x, y, x + y), written by hand
// with zlib's level 0 (stored blocks). Filter is the row's filter byte.
QByteArray HandPNG(int Width, int Height, int ColorType = 2, int Filter = 0, int Level = 0) {
  const int channels = ColorType == 6 ? 4 : 3;
  std::string raw;
  for (int y = 0; y < Height; ++y) {
    raw += char(Filter);
    for (int x = 0; x < Width; ++x) {
      // char() keeps the low 8 bits, so coordinates past 255 wrap: pixel (299, 249) holds (43,
      // 249, 36).
      raw += char(x), raw += char(y), raw += char(x + y);
      if (channels == 4) raw += char(255);
    }
  }
  // compressBound gives the largest output size zlib may need; compress2 then lowers size to the
  // bytes written, and resize trims to that.
  uLongf size = compressBound(uLong(raw.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()),
            Level);
  z.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutU32(ihdr, uint32_t(Width));
  PutU32(ihdr, uint32_t(Height));
  // Bit depth 8, then the colour type, then zero compression, filter method and interlace bytes.
  ihdr += char(8), ihdr += char(ColorType), ihdr += std::string(3, '\0');
  Chunk(png, "IHDR", ihdr);
  // Split in two IDAT chunks, as a writer may.
  Chunk(png, "IDAT", z.substr(0, z.size() / 3));
  // The cut at a third falls mid-stream, so a reader must join both IDAT bodies before inflating.
  Chunk(png, "IDAT", z.substr(z.size() / 3));
  Chunk(png, "IEND", {});
  return QByteArray(png.data(), qsizetype(png.size()));
}

QImage QtRead(const QByteArray &png) {
  QBuffer b;
  b.setData(png);
  b.open(QIODevice::ReadOnly);
  return QImageReader(&b, "png").read().convertToFormat(QImage::Format_RGB32);
}

TEST(PagePicture, StoredRowsAreCopiedAsQtReadsThem) {
  // 300 x 250 RGB rows make 225,250 bytes: four stored blocks, one row across two.
  const QByteArray png = HandPNG(300, 250);
  const std::optional<QImage> got = KfvReadStoredPagePNG(png);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), QSize(300, 250));
  EXPECT_EQ(got->pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(got->pixel(7, 3), qRgb(7, 3, 10));
  EXPECT_EQ(got->pixel(299, 249), qRgb(299 & 0xFF, 249, (299 + 249) & 0xFF));
  EXPECT_EQ(*got, QtRead(png));
}

// A one-page PDF, 100 x 60 points, its left half red.
std::string RedHalfPDF() {
  const std::string content = "1 0 0 rg 0 0 50 60 re f";
  std::string s = "%PDF-1.4\n";
  std::vector<size_t> at;
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 60] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  // at records each object's byte offset before it is appended, for the xref table below.
  for (size_t i = 0; i < 4; ++i) {
    at.push_back(s.size());
    s += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = s.size();
  s += "xref\n0 5\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : at) {
    // Each entry is a 10-digit offset, a 5-digit generation and n, with the trailing space and
    // newline making the 20 bytes an xref entry takes.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    s += line;
  }
  s += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return s;
}

TEST(PagePicture, TheEnginesStoredPageIsReadAsQtReadsIt) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/red.pdf");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string pdf = RedHalfPDF();
    f.write(pdf.data(), qint64(pdf.size()));
  }
  kfv::TToravelPDFLibrary lib;
  lib.SetStoredPagePNG(true);
  const int h = lib.DAOpenFile(path.toStdU16String(), u"");
  ASSERT_NE(h, 0);
  kfv::TMemoryStream target;
  ASSERT_TRUE(lib.DARenderPageToStream(h, lib.DAFindPage(h, 1), kfv::kRenderFormatPNG, 144, target));
  const QByteArray png(target.Memory(), qsizetype(target.Bytes().size()));
  const QImage qt = QtRead(png);  // libpng checks every CRC and the zlib sum
  // 100 x 60 points at 144 dpi is 200 x 120 pixels (100 x 144 / 72); the red half, 50 points wide,
  // covers pixels 0 to 99.
  ASSERT_EQ(qt.size(), QSize(200, 120));
  EXPECT_EQ(qt.pixel(50, 60), qRgb(255, 0, 0));
  EXPECT_EQ(qt.pixel(150, 60), qRgb(255, 255, 255));
  const std::optional<QImage> got = KfvReadStoredPagePNG(png);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, qt);
}

TEST(PagePicture, AnyOtherPNGGoesToQtsReader) {
  const struct {
    const char *Name;
    QByteArray Png;
  } cases[] = {
      {"compressed", HandPNG(40, 30, 2, 0, 6)},
      {"filtered rows", HandPNG(40, 30, 2, 1)},
      {"with alpha", HandPNG(40, 30, 6)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case leaves the stored road by one thing: level 6 compresses, filter byte 1 marks every
    // row, colour type 6 adds an alpha byte.
    EXPECT_FALSE(KfvReadStoredPagePNG(c.Png));
    const std::optional<QImage> any = KfvDecodePagePNG(c.Png);
    ASSERT_TRUE(any);
    // Converted because the alpha case may come back in a format with alpha, while QtRead always
    // gives RGB32.
    EXPECT_EQ(any->convertToFormat(QImage::Format_RGB32), QtRead(c.Png));
  }
  // Cut short or bloated: no picture from the stored road.
  const QByteArray whole = HandPNG(40, 30);
  // 20 bytes stop inside IHDR; size - 13 drops the 12-byte IEND and the last CRC byte of the
  // second IDAT.
  for (qsizetype cut : {qsizetype(20), whole.size() / 2, whole.size() - 13}) {
    EXPECT_FALSE(KfvReadStoredPagePNG(whole.left(cut))) << cut;
  }
  EXPECT_FALSE(KfvDecodePagePNG(QByteArray()));
}

}  // namespace
