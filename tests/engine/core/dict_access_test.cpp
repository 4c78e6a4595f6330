/*
 * Tests the PDFEntry* and PDFItem* accessors, which read typed values out of parsed PDF
 * dictionaries and arrays. The fixture decodes PDF text through the structure S and keeps numbered
 * objects in Table. Indirect references resolve in one of two ways: through a find-object handler
 * passed to each accessor, or, after ServeThroughReferences, through the structure's own lookup
 * hook. The tests cover chains and cycles of references, wrong kinds and missing values falling
 * back to defaults, number lists, integer rounding, and streams with their dictionaries, while
 * Lookups lets the cycle tests bound the work done.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/dict_access.h"
#include "engine/core/pdf_structure.h"

namespace kfv {
namespace {

// Objects from PDF text; object N of the "file" is Table[N], served either by
// a find-object handler or by the structure's own reference lookup.
class DictAccessTest : public ::testing::Test {
 protected:
  TPDFObject* Parse(const std::string& Text) { return S.Decode(Text); }
  // Dict and Array mark the test failed without stopping it when the text decodes to another kind,
  // and then return null.
  TPDFDictionary* Dict(const std::string& Text) {
    auto* d = PDFCast<TPDFDictionary>(Parse(Text));
    EXPECT_NE(d, nullptr) << Text;
    return d;
  }
  TPDFArray* Array(const std::string& Text) {
    auto* a = PDFCast<TPDFArray>(Parse(Text));
    EXPECT_NE(a, nullptr) << Text;
    return a;
  }
  // The text is parsed when it is defined, and a later Define of the same number replaces the
  // earlier object. Objects can therefore refer to numbers that are defined afterwards, since
  // lookup happens only when a value is read.
  void Define(int N, const std::string& Text) { Table[N] = Parse(Text); }
  TPDFObject* Lookup(int N) {
    // Every call is counted, hit or miss, so the cycle tests can check that resolution stops after
    // a bounded number of lookups.
    ++Lookups;
    auto it = Table.find(N);
    return it == Table.end() ? nullptr : it->second;
  }
  TPDFFindObjectEvent Find() {
    // The handler keys on the object number alone and ignores the generation. It captures this, so
    // it must not outlive the fixture.
    return [this](TPDFIndRef* Ref) { return Lookup(Ref->ObjNum); };
  }
  // References resolve on their own, through TPDFIndRef::Obj.
  void ServeThroughReferences() {
    // The hook is consulted when a reference is read, not when it is parsed, so it also serves
    // objects decoded before this call. The cycle test relies on that by installing it after d is
    // built.
    S.OnIndObjLookup = [this](TPDFIndRef*, int32_t ObjNum, int32_t, TPDFObject*& Obj) { Obj = Lookup(ObjNum); };
  }

  TPDFStructure S;
  std::map<int, TPDFObject*> Table;
  // Tests reset this to zero before each block whose lookups they measure.
  int Lookups = 0;
};

TEST_F(DictAccessTest, ReferencesResolveThroughTheHandler) {
  Define(5, "42");
  Define(6, "/DeviceRGB");
  Define(7, "[1 8 0 R 3]");
  Define(8, "2.5");
  Define(9, "<< /Inner 10 >>");
  Define(10, "true");
  Define(11, "(bytes)");
  // Object 99 is never defined, so /Missing is a reference to an object the table lacks.
  auto* d = Dict("<< /N 5 0 R /CS 6 0 R /A 7 0 R /D 9 0 R /B 10 0 R /S 11 0 R /Missing 99 0 R >>");
  const auto find = Find();

  EXPECT_EQ(PDFEntryInteger(d, "N", -1, find), 42);
  EXPECT_EQ(PDFEntryNumber(d, "N", -1, find), 42.0);
  EXPECT_EQ(PDFEntryName(d, "CS", "none", find), "DeviceRGB");
  // Item 8 0 R inside the referenced array is resolved as well, giving {1, 2.5, 3}.
  EXPECT_EQ(PDFEntryNumbers(d, "A", find), (std::vector<double>{1, 2.5, 3}));
  // The dictionary reached through /D is read with the same handler. /Inner holds a direct 10, so
  // no second lookup is needed.
  EXPECT_EQ(PDFEntryInteger(PDFEntryDictionary(d, "D", find), "Inner", -1, find), 10);
  EXPECT_TRUE(PDFEntryBoolean(d, "B", false, find));
  EXPECT_EQ(PDFEntryString(d, "S", find), std::optional<std::string>("bytes"));
  // An object the file does not have reads as missing.
  EXPECT_EQ(PDFEntry(d, "Missing", find), nullptr);
  EXPECT_EQ(PDFEntryInteger(d, "Missing", -7, find), -7);

  // The handler is what resolves: without it (and without a structure lookup)
  // a reference leads nowhere.
  EXPECT_EQ(PDFEntryInteger(d, "N", -1), -1);
  EXPECT_EQ(PDFEntry(d, "N"), nullptr);
}

TEST_F(DictAccessTest, ReferencesResolveThroughTheStructureWithoutAHandler) {
  ServeThroughReferences();
  Define(5, "42");
  Define(6, "[/Indexed 7 0 R]");
  Define(7, "/DeviceGray");
  auto* d = Dict("<< /N 5 0 R /CS 6 0 R >>");
  EXPECT_EQ(PDFEntryInteger(d, "N", -1), 42);
  auto* cs = PDFEntryArray(d, "CS");
  ASSERT_NE(cs, nullptr);
  // Item 1 is the reference 7 0 R, which resolves through the structure hook because no handler is
  // passed.
  EXPECT_EQ(PDFItemName(cs, 1), "DeviceGray");

  // A handler, when given, is asked instead of the structure.
  const TPDFFindObjectEvent other = [&](TPDFIndRef* Ref) -> TPDFObject* {
    return Ref->ObjNum == 5 ? Parse("17") : nullptr;
  };
  EXPECT_EQ(PDFEntryInteger(d, "N", -1, other), 17);
  // The handler returns null for object 6. Because it takes precedence, /CS reads as missing even
  // though the structure could resolve it.
  EXPECT_EQ(PDFEntryArray(d, "CS", other), nullptr);
}

TEST_F(DictAccessTest, ChainsOfReferencesAreFollowedAndCyclesEnd) {
  Define(1, "2 0 R");
  Define(2, "3 0 R");
  Define(3, "/End");
  Define(10, "11 0 R");
  Define(11, "10 0 R");
  Define(12, "12 0 R");
  auto* d = Dict("<< /Chain 1 0 R /Cycle 10 0 R /Self 12 0 R >>");
  const auto find = Find();
  // Resolution follows 1 to 2 to 3 and reaches /End.
  EXPECT_EQ(PDFEntryName(d, "Chain", {}, find), "End");

  // Object 10 points to 11 and back, and object 12 points to itself. Every accessor must give null
  // or its default, and the lookup count must stay under 100.
  for (const char* key : {"Cycle", "Self"}) {
    SCOPED_TRACE(key);
    Lookups = 0;
    EXPECT_EQ(PDFEntry(d, key, find), nullptr);
    EXPECT_EQ(PDFEntryName(d, key, "default", find), "default");
    EXPECT_EQ(PDFEntryInteger(d, key, 3, find), 3);
    EXPECT_LT(Lookups, 100);
  }

  // The same through the structure's own lookup.
  ServeThroughReferences();
  Lookups = 0;
  EXPECT_EQ(PDFEntryName(d, "Chain"), "End");
  EXPECT_EQ(PDFEntry(d, "Cycle"), nullptr);
  // Array items follow the same cycle rule as dictionary entries.
  EXPECT_EQ(PDFItem(Array("[12 0 R]"), 0), nullptr);
  EXPECT_LT(Lookups, 100);
}

TEST_F(DictAccessTest, WrongKindsMissingEntriesAndNullContainersGiveTheDefault) {
  auto* d = Dict("<< /Name /X /Num 7 /Real 1.5 /Str (s) /Bool true /Null null /Arr [1] /Dict << /K 1 >> >>");
  // Every typed accessor against every value that is not its kind.
  EXPECT_EQ(PDFEntryNumber(d, "Name", -1), -1);
  EXPECT_EQ(PDFEntryNumber(d, "Bool", -1), -1);
  EXPECT_EQ(PDFEntryNumber(d, "Str", -1), -1);
  EXPECT_EQ(PDFEntryNumber(d, "Arr", -1), -1);
  EXPECT_EQ(PDFEntryNumber(d, "Null", -1), -1);
  EXPECT_EQ(PDFEntryInteger(d, "Name", -1), -1);
  EXPECT_EQ(PDFEntryInteger(d, "Bool", -1), -1);
  EXPECT_EQ(PDFEntryName(d, "Num", "dflt"), "dflt");
  EXPECT_EQ(PDFEntryName(d, "Str", "dflt"), "dflt");
  // When no default is passed, the name accessor falls back to an empty string.
  EXPECT_EQ(PDFEntryName(d, "Str"), "");
  // A number read as a boolean yields the given default, here true, and no conversion takes place.
  EXPECT_TRUE(PDFEntryBoolean(d, "Num", true));
  EXPECT_FALSE(PDFEntryBoolean(d, "Name", false));
  EXPECT_EQ(PDFEntryString(d, "Name"), std::nullopt);
  EXPECT_EQ(PDFEntryDictionary(d, "Arr"), nullptr);
  EXPECT_EQ(PDFEntryArray(d, "Dict"), nullptr);
  EXPECT_EQ(PDFEntryStream(d, "Dict"), nullptr);
  // A single number is not turned into a one-element list; the result is empty.
  EXPECT_TRUE(PDFEntryNumbers(d, "Num").empty());
  EXPECT_TRUE(PDFEntryNumbers(d, "Dict").empty());
  // The right kinds, for contrast.
  EXPECT_EQ(PDFEntryNumber(d, "Real", -1), 1.5);
  EXPECT_EQ(PDFEntryName(d, "Name"), "X");
  EXPECT_NE(PDFEntryDictionary(d, "Dict"), nullptr);
  EXPECT_NE(PDFEntryArray(d, "Arr"), nullptr);

  // Missing keys and missing containers.
  EXPECT_EQ(PDFEntryNumber(d, "None", 4.5), 4.5);
  EXPECT_EQ(PDFEntryNumber(nullptr, "Num", 4.5), 4.5);
  EXPECT_EQ(PDFEntryName(nullptr, "Name", "n"), "n");
  EXPECT_EQ(PDFEntry(nullptr, "Num"), nullptr);
  EXPECT_TRUE(PDFEntryNumbers(nullptr, "Arr").empty());
  EXPECT_EQ(PDFItem(nullptr, 0), nullptr);

  // Items: out of range on either side, and of the wrong kind.
  auto* a = Array("[/N 3 (s) [] << >>]");
  // Negative and past-the-end indices, including both int32 extremes, give null or the default.
  for (int32_t i : {-1, 5, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PDFItem(a, i), nullptr);
    EXPECT_EQ(PDFItemNumber(a, i, -2), -2);
    EXPECT_EQ(PDFItemName(a, i, "d"), "d");
  }
  // Item 0 is the name /N, item 2 is the string (s) and item 1 is the number 3, so each read below
  // asks for the wrong kind.
  EXPECT_EQ(PDFItemNumber(a, 0, -2), -2);
  EXPECT_EQ(PDFItemInteger(a, 2, -2), -2);
  EXPECT_EQ(PDFItemName(a, 1, "d"), "d");
  EXPECT_EQ(PDFItemDictionary(a, 3), nullptr);
  EXPECT_EQ(PDFItemArray(a, 4), nullptr);
  EXPECT_EQ(PDFItemStream(a, 4), nullptr);
  EXPECT_EQ(PDFItemInteger(a, 1, -2), 3);
  EXPECT_NE(PDFItemArray(a, 3), nullptr);
  EXPECT_NE(PDFItemDictionary(a, 4), nullptr);
}

TEST_F(DictAccessTest, NumberListsReadItemDefaultsForOtherItems) {
  Define(4, "4");
  Define(5, "[9 4 0 R]");
  auto* d = Dict("<< /A [1 /x 4 0 R (s) 2.5] /R 5 0 R /E [] >>");
  const auto find = Find();
  // Items that are not numbers become the fill value, 0 by default, and are not dropped, so the
  // result stays as long as the array. The reference 4 0 R resolves to 4.
  EXPECT_EQ(PDFEntryNumbers(d, "A", find), (std::vector<double>{1, 0, 4, 0, 2.5}));
  EXPECT_EQ(PDFEntryNumbers(d, "A", find, -1), (std::vector<double>{1, -1, 4, -1, 2.5}));
  // Both the entry and the reference inside the referenced array are resolved: [9 4 0 R] gives {9,
  // 4}.
  EXPECT_EQ(PDFEntryNumbers(d, "R", find), (std::vector<double>{9, 4}));
  EXPECT_TRUE(PDFEntryNumbers(d, "E", find).empty());
}

// Halves round to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). Values beyond int32 and the
// infinities saturate at INT32_MAX or INT32_MIN, and NaN gives 0 rather than the default.
TEST_F(DictAccessTest, IntegersRoundHalvesToEvenAndSaturate) {
  struct Case {
    double Value;
    int32_t Expected;
  };
  const Case cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4999, 2},
      {2.5001, 3},
      {-0.5, 0},
      {7, 7},
      {2147483647.0, INT32_MAX},
      {2147483648.0, INT32_MAX},
      {1e300, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {-1e300, INT32_MIN},
      {INFINITY, INT32_MAX},
      {-INFINITY, INT32_MIN},
      {NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    // Each value is built with NewNumeric rather than parsed, then checked as a dictionary entry,
    // as an array item and through PDFIntegerOf.
    auto* d = S.NewDictionary();
    d->Add("V", S.NewNumeric(c.Value));
    auto* a = S.NewArray({S.NewNumeric(c.Value)});
    EXPECT_EQ(PDFEntryInteger(d, "V", -99), c.Expected);
    EXPECT_EQ(PDFItemInteger(a, 0, -99), c.Expected);
    // PDFIntegerOf returns a value for every case, including NaN, so none of these cases yields
    // nullopt.
    EXPECT_EQ(PDFIntegerOf(a->GetItem(0)), std::optional<int32_t>(c.Expected));
  }
  // Parsed text rounds the same way.
  auto* d = Dict("<< /A 2.5 /B -3.5 /C 4.50 >>");
  EXPECT_EQ(PDFEntryInteger(d, "A", 0), 2);
  EXPECT_EQ(PDFEntryInteger(d, "B", 0), -4);
  // 4.50 parses to 4.5, which rounds to the even 4.
  EXPECT_EQ(PDFEntryInteger(d, "C", 0), 4);
}

TEST_F(DictAccessTest, StreamsAndTheirDictionaries) {
  auto* streamDict = Dict("<< /FunctionType 4 /Length 8 0 R /Domain [0 1] >>");
  TPDFStream* stream = S.NewStreamWithDict("{ dup }", streamDict);
  // The stream is stored straight into Table because Define can only parse text.
  Table[6] = stream;
  Define(8, "7");
  auto* d = Dict("<< /Fn 6 0 R /Direct << /K 1 >> >>");
  const auto find = Find();

  // A stream is a stream, not a dictionary, as an entry ...
  EXPECT_EQ(PDFEntryStream(d, "Fn", find), stream);
  EXPECT_EQ(PDFEntryDictionary(d, "Fn", find), nullptr);
  // ... and its dictionary is reached through PDFDictionaryOf, whose entries
  // resolve like any other.
  TPDFDictionary* fnDict = PDFDictionaryOf(PDFEntry(d, "Fn", find));
  ASSERT_EQ(fnDict, streamDict);
  EXPECT_EQ(PDFEntryInteger(fnDict, "FunctionType", -1, find), 4);
  // /Length is itself a reference to object 8, resolved with the same handler to 7.
  EXPECT_EQ(PDFEntryInteger(fnDict, "Length", -1, find), 7);
  EXPECT_EQ(PDFEntryNumbers(fnDict, "Domain", find), (std::vector<double>{0, 1}));

  // A plain dictionary is its own dictionary; other kinds have none.
  auto* direct = PDFEntryDictionary(d, "Direct", find);
  EXPECT_EQ(PDFDictionaryOf(direct), direct);
  EXPECT_EQ(PDFDictionaryOf(nullptr), nullptr);
  EXPECT_EQ(PDFDictionaryOf(Parse("[1]")), nullptr);
  // PDFDictionaryOf does not resolve references: the unresolved reference to the stream gives
  // null.
  EXPECT_EQ(PDFDictionaryOf(Parse("6 0 R")), nullptr);
  // The item accessor with a handler reaches the same stream object.
  EXPECT_EQ(PDFItemStream(Array("[6 0 R]"), 0, find), stream);
}

}  // namespace
}  // namespace kfv
