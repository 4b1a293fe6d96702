#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Dialog.h"

class CPageNode;
class CTW2Doc1;
class CPageImage;
class CPageItem;
class QListWidget;
class QPushButton;

// "Color Layers": the page's own image and its overlay images, each in its colour and shown or hidden.
// Every change is made on the page at once and the page shown again; Cancel puts the images back.
class CColorLayersDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 150;
    enum : int { kList = 1266, kAdd = 592, kRemove = 1263, kUp = 1455, kDown = 1454, kColour = 1262 };
    static constexpr const char* kFilter =
        "All image files|*.cal; *.gp4; *.c4; *.tif; *.jpg; *.bmp; *.rst|CALS (*.cal; *.rst)|*.cal; "
        "*.rst|TIFF (Fax Encoded) (*.gp4)|*.gp4|C4 JEDMICS (*.c4)|*.c4|TIFF (1 bit or grayscale) "
        "(*.tif)|*.tif|JPEG (*.jpg)|*.jpg|BMP (*.bmp)|*.bmp|All files (*.*)|*.*||";

    CColorLayersDlg(CPageNode* page, QWidget* parent = nullptr);
    ~CColorLayersDlg() override;

    // The colour question of the colour button: starts from `colour` (a colour word), true with the
    // choice in it. Defaults to the full colour dialog.
    std::function<bool(int& colour)> m_chooseColour;
    // Shows the page again after a change. The default clears its printer extents and has the owner
    // document's view show it.
    std::function<void(CPageNode*)> m_refresh;

    // The file text stored for a chosen file, as seen from the document at `documentPath`: the whole path
    // on another drive, the path without its drive in another folder, the bare name in the same folder.
    static std::string StoredFileName(const std::string& file, const std::string& documentPath);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void Fill();
    void UpdateEntry(int row);
    void UpdateColourButton();
    void EnableFor(int count);
    void Refresh();
    void Move(int step);
    void Add();
    void Remove();
    void ToggleVisible();
    void ChangeColour();
    int Selected() const;

    CPageNode* m_pPage;
    // The page's items and foreground colour when the dialog opened, for Cancel.
    std::vector<std::unique_ptr<CPageItem>> m_backup;
    int m_backupForeground = 0;
    bool m_bWasModified = false;  // Cancel gives the document back its modified flag
    CTW2Doc1* Document() const;
    std::vector<CPageImage*> m_images;  // one per entry
    QListWidget* m_pList = nullptr;
    QPushButton* m_pColour = nullptr;
};
