// The Tools menu of the program's frame on the sample document: each tool command, run as the user runs it,
// makes its tool current, and the menu then shows the command available and checked as the tool says.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/tests/SampleProgram.h"
#include "pages/SmallDialogs.h"
#include "platform/base/Profile.h"
#include "view/ExternalCoordinatesDlg.h"

namespace {

struct ToolCase {
    UINT id;
    int tool;      // the current tool after the command
    bool checked;  // how the menu shows the command afterwards
};

// The item of the Tools menu (or its submenus), as the menu shows it when opened.
QAction* ToolsItem(SampleProgram& p, UINT id) {
    return MenuItem(*p.frame, "&Tools", id);
}

}  // namespace

TEST(ToolCommands, EachToolCommandMakesItsToolCurrentAndTheMenuShowsItChecked) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::filesystem::path folder = std::filesystem::path(p.doc->GetPathName().str()).parent_path();
    const std::string jpeg = (folder / "seal.jpg").string();
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "JPEG"));
    WriteProfileString("Seals", "Default", "");
    WriteProfileInt("Seals", "How To Get", 0);
    p.answerer.AnswerDialog(CApplyToPagesDlg::IDD, [](CDialog&) { return IDOK; });  // the seal's pages

    const ToolCase cases[] = {
        {32912, 20, true}, {32913, 19, true}, {33938, 16, true}, {32806, 11, true},  {32807, 10, true},
        {32810, 6, true},  {33968, 30, true}, {34188, 42, true}, {33948, 28, true},  {34187, 41, true},
        {33945, 27, true}, {33947, 26, true}, {33946, 15, true}, {32826, 17, true},  {32823, 21, true},
        {34176, 38, true}, {34177, 39, true}, {34179, 40, true}, {32822, 23, true},  {34263, 45, true},
        {34264, 46, true}, {32825, 24, true}, {33994, 33, true}, {34192, 44, false}, {32804, 18, true},
        {32798, 22, true}, {32805, 25, true}, {32821, 18, true}, {32824, 22, true},  {33943, 25, true},
        {32811, 0, true},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* item = ToolsItem(p, c.id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        if (c.id == 34187 || c.id == 33994 || c.id == 34192) p.answerer.QueueFileAnswer(jpeg.c_str());
        item->trigger();
        p.Settle();
        EXPECT_EQ(p.doc->GetCurrentTool(), c.tool);
        item = ToolsItem(p, c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->isChecked(), c.checked);
        // No other tool command shows checked with it.
        for (const ToolCase& other : cases) {
            QAction* o = other.tool != c.tool ? ToolsItem(p, other.id) : nullptr;
            if (o) {
                EXPECT_FALSE(o->isChecked()) << other.id;
            }
        }
    }
    EXPECT_EQ(p.view->GetAttachmentFile().str(), jpeg);
    EXPECT_TRUE(p.answerer.messages.empty());
}

// The Tools menu tells the navigating tools from the zoom tool by their names.
TEST(ToolCommands, TheToolsMenuNamesTheNavigatingToolsAndTheZoomTool) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::pair<UINT, const char*> names[] = {{32811, "Zoom (Navigate: Zoom, Pan, Hotspot)"},
                                                  {33933, "Pan Navigate (Navigate: Pan, Zoom, Hotspot)"},
                                                  {32815, "Zoom Window"}};
    for (const auto& [id, name] : names) {
        QAction* item = ToolsItem(p, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->text().split('\t').front().remove('&').toStdString(), name);
    }
}

TEST(ToolCommands, PanSuspendsTheRectangleToolAndPanAgainBringsItBack) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    ToolsItem(p, 32822)->trigger();  // Rectangle
    ASSERT_EQ(p.doc->GetCurrentTool(), 23);
    ToolsItem(p, 33933)->trigger();  // Pan Navigate
    EXPECT_EQ(p.doc->GetCurrentTool(), 4);
    EXPECT_TRUE(ToolsItem(p, 33933)->isChecked());
    EXPECT_FALSE(ToolsItem(p, 32822)->isChecked());
    ToolsItem(p, 33933)->trigger();
    EXPECT_EQ(p.doc->GetCurrentTool(), 23);
    EXPECT_TRUE(ToolsItem(p, 32822)->isChecked());
    // Zoom Window in place of Pan keeps the rectangle suspended.
    ToolsItem(p, 33933)->trigger();
    ToolsItem(p, 32815)->trigger();
    EXPECT_EQ(p.doc->GetCurrentTool(), 13);
    ToolsItem(p, 32815)->trigger();
    EXPECT_EQ(p.doc->GetCurrentTool(), 23);
}

TEST(ToolCommands, TheExternalCoordinatesKeyWorksWhileAPageIsShown) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    p.view->setFocus();
    QTest::keyClick(p.view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    p.Settle();
    EXPECT_EQ(p.doc->GetCurrentTool(), 32);
    CExternalCoordinatesDlg* dialog = CExternalCoordinatesDlg::Current();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // A second press keeps the one dialog.
    QTest::keyClick(p.view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(CExternalCoordinatesDlg::Current(), dialog);
    dialog->ClickButton(IDCANCEL);
    p.Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CExternalCoordinatesDlg::Current(), nullptr);
}

TEST(ToolCommands, SealImagesWithAFileThatCannotBeReadSaysSoAndKeepsTheTool) {
    SampleProgram p(40);
    ASSERT_NE(p.view, nullptr);
    const std::filesystem::path folder = std::filesystem::path(p.doc->GetPathName().str()).parent_path();
    const std::string dso = (folder / "broken.dso").string();
    { std::ofstream(dso) << "no signature object"; }
    WriteProfileString("Seals", "Default", dso.c_str());
    WriteProfileInt("Seals", "How To Get", 1);
    p.answerer.AnswerDialog(CApplyToPagesDlg::IDD, [](CDialog&) { return IDOK; });
    p.view->setFocus();
    QTest::keyClick(p.view, Qt::Key_S, Qt::AltModifier);
    p.Settle();
    ASSERT_EQ(p.answerer.messages.size(), 1u);
    EXPECT_EQ(p.answerer.messages[0].text.str(), "Could not open image file. Please choose another image.");
    EXPECT_EQ(p.doc->GetCurrentTool(), 0);
    EXPECT_EQ(p.view->GetImageBlock(), nullptr);
    WriteProfileString("Seals", "Default", "");
}
