#pragma once

// "Sort Pages": which pages, by what and in which direction; optionally kept as the Quick Sort choice.

#include "platform/ui/Dialog.h"

class CSortPagesDlg : public CDialog {
public:
    static constexpr UINT IDD = 863;
    static constexpr int kSortAll = 1520, kSortSelected = 1521, kByDescription = 1257, kByFileName = 636,
                         kAscending = 1258, kDescending = 637, kSaveQuickSort = 1582;
    explicit CSortPagesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    int m_nPagesToSort = 0;  // 0 all pages, 1 the selected folder
    int m_nDirection = 0;    // 0 ascending, 1 descending
    int m_nBasis = 0;        // 0 page description, 1 page image file name
    int m_nSaveQuickSort = 0;

    // The sort method the choice gives: basis x 2 + direction.
    int Method() const { return m_nBasis * 2 + m_nDirection; }

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
};
