// The page renderer: one page (or one content source such as a tiling-pattern
// cell) onto a 24-bit bitmap or a printer page. It places the page box on the
// device, keeps the caches that live as long as it does (colour spaces,
// patterns) and runs the content interpreter (content_interpreter.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/pdf_document.h"
#include "engine/core/pdf_object_events.h"
#include "engine/core/pdf_objects.h"
#include "engine/platform/bitmap.h"
#include "engine/platform/printing.h"
#include "engine/platform/surface.h"
#include "engine/device/color_manager.h"
#include "engine/device/color_spaces.h"
#include "engine/device/glyph_cache.h"
#include "engine/device/patterns.h"
#include "engine/device/surface_cache.h"
#include "engine/device/velmor.h"
#include "engine/render/graphics_state.h"
#include "engine/render/image_collection.h"

namespace kfv {

class TBRKPrinter;
class TPDFFontCollection;
class TPDFContentInterpreter;
class TPDFTextFontAccess;

enum TPDFRenderDest { rdBitmap = 0, rdPrinter = 4 };
enum TPDFPageScaling { psNone = 0, psFitToPaper = 1, psShrinkLargePages = 2 };

struct TPDFPrintOptions {
  TPDFPageScaling PageScaling = psNone;
  bool AutoRotateCenter = false;
};

// A failure outside the interpretation of the content (a page bitmap that
// cannot be made): it leaves the renderer; the page is not drawn.
class ERenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds of what a file can ask of a render.
inline constexpr int kMaxBitmapSide = 32767;
inline constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;
// Nested content: forms, pattern cells, Type 3 glyphs, annotations.
inline constexpr int kMaxContentNesting = 24;
// Operators interpreted in one render, nested content included.
inline constexpr int64_t kMaxRenderOperators = 50'000'000;
// Tiling-pattern cells rendered for one page (cells nest, each child renderer
// with caches of its own), by count and by pixels.
inline constexpr int kMaxPatternCells = 4096;
inline constexpr int64_t kMaxPatternCellPixels = int64_t(1) << 26;
// Bytes of saved graphics states (q) of one render, nested content included:
// a state holds texts and a dash array of the content's making.
inline constexpr int64_t kMaxSavedStateBytes = int64_t(64) << 20;

// Page box, rotation and bitmap size of one page, as Render works them out.
struct TPDFPageGeometry {
  double X1 = 0, Y1 = 0, X2 = 612, Y2 = 792;  // the box, cut to the MediaBox
  double W = 612, H = 792;                    // extents after the turn
  int Rotate = 0;                             // 0, 90, 180 or 270
};

// Pixels for an extent of Points at Dpi: the nearest integer, one more when
// that falls short (so a part pixel is kept).
int64_t PixelsForPoints(double Points, double Dpi);

// Page space to turned page space: translate to the box's corner, then turn.
TPDFXForm PageTurnMatrix(const TPDFPageGeometry& G);
// Page space to bitmap pixels: translate, turn, scale and flip (y down).
TPDFXForm BitmapPageMatrix(const TPDFPageGeometry& G, double Dpi, int DeviceHeight);
// Page space to printer pixels (the printable area's top-left corner is the
// origin): the placement of the print options on the sheet.
TPDFXForm PrinterPageMatrix(const TPDFPageGeometry& G, double Dpi, const TPrinterGeometry& Printer,
                            const TPDFPrintOptions& Options);

// Kept across nested renders and the child renderers of pattern cells, so that
// no file can nest content without end or make a render run for ever. Each
// page's render starts it afresh.
struct TPDFRenderGuard {
  int Depth = 0;
  std::set<std::pair<const void*, const void*>> InProgress;
  int64_t Operators = 0;
  int PatternCells = 0;
  int64_t PatternCellPixels = 0;
  bool PatternCellsExhausted = false;
  int64_t SavedStateBytes = 0;
  // Canvases for cells drawn in turn, kept for the next cell while the
  // renderer lives (one in use for each cell being drawn inside another).
  std::vector<std::unique_ptr<TBRKScratchCanvas>> CellCanvases;
  // Set by the caller (another thread) when the page is no longer wanted: the
  // interpretation ends at its next operator.
  const std::atomic<bool>* Stop = nullptr;
};

// What Type 3 glyph procedures were found to be, kept under the producer's
// glyph cache id and the procedure's address. A producer decodes its
// procedures once and keeps each where it is for its life, and no other
// producer of the process gets its id, so the pair always names the same
// text, even after the producer is gone and its memory reused. Bounded by
// the plans held: when full, all are freed before the next one enters.
template <class TPlan>
class TType3PlanCache {
 public:
  static constexpr size_t kDefaultLimit = 16384;

  // The plan of Proc (a procedure of the producer Font), made by Read(Plan)
  // when none is kept.
  template <class TRead>
  const TPlan& Find(uint64_t Font, const std::string& Proc, TRead&& Read) {
    const TKey key{Font, &Proc};
    auto it = FPlans.find(key);
    if (it != FPlans.end()) return it->second;
    if (FPlans.size() >= Limit) FPlans.clear();
    TPlan plan;
    Read(plan);
    return FPlans.emplace(key, std::move(plan)).first->second;
  }

  size_t Count() const { return FPlans.size(); }

  size_t Limit = kDefaultLimit;  // at least 1; tests lower it

 private:
  struct TKey {
    uint64_t Font;
    const std::string* Proc;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& K) const {
      return std::hash<uint64_t>()(K.Font * 0x9E3779B97F4A7C15ull ^ uint64_t(reinterpret_cast<uintptr_t>(K.Proc)));
    }
  };
  std::unordered_map<TKey, TPlan, THash> FPlans;
};

// What a Type 3 glyph procedure was found to be: d0/d1, q, Q, cm and one
// inline image mask (offsets are into the procedure's text).
struct TPDFType3GlyphPlan {
  bool ImageOnly = false;                  // d0/d1, q, Q, cm and one inline image mask
  bool Blank = false;                      // d0/d1, q, Q and cm only: it paints nothing
  std::vector<TPDFXForm> Matrices;         // the cm in force at BI, in their order
  size_t ImageStart = 0, ImageLength = 0;  // the image's text after BI
  int64_t Tokens = 0;                      // what running it counts
  // The kept masks its image was last found under (the glyph image cache's
  // key for each device size), so that a showing compares its size with
  // these rather than building and hashing the key; good while that cache
  // has not been emptied since (its Clears unchanged).
  struct TFound {
    TPDFImageDecoder* Decoder = nullptr;
    uint64_t Clears = 0;
    std::array<double, 4> Size{};
    int Model = 0;
  };
  mutable std::array<TFound, 4> Found{};
  mutable size_t NextFound = 0;
};

// What an uncoloured Type 3 glyph's procedure paints, for its coverage.
struct TPDFType3MaskPlan {
  bool Masks = false;              // d1, then paths, their painting and clips, line state, q, Q, cm, image masks
  bool Empty = false;              // it paints nothing
  bool Strokes = false;            // it strokes
  bool FillAfterStroke = false;    // a fill (or an image mask) follows a stroke
  bool Images = false;             // it paints image masks
  int Fills = 0, StrokeCount = 0;  // paintings of each kind (an image mask is a fill)
  double Box[4] = {0, 0, 0, 0};    // glyph space around every point it names, through its cm
  double Reach = 0;                // half the widest stroke it sets, in glyph space
  double InheritedReach = 0;       // glyph space per unit of the text's line width at strokes it leaves to it
  double Miter = 0;                // the largest miter limit it sets
  int64_t Tokens = 0;              // what running it counts
};

// What Type 3 glyph procedures were found to be (each read once) and the
// image masks of bitmap glyphs (each decoded once per drawn size). Neither
// depends on anything of a render but the procedure's text, its producer and
// the device size, so one document's pages can share them.
struct TPDFType3Caches {
  TPDFGlyphImageCache GlyphImages;
  TType3PlanCache<TPDFType3GlyphPlan> Plans;
  TType3PlanCache<TPDFType3MaskPlan> MaskPlans;
};

class TPDFRenderer {
 public:
  explicit TPDFRenderer(TPDFFontCollection* FontCollection);
  ~TPDFRenderer();
  TPDFRenderer(const TPDFRenderer&) = delete;
  TPDFRenderer& operator=(const TPDFRenderer&) = delete;

  // Renders PageDict. Throws ERenderError when the page bitmap cannot be made.
  void Render();
  // Renders Source so that the rectangle of its space fills the bitmap.
  void RenderSource(TPDFObject* Source, TPDFIndRef* ContainerIR, double PageLeft, double PageBottom, double PageWidth,
                    double PageHeight);
  // The same onto a canvas of the caller's (its size is the content's in pixels).
  void RenderSourceOn(TBRKCanvas& Canvas, TPDFObject* Source, TPDFIndRef* ContainerIR, double PageLeft,
                      double PageBottom, double PageWidth, double PageHeight);
  // Empties the colour-space and pattern caches (objects handed out stay alive).
  void ClearCachedResources();
  // Renders a tiling-pattern cell into Cell (null when it paints nothing).
  // UnitScale is how many default-space units one cell unit spans (from the
  // pattern matrix): the cell gets about the pixels it covers on the device.
  // Scale receives, across and down, cell units per tile pixel times the
  // device's pixels per default-space unit. With Part, for a cell painted
  // once and not repeated, Cell may be only the pixels of the cell that paint:
  // Part receives the cell's pixels across and down and the cell pixel
  // (column, row) where Cell's first pixel lies.
  void RenderPatternCell(TPDFObject* Source, TPDFIndRef* ContainerIR, std::shared_ptr<const TBRKSurface>& Cell,
                         double Left, double Bottom, double Width, double Height, double UnitScale,
                         std::array<double, 2>& Scale, std::array<int, 4>* Part = nullptr);

  TPDFObject* ResolveRef(TPDFObject* Obj) const;
  // Key in Dict, else in its /Parent chain (bounded); nullptr at the top.
  TPDFObject* FindInheritedKey(TPDFDictionary* Dict, std::string_view Key) const;
  bool FindPageBox(std::string_view BoxName, double& X1, double& Y1, double& X2, double& Y2) const;
  // The page's box, rotation and extents.
  TPDFPageGeometry PageGeometry() const;
  TPDFPoint CanvasPoint(double X, double Y) const { return TransformPoint(CanvasMat, X, Y); }
  static void InitXForm(TPDFXForm& Form, double eM11, double eM12, double eM21, double eM22, double eDx, double eDy);

  // Colour-space handles: kind and object travel inside the colour-space text.
  enum class THandleKind : uint8_t { Separation, Lab, DeviceN, Indexed };
  int IntCastHandle(THandleKind Kind, void* Obj);
  // nullptr for a number that names nothing of that kind.
  void* IntCastObject(THandleKind Kind, int Handle) const;

  // Interprets Source on Device (the content interpreter). ContentText, when
  // given, replaces the source's own content.
  void RenderContent(TPDFVelmor& Device, TPDFObject* Source, const std::string* ContentText, TPDFIndRef* ContainerIR);

  // Settings, set by the caller before Render.
  double DPI = 72;
  TPDFDictionary* PageDict = nullptr;
  TPDFRenderDest Destination = rdBitmap;
  TGDIPlusSettings GDIPlusSettings = RendererDefaultGDIPlusSettings();
  TPDFFindObjectEvent OnFindObject;
  // An object the document has not read yet, read into the given structure
  // instead of the document's (one it has read is given as it is). Set, the
  // page's annotations are first looked at through it, so that the many that
  // draw nothing (links without a border) are not kept by the document.
  std::function<TPDFObject*(TPDFIndRef*, TPDFStructure&)> OnReadObject;
  // Numbers of the annotation objects found to draw nothing, kept by the
  // owner across renders of the same document; used with OnReadObject.
  std::unordered_set<int32_t>* BlankAnnotations = nullptr;
  TPDFCryptStreamEvent OnDecrypt, OnEncrypt;
  TPDFPrintOptions PrintOptions;
  TBRKPrinter* BRKPrinter = nullptr;
  int CropType = 2;
  TBRKOCGStateList OCGStateList;
  // The fonts of text showing: over the font collection given to the
  // constructor (tests may stand in their own); none: text is not drawn.
  TPDFTextFontAccess* FontAccess = nullptr;
  // The document's /AcroForm /DR: fonts that annotation appearances name
  // without holding them come from here.
  TPDFDictionary* FormResources = nullptr;
  // RenderSource paints the bitmap in this colour first.
  std::optional<TColor> FSourceBackground;
  // The open document's pictures ready for drawing (decoded images, tiling
  // cells), kept across renders; none: each render decodes its own.
  TBRKSurfaceCache* SurfaceCache = nullptr;
  // What the Type 3 glyphs of the document were found to be and their image
  // masks, kept across renders; none: the renderer keeps its own.
  TPDFType3Caches* Type3Caches = nullptr;
  // Tests: draw on this device instead of one bound to the destination.
  TPDFVelmor* DeviceOverride = nullptr;

  TBRKBitmap& Bitmap() { return FBitmap; }
  const std::string& ErrorDesc() const { return FErrorDesc; }
  TPDFFontCollection* FontCollection() const { return FFontCol; }
  TPDFColorManager& ColorManager() { return FColorManager; }
  int MaxX() const { return FMaxX; }
  int MaxY() const { return FMaxY; }

  // State shared with the interpreter and nested interpretation.
  TPDFXForm CanvasMat;
  TPDFXForm StartMatrix;
  TPDFDictionary* ParentResources = nullptr;
  int AppearanceDepth = 0;  // annotation appearances being drawn
  int Type3GlyphDepth = 0;  // Type 3 glyph procedures being run
  TPDFGraphicsState FInitialState;
  bool FUseInitialState = false;
  std::string FErrorDesc;
  TPDFStructure* FStructure = nullptr;
  std::shared_ptr<TPDFRenderGuard> Guard = std::make_shared<TPDFRenderGuard>();

  // Caches (living as long as the renderer).
  TPDFImageCollection FImageCollection;  // decoded image XObjects
  // What Type 3 glyphs were found to be and their image masks: the caller's
  // (Type3Caches) when given, else the renderer's own.
  TPDFType3Caches& Type3() { return Type3Caches ? *Type3Caches : FType3; }
  // Coverages of uncoloured Type 3 glyphs when the fonts keep no glyph cache
  // of the document's.
  TPDFGlyphCache FType3Masks;
  int64_t Type3MaskRuns = 0;  // procedures run off the page for a coverage (tests)
  TPDFColorSpaceCache& SpotColorSpaces() { return *FSpotColors; }
  TPDFLabColorSpace* LabColorSpace(TPDFArray* Source);
  // The pattern prepared from Dict (and its stream) for content whose space
  // maps to the page's default space by ToPage (the linear part); built on
  // first use, since a tiling cell is drawn at the scale it is shown at.
  TBRKPattern* CachedPattern(TPDFDictionary* Dict, const std::array<double, 4>& ToPage) const;
  TBRKPattern* AddPattern(std::unique_ptr<TBRKPattern> Pattern, const std::array<double, 4>& ToPage);

  // An indexed space: its base space's colour-space text, component count and
  // lookup table (hival + 1 entries of that many bytes).
  struct TIndexedSpace {
    std::string Base;
    int Components = 0;
    int HiVal = 0;
    std::string Lookup;
  };
  TIndexedSpace* IndexedSpace(TPDFArray* Source);  // nullptr when the array is no usable space
  // A reference to object ObjNum, made once per renderer.
  TPDFIndRef* RefTo(int ObjNum);
  std::string ResolveColorSpaceObject(TPDFObject* Space, const std::string& ResName, int Depth = 0);

 private:
  friend class TPDFContentInterpreter;
  void DrawOnDevice(TBRKCanvas* Canvas, double PageHeight, TPDFObject* Source, TPDFIndRef* ContainerIR);
  std::string DecodeLookup(TPDFObject* Obj);

  TPDFFontCollection* FFontCol;
  std::unique_ptr<TPDFTextFontAccess> FCollectionFonts;
  TBRKBitmap FBitmap;
  TPDFSimpleColorManager FColorManager;
  std::unique_ptr<TPDFColorSpaceCache> FSpotColors = std::make_unique<TPDFColorSpaceCache>(&FColorManager);
  std::map<const TPDFObject*, std::unique_ptr<TPDFLabColorSpace>> FLabColors;
  std::vector<std::unique_ptr<TPDFColorSpaceCache>> FRetiredSpotColors;
  std::vector<std::unique_ptr<TPDFLabColorSpace>> FRetiredLab;
  std::map<const TPDFObject*, std::unique_ptr<TIndexedSpace>> FIndexedSpaces;
  std::vector<std::unique_ptr<TBRKPattern>> FPatterns;
  std::map<std::pair<const TPDFDictionary*, std::array<double, 4>>, TBRKPattern*> FPatternIndex;
  std::vector<std::pair<THandleKind, void*>> FIntCasts;
  std::unordered_map<const void*, int> FIntCastIndex;
  TPDFStructure FScratch;
  TPDFType3Caches FType3;
  std::map<std::pair<const TPDFStructure*, int>, TPDFIndRef*> FRefs;
  int FMaxX = 0, FMaxY = 0;
};

// The decoded data of a stream reached through Ref, decrypted around the
// decoding when the callbacks are set.
std::string DecodeSharedStream(TPDFStream* Stream, TPDFIndRef* Ref, const TPDFCryptStreamEvent& Decrypt,
                               const TPDFCryptStreamEvent& Encrypt);

}  // namespace kfv
