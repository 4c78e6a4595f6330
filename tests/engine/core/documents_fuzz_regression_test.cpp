// Replays the saved inputs of the document fuzz targets through their entries.
#include <gtest/gtest.h>

#include "fuzz/fuzz_documents.h"
#include "tests/fuzz_replay.h"

using kfv::fuzz_replay::ReplayTarget;

TEST(DocumentsFuzzRegression, XRefReader) { ReplayTarget("fuzz_xref_reader", kfv::fuzz::XRefReaderOneInput); }
TEST(DocumentsFuzzRegression, RawAnalyser) { ReplayTarget("fuzz_raw_analyser", kfv::fuzz::RawAnalyserOneInput); }
TEST(DocumentsFuzzRegression, DocumentOpen) { ReplayTarget("fuzz_document_open", kfv::fuzz::DocumentOpenOneInput); }
