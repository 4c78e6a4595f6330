// XObjects, inline images, marked content and annotations of the content
// interpreter. What is here is the seam for that work: XObjects and
// annotations draw nothing yet, an inline image is stepped over, and marked
// content keeps its visibility stack without optional-content tests.
#include <algorithm>

#include "engine/render/content_interpreter.h"

namespace kfv {

void TPDFContentInterpreter::PaintXObject(std::string_view Name) { (void)Name; }

void TPDFContentInterpreter::PaintInlineImage() {
  // The dictionary up to ID, then the data up to an EI between white space.
  for (;;) {
    const std::string_view t = Tokenizer().Next();
    if (t.empty()) return;
    if (t == "ID") break;
  }
  const std::string_view data = Tokenizer().Data();
  auto white = [](char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; };
  size_t p = Tokenizer().Position() + 1;
  while (p + 1 < data.size()) {
    if (data[p] == 'E' && data[p + 1] == 'I' && white(data[p - 1]) && (p + 2 == data.size() || white(data[p + 2]))) {
      Tokenizer().SetPosition(p + 2);
      return;
    }
    ++p;
  }
  Tokenizer().SetPosition(data.size());
}

void TPDFContentInterpreter::BeginMarkedContent(std::string_view Tag, std::string_view Properties) {
  (void)Tag;
  (void)Properties;
  MarkedContent.push_back(Visible);
}

void TPDFContentInterpreter::EndMarkedContent() {
  if (MarkedContent.empty()) {
    Visible = true;
    return;
  }
  Visible = MarkedContent.back();
  MarkedContent.pop_back();
}

void TPDFContentInterpreter::PaintAnnotations() {}

}  // namespace kfv
