// An embedded JBIG2 stream to its page rows.
#include "engine/images/jbig2_decoder.h"

#include <cstring>
#include <new>

#include "engine/images/jbig2_stream_decoder.h"

namespace kfv {

bool TBRKJBIG2Decoder::LoadFromByteArray(std::string_view ImageData, std::string_view GlobalData) {
  FPixels.clear();
  FWidth = FHeight = 0;
  FLastError.clear();
  FOverBudget = false;
  if (ImageData.empty()) {
    FLastError = "empty JBIG2 data";
    return false;
  }
  try {
    TJBIG2StreamDecoder decoder(Budget);
    decoder.setGlobalData(GlobalData);
    // A damaged segment ends the reading; the regions already on the page
    // stay, with the diagnostic kept. Budget errors fail the image.
    try {
      decoder.decodeJBIG2(ImageData);
    } catch (const EJBIG2BudgetError& e) {
      // Once the page is made, a picture that cannot be drawn within the
      // budgets; before it, damaged data (unless a bitmap was too large).
      FOverBudget = e.isTooLarge() || decoder.getFirstPage() != nullptr;
      throw;
    } catch (const EJBIG2Error& e) {
      FLastError = e.what();
    }
    if (decoder.getNoOfPages() <= 0) {
      if (FLastError.empty()) FLastError = "JBIG2 stream without pages";
      return false;
    }
    TJBIG2Bitmap* page = decoder.getPageAsJBIG2Bitmap(1);
    if (!page) {
      if (FLastError.empty()) FLastError = "JBIG2 stream without page information";
      return false;
    }
    if (page->getWidth() <= 0 || page->getHeight() <= 0) {
      if (FLastError.empty()) FLastError = "JBIG2 page without pixels";
      return false;
    }
    FWidth = page->getWidth();
    FHeight = page->getHeight();
    // The page's rows are taken, not copied: the stream's bitmaps end here.
    FPixels = page->takePixels();
    return true;
  } catch (const EJBIG2Error& e) {
    // Over the budgets or not is decided around the decoding above; the page
    // lookup after it can only run out of work, which leaves that as it is.
    FLastError = e.what();
  } catch (const std::bad_alloc&) {
    FLastError = "out of memory decoding JBIG2";
    FOverBudget = true;
  }
  FPixels.clear();
  FWidth = FHeight = 0;
  return false;
}

bool TBRKJBIG2Decoder::GetScanline(int32_t Row, std::vector<uint8_t>& Data) const {
  Data.assign(size_t(FWidth), 0);
  if (Row < 0 || Row >= FHeight) return false;
  const uint8_t* src = Scanline(Row);
  for (int32_t x = 0; x < FWidth; ++x) Data[size_t(x)] = uint8_t((src[x >> 3] >> (7 - (x & 7))) & 1);
  return true;
}

std::string TBRKJBIG2Decoder::TakeRows() {
  FWidth = FHeight = 0;
  return std::move(FPixels);
}

}  // namespace kfv
