// The image decoder's dictionary side: entries, colour spaces, masks and the
// filter chain that ends in the raw samples or a codec.
#include "engine/images/image_decoder.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/core/byte_strings.h"
#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/core/lzw_decompressor.h"
#include "engine/core/object_parser.h"
#include "engine/core/pdf_structure.h"
#include "engine/core/stream_filters.h"
#include "engine/platform/color_profile.h"

namespace kfv {

namespace {

// Lookup tables need at most 32 components x 256 entries.
constexpr uint64_t kLookupCap = 64 * 1024;
// Colour spaces nest only through Indexed bases; anything deeper is hostile.
constexpr int kMaxColorSpaceDepth = 4;

std::string OutputOf(const TPDFObject* Obj) { return Obj ? Obj->OutputText() : std::string(); }

// key=value strings of a parameter dictionary: references resolved, entries
// that resolve to nothing skipped.
TBrakaPDFStringList ParameterList(const TPDFDictionary* Dict, const TPDFFindObjectEvent& Find) {
  TBrakaPDFStringList list;
  if (!Dict) return list;
  for (const TPDFEntry& e : Dict->Entries()) {
    if (!e.Key || !e.Value) continue;
    TPDFObject* v = PDFResolve(e.Value, Find);
    if (!v) continue;
    list.Add(e.Key->Value() + "=" + v->OutputText());
  }
  return list;
}

int32_t ParamInt(const TBrakaPDFStringList& List, std::string_view Key, int32_t Default) {
  if (List.IndexOfName(Key) < 0) return Default;
  return StrToIntDefA(List.GetValue(Key), Default);
}

TPDFFlateParms PredictorParms(const TBrakaPDFStringList& List, const std::string& ColorSpace) {
  TPDFFlateParms p;
  p.Predictor = ParamInt(List, "Predictor", 1);
  p.Colors = ParamInt(List, "Colors", 1);
  p.BitsPerComponent = ParamInt(List, "BitsPerComponent", 8);
  p.Columns = ParamInt(List, "Columns", 1);
  p.ColorSpace = ColorSpace;
  return p;
}

enum class TCodec { None, DCT, CCITT, JBIG2, JPX };

TCodec CodecOf(std::string_view Name) {
  if (Name == "DCTDecode" || Name == "DCT" || Name == "JPEGDecode") return TCodec::DCT;
  if (Name == "CCITTFaxDecode" || Name == "CCF") return TCodec::CCITT;
  if (Name == "JBIG2Decode") return TCodec::JBIG2;
  if (Name == "JPXDecode") return TCodec::JPX;
  return TCodec::None;
}

}  // namespace

TPDFImageDecoder::TPDFImageDecoder()
    : FGDIPlusSettings(ImageDecoderDefaultGDIPlusSettings()),
      FPrivateColorManager(std::make_unique<TPDFSimpleColorManager>()),
      FColorManager(FPrivateColorManager.get()) {
  FBitmap = std::make_unique<TBRKBitmap>();
  // The codecs are linked in, so there is nothing to warm up.
}

TPDFImageDecoder::~TPDFImageDecoder() = default;

void TPDFImageDecoder::SetColorManager(TPDFColorManager* NewColorManager) {
  if (!NewColorManager) return;
  FColorManager = NewColorManager;
  FPrivateColorManager.reset();
}

TPDFObject* TPDFImageDecoder::FindObject(TPDFIndRef* IndRef) {
  if (!IndRef) return nullptr;
  if (OnFindObject) return OnFindObject(IndRef);
  return IndRef->Obj();
}

int64_t TPDFImageDecoder::GetImageDataSize() const {
  // The encoded stream (or the data), and the pictures still held for
  // drawing: a cache that sums these sizes sees what the image really costs.
  int64_t n = FImageStream ? int64_t(FImageStream->size()) : int64_t(FImageData.size());
  for (const TBRKBitmap* b : {FBitmap.get(), FMaskBitmap.get()})
    if (b && !b->Empty()) n += int64_t(b->Stride()) * b->Height();  // rows as padded in memory
  if (FSurface) n += int64_t(FSurface->Bytes());
  if (FReduced) n += int64_t(FReduced->Bytes());
  return n;
}

bool TPDFImageDecoder::ReserveBytes(int64_t Bytes) {
  if (Bytes < 0) return false;
  const int64_t held = GetImageDataSize() + Bytes;
  if (held > MaxBytes) return false;
  FPeakBytes = std::max(FPeakBytes, held);
  return true;
}

const TBRKBitmap* TPDFImageDecoder::BilevelPicture() const {
  if (!FBitmap || FBitmap->Empty() || FBitmap->PixelFormat() != TBRKPixelFormat::pf1bit) return nullptr;
  if (FMaskBitmap && !FMaskBitmap->Empty()) return nullptr;
  return FBitmap.get();
}

void TPDFImageDecoder::Fail(TPDFImageFailure Why, bool Exception) {
  if (FFailure == TPDFImageFailure::None) FFailure = Why;
  FValidImage = false;
  if (Exception) FLoadException = true;
}

std::string TPDFImageDecoder::DecodedStreamData(TPDFStream* Stream, TPDFIndRef* Ref, uint64_t Cap) {
  if (!Stream) return {};
  TPDFCryptGuard plain(Stream, Ref, OnDecrypt, OnEncrypt);
  TPDFDecodeCap cap(Cap);
  return Stream->GetDecodedStream();
}

void TPDFImageDecoder::RunGuarded(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const std::bad_alloc&) {
    Fail(TPDFImageFailure::Internal, true);
  } catch (const EBRKBitmapError&) {
    Fail(TPDFImageFailure::OverBudget, true);
  } catch (const std::exception&) {
    // Whatever went wrong stays inside this image: the caller's stream is
    // encrypted again and the page goes on.
    Fail(TPDFImageFailure::Internal, true);
  }
}

void TPDFImageDecoder::LoadFromPDFStream(TPDFStream* Source) {
  FSource = Source;
  FParentStructure = Source ? Source->Owner() : nullptr;
  RunGuarded([this] { LoadImageDictionary(); });
}

void TPDFImageDecoder::LoadImageDictionary() {
  TPDFDictionary* dict = FSource ? FSource->Dictionary() : nullptr;
  if (!dict) return;
  const TPDFFindObjectEvent& find = OnFindObject;
  FWidth = PDFIntegerOf(PDFEntry(dict, "Width", find)).value_or(0);
  FHeight = PDFIntegerOf(PDFEntry(dict, "Height", find)).value_or(0);
  TPDFObject* decode = PDFEntry(dict, "Decode", find);
  FDecode = PDFCast<TPDFArray>(decode) ? OutputOf(decode) : std::string();
  TPDFObject* parms = PDFEntry(dict, "DecodeParms", find);
  if (PDFCast<TPDFDictionary>(parms))
    FDecodeParms = "[ " + OutputOf(parms) + " ]";
  else if (PDFCast<TPDFArray>(parms))
    FDecodeParms = OutputOf(parms);
  else
    FDecodeParms.clear();
  FColorSpace = ResolveColorSpace(dict->FindValueByKeyName("ColorSpace"));
  TPDFObject* bpc = PDFEntry(dict, "BitsPerComponent", find);
  FBitsPerComponent = PDFIntegerOf(bpc).value_or(0);
  FInterpolate = PDFEntryBoolean(dict, "Interpolate", false, find);
  const bool imageMask = PDFEntryBoolean(dict, "ImageMask", false, find);
  // An image mask may leave /BitsPerComponent out: it is one bit then.
  if (imageMask && !PDFNumberOf(bpc)) FBitsPerComponent = 1;
  if (imageMask && FBitsPerComponent == 1) {
    if (FChildMask) {
      FColorSpace = "DeviceGray";
      FDecode = StartsWithA(FDecode, "[ 1 0") ? std::string() : std::string("[ 1 0 ]");
    } else {
      FMaskType = TPDFMaskType::mtStencil;
    }
  }
  FFilter = OutputOf(PDFEntry(dict, "Filter", find));
  FImageData = FSource->StoredData();
  if (!FChildMask) {
    if (FMaskType == TPDFMaskType::mtNone) LoadChildMask(dict, "SMask", TPDFMaskType::mtSoft);
    if (FMaskType == TPDFMaskType::mtNone) LoadChildMask(dict, "Mask", TPDFMaskType::mtExplicit);
  }
  DecodeFilterChain();
}

void TPDFImageDecoder::LoadChildMask(TPDFDictionary* Dict, std::string_view Key, TPDFMaskType Kind) {
  TPDFObject* raw = Dict->FindValueByKeyName(Key);
  TPDFIndRef* ref = PDFCast<TPDFIndRef>(raw);
  TPDFObject* value = PDFResolve(raw, OnFindObject);
  if (auto* stream = PDFCast<TPDFStream>(value)) {
    TPDFImageDecoder child;
    child.OnFindObject = OnFindObject;
    child.OnDecrypt = OnDecrypt;
    child.OnEncrypt = OnEncrypt;
    child.MaxPixels = MaxPixels;
    child.MaxBytes = MaxBytes - GetImageDataSize();
    child.FaxFallbackOnly = FaxFallbackOnly;
    child.FChildMask = true;
    // A mask too large to hold whole is reduced to the size its image is drawn at.
    child.DrawnWidth = DrawnWidth;
    child.DrawnHeight = DrawnHeight;
    child.DrawnSizeOverBudgetOnly = DrawnSizeOverBudgetOnly;
    {
      TPDFCryptGuard plain(stream, ref, OnDecrypt, OnEncrypt);
      child.LoadFromPDFStream(stream);
    }
    FPeakBytes = std::max(FPeakBytes, GetImageDataSize() + child.FPeakBytes);
    // A mask made for a smaller drawing: a larger one loads the image again.
    if (child.FSubsampled) FSubsampled = true;
    if (child.FValidImage && !child.FLoadException && child.FBitmap && !child.FBitmap->Empty()) {
      FMaskBitmap = std::move(child.FBitmap);
      FMaskDecode = child.FDecode;
      FMaskType = Kind;
    }
    return;
  }
  if (Kind != TPDFMaskType::mtExplicit) return;
  if (auto* keys = PDFCast<TPDFArray>(value)) {
    FMaskColor.clear();
    for (int32_t i = 0; i < keys->Count(); ++i)
      FMaskColor.push_back(PDFNumberOf(PDFItem(keys, i, OnFindObject)).value_or(0.0));
    FMaskType = TPDFMaskType::mtColorKey;
  }
}

std::string TPDFImageDecoder::ResolveColorSpace(TPDFObject* Value, int Depth) {
  if (Depth > kMaxColorSpaceDepth) return {};
  const TPDFFindObjectEvent& find = OnFindObject;
  Value = PDFResolve(Value, find);
  if (auto name = PDFNameOf(Value)) return *name;
  auto* a = PDFCast<TPDFArray>(Value);
  if (!a || a->Count() < 1) return {};
  const std::optional<std::string> family = PDFNameOf(PDFItem(a, 0, find));
  if (!family) return {};
  const std::string& f = *family;
  if (f == "DeviceGray" || f == "CalGray") return "DeviceGray";
  if (f == "DeviceRGB" || f == "CalRGB") return "DeviceRGB";
  if (f == "DeviceCMYK") return "DeviceCMYK";
  if (f == "Indexed") {
    const std::string base = ResolveColorSpace(a->GetItem(1), Depth + 1);
    FIndexedBaseColorSpace = base;
    FIndexedHival = PDFIntegerOf(PDFItem(a, 2, find)).value_or(-1);
    FIndexedData.clear();
    TPDFObject* raw = a->GetItem(3);
    TPDFObject* lookup = PDFResolve(raw, find);
    if (auto* s = PDFCast<TPDFString>(lookup))
      FIndexedData = s->AsString();
    else if (auto* st = PDFCast<TPDFStream>(lookup))
      FIndexedData = DecodedStreamData(st, PDFCast<TPDFIndRef>(raw), kLookupCap);
    return "Indexed";
  }
  if (f == "DeviceN") {
    FDeviceNColorSpace = std::make_unique<TPDFDeviceNColorSpace>(FColorManager);
    FDeviceNColorSpace->FOnFindObject = find;
    FDeviceNColorSpace->FOnDecrypt = OnDecrypt;
    FDeviceNColorSpace->FOnEncrypt = OnEncrypt;
    FDeviceNColorSpace->LoadFromArray(a, std::string());
    return "DeviceN";
  }
  if (f == "Lab") {
    FLabColorSpace = std::make_unique<TPDFLabColorSpace>();
    FLabColorSpace->FOnFindObject = find;
    FLabColorSpace->LoadFromArray(a);
    return "Lab";
  }
  if (f == "Separation") {
    FSeparationColorSpace = std::make_unique<TPDFSeparationColorSpace>(FColorManager);
    FSeparationColorSpace->FOnFindObject = find;
    FSeparationColorSpace->FOnDecrypt = OnDecrypt;
    FSeparationColorSpace->FOnEncrypt = OnEncrypt;
    FSeparationColorSpace->LoadFromArray(a, std::string());
    return "Separation";
  }
  if (f == "ICCBased" && a->Count() >= 2) {
    TPDFObject* raw = a->GetItem(1);
    auto* st = PDFCast<TPDFStream>(PDFResolve(raw, find));
    if (!st) return {};
    FICCProfile = DecodedStreamData(st, PDFCast<TPDFIndRef>(raw), kMaxICCProfileSize + 1);
    if (FICCProfile.size() > kMaxICCProfileSize) FICCProfile.clear();  // the colour layer reads none that large
    if (auto alternate = PDFNameOf(PDFEntry(st->Dictionary(), "Alternate", find))) return *alternate;
    switch (PDFIntegerOf(PDFEntry(st->Dictionary(), "N", find)).value_or(0)) {
      case 1: return "DeviceGray";
      case 3: return "DeviceRGB";
      case 4: return "DeviceCMYK";
      default: return {};
    }
  }
  return {};
}

void TPDFImageDecoder::DecodeFilterChain() {
  if (FFilter.find('[') == std::string::npos) FFilter = "[ " + TrimA(FFilter) + " ]";
  TPDFStructure local;
  if (FParentStructure) local.OnIndObjLookup = FParentStructure->OnIndObjLookup;
  auto* filters = PDFCast<TPDFArray>(local.Decode(FFilter));
  auto* parms = FDecodeParms.empty() ? nullptr : PDFCast<TPDFArray>(local.Decode(FDecodeParms));
  const TPDFFindObjectEvent& find = OnFindObject;

  struct TStep {
    std::string Name;
    TPDFDictionary* Parms = nullptr;
  };
  std::vector<TStep> steps;
  TCodec codec = TCodec::None;
  TPDFDictionary* codecParms = nullptr;
  if (filters) {
    for (int32_t i = 0; i < filters->Count(); ++i) {
      TStep s;
      s.Name = PDFNameOf(PDFItem(filters, i, find)).value_or(std::string());
      s.Parms = PDFCast<TPDFDictionary>(PDFItem(parms, i, find));
      if (s.Name.empty()) continue;
      if (const TCodec c = CodecOf(s.Name); c != TCodec::None) {
        codec = c;
        codecParms = s.Parms;
      }
      steps.push_back(std::move(s));
    }
  }

  // Nothing is decoded for an image that cannot be drawn, and no filter may
  // produce more than the image can use.
  uint64_t cap = 0, expectedRaw = 0;
  std::optional<TPDFDecodeAllowance> samples;
  if (codec == TCodec::None) {
    uint64_t rowLength = 0;
    if (!CheckRawGeometry(rowLength)) return;
    expectedRaw = uint64_t(FHeight) * rowLength;
    cap = 2 * uint64_t(FHeight) * rowLength + 4096;  // room for predictor tag bytes
    // Samples the byte budget holds are decoded whole, past the limit on
    // what a filter produces (a 10,000 x 10,000 RGB picture is 300 MB).
    samples.emplace(std::min<uint64_t>(cap, uint64_t(std::max<int64_t>(MaxBytes, 0))));
  } else if (FWidth > 0 && FHeight > 0) {
    // JPEG and JPEG 2000 pictures over the pixel budget are decoded at a
    // reduced scale or resolution that fits it, fax pictures averaged down
    // while their rows are decoded: only their sides are bounded here.
    if (FWidth > kMaxImageSide || FHeight > kMaxImageSide) {
      Fail(TPDFImageFailure::OverBudget, true);
      return;
    }
    // Compressed pictures are far smaller than 32 bytes a pixel.
    cap = uint64_t(FWidth) * uint64_t(FHeight) * 32 + (uint64_t(1) << 20);
  }

  // Each step's output is the input of the later ones, and text encodings
  // are larger than what they decode to: hexadecimal with a blank after
  // each byte takes three times the bytes, ASCII85, run-length and LZW data
  // less than twice. A step may produce what its later steps need.
  std::vector<uint64_t> caps(steps.size(), cap);
  for (size_t i = steps.size(); i-- > 1;) {
    const std::string& later = steps[i].Name;
    const uint64_t growth = later == "ASCIIHexDecode" || later == "AHx" ? 3
                            : later == "ASCII85Decode" || later == "A85" || later == "RunLengthDecode" ||
                                    later == "RL" || later == "LZWDecode" || later == "LZW"
                                ? 2
                                : 1;
    caps[i - 1] = std::min(caps[i], DefaultDecodedSizeLimit) * growth;
  }

  for (size_t i = 0; i < steps.size(); ++i) {
    const TStep& s = steps[i];
    std::optional<TPDFDecodeCap> limit;
    if (cap) limit.emplace(caps[i]);
    const std::string& n = s.Name;
    if (n == "LZWDecode" || n == "LZW") {
      const TBrakaPDFStringList list = ParameterList(s.Parms, find);
      TPDFLZWDecompressor lzw;
      lzw.SetFillOrder(TPDFLZWFillOrder::foTop);
      lzw.SetInitialCodeSize(9);
      lzw.SetEarlyChange(ParamInt(list, "EarlyChange", 1) == 1);
      if (ParamInt(list, "Predictor", 0) < 1) {
        FImageData = lzw.Decompress(FImageData);
      } else {
        const TPDFLZWParms p = PredictorParms(list, FColorSpace);
        FImageData = lzw.Decompress(FImageData, p);
        if (p.Predictor >= 10) ApplyPredictorInPlace(FImageData, p);
      }
    } else if (n == "RunLengthDecode" || n == "RL") {
      FImageData = DecodeRunLength(FImageData);
    } else if (n == "FlateDecode" || n == "Fl") {
      const TBrakaPDFStringList list = ParameterList(s.Parms, find);
      const TPDFFlateParms p = PredictorParms(list, FColorSpace);
      // A predictor below 2 changes nothing: the data is only inflated.
      // The last filter before raw samples inflates to the samples' size.
      const bool last = codec == TCodec::None && i + 1 == steps.size();
      const size_t expected = last ? size_t(expectedRaw) : 0;
      FImageData = list.Count() == 0 || p.Predictor < 2 ? FlateDecompress(FImageData, expected)
                                                        : FlateDecodeWithPredictor(FImageData, p, last && FHeight > 0 ? uint64_t(FHeight) : 0);
      if (p.ExpandedTo8Bit) FBitsPerComponent = 8;
    } else if (n == "ASCIIHexDecode" || n == "AHx") {
      FImageData = HexTextToBytes("<" + FImageData + ">");
    } else if (n == "ASCII85Decode" || n == "A85") {
      FImageData = ASCII85Decode(FImageData);
    }
    // Codec names are dispatched below; Crypt and unknown names leave the data as it is.
  }

  // Once a path has made its picture the data is of no further use.
  struct TReleaseData {
    std::string& Data;
    ~TReleaseData() {
      Data.clear();
      Data.shrink_to_fit();
    }
  } release{FImageData};
  if (codec == TCodec::DCT && codecParms)
    FColorTransform = ParamInt(ParameterList(codecParms, find), "ColorTransform", -1);
  switch (codec) {
    case TCodec::None: DecodeRawSamples(); break;
    case TCodec::DCT: DecodeDCT(); break;
    case TCodec::JPX: DecodeJPX(); break;
    case TCodec::CCITT: DecodeCCITT(ParameterList(codecParms, find)); break;
    case TCodec::JBIG2: {
      TPDFIndRef* globals = codecParms ? PDFCast<TPDFIndRef>(codecParms->FindValueByKeyName("JBIG2Globals")) : nullptr;
      DecodeJBIG2(globals);
      break;
    }
  }
}

// ---------------------------------------------------------------- off the road

std::string TPDFImageDecoder::ImageData() const {
  std::string out;
  if (FBitmap && !FBitmap->Empty()) FBitmap->SaveToStream(out);
  return out;
}

std::string TPDFImageDecoder::BitmapAsString() const { return ImageData(); }

std::string TPDFImageDecoder::NativeImageData() const { return FImageStream ? *FImageStream : ImageData(); }

TColor TPDFImageDecoder::GetCenterColor() const {
  if (!FBitmap) return 0;
  return FBitmap->GetPixel(FWidth / 2, FHeight / 2);
}

}  // namespace kfv
