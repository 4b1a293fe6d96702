#pragma once

// "Select Query for Dynamic Hotspot Display": the queries of the document, from its ".TWC" profile or the
// "*.bin" files of its folder. "Display Query" (OK) chooses one, "Display OFF" (Cancel) takes the circles
// away.

#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"

class CTW2Doc1;

class CSelectQueryDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 856, kList = 1548 };
    CSelectQueryDlg(std::vector<std::pair<CString, CString>> queries, QWidget* parent = nullptr);
    // The query file of the chosen entry (after OK).
    CString m_strQueryFile;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::vector<std::pair<CString, CString>> m_queries;
};

// Command 34102 of a document: the dialog, then the query loaded or the circles taken away, and the view
// painted again.
void RunSelectQuery(CTW2Doc1& document, QWidget* parent);
