/*
 * Tests TBrakaPDFStringList and its case-sensitive variant: range rules of the unsorted list, case
 * rules of lookup, sorted insertion under each duplicate policy, sorting that carries the attached
 * objects, name=value lookup, CR LF joined text and SetText splitting. Lines flattens a list so
 * whole contents compare in one expectation.
 */
#include "engine/core/string_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/streams.h"

namespace kfv {

using namespace std::string_literals;

namespace {
std::vector<std::string> Lines(const TBrakaPDFStringList& l) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < l.Count(); ++i) out.push_back(l[i]);
  return out;
}
}  // namespace

TEST(StringList, NewListIsEmptyUnsortedCaseInsensitive) {
  TBrakaPDFStringList l;
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 0);
  EXPECT_FALSE(l.Sorted());
  EXPECT_FALSE(l.CaseSensitive());
  EXPECT_EQ(l.Duplicates(), TDuplicates::dupIgnore);
  EXPECT_TRUE(TBrakaPDFCaseSensitiveStringList().CaseSensitive());
}

TEST(StringList, UnsortedAddInsertDeleteAndRangeRules) {
  TBrakaPDFStringList l;
  int marker = 0;
  EXPECT_EQ(l.Add("b"), 0);
  EXPECT_EQ(l.AddObject("a", &marker), 1);
  EXPECT_EQ(l.Add("b"), 2);  // duplicates only matter when sorted
  l.Insert(0, "first");
  l.Insert(4, "last");
  l.Insert(9, "ignored");
  l.Insert(-1, "ignored");
  // Insert at 0 shifts everything right, and Insert at 4, equal to Count, appends. Indexes 9 and
  // -1 lie outside 0..Count and are ignored.
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"first", "b", "a", "b", "last"}));
  // The object added at index 1 moved to 2 with its string when "first" was inserted.
  EXPECT_EQ(l.GetObject(2), &marker);
  EXPECT_EQ(l.IndexOfObject(&marker), 2);
  EXPECT_EQ(l.GetObject(99), nullptr);
  EXPECT_EQ(l.Get(99), "");
  EXPECT_EQ(l.Get(-1), "");
  l.Put(99, "x");
  l.PutObject(-1, &marker);
  l.Delete(99);
  l.Delete(0);
  // Out-of-range reads give an empty string or null, and out-of-range Put and Delete leave the
  // list unchanged, as this check shows.
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"b", "a", "b", "last"}));
  l.Put(1, "A");
  // IndexOf returns the first match, so the "b" at index 2 is not reported.
  EXPECT_EQ(l.IndexOf("b"), 0);
  // Lookup in the default list ignores case, so "a" finds the "A" just put at 1.
  EXPECT_EQ(l.IndexOf("a"), 1);
  EXPECT_EQ(l.IndexOf("zz"), -1);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 0);
}

TEST(StringList, CaseRulesOfIndexOf) {
  TBrakaPDFStringList insensitive;
  TBrakaPDFCaseSensitiveStringList sensitive;
  for (TBrakaPDFStringList* l :
       {static_cast<TBrakaPDFStringList*>(&insensitive), static_cast<TBrakaPDFStringList*>(&sensitive)}) {
    l->Add("");
    l->Add("xyz");
    l->Add("ABC");
  }
  EXPECT_EQ(insensitive.IndexOf("abc"), 2);
  EXPECT_EQ(sensitive.IndexOf("abc"), -1);
  EXPECT_EQ(sensitive.IndexOf("ABC"), 2);
  EXPECT_EQ(sensitive.IndexOf(""), 0);
  sensitive.SetSorted(true);
  // Case-sensitive sorting orders by byte value, so upper-case "ABC" comes before "xyz".
  EXPECT_EQ(Lines(sensitive), (std::vector<std::string>{"", "ABC", "xyz"}));
  // Sorted lookup in a case-sensitive list stays case-sensitive.
  EXPECT_EQ(sensitive.IndexOf("abc"), -1);
}

TEST(StringList, SortedDuplicatePolicies) {
  TBrakaPDFStringList ignore;
  ignore.SetSorted(true);
  int a = 1, b = 2;
  EXPECT_EQ(ignore.Add("m"), 0);
  EXPECT_EQ(ignore.Add("c"), 0);
  EXPECT_EQ(ignore.Add("x"), 2);
  EXPECT_EQ(ignore.AddObject("M", &a), 1);  // equal (case-insensitive): existing index
  EXPECT_EQ(ignore.Count(), 3);
  // The duplicate was not stored, so its object was dropped and the existing entry keeps none.
  EXPECT_EQ(ignore.GetObject(1), nullptr);

  TBrakaPDFStringList accept;
  accept.SetDuplicates(TDuplicates::dupAccept);
  accept.SetSorted(true);
  accept.Add("a");
  accept.AddObject("k", &a);
  accept.Add("z");
  EXPECT_EQ(accept.AddObject("K", &b), 1);  // before the existing equal one
  EXPECT_EQ(accept.Count(), 4);
  EXPECT_EQ(accept.GetObject(1), &b);
  EXPECT_EQ(accept.GetObject(2), &a);
  int32_t index = -1;
  // A third equal entry joins the run of "K" and "k", and Find must still report the run's lowest
  // index.
  accept.Add("k");
  EXPECT_TRUE(accept.Find("k", index));
  EXPECT_EQ(index, 1);  // first of the run
  EXPECT_FALSE(accept.Find("b", index));
  // On a miss, index is set to where "b" would be inserted, just after "a".
  EXPECT_EQ(index, 1);

  TBrakaPDFStringList error;
  error.SetDuplicates(TDuplicates::dupError);
  error.SetSorted(true);
  error.Add("q");
  EXPECT_NO_THROW(error.Add("q"));
  EXPECT_EQ(error.Count(), 2);
}

TEST(StringList, SortKeepsObjectsWithTheirStrings) {
  TBrakaPDFCaseSensitiveStringList l;
  const char* words[] = {"delta", "alpha", "Charlie", "bravo", "alpha", "echo", "", "Zulu"};
  for (size_t i = 0; i < std::size(words); ++i) l.AddObject(words[i], IntToObject(static_cast<intptr_t>(i)));
  l.Sort();
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"", "Charlie", "Zulu", "alpha", "alpha", "bravo", "delta", "echo"}));
  // Each object holds its word's original index, so mapping it back through words shows that
  // objects moved with their strings.
  for (int32_t i = 0; i < l.Count(); ++i) EXPECT_EQ(words[ObjectToInt(l.GetObject(i))], l[i]);
  l.Put(0, "zzz");  // Put does not re-sort
  EXPECT_EQ(l[0], "zzz");
  l.SetSorted(false);
  EXPECT_EQ(l[0], "zzz");
}

TEST(StringList, NamesAndValues) {
  TBrakaPDFStringList l;
  l.Add("noequals");
  l.Add("Columns=5");
  l.Add("K=a=b");
  l.Add("=empty");
  EXPECT_EQ(l.IndexOfName("columns"), 1);
  EXPECT_EQ(l.GetValue("COLUMNS"), "5");
  EXPECT_EQ(l.GetValue("k"), "a=b");
  EXPECT_EQ(l.GetValue(""), "empty");
  // An entry without '=' gives an empty value even when asked for by its whole text.
  EXPECT_EQ(l.GetValue("noequals"), "");
  EXPECT_EQ(l.IndexOfName("missing"), -1);
  TBrakaPDFCaseSensitiveStringList cs;
  cs.Add("Columns=5");
  EXPECT_EQ(cs.IndexOfName("columns"), -1);
}

TEST(StringList, TextAndSaveToStream) {
  TBrakaPDFStringList l;
  l.Add("a");
  l.Add(""s);
  l.Add("b\0c"s);
  // Every line, the last one included, is followed by CR LF, and the embedded NUL is kept.
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\0c\r\n"s);
  TMemoryStream stream;
  l.SaveToStream(stream);
  EXPECT_EQ(stream.Bytes(), l.Text());
  TBrakaPDFStringList copy;
  copy.AddStrings(l);
  // Adding the list to itself appends the three entries present at the call, giving six.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 6);
}

TEST(StringList, SetTextSplitsLikeTheCrossReferenceReaderExpects) {
  struct Row {
    std::string text;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"AB\r\nC", {"AB"}},
      {"AB\r\nCD", {"AB", "CD"}},
      {"", {""}},
      {"A", {}},
      {"\n1234\n\n", {"", "1234"}},
      {"AB\n", {"AB\n"}},
      {"AB\nC\n", {"AB", "C\n"}},
      {"A\0B\rC\r\rDE"s, {"A", "B", "C", "", "DE"}},
      {"\r\n\r\n", {"", ""}},
      {"A\0B"s, {"A"}},
      {"A\0\0BC"s, {"A", "", "BC"}},
      {"\0\0\0"s, {"", ""}},
      {"AB", {"AB"}},
      {"A\r\n\nBC", {"A", "", "BC"}},
  };
  for (const Row& r : rows) {
    TBrakaPDFStringList l;
    // No row expects "old", so SetText replaces the earlier contents rather than appending to
    // them.
    l.Add("old");
    l.SetText(r.text);
    EXPECT_EQ(Lines(l), r.lines) << testing::PrintToString(r.text);
  }
}

}  // namespace kfv
