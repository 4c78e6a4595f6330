// libpng as an independent oracle for our PNG code (tests only): it writes
// PNGs of any colour type, depth and interlacing from raw rows, and reads
// PNGs back as raw rows with their palette and transparency.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kfv::libpng_oracle {

struct TPng {
  bool Ok = false;
  uint32_t Width = 0, Height = 0;
  int Depth = 0, ColorType = -1, Interlace = 0;
  std::vector<uint8_t> Palette;  // R, G, B per entry
  std::vector<uint8_t> Trns;     // palette alpha, or the key as written (2 or 6 bytes, big-endian)
  std::string Profile;
  uint32_t ResX = 0, ResY = 0;  // pHYs
  int Unit = -1;
  std::vector<std::vector<uint8_t>> Rows;  // raw packed rows, no transformation
};

// Writes Img (Rows packed as PNG stores them, top row first).
inline std::string Encode(const TPng& Img) {
  // Everything that owns memory exists before the jump target, so that
  // libpng's longjmp on an error skips no destructor.
  std::string out;
  std::vector<png_color> pal;
  std::vector<png_bytep> rows;
  auto copy = Img.Rows;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(
      p, &out,
      [](png_structp pp, png_bytep d, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(pp))->append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(p, info, Img.Width, Img.Height, Img.Depth, Img.ColorType, Img.Interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Every filter type, so the reader's unfiltering is exercised.
  png_set_filter(p, 0, PNG_ALL_FILTERS);
  for (size_t i = 0; i + 2 < Img.Palette.size(); i += 3)
    pal.push_back({Img.Palette[i], Img.Palette[i + 1], Img.Palette[i + 2]});
  if (!pal.empty()) png_set_PLTE(p, info, pal.data(), int(pal.size()));
  if (!Img.Trns.empty()) {
    if (Img.ColorType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(p, info, Img.Trns.data(), int(Img.Trns.size()), nullptr);
    } else {
      png_color_16 key{};
      auto u16 = [&](size_t i) { return png_uint_16((Img.Trns[i] << 8) | Img.Trns[i + 1]); };
      if (Img.ColorType == PNG_COLOR_TYPE_GRAY)
        key.gray = u16(0);
      else
        key.red = u16(0), key.green = u16(2), key.blue = u16(4);
      png_set_tRNS(p, info, nullptr, 0, &key);
    }
  }
  if (!Img.Profile.empty())
    png_set_iCCP(p, info, "test", 0, reinterpret_cast<png_const_bytep>(Img.Profile.data()),
                 png_uint_32(Img.Profile.size()));
  png_write_info(p, info);
  for (auto& r : copy) rows.push_back(r.data());
  png_write_image(p, rows.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

// Reads Png without transformations; Ok is false when libpng rejects it.
inline TPng Decode(const std::string& Png) {
  TPng d;
  std::vector<png_bytep> ptrs;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  struct TSrc {
    const std::string* S;
    size_t Pos;
  } src{&Png, 0};
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return TPng{};
  }
  png_set_read_fn(p, &src, [](png_structp pp, png_bytep out, png_size_t n) {
    auto* s = static_cast<TSrc*>(png_get_io_ptr(pp));
    if (s->Pos + n > s->S->size()) png_error(pp, "short");
    std::memcpy(out, s->S->data() + s->Pos, n);
    s->Pos += n;
  });
  png_read_info(p, info);
  d.Width = png_get_image_width(p, info);
  d.Height = png_get_image_height(p, info);
  d.Depth = png_get_bit_depth(p, info);
  d.ColorType = png_get_color_type(p, info);
  d.Interlace = png_get_interlace_type(p, info);
  png_get_pHYs(p, info, &d.ResX, &d.ResY, &d.Unit);
  png_colorp pal;
  int n = 0;
  if (png_get_PLTE(p, info, &pal, &n))
    for (int i = 0; i < n; ++i) d.Palette.insert(d.Palette.end(), {pal[i].red, pal[i].green, pal[i].blue});
  png_bytep trans;
  int nt = 0;
  png_color_16p key;
  if (png_get_tRNS(p, info, &trans, &nt, &key)) {
    if (d.ColorType == PNG_COLOR_TYPE_PALETTE) d.Trns.assign(trans, trans + nt);
  }
  png_charp name;
  int method;
  png_bytep prof;
  png_uint_32 plen;
  if (png_get_iCCP(p, info, &name, &method, &prof, &plen)) d.Profile.assign(reinterpret_cast<char*>(prof), plen);
  const int passes = png_set_interlace_handling(p);
  (void)passes;
  png_read_update_info(p, info);
  const size_t rowBytes = png_get_rowbytes(p, info);
  d.Rows.assign(d.Height, std::vector<uint8_t>(rowBytes));
  for (auto& r : d.Rows) ptrs.push_back(r.data());
  png_read_image(p, ptrs.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  d.Ok = true;
  return d;
}

}  // namespace kfv::libpng_oracle
