// A page made of PDF text, rendered at a resolution onto a recording device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "tests/engine/device/object_table_fixture.h"
#include "tests/engine/render/recording_device.h"

namespace kfv {

class RenderFixture : public ObjectTableFixture {
 protected:
  // Object 1 is the page, object 2 its content stream.
  TPDFDictionary* Page(const std::string& Content, const std::string& Resources = "<< >>",
                       const std::string& Extra = "") {
    DefineStream(2, "<< >>", Content);
    Define(1, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 2 0 R /Resources " + Resources + " " + Extra + " >>");
    return PDFCast<TPDFDictionary>(Objects[1]);
  }
  // Renders the page on the recording device and returns the log.
  std::vector<std::string> Run(const std::string& Content, const std::string& Resources = "<< >>", double Dpi = 72) {
    R.PageDict = Page(Content, Resources);
    return RunPage(Dpi);
  }
  std::vector<std::string> RunPage(double Dpi = 72) {
    Dev.Log.clear();
    R.OnFindObject = Find();
    R.DPI = Dpi;
    R.DeviceOverride = &Dev;
    R.Render();
    return Dev.Log;
  }
  // The log lines that start with Prefix.
  std::vector<std::string> Only(const std::vector<std::string>& Log, const std::string& Prefix) {
    std::vector<std::string> out;
    for (const std::string& s : Log)
      if (s.rfind(Prefix, 0) == 0) out.push_back(s);
    return out;
  }
  // The lines without the state setters.
  std::vector<std::string> Paths(const std::vector<std::string>& Log) {
    std::vector<std::string> out;
    static const char* kPath[] = {"BeginPath", "MoveTo",          "LineTo",          "Bezier",
                                  "ClosePath", "StrokePath",      "FillPath",        "StrokeAndFillPath",
                                  "NullPath",  "SetClippingPath", "FillClippingPath"};
    for (const std::string& s : Log)
      for (const char* p : kPath)
        if (s.rfind(p, 0) == 0 && (s.size() == std::string(p).size() || s[std::string(p).size()] == ' ')) {
          out.push_back(s);
          break;
        }
    return out;
  }

  TRecordingDevice Dev;
  TPDFRenderer R{nullptr};
};

}  // namespace kfv
