// The scale factor dialogs as the user types into them: the calculated factor follows the lengths and the
// unit, and OK is offered only for lengths that give a usable factor and a title that fits the record.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/windows/ScaleFactorDlgs.h"
#include "measure/UnitsOfMeasure.h"
#include "measure/tests/MeasureTestSupport.h"
#include "platform/base/Profile.h"

namespace {

void Type(CDialog& d, int id, const char* text) {
    auto* edit = d.GetDlgItemAs<QLineEdit>(id);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void ChooseUnit(CDialog& d, const char* name) {
    auto* box = d.GetDlgItemAs<QComboBox>(CScaleFactorDlgBase::kRealUnit);
    box->setFocus();
    box->setCurrentIndex(0);
    // Down from the first entry, as the keys walk the list.
    while (box->currentText() != name && box->currentIndex() + 1 < box->count())
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText().toStdString(), name);
}

TEST(EditScaleFactorDlg, TheFactorFollowsTheTypedLengthsAndOkOnlyForUsableOnes) {
    measure_test::WriteDefaultUnitTables();
    CEditScaleFactorDlg d;
    d.EnsureInitialized();
    d.show();  // Return presses the default button of a dialog on the screen
    struct Case {
        const char* title;
        const char* drawing;
        const char* real;
        const char* unit;
        const char* calculated;  // the text shown afterwards
        bool ok;
    };
    const Case cases[] = {
        {"1/4\" = 1'", "0.25", "1.0", "Feet", "48", true},
        {"1/4\" = 1'", "0", "1.0", "Feet", "48", false},  // no usable length: the factor keeps its text
        {"1/4\" = 1'", "abc", "1.0", "Feet", "48", false},
        {"Half", "2", "1", "Inches", "0.5", true},
        {"Half", "2", "-1", "Inches", "0.5", false},
        {"1\" = 10 m", "1", "10", "Meters", "393.701", true},
        {"A, B", "1", "10", "Meters", "393.701", false},  // a comma would split the record
        {"", "1", "1", "Feet", "12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.drawing + " " + c.real);
        Type(d, CEditScaleFactorDlg::kTitle, c.title);
        Type(d, CEditScaleFactorDlg::kDrawingLength, c.drawing);
        Type(d, CEditScaleFactorDlg::kRealLength, c.real);
        ChooseUnit(d, c.unit);
        EXPECT_EQ(d.GetDlgItemText(CScaleFactorDlgBase::kCalculated).str(), c.calculated);
        EXPECT_EQ(d.IsDlgItemEnabled(IDOK), c.ok);
        EXPECT_EQ(d.GetDlgItemText(CScaleFactorDlgBase::kProblem).IsEmpty(), c.ok);
    }
    // OK hands the caller the texts and the unit.
    Type(d, CEditScaleFactorDlg::kTitle, "1/8\" = 1'");
    Type(d, CEditScaleFactorDlg::kDrawingLength, "0.125");
    Type(d, CEditScaleFactorDlg::kRealLength, "1.0");
    ChooseUnit(d, "Feet");
    QTest::keyClick(d.GetDlgItemAs<QLineEdit>(CEditScaleFactorDlg::kRealLength), Qt::Key_Return);
    ASSERT_TRUE(d.HasEnded());
    EXPECT_EQ(d.GetResult(), IDOK);
    EXPECT_EQ(d.m_strTitle.str(), "1/8\" = 1'");
    EXPECT_EQ(d.m_strDrawingLength.str(), "0.125");
    EXPECT_EQ(d.m_strRealLength.str(), "1.0");
    EXPECT_EQ(d.m_strRealUnit.str(), "Feet");
    EXPECT_EQ(d.m_strCalculated.str(), "96");
    EXPECT_DOUBLE_EQ(d.GetRatio(), 1.0 * 0.3048 / (0.125 * 0.0254));
}

TEST(EditScaleFactorDlg, ATableWithoutInchesTakesTheDrawingUnitByTheNameRule) {
    const char* s = "Units of Measure Options";
    WriteProfileInt(s, "Number of Linear Units", 3);
    WriteProfileString(s, "LinearUnits1", "Meters,1.0");
    WriteProfileString(s, "LinearUnits2", "Feet-Inches,0.3048");
    WriteProfileString(s, "LinearUnits3", "Feet,0.3048");
    CEditScaleFactorDlg d;
    d.m_strRealUnit = "Meters";
    d.EnsureInitialized();
    EXPECT_EQ(d.GetDlgItemAs<QComboBox>(CScaleFactorDlgBase::kRealUnit)->currentText().toStdString(),
              "Meters");
    Type(d, CEditScaleFactorDlg::kDrawingLength, "1");
    Type(d, CEditScaleFactorDlg::kRealLength, "0.3048");
    // "Inches" is found in "Feet-Inches": a foot of drawing for 0.3048 m is 1.
    EXPECT_EQ(d.GetDlgItemText(CScaleFactorDlgBase::kCalculated).str(), "1");
}

TEST(DefineCustomScaleFactorDlg, OkWritesTheRecordUnderItsKeyAndRefusesUnusableLengths) {
    measure_test::WriteDefaultUnitTables();
    CDefineCustomScaleFactorDlg d("Custom Test");
    d.m_strRealLength = "1";
    d.EnsureInitialized();
    EXPECT_EQ(d.GetDlgItemText(CScaleFactorDlgBase::kCalculated).str(), "1.000000");
    Type(d, CDefineCustomScaleFactorDlg::kRealLength, "");
    EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
    d.ClickButton(IDOK);  // refused: nothing is written
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(GetProfileString("Scale Factors", "Custom Test", "none").str(), "none");

    Type(d, CDefineCustomScaleFactorDlg::kRealLength, "10");
    ChooseUnit(d, "Feet");
    EXPECT_EQ(d.GetDlgItemText(CScaleFactorDlgBase::kCalculated).str(), "120.000000");
    Type(d, CDefineCustomScaleFactorDlg::kTitle, "Ten, feet");
    EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
    Type(d, CDefineCustomScaleFactorDlg::kTitle, "Ten feet");
    d.ClickButton(IDOK);
    ASSERT_TRUE(d.HasEnded());
    EXPECT_EQ(GetProfileString("Scale Factors", "Custom Test", "").str(),
              "Ten feet,120.000000,1.0,Inches,10,Feet");
    const measure::CScaleFactorEntry e =
        measure::ParseScaleFactorEntry(GetProfileString("Scale Factors", "Custom Test", "").str());
    EXPECT_DOUBLE_EQ(e.ratio, 120.0);
    EXPECT_EQ(e.realUnit, "Feet");
}

}  // namespace
