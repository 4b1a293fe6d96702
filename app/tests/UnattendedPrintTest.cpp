// The built program printing unattended: a batch "print" line and the /print switch, offscreen, to the PDF
// file Print Setup left as the destination.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/ErrorCodes.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "tools/SampleDocument.h"

namespace {

using zem::testing::TestEnvironment;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

int Pages(const QString& pdf) {
    const std::string info = Shell("pdfinfo '" + pdf.toStdString() + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

bool RunZembrix(const QStringList& args, std::string& output) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(TestEnvironment::Root().string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(std::string(ZEM_BINARY_DIR) + "/app/zembrix"), args);
    if (!process.waitForStarted(10000)) return false;
    const bool ended = process.waitForFinished(120000);
    if (!ended) process.kill();
    output = process.readAll().toStdString();
    return ended;
}

struct Printed {
    QString folder;
    std::string sample;
    Printed() {
        folder = QString::fromStdString((TestEnvironment::Root() / "printed").string());
        QDir().mkpath(folder);
        sample = (TestEnvironment::Root() / "sample" / "Sample.zemFR").string();
        std::string error;
        EXPECT_TRUE(MakeSampleDocument(sample, {20}, error)) << error;
        WriteProfileString("Printer", "Output File", (folder + "/run.pdf").toStdString().c_str());
    }
    // The sheets among the document-order numbers first to last (folders are numbered too).
    int SheetsIn(int first, int last) const {
        CDocumentModel model;
        if (model.Load(sample.c_str(), "", 0) != ZV_OK) return -1;
        int n = 0;
        for (int i = first; i <= std::min(last, model.GetPageCount()); ++i)
            n += model.GetPageByIndex(i)->GetKind() == kPageKind;
        return n;
    }
    QStringList Files() const { return QDir(folder).entryList({"*.pdf"}, QDir::Files, QDir::Name); }
};

}  // namespace

TEST(UnattendedPrint, ABatchPrintLinePrintsTheListedPagesWithTheirCopies) {
    Printed p;
    const std::string batch = (TestEnvironment::Root() / "print.txt").string();
    // Pages 2 to 4 of the sample are its three sheets after the cover (page 2 is a folder: nothing prints
    // for it); two copies, collated.
    std::ofstream(batch) << "OpenDoc," << p.sample << "\r\nprint,0.5,2,1,0,1-4\r\nExitZembrix\r\n";
    std::string output;
    ASSERT_TRUE(RunZembrix({"/nomessages", "/dobatch," + QString::fromStdString(batch)}, output)) << output;
    const QStringList files = p.Files();
    // Collated: every page of the set is a job of its own, the set twice.
    ASSERT_EQ(files.size(), 2 * p.SheetsIn(1, 4)) << output;
    for (const QString& f : files) EXPECT_EQ(Pages(p.folder + "/" + f), 1) << f.toStdString();
    EXPECT_NE(Shell("pdfimages -list '" + (p.folder + "/" + files[0]).toStdString() + "'").find("ccitt"),
              std::string::npos);
}

TEST(UnattendedPrint, ThePrintSwitchPrintsEveryPageWithTheCopiesItAsksFor) {
    Printed p;
    std::string output;
    // Three copies, not collated: one job per sheet, each of three sheets.
    ASSERT_TRUE(RunZembrix({"/nomessages", "/print,0,3,0,0", QString::fromStdString(p.sample)}, output))
        << output;
    const QStringList files = p.Files();
    ASSERT_EQ(files.size(), p.SheetsIn(1, 1000)) << output;
    for (const QString& f : files) EXPECT_EQ(Pages(p.folder + "/" + f), 3) << f.toStdString();
}
