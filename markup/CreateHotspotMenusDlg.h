#pragma once

#include <functional>

#include "markup/HotspotMenus.h"
#include "platform/ui/Dialog.h"

class CTW2Doc1;

// "Create Hotspot Menus": the grid of the menus and the sample hotspot on the current page whose style and
// height every generated hotspot takes. In batch use it accepts itself with the stored settings.
class CCreateHotspotMenusDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 861;
    enum : int {
        kIncludeSubfolders = 1560,
        kFoldersOnly = 1559,
        kReturnLinks = 1562,
        kColumns = 1485,
        kColumnsSpin = 1486,
        kLeft = 1202,
        kRight = 1203,
        kTop = 1563,
        kBottom = 1565,
        kRowsFirst = 1566,
        kColumnsFirst = 1567,
        kChangeStyle = 1564,
    };
    CCreateHotspotMenusDlg(CTW2Doc1* document, bool batch, QWidget* parent = nullptr);

    CEntity* m_pSample = nullptr;  // given by the caller before the dialog runs
    // The text dialog that edits the sample's look ("Change Color && Style"); the button is off without it.
    std::function<void(CEntity*)> m_editSample;
    CHotspotMenuOptions m_options;
    // Runs the dialog: modal, or accepted at once in batch use.
    int Run();

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;

private:
    void PlaceSample();
    CTW2Doc1* m_pDocument;
    bool m_bBatch;
    double m_pageWidth = 8.5, m_pageHeight = 11.0;
};
