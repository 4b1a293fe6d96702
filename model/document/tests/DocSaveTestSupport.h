/*
 * Shared scaffolding for tests that open, save and close documents. A fixture installs a recording
 * host before each test, sets up an empty-handed working folder, and keeps a copy of the
 * document's file services so that a test may replace them freely. Answers the host gives come
 * from plain fields the test sets beforehand, and what the document asks of it piles up in other
 * fields to be checked afterwards. Helpers build titled multi-page documents, save them to disk
 * and write small TIFF images as input.
 */
#pragma once

#include <tiffio.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "DocumentTestSupport.h"
#include "model/document/DocFileServices.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;

// The host with the seams that opening, saving and closing ask of the application.
class FileHost : public RecordingHost {
public:
    bool AreMessagesSuppressed() const override { return suppressed; }
    bool IsPageIdCheckOn() const override { return checkPageIds; }
    bool GetSaveAsRestriction(CString& message) const override {
        message = restrictionMessage;
        return restricted;
    }
    // Handing the directory over also empties the field, so one setting serves a single save and
    // the next call gets an empty string.
    CString TakePendingSaveDirectory() override { return std::exchange(pendingSaveDirectory, CString()); }
    CString GetProjectsRoot() const override { return projectsRoot; }
    void OpenOrderingPage(const CString& url) override { orderingPages.push_back(url.str()); }
    void ArmSaveReminder() override { ++reminders; }
    // Nothing is opened: the request is logged, with " (closing)" added when the current document
    // should close, and success is reported.
    bool JumpToDocument(CTW2Doc1*, const CString& path, bool closeCurrent, bool) override {
        jumps.push_back(path.str() + (closeCurrent ? " (closing)" : ""));
        return true;
    }

    bool suppressed = false;
    bool checkPageIds = false;
    bool restricted = false;
    CString restrictionMessage;
    CString pendingSaveDirectory;
    CString projectsRoot;
    std::vector<std::string> orderingPages;
    int reminders = 0;
    std::vector<std::string> jumps;
};

class DocFileTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // This must be a copy taken before the test body runs, because DocFileServices() hands out
        // the shared object itself, which TearDown assigns back to.
        m_services = DocFileServices();
        SetDocumentHost(&files);
        dir = zem::testing::TestEnvironment::Root() / "docs";
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The document's own services come back for the next test, whatever this one put in.
        DocFileServices() = m_services;
        DocumentTest::TearDown();
    }

    // A document of `pages` pages titled "Sheet 1".. with image files "sheets/s1.tif"...
    std::unique_ptr<CTW2Doc1> MakeSheets(int pages) {
        auto doc = MakeDocument(pages);
        // Page numbers start at 1, so three pages give "Sheet 1" to "Sheet 3".
        for (int i = 1; i <= pages; ++i) {
            Page(*doc, i)->SetTitle("Sheet " + std::to_string(i));
            Page(*doc, i)->SetImageFile("sheets/s" + std::to_string(i) + ".tif", false);
        }
        doc->MarkModified(true);
        return doc;
    }
    // Saves a document of `pages` pages as a tagged document at path and returns the file's bytes.
    std::string WriteDocument(const fs::path& path, int pages, int code = 2011) {
        auto doc = MakeSheets(pages);
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value; after a failed save the read still runs.
        EXPECT_TRUE(doc->SaveToFile(path.c_str(), 2, code, FALSE, FALSE, TRUE, FALSE));
        return zem::testing::ReadFile(path);
    }
    static std::vector<std::string> Titles(CTW2Doc1& doc) {
        std::vector<std::string> titles;
        for (int i = 1; i <= doc.GetDocumentModel()->GetPageCount(); ++i)
            titles.push_back(Page(doc, i)->GetTitle());
        return titles;
    }
    bool Asked(const std::string& prefix) const {
        // rfind with position 0 can match only at the start, so this is a prefix test; an empty
        // prefix matches as soon as one message exists.
        for (const auto& m : answerer.messages)
            if (m.text.str().rfind(prefix, 0) == 0) return true;
        return false;
    }

    FileHost files;
    fs::path dir;

private:
    CDocFileServices m_services;
};

// A Group 4 TIFF of `pages` pages, 64 x 32 pixels each, written with libtiff.
inline void WriteG4Tiff(const fs::path& path, int pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // 64 pixels at one bit each fill 8 bytes.
    std::vector<unsigned char> row(8);
    for (int p = 0; p < pages; ++p) {
        // Tags belong to one directory, so they are set again for every page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
        }
        for (int y = 0; y < 32; ++y) {
            // Rows alternate between the two patterns and each page starts with the other one: row
            // 0 is 0x0F on page 0 and 0xF0 on page 1, so neighbouring pages differ.
            for (int x = 0; x < 8; ++x) row[x] = static_cast<unsigned char>((y + p) % 2 ? 0xF0 : 0x0F);
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}
