/*
 * Runs the content-stream and facade-render fuzz entry points through ReplayTarget, one test for
 * each target name.
 */
#include <gtest/gtest.h>

#include "fuzz/fuzz_render.h"
#include "tests/fuzz_replay.h"

using kfv::fuzz_replay::ReplayTarget;

TEST(RenderFuzzRegression, ContentStream) { ReplayTarget("fuzz_content_stream", kfv::fuzz::ContentStreamOneInput); }
TEST(RenderFuzzRegression, FacadeRender) { ReplayTarget("fuzz_facade_render", kfv::fuzz::FacadeRenderOneInput); }
