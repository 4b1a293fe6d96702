/*
 * Each table row gives a path and the parts expected from CSplitPath, and one parameterized test
 * checks every row, once for Windows and once for Linux forms. The parts keep their separators:
 * the colon stays with the drive, the closing slash with the folder and the dot with the
 * extension, so joining them gives the path again. Separate tests cover reusing an object and
 * replacing the extension.
 */
#include "model/util/SplitPath.h"

#include <gtest/gtest.h>

namespace {

// Rows are filled by position, so the order of the members must match the initializers below. The
// path serves as input and as the expected m_strPath.
struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

class SplitPathTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTable, SplitsIntoItsParts) {
    const SplitCase& c = GetParam();
    CSplitPath split(c.path);
    EXPECT_EQ(split.m_strDrive, c.drive);
    EXPECT_EQ(split.m_strDir, c.dir);
    EXPECT_EQ(split.m_strFName, c.name);
    EXPECT_EQ(split.m_strExt, c.ext);
    EXPECT_EQ(split.m_strPath, c.path);
}

// A server name counts as the drive only when a share follows: "\\\\srv" alone splits into folder
// "\\\\" and name "srv". The extension starts at the last dot after the last separator and runs to
// the end, so ";PG2" belongs to it, while the dot in "pla.ns" does not start one.
INSTANTIATE_TEST_SUITE_P(
    WindowsForms, SplitPathTable,
    ::testing::Values(
        SplitCase{"C:\\plans\\A-101.tif", "C:", "\\plans\\", "A-101", ".tif"},
        SplitCase{"\\\\srv\\share\\plans\\A-101.tif", "\\\\srv", "\\share\\plans\\", "A-101", ".tif"},
        SplitCase{"A-101.tif", "", "", "A-101", ".tif"}, SplitCase{"C:\\plans\\", "C:", "\\plans\\", "", ""},
        SplitCase{"C:\\plans\\A.101.tif", "C:", "\\plans\\", "A.101", ".tif"},
        SplitCase{"\\\\srv", "", "\\\\", "srv", ""}, SplitCase{"plans/A-101", "", "plans/", "A-101", ""},
        SplitCase{"C:\\Jobs\\A-101.tif;PG2", "C:", "\\Jobs\\", "A-101", ".tif;PG2"},
        SplitCase{"C:A.tif", "C:", "", "A", ".tif"},
        SplitCase{"C:\\pla.ns\\sheet", "C:", "\\pla.ns\\", "sheet", ""}, SplitCase{"", "", "", "", ""}));

// Forms a Windows program never met: "/" as a separator, a colon that is part of a Linux name.
INSTANTIATE_TEST_SUITE_P(
    LinuxForms, SplitPathTable,
    ::testing::Values(SplitCase{"/home/est/jobs/A-101.tif", "", "/home/est/jobs/", "A-101", ".tif"},
                      SplitCase{"//srv/share/A.tif", "//srv", "/share/", "A", ".tif"},
                      SplitCase{"\\\\srv/share\\A.tif", "\\\\srv", "/share\\", "A", ".tif"},
                      SplitCase{"C:/Jobs/x.tif", "C:", "/Jobs/", "x", ".tif"},
                      SplitCase{"1:2/x.tif", "", "1:2/", "x", ".tif"},
                      SplitCase{"/jobs/12:30 plan.tif", "", "/jobs/", "12:30 plan", ".tif"}));

// The first path fills every part, so a part left over from it would show after the second split.
TEST(SplitPath, SplitAgainReplacesEveryPart) {
    CSplitPath split("\\\\srv\\share\\a.tif");
    split.Split("b");
    EXPECT_EQ(split.m_strDrive, "");
    EXPECT_EQ(split.m_strDir, "");
    EXPECT_EQ(split.m_strFName, "b");
    EXPECT_EQ(split.m_strExt, "");
    EXPECT_EQ(split.m_strPath, "b");
}

// The given text is put in place of the old extension as it stands, with no dot added: "job.zemFR"
// with "pv.gp4" becomes "jobpv.gp4". Only the last extension goes, so "plan.old" keeps its ".old".
TEST(SplitPath, WithExtensionReplacesTheExtensionOnly) {
    struct {
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"C:\\Jobs\\plan.old.zemFR", ".twd", "C:\\Jobs\\plan.old.twd"},
        {"plan", ".xml", "plan.xml"},
        {"", ".zemFR", ".zemFR"},
        {"D:\\A\\job.zemFR", ".xml", "D:\\A\\job.xml"},
        {"\\\\srv\\share\\job.zemFR", "pv.gp4", "\\\\srv\\share\\jobpv.gp4"},
        {"/home/est/job.zemFR", ".htm", "/home/est/job.htm"},
    };
    for (const auto& c : cases) {
        CSplitPath split(c.path);
        EXPECT_EQ(split.WithExtension(c.ext), c.expected) << c.path;
        EXPECT_EQ(split.m_strPath, c.path);
    }
}

}  // namespace
