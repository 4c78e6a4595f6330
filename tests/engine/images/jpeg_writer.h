// JPEGs written at test time by libjpeg's compressor.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kfv::jpeg_writer {

// Components samples a pixel (1 grey, 3 RGB, 4 CMYK), rows top first;
// optionally an embedded profile and a restart marker every RestartMCUs MCUs.
inline std::string CompressJPEG(int W, int H, int Components, const std::vector<uint8_t>& Samples,
                                const std::string& Profile = {}, int Quality = 100, int RestartMCUs = 0) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(W);
  c.image_height = JDIMENSION(H);
  c.input_components = Components;
  c.in_color_space = Components == 4 ? JCS_CMYK : Components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, Quality, TRUE);
  c.restart_interval = unsigned(RestartMCUs);
  jpeg_start_compress(&c, TRUE);
  if (!Profile.empty())
    jpeg_write_icc_profile(&c, reinterpret_cast<const JOCTET*>(Profile.data()), unsigned(Profile.size()));
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Samples.data() + size_t(c.next_scanline) * W * Components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

}  // namespace kfv::jpeg_writer
