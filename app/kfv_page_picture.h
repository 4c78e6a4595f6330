#pragma once
// The rendered page's PNG as a picture for the preview. The engine writes the
// page PNG of the viewer uncompressed (stored blocks, rows unfiltered): its
// rows are copied straight into the picture, nothing inflated. Any other PNG
// is decoded as usual.

#include <QByteArray>
#include <QImage>

#include <optional>

// The picture of an 8-bit RGB PNG made only of stored blocks and unfiltered
// rows, or nothing when the stream is anything else (or damaged).
std::optional<QImage> KfvReadStoredPagePNG(const QByteArray &stream);
// The picture of any PNG: the stored form first, then Qt's reader.
std::optional<QImage> KfvDecodePagePNG(const QByteArray &stream);
