/*
 * Places a page, or a content source such as a tiling-pattern cell, on a bitmap or a printer page
 * and runs the content interpreter over it. Render takes the page's geometry from its inherited
 * boxes and /Rotate, sizes the bitmap or reads the printer's geometry, and builds CanvasMat with
 * the placement functions. It then hands a device to RenderContent through DrawOnDevice.
 * RenderPatternCell draws a cell through a child renderer that shares the parent's guard, surface
 * cache and Type 3 caches, so the per-page bounds count nested cells too. Colour spaces travel as
 * text; Separation, DeviceN, Lab and Indexed spaces carry a handle that IntCastObject turns back
 * into the cached object, and those objects outlive ClearCachedResources.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <unordered_set>

#include "engine/core/crypt_guard.h"
#include "engine/core/dict_access.h"
#include "engine/platform/round_half_even.h"
#include "engine/render/brk_printer.h"
#include "engine/render/collection_font_access.h"
#include "engine/render/content_interpreter.h"

namespace kfv {

using enum TPDFFillMode;
using enum TPDFBlendMode;
using enum TPDFVelmorModel;
using enum TBRKPatternType;
using enum TBRKPixelFormat;

namespace {

// Inherited page attributes come from any ancestor, however deep the page
// tree (a page is found at any depth); a /Parent chain that loops ends at a
// node met before, and an absurd one here.
constexpr int kMaxParentHops = 65536;
// Colour-space handles are this base plus an index into FIntCasts; IntCastObject takes the index
// back from the low 27 bits.
constexpr int kHandleBase = 0x58000000;
// Tiling cells are kept as bitmaps while the page renders.
constexpr int64_t kMaxCellSide = 2048;

}  // namespace

// ---------------------------------------------------------------- placement

int64_t PixelsForPoints(double Points, double Dpi) {
  const double v = Points * Dpi / 72.0;
  // An extent that is not finite or is beyond about 9e15 pixels saturates, so the size checks in
  // Render and RenderPatternCell reject it.
  if (!std::isfinite(v) || v > 9.0e15) return INT64_MAX;
  if (v < -9.0e15) return INT64_MIN;
  int64_t n = RoundHalfEven(v);
  // Round to nearest, then add a pixel when that falls below the exact extent, so any fraction
  // counts. For example, 10.3 points at 72 dpi rounds to 10, and since 720 < 741.6 the result is
  // 11; 612 points at 96 dpi is exactly 816.
  if (double(n) * 72.0 < Points * Dpi) ++n;
  return n;
}

TPDFXForm PageTurnMatrix(const TPDFPageGeometry& G) {
  TPDFXForm m = TranslateXForm(-G.X1, -G.Y1);
  TPDFXForm turn;
  // The turn comes after the translation, so the box's lower-left corner is the point it turns
  // about; W and H are the extents after the turn, already swapped for 90 and 270.
  switch (G.Rotate) {
    case 90: turn = {0, -1, 1, 0, 0, G.H}; break;      // (x, y) -> (y, H - x)
    case 180: turn = {-1, 0, 0, -1, G.W, G.H}; break;  // (W - x, H - y)
    case 270: turn = {0, 1, -1, 0, G.W, 0}; break;     // (W - y, x)
    default: break;
  }
  MultiplyXForm(m, m, turn);
  return m;
}

TPDFXForm BitmapPageMatrix(const TPDFPageGeometry& G, double Dpi, int DeviceHeight) {
  TPDFXForm m = PageTurnMatrix(G);
  const double k = Dpi / 72.0;
  // The page's top edge is the bitmap's first row, as other readers place it:
  // the part of a pixel the rounded height adds stays at the bottom.
  const double Top = std::min(double(DeviceHeight), G.H * k);
  // For a page 10.3 points high at 72 dpi the bitmap has 11 rows and Top is 10.3, so the page's
  // top lands on row 0 and its bottom on row 10.3.
  MultiplyXForm(m, m, TPDFXForm{k, 0, 0, -k, 0, std::isfinite(Top) ? Top : double(DeviceHeight)});
  return m;
}

TPDFXForm PrinterPageMatrix(const TPDFPageGeometry& G, double Dpi, const TPrinterGeometry& P,
                            const TPDFPrintOptions& Options) {
  TPDFXForm m = PageTurnMatrix(G);
  double W = G.W, H = G.H;
  // f turns printer pixels into points, so the sheet (S), the printable area (P) and its margins
  // are all worked out in points; the bottom margin is the sheet height less the printable height
  // and its top offset.
  const double f = 72.0 / Dpi;
  const double Sw = P.PhysicalWidth * f, Sh = P.PhysicalHeight * f;
  const double Pw = P.PageWidth * f, Ph = P.PageHeight * f;
  const double Lm = P.PhysicalOffsetX * f;
  const double Bm = (P.PhysicalHeight - P.PageHeight - P.PhysicalOffsetY) * f;
  // A landscape page on a portrait printable area, or the reverse; a square page or a square area
  // is not counted as a mismatch.
  const bool mismatch = (W > H && P.PageWidth < P.PageHeight) || (W < H && P.PageWidth > P.PageHeight);
  double U = 1;
  if (Options.PageScaling == psFitToPaper || Options.PageScaling == psShrinkLargePages) {
    const bool turned = Options.AutoRotateCenter && mismatch;
    const double A = turned ? H : W, B = turned ? W : H;
    // With the turn, the page's height runs across. A 612 x 792 page on a 576 x 756 printable area
    // gets U = min(576/612, 756/792) ≈ 0.941, and shrinking caps U at 1, so a page that already
    // fits keeps its size.
    U = std::min(Pw / A, Ph / B);
    if (Options.PageScaling == psShrinkLargePages) U = std::min(U, 1.0);
  }
  W *= U;
  H *= U;
  if (U != 1) MultiplyXForm(m, m, ScaleXForm(U, U));
  if (Options.AutoRotateCenter && mismatch) {
    double OffX, OffY;
    // Unscaled, the page is centred on the whole sheet; scaled, it is centred within the printable
    // area. A U of exactly 1 that comes from fit or shrink takes the sheet branch.
    if (U == 1) {
      OffX = (Sw - H) / 2;
      OffY = (Sh - W) / 2;
    } else {
      OffX = Lm + (Pw - H) / 2;
      OffY = Bm + (Ph - W) / 2;
    }
    MultiplyXForm(m, m, TPDFXForm{0, 1, -1, 0, OffX + H, OffY});  // (x, y) -> (OffX + H - y, OffY + x)
  } else if (Options.AutoRotateCenter) {
    if (U == 1)
      MultiplyXForm(m, m, TranslateXForm((Sw - W) / 2, (Sh - H) / 2));
    else
      MultiplyXForm(m, m, TranslateXForm(Lm + (Pw - W) / 2, Bm + (Ph - H) / 2));
  } else if (Options.PageScaling != psNone) {
    MultiplyXForm(m, m, TranslateXForm(Lm + (Pw - W) / 2, Bm + (Ph - H) / 2));
  } else {
    // With no scaling and no centring, the page's top edge meets the sheet's top edge and its left
    // edge the sheet's left edge.
    MultiplyXForm(m, m, TranslateXForm(0, Sh - H));
  }
  const double k = Dpi / 72.0;
  // Points become printer pixels with y downward, shifted by the physical offsets so that (0, 0)
  // is the printable area's top-left corner.
  MultiplyXForm(m, m, TPDFXForm{k, 0, 0, -k, -double(P.PhysicalOffsetX), double(P.PhysicalHeight - P.PhysicalOffsetY)});
  return m;
}

// ---------------------------------------------------------------- shared streams

std::string DecodeSharedStream(TPDFStream* Stream, TPDFIndRef* Ref, const TPDFCryptStreamEvent& Decrypt,
                               const TPDFCryptStreamEvent& Encrypt) {
  if (!Stream) return {};
  // The guard brackets only the decoding with the crypt callbacks, so the stream is decrypted just
  // while GetDecodedStream runs.
  TPDFCryptGuard plain(Stream, Ref, Decrypt, Encrypt);
  return Stream->GetDecodedStream();
}

// ---------------------------------------------------------------- renderer

TPDFRenderer::TPDFRenderer(TPDFFontCollection* FontCollection) : FFontCol(FontCollection) {
  // Without a font collection, FontAccess stays null and text is not drawn unless a caller sets
  // its own.
  if (FFontCol) {
    FCollectionFonts = std::make_unique<TPDFCollectionFontAccess>(*FFontCol);
    FontAccess = FCollectionFonts.get();
  }
}

TPDFRenderer::~TPDFRenderer() = default;

void TPDFRenderer::InitXForm(TPDFXForm& Form, double eM11, double eM12, double eM21, double eM22, double eDx,
                             double eDy) {
  Form = TPDFXForm{eM11, eM12, eM21, eM22, eDx, eDy};
}

TPDFObject* TPDFRenderer::ResolveRef(TPDFObject* Obj) const { return PDFResolve(Obj, OnFindObject); }

TPDFObject* TPDFRenderer::FindInheritedKey(TPDFDictionary* Dict, std::string_view Key) const {
  std::unordered_set<const TPDFDictionary*> Seen;
  // Seen stops a looping /Parent chain at the first node met again, and kMaxParentHops bounds a
  // chain without a loop. A key found in a nearer node ends the search, whatever its value
  // resolves to.
  for (int hop = 0; Dict && hop < kMaxParentHops && Seen.insert(Dict).second; ++hop) {
    if (Dict->FindValueByKeyName(Key)) return PDFEntry(Dict, Key, OnFindObject);
    Dict = PDFCast<TPDFDictionary>(PDFEntry(Dict, "Parent", OnFindObject));
  }
  return nullptr;
}

bool TPDFRenderer::FindPageBox(std::string_view BoxName, double& X1, double& Y1, double& X2, double& Y2) const {
  // Four numbers (more items must be numbers too); anything else is no box.
  auto read = [&](std::string_view Name, double(&v)[4]) {
    auto* a = PDFCast<TPDFArray>(FindInheritedKey(PageDict, Name));
    if (!a || a->Count() < 4) return false;
    // Every item is checked, so an array with a non-number fifth item is no box; only the first
    // four items are kept.
    for (int i = 0; i < a->Count(); ++i) {
      auto n = PDFNumberOf(PDFItem(a, i, OnFindObject));
      if (!n || !std::isfinite(*n)) return false;
      if (i < 4) v[i] = *n;
    }
    // A box without area ([0 0 0 0]) bounds nothing: it counts as missing.
    return v[0] != v[2] && v[1] != v[3];
  };
  double v[4];
  // A missing or malformed box falls back as a missing one does.
  bool found = read(BoxName, v);
  // The fallback order is the box asked for, then CropBox, then MediaBox. A MediaBox request has
  // no fallback, and the caller's defaults stay in place.
  if (!found && BoxName != "MediaBox") {
    if (BoxName != "CropBox") found = read("CropBox", v);
    if (!found) found = read("MediaBox", v);
  }
  if (!found) return false;
  X1 = v[0], Y1 = v[1], X2 = v[2], Y2 = v[3];
  // Corners given in either order are sorted, so X1 <= X2 and Y1 <= Y2.
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  return true;
}

TPDFPageGeometry TPDFRenderer::PageGeometry() const {
  static const char* const kBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  TPDFPageGeometry g;
  double x1 = 0, y1 = 0, x2 = 612, y2 = 792;
  // CropType 1 to 5 picks MediaBox, CropBox, BleedBox, TrimBox or ArtBox, and any other value
  // takes CropBox; a page with no box at all is 612 x 792 points.
  const int type = (CropType >= 1 && CropType <= 5) ? CropType : 2;
  FindPageBox(kBoxes[type - 1], x1, y1, x2, y2);
  double mx1 = 0, my1 = 0, mx2 = 612, my2 = 792;
  FindPageBox("MediaBox", mx1, my1, mx2, my2);
  // The chosen box is cut to the MediaBox: a CropBox [0 0 700 900] inside a MediaBox [0 0 612 792]
  // gives [0 0 612 792].
  double cx1 = std::max(x1, mx1), cy1 = std::max(y1, my1), cx2 = std::min(x2, mx2), cy2 = std::min(y2, my2);
  // A box outside the MediaBox leaves nothing: the MediaBox stands in.
  if (cx2 < cx1 || cy2 < cy1) cx1 = mx1, cy1 = my1, cx2 = mx2, cy2 = my2;
  g.X1 = cx1, g.Y1 = cy1, g.X2 = cx2, g.Y2 = cy2;
  g.W = cx2 - cx1;
  g.H = cy2 - cy1;
  // A box of zero width or height is given one point, so the extents used for pixel counts and
  // scales are not zero.
  if (g.W == 0) g.W = 1;
  if (g.H == 0) g.H = 1;
  int rot = 0;
  if (auto n = PDFNumberOf(FindInheritedKey(PageDict, "Rotate"))) rot = PDFRoundToInt32(*n);
  // Rotate is cut toward zero to a multiple of 90 and folded into 0..270: 450 gives 90, -90 gives
  // 270, 100 gives 90 and 45 gives 0.
  int r = ((rot / 90) % 4) * 90;
  if (r < 0) r += 360;
  g.Rotate = r;
  if (r == 90 || r == 270) std::swap(g.W, g.H);
  return g;
}

void TPDFRenderer::Render() {
  TBRKCanvasLock lock(FBitmap.Canvas());
  // A page render starts from the default graphics state, not from FInitialState.
  FUseInitialState = false;
  // The bounds hold per page: a print job renders every page on one renderer.
  Guard->Operators = 0;
  Guard->PatternCells = 0;
  Guard->PatternCellPixels = 0;
  Guard->PatternCellsExhausted = false;
  Guard->SavedStateBytes = 0;
  // A zero DPI is taken as 1; a negative or non-finite one is refused before any device is
  // touched.
  if (DPI == 0) DPI = 1.0;
  if (!std::isfinite(DPI) || DPI < 0) throw ERenderError("Invalid resolution");
  const TPDFPageGeometry g = PageGeometry();
  CanvasMat = IdentityXForm();
  TBRKCanvas* canvas = nullptr;
  int devW = 0, devH = 0;
  if (Destination == rdPrinter) {
    if (!BRKPrinter || !BRKPrinter->Canvas()) throw ERenderError("No printer page to draw on");
    canvas = BRKPrinter->Canvas();
    // On a printer, the device bounds are the sheet's physical size in printer pixels.
    const TPrinterGeometry pg = BRKPrinter->Handle();
    devW = pg.PhysicalWidth;
    devH = pg.PhysicalHeight;
  } else {
    const int64_t w = PixelsForPoints(g.W, DPI), h = PixelsForPoints(g.H, DPI);
    // At 72 dpi a 612 x 792 page gives 612 x 792 pixels. A side over kMaxBitmapSide, or more than
    // kMaxBitmapPixels in all, refuses the page with an ERenderError before the bitmap is sized.
    if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels)
      throw ERenderError("Page too large to render at this resolution: " + std::to_string(w) + " x " +
                         std::to_string(h) + " pixels");
    // The page starts white.
    FBitmap.SetSizeWhite(int(w), int(h));
    canvas = &FBitmap.Canvas();
    devW = int(w);
    devH = int(h);
  }
  FMaxX = devW;
  FMaxY = devH;
  if (Destination == rdBitmap) {
    CanvasMat = BitmapPageMatrix(g, DPI, devH);
  } else {
    // Each printed page is filled white before its placement is built from the printer's geometry
    // and PrintOptions.
    BRKPrinter->FillWhite();
    CanvasMat = PrinterPageMatrix(g, DPI, BRKPrinter->Handle(), PrintOptions);
  }
  DrawOnDevice(canvas, g.H, PageDict, nullptr);
}

void TPDFRenderer::RenderSource(TPDFObject* Source, TPDFIndRef* ContainerIR, double PageLeft, double PageBottom,
                                double PageWidth, double PageHeight) {
  TBRKCanvasLock lock(FBitmap.Canvas());
  FUseInitialState = false;
  if (DPI == 0) DPI = 1.0;
  CanvasMat = IdentityXForm();
  TBRKCanvas* canvas = nullptr;
  // When the destination is not the bitmap, no canvas is set and nothing is drawn; only FMaxX and
  // FMaxY are set, both to 10.
  int devW = 10, devH = 10;
  if (Destination == rdBitmap) {
    const int64_t w = PixelsForPoints(PageWidth, DPI), h = PixelsForPoints(PageHeight, DPI);
    if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels)
      throw ERenderError("Content source too large to render");
    // Here the bitmap is filled only when FSourceBackground is set.
    FBitmap.SetSize(int(w), int(h));
    if (FSourceBackground) {
      FBitmap.Canvas().BrushColor = *FSourceBackground;
      FBitmap.Canvas().FillRect(0, 0, int(w), int(h));
    }
    canvas = &FBitmap.Canvas();
    devW = int(w);
    devH = int(h);
  }
  FMaxX = devW;
  FMaxY = devH;
  CanvasMat = TranslateXForm(-PageLeft, -PageBottom);
  // The rectangle fills the bitmap with y flipped. A PageWidth of 100 points drawn at 139 pixels
  // scales by 1.39, and PageBottom lands on row devH.
  MultiplyXForm(CanvasMat, CanvasMat, TPDFXForm{devW / PageWidth, 0, 0, -devH / PageHeight, 0, double(devH)});
  if (canvas) DrawOnDevice(canvas, PageHeight, Source, ContainerIR);
}

void TPDFRenderer::RenderSourceOn(TBRKCanvas& Canvas, TPDFObject* Source, TPDFIndRef* ContainerIR, double PageLeft,
                                  double PageBottom, double PageWidth, double PageHeight) {
  TBRKCanvasLock lock(Canvas);
  FUseInitialState = false;
  if (DPI == 0) DPI = 1.0;
  // The canvas's own size sets the scale; DPI is defaulted but not checked, since nothing in this
  // method is sized from it.
  const int devW = Canvas.Width(), devH = Canvas.Height();
  FMaxX = devW;
  FMaxY = devH;
  CanvasMat = TranslateXForm(-PageLeft, -PageBottom);
  MultiplyXForm(CanvasMat, CanvasMat, TPDFXForm{devW / PageWidth, 0, 0, -devH / PageHeight, 0, double(devH)});
  DrawOnDevice(&Canvas, PageHeight, Source, ContainerIR);
}

void TPDFRenderer::DrawOnDevice(TBRKCanvas* Canvas, double PageHeight, TPDFObject* Source, TPDFIndRef* ContainerIR) {
  // A test device takes the content as it is, with no page height or drawing model set on it.
  if (DeviceOverride) {
    StartMatrix = CanvasMat;
    RenderContent(*DeviceOverride, Source, nullptr, ContainerIR);
    return;
  }
  TPDFVelmor device;
  device.SetPageHeight(PageHeight);
  if (GDIPlusSettings.UseGDIPlus)
    device.UseGDIPlusModel(*Canvas, GDIPlusSettings);
  else
    device.UseGDIModel(*Canvas);
  // StartMatrix, the matrix the interpreter begins from, is the page placement.
  StartMatrix = CanvasMat;
  RenderContent(device, Source, nullptr, ContainerIR);
}

void TPDFRenderer::RenderPatternCell(TPDFObject* Source, TPDFIndRef* ContainerIR,
                                     std::shared_ptr<const TBRKSurface>& Cell, double Left, double Bottom, double Width,
                                     double Height, double UnitScale, std::array<double, 2>& Scale,
                                     std::array<int, 4>* Part) {
  // Cell stays null until a cell is made, so a throw leaves it null.
  Cell.reset();
  // The child shares the guard, surface cache, fonts, optional content and Type 3 caches, but
  // keeps its own colour-space, pattern and image caches.
  TPDFRenderer child(FFontCol);
  child.GDIPlusSettings = GDIPlusSettings;
  child.PageDict = PageDict;
  child.OnFindObject = OnFindObject;
  child.OnDecrypt = OnDecrypt;
  child.OnEncrypt = OnEncrypt;
  child.Destination = rdBitmap;
  child.Guard = Guard;
  child.FStructure = FStructure;
  // The cell is drawn as the page is: with its fonts and optional content.
  child.FontAccess = FontAccess;
  child.OCGStateList = OCGStateList;
  child.FormResources = FormResources;
  child.AppearanceDepth = AppearanceDepth;
  child.SurfaceCache = SurfaceCache;
  // Glyph plans found inside cells land in this renderer's Type 3 caches (the caller's or its
  // own), so they outlive the child.
  child.Type3Caches = &Type3();
  double dpi = DPI == 0 ? 1.0 : DPI;
  // The cell is drawn at the resolution it is shown at: a huge cell that the
  // pattern matrix shrinks to a few points needs only those points' pixels.
  if (!(UnitScale > 0) || !std::isfinite(UnitScale)) UnitScale = 1;
  double d = dpi * UnitScale;
  if (!std::isfinite(d) || d > 1e12) d = 1e12;
  // A cell under 10 pixels each way is drawn ten times finer: a 5 x 5 point cell at 72 dpi with
  // UnitScale 1 gets d = 720 and 50 x 50 pixels.
  if (d * Width / 72 < 10 && d * Height / 72 < 10) d *= 10;
  // A cell that would exceed the bitmap bounds is rendered at a lower resolution.
  auto fits = [&](double r) {
    const int64_t w = PixelsForPoints(Width, r), h = PixelsForPoints(Height, r);
    return w >= 1 && h >= 1 && w <= kMaxCellSide && h <= kMaxCellSide;
  };
  // The resolution is halved until both sides fit kMaxCellSide. A 10000-point cell at 72 dpi goes
  // to 36, 18 and then 9 dpi, ending at 1250 pixels. There are at most 64 halvings, and none once
  // d is at or below 0.001.
  for (int i = 0; i < 64 && !fits(d) && d > 1e-3; ++i) d /= 2;
  if (!fits(d)) throw ERenderError("Pattern cell cannot be rendered");
  // A cell this document drew before at this resolution is not drawn again.
  TBRKSurfaceCache::TKey key;
  if (SurfaceCache && ContainerIR) {
    // The key mixes the exact bit patterns of the cell resolution, the device dpi and the cell's
    // rectangle, so any change in them draws the cell anew.
    key.Object = uint64_t(TPDFImageCollection::HashOf(ContainerIR));
    uint64_t v = 0x9E3779B97F4A7C15ull;
    for (double x : {d, dpi, Left, Bottom, Width, Height}) v = (v ^ std::bit_cast<uint64_t>(x)) * 0x100000001B3ull;
    if (Part) v = (v ^ 0x5041525400000000ull) * 0x100000001B3ull;  // kept as a part: not a whole cell
    key.Variant = v | 1;  // never 0, which is an image's
    // A hit returns the stored scale and part position and takes nothing from the cell budget
    // below.
    if (const TBRKCachedPicture* hit = SurfaceCache->Find(key)) {
      Cell = hit->Surface;
      Scale = hit->Scale;
      if (Part) *Part = {hit->Width, hit->Height, hit->Left, hit->Top};
      return;
    }
  }
  TPDFRenderGuard& guard = *Guard;
  const int64_t pixels = PixelsForPoints(Width, d) * PixelsForPoints(Height, d);
  // Cells and pixels are counted across the page, child renderers included, since they share
  // Guard; PatternCellsExhausted records that the budget ran out.
  if (guard.PatternCells >= kMaxPatternCells || guard.PatternCellPixels + pixels > kMaxPatternCellPixels) {
    guard.PatternCellsExhausted = true;
    throw ERenderError("Too many pattern cells to render");
  }
  ++guard.PatternCells;
  guard.PatternCellPixels += pixels;
  child.DPI = d;
  const int cellW = int(PixelsForPoints(Width, d)), cellH = int(PixelsForPoints(Height, d));
  std::shared_ptr<const TBRKSurface> cell;
  int partX = 0, partY = 0;
  if (Part) {
    // A cell painted once is drawn on a canvas the render keeps for the next
    // cell (fresh pixels for each would cost their memory's first touch), and
    // only the part that paints is kept.
    struct TLent {
      std::vector<std::unique_ptr<TBRKScratchCanvas>>& Pool;
      std::unique_ptr<TBRKScratchCanvas> Canvas;
      // On any exit, a throw included, the borrowed canvas goes back to the pool for the next
      // cell.
      ~TLent() {
        if (!Canvas) return;
        try {
          Pool.push_back(std::move(Canvas));
        } catch (const std::bad_alloc&) {
          // Without memory to keep it, the canvas just goes.
        }
      }
    } lent{guard.CellCanvases, nullptr};
    if (!guard.CellCanvases.empty()) {
      lent.Canvas = std::move(guard.CellCanvases.back());
      guard.CellCanvases.pop_back();
    } else {
      lent.Canvas = std::make_unique<TBRKScratchCanvas>();
    }
    if (!lent.Canvas->Start(cellW, cellH)) throw ERenderError("Pattern cell cannot be rendered");
    child.RenderSourceOn(*lent.Canvas, Source, ContainerIR, Left, Bottom, Width, Height);
    if (guard.Stop && guard.Stop->load(std::memory_order_relaxed)) throw ERenderError("The render was stopped");
    int w = 0, h = 0;
    bool visible = false;
    // Only the painted bounding box is copied; a cell with no visible paint leaves Cell null with
    // partX and partY at 0.
    if (lent.Canvas->PaintedBox(partX, partY, w, h, visible) && visible) {
      auto kept = std::make_shared<TBRKSurface>(lent.Canvas->Copy(partX, partY, w, h));
      if (kept->Empty()) throw ERenderError("Pattern cell cannot be rendered");
      cell = std::move(kept);
    }
  } else {
    // Drawn once onto a transparent surface: what the cell leaves unpainted
    // stays transparent, and the surface is the tile as the brush uses it.
    auto canvas = std::make_unique<TBRKSurfaceCanvas>(cellW, cellH);
    if (canvas->Surface().Empty()) throw ERenderError("Pattern cell cannot be rendered");
    child.RenderSourceOn(*canvas, Source, ContainerIR, Left, Bottom, Width, Height);
    // A stop ends the cell's content where it was: what it drew is no cell,
    // and the document must not keep it for later renders.
    if (guard.Stop && guard.Stop->load(std::memory_order_relaxed)) throw ERenderError("The render was stopped");
    auto whole = std::make_shared<TBRKSurface>(canvas->Surface());
    canvas.reset();
    bool any = false;
    // Any pixel with non-zero alpha, the fourth byte of each 4-byte pixel, counts as paint.
    for (int y = 0; y < whole->Height() && !any; ++y) {
      const uint8_t* p = whole->Row(y);
      for (int x = 0; x < whole->Width(); ++x)
        if (p[4 * size_t(x) + 3]) {
          any = true;
          break;
        }
    }
    // A cell that paints nothing gives no picture (the brush then paints nothing).
    if (any) cell = std::move(whole);
  }
  // The tile's pixels span exactly the cell, whatever the rounding of its size.
  Scale = {Width / cellW * dpi / 72, Height / cellH * dpi / 72};
  if (Part) *Part = {cellW, cellH, partX, partY};
  Cell = std::move(cell);
  // Only a cell that paints is kept; one that paints nothing is drawn, and counted, again on the
  // next request.
  if (SurfaceCache && ContainerIR && Cell) {
    TBRKCachedPicture kept;
    kept.Surface = Cell;
    kept.Width = cellW;
    kept.Height = cellH;
    kept.Left = partX;
    kept.Top = partY;
    kept.Scale = Scale;
    SurfaceCache->Add(key, std::move(kept));
  }
}

void TPDFRenderer::ClearCachedResources() {
  // Objects handed out stay alive until the renderer goes (colour-space
  // handles and patterns in saved states may still name them).
  FPatternIndex.clear();
  // The old cache is retired rather than destroyed, so handles already in colour-space texts still
  // name live objects, while a fresh cache takes new lookups.
  FRetiredSpotColors.push_back(std::move(FSpotColors));
  FSpotColors = std::make_unique<TPDFColorSpaceCache>(&FColorManager);
  for (auto& [k, v] : FLabColors) FRetiredLab.push_back(std::move(v));
  FLabColors.clear();
}

int TPDFRenderer::IntCastHandle(THandleKind Kind, void* Obj) {
  // Found by identity; the index spares a search of every space per cs.
  auto [it, added] = FIntCastIndex.try_emplace(Obj, int(FIntCasts.size()));
  // An object gets its handle the first time it is named and keeps it; handles count up from
  // kHandleBase.
  if (added) FIntCasts.emplace_back(Kind, Obj);
  return kHandleBase + it->second;
}

void* TPDFRenderer::IntCastObject(THandleKind Kind, int Handle) const {
  // A number without the base bits, past the table or of another kind names nothing.
  if ((Handle & kHandleBase) != kHandleBase) return nullptr;
  const size_t index = size_t(Handle & 0x7FFFFFF);
  if (index >= FIntCasts.size() || FIntCasts[index].first != Kind) return nullptr;
  return FIntCasts[index].second;
}

TPDFLabColorSpace* TPDFRenderer::LabColorSpace(TPDFArray* Source) {
  // There is one Lab space per source array, loaded on first request and kept until
  // ClearCachedResources retires it.
  auto& slot = FLabColors[Source];
  if (!slot) {
    slot = std::make_unique<TPDFLabColorSpace>();
    slot->FOnFindObject = OnFindObject;
    slot->LoadFromArray(Source);
  }
  return slot.get();
}

TBRKPattern* TPDFRenderer::CachedPattern(TPDFDictionary* Dict, const std::array<double, 4>& ToPage) const {
  // The same pattern dictionary under another linear part ToPage is a separate entry, since its
  // cell is drawn at the scale it is shown at.
  auto it = FPatternIndex.find({Dict, ToPage});
  return it == FPatternIndex.end() ? nullptr : it->second;
}

TBRKPattern* TPDFRenderer::AddPattern(std::unique_ptr<TBRKPattern> Pattern, const std::array<double, 4>& ToPage) {
  TBRKPattern* p = Pattern.get();
  FPatterns.push_back(std::move(Pattern));
  // Every pattern is owned here for the renderer's life, but only one with a source dictionary can
  // be found again.
  if (p->FSource) FPatternIndex[{p->FSource, ToPage}] = p;
  return p;
}

std::string TPDFRenderer::DecodeLookup(TPDFObject* Obj) {
  // A string lookup table is used as it is; any other non-stream object gives an empty table.
  if (auto* s = PDFCast<TPDFString>(Obj)) return s->AsString();
  return {};
}

std::string TPDFRenderer::ResolveColorSpaceObject(TPDFObject* Space, const std::string& ResName, int Depth) {
  // Nesting deeper than four levels gives DeviceRGB.
  if (Depth > 4) return "DeviceRGB";
  Space = ResolveRef(Space);
  if (auto name = PDFNameOf(Space)) {
    // For a plain name, the device families and Pattern stand as they are, CalGray becomes
    // DeviceGray and any other name becomes DeviceRGB.
    if (*name == "DeviceRGB" || *name == "DeviceGray" || *name == "DeviceCMYK" || *name == "Pattern") return *name;
    if (*name == "CalGray") return "DeviceGray";
    return "DeviceRGB";
  }
  auto* a = PDFCast<TPDFArray>(Space);
  if (!a) return "DeviceRGB";
  const std::string family = PDFItemName(a, 0, {}, OnFindObject);
  // An ICC space goes by its /Alternate when that is a device space, else by /N: 1 means gray, 4
  // means CMYK and anything else RGB.
  if (family == "ICCBased") {
    TPDFStream* icc = PDFItemStream(a, 1, OnFindObject);
    TPDFDictionary* d = icc ? icc->Dictionary() : nullptr;
    const std::string alt = PDFEntryName(d, "Alternate", {}, OnFindObject);
    if (alt == "DeviceGray" || alt == "DeviceRGB" || alt == "DeviceCMYK") return alt;
    switch (PDFEntryInteger(d, "N", 0, OnFindObject)) {
      case 1: return "DeviceGray";
      case 4: return "DeviceCMYK";
      default: return "DeviceRGB";
    }
  }
  if (family == "Separation") {
    auto* s = FSpotColors->Separation(a, ResName, OnFindObject, OnDecrypt, OnEncrypt);
    // Spot, Lab and indexed spaces are named by their family followed by the handle number, which
    // IntCastObject maps back to the cached object.
    return "Separation" + std::to_string(IntCastHandle(THandleKind::Separation, s));
  }
  if (family == "DeviceN") {
    auto* s = FSpotColors->DeviceN(a, ResName, OnFindObject, OnDecrypt, OnEncrypt);
    return "DeviceN" + std::to_string(IntCastHandle(THandleKind::DeviceN, s));
  }
  if (family == "Lab") return "Lab" + std::to_string(IntCastHandle(THandleKind::Lab, LabColorSpace(a)));
  if (family == "CalGray" || family == "DeviceGray" || family == "G") return "DeviceGray";
  if (family == "CalRGB" || family == "DeviceRGB" || family == "RGB") return "DeviceRGB";
  if (family == "DeviceCMYK" || family == "CMYK") return "DeviceCMYK";
  if (family == "Pattern") return "Pattern";
  if (family == "Indexed" || family == "I") {
    // Indexed is resolved only at the top level. An indexed base of an indexed space (Depth 1)
    // falls through to DeviceRGB, as does an array that IndexedSpace rejects.
    if (Depth == 0)
      if (TIndexedSpace* s = IndexedSpace(a)) return "Indexed" + std::to_string(IntCastHandle(THandleKind::Indexed, s));
  }
  return "DeviceRGB";
}

TPDFRenderer::TIndexedSpace* TPDFRenderer::IndexedSpace(TPDFArray* Source) {
  // A rejected array is cached too, as null, so it is not read again.
  auto it = FIndexedSpaces.find(Source);
  if (it != FIndexedSpaces.end()) return it->second.get();
  std::unique_ptr<TIndexedSpace> s;
  if (Source && Source->Count() >= 4) {
    auto sp = std::make_unique<TIndexedSpace>();
    // The base is read at Depth 1, so it cannot itself be indexed.
    sp->Base = ResolveColorSpaceObject(Source->GetItem(1), "", 1);
    if (sp->Base == "DeviceGray")
      sp->Components = 1;
    else if (sp->Base == "DeviceCMYK")
      sp->Components = 4;
    else if (sp->Base.rfind("Separation", 0) == 0)
      sp->Components = 1;
    else if (sp->Base.rfind("Lab", 0) == 0 || sp->Base == "DeviceRGB")
      sp->Components = 3;
    else if (sp->Base.rfind("DeviceN", 0) == 0) {
      auto* dn =
          static_cast<TPDFDeviceNColorSpace*>(IntCastObject(THandleKind::DeviceN, int(std::stoll(sp->Base.substr(7)))));
      sp->Components = dn ? dn->FComponentCount : 0;
    }
    // hival is clamped to 0..255, so the table has at most 256 entries.
    sp->HiVal = std::clamp(PDFItemInteger(Source, 2, 0, OnFindObject), 0, 255);
    TPDFObject* lookupRef = Source->GetItem(3);
    TPDFObject* lookup = ResolveRef(lookupRef);
    if (auto* st = PDFCast<TPDFStream>(lookup))
      sp->Lookup = DecodeSharedStream(st, PDFCast<TPDFIndRef>(lookupRef), OnDecrypt, OnEncrypt);
    else
      sp->Lookup = DecodeLookup(lookup);
    // A base with no known component count (Pattern, for one) or more than 32 components makes the
    // space unusable.
    if (sp->Components > 0 && sp->Components <= 32) s = std::move(sp);
  }
  TIndexedSpace* raw = s.get();
  FIndexedSpaces[Source] = std::move(s);
  return raw;
}

TPDFIndRef* TPDFRenderer::RefTo(int ObjNum) {
  // With a find-object handler any reference will do; without one the
  // reference resolves through the structure that made it.
  TPDFStructure* s = (OnFindObject || !FStructure) ? &FScratch : FStructure;
  // One reference is made per structure and object number on first request, then reused.
  TPDFIndRef*& r = FRefs[{s, ObjNum}];
  if (!r) r = s->NewIndirectRef(ObjNum, 0);
  return r;
}

void TPDFRenderer::RenderContent(TPDFVelmor& Device, TPDFObject* Source, const std::string* ContentText,
                                 TPDFIndRef* ContainerIR) {
  // The interpreter may switch FStructure while it runs; it is put back once Run returns.
  TPDFStructure* const structure = FStructure;
  TPDFContentInterpreter interpreter(*this, Device, Source, ContentText, ContainerIR);
  interpreter.Run();
  FStructure = structure;
}

}  // namespace kfv
