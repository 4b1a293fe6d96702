// Opening a test document in a page view; apart from ViewTestSupport.cpp, whose display engine header
// cannot sit beside the view's.
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "model/document/PageViewData.h"
#include "model/library/PageNode.h"
#include "view/TW2View1.h"

namespace zem::view_test {

void OpenInView(const std::string& documentPath, int width, int height, int dpi,
                std::unique_ptr<CTW2Doc1>& doc, std::unique_ptr<CTW2View1>& view, CPageNode*& page) {
    RegisterPageDataFactories();
    doc = std::make_unique<CTW2Doc1>();
    ASSERT_TRUE(doc->OnOpenDocument(documentPath.c_str()));
    view = std::make_unique<CTW2View1>();
    view->AttachDocument(doc.get());
    view->resize(width, height);
    view->OnSize(width, height);
    view->OnInitialUpdate();
    page = doc->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(doc->IsCurrentPageShown());
    page->SetImageResolution(dpi);
}

}  // namespace zem::view_test
