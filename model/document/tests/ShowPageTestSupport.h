/*
 * Gives page display tests their setting: bilevel TIFF pages written row by row, and a loaded
 * three-page document with a fake view and a fixed canvas size. SetUp makes the folders first,
 * then the document whose path lies in them, then attaches the view. The image folder is static in
 * CTW2Doc1 and would carry over into the next test, so TearDown clears it.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/document/DocEngine.h"
#include "model/document/Zoom.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "platform/kits/TiffWriter.h"
#include "platform/testing/TestEnvironment.h"

namespace showpage {

namespace fs = std::filesystem;

// A Group 4 page of w x h pixels with a black block from (bx, by) of bw x bh pixels.
inline bool WriteG4Page(const fs::path& path, int w, int h, int dpi, int bx = 0, int by = 0, int bw = 0,
                        int bh = 0) {
    fs::create_directories(path.parent_path());
    CKitTiffWriter writer;
    if (writer.Open(path.string(), CKitTiffWriter::Bilevel, w, h, dpi, dpi) != 1) return false;
    // Eight pixels share a byte and a started byte counts in full: 900 pixels need 113 bytes.
    std::vector<uint8_t> row(static_cast<size_t>((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // The leftmost pixel is the highest bit, so x 10 sets 0x20 in byte 1. The block is clipped
        // at the right and bottom edges only, so bx must be 0 or more.
        if (y >= by && y < by + bh)
            for (int x = bx; x < bx + bw && x < w; ++x)
                row[static_cast<size_t>(x / 8)] |= uint8_t(0x80 >> (x % 8));
        if (writer.WriteRow(row.data()) != 1) return false;
    }
    return writer.Commit() == 1;
}

// A document saved at <root>/jobs/set.zemFR with a view of 900 x 700 pixels.
class ShowPageFixture : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        root = zem::testing::TestEnvironment::Root() / "tree";
        jobs = root / "jobs";
        fs::create_directories(jobs);
        doc = MakeDocument(3);
        doc->GetDocumentModel()->SetPath((jobs / "set.zemFR").string());
        doc->ClearEngineState();  // the image storage, as opening a document makes it
        doc->SetLoaded(true);
        view.mode = 1;
        doc->SetView(&view);
        Zoom()->SetCanvasSize(CRect(0, 0, 900, 700));
    }
    void TearDown() override {
        CTW2Doc1::SetImageFolder("");
        // The document was given a pointer to view, so it goes while view still exists.
        doc.reset();
        DocumentTest::TearDown();
    }
    CZoom* Zoom() const { return doc->GetEngine()->GetZoom(); }
    CPageNode* PageWithImage(int n, const std::string& stored) {
        CPageNode* page = Page(*doc, n);
        page->SetImageFile(stored, false);
        return page;
    }
    static int* ViewOf(CPageNode* page) { return AppData(page)->ViewInfo(); }
    static int* ScaleOf(CPageNode* page) { return AppData(page)->Scale(); }

    fs::path root;
    fs::path jobs;
    FakeView view;
    std::unique_ptr<CTW2Doc1> doc;
};

}  // namespace showpage
