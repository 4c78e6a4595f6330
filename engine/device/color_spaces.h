// The colour spaces that run tint transforms or carry their own parameters:
// Lab, Separation and DeviceN.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/platform/bitmap.h"
#include "engine/device/color_manager.h"
#include "engine/device/pdf_functions.h"

namespace kfv {

class TPDFLabColorSpace {
 public:
  // Source is the array [/Lab dict].
  void LoadFromArray(TPDFArray* Source);
  // Sets the space's white point and range in a simple manager first.
  TColor GetColor(TPDFLabColor& Input, TPDFColorManager& ColorManager);
  double ScaleA(int Input, double MaxInput) const;
  double ScaleB(int Input, double MaxInput) const;

  double FWhitePoint[3] = {0, 0, 0};
  double FLabRange[4] = {-100, 100, -100, 100};
  TPDFFindObjectEvent FOnFindObject;
};

// Shared part of Separation and DeviceN: the alternate space and tint transform.
class TPDFTintColorSpace {
 public:
  explicit TPDFTintColorSpace(TPDFColorManager* ColorManager) : FColorManager(ColorManager) {}
  virtual ~TPDFTintColorSpace() = default;

  std::string FAlternate;
  std::unique_ptr<TPDFLabColorSpace> FLabColorSpace;
  TPDFFunctionPtr FTintTransform;
  std::string FResName;
  TColor FResultColor = 0;
  TPDFColorManager* FColorManager;
  TPDFFindObjectEvent FOnFindObject;
  // Set for an encrypted file: the tint transform's stream is decrypted to be read.
  TPDFCryptStreamEvent FOnDecrypt, FOnEncrypt;

 protected:
  void LoadAlternate(TPDFArray* Source, const std::string& AResName);
  // Converts the tint transform's outputs by the alternate space; false when
  // the combination is not one the spaces convert (the colour stays black).
  bool ConvertOutputs(const TPDFDoubleArray& Y, TPDFCMYKColor* CMYK);
};

class TPDFSeparationColorSpace : public TPDFTintColorSpace {
 public:
  explicit TPDFSeparationColorSpace(TPDFColorManager* ColorManager) : TPDFTintColorSpace(ColorManager) {}
  // Source is [/Separation name alternate tintTransform].
  void LoadFromArray(TPDFArray* Source, const std::string& AResName);
  // Result in FResultColor; Fast has no effect on it.
  void GetColor(double Input, bool Fast);

  TPDFCMYKColor FCMYKColor;
};

class TPDFDeviceNColorSpace : public TPDFTintColorSpace {
 public:
  explicit TPDFDeviceNColorSpace(TPDFColorManager* ColorManager) : TPDFTintColorSpace(ColorManager) {}
  // Source is [/DeviceN names alternate tintTransform attributes].
  void LoadFromArray(TPDFArray* Source, const std::string& AResName);
  void GetColor(const TPDFDeviceNColor& Input, bool Fast);

  int FComponentCount = 0;
};

// Separation and DeviceN spaces of one renderer, keyed by the colour-space
// array itself: two resources that share a name (a page's /CS0 and a form's
// /CS0, or page 1 and page 2 of a print job) never share a space.
class TPDFColorSpaceCache {
 public:
  explicit TPDFColorSpaceCache(TPDFColorManager* ColorManager) : FColorManager(ColorManager) {}

  // Source is the resolved colour-space array; the space is built and loaded
  // on first use.
  TPDFSeparationColorSpace* Separation(TPDFArray* Source, const std::string& ResName,
                                       const TPDFFindObjectEvent& OnFindObject,
                                       const TPDFCryptStreamEvent& OnDecrypt = {},
                                       const TPDFCryptStreamEvent& OnEncrypt = {});
  TPDFDeviceNColorSpace* DeviceN(TPDFArray* Source, const std::string& ResName, const TPDFFindObjectEvent& OnFindObject,
                                 const TPDFCryptStreamEvent& OnDecrypt = {},
                                 const TPDFCryptStreamEvent& OnEncrypt = {});
  void Clear();

 private:
  TPDFColorManager* FColorManager;
  std::unordered_map<const TPDFObject*, std::unique_ptr<TPDFSeparationColorSpace>> FSeparations;
  std::unordered_map<const TPDFObject*, std::unique_ptr<TPDFDeviceNColorSpace>> FDeviceNs;
};

}  // namespace kfv
