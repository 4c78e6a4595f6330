/*
 * Builds Lab, Separation and DeviceN spaces from their PDF arrays and turns their inputs into a
 * device colour through a colour manager. A Lab space keeps its own white point and range and
 * pushes them into a simple manager before converting. A tint space resolves its alternate space
 * and tint transform once at load; each GetColor clamps the tints to [0, 1], runs the transform
 * and converts its outputs by the alternate space into FResultColor. The cache sets the resolver
 * callbacks before loading, since loading resolves references through them.
 */
#include "engine/device/color_spaces.h"

#include <algorithm>
#include <cmath>

#include "engine/core/dict_access.h"
#include "engine/platform/round_half_even.h"

namespace kfv {

// ---------------------------------------------------------------- Lab space

void TPDFLabColorSpace::LoadFromArray(TPDFArray* Source) {
  if (!Source || Source->Count() < 2) return;
  auto* dict = PDFItemDictionary(Source, 1, FOnFindObject);
  if (!dict) return;
  // Writes Out only when the entry is an array of exactly Count numbers; values go to a local
  // buffer first, so a non-number partway leaves Out untouched.
  auto numbers = [&](const char* Key, size_t Count, double* Out) {
    auto* a = PDFEntryArray(dict, Key, FOnFindObject);
    if (!a || a->Count() != static_cast<int>(Count)) return;
    double v[4];
    for (size_t i = 0; i < Count; ++i) {
      const auto item = PDFNumberOf(PDFItem(a, static_cast<int32_t>(i), FOnFindObject));
      if (!item) return;
      v[i] = *item;
    }
    std::copy(v, v + Count, Out);
  };
  // A missing WhitePoint leaves 0, 0, 0, which SetWhitePoint rejects, so a simple manager falls
  // back to its default point.
  numbers("WhitePoint", 3, FWhitePoint);
  // Reset on every load so that a reload without /Range does not keep an earlier range.
  FLabRange[0] = -100;
  FLabRange[1] = 100;
  FLabRange[2] = -100;
  FLabRange[3] = 100;
  numbers("Range", 4, FLabRange);
}

TColor TPDFLabColorSpace::GetColor(TPDFLabColor& Input, TPDFColorManager& ColorManager) {
  // Only a simple manager takes the point and range, and they stay set in it for its later Lab
  // conversions.
  if (auto* simple = dynamic_cast<TPDFSimpleColorManager*>(&ColorManager)) {
    simple->SetWhitePoint(FWhitePoint[0], FWhitePoint[1], FWhitePoint[2]);
    simple->SetLabRange(FLabRange[0], FLabRange[1], FLabRange[2], FLabRange[3]);
  }
  // Lab2XYZ clamps its argument in place; the copy keeps the caller's record as given.
  TPDFLabColor copy = Input;
  TPDFRGBColor rgb = ColorManager.Lab2RGB(copy);
  return ColorManager.RGB2Color(rgb);
}

double TPDFLabColorSpace::ScaleA(int Input, double MaxInput) const {
  // Maps 0..MaxInput linearly onto the a range: with -100..100 and MaxInput 255, Input 0 gives
  // -100 and 255 gives 100.
  return FLabRange[0] + (FLabRange[1] - FLabRange[0]) * Input / MaxInput;
}

double TPDFLabColorSpace::ScaleB(int Input, double MaxInput) const {
  return FLabRange[2] + (FLabRange[3] - FLabRange[2]) * Input / MaxInput;
}

// ---------------------------------------------------------------- Separation and DeviceN

void TPDFTintColorSpace::LoadAlternate(TPDFArray* Source, const std::string& AResName) {
  FResName = AResName;
  // Cleared first so that reloading never keeps the alternate, Lab space or transform of an
  // earlier array.
  FAlternate.clear();
  FLabColorSpace.reset();
  FTintTransform.reset();
  if (!Source) return;
  TPDFObject* alt = PDFItem(Source, 2, FOnFindObject);
  if (auto* name = PDFCast<TPDFName>(alt)) {
    FAlternate = name->Value();
  } else if (auto* arr = PDFCast<TPDFArray>(alt)) {
    FAlternate = PDFItemName(arr, 0, {}, FOnFindObject);
    // The alternate becomes the stream's /Alternate or else the device space matching /N; any
    // other /N keeps ICCBased, which ConvertOutputs treats as three-output RGB.
    if (FAlternate == "ICCBased" && arr->Count() >= 2) {
      if (auto* icc = PDFItemStream(arr, 1, FOnFindObject)) {
        const std::string a = PDFEntryName(icc->Dictionary(), "Alternate", {}, FOnFindObject);
        if (!a.empty()) {
          FAlternate = a;
        } else {
          const double comps = PDFEntryNumber(icc->Dictionary(), "N", 0, FOnFindObject);
          if (comps == 1) FAlternate = "DeviceGray";
          if (comps == 3) FAlternate = "DeviceRGB";
          if (comps == 4) FAlternate = "DeviceCMYK";
        }
      }
    } else if (FAlternate == "Lab" && arr->Count() >= 2) {
      FLabColorSpace = std::make_unique<TPDFLabColorSpace>();
      FLabColorSpace->FOnFindObject = FOnFindObject;
      FLabColorSpace->LoadFromArray(arr);
    }
  }
  if (PDFItem(Source, 3, FOnFindObject))
    FTintTransform = TPDFFunction::FunctionFactory(Source->GetItem(3), FOnFindObject, FOnDecrypt, FOnEncrypt);
}

bool TPDFTintColorSpace::ConvertOutputs(const TPDFDoubleArray& Y, TPDFCMYKColor* CMYK) {
  if (!FColorManager) return false;
  TPDFColorManager& cm = *FColorManager;
  // The case needs both output count and alternate name: three outputs for DeviceCMYK match no
  // branch and return false.
  if (Y.size() == 4 && FAlternate == "DeviceCMYK") {
    TPDFCMYKColor c{Y[0], Y[1], Y[2], Y[3]};
    if (CMYK) *CMYK = c;
    TPDFRGBColor rgb = cm.CMYK2RGB(c);
    FResultColor = cm.RGB2Color(rgb);
    return true;
  }
  if (Y.size() == 3 && (FAlternate == "DeviceRGB" || FAlternate == "CalRGB" || FAlternate == "ICCBased")) {
    TPDFRGBColor rgb{Y[0], Y[1], Y[2]};
    FResultColor = cm.RGB2Color(rgb);
    return true;
  }
  if (Y.size() == 3 && FAlternate == "Lab") {
    TPDFLabColor lab{Y[0], Y[1], Y[2]};
    // A Lab alternate with its own dictionary applies its white point and range; otherwise the
    // manager's current settings are used.
    if (FLabColorSpace) {
      FResultColor = FLabColorSpace->GetColor(lab, cm);
    } else {
      TPDFRGBColor rgb = cm.Lab2RGB(lab);
      FResultColor = cm.RGB2Color(rgb);
    }
    return true;
  }
  // CalGray is grey as much as DeviceGray is.
  if (Y.size() == 1 && (FAlternate == "DeviceGray" || FAlternate == "CalGray")) {
    TPDFRGBColor rgb{Y[0], Y[0], Y[0]};
    FResultColor = cm.RGB2Color(rgb);
    return true;
  }
  return false;
}

void TPDFSeparationColorSpace::LoadFromArray(TPDFArray* Source, const std::string& AResName) {
  LoadAlternate(Source, AResName);
}

void TPDFSeparationColorSpace::GetColor(double Input, bool Fast) {
  (void)Fast;
  // Reset first so that a missing transform, a wrong input count or an unconverted result leaves
  // 0.
  FResultColor = 0;
  if (!FTintTransform || FTintTransform->InputCount() != 1) return;
  TPDFDoubleArray y;
  // Tints lie in 0..1; operands outside are clamped (ISO 32000-1 8.6.3).
  FTintTransform->RunFunction({std::isnan(Input) ? 0.0 : std::clamp(Input, 0.0, 1.0)}, y);
  ConvertOutputs(y, &FCMYKColor);
}

void TPDFDeviceNColorSpace::LoadFromArray(TPDFArray* Source, const std::string& AResName) {
  LoadAlternate(Source, AResName);
  if (auto* names = PDFItemArray(Source, 1, FOnFindObject)) FComponentCount = names->Count();
}

void TPDFDeviceNColorSpace::GetColor(const TPDFDeviceNColor& Input, bool Fast) {
  (void)Fast;
  FResultColor = 0;
  if (!FTintTransform || FTintTransform->InputCount() != static_cast<int>(Input.size())) return;
  TPDFDoubleArray y;
  // Clamped in a copy, so the caller's vector stays as given.
  TPDFDeviceNColor tints(Input);
  for (double& t : tints) t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  FTintTransform->RunFunction(tints, y);
  ConvertOutputs(y, nullptr);
}

// ---------------------------------------------------------------- cache

namespace {
// The space cached for Source, made and loaded on the first request.
template <class Space, class Cache>
Space* CachedSpace(Cache& Spaces, TPDFColorManager* ColorManager, TPDFArray* Source, const std::string& ResName,
                   const TPDFFindObjectEvent& OnFindObject, const TPDFCryptStreamEvent& OnDecrypt,
                   const TPDFCryptStreamEvent& OnEncrypt) {
  // operator[] inserts an empty slot for a new array, so each pointer gets one space; later calls
  // return it as first loaded, ignoring their ResName and callbacks.
  auto& slot = Spaces[Source];
  if (!slot) {
    slot = std::make_unique<Space>(ColorManager);
    slot->FOnFindObject = OnFindObject;
    slot->FOnDecrypt = OnDecrypt;
    slot->FOnEncrypt = OnEncrypt;
    slot->LoadFromArray(Source, ResName);
  }
  return slot.get();
}
}  // namespace

TPDFSeparationColorSpace* TPDFColorSpaceCache::Separation(TPDFArray* Source, const std::string& ResName,
                                                          const TPDFFindObjectEvent& OnFindObject,
                                                          const TPDFCryptStreamEvent& OnDecrypt,
                                                          const TPDFCryptStreamEvent& OnEncrypt) {
  return CachedSpace<TPDFSeparationColorSpace>(FSeparations, FColorManager, Source, ResName, OnFindObject, OnDecrypt,
                                               OnEncrypt);
}

TPDFDeviceNColorSpace* TPDFColorSpaceCache::DeviceN(TPDFArray* Source, const std::string& ResName,
                                                    const TPDFFindObjectEvent& OnFindObject,
                                                    const TPDFCryptStreamEvent& OnDecrypt,
                                                    const TPDFCryptStreamEvent& OnEncrypt) {
  return CachedSpace<TPDFDeviceNColorSpace>(FDeviceNs, FColorManager, Source, ResName, OnFindObject, OnDecrypt,
                                            OnEncrypt);
}

}  // namespace kfv
