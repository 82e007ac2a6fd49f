#pragma once

#include "PdfEngine.h"

#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/goo/gfile.h>

#include <memory>

// What an open document holds, for the parts of the engine adapter that work on it.
struct PdfDocument::Impl {
    std::unique_ptr<GooFile> file; // the document's file; the document reads it until it goes
    std::unique_ptr<PDFDoc> doc;
    bool ok = false;
    OpenFailure failure = OpenFailure::Damaged; // why it is not ok

    Page* page(int number) const {
        if (!ok || number < 1 || number > doc->getNumPages()) return nullptr;
        return doc->getPage(number);
    }
};

// The open document of a PdfDocument, for the parts of the adapter in other files.
struct PdfDocumentAccess {
    static PdfDocument::Impl& impl(PdfDocument& document) { return *document.impl_; }
};
