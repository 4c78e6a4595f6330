// Object model: the exact object text, container semantics and ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/pdf_objects.h"
#include "engine/core/stream_filters.h"

namespace kfv {
namespace {

using std::string;

// Text of an object as written by OutputText.
string Text(const TPDFObject* Obj) { return Obj->OutputText(); }

TEST(PDFObjectOutput, SimpleKinds) {
  TPDFStructure s;
  struct Row {
    TPDFObject* obj;
    string text;
  };
  // Numbers print with at most four decimals and no trailing zeros: 1/3 gives 0.3333, -0.00001
  // rounds to 0 without a sign, and 0.99999 gives 1. Names write a space, braces, delimiters, "#",
  // "%", NUL and bytes from 0x7F up as #XX in upper-case hex. Literal strings escape brackets, the
  // backslash and CR, TAB, BS, LF and FF, but keep NUL, 0x80 and 0xFF raw.
  const Row rows[] = {
      {s.NewNull(), "null"},
      {s.NewBoolean(true), "true"},
      {s.NewBoolean(false), "false"},
      {s.NewNumeric(0.5), "0.5"},
      {s.NewNumeric(1728.0), "1728"},
      {s.NewNumeric(1.0 / 3.0), "0.3333"},
      {s.NewNumeric(-0.00001), "0"},
      {s.NewNumeric(0.99999), "1"},
      {s.NewNumeric(-0.05), "-0.05"},
      {s.NewNumeric(1e16), "10000000000000000"},
      {s.NewName(string("A B")), "/A#20B"},
      {s.NewName(string("{}\x7F\xE9#%()/<>[]", 13)), "/#7B#7D#7F#E9#23#25#28#29#2F#3C#3E#5B#5D"},
      {s.NewName(string("a\0b", 3)), "/a#00b"},
      {s.NewName(""), "/"},
      {s.NewString(string("a(\r")), "(a\\(\\r)"},
      {s.NewString(string("\t\b\n\f)\\")), "(\\t\\b\\n\\f\\)\\\\)"},
      {s.NewString(string("\0\x80\xFFz", 4)), string("(\0\x80\xFFz)", 6)},
      {s.NewString(string("\x01\xAB"), TPDFStringMode::smHex), "<01AB>"},
      {s.NewString("", TPDFStringMode::smHex), "<>"},
      {s.NewString(""), "()"},
      {s.NewIndirectRef(12, 0), "12 0 R"},
      {s.NewIndirectRef(-3, 65535), "-3 65535 R"},
  };
  for (const Row& row : rows) EXPECT_EQ(Text(row.obj), row.text);
}

TEST(PDFObjectOutput, ContainersInMultiLineForm) {
  TPDFStructure s;
  EXPECT_EQ(Text(s.NewArray()), "[ ]");
  EXPECT_EQ(Text(s.NewIntArray({0, 0, 612, 792})), "[ 0 0 612 792 ]");
  TPDFArray* withHole = s.NewArray({s.NewNumeric(1), nullptr, s.NewNumeric(2)});
  // A null item writes nothing between its spaces, which leaves two spaces.
  EXPECT_EQ(Text(withHole), "[ 1  2 ]");

  EXPECT_EQ(Text(s.NewDictionary()), "<<\n>>\n");
  TPDFDictionary* one = s.NewDictionary();
  one->Add("A", s.NewNumeric(1));
  EXPECT_EQ(Text(one), "<<\n/A 1\n>>\n");
  // A text that ends in a line feed gets no space after it.
  EXPECT_EQ(Text(s.NewArray({one})), "[ <<\n/A 1\n>>\n]");
  TPDFDictionary* nested = s.NewDictionary();
  nested->Add("D", one);
  nested->Add("K", s.NewArray({s.NewName("X")}));
  EXPECT_EQ(Text(nested), "<<\n/D <<\n/A 1\n>>\n/K [ /X ]\n>>\n");

  TPDFStream* stream = s.NewStream("abc");
  // NewStream sets /Length to the data size, 3 here.
  EXPECT_EQ(Text(stream), "<<\n/Length 3\n>>\nstream\nabc\nendstream");
}

TEST(PDFObjectOutput, SingleLineFormWithoutOldFormat) {
  TPDFStructure s;
  // With OldFormat off, a dictionary with zero or one entry fits on one line. Two or more entries
  // go back to the multi-line form, and Clear turns OldFormat on again.
  s.OldFormat = false;
  TPDFDictionary* d = s.NewDictionary();
  EXPECT_EQ(Text(d), "<< >>\n");
  d->Add("A", s.NewNumeric(1));
  EXPECT_EQ(Text(d), "<< /A 1 >>\n");
  d->Add("B", s.NewNumeric(2));
  EXPECT_EQ(Text(d), "<<\n/A 1\n/B 2\n>>\n");
  s.Clear();
  EXPECT_TRUE(s.OldFormat);
}

TEST(PDFObjectOutput, LongArraysWrapAfterEightyBytes) {
  TPDFStructure s;
  std::vector<int32_t> values;
  for (int i = 0; i < 20; ++i) values.push_back(100000 + i);
  // "[ " and twelve 7-byte items make 86 bytes: the wrap follows the 12th
  // item, and the next line starts just after the line feed.
  string expected = "[ ";
  for (int i = 0; i < 12; ++i) expected += std::to_string(100000 + i) + " ";
  expected += "\n";
  for (int i = 12; i < 20; ++i) expected += std::to_string(100000 + i) + " ";
  expected += "]";
  EXPECT_EQ(Text(s.NewIntArray(values)), expected);
}

TEST(PDFObjectOutput, PrecisionFollowsOwner) {
  TPDFStructure s;
  // A number keeps its value, not its text, so changing PDFPrecNum on the owner changes later
  // output of the same object.
  TPDFNumeric* n = s.NewNumeric(3.14159265);
  EXPECT_EQ(Text(n), "3.1416");
  s.PDFPrecNum = 2;
  EXPECT_EQ(Text(n), "3.14");
}

TEST(PDFObjectOutput, SelfHoldingArrayDoesNotOverflowTheStack) {
  TPDFStructure s;
  TPDFArray* a = s.NewArray();
  a->Add(a);
  // Writing an array that holds itself throws instead of recursing without end.
  EXPECT_ANY_THROW(a->OutputText());
  // Inside a dictionary the failing entry is replaced, the rest is written.
  TPDFDictionary* d = s.NewDictionary();
  d->Add("Bad", a);
  d->Add("Good", s.NewNumeric(1));
  EXPECT_EQ(Text(d), "<<\n% bug \n/Good 1\n>>\n");
  // Purge leaves the array registered, since d and the array itself still hold it. ShiftIndRef
  // also returns on this loop.
  a->Purge();
  a->ShiftIndRef(1);
  EXPECT_TRUE(s.IsRegistered(a));
}

// AsInteger rounds half to even (2.5 to 2, 3.5 to 4), saturates at the int32 limits and maps NaN
// to 0. PDFTruncToInt32 instead truncates toward zero (-2.9 to -2) and also saturates.
TEST(PDFNumeric, AsIntegerRoundsHalfToEvenAndSaturates) {
  TPDFStructure s;
  const struct {
    double value;
    int32_t expected;
  } rows[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {0.49, 0},
      {1e20, std::numeric_limits<int32_t>::max()},
      {-1e20, std::numeric_limits<int32_t>::min()},
      {std::nan(""), 0},
      {2147483647.4, 2147483647},
  };
  for (const auto& row : rows) EXPECT_EQ(s.NewNumeric(row.value)->AsInteger(), row.expected) << row.value;
  EXPECT_EQ(PDFTruncToInt32(-2.9), -2);
  EXPECT_EQ(PDFTruncToInt32(99999999999.0), std::numeric_limits<int32_t>::max());
}

// Adding a key again replaces its value at the first position. Adding the dictionary to itself is
// ignored, so the count stays 2. Out-of-range entries come back with a null key and value, and key
// lookup is case-sensitive.
TEST(PDFDictionary, AddReplacesInPlaceAndIgnoresItself) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  d->Add("A", s.NewNumeric(1));
  d->Add("B", s.NewNumeric(2));
  d->Add("A", s.NewNumeric(3));
  d->Add("C", d);
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetEntry(0).Key->Value(), "A");
  EXPECT_EQ(Text(d->GetEntry(0).Value), "3");
  EXPECT_EQ(d->GetEntry(5).Key, nullptr);
  EXPECT_EQ(d->GetEntry(-1).Value, nullptr);
  EXPECT_EQ(d->FindIndexByKeyName("B"), 1);
  EXPECT_EQ(d->FindIndexByKeyName("b"), -1);
  EXPECT_EQ(d->FindValueByKeyName("Z"), nullptr);
}

TEST(PDFDictionary, IntValueAndDictType) {
  TPDFStructure s;
  TPDFNumeric* target = s.NewNumeric(7);
  // The lookup callback resolves 5 0 to target and leaves 6 0 unresolved.
  s.OnIndObjLookup = [&](TPDFIndRef*, int32_t ObjNum, int32_t GenNum, TPDFObject*& Obj) {
    if (ObjNum == 5 && GenNum == 0) Obj = target;
  };
  TPDFDictionary* d = s.NewDictionary();
  d->Add("Half", s.NewNumeric(2.5));
  d->Add("Odd", s.NewNumeric(3.5));
  d->Add("Str", s.NewString("12"));
  d->Add("Ref", s.NewIndirectRef(5, 0));
  d->Add("Dangling", s.NewIndirectRef(6, 0));
  // IntValue rounds numbers half to even and follows references. It falls back to the default for
  // strings, unresolved references and missing keys.
  EXPECT_EQ(d->IntValue("Half", -1), 2);
  EXPECT_EQ(d->IntValue("Odd", -1), 4);
  EXPECT_EQ(d->IntValue("Str", -1), -1);
  EXPECT_EQ(d->IntValue("Ref", -1), 7);
  EXPECT_EQ(d->IntValue("Dangling", -1), -1);
  EXPECT_EQ(d->IntValue("Missing", 9), 9);
  EXPECT_EQ(d->FindValueByKeyName("Ref", true), target);
  EXPECT_EQ(d->FindValueByKeyName("Ref", false)->Kind(), TPDFObjectKind::IndRef);

  // DictType reads /Type only when its value is a name, and gives "" otherwise.
  EXPECT_EQ(d->DictType(), "");
  d->Add("Type", s.NewString("Page"));
  EXPECT_EQ(d->DictType(), "");
  d->Add("Type", s.NewName("Page"));
  EXPECT_EQ(d->DictType(), "Page");
}

// Lookups stay right across 500 keys. AddEntry with an existing key name replaces the value, so
// the count stays 500. A key renamed through SetTo is found under its new name only, and deleting
// K0 moves every later index down by one.
TEST(PDFDictionary, ManyKeysUseTheIndexAndSeeRenamedKeys) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  std::vector<TPDFName*> keys;
  for (int i = 0; i < 500; ++i) {
    keys.push_back(s.NewName("K" + std::to_string(i)));
    d->AddEntry(keys.back(), s.NewNumeric(i));
  }
  EXPECT_EQ(d->FindIndexByKeyName("K0"), 0);
  EXPECT_EQ(d->FindIndexByKeyName("K499"), 499);
  EXPECT_EQ(d->IntValue("K250", -1), 250);
  d->AddEntry(s.NewName("K250"), s.NewNumeric(-5));
  EXPECT_EQ(d->Count(), 500);
  EXPECT_EQ(d->IntValue("K250", 0), -5);
  keys[10]->SetTo("Renamed");
  EXPECT_EQ(d->FindIndexByKeyName("Renamed"), 10);
  EXPECT_EQ(d->FindIndexByKeyName("K10"), -1);
  d->DeleteEntryByKeyName("K0");
  EXPECT_EQ(d->FindIndexByKeyName("K1"), 0);
  EXPECT_EQ(d->Count(), 499);
}

TEST(PDFDictionary, PurgeKeyAndDeleteFreeNothingHeld) {
  TPDFStructure s;
  TPDFDictionary* d = s.NewDictionary();
  TPDFDictionary* inner = s.NewDictionary();
  TPDFNumeric* leaf = s.NewNumeric(1);
  inner->Add("X", leaf);
  d->Add("Inner", inner);
  d->AddEntry(s.NewName("Plain"), s.NewNumeric(2));
  const int32_t before = s.ObjectCount();
  // A missing key is ignored.
  d->PurgeKey("Missing");
  EXPECT_EQ(d->Count(), 2);
  d->PurgeKey("Inner");
  EXPECT_EQ(d->Count(), 1);
  d->PurgeKey("Plain");
  EXPECT_EQ(d->Count(), 0);
  // Children are asked to go while their container still holds them, so
  // everything stays registered (and alive) until the structure is cleared.
  EXPECT_EQ(s.ObjectCount(), before);
  EXPECT_EQ(Text(inner), "<<\n/X 1\n>>\n");
  EXPECT_EQ(Text(leaf), "1");

  TPDFArray* a = s.NewIntArray({1, 2, 3});
  TPDFObject* second = a->GetItem(1);
  const int32_t count = s.ObjectCount();
  // Delete(1) unlinks the item but keeps it registered. Delete(7) is out of range and changes
  // nothing, as does Replace(-1, ...).
  a->Delete(1);
  a->Delete(7);
  EXPECT_EQ(s.ObjectCount(), count);
  EXPECT_EQ(Text(a), "[ 1 3 ]");
  EXPECT_EQ(Text(second), "2");
  EXPECT_TRUE(s.IsRegistered(second));
  a->Replace(0, s.NewName("N"));
  a->Replace(-1, nullptr);
  EXPECT_EQ(Text(a), "[ /N 3 ]");
  d->Clear();
  EXPECT_EQ(d->Count(), 0);
}

// Assign from a dictionary of the same structure shares the value objects. From another structure
// it copies each key and value into the new owner and registers them. Assign(nullptr) leaves the
// entries as they were.
TEST(PDFDictionary, AssignSameOwnerSharesAndOtherOwnerCopies) {
  TPDFStructure a;
  TPDFStructure b;
  TPDFDictionary* src = a.NewDictionary();
  src->Add("Type", a.NewName("Page"));
  src->Add("MediaBox", a.NewDoubleArray({0, 0, 612.5, 792}));
  src->Add("Parent", a.NewIndirectRef(3, 0));

  TPDFDictionary* same = a.NewDictionary();
  same->Assign(src);
  ASSERT_EQ(same->Count(), 3);
  EXPECT_EQ(same->GetEntry(1).Value, src->GetEntry(1).Value);

  TPDFDictionary* other = b.NewDictionary();
  other->Assign(src);
  ASSERT_EQ(other->Count(), 3);
  EXPECT_EQ(Text(other), Text(src));
  for (const TPDFEntry& e : other->Entries()) {
    EXPECT_EQ(e.Key->Owner(), &b);
    EXPECT_EQ(e.Value->Owner(), &b);
    EXPECT_TRUE(b.IsRegistered(e.Value));
  }
  other->Assign(nullptr);
  EXPECT_EQ(other->Count(), 3);
}

TEST(PDFStructure, CommonNamesAreSharedOnlyForTheList) {
  TPDFStructure s;
  TPDFName* type1 = s.NewCommonName("Type");
  TPDFName* type2 = s.NewCommonName("Type");
  // "Type" is in the list, so both calls return one object. "Foo" is not, so each call makes a new
  // name, still flagged Common.
  EXPECT_EQ(type1, type2);
  EXPECT_TRUE(type1->Common());
  EXPECT_NE(s.NewCommonName("Foo"), s.NewCommonName("Foo"));
  EXPECT_TRUE(s.NewCommonName("Foo")->Common());
  // The test is a substring test on the bracketed list.
  EXPECT_EQ(s.NewCommonName("Type][Subtype"), s.NewCommonName("Type][Subtype"));
  EXPECT_NE(s.NewCommonName("ype"), s.NewCommonName("ype"));
  // A common name is never freed early.
  EXPECT_FALSE(s.RemoveObject(type1));
  EXPECT_TRUE(s.IsRegistered(type1));

  // After a parse the first registered name is the parser's plain key.
  TPDFStructure p;
  auto* d = PDFCast<TPDFDictionary>(p.Decode("<< /Type /Page >>"));
  ASSERT_NE(d, nullptr);
  TPDFName* parsedKey = d->GetEntry(0).Key;
  EXPECT_FALSE(parsedKey->Common());
  // NewCommonName reuses the first registered name with that value, even one the parser made, and
  // flags it Common.
  EXPECT_EQ(p.NewCommonName("Type"), parsedKey);
  EXPECT_TRUE(parsedKey->Common());
  EXPECT_EQ(p.FindName("Page"), d->GetEntry(0).Value);
  EXPECT_EQ(p.FindName("Nope"), nullptr);
}

// FindName returns the first registered name whose value matches now. Renaming first exposes
// second, and a removed name is no longer found.
TEST(PDFStructure, FindNameFollowsRenamesAndRemovals) {
  TPDFStructure s;
  TPDFName* first = s.NewName("X");
  TPDFName* second = s.NewName("X");
  EXPECT_EQ(s.FindName("X"), first);
  first->SetTo("Y");
  EXPECT_EQ(s.FindName("X"), second);
  EXPECT_EQ(s.FindName("Y"), first);
  EXPECT_TRUE(s.RemoveObject(first));
  EXPECT_EQ(s.FindName("Y"), nullptr);
  TPDFName* third = s.NewName("Y");
  EXPECT_EQ(s.FindName("Y"), third);
}

// RemoveObject frees only registered objects that no container holds. It returns false for a held
// object, an object already freed and one from another structure.
TEST(PDFStructure, RemoveObjectFreesOnlyUnheldObjects) {
  TPDFStructure s;
  TPDFNumeric* loose = s.NewNumeric(1);
  TPDFNumeric* held = s.NewNumeric(2);
  TPDFArray* a = s.NewArray({held});
  const int32_t count = s.ObjectCount();
  EXPECT_FALSE(s.RemoveObject(held));
  EXPECT_TRUE(s.RemoveObject(loose));
  EXPECT_EQ(s.ObjectCount(), count - 1);
  EXPECT_FALSE(s.RemoveObject(loose));  // no longer registered
  TPDFStructure other;
  EXPECT_FALSE(s.RemoveObject(other.NewNull()));
  a->Purge();  // the array itself was held by nobody
  // The loose number and the array are gone, while the held number stays.
  EXPECT_EQ(s.ObjectCount(), count - 2);
  EXPECT_TRUE(s.IsRegistered(held));
}

TEST(PDFStream, SetStreamSetToAndSetDict) {
  TPDFStructure s;
  TPDFStream* st = s.NewStream("hello");
  EXPECT_EQ(st->Stream(), "hello");
  EXPECT_EQ(st->Dictionary()->IntValue("Length", -1), 5);
  TPDFObject* length = st->Dictionary()->FindValueByKeyName("Length");
  // SetStream updates the /Length number in place. With /Length set to a reference, it still
  // leaves a /Length that reads as 4.
  st->SetStream("hi");
  EXPECT_EQ(st->Dictionary()->FindValueByKeyName("Length"), length);  // changed in place
  EXPECT_EQ(st->Dictionary()->IntValue("Length", -1), 2);
  st->Dictionary()->Add("Length", s.NewIndirectRef(9, 0));
  st->SetStream("abcd");
  EXPECT_EQ(st->Dictionary()->IntValue("Length", -1), 4);

  const string data(1000, 'x');
  // SetTo with true compresses with Flate and adds /Filter /FlateDecode as the second entry, after
  // /Length. The 1000 equal bytes shrink, and /Length gives the compressed size.
  st->SetTo(data, true);
  EXPECT_EQ(st->Dictionary()->FindIndexByKeyName("Filter"), 1);
  auto* filter = PDFCast<TPDFName>(st->Dictionary()->FindValueByKeyName("Filter"));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Value(), "FlateDecode");
  EXPECT_LT(st->Stream().size(), data.size());
  EXPECT_EQ(st->Dictionary()->IntValue("Length", -1), static_cast<int32_t>(st->Stream().size()));
  EXPECT_EQ(FlateDecompress(st->Stream()), data);
  EXPECT_EQ(st->GetDecodedStream(), data);
  // The data starts with the UTF-16BE byte order mark FE FF, so the decoded text is two
  // characters.
  TPDFStream* text = s.NewStream(string("\xFE\xFF\x00\x41\x04\x10", 6), true);
  EXPECT_EQ(text->GetDecodedTextStream(), u"A\u0410");
  // SetTo with false stores the data raw and drops /Filter.
  st->SetTo("plain", false);
  EXPECT_EQ(st->Dictionary()->FindValueByKeyName("Filter"), nullptr);
  EXPECT_EQ(st->Stream(), "plain");

  TPDFDictionary* shared = s.NewDictionary();
  shared->Add("K", s.NewNumeric(1));
  // NewStreamWithDict uses the given dictionary as it is, without adding /Length.
  TPDFStream* own = s.NewStreamWithDict("raw", shared);
  EXPECT_EQ(own->Dictionary(), shared);
  EXPECT_EQ(shared->FindValueByKeyName("Length"), nullptr);

  const int32_t count = s.ObjectCount();
  st->SetDict(s.NewDictionary());
  EXPECT_EQ(s.ObjectCount(), count);  // one new, the old one freed
  EXPECT_EQ(Text(st), "<<\n>>\nstream\nplain\nendstream");
  EXPECT_TRUE(st->HasChild(shared) == false);
  // HasChild on a stream also covers the values in its dictionary.
  EXPECT_TRUE(own->HasChild(shared->GetEntry(0).Value));
}

TEST(PDFStream, PurgedStreamStillHeldKeepsItsDictionary) {
  TPDFStructure s;
  TPDFStream* st = s.NewStream("abc");
  TPDFArray* holder = s.NewArray({st});
  st->Purge();
  ASSERT_TRUE(s.IsRegistered(st));
  ASSERT_TRUE(s.IsRegistered(st->Dictionary()));
  EXPECT_EQ(Text(holder), "[ <<\n/Length 3\n>>\nstream\nabc\nendstream ]");

  // A stream nobody holds goes together with its dictionary.
  TPDFStream* loose = s.NewStream("x");
  const int32_t count = s.ObjectCount();
  // The loose stream and its dictionary are both freed, so the count drops by 2.
  loose->Purge();
  EXPECT_EQ(s.ObjectCount(), count - 2);
}

TEST(PDFIndRef, ObjAndShiftIndRef) {
  TPDFStructure s;
  TPDFIndRef* r = s.NewIndirectRef(4, 0);
  // Obj() is null until OnIndObjLookup resolves it, and the callback gets the reference as Sender.
  EXPECT_EQ(r->Obj(), nullptr);
  TPDFObject* target = s.NewName("T");
  TPDFIndRef* seen = nullptr;
  s.OnIndObjLookup = [&](TPDFIndRef* Sender, int32_t ObjNum, int32_t, TPDFObject*& Obj) {
    seen = Sender;
    if (ObjNum == 4) Obj = target;
  };
  EXPECT_EQ(r->Obj(), target);
  EXPECT_EQ(seen, r);

  TPDFDictionary* d = s.NewDictionary();
  d->Add("A", r);
  d->Add("B", s.NewArray({s.NewIndirectRef(7, 1), s.NewNumeric(7)}));
  TPDFStream* st = s.NewStreamWithDict("", d);
  // ShiftIndRef adds to the object number of every reference inside the stream dictionary and its
  // arrays, but not to plain numbers.
  st->ShiftIndRef(10);
  EXPECT_EQ(Text(d), "<<\n/A 14 0 R\n/B [ 17 1 R 7 ]\n>>\n");
  TPDFIndRef* big = s.NewIndirectRef(std::numeric_limits<int32_t>::max(), 0);
  // The shift wraps on overflow: max + 1 becomes min.
  big->ShiftIndRef(1);
  EXPECT_EQ(big->ObjNum, std::numeric_limits<int32_t>::min());

  EXPECT_FALSE(r->IsIndirect());
  // Own(12, 3) makes the object itself indirect with these numbers.
  r->Own(12, 3);
  EXPECT_TRUE(r->IsIndirect());
  EXPECT_EQ(r->IndObjNum(), 12);
  EXPECT_EQ(r->IndGenNum(), 3);
}

TEST(PDFArray, OperationsAndMatching) {
  TPDFStructure s;
  TPDFArray* a = s.NewArray();
  // An empty array counts as all numeric.
  EXPECT_TRUE(a->AllItemsNumeric());
  a->ReserveItems(10);
  EXPECT_GE(a->Reserved(), 10);
  a->Add(s.NewNumeric(1));
  a->Add(s.NewNumeric(2.5));
  EXPECT_TRUE(a->AllItemsNumeric());
  a->Add(s.NewName("Z"));
  EXPECT_FALSE(a->AllItemsNumeric());
  EXPECT_EQ(a->GetItem(3), nullptr);
  EXPECT_EQ(a->GetItem(-1), nullptr);
  TPDFStructure other;
  // ItemIndexMatch compares by value, so objects from another structure match, while nullptr gives
  // -1.
  EXPECT_EQ(a->ItemIndexMatch(other.NewNumeric(2.5)), 1);
  EXPECT_EQ(a->ItemIndexMatch(other.NewName("Z")), 2);
  EXPECT_EQ(a->ItemIndexMatch(other.NewName("Y")), -1);
  EXPECT_EQ(a->ItemIndexMatch(nullptr), -1);
  EXPECT_TRUE(a->HasChild(a->GetItem(0)));
  EXPECT_FALSE(a->HasChild(a));
  EXPECT_EQ(PDFCast<TPDFDictionary>(a), nullptr);
  EXPECT_EQ(PDFCast<TPDFArray>(a), a);
  EXPECT_EQ(PDFCast<TPDFArray>(static_cast<TPDFObject*>(nullptr)), nullptr);
}

TEST(PDFStructure, TableGrowsInStepsAndClearEmptiesIt) {
  // The table is empty until the first object and then reserves at least 100 slots. GetObject
  // counts from 0: slot 0 is the null, 1 is the first number, 0, and 5001 lies past the end. Clear
  // resets the precision to 4 and "0.0000".
  TPDFStructure s;
  EXPECT_EQ(s.ObjectCount(), 0);
  EXPECT_EQ(s.Reserved(), 0);
  s.NewNull();
  EXPECT_GE(s.Reserved(), 100);
  for (int i = 0; i < 5000; ++i) s.NewNumeric(i);
  EXPECT_EQ(s.ObjectCount(), 5001);
  EXPECT_GE(s.Reserved(), 100);
  s.ReserveObjects(20000);
  EXPECT_GE(s.Reserved(), 20000);
  EXPECT_EQ(Text(s.GetObject(1)), "0");
  EXPECT_EQ(s.GetObject(-1), nullptr);
  EXPECT_EQ(s.GetObject(5001), nullptr);
  s.PDFPrecNum = 1;
  s.PDFPrecision = "0.0";
  s.Clear();
  EXPECT_EQ(s.ObjectCount(), 0);
  EXPECT_EQ(s.Reserved(), 0);
  EXPECT_EQ(s.PDFPrecNum, 4);
  EXPECT_EQ(s.PDFPrecision, "0.0000");
}

TEST(PDFString, TextStrings) {
  TPDFStructure s;
  TPDFString* str = s.NewString("", TPDFStringMode::smHex);
  // SetToTextString switches the mode to literal and stores "é" as the single byte E9. A leading
  // FE FF makes AsTextString read UTF-16BE.
  str->SetToTextString(u"Caf\u00E9");
  EXPECT_EQ(str->StringMode, TPDFStringMode::smLiteral);
  EXPECT_EQ(str->AsString(), "Caf\xE9");
  EXPECT_EQ(str->AsTextString(), u"Caf\u00E9");
  str->SetTo(string("\xFE\xFF\x04\x10", 4));
  EXPECT_EQ(str->AsTextString(), u"\u0410");
}

}  // namespace
}  // namespace kfv
