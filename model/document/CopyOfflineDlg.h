#pragma once

#include "platform/ui/Dialog.h"

class CTW2Doc1;

// "Copy Document for Offline Viewing": which pages of a document from a server are copied (and fetched
// first when they are not in the cache yet), with the number of files of each choice.
class CCopyOfflineDlg : public CDialog {
public:
    static constexpr UINT IDD = 858;
    enum : int { kWarning = 1474 };
    // The choices in their order (result 0 to 3) with their radio button and count fields.
    struct Choice {
        int radio, downloadField, copyField;
    };
    static constexpr Choice kChoices[4] = {
        {1554, 1556, 1203}, {1449, 1205, 1207}, {1087, 1209, 1211}, {1088, 1213, 1215}};

    CCopyOfflineDlg(CTW2Doc1* document, QWidget* parent = nullptr);
    int m_nChoice = 0;
    int m_download[4] = {0, 0, 0, 0};
    int m_copy[4] = {0, 0, 0, 0};

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    void ChoiceClicked(int choice);
    CTW2Doc1* m_pDocument;
};
