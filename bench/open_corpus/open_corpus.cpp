// Opens every file of a folder by direct access, through the calls the engine
// facade makes (open, page count, the four information entries), and prints
// one tab-separated line per file: name, error code (0 success, -1 failure
// without a code), page count, Title, Author, Creator, Producer, microseconds,
// repairs recorded; then a total line. With -v each repair follows its file
// on a line of its own: "#", object, offset, message.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/refcompare/ref_compare.h"
#include "engine/core/engine_error_codes.h"
#include "engine/core/smart_pdf.h"
#include "engine/core/text_strings.h"

using namespace kfv;

namespace {

int CodeOf(const TSmartPDFLink &L) {
  if (L.Okay()) return 0;
  const int Code = FacadeErrorCode(L.OpenProblem());
  return Code ? Code : -1;
}

std::string Clean(const std::u16string &S) {
  std::string U = WideToUTF8(S);
  for (char &c : U)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return U;
}

}  // namespace

int main(int argc, char **argv) {
  bool Verbose = false;
  if (argc > 1 && std::string(argv[1]) == "-v") {
    Verbose = true;
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: open_corpus [-v] DIR [PASSWORDS.tsv]\n");
    return 2;
  }
  const auto Passwords = argc > 2 ? kfvref::ReadPasswordList(argv[2]) : std::map<std::string, std::string>{};
  std::vector<std::filesystem::path> Files;
  std::error_code ec;
  for (auto &e : std::filesystem::directory_iterator(argv[1], ec))
    if (e.is_regular_file()) Files.push_back(e.path());
  std::sort(Files.begin(), Files.end());
  long long Total = 0;
  int Opened = 0;
  for (const auto &P : Files) {
    const std::string Name = P.filename().string();
    auto it = Passwords.find(Name);
    const std::u16string Pw = it == Passwords.end() ? u"" : UTF8ToWide(it->second);
    const auto T0 = std::chrono::steady_clock::now();
    int Code = 0, Pages = 0;
    std::u16string Info[4];
    std::vector<TPDFDiagnostic> Repairs;
    {
      TSmartPDFLink L(P.u16string(), Pw, false);
      Code = CodeOf(L);
      if (L.Okay()) {
        Pages = L.Doc()->PageCount();
        const char *Keys[4] = {"Title", "Author", "Creator", "Producer"};
        for (int i = 0; i < 4; ++i) Info[i] = L.Doc()->GetInformation(Keys[i]);
        ++Opened;
      }
      Repairs = L.Diagnostics().Entries();
    }
    const long long Us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - T0).count();
    Total += Us;
    std::printf("%s\t%d\t%d\t%s\t%s\t%s\t%s\t%lld\t%zu\n", Name.c_str(), Code, Pages, Clean(Info[0]).c_str(),
                Clean(Info[1]).c_str(), Clean(Info[2]).c_str(), Clean(Info[3]).c_str(), Us, Repairs.size());
    if (Verbose)
      for (const TPDFDiagnostic &d : Repairs)
        std::printf("#\t%d\t%lld\t%s\n", d.ObjNum, static_cast<long long>(d.Offset), d.Message.c_str());
  }
  std::printf("TOTAL\t%zu files\t%d opened\t\t\t\t\t%lld\n", Files.size(), Opened, Total);
  return 0;
}
