// Direct-access reader: opens a PDF file for viewing without loading it,
// reads the cross-reference data once and parses single objects on demand.
// Every object handed out stays valid until the file is closed.
#pragma once

#include "engine/core/smart_pdf_crypt.h"
#include "engine/core/smart_pdf_document.h"
#include "engine/core/smart_pdf_info.h"
#include "engine/core/smart_pdf_link.h"
#include "engine/core/smart_pdf_reader.h"
