#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"

namespace kfv {
namespace {

std::string Zlib(const std::string& data) {
  uLongf len = compressBound(uLong(data.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
            6);
  out.resize(len);
  return out;
}

std::string Hex(const std::string& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : data) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
    out.push_back(' ');
  }
  return out + ">";
}

std::string A85(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += 4) {
    const size_t n = std::min<size_t>(4, data.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? uint8_t(data[i + k]) : 0);
    char g[5];
    for (int k = 4; k >= 0; --k) {
      g[k] = char('!' + v % 85);
      v /= 85;
    }
    out.append(g, n + 1);
  }
  return out + "~>";
}

// 9-bit LZW codes with early change (few enough codes that the width never grows).
std::string LZWLiterals(const std::string& data, bool withEnd = true) {
  std::vector<uint32_t> codes{256};
  for (unsigned char c : data) codes.push_back(c);
  if (withEnd) codes.push_back(257);
  std::string out;
  uint64_t acc = 0;
  int nbits = 0;
  for (uint32_t code : codes) {
    acc = (acc << 9) | code;
    nbits += 9;
    while (nbits >= 8) {
      out.push_back(char(uint8_t(acc >> (nbits - 8))));
      nbits -= 8;
    }
  }
  if (nbits) out.push_back(char(uint8_t(acc << (8 - nbits))));
  return out;
}

// PNG Up rows of Columns bytes.
std::string UpRows(const std::string& raw, size_t columns) {
  std::string out;
  for (size_t r = 0; r < raw.size() / columns; ++r) {
    out.push_back(2);
    for (size_t i = 0; i < columns; ++i)
      out.push_back(char(uint8_t(raw[r * columns + i] - (r ? raw[(r - 1) * columns + i] : 0))));
  }
  return out;
}

class StreamChainTest : public ::testing::Test {
 protected:
  StreamChainTest() {
    S.OnIndObjLookup = [this](TPDFIndRef*, int32_t num, int32_t, TPDFObject*& obj) {
      auto it = Objects.find(num);
      obj = it == Objects.end() ? nullptr : it->second;
    };
  }
  // A stream over the dictionary text and the stored data.
  TPDFStream* Stream(const std::string& dictText, const std::string& data) {
    auto* dict = PDFCast<TPDFDictionary>(S.Decode(dictText));
    EXPECT_NE(dict, nullptr) << dictText;
    return S.NewStreamWithDict(data, dict);
  }
  std::string Decode(const std::string& dictText, const std::string& data) {
    return Stream(dictText, data)->GetDecodedStream();
  }
  TPDFStructure S;
  std::map<int32_t, TPDFObject*> Objects;
};

const std::string kPlain = "BT /F1 12 Tf 72 712 Td (Stream filters) Tj ET\n0 0 612 792 re f\n";

TEST_F(StreamChainTest, ParametersGoToTheirFilter) {
  // Rows 0..19 in five columns: predictor on the Flate step only.
  std::string raw;
  for (int i = 0; i < 20; ++i) raw.push_back(char(i * 7));
  EXPECT_EQ(Decode("<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>",
                   A85(Zlib(UpRows(raw, 5)))),
            raw);
  // A single dictionary belongs to the first filter: here the hex step, which ignores it.
  EXPECT_EQ(Decode("<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms << /Predictor 12 /Columns 4 >> >>",
                   Hex(Zlib(kPlain))),
            kPlain);
  // /DP stands in for a missing /DecodeParms, never beside a present one.
  EXPECT_EQ(Decode("<< /Filter /FlateDecode /DP << /Predictor 12 /Columns 5 >> >>", Zlib(UpRows(raw, 5))), raw);
  EXPECT_EQ(
      Decode("<< /Filter /FlateDecode /DecodeParms null /DP << /Predictor 12 /Columns 5 >> >>", Zlib(UpRows(raw, 5))),
      UpRows(raw, 5));
  // Items of /Filter that are not names are skipped; parameters follow the names' order.
  EXPECT_EQ(
      Decode("<< /Filter [ 1 /FlateDecode ] /DecodeParms [ << /Predictor 12 /Columns 5 >> ] >>", Zlib(UpRows(raw, 5))),
      raw);
  // Parameter values that are not numbers give the defaults; Predictor 1 is plain Flate.
  EXPECT_EQ(Decode("<< /Filter /FlateDecode /DecodeParms << /Predictor (12) /Columns 5 >> >>", Zlib(kPlain)), kPlain);
  EXPECT_EQ(Decode("<< /Filter /Fl /DecodeParms << /Predictor 1 /Columns 5 >> >>", Zlib(kPlain)), kPlain);
  // Predictor parameters that describe no row give nothing, whatever the size.
  EXPECT_EQ(Decode("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2147483647 /Colors 2147483647 "
                   "/BitsPerComponent 16 >> >>",
                   Zlib(kPlain)),
            "");
}

TEST_F(StreamChainTest, ReferencesAreFollowedOnce) {
  Objects[5] = S.NewName("FlateDecode");
  Objects[6] = S.Decode("<< /Predictor 12 /Columns 4 >>");
  Objects[7] = S.NewNumeric(4);
  const std::string raw = "abcdefghijkl";
  EXPECT_EQ(Decode("<< /Filter 5 0 R /DecodeParms 6 0 R >>", Zlib(UpRows(raw, 4))), raw);
  EXPECT_EQ(Decode("<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 0 R >> >>", Zlib(UpRows(raw, 4))),
            raw);
  // An unresolved reference is no filter.
  EXPECT_EQ(Decode("<< /Filter 9 0 R >>", "as stored"), "as stored");
  // Items of the arrays are followed too (pdftoppm and mutool draw content
  // so filtered).
  EXPECT_EQ(Decode("<< /Filter [/FlateDecode] /DecodeParms [6 0 R] >>", Zlib(UpRows(raw, 4))), raw);
  EXPECT_EQ(Decode("<< /Filter [5 0 R] /DecodeParms [6 0 R] >>", Zlib(UpRows(raw, 4))), raw);
  EXPECT_EQ(Decode("<< /Filter [9 0 R /FlateDecode] >>", Zlib(raw)), raw);
}

TEST_F(StreamChainTest, EveryFilterNameAndAbbreviation) {
  const std::string rl = std::string(1, char(kPlain.size() - 1)) + kPlain + std::string(1, char(128));
  struct Row {
    std::string dict, data, out;
  };
  const std::vector<Row> rows = {
      {"<< >>", "no filter", "no filter"},
      {"<< /Filter [] >>", "empty chain", "empty chain"},
      {"<< /Filter /FlateDecode >>", Zlib(kPlain), kPlain},
      {"<< /Filter /Fl >>", Zlib(kPlain), kPlain},
      {"<< /Filter /ASCII85Decode >>", A85(kPlain), kPlain},
      {"<< /Filter /A85 >>", A85(kPlain), kPlain},
      {"<< /Filter /ASCIIHexDecode >>", "61 62 6", "ab`"},
      {"<< /Filter /ASCIIHexDecode >>", "61 62 6>", "ab`"},
      {"<< /Filter /AHx >>", Hex(kPlain), kPlain},
      {"<< /Filter /LZWDecode >>", LZWLiterals(kPlain), kPlain},
      {"<< /Filter /LZW >>", LZWLiterals(kPlain), kPlain},
      {"<< /Filter /RunLengthDecode >>", rl, kPlain},
      {"<< /Filter /RL >>", rl, kPlain},
      {"<< /Filter [/A85 /Fl /RL] >>", A85(Zlib(rl)), kPlain},
      // Image filters, Crypt and unknown names pass the data on.
      {"<< /Filter /DCTDecode >>", "\xFF\xD8 jpeg", "\xFF\xD8 jpeg"},
      {"<< /Filter [/Crypt /FlateDecode] >>", Zlib(kPlain), kPlain},
      {"<< /Filter /NoSuchFilter >>", "kept", "kept"},
      {"<< /Filter /flatedecode >>", "names are byte-exact", "names are byte-exact"},
      // Damaged data keeps its documented results.
      {"<< /Filter /FlateDecode >>", "\x78\x9C garbage", ""},
      {"<< /Filter /ASCII85Decode >>", "87cURDZ", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(Decode(r.dict, r.data), r.out) << r.dict;
}

TEST_F(StreamChainTest, LZWParameters) {
  // Without parameters early change is on; EarlyChange 1 keeps it, other values turn it off.
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += "line " + std::to_string(i) + "\n";
  // Literal codes only: with early change the width grows after 252 codes, without after 253.
  const std::string literals(300, 'x');
  std::vector<uint32_t> codes{256};
  for (int i = 0; i < 300; ++i) codes.push_back('x');
  codes.push_back(257);
  auto pack = [&](bool early) {
    std::string out;
    uint64_t acc = 0;
    int nbits = 0, width = 9;
    uint32_t next = 258;
    for (size_t i = 0; i < codes.size(); ++i) {
      acc = (acc << width) | codes[i];
      nbits += width;
      while (nbits >= 8) {
        out.push_back(char(uint8_t(acc >> (nbits - 8))));
        nbits -= 8;
      }
      if (i >= 2) {
        if (next == (early ? 510u : 511u) && width < 12) ++width;
        ++next;
      }
    }
    if (nbits) out.push_back(char(uint8_t(acc << (8 - nbits))));
    return out;
  };
  EXPECT_EQ(Decode("<< /Filter /LZWDecode >>", pack(true)), literals);
  EXPECT_EQ(Decode("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 1 >> >>", pack(true)), literals);
  EXPECT_EQ(Decode("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>", pack(false)), literals);
  EXPECT_EQ(Decode("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 2 >> >>", pack(false)), literals);
  EXPECT_NE(Decode("<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> >>", pack(true)), literals);
  // PNG rows after LZW, and the TIFF predictor inside it.
  const std::string raw = "abcdefghijkl";
  EXPECT_EQ(Decode("<< /Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", LZWLiterals(UpRows(raw, 4))),
            raw);
  EXPECT_EQ(Decode("<< /Filter /LZWDecode /DecodeParms << /Predictor 2 /Columns 3 >> >>",
                   LZWLiterals(std::string("\x01\x01\x01\x05\xFF\x01", 6))),
            std::string("\x01\x02\x03\x05\x04\x05", 6));
}

TEST_F(StreamChainTest, CompressedStreamsRoundTripAndTextStreams) {
  TPDFStream* s = S.NewStream(kPlain, true);
  EXPECT_NE(s->Stream(), kPlain);
  EXPECT_EQ(s->GetDecodedStream(), kPlain);
  EXPECT_EQ(s->GetDecodedStream(), kPlain) << "decoding keeps no state";
  TPDFStream* text = Stream("<< /Filter /AHx >>", "FEFF 0041 00e9>");
  EXPECT_EQ(text->GetDecodedTextStream(), u"A\u00e9");
}

TEST_F(StreamChainTest, SizeLimitHoldsForEveryStep) {
  // Flate inside Flate: each step stops at the limit.
  const std::string bomb = Zlib(Zlib(std::string(20'000'000, '\0')));
  SetDecodedSizeLimit(1'000'000);
  const std::string out = Decode("<< /Filter [/FlateDecode /FlateDecode] >>", bomb);
  SetDecodedSizeLimit(0);
  EXPECT_EQ(out, std::string(1'000'000, '\0'));
}

TEST_F(StreamChainTest, ChainOfExpandingFiltersIsBounded) {
  // "81 81" run-length decodes to 128 bytes of 81, which decode again 64 times larger.
  const std::string seed = "\x81\x81";
  auto chain = [](int n) {
    std::string d = "<< /Filter [";
    for (int i = 0; i < n; ++i) d += " /RL";
    return d + " ] >>";
  };
  SetDecodedSizeLimit(1'000'000);
  const std::string three = Decode(chain(3), seed);
  const std::string four = Decode(chain(4), seed);
  const std::string many = Decode(chain(400), seed);
  SetDecodedSizeLimit(0);
  EXPECT_EQ(three, std::string(524288, '\x81'));
  EXPECT_EQ(four, std::string(1'000'000, '\x81'));  // cut at the limit
  EXPECT_EQ(many, "");                              // past four times the limit in all
}

}  // namespace
}  // namespace kfv
