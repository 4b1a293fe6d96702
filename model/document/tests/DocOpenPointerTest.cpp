/*
 * Covers small text files that point to a document: splitting them into fields, resolving the
 * named target against the pointer's own folder, and opening the result through OnOpenDocument
 * with its options applied. The first two tests call the static helpers on plain strings, without
 * touching the disk. The last two go through real files and also check that a refusal is reported.
 */
#include "DocSaveTestSupport.h"

TEST(PointerFile, FieldsOfAPlanOrderingPointer) {
    // The quotes around the target are dropped, "null" gives an empty page prefix, and the word
    // BOOKMARK stays in front of its page list.
    const CTW2Doc1::PointerFields f = CTW2Doc1::ParsePointerFile(
        "ZEMPT \"plans.zemFR\"\r\nZEMPLANS~null~Job 7~ann@example.com~secret~BOOKMARK~1,4,9\r\n"
        "ADDRESS~https://order.example/cart~OPENPAGE~3~");
    EXPECT_EQ(f.target, "plans.zemFR");
    EXPECT_TRUE(f.ordering);
    EXPECT_FALSE(f.collab);
    EXPECT_EQ(f.pagePrefix, "");
    EXPECT_EQ(f.job, "Job 7");
    EXPECT_EQ(f.user, "ann@example.com");
    EXPECT_EQ(f.password, "secret");
    EXPECT_EQ(f.bookmarks, "BOOKMARK~1,4,9");
    EXPECT_EQ(f.address, "https://order.example/cart");
    EXPECT_EQ(f.openPage, 3);

    const CTW2Doc1::PointerFields collab =
        CTW2Doc1::ParsePointerFile("TWDPT C:\\Jobs\\a.zemFR\nxCOLLAB~P-118~");
    EXPECT_TRUE(collab.collab);
    EXPECT_FALSE(collab.ordering);
    EXPECT_EQ(collab.projectId, "P-118");
    EXPECT_EQ(CTW2Doc1::ParsePointerFile("TWPTR a.zemFR\r\nOPENPAGE~2~").openPage, 2);
    // -1 stands for no page given, which keeps it apart from any real page number.
    EXPECT_EQ(CTW2Doc1::ParsePointerFile("TWPTR a.zemFR\r\nSHOPPING~P~J~U~W~").openPage, -1);
}

TEST(PointerFile, NamesNeverLeadOutsideThePointersFolder) {
    const CString pointer = "/jobs/tower/link.ptr";
    // An absolute path below the pointer's folder is kept; one from elsewhere is cut to its file
    // name and looked for beside the pointer. A relative path that climbs out gives an empty
    // string: "sheets/../../x.zemFR" goes down one folder and up two.
    const std::pair<const char*, const char*> cases[] = {
        {"plans.zemFR", "/jobs/tower/plans.zemFR"},
        {"sheets\\set.zemFR", "/jobs/tower/sheets/set.zemFR"},
        {"C:\\Old\\Jobs\\plans.zemFR", "/jobs/tower/plans.zemFR"},  // another machine's path: by name
        {"/jobs/tower/sub/b.zemFR", "/jobs/tower/sub/b.zemFR"},
        {"/etc/passwd", "/jobs/tower/passwd"},
        {"..\\other\\plans.zemFR", ""},
        {"sheets/../../x.zemFR", ""},
        {"", ""},
    };
    for (const auto& [target, resolved] : cases)
        EXPECT_EQ(CTW2Doc1::ResolvePointerTarget(pointer, target), resolved) << target;
}

TEST_F(DocFileTest, PointerFileOpensItsDocumentWithItsOptions) {
    // The document lies beside the pointer, while the pointer names it in C:\Jobs, so opening
    // depends on the fallback to the bare name.
    WriteDocument(dir / "plans.zemFR", 4);
    const fs::path pointer = dir / "order.ptr";
    zem::testing::WriteFile(pointer,
                            "ZEMPT \"C:\\Jobs\\plans.zemFR\"\r\nZEMPLANS~NULL~J7~ann~pw~BOOKMARK~2,3\r\n"
                            "ADDRESS~https://order.example/cart~OPENPAGE~3~");
    CTW2Doc1 doc;
    ASSERT_TRUE(doc.OnOpenDocument(pointer.c_str()));
    EXPECT_EQ(doc.m_strPath, (dir / "plans.zemFR").c_str());
    EXPECT_EQ(Titles(doc).size(), 4u);
    EXPECT_EQ(doc.GetCurrentPage(), Page(doc, 3));
    EXPECT_TRUE(doc.m_bOrdering);
    EXPECT_EQ(doc.m_strOrderJob, "J7");
    EXPECT_EQ(doc.m_strBookmarks, "BOOKMARK~2,3");
    EXPECT_EQ(doc.m_strOrderAddress, "https://order.example/cart");
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(DocFileTest, PointerFilesThatEscapeOrCircleAreRefused) {
    fs::create_directories(dir / "inner");
    // The target really exists one folder up, so the refusal is due to the path and not to a
    // missing file.
    WriteDocument(dir / "secret.zemFR", 1);
    const fs::path escaping = dir / "inner" / "up.ptr";
    zem::testing::WriteFile(escaping, "TWDPT ..\\secret.zemFR\r\n");
    CTW2Doc1 doc;
    EXPECT_FALSE(doc.OnOpenDocument(escaping.c_str()));
    EXPECT_TRUE(Asked("Unable to Open\n\n"));
    EXPECT_EQ(doc.GetDocumentModel()->GetPageCount(), 0);

    // Cleared so that the count below covers the second pointer alone.
    answerer.messages.clear();
    // (A pointer file, as every document file, holds at least the 20 bytes the probe reads.)
    const fs::path circle = dir / "self-pointing.ptr";
    zem::testing::WriteFile(circle, "TWDPT self-pointing.ptr\r\n");
    CTW2Doc1 looped;
    EXPECT_FALSE(looped.OnOpenDocument(circle.c_str()));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.Find("circle"), -1);
}
