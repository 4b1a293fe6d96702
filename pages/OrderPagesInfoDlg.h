#pragma once

// "Order Pages Information": shown when a plan-ordering document opens, it tells the customer how to put
// pages in the shopping cart with the page bookmarks and how to send the order.

#include "platform/ui/Dialog.h"

class COrderPagesInfoDlg : public CDialog {
public:
    enum { IDD = 822, kDontShowAgain = 1477 };
    explicit COrderPagesInfoDlg(QWidget* parent = nullptr);

    // The check box "Don't show this message again." after OK.
    int m_bDontShowAgain = 0;

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
};
