// The document's open alone (CTW2Doc1::OnOpenDocument, without the program's start-up) of a line document
// of 5,000 pages: folders nested as deep as a reader accepts (20 chains of 250 levels) against 5,000 flat
// pages, the same number of lines and pages. Each run checks the page count and the depth it read.
#include <unistd.h>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/Measure.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

namespace {

constexpr int kPages = 5000;
constexpr int kChainDepth = 250;

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) zem::bench::Fail("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Builds the whole text in memory. The nested form counts levels up from 1 and starts over after
// kChainDepth lines: p = 0 gives level 1, p = 249 gives 250, p = 250 gives 1 again. Level 1 is
// written without an INDENT field, so the flat form has none, while the second nested line reads
// "FNI;INDENT2 Folder 2".
std::string Document(bool nested) {
    std::string t = "TWDOC;VERZX2000.1.0;JUMP1 Bench set\n";
    for (int p = 0; p < kPages; ++p) {
        const int level = nested ? p % kChainDepth + 1 : 1;
        t += "FNI";
        if (level > 1) t += ";INDENT" + std::to_string(level);
        t += " Folder " + std::to_string(p + 1) + "\n";
    }
    t += ";ENDOFBLOCK\n;CONFIGURATION\nPROPRIETARYBANNER Bench\n;ENDOFBLOCK\n";
    return t;
}

// Climbs from each page to the root and keeps the longest climb. The root is not counted, so a
// page directly below it has depth 1, which matches the levels Document writes. Page indexes start
// at 1.
int DeepestLevel(CDocumentModel& model) {
    int deepest = 0;
    for (int i = 1; i <= model.GetPageCount(); ++i) {
        int depth = 0;
        for (const CPageNode* p = model.GetPageByIndex(i); p && p != model.GetRoot(); p = p->GetParent())
            ++depth;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zem::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterPageDataFactories();
    std::printf("load %s\n", LoadAverage().c_str());
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp");
    double medians[2] = {};
    for (bool nested : {false, true}) {
        // The process id keeps two copies of the program running at once from writing the same
        // file.
        const std::string path = folder + "/nested_open_bench_" + std::to_string(::getpid()) +
                                 (nested ? "_nested.twd" : "_flat.twd");
        WriteFile(path, Document(nested));
        {
            // The depth is checked once, outside the timing, because the climb to the root gets
            // longer with the nesting and would weigh on the nested case.
            CTW2Doc1 doc;
            if (!doc.OnOpenDocument(path.c_str())) Fail("the document did not open");
            if (DeepestLevel(*doc.GetDocumentModel()) != (nested ? kChainDepth : 1))
                Fail("the depth of the tree");
        }
        // The timed body covers construction of the document, the open, the page count and
        // destruction at the closing brace.
        const Stats s = Time(kRepetitions, [&] {
            CTW2Doc1 doc;
            if (!doc.OnOpenDocument(path.c_str())) Fail("the document did not open");
            if (doc.GetDocumentModel()->GetPageCount() != kPages) Fail("the page count");
        });
        std::remove(path.c_str());
        // The bool serves as index: flat is 0, nested is 1.
        medians[nested] = s.median;
        Print(nested ? "open, 5000 pages nested 250 deep" : "open, 5000 flat pages", s);
    }
    Row("open of 5000 nested pages against 5000 flat ones", Ms(medians[1]), Ms(medians[0]),
        Ratio(medians[0], medians[1]), "<= 2x the flat open", medians[1] <= 2 * medians[0]);
    return 0;
}
