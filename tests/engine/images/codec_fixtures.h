// Fixtures of the codec tests (made by data/make-codec-fixtures.sh) and the
// tools' own decodes they are compared with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kfv::codec_fixtures {

inline std::string Read(const std::string& Name) {
  std::ifstream in(std::string(KFV_TEST_DATA_DIR) + "/codecs/" + Name, std::ios::binary);
  EXPECT_TRUE(in.good()) << Name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A binary PGM or PPM: Channels 1 or 3, samples row by row.
struct TPnm {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<uint8_t> Samples;
  int At(int X, int Y, int C) const { return Samples[(size_t(Y) * Width + X) * Channels + C]; }
};

inline TPnm ReadPnm(const std::string& Name) {
  const std::string s = Read(Name);
  TPnm p;
  std::istringstream in(s);
  std::string magic;
  int maxv = 0;
  in >> magic >> p.Width >> p.Height >> maxv;
  in.get();
  p.Channels = magic == "P6" ? 3 : 1;
  const size_t at = size_t(in.tellg());
  p.Samples.assign(s.begin() + long(at), s.end());
  EXPECT_EQ(p.Samples.size(), size_t(p.Width) * p.Height * p.Channels) << Name;
  return p;
}

}  // namespace kfv::codec_fixtures
