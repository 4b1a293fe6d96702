// Operations that read the page images: copying annotations between pages of different image sizes,
// the image extents, the printer extents, the unauthenticated image files and signature object files.
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "DocumentTestSupport.h"
#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "foundation/security/DigestRecord.h"
#include "imaging/storage/ImageRecord.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::TestEnvironment;

IMAGE_POINTER LoadedRecord(int width, int height, int dpi) {
    IMAGE_POINTER record;
    std::memset(&record, 0, sizeof record);
    record.width = width;
    record.line_count = height;
    record.dpi = dpi;
    return record;
}

CEntity* AddLine(CLayer* layer, const CVector3& a, const CVector3& b) {
    CEntity* line = layer->NewEntity(kLine);
    auto* points = static_cast<CPointListBlock*>(line->NewBlock(kPointListBlock));
    points->AddPoint(a);
    points->AddPoint(b);
    return line;
}

CVector3 PointOf(const CEntity* entity, int i) {
    return static_cast<const CPointListBlock*>(entity->GetBlock(kPointListBlock))->GetPoint(i);
}

}  // namespace

// The copy is scaled about the origin by the smaller ratio of the physical image sizes, flattened in z,
// moved by the offset, and recorded for undo on the target page's first user layer.
TEST_F(DocumentTest, CopyEntityToPageScalesByThePhysicalSizeRatio) {
    struct Case {
        bool sourceLoaded;  // the source image is on display rather than read from its file
        int targetWidth, targetHeight, targetDpi;
        CVector3 offset;
        double factor;
    };
    const Case cases[] = {
        {false, 400, 100, 100, {0, 0, 0}, 1.0},    // 4 x 1 inches against 2 x 1: height decides
        {false, 300, 150, 50, {1, -2, 0}, 3.0},    // 6 x 3 inches: both ratios 3
        {true, 100, 100, 200, {0, 0, 0.5}, 0.25},  // 0.5 x 0.5 inches: width decides
        {true, 1200, 900, 300, {0, 0, 0}, 2.0},    // 4 x 3 inches: 2 across, 3 down
    };
    const std::string source = WriteTiff("source.tif", 200, 100, 100);  // 2 x 1 inches
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        IMAGE_POINTER record = LoadedRecord(200, 100, 100);  // outlives the document that shows it
        auto doc = MakeDocument(2);
        CPageNode* from = Page(*doc, 1);
        CPageNode* to = Page(*doc, 2);
        if (c.sourceLoaded)
            GetPageImageAppData(from->GetPageImage())->AttachImage(&record, false);
        else
            from->SetImageFile(source, false);
        to->SetImageFile(
            WriteTiff("target" + std::to_string(n++) + ".tif", c.targetWidth, c.targetHeight, c.targetDpi),
            false);
        CEntity* line = AddLine(UserLayer(from), {1, 2, 5}, {3, -4, 7});

        CEntity* copy = AppData(from)->CopyEntityToPage(line, to, c.offset, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetType(), kLine);
        EXPECT_EQ(copy->GetLayer(), UserLayer(to));
        ASSERT_EQ(UserLayer(to)->GetEntityCount(), 1);
        EXPECT_EQ(UserLayer(to)->GetEntities().front().get(), copy);
        const CVector3 a = PointOf(copy, 0);
        const CVector3 b = PointOf(copy, 1);
        EXPECT_DOUBLE_EQ(a.x, 1 * c.factor + c.offset.x);
        EXPECT_DOUBLE_EQ(a.y, 2 * c.factor + c.offset.y);
        EXPECT_DOUBLE_EQ(a.z, c.offset.z);
        EXPECT_DOUBLE_EQ(b.x, 3 * c.factor + c.offset.x);
        EXPECT_DOUBLE_EQ(b.y, -4 * c.factor + c.offset.y);
        EXPECT_DOUBLE_EQ(b.z, c.offset.z);
        // The source stays as it was.
        EXPECT_DOUBLE_EQ(PointOf(line, 1).y, -4);
        EXPECT_EQ(UserLayer(from)->GetEntityCount(), 1);
        const CUndoAction* last = doc->GetUndoList().GetLast();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetKind(), CUndoAction::kAddEntity);
        EXPECT_EQ(last->m_entities.front().entity, copy);
        EXPECT_TRUE(doc->IsModified());
        // The copy is the target layer's own: deleting it takes it out of that layer.
        EXPECT_TRUE(copy->Delete());
        EXPECT_EQ(UserLayer(to)->GetEntityCount(), 0);
        EXPECT_EQ(UserLayer(from)->GetEntityCount(), 1);
    }
}

TEST_F(DocumentTest, CopyEntityToPageChoosesOrMakesTheLayer) {
    auto doc = MakeDocument(3);
    CPageNode* from = Page(*doc, 1);
    const std::string image = WriteTiff("same.tif", 100, 100, 100);
    for (int i = 1; i <= 3; ++i) Page(*doc, i)->SetImageFile(image, false);
    CEntity* line = AddLine(UserLayer(from), {1, 1, 0}, {2, 2, 0});

    // A layer given is used, even when it is not the first user layer.
    CPageNode* second = Page(*doc, 2);
    CLayer* extra = second->AddLayer("Extra", true, 0);
    CEntity* copy = AppData(from)->CopyEntityToPage(line, second, {}, extra);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLayer(), extra);
    EXPECT_EQ(UserLayer(second)->GetEntityCount(), 0);

    // A layer of another page is refused.
    EXPECT_EQ(AppData(from)->CopyEntityToPage(line, second, {}, UserLayer(from)), nullptr);
    EXPECT_EQ(UserLayer(from)->GetEntityCount(), 1);

    // A page with no user layer gets a visible unnamed one.
    CPageNode* third = Page(*doc, 3);
    third->DeleteItemAt(3);
    const int items = third->GetItemCount();
    copy = AppData(from)->CopyEntityToPage(line, third, {}, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(third->GetItemCount(), items + 1);
    CLayer* made = third->GetLayerAt(items);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(copy->GetLayer(), made);
    EXPECT_EQ(made->GetName(), "");
    EXPECT_TRUE(made->IsVisible());
    EXPECT_EQ(made->GetFlags(), 0);
}

// Without the size of either image there is no factor: nothing is made and the user is told.
TEST_F(DocumentTest, CopyEntityToPageRefusesUnknownImageSizes) {
    const std::string good = WriteTiff("good.tif", 100, 100, 100);
    const std::string notImage =
        zem::testing::WriteFile(TestEnvironment::TempFolder() / "notes.tif", "plain text, no image").string();
    struct Case {
        std::string source, target;
    };
    const Case cases[] = {
        {good, ""},
        {good, (TestEnvironment::TempFolder() / "missing.tif").string()},
        {good, notImage},
        {"", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target);
        auto doc = MakeDocument(2);
        Page(*doc, 1)->SetImageFile(c.source, false);
        Page(*doc, 2)->SetImageFile(c.target, false);
        CEntity* line = AddLine(UserLayer(Page(*doc, 1)), {1, 1, 0}, {2, 2, 0});
        const int items = Page(*doc, 2)->GetItemCount();
        host.status.clear();
        EXPECT_EQ(AppData(Page(*doc, 1))->CopyEntityToPage(line, Page(*doc, 2), {}, nullptr), nullptr);
        EXPECT_EQ(UserLayer(Page(*doc, 2))->GetEntityCount(), 0);
        EXPECT_EQ(Page(*doc, 2)->GetItemCount(), items);
        EXPECT_EQ(doc->GetUndoList().GetLast(), nullptr);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_NE(host.status[0].find("cannot be copied"), std::string::npos);
    }
}

// The corners of the image in page coordinates follow the display rotation, as the print-area bounds
// of a turned page do.
TEST_F(DocumentTest, ImageExtentsFollowTheRotationAndAreMeasuredOnce) {
    struct Case {
        int rotation;
        double minX, maxX, minY, maxY;
    };
    // Image 200 x 100 pixels at 100 dpi, scale 2: 4 x 2 drawing units.
    const Case cases[] = {
        {0, 0, 4, -2, 0},
        {1, -2, 0, -4, 0},
        {2, -4, 0, 0, 2},
        {3, 0, 2, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        IMAGE_POINTER record = LoadedRecord(200, 100, 100);
        auto doc = MakeDocument(1);
        CPageNode* page = Page(*doc, 1);
        page->SetImageResolution(100);
        page->SetScale(2);
        GetPageImageAppData(page->GetPageImage())->AttachImage(&record, false);
        AppData(page)->SetRotation(c.rotation);
        doc->SetCurrentPage(page);
        int marker = 0;
        doc->m_pClearedImage = &marker;

        doc->UpdateImageExtents();
        EXPECT_TRUE(doc->m_bExtentsMeasured);
        EXPECT_EQ(doc->m_pClearedImage, nullptr);
        EXPECT_NEAR(doc->m_imageMinX, c.minX, 1e-12);
        EXPECT_NEAR(doc->m_imageMaxX, c.maxX, 1e-12);
        EXPECT_NEAR(doc->m_imageMinY, c.minY, 1e-12);
        EXPECT_NEAR(doc->m_imageMaxY, c.maxY, 1e-12);

        // Measured: a changed image is not looked at until the engine clears the flag.
        record.width = 400;
        doc->UpdateImageExtents();
        EXPECT_NEAR(doc->m_imageMaxX - doc->m_imageMinX, c.maxX - c.minX, 1e-12);
        doc->m_bExtentsMeasured = FALSE;
        doc->UpdateImageExtents();
        EXPECT_NEAR((doc->m_imageMaxX - doc->m_imageMinX) * (doc->m_imageMaxY - doc->m_imageMinY), 16.0,
                    1e-12);
    }
}

TEST_F(DocumentTest, ImageExtentsNeedALoadedImageAndAResolution) {
    IMAGE_POINTER record = LoadedRecord(200, 100, 100);
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    doc->UpdateImageExtents();  // no current page
    EXPECT_FALSE(doc->m_bExtentsMeasured);
    doc->SetCurrentPage(page);
    page->SetImageResolution(100);
    doc->UpdateImageExtents();  // no image on display
    EXPECT_FALSE(doc->m_bExtentsMeasured);
    GetPageImageAppData(page->GetPageImage())->AttachImage(&record, false);
    page->SetImageResolution(-1);  // never read from the image
    doc->UpdateImageExtents();
    EXPECT_FALSE(doc->m_bExtentsMeasured);
    EXPECT_EQ(doc->m_imageMaxX, 0);
}

namespace {

// Page units to window pixels: 100 pixels a unit, y downwards.
class MappingView : public FakeView {
public:
    bool PageRectToWindow(const CVector3& p, CPoint& w) override {
        w = CPoint(int(std::lround(p.x * 100)), int(std::lround(-p.y * 100)));
        return true;
    }
};

// A rectangle of window pixels as four page-coordinate corners at page scale 2.
void AddWindowBox(CEntity* entity, int left, int top, int right, int bottom) {
    auto* block = static_cast<CPointListBlock*>(entity->NewBlock(kPointListBlock));
    auto page = [](int x, int y) { return CVector3{x / 100.0 * 2, -y / 100.0 * 2, 0}; };
    block->AddPoint(page(left, top));
    block->AddPoint(page(right, top));
    block->AddPoint(page(right, bottom));
    block->AddPoint(page(left, bottom));
}

}  // namespace

TEST_F(DocumentTest, PrinterExtentsInWindowPixelsAndMarginsInPrinterPixels) {
    struct Case {
        int extents[4];  // window box of the first block
        int clip[4];     // of the second
        double printScale;
        CRect window, margins;
    };
    // Image 400 x 300 at 100 dpi; printer 600 x 300 dpi.
    const Case cases[] = {
        {{30, 20, 300, 200}, {10, 10, 350, 250}, 2.0, {30, 20, 300, 200}, {240, 60, 600, 300}},
        // The extents are clamped into the image; margins are measured from the clamped box.
        {{-50, 20, 300, 320}, {-60, 10, 350, 330}, 1.0, {0, 20, 300, 300}, {360, 30, 300, 90}},
        // No print scale chosen yet: the page prints at its own size.
        {{30, 20, 300, 200}, {10, 10, 350, 250}, -1.0, {30, 20, 300, 200}, {120, 30, 300, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printScale);
        IMAGE_POINTER record = LoadedRecord(400, 300, 100);
        MappingView view;
        auto doc = MakeDocument(1);
        CPageNode* page = Page(*doc, 1);
        page->SetImageResolution(100);
        page->SetScale(2);
        GetPageImageAppData(page->GetPageImage())->AttachImage(&record, false);
        AppData(page)->SetPrintScale(c.printScale);
        doc->SetView(&view);
        doc->SetCurrentPage(page);
        host.printerAvailable = true;
        host.printer[2] = 600;
        host.printer[3] = 300;
        CLayer* extentsLayer = page->GetPrinterExtentsLayer();
        ASSERT_NE(extentsLayer, nullptr);
        extentsLayer->NewEntity(kText);  // only a rectangle counts
        CEntity* rect = extentsLayer->NewEntity(kRectangle);
        AddWindowBox(rect, c.extents[0], c.extents[1], c.extents[2], c.extents[3]);
        AddWindowBox(rect, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);

        CRect window, margins;
        ASSERT_TRUE(doc->GetPrinterExtentsRect(window, margins, 0));
        EXPECT_EQ(window, c.window);
        EXPECT_EQ(margins, c.margins);
    }
}

TEST_F(DocumentTest, PrinterExtentsNeedTheRectangleTheViewAndAPrinter) {
    IMAGE_POINTER record = LoadedRecord(400, 300, 100);
    MappingView view;
    FakeView plain;  // a view without the page-to-window conversion
    auto doc = MakeDocument(1);
    CPageNode* page = Page(*doc, 1);
    page->SetImageResolution(100);
    page->SetScale(2);
    GetPageImageAppData(page->GetPageImage())->AttachImage(&record, false);
    doc->SetView(&view);
    host.printerAvailable = true;
    CRect window(1, 2, 3, 4), margins(5, 6, 7, 8);
    EXPECT_FALSE(doc->GetPrinterExtentsRect(window, margins, 0));  // no current page
    doc->SetCurrentPage(page);
    EXPECT_FALSE(doc->GetPrinterExtentsRect(window, margins, 0));  // no rectangle
    CEntity* rect = page->GetPrinterExtentsLayer()->NewEntity(kRectangle);
    AddWindowBox(rect, 30, 20, 300, 200);
    EXPECT_FALSE(doc->GetPrinterExtentsRect(window, margins, 0));  // one block only
    AddWindowBox(rect, 10, 10, 350, 250);
    host.printerAvailable = false;
    EXPECT_FALSE(doc->GetPrinterExtentsRect(window, margins, 0));
    EXPECT_NE(host.status[0].find("no printer"), std::string::npos);
    host.printerAvailable = true;
    doc->SetView(&plain);
    EXPECT_FALSE(doc->GetPrinterExtentsRect(window, margins, 0));
    EXPECT_EQ(window, CRect(1, 2, 3, 4));
    EXPECT_EQ(margins, CRect(5, 6, 7, 8));
    doc->SetView(&view);
    EXPECT_TRUE(doc->GetPrinterExtentsRect(window, margins, 0));
    GetPageImageAppData(page->GetPageImage())->AttachImage(nullptr, false);
    EXPECT_FALSE(doc->GetPrinterExtentsRect(window, margins, 0));  // no image on display
}

namespace {

// A document whose signatures cover the files named and that counts its authentication runs.
class SignedDocument : public CTW2Doc1 {
public:
    BOOL IsAuthenticatedFile(const CString& name) override {
        for (const std::string& covered : coveredFiles)
            if (CString(covered.c_str()).CompareNoCase(name) == 0) return TRUE;
        return FALSE;
    }
    void AuthenticateImages() override { ++authenticationRuns; }
    std::vector<std::string> coveredFiles;
    int authenticationRuns = 0;
};

}  // namespace

TEST_F(DocumentTest, UnauthenticatedImageFilesExistAndCarryNoHash) {
    SignedDocument doc;
    CPageNode* root = doc.GetDocumentModel()->CreateRoot();
    const std::filesystem::path folder = TestEnvironment::TempFolder() / "job";
    const std::string plain = WriteTiff("job/plain.tif", 10, 10, 100);
    const std::string hashed = WriteTiff("job/hashed.tif", 10, 10, 100);
    const std::string paged = WriteTiff("job/multi.tif", 10, 10, 100);
    const std::string signedFile = WriteTiff("job/signed.tif", 10, 10, 100);
    WriteTiff("job/beside.tif", 10, 10, 100);
    doc.GetDocumentModel()->SetPath((folder / "job.zemFR").string());
    struct Entry {
        std::string file;
        bool hash;
        bool listed;
    };
    const Entry entries[] = {
        {plain, false, true},
        {hashed, true, false},
        {(folder / "missing.tif").string(), false, false},
        {"", false, false},
        {paged + ";PG2", false, true},
        {"beside.tif", false, true},  // found in the document's folder
        {"C:\\Old Jobs\\BESIDE.TIF", false, true},
        {signedFile, false, false},
    };
    std::vector<CPageNode*> expected;
    for (const Entry& e : entries) {
        CPageNode* position = nullptr;
        CPageNode* page = root->InsertNewPage(position, kPageKind, e.file, kInsertLastChild);
        page->SetImageFile(e.file, false);
        if (e.hash) {
            unsigned char digest[20] = {};
            digest[0] = 9;
            page->CreateHashRecordIH()->SetBytes(digest);
        }
        if (e.listed) expected.push_back(page);
    }
    doc.coveredFiles = {signedFile, "not/on/any/page.tif"};
    for (char& ch : doc.coveredFiles[0]) ch = char(std::toupper(static_cast<unsigned char>(ch)));

    CTypedPtrArray<CPtrArray, CPageNode*> list;
    list.Add(root);  // emptied first
    EXPECT_EQ(doc.CollectUnauthenticatedImageFiles(list), int(expected.size()));
    ASSERT_EQ(list.GetSize(), int(expected.size()));
    for (int i = 0; i < list.GetSize(); ++i) EXPECT_EQ(list[i], expected[size_t(i)]) << i;
    EXPECT_EQ(doc.authenticationRuns, 1);
    EXPECT_EQ(doc.CollectUnauthenticatedImageFiles(list), int(expected.size()));
    EXPECT_EQ(doc.authenticationRuns, 1);
}

// Without signatures no file is covered: every present image without hash is reported.
TEST_F(DocumentTest, UnauthenticatedImageFilesWithoutSignatures) {
    auto doc = MakeDocument(2);
    Page(*doc, 1)->SetImageFile(WriteTiff("one.tif", 10, 10, 100), false);
    Page(*doc, 2)->SetImageFile(WriteTiff("two.tif", 10, 10, 100), false);
    EXPECT_FALSE(doc->IsAuthenticatedFile(Page(*doc, 1)->GetImageFile(false).c_str()));
    CTypedPtrArray<CPtrArray, CPageNode*> list;
    EXPECT_EQ(doc->CollectUnauthenticatedImageFiles(list), 2);
}

namespace {

constexpr const char* kSignatureKey = "5A6B7C8D";

std::string WriteSignatureObject(const CBinaryDocFormat::SignatureObject& object) {
    const std::string path = (TestEnvironment::TempFolder() / "person.dso").string();
    auto writer = CreateDocFormat(DOC_TYPE_ZX2000, 2099, kSignatureKey);
    static_cast<CBinaryDocFormat*>(writer.get())->WriteSignatureObject(path.c_str(), object);
    return path;
}

}  // namespace

TEST_F(DocumentTest, SignatureFileGivesTheSignatoryAndTheOtherInformation) {
    CBinaryDocFormat::SignatureObject object;
    object.identity = "ID-12345";
    object.name = "Pat Lee";
    object.company = "Acme";
    object.information = {"Licensed"};
    object.image = {1, 2, 3};
    const std::string path = WriteSignatureObject(object);
    CString first = "old", second = "old";
    ASSERT_TRUE(CTW2Doc1::ReadSignatureFile(path.c_str(), kSignatureKey, first, second));
    EXPECT_EQ(first, "Pat Lee");
    EXPECT_EQ(second, "Company Name: Acme\r\nLicensed");
}

// Whatever the library refuses gives FALSE and leaves the texts as they were.
TEST_F(DocumentTest, SignatureFileRefusedByTheLibrary) {
    CBinaryDocFormat::SignatureObject object;
    object.name = "Pat";
    const std::string path = WriteSignatureObject(object);
    const std::string stored = zem::testing::ReadFile(path);
    const std::string cut = zem::testing::WriteFile(TestEnvironment::TempFolder() / "cut.dso",
                                                    stored.substr(0, stored.size() - 2))
                                .string();
    const std::string other =
        zem::testing::WriteFile(TestEnvironment::TempFolder() / "other.dso", "ZXDSA" + stored.substr(5))
            .string();
    struct Case {
        std::string path;
        const char* key;
    };
    const Case cases[] = {
        {cut, kSignatureKey},
        {other, kSignatureKey},
        {(TestEnvironment::TempFolder() / "none.dso").string(), kSignatureKey},
        {"", kSignatureKey},
        {path, "1234567"},  // too short a key for the method
        {path, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " / " + c.key);
        CString first = "kept", second = "also kept";
        EXPECT_FALSE(CTW2Doc1::ReadSignatureFile(c.path.c_str(), c.key, first, second));
        EXPECT_EQ(first, "kept");
        EXPECT_EQ(second, "also kept");
    }
}
