#pragma once

// "Document Information", the options page of the open document: its file name, modification time and
// author ID, and the title, initial page and default view it opens with.

#include "platform/ui/PropertySheet.h"

class CTW2Doc1;
struct COptionsContext;

class CEditDocInfo : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 555 };
    enum Control {
        kTitle = 359,
        kInitialPage = 392,
        kFileName = 377,
        kModified = 378,
        kFullImage = 389,
        kHorizontalFit = 390,
        kVerticalFit = 391,
        kAuthorId = 1491,
    };
    explicit CEditDocInfo(const COptionsContext& context);

    CTW2Doc1* m_pDocument = nullptr;
    CString m_strTitle;
    int m_nInitialPage = 0;
    CString m_strFileName;
    int m_nDefaultView = -1;
    CString m_strModified;
    CString m_strAuthorId;

    bool OnApply() override;
    void OnOK() override { OnApply(); }
    // Whether the user has touched the page (a mouse move over it counts).
    bool IsChanged() const { return m_bChanged; }

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save);
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_bChanged = false;
};
