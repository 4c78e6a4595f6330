// XObjects, inline images, optional content and annotations of the content
// interpreter: form XObjects drawn nested, image XObjects decoded once per
// renderer, marked content with its optional-content tests, and the page's
// annotations with their appearances, link borders and built-in stamps.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/byte_strings.h"
#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/core/object_parser.h"
#include "engine/core/pdf_structure.h"
#include "engine/fonts/font_rasterizer.h"
#include "engine/images/image_decoder.h"
#include "engine/images/inline_image.h"
#include "engine/render/content_interpreter.h"
#include "engine/render/optional_content.h"
#include "engine/render/stamp_appearances.h"
#include "engine/render/text_font_access.h"

namespace kfv {

using enum TPDFFillMode;

namespace {

constexpr const char* kImageError = "Error rendering image";
// What a nested form costs against the render's operator budget, besides its
// own operators: setting up a content is worth many operators.
constexpr int64_t kFormWork = 100;
// Pixels of an image decoded or painted per operator of that budget.
constexpr double kPixelsPerOperator = 16;

int HexValue(unsigned char C) { return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10; }

// The value of a name operand: the bytes after its slash, #xx escapes
// resolved; nullopt for an operand that is no name.
std::optional<std::string> NameValue(std::string_view Operand) {
  if (Operand.empty() || Operand[0] != '/') return std::nullopt;
  std::string v;
  v.reserve(Operand.size());
  for (size_t i = 1; i < Operand.size(); ++i) {
    const auto c = static_cast<unsigned char>(Operand[i]);
    if (c == '#' && i + 2 < Operand.size() && IsHexDigit(static_cast<unsigned char>(Operand[i + 1])) &&
        IsHexDigit(static_cast<unsigned char>(Operand[i + 2]))) {
      v += char(HexValue(static_cast<unsigned char>(Operand[i + 1])) * 16 +
                HexValue(static_cast<unsigned char>(Operand[i + 2])));
      i += 2;
    } else {
      v += char(c);
    }
  }
  return v;
}

// Exactly N finite numbers (the array and its items resolved); nullopt otherwise.
template <size_t N>
std::optional<std::array<double, N>> Numbers(TPDFObject* Obj, const TPDFFindObjectEvent& Find) {
  auto* a = PDFCast<TPDFArray>(PDFResolve(Obj, Find));
  if (!a || a->Count() != int32_t(N)) return std::nullopt;
  std::array<double, N> v{};
  for (size_t i = 0; i < N; ++i) {
    const std::optional<double> n = PDFNumberOf(PDFItem(a, int32_t(i), Find));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    v[i] = *n;
  }
  return v;
}

TPDFXForm XFormOf(const std::array<double, 6>& M) { return TPDFXForm{M[0], M[1], M[2], M[3], M[4], M[5]}; }

// Charges a decode or a paint of an image to the render's operator budget:
// it takes time in proportion to the image's pixels and the device pixels it
// covers, so that no content can ask for one image a million times.
void ChargeImageWork(TPDFRenderer& R, int64_t ImagePixels, TPDFPoint UL, TPDFPoint UR, TPDFPoint LL) {
  const double area = std::fabs((UR.X - UL.X) * (LL.Y - UL.Y) - (UR.Y - UL.Y) * (LL.X - UL.X));
  const double page = std::max(1.0, double(R.MaxX()) * double(R.MaxY()));
  const double pixels = double(std::max<int64_t>(ImagePixels, 0)) + (std::isfinite(area) ? std::min(area, page) : page);
  R.Guard->Operators += 1 + int64_t(std::min(pixels / kPixelsPerOperator, 1.0e12));
}

int64_t PixelsOf(const TPDFImageDecoder& D) {
  return std::clamp<int64_t>(int64_t(D.Width()) * D.Height(), 0, kMaxImagePixels);
}

// The closed quadrilateral A B C D added to the device's path.
void AddQuad(TPDFVelmor& Device, TPDFPoint A, TPDFPoint B, TPDFPoint C, TPDFPoint D) {
  Device.MoveTo(A.X, A.Y);
  Device.AddLineToPath(B.X, B.Y);
  Device.AddLineToPath(C.X, C.Y);
  Device.AddLineToPath(D.X, D.Y);
  Device.ClosePath();
}

// The dictionary behind an indirect reference; nullptr for anything else.
TPDFDictionary* ReferencedDictionary(TPDFObject* Raw, TPDFRenderer& R) {
  auto* ref = PDFCast<TPDFIndRef>(Raw);
  return ref ? PDFCast<TPDFDictionary>(R.ResolveRef(ref)) : nullptr;
}

// The border a link draws (ISO 32000-1, 12.5.4 and 12.5.6.5): width and dash
// from /BS, else from /Border [h v width dash]; an empty /C is no colour at
// all, so no border. A width of 0 draws nothing.
struct TLinkBorder {
  double Width = 1;
  TPDFArray* Dash = nullptr;
  TPDFArray* Color = nullptr;  // /C, when an array
};

TLinkBorder LinkBorderOf(TPDFDictionary* Annot, const TPDFFindObjectEvent& Find) {
  TLinkBorder b;
  b.Color = PDFCast<TPDFArray>(PDFEntry(Annot, "C", Find));
  const bool transparent = b.Color && b.Color->Count() == 0;
  if (auto* bs = PDFEntryDictionary(Annot, "BS", Find)) {
    if (auto w = PDFNumberOf(PDFEntry(bs, "W", Find))) b.Width = *w;
    b.Dash = PDFEntryArray(bs, "D", Find);
  } else if (auto* border = PDFEntryArray(Annot, "Border", Find)) {
    if (auto w = PDFNumberOf(PDFItem(border, 2, Find))) b.Width = *w;
    b.Dash = PDFItemArray(border, 3, Find);
  }
  if (transparent || !std::isfinite(b.Width) || b.Width < 0) b.Width = 0;
  return b;
}

}  // namespace

// ---------------------------------------------------------------- XObjects

void TPDFContentInterpreter::PaintXObject(std::string_view Name) {
  if (!Visible) return;
  const std::optional<std::string> key = NameValue(Name);
  TPDFDictionary* all = key ? ResourceDict("XObject") : nullptr;
  if (!all) return;
  auto* ref = PDFCast<TPDFIndRef>(all->FindValueByKeyName(*key));
  auto* stream = ref ? PDFCast<TPDFStream>(R.ResolveRef(ref)) : nullptr;
  TPDFDictionary* dict = stream ? stream->Dictionary() : nullptr;
  if (!dict) return;

  // Its own optional content: a membership dictionary, or a group whose last
  // entry in the list decides.
  const TPDFFindObjectEvent& find = R.OnFindObject;
  TPDFObject* ocRaw = dict->FindValueByKeyName("OC");
  if (TPDFDictionary* oc = ReferencedDictionary(ocRaw, R)) {
    const std::string type = PDFEntryName(oc, "Type", {}, find);
    bool shows = true;
    if (type == "OCMD") {
      shows = IsOCMDVisible(oc, R.OCGStateList, find);
    } else if (type == "OCG") {
      shows = OCGLastState(R.OCGStateList, PDFCast<TPDFIndRef>(ocRaw)).value_or(true);
    }
    if (!shows) return;
  }

  const std::string subtype = PDFEntryName(dict, "Subtype", {}, find);
  if (subtype == "Form") {
    PaintForm(stream, ref);
  } else if (subtype == "Image") {
    PaintImageXObject(stream, ref);
  }
}

void TPDFContentInterpreter::PaintForm(TPDFStream* Form, TPDFIndRef* Ref) {
  TPDFDictionary* dict = Form->Dictionary();
  const TPDFFindObjectEvent& find = R.OnFindObject;
  // Kept here as well: the state stack may be full, and then Q restores nothing.
  const TPDFXForm savedMat = R.CanvasMat;
  TPDFDictionary* const savedParent = R.ParentResources;
  if (auto m = Numbers<6>(PDFEntry(dict, "Matrix", find), find)) MultiplyXForm(R.CanvasMat, XFormOf(*m), R.CanvasMat);
  R.ParentResources = Resources;
  PushGraphicsState();
  R.FUseInitialState = true;
  R.FInitialState = GS;
  if (auto box = Numbers<4>(PDFEntry(dict, "BBox", find), find)) {
    const auto& b = *box;
    ClipToQuad(R.CanvasPoint(b[0], b[1]), R.CanvasPoint(b[0], b[3]), R.CanvasPoint(b[2], b[3]),
               R.CanvasPoint(b[2], b[1]));
  }
  // A transparency group (/Group) is drawn straight onto the page.
  R.Guard->Operators += kFormWork;
  R.RenderContent(Device, Form, nullptr, Ref);
  R.FUseInitialState = false;
  PopGraphicsState(true);
  R.CanvasMat = savedMat;
  R.ParentResources = savedParent;
}

void TPDFContentInterpreter::ClipToQuad(TPDFPoint A, TPDFPoint B, TPDFPoint C, TPDFPoint D) {
  BeginPathIfClosed();
  AddQuad(Device, A, B, C, D);
  Device.SetClippingPath(pfAlternate);
  Device.NullPath();
  PathOpen = false;
}

bool TPDFContentInterpreter::LoadImageXObject(TPDFStream* Image, TPDFIndRef* Ref, int64_t Hash, TPDFPoint UL,
                                              TPDFPoint UR, TPDFPoint LL) {
  TPDFImageCollection& cache = R.FImageCollection;
  auto d = std::make_unique<TPDFImageDecoder>();
  const double dpi = R.DPI == 0 ? 1.0 : R.DPI;
  d->HorizontalSize = std::fabs(UL.X - UR.X) / dpi;
  d->VerticalSize = std::fabs(UL.Y - LL.Y) / dpi;
  const bool printer = R.Destination == rdPrinter;
  if (printer || Device.Model() == TPDFVelmorModel::pmGDIPlus) {
    d->DrawnWidth = std::hypot(UR.X - UL.X, UR.Y - UL.Y);
    d->DrawnHeight = std::hypot(LL.X - UL.X, LL.Y - UL.Y);
    // The printer gets every sample of a picture it can hold; one over the
    // budget is reduced to the printer's pixels, not to the budget.
    d->DrawnSizeOverBudgetOnly = printer;
  }
  d->SetColorManager(&R.ColorManager());
  d->OnFindObject = R.OnFindObject;
  d->OnDecrypt = R.OnDecrypt;
  d->OnEncrypt = R.OnEncrypt;
  d->OldFillColor = GS.FillColor;
  // Only drawn: a stencil is not kept encoded besides.
  d->KeepsEncodedStencil = false;
  ++cache.Loads;
  {
    TPDFCryptGuard plain(Image, Ref, R.OnDecrypt, R.OnEncrypt);
    d->LoadFromPDFStream(Image);
  }
  if (d->LoadException()) {
    cache.MarkFailed(Hash);
    R.FErrorDesc = kImageError;
    return false;
  }
  cache.TrimImageCache();
  TPDFImageDecoder* decoder = cache.Add(Hash, Ref, std::move(d));
  if (decoder->ValidImage()) ChargeImageWork(R, PixelsOf(*decoder), UL, UR, LL);  // the decoding
  return true;
}

void TPDFContentInterpreter::PaintImageXObject(TPDFStream* Image, TPDFIndRef* Ref) {
  TPDFImageCollection& cache = R.FImageCollection;
  const int64_t hash = TPDFImageCollection::HashOf(Ref);
  TPDFImageDecoder* decoder = cache.Find(hash);
  const TPDFPoint ul = R.CanvasPoint(0, 1), ur = R.CanvasPoint(1, 1), ll = R.CanvasPoint(0, 0);
  Device.SetCurrentXForm(R.CanvasMat);
  // A picture decoded smaller for an earlier draw is decoded again for a larger one.
  if (decoder && !decoder->HasPixelsFor(R.CanvasMat)) decoder = nullptr;
  if (!decoder) {
    // One that failed fails again: it is not decoded a second time.
    if (cache.HasFailed(hash)) {
      R.FErrorDesc = kImageError;
      return;
    }
    // A picture the document drew before is drawn from its surface, not decoded again.
    const TBRKCachedPicture* kept = R.SurfaceCache && Ref ? R.SurfaceCache->Find({uint64_t(hash), 0}) : nullptr;
    auto d = kept ? std::make_unique<TPDFImageDecoder>() : nullptr;
    if (d) d->UseCachedPicture(*kept);
    // One kept only at another drawn size is decoded again.
    if (d && d->DrawsFromCache(R.CanvasMat)) {
      cache.TrimImageCache();
      decoder = cache.Add(hash, Ref, std::move(d));
    } else {
      if (!LoadImageXObject(Image, Ref, hash, ul, ur, ll)) return;
      decoder = cache.Find(hash);
    }
  }
  if (decoder->ValidImage()) ChargeImageWork(R, PixelsOf(*decoder), ul, ur, ll);
  SelectStencilFill();
  const TBRKCachedPicture before = decoder->CachedPicture();
  decoder->Draw(Device, R.CanvasMat, GS.FillColor);
  // A picture that cannot be drawn (over a budget, out of memory) is
  // reported as one that cannot be loaded, on the screen and the printer alike.
  if (decoder->DrawException()) R.FErrorDesc = kImageError;
  // A draw that made the picture a surface, or averaged it down to a new
  // size: the document keeps what it made.
  if (R.SurfaceCache && Ref) {
    const TBRKCachedPicture after = decoder->CachedPicture();
    if (after.Surface != before.Surface || after.Reduced != before.Reduced)
      R.SurfaceCache->Add({uint64_t(hash), 0}, after);
  }
}

void TPDFContentInterpreter::PaintInlineImage() {
  TPDFContentTokenizer& tok = Tokenizer();
  const size_t after = tok.Position();
  TPDFInlineImage img;
  if (!tok.ReadInlineImage(img, R.OnFindObject, Resources)) {
    // No end of its data: the image runs to the end of the content.
    tok.SetPosition(tok.Data().size());
    return;
  }
  if (!Visible) return;
  // The image mask of a Type 3 glyph (a bitmap font's) is decoded once and
  // kept under its text and the device size it is drawn at: the glyph shown
  // again paints from the same samples, in the colour of the moment. A
  // mask's samples depend on nothing but its text (no colour space, no
  // resources); its drawing depends on the size it covers on the device,
  // which an upright one takes in whole pixels (as Draw places it).
  TPDFGlyphImageCache* kept = nullptr;
  std::string key;
  if (img.ImageMask && R.Type3GlyphDepth > 0) {
    kept = &R.Type3().GlyphImages;
    key = GlyphImageKey(tok.Data().substr(after, tok.Position() - after), GlyphImageSize());
  }
  std::unique_ptr<TPDFImageDecoder> own;
  TPDFImageDecoder* d = kept ? kept->Find(key) : nullptr;
  if (!d) {
    img.ColorSpaceObj = FindColorSpaceResource(img.ColorSpace);
    own = std::make_unique<TPDFImageDecoder>();
    d = own.get();
    // A glyph's mask converts no colour, and may be kept past this renderer
    // (TPDFType3Caches): it keeps to its own manager.
    if (!kept) d->SetColorManager(&R.ColorManager());
    d->OnFindObject = R.OnFindObject;
    // Streams its colour space names (a profile, a lookup table) are decrypted around their reading.
    d->OnDecrypt = R.OnDecrypt;
    d->OnEncrypt = R.OnEncrypt;
    // Only drawn: a stencil is not kept encoded besides.
    d->KeepsEncodedStencil = false;
    d->LoadFromInlineImage(img, Resources ? Resources->Owner() : R.FStructure);
    if (kept) {
      ++kept->Loads;
      d = kept->Add(std::move(key), std::move(own));
    }
  }
  DrawGlyphImage(d, kept);
}

std::array<double, 4> TPDFContentInterpreter::GlyphImageSize() const {
  TPDFPoint ul = R.CanvasPoint(0, 1), ur = R.CanvasPoint(1, 1), ll = R.CanvasPoint(0, 0);
  if (Device.Model() == TPDFVelmorModel::pmGDIPlus) TPDFImageDecoder::FitUprightToPixels(ul, ur, ll);
  return {ur.X - ul.X, ur.Y - ul.Y, ll.X - ul.X, ll.Y - ul.Y};
}

std::string TPDFContentInterpreter::GlyphImageKey(std::string_view Text, const std::array<double, 4>& Size) const {
  std::string key;
  key.reserve(Text.size() + sizeof Size + 1);
  key.assign(Text);
  key.append(reinterpret_cast<const char*>(Size.data()), sizeof Size);
  key += char(Device.Model());
  return key;
}

void TPDFContentInterpreter::DrawGlyphImage(TPDFImageDecoder* D, TPDFGlyphImageCache* Kept) {
  if (D->ValidImage())
    ChargeImageWork(R, 2 * PixelsOf(*D), R.CanvasPoint(0, 1), R.CanvasPoint(1, 1), R.CanvasPoint(0, 0));
  SelectStencilFill();
  const int64_t before = D->ImageDataSize();
  D->Draw(Device, R.CanvasMat, GS.FillColor);
  // What the draw made (the coverage, an averaged copy) is counted as kept.
  if (Kept) Kept->Grew(D->ImageDataSize() - before);
  if (D->DrawException()) R.FErrorDesc = kImageError;
}

namespace {

// Reads a glyph procedure: does it only paint one image mask (after d0 or d1,
// under q, Q and cm), and where is that image's text? A mask's data has one
// component whatever colour space it names, so no resource enters the reading.
void ReadType3GlyphPlan(TPDFType3GlyphPlan& Plan, std::string_view Proc, const TPDFFindObjectEvent& OnFindObject) {
  const std::string_view data = Proc;
  TPDFContentTokenizer tok(data);
  std::vector<std::string_view> numbers;
  std::vector<TPDFXForm> matrices;
  std::vector<std::vector<TPDFXForm>> saved;
  bool image = false;
  for (;;) {
    const std::string_view t = tok.Next();
    if (t.empty()) break;
    ++Plan.Tokens;
    const char c = t[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      numbers.push_back(t);
      continue;
    }
    if (t == "d0" || t == "d1") {
      if (numbers.size() != (t == "d0" ? 2u : 6u)) return;
    } else if (t == "q") {
      if (!numbers.empty()) return;
      saved.push_back(matrices);
    } else if (t == "Q") {
      if (!numbers.empty() || saved.empty()) return;
      matrices = std::move(saved.back());
      saved.pop_back();
    } else if (t == "cm") {
      if (numbers.size() != 6) return;
      double v[6];
      for (int i = 0; i < 6; ++i) {
        v[i] = 0;
        ParseDecimalText(numbers[size_t(i)], v[i]);
        if (!std::isfinite(v[i])) v[i] = 0;
      }
      matrices.push_back(TPDFXForm{v[0], v[1], v[2], v[3], v[4], v[5]});
    } else if (t == "BI") {
      if (!numbers.empty() || image) return;
      const size_t after = tok.Position();
      TPDFInlineImage img;
      if (!tok.ReadInlineImage(img, OnFindObject, nullptr) || !img.ImageMask) return;
      Plan.ImageStart = after;
      Plan.ImageLength = tok.Position() - after;
      Plan.Matrices = matrices;
      image = true;
    } else {
      return;
    }
    numbers.clear();
  }
  Plan.ImageOnly = image && numbers.empty();
  Plan.Blank = !image && numbers.empty();
}

}  // namespace

bool TPDFContentInterpreter::PaintType3ImageGlyph(const std::string& Proc, double RX, double RY,
                                                  const TPDFXForm& Glyph) {
  TPDFTextFontAccess* fonts = R.FontAccess;
  TPDFFontRasterizer* producer = fonts ? fonts->Rasterizer() : nullptr;
  if (!producer) return false;
  const TPDFType3GlyphPlan& plan =
      R.Type3().Plans.Find(producer->GlyphCacheId(), Proc,
                         [&](TPDFType3GlyphPlan& Plan) { ReadType3GlyphPlan(Plan, Proc, R.OnFindObject); });
  if (!plan.ImageOnly && !plan.Blank) return false;
  // Limits the procedure would run into are met by running it.
  TPDFRenderGuard& guard = *R.Guard;
  if (guard.Depth >= kMaxContentNesting || guard.Operators + plan.Tokens > kMaxRenderOperators ||
      (guard.Stop && guard.Stop->load(std::memory_order_relaxed)))
    return false;
  if (plan.Blank) {
    // A space of a bitmap font: running it would paint nothing.
    guard.Operators += plan.Tokens;
    return true;
  }
  // The matrix the procedure would draw its image under, reached as it would reach it.
  MultiplyXForm(R.CanvasMat, TranslateXForm(RX, RY), Glyph);
  for (const TPDFXForm& m : plan.Matrices) MultiplyXForm(R.CanvasMat, m, R.CanvasMat);
  const std::array<double, 4> size = GlyphImageSize();
  const int model = int(Device.Model());
  TPDFGlyphImageCache& kept = R.Type3().GlyphImages;
  // Sizes compare as the key's bytes do.
  auto same = [&](const TPDFType3GlyphPlan::TFound& F) {
    return F.Decoder && F.Clears == kept.Clears && F.Model == model &&
           std::memcmp(F.Size.data(), size.data(), sizeof size) == 0;
  };
  const auto found = std::find_if(plan.Found.begin(), plan.Found.end(), same);
  TPDFImageDecoder* d = found != plan.Found.end() ? found->Decoder : nullptr;
  if (!d) {
    d = kept.Find(GlyphImageKey(std::string_view(Proc).substr(plan.ImageStart, plan.ImageLength), size));
    if (!d) return false;
    plan.Found[plan.NextFound] = {d, kept.Clears, size, model};
    plan.NextFound = (plan.NextFound + 1) % plan.Found.size();
  }
  guard.Operators += plan.Tokens;
  DrawGlyphImage(d, &R.Type3().GlyphImages);
  return true;
}

// ---------------------------------------------------------------- marked content

void TPDFContentInterpreter::BeginMarkedContent(std::string_view Tag, std::string_view Properties) {
  MarkedContent.push_back(Visible);
  if (NameValue(Tag) != "OC") return;
  // Properties named in the resources; a dictionary given in the content changes nothing.
  const std::optional<std::string> key = NameValue(Properties);
  TPDFDictionary* props = key ? ResourceDict("Properties") : nullptr;
  if (!props) return;
  TPDFObject* raw = props->FindValueByKeyName(*key);
  TPDFDictionary* d = ReferencedDictionary(raw, R);
  if (!d) return;
  const std::string type = PDFEntryName(d, "Type", {}, R.OnFindObject);
  // Content inside hidden content stays hidden.
  if (type == "OCMD") {
    Visible = Visible && IsOCMDVisible(d, R.OCGStateList, R.OnFindObject);
  } else if (type == "OCG") {
    Visible = Visible && OCGShows(R.OCGStateList, PDFCast<TPDFIndRef>(raw));
  }
}

void TPDFContentInterpreter::EndMarkedContent() {
  if (MarkedContent.empty()) {
    Visible = true;
    return;
  }
  Visible = MarkedContent.back();
  MarkedContent.pop_back();
}

// ---------------------------------------------------------------- annotations

void TPDFContentInterpreter::PaintAnnotations() {
  auto* page = PDFCast<TPDFDictionary>(Source);
  auto* annots = page ? PDFCast<TPDFArray>(PDFEntry(page, "Annots", R.OnFindObject)) : nullptr;
  if (!annots) return;
  // Appearances do not inherit the page content's graphics state (ISO 32000-1,
  // 12.5.5): a clip the content left open does not cut them.
  if (FStartClip != 0) Device.SetClippingRegion(FStartClip);
  // Annotations the document has not read yet are looked at in here first:
  // those that draw nothing are left out of the document's objects, and
  // later renders skip them unread. It is emptied now and then, so that it
  // stays small and its memory is used again.
  constexpr int32_t kLookObjects = 4096;
  TPDFStructure look;
  try {
    for (int32_t i = 0; i < annots->Count(); ++i) {
      if (auto* ref = PDFCast<TPDFIndRef>(annots->GetItem(i)); ref && R.OnReadObject && R.BlankAnnotations) {
        if (R.BlankAnnotations->count(ref->ObjNum)) continue;
        const bool blank = [&] {
          auto* d = PDFCast<TPDFDictionary>(R.OnReadObject(ref, look));
          return d && AnnotationDrawsNothing(d);
        }();
        if (look.ObjectCount() > kLookObjects) look.Clear();
        if (blank) {
          R.BlankAnnotations->insert(ref->ObjNum);
          continue;
        }
      }
      TPDFDictionary* a = ReferencedDictionary(annots->GetItem(i), R);
      if (!a) continue;  // direct dictionaries are skipped
      const int32_t f = PDFEntryInteger(a, "F", 0, R.OnFindObject);
      R.CanvasMat = R.StartMatrix;
      const bool hidden = (f & 2) != 0;
      const bool shown = R.Destination == rdPrinter ? !hidden && (f & 4) != 0 : !hidden && (f & 32) == 0;
      if (shown) PaintAnnotation(a);
    }
  } catch (const std::exception& e) {
    R.FErrorDesc = std::string("Rendering exception: ") + e.what() + "\r\nToken position " +
                   std::to_string(Tokenizer().Position() + 1);
  } catch (...) {
    R.FErrorDesc = "Rendering exception: unknown error\r\nToken position " + std::to_string(Tokenizer().Position() + 1);
  }
  R.CanvasMat = R.StartMatrix;
}

void TPDFContentInterpreter::PaintAnnotation(TPDFDictionary* Annot) {
  const TPDFFindObjectEvent& find = R.OnFindObject;
  const auto rect = Numbers<4>(PDFEntry(Annot, "Rect", find), find);
  if (!rect) return;
  const auto& r = *rect;
  const double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
  const double bottom = std::min(r[1], r[3]), top = std::max(r[1], r[3]);

  if (auto* ap = PDFCast<TPDFDictionary>(PDFEntry(Annot, "AP", find))) {
    // The normal appearance: a stream, or the stream of the state /AS names.
    TPDFObject* nRaw = ap->FindValueByKeyName("N");
    TPDFObject* n = R.ResolveRef(nRaw);
    TPDFIndRef* ref = nullptr;
    if (PDFCast<TPDFStream>(n)) {
      ref = PDFCast<TPDFIndRef>(nRaw);
    } else if (auto* states = PDFCast<TPDFDictionary>(n)) {
      if (auto as = PDFNameOf(PDFEntry(Annot, "AS", find))) ref = PDFCast<TPDFIndRef>(states->FindValueByKeyName(*as));
    }
    auto* stream = ref ? PDFCast<TPDFStream>(R.ResolveRef(ref)) : nullptr;
    if (!stream) return;
    // NoRotate (ISO 32000-1 12.5.3): the appearance stays upright on a turned
    // page, turned back about the rectangle's upper-left corner.
    const int turn = (PDFEntryInteger(Annot, "F", 0, find) & 16) ? R.PageGeometry().Rotate : 0;
    if (turn != 0) {
      const double a = turn * std::numbers::pi / 180;
      const double c = std::round(std::cos(a)), s = std::round(std::sin(a));
      TPDFXForm m = TranslateXForm(-left, -top);
      MultiplyXForm(m, m, TPDFXForm{c, s, -s, c, 0, 0});
      MultiplyXForm(m, m, TranslateXForm(left, top));
      MultiplyXForm(R.CanvasMat, m, R.CanvasMat);
    }
    PaintAppearance(stream, ref, left, bottom, right, top);
    return;
  }
  const std::string subtype = PDFEntryName(Annot, "Subtype", {}, find);
  if (subtype == "Link") {
    PaintLinkBorder(Annot, r);
  } else if (subtype == "Stamp") {
    const std::string name = PDFEntryName(Annot, "Name", "Draft", find);
    const double s = 0.03 * std::min(right - left, top - bottom);
    const TPDFXForm saved = R.CanvasMat;
    PushGraphicsState();
    MultiplyXForm(R.CanvasMat, TPDFXForm{s, 0, 0, s, left, bottom}, R.CanvasMat);
    // The art has no resources; its text lives only as long as this call.
    TPDFStructure scratch;
    R.RenderContent(Device, scratch.NewString(StampContent(name)), nullptr, nullptr);
    R.CanvasMat = saved;
    PopGraphicsState(true);
  }
}

bool TPDFContentInterpreter::AnnotationDrawsNothing(TPDFDictionary* Annot) {
  const TPDFFindObjectEvent& find = R.OnFindObject;
  if (!Numbers<4>(PDFEntry(Annot, "Rect", find), find)) return true;
  if (PDFCast<TPDFDictionary>(PDFEntry(Annot, "AP", find))) return false;
  const std::string subtype = PDFEntryName(Annot, "Subtype", {}, find);
  if (subtype == "Link") return LinkBorderOf(Annot, find).Width == 0;
  return subtype != "Stamp";
}

void TPDFContentInterpreter::PaintAppearance(TPDFStream* Stream, TPDFIndRef* Ref, double Left, double Bottom,
                                             double Right, double Top) {
  const TPDFFindObjectEvent& find = R.OnFindObject;
  TPDFDictionary* dict = Stream->Dictionary();
  const auto box = Numbers<4>(PDFEntry(dict, "BBox", find), find);
  if (!box) return;
  TPDFXForm matrix = IdentityXForm();
  if (auto m = Numbers<6>(PDFEntry(dict, "Matrix", find), find)) matrix = XFormOf(*m);
  // The box through the matrix; the upright rectangle around its four corners
  // is fitted onto the annotation's rectangle.
  const auto& b = *box;
  double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
  for (const auto& [x, y] : {std::pair{b[0], b[1]}, {b[0], b[3]}, {b[2], b[1]}, {b[2], b[3]}}) {
    const TPDFPoint p = TransformPoint(matrix, x, y);
    xmin = std::min(xmin, p.X), xmax = std::max(xmax, p.X);
    ymin = std::min(ymin, p.Y), ymax = std::max(ymax, p.Y);
  }
  if (!(xmax - xmin > 0) || !(ymax - ymin > 0)) return;
  const double sx = (Right - Left) / (xmax - xmin), sy = (Top - Bottom) / (ymax - ymin);
  const TPDFXForm fit{sx, 0, 0, sy, Left - xmin * sx, Bottom - ymin * sy};

  const TPDFXForm saved = R.CanvasMat;
  TPDFDictionary* const savedParent = R.ParentResources;
  PushGraphicsState();
  ClipToQuad(R.CanvasPoint(Left, Bottom), R.CanvasPoint(Left, Top), R.CanvasPoint(Right, Top),
             R.CanvasPoint(Right, Bottom));
  TPDFXForm m;
  MultiplyXForm(m, matrix, fit);
  MultiplyXForm(R.CanvasMat, m, R.CanvasMat);
  R.ParentResources = Resources;
  ++R.AppearanceDepth;
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{R.AppearanceDepth};
  R.RenderContent(Device, Stream, nullptr, Ref);
  R.CanvasMat = saved;
  R.ParentResources = savedParent;
  PopGraphicsState(true);
}

void TPDFContentInterpreter::PaintLinkBorder(TPDFDictionary* Annot, const std::array<double, 4>& Rect) {
  const TPDFFindObjectEvent& find = R.OnFindObject;
  const TLinkBorder border = LinkBorderOf(Annot, find);
  const double width = border.Width;
  TPDFArray* dash = border.Dash;
  // No border: nothing to stroke, so neither the rectangle nor its clip is
  // made (links without a border are most of a file's links).
  if (width == 0) return;
  TPDFColorManager& cm = R.ColorManager();
  // Colour: one number grey, three RGB, four CMYK.
  TColor color = 0;
  if (TPDFArray* c = border.Color) {
    std::vector<double> v;
    for (int32_t i = 0; i < c->Count(); ++i) v.push_back(std::clamp(PDFItemNumber(c, i, 0, find), 0.0, 1.0));
    if (v.size() == 1) {
      TPDFRGBColor rgb{v[0], v[0], v[0]};
      color = cm.RGB2Color(rgb);
    } else if (v.size() == 3) {
      TPDFRGBColor rgb{v[0], v[1], v[2]};
      color = cm.RGB2Color(rgb);
    } else if (v.size() == 4) {
      TPDFCMYKColor cmyk{v[0], v[1], v[2], v[3]};
      TPDFRGBColor rgb = cm.CMYK2RGB(cmyk);
      color = cm.RGB2Color(rgb);
    }
  }
  PushGraphicsState();
  BeginPathIfClosed();
  TGPDashArray pattern;
  if (dash) {
    for (int32_t i = 0; i < dash->Count(); ++i)
      pattern.push_back(float(std::clamp(PDFItemNumber(dash, i, 0, find), 0.0, 1.0e6)));
    // An odd count repeats the whole array, as d does.
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
  }
  Device.SetStrokeColor(color);
  Device.SetStrokeAlpha(1);
  Device.SetLineWidth(width);
  Device.SetLineDash(pattern, 0);
  AddQuad(Device, R.CanvasPoint(Rect[0], Rect[1]), R.CanvasPoint(Rect[0], Rect[3]), R.CanvasPoint(Rect[2], Rect[3]),
          R.CanvasPoint(Rect[2], Rect[1]));
  Device.SetClippingPath(pfAlternate);
  Device.StrokePath();
  PathOpen = false;
  PopGraphicsState(true);
}

}  // namespace kfv
