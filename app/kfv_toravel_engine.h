#pragma once
// The engine's facade behind the application's seam: each object owns one
// TToravelPDFLibrary and passes text as UTF-16.

#include "app/kfv_pdf_engine.h"

#include <memory>

// Makes the engine's facade the one every operation of the application creates.
void KfvUseToravelEngine();
// One facade object, as the factory creates it.
std::unique_ptr<IKfvPdfEngine> KfvCreateToravelEngine();
