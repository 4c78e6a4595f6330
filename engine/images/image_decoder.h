#pragma once
// The PDF image decoder: one image XObject or inline image read from its
// dictionary (colour space, filters, masks) and turned into a picture the
// drawing device paints: a 24-bit bitmap, a 1-bit bitmap or an encoded PNG
// stream, with an optional mask.
//
// Text forms: /Filter, /DecodeParms and /Decode travel as PDF object text
// (TPDFObject::Output); a Decode array "begins with 1 0" when its text starts
// with "[ 1 0". Inline images hand their entries over in the same form.
//
// Failures are flags, never exceptions: LoadException (the renderer reports
// "Error rendering image" and drops the decoder) and DrawException. Every
// image is held to a pixel budget checked before anything is allocated, and
// every filter chain to an output cap of the size the image can use.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/core/string_lists.h"
#include "engine/device/color_manager.h"
#include "engine/device/color_spaces.h"
#include "engine/device/surface_cache.h"
#include "engine/device/velmor.h"
#include "engine/images/image_reduction.h"
#include "engine/platform/bitmap.h"
#include "engine/platform/image_codec.h"

namespace kfv {

enum class TPDFMaskType { mtNone, mtStencil, mtExplicit, mtSoft, mtColorKey };
enum class TPDFImageDecodeMode { dmToBitmap, dmToNative };
enum class TPDFImageListItemType { nitUnknown, nitJPEG, nitBMP, nitTIFF, nitPNG };

// Patches of a two-entry palette PNG (stencils are drawn in the fill colour).
enum class TPDFPNGPaletteOperation { SetTrans, Swap, Reset };

// Why an image has no picture. Only LoadException reaches the renderer; this
// says which rule stopped the image.
enum class TPDFImageFailure {
  None,
  BadSize,            // Width or Height missing, zero or negative: nothing to draw
  OverBudget,         // more pixels than the budget, or a side the bitmap cannot hold
  BadSampleFormat,    // bits per component, component count or hival the samples cannot have
  UnsupportedFilter,  // a codec this build does not decode yet
  CodecFailed,        // the codec could not decode the data
  Internal,           // memory or another failure inside the decoder
};

// An inline image as ParseInlineImage found it between BI and EI.
struct TPDFInlineImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerComponent = 0;
  std::string ColorSpace;               // as written ("/RGB", "/CS0", an array's text)
  TPDFObject* ColorSpaceObj = nullptr;  // the /ColorSpace resource it names, set by the renderer
  std::string Filter;
  std::string DecodeParms;
  std::string ImageData;   // the bytes between ID and EI
  int32_t ImageStart = 0;  // 1-based positions of the first and last data byte
  int32_t ImageEnd = 0;
  bool ImageMask = false;
  bool Interpolate = false;  // /I or /Interpolate true
  std::string Decode;
  int32_t TokPos = 0;  // not used by the decoder
};

class TPDFImageDecoder {
 public:
  TPDFImageDecoder();
  ~TPDFImageDecoder();
  TPDFImageDecoder(const TPDFImageDecoder&) = delete;
  TPDFImageDecoder& operator=(const TPDFImageDecoder&) = delete;

  // From now on NewColorManager converts colours (not owned); the private one goes.
  void SetColorManager(TPDFColorManager* NewColorManager);
  // The caller decrypts Source before and encrypts it again after the call;
  // streams the decoder fetches by reference itself it decrypts and restores.
  void LoadFromPDFStream(TPDFStream* Source);
  // ParentStructure owns the resources (nullptr from a Type 3 glyph).
  void LoadFromInlineImage(const TPDFInlineImage& Img, TPDFStructure* ParentStructure);
  // Paints the image onto the unit square mapped by Mat (image space to device
  // pixels); FillColor paints stencil masks. The picture becomes a surface
  // ready for drawing at the first draw and is drawn from it ever after.
  // DrawException() then says whether this drawing failed (a valid picture
  // that could not be made ready for drawing or painted): the renderer
  // reports it as it reports a load failure, on every road.
  void Draw(TPDFVelmor& Velmor, const TPDFXForm& Mat, TColor FillColor);
  // The picture as drawn (after a Draw), for a document's cache of pictures.
  TBRKCachedPicture CachedPicture() const;
  // Takes a picture from that cache instead of loading: Draw then draws it
  // as the decoder that made it did.
  void UseCachedPicture(const TBRKCachedPicture& Picture);
  // A decoder that took a cached picture can draw the image onto the unit
  // square mapped by Mat: it has the whole picture, or the reduced one at
  // the size drawn there. Otherwise the image must be loaded again.
  bool DrawsFromCache(const TPDFXForm& Mat) const;
  const std::shared_ptr<const TBRKSurface>& Surface() const { return FSurface; }
  // Through OnFindObject when set, else TPDFIndRef::Obj.
  TPDFObject* FindObject(TPDFIndRef* IndRef);

  // Codec paths, each leaving the decoder in one of its states.
  void DecodeDCT();
  void DecodeJPX();
  void DecodeCCITT(const TBrakaPDFStringList& Params);
  void DecodeJBIG2(TPDFIndRef* Globals);
  // Unfiltered (or fully filtered) samples into a picture.
  void DecodeRawSamples();

  // Bilevel pictures a codec yields row by row (fax, JBIG2). One with more
  // pixels than MaxPixels, or a side longer than a bitmap holds
  // (BilevelOverBudget), is averaged down while its rows come, so that it is
  // never held at its full size: BeginBilevelReduction sizes the reduction
  // within the budgets (the size it is drawn at, when the renderer gave it
  // and it is smaller; a larger draw then loads the image again) and counts
  // its bytes, Beside more being held meanwhile; the codec hands the reducer
  // every row, top first (TPDFBilevelReducer::AddRow: rows of (Width + 7) / 8
  // bytes, the first pixel in the most significant bit; Zero and One are
  // the colours of bits 0 and 1, white where a stencil paints); and
  // FinishBilevelReduction makes its output the picture (a reducer of grey
  // levels, a byte a pixel, the surface it is drawn from: fax pictures take
  // one when GreyReduction says so). nullptr, with the image failed
  // (OverBudget), when even the reduction is over a budget.
  bool BilevelOverBudget(int64_t Width, int64_t Height) const;
  std::unique_ptr<TPDFBilevelReducer> BeginBilevelReduction(int Width, int Height, TColor Zero, TColor One,
                                                            int64_t Beside = 0);
  void FinishBilevelReduction(TPDFBilevelReducer& Reducer);
  // The colours of 1-bit samples 0 and 1 by the raw samples' rules (grey
  // and its /Decode, a stencil's painting samples white, a two-colour
  // Indexed palette, the two tints of a one-colorant space), for a codec
  // that feeds a reduction PDF samples.
  void BilevelSampleColors(TColor& Zero, TColor& One);
  // One-bit samples of this space are one tint (Separation, DeviceN of one
  // colorant): two colours, converted once.
  bool TwoTints() const;
  // Most pixels a bilevel picture reduced row by row may have: the decoding
  // and counting of every row still takes its time.
  static constexpr int64_t kMaxReducedBilevelPixels = int64_t(1) << 34;
  // Most pixels a JBIG2 page may have: every one may take an arithmetic decode.
  static constexpr int64_t kMaxJBIG2Pixels = int64_t(1) << 31;
  // Colour conversions shared by the paths; each works on a 24-bit picture in place.
  void ApplyICCProfile(TBRKBitmap& Bitmap);
  void ConvertLab(TBRKBitmap& Bitmap);
  void ConvertSeparation(TBRKBitmap& Bitmap);
  void ConvertDeviceN(TBRKBitmap& Bitmap);
  // An 8-bit palettised picture replaced by its 24-bit colours.
  void ExpandIndexed();
  // Patches the two-entry palette of the PNG in Stream in place; false (and
  // nothing changed) unless the PNG has a palette of exactly two entries.
  bool PatchPNGPalette(std::string& Stream, TPDFPNGPaletteOperation Operation, TColor Color);

  // Properties.
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  const std::string& ColorSpace() const { return FColorSpace; }
  const TGDIPlusSettings& GDIPlusSettings() const { return FGDIPlusSettings; }
  void SetGDIPlusSettings(const TGDIPlusSettings& Value) { FGDIPlusSettings = Value; }
  const TBRKBitmap* Bitmap() const { return FBitmap.get(); }
  const TBRKBitmap* MaskBitmap() const { return FMaskBitmap.get(); }
  bool ChildMask() const { return FChildMask; }
  void SetChildMask(bool Value) { FChildMask = Value; }
  TPDFMaskType MaskType() const { return FMaskType; }
  TPDFImageDecodeMode DecodeMode() const { return FDecodeMode; }
  void SetDecodeMode(TPDFImageDecodeMode Value) { FDecodeMode = Value; }
  TPDFImageListItemType NativeType() const { return FNativeType; }
  double HorizontalSize = 0;  // displayed size in inches, set by the renderer
  double VerticalSize = 0;
  // The size of its first draw in device pixels along the image's own axes,
  // set by a renderer that draws on a bitmap (0: unknown). A JPEG drawn
  // smaller is then decoded at a reduced scale that keeps those pixels.
  double DrawnWidth = 0, DrawnHeight = 0;
  // The drawn size bounds only a picture over the pixel budget (printing).
  bool DrawnSizeOverBudgetOnly = false;
  // The picture was decoded smaller for the size it was first drawn at.
  bool Subsampled() const { return FSubsampled; }
  // Surface() holds the grey levels of a black and white picture (drawn
  // white through them over black), not a stencil's coverage.
  bool GreyLevels() const { return FGrey; }
  // The picture has the pixels to draw the image onto the unit square
  // mapped by Mat: always, unless it was decoded smaller than drawn there
  // or holds only a reduction made for another size or place.
  bool HasPixelsFor(const TPDFXForm& Mat) const;
  // Bytes held: the encoded stream (else the data) and the bitmaps kept for drawing.
  int64_t ImageDataSize() const { return GetImageDataSize(); }
  int64_t GetImageDataSize() const;
  bool RenderToEPS() const { return FRenderToEPS; }
  void SetRenderToEPS(bool Value) { FRenderToEPS = Value; }
  int32_t BitsPerComponent() const { return FBitsPerComponent; }
  bool LoadException() const { return FLoadException; }
  bool DrawException() const { return FDrawException; }
  TColor OldFillColor = 0;  // the fill colour when loading, set by the renderer

  TPDFFindObjectEvent OnFindObject;
  TPDFCryptStreamEvent OnDecrypt;
  TPDFCryptStreamEvent OnEncrypt;

  // Pixel budget of this image and its masks (tests and fuzzing lower it).
  // An image within it but with a side longer than a bitmap holds is reduced
  // to fit; one over it is reduced to fit it: raw samples (held whole, within
  // MaxBytes) averaged down while their rows are converted, JPEG and JPEG
  // 2000 decoded at the codec's reduced scale, fax and JBIG2 averaged down
  // while their rows are decoded (BeginBilevelReduction); sides beyond
  // kMaxImageSide are refused.
  int64_t MaxPixels = kMaxImagePixels;
  // Byte budget of what this image holds at once: its data, its pictures in
  // their own formats and the rasters they are made from, each counted
  // before it is allocated. A 1-bit picture costs an eighth of what a colour
  // picture of its size does; a raw colour picture over the budget is averaged
  // down to fit, a bilevel one fails the image.
  int64_t MaxBytes = kMaxImageBytes;
  // The most bytes counted at once since loading began.
  int64_t PeakBytes() const { return FPeakBytes; }
  static constexpr int64_t kMaxImageSide = int64_t(1) << 20;
  // Fax data goes straight to the libtiff fallback (tests compare both routes).
  bool FaxFallbackOnly = false;
  // A stencil is also kept as a two-colour PNG (ImageStream: image lists,
  // extraction); one that is only drawn is not, drawing never reads it.
  bool KeepsEncodedStencil = true;
  // Where Draw places a picture on a device that draws pixels: an upright
  // picture (its edges along the pixel rows and columns: not turned, or
  // turned by a multiple of 90 degrees, or mirrored) is placed over every
  // whole device pixel its rectangle touches: the corners move out to the
  // floor of its left and top edges and the ceiling of its right and bottom
  // ones, a side at least one pixel. Others are left as they are.
  static void FitUprightToPixels(TPDFPoint& UL, TPDFPoint& UR, TPDFPoint& LL);

  // Read access for the renderer's cache, tests and diagnostics.
  bool ValidImage() const { return FValidImage; }
  TPDFImageFailure Failure() const { return FFailure; }
  // What the codec said when it failed (empty when it did not).
  const std::string& FailureMessage() const { return FFailureMessage; }
  const std::optional<std::string>& ImageStream() const { return FImageStream; }
  const std::string& Filter() const { return FFilter; }
  const std::string& DecodeParms() const { return FDecodeParms; }
  const std::string& Decode() const { return FDecode; }
  const std::string& MaskDecode() const { return FMaskDecode; }
  const std::vector<double>& MaskColor() const { return FMaskColor; }
  const std::string& IndexedBaseColorSpace() const { return FIndexedBaseColorSpace; }
  const std::string& IndexedData() const { return FIndexedData; }
  int32_t IndexedHival() const { return FIndexedHival; }
  const std::string& ICCProfile() const { return FICCProfile; }

  // Off the application's road (image lists and extraction).
  std::string NativeImageData() const;  // the image stream, or ImageData without one
  std::string ImageData() const;        // the bitmap as a BMP file
  std::string BitmapAsString() const;   // the same, empty without a bitmap
  TColor GetCenterColor() const;        // the bitmap's pixel at (Width div 2, Height div 2)

 private:
  friend class TPDFImageDecoderAccess;  // tests only

  void Fail(TPDFImageFailure Why, bool Exception);
  // Counts Bytes about to be allocated beside what the image holds; false
  // (nothing counted) when the sum is over MaxBytes.
  bool ReserveBytes(int64_t Bytes);
  // The picture a 1-bit image keeps until it is drawn: the 1-bit bitmap of an
  // image without a mask (a stencil's bit 1 paints), else nullptr.
  const TBRKBitmap* BilevelPicture() const;
  // Runs a loading step; whatever goes wrong inside fails this image only.
  void RunGuarded(const std::function<void()>& Step);
  void LoadImageDictionary();
  std::string ResolveColorSpace(TPDFObject* Value, int Depth = 0);
  void LoadChildMask(TPDFDictionary* Dict, std::string_view Key, TPDFMaskType Kind);
  void DecodeFilterChain();
  // Decoded data of a stream reached through Ref (nullptr: held directly),
  // decrypted for the read and restored after it, capped at Cap bytes.
  std::string DecodedStreamData(TPDFStream* Stream, TPDFIndRef* Ref, uint64_t Cap);
  TPDFColorManager& ColorManager() { return *FColorManager; }

  // Samples: the checks every raw picture passes before anything is allocated.
  int ComponentsPerPixel() const;
  bool CheckRawGeometry(uint64_t& RowLength);
  // Width and height within the budget and the side limit: the picture's
  // size is then Width x Height, reduced to fit a bitmap when a side is longer.
  bool ImageSizeAllowed() const;
  // The 256-entry Indexed palette (blue, green, red), black where the lookup
  // does not reach; WithDeviceN and WithSeparation allow those bases.
  std::array<TColor, 256> IndexedPalette(bool AllBases);
  // The Indexed base is one IndexedPalette(true) looks up; Final: its entries
  // are colours already (a Lab base's are converted after the lookup).
  bool IndexColorsKnown(bool Final) const;
  // The /Decode ranges of Components components (ISO 32000-1 8.9.5.2): a
  // sample read as 0..255 maps to Dmin + v / 255 x (Dmax - Dmin), clamped to
  // the colour range, as a byte. Empty when the array is absent, the default
  // [0 1 ...] or shorter than two numbers a component.
  std::vector<std::array<uint8_t, 256>> DecodeTables(int Components) const;
  // The /Decode range of an Indexed image's samples of Bits bits as indices,
  // rounded and clamped to 0..255; the identity without an array.
  std::array<uint8_t, 256> IndexDecodeTable(int Bits) const;
  // A decoded codec picture (blue, green, red) mapped through the tables of
  // its one or three components.
  void ApplyDecodeToPicture(TBRKBitmap& Bitmap, int Components) const;
  // False (and no key kept) when /Mask gives no range for every component.
  bool ColorKeyUsable();
  // The pixel X of a row of samples lies inside every component's key range.
  bool ColorKeyed(const uint8_t* Row, int X) const;
  void BuildColorKeyMask(uint64_t RowLength);
  // A reduced picture with opacity (keyed samples transparent) split into a
  // picture and its mask.
  void SplitKeyedPicture();
  void EncodeStencil();
  // Keeps a 1-bit stencil as its PNG too, when KeepsEncodedStencil asks.
  void KeepEncodedStencil(TBRKBitmap& Stencil);
  // Fax: the colours of the raster's 0 and 1 bits (a stencil's painting bits white).
  void FaxColors(bool Swap, TColor& Zero, TColor& One);
  // The size a reduced bilevel picture gets, its bytes counted; false when over the budget.
  bool BilevelReductionSize(int Width, int Height, int64_t Beside, int& OutWidth, int& OutHeight, bool Grey = false);
  // A bilevel picture of the colours Zero and One is reduced into grey
  // levels: a stencil, or a black and white picture without a mask.
  bool GreyReduction(TColor Zero, TColor One) const;
  // The surface drawn in the image's place: FSurface, or its reduction
  // FReduced; a grey one as white over black through its levels.
  void PaintSurface(TPDFVelmor& Velmor, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                    const TBRKSurface& Surface, TColor FillColor) const;
  // Fax: the 1-bit raster (1 for black runs) into the picture, with its palette.
  void FinishFaxPicture(const std::vector<uint8_t>& Raster, int Columns, bool Swap);
  // Draws the picture averaged down to the size it is drawn at, when a side
  // is drawn smaller than its pixels; false (nothing drawn) otherwise.
  bool DrawReduced(TPDFVelmor& Velmor, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL, TColor FillColor);
  // How a picture drawn smaller than its pixels is averaged. A side of an
  // upright picture (neither turned nor mirrored) drawn smaller is averaged
  // on the page's own pixel grid: each page pixel gets the samples whose
  // centres fall in it, and the result is drawn at whole pixels as it is.
  // Other sides, and pictures drawn otherwise, are averaged to the size they
  // are drawn at and drawn stretched onto their place.
  struct TReduction {
    int SourceWidth = 0, SourceHeight = 0;  // the picture averaged
    int Width = 0, Height = 0;              // the averaged picture
    // Across and down: the device pixels a sample takes and the fraction of
    // the device position it starts at, for a side on the page's grid
    // (0, 0 for a side averaged to its drawn size).
    std::array<double, 4> At{};
    double Left = 0, Top = 0;  // the whole-pixel corner of the sides on the grid
    TReductionSpans Columns() const;
    TReductionSpans Rows() const;
  };
  // False when the picture is drawn as it is (no side smaller than its
  // pixels) or there is no picture to measure.
  bool PlanReduction(const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL, TReduction& Plan) const;
  bool PlanReduction(int PictureWidth, int PictureHeight, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL,
                     TReduction& Plan) const;
  // Draws a picture with an explicit or soft mask averaged together with its
  // mask to the size it is drawn at, when that is smaller, or its kept
  // average of that size; false (nothing drawn) otherwise.
  bool DrawMaskedReduced(TPDFVelmor& Velmor, const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL);
  // The plan of a picture averaged together with its mask: to the size it
  // is drawn at, never on the page's grid (At all 0).
  bool PlanMaskedReduction(int PictureWidth, int PictureHeight, const TPDFPoint& UL, const TPDFPoint& UR,
                           const TPDFPoint& LL, TReduction& Plan) const;
  // The plan the kept reduction is looked up by: the masked one for a
  // masked picture held only as that reduction, else PlanReduction.
  bool PlanKeptReduction(const TPDFPoint& UL, const TPDFPoint& UR, const TPDFPoint& LL, TReduction& Plan) const;
  // The kept reduction is the one Plan asks for.
  bool KeptReduction(const TReduction& Plan) const;
  // Where the reduction is drawn: its place on the page's grid, or the image's own.
  static void ReducedCorners(const TReduction& Plan, TPDFPoint& UL, TPDFPoint& UR, TPDFPoint& LL);
  // A mask and a picture of different sizes brought to the larger of each
  // side; false (DrawException set) when they cannot be.
  bool MatchMaskSize();
  // The colour key's range of a codec picture, 0x00RRGGBB; false when its
  // space has no rule (nothing is then transparent).
  bool ColorKeyRange(uint32_t& Lo, uint32_t& Hi);
  // FSurface made from the picture, once.
  void MakeSurface();
  static constexpr uint32_t kCachedInterpolate = 0x100;
  static constexpr uint32_t kCachedSubsampled = 0x200;
  static constexpr uint32_t kCachedGrey = 0x400;

  TPDFStream* FSource = nullptr;
  TPDFStructure* FParentStructure = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::string FColorSpace;
  std::unique_ptr<TBRKBitmap> FBitmap;
  std::string FFilter;
  int32_t FBitsPerComponent = 0;
  std::string FIndexedBaseColorSpace;
  std::string FIndexedData;
  int32_t FIndexedHival = -1;
  std::string FImageData;
  std::string FDecodeParms;
  std::string FDecode;
  TGDIPlusSettings FGDIPlusSettings;
  bool FValidImage = false;
  bool FInterpolate = false;  // the image asks to be smoothed when enlarged
  bool FSubsampled = false;   // decoded smaller for the size it was first drawn at
  bool FCodecReduced = false;  // a masked picture the codec decoded at a reduced scale
  int FColorTransform = -1;   // the DCT filter's /ColorTransform, -1 when absent
  std::unique_ptr<TBRKBitmap> FMaskBitmap;
  std::string FMaskDecode;
  std::vector<double> FMaskColor;
  std::unique_ptr<TPDFColorManager> FPrivateColorManager;
  TPDFColorManager* FColorManager = nullptr;
  TPDFMaskType FMaskType = TPDFMaskType::mtNone;
  bool FChildMask = false;
  TPDFImageDecodeMode FDecodeMode = TPDFImageDecodeMode::dmToBitmap;
  TPDFImageListItemType FNativeType = TPDFImageListItemType::nitUnknown;
  std::optional<std::string> FImageStream;
  std::string FICCProfile;
  std::unique_ptr<TPDFLabColorSpace> FLabColorSpace;
  std::unique_ptr<TPDFSeparationColorSpace> FSeparationColorSpace;
  std::unique_ptr<TPDFDeviceNColorSpace> FDeviceNColorSpace;
  int64_t FPeakBytes = 0;
  std::shared_ptr<const TBRKSurface> FSurface;        // the picture ready for drawing, made at the first draw
  // FSurface (and FReduced) hold the grey levels of a black and white
  // picture as coverage: a reduced bilevel picture a quarter of its 24-bit size.
  bool FGrey = false;
  std::shared_ptr<const TBRKSurface> FReduced;        // the picture at the size it was last drawn at, when smaller
  int FReducedFromWidth = 0, FReducedFromHeight = 0;  // the size of the picture FReduced was averaged from
  std::array<double, 4> FReducedAt{};                 // and its grid (TReduction::At)
  std::array<uint8_t, 6> FOriginalPNGPalette{};
  bool FPaletteSaved = false;
  bool FRenderToEPS = false;
  bool FLoadException = false;
  bool FDrawException = false;
  TPDFImageFailure FFailure = TPDFImageFailure::None;
  std::string FFailureMessage;
};

}  // namespace kfv
