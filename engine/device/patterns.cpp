#include "engine/device/patterns.h"

#include <algorithm>
#include <cmath>

#include "engine/core/dict_access.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

namespace {

// Exactly Count numbers in an array entry, else false.
template <size_t Count>
bool ExactNumbers(TPDFObject* Obj, const TPDFFindObjectEvent& Find, std::array<double, Count>& Out) {
  auto* a = PDFCast<TPDFArray>(Obj);
  if (!a || a->Count() != static_cast<int>(Count)) return false;
  std::array<double, Count> v{};
  for (size_t i = 0; i < Count; ++i) {
    const auto item = PDFNumberOf(PDFItem(a, static_cast<int32_t>(i), Find));
    if (!item) return false;
    v[i] = *item;
  }
  Out = v;
  return true;
}

}  // namespace

double TBRKPattern::GetCoords(int Index) const { return Index >= 0 && Index < 4 ? FCoords[Index] : 0; }

double TBRKPattern::GetRGB(int Part, int Index) const {
  if (Part < 0 || Part >= GetRGBCount() || Index < 0 || Index > 2) return 0;
  return FRGBList[static_cast<size_t>(Part)][static_cast<size_t>(Index)];
}

double TBRKPattern::GetMatrix(int Index) const { return Index >= 0 && Index < 6 ? FPatternMatrix[Index] : 0; }

double TBRKPattern::GetBBox(int Index) const { return Index >= 0 && Index < 4 ? FBBox[Index] : 0; }

bool TBRKPattern::GetExtend(int Index) const { return Index >= 0 && Index < 2 ? FExtend[Index] : false; }

double TBRKPattern::GetStep(int Index) const {
  if (Index == 0) return FXStep;
  if (Index == 1) return FYStep;
  return 1;
}

void TBRKPattern::Populate(TPDFDictionary* Source, TPDFStream* Stream) {
  (void)Stream;
  FSource = Source;
  FPatternType = TBRKPatternType::ptUnknown;
  if (!Source) return;
  FPatternMatrix = {1, 0, 0, 1, 0, 0};
  ExactNumbers(PDFEntry(Source, "Matrix", FOnFindObject), FOnFindObject, FPatternMatrix);
  if (const auto type = PDFNumberOf(PDFEntry(Source, "PatternType", FOnFindObject))) {
    const double t = *type;
    if (t == 1) {
      ReadTiling(Source);
    } else if (t == 2) {
      if (auto* shading = PDFEntryDictionary(Source, "Shading", FOnFindObject)) ReadShading(shading);
    }
    return;
  }
  if (PDFNumberOf(PDFEntry(Source, "ShadingType", FOnFindObject))) ReadShading(Source);
}

void TBRKPattern::ReadTiling(TPDFDictionary* Source) {
  const double tiling = PDFEntryNumber(Source, "TilingType", 0, FOnFindObject);
  if (tiling != 1 && tiling != 2 && tiling != 3) return;
  std::array<double, 4> box{};
  if (!ExactNumbers(PDFEntry(Source, "BBox", FOnFindObject), FOnFindObject, box)) return;
  if (box[0] > box[2]) std::swap(box[0], box[2]);
  if (box[1] > box[3]) std::swap(box[1], box[3]);
  FBBox = box;
  FPatternType = TBRKPatternType::ptColorTile;
  FXStep = PDFEntryNumber(Source, "XStep", box[2] - box[0], FOnFindObject);
  FYStep = PDFEntryNumber(Source, "YStep", box[3] - box[1], FOnFindObject);
}

void TBRKPattern::ReadShading(TPDFDictionary* Source) {
  if (PDFEntryNumber(Source, "ShadingType", 0, FOnFindObject) != 2) return;

  // The colour space: how many components and how they become RGB.
  enum class TShadingSpace { kGray, kRGB, kCMYK, kSeparation, kDeviceN };
  using enum TShadingSpace;
  TShadingSpace mode = kGray;
  int components = 0;
  std::unique_ptr<TPDFSeparationColorSpace> separation;
  std::unique_ptr<TPDFDeviceNColorSpace> deviceN;
  TPDFObject* cs = PDFEntry(Source, "ColorSpace", FOnFindObject);
  const std::string csName = PDFNameOf(cs).value_or("");
  // The device family a space converts by: its own name, the device
  // equivalent of a CIE-based array, or an ICC-based space's alternate, else
  // the default its /N gives (ISO 32000-1 8.6.5.5): 1 grey, 3 RGB, 4 CMYK.
  // Grey shadings are common in real files: a grey level g is (g, g, g).
  auto deviceOf = [](const std::string& Name) -> std::string {
    if (Name == "CalGray") return "DeviceGray";
    if (Name == "CalRGB") return "DeviceRGB";
    return Name;
  };
  std::string device = csName;
  if (auto* arr = PDFCast<TPDFArray>(cs)) {
    const std::string family = PDFItemName(arr, 0, {}, FOnFindObject);
    if (family == "ICCBased") {
      auto* icc = PDFItemStream(arr, 1, FOnFindObject);
      if (!icc) return;
      device = deviceOf(PDFEntryName(icc->Dictionary(), "Alternate", {}, FOnFindObject));
      if (device != "DeviceGray" && device != "DeviceRGB" && device != "DeviceCMYK") {
        const double n = PDFEntryNumber(icc->Dictionary(), "N", 0, FOnFindObject);
        device = n == 1 ? "DeviceGray" : n == 3 ? "DeviceRGB" : n == 4 ? "DeviceCMYK" : "";
      }
    } else if (family == "Separation") {
      mode = kSeparation;
      components = 1;
      separation = std::make_unique<TPDFSeparationColorSpace>(FColorManager);
      separation->FOnFindObject = FOnFindObject;
      separation->FOnDecrypt = FOnDecrypt;
      separation->FOnEncrypt = FOnEncrypt;
      separation->LoadFromArray(arr, "");
    } else if (family == "DeviceN") {
      mode = kDeviceN;
      deviceN = std::make_unique<TPDFDeviceNColorSpace>(FColorManager);
      deviceN->FOnFindObject = FOnFindObject;
      deviceN->FOnDecrypt = FOnDecrypt;
      deviceN->FOnEncrypt = FOnEncrypt;
      deviceN->LoadFromArray(arr, "");
      components = deviceN->FComponentCount;
    } else {
      device = deviceOf(family);
    }
  }
  if (!separation && !deviceN) {
    if (device == "DeviceGray") {
      mode = kGray;
      components = 1;
    } else if (device == "DeviceRGB") {
      mode = kRGB;
      components = 3;
    } else if (device == "DeviceCMYK") {
      mode = kCMYK;
      components = 4;
    } else {
      return;
    }
  }
  // DeviceN allows 32 colorants; more is no colour space a table can be sampled in.
  if (components < 1 || components > 32) return;

  TPDFObject* coords = PDFEntry(Source, "Coords", FOnFindObject);
  if (auto* a = PDFCast<TPDFArray>(coords); a && a->Count() == 4)
    if (!ExactNumbers(coords, FOnFindObject, FCoords)) return;
  FDomain = {0, 1};
  ExactNumbers(PDFEntry(Source, "Domain", FOnFindObject), FOnFindObject, FDomain);
  // The shading paints only inside its /BBox, in shading space (ISO 32000-1 8.7.4.5.1).
  FShadingBBox = false;
  if (std::array<double, 4> box{}; ExactNumbers(PDFEntry(Source, "BBox", FOnFindObject), FOnFindObject, box)) {
    FBBox = box;
    FShadingBBox = true;
  }
  FExtend = {false, false};
  if (auto* e = PDFEntryArray(Source, "Extend", FOnFindObject); e && e->Count() == 2) {
    auto* e0 = PDFCast<TPDFBoolean>(PDFItem(e, 0, FOnFindObject));
    auto* e1 = PDFCast<TPDFBoolean>(PDFItem(e, 1, FOnFindObject));
    if (e0 && e1) FExtend = {e0->AsBoolean(), e1->AsBoolean()};
  }

  if (!PDFDictionaryOf(PDFEntry(Source, "Function", FOnFindObject))) return;
  TPDFFunctionPtr fn =
      TPDFFunction::FunctionFactory(Source->FindValueByKeyName("Function"), FOnFindObject, FOnDecrypt, FOnEncrypt);
  if (!fn || fn->InputCount() != 1) return;
  TPDFDoubleArray y;
  if (!fn->Range().empty()) {
    if (fn->OutputCount() != components) return;
  } else {
    fn->RunFunction({0.0}, y);
    if (static_cast<int>(y.size()) != components) return;
  }

  // The device interpolates the table linearly in RGB. Two entries are exact
  // only for a linear function in a space whose conversion is linear; every
  // other function (curves, stitching knees, calculators) or space (CMYK,
  // tint transforms) is sampled densely, else the colours between the ends
  // drift off those the shading defines. One sample for a table of fewer
  // than two entries, repeated; at most kMaxColorEntries samples.
  const auto* exponential = dynamic_cast<const TPDFType2Function*>(fn.get());
  const bool linear = (mode == kGray || mode == kRGB) && exponential && exponential->Exponent() == 1;
  int steps = fn->Steps();
  if (!linear && steps > 1) steps = std::max(steps, kDenseColorEntries);
  steps = std::clamp(steps, 1, kMaxColorEntries);
  const double t0 = FDomain[0], t1 = FDomain[1];
  std::vector<std::array<double, 3>> table;
  table.reserve(static_cast<size_t>(std::max(steps, 2)));
  y.assign(static_cast<size_t>(components), 0.0);
  for (int i = 0; i < steps; ++i) {
    const double t = steps > 1 ? t0 + (t1 - t0) * i / (steps - 1) : t0;
    fn->RunFunction({t}, y);
    y.resize(static_cast<size_t>(components), 0.0);
    std::array<double, 3> rgb{};
    switch (mode) {
      case kGray: rgb = {y[0], y[0], y[0]}; break;
      case kRGB: rgb = {y[0], y[1], y[2]}; break;
      case kCMYK: {
        TPDFCMYKColor c{y[0], y[1], y[2], y[3]};
        TPDFRGBColor r = FColorManager->CMYK2RGB(c);
        rgb = {r.Red, r.Green, r.Blue};
        break;
      }
      case kSeparation:
      case kDeviceN: {
        TColor c;
        if (mode == kSeparation) {
          separation->GetColor(y[0], false);
          c = separation->FResultColor;
        } else {
          deviceN->GetColor(y, false);
          c = deviceN->FResultColor;
        }
        rgb = {ColorRed(c) / 255.0, ColorGreen(c) / 255.0, ColorBlue(c) / 255.0};
        break;
      }
    }
    table.push_back(rgb);
  }
  if (table.size() == 1) table.push_back(table[0]);
  FRGBList = std::move(table);
  FPatternType = TBRKPatternType::ptAxial;
}

}  // namespace kfv
