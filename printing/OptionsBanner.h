#pragma once

// The Print Banner page of the options sheet: the document's banner text with its macros, whether the
// banner shows and prints, where it stands on the print area, and the default banner of new documents.

#include "platform/ui/PropertySheet.h"

class CTW2Doc1;
class QPlainTextEdit;

class COptionsBanner : public CPropertyPage {
public:
    enum { IDD = 549 };
    enum : int {
        kVisible = 1542,
        kText = 1200,
        kExpanded = 1360,
        kEditAttributes = 1462,
        kSaveDefault = 1461,
        kDate = 1393,
        kToday = 1394,
        kTime = 1395,
        kPath = 194,
        kDesc = 1397,
        kTitle = 1398,
        kZemDoc = 1399,
        kPage = 1400,
        kCount = 607,
        kScale = 1028
    };
    // The location radios, "Upper Left" to "Lower Right" (0 to 8).
    static constexpr int kLocations[9] = {1547, 1548, 1549, 1522, 1524, 1529, 1523, 1528, 1530};
    static constexpr int kEditBannerResult = 1462;

    explicit COptionsBanner(CTW2Doc1* document);

    bool OnApply() override;
    void OnOK() override { OnApply(); }

    // Inserts a macro at the caret of the banner text, over a selection.
    void InsertMacro(const char* macro);

protected:
    bool OnInitDialog() override;

private:
    void RefreshExpansion();
    void SaveAsDefault();

    CTW2Doc1* m_pDoc;
    QPlainTextEdit* m_pText = nullptr;
    QPlainTextEdit* m_pExpanded = nullptr;
    bool m_bInitialized = false;  // a page never shown writes nothing
};
