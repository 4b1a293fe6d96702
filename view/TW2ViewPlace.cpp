// One-click markup of the view: notes and replies, texts and labeled hotspots, attachments, counting
// symbols, and the seal and overlay pictures that the seal and overlay tools place.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
#include "model/util/SplitPath.h"
#include "pages/InsertDialogs.h"
#include "pages/SmallDialogs.h"
#include "pages/UtilityDialogs.h"
#include "platform/base/Clock.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/DisplayMapper.h"
#include "view/EntityDraw.h"
#include "view/MeasurementText.h"
#include "view/PointGeometry.h"
#include "view/TW2View1.h"

namespace fs = std::filesystem;

namespace {

// Turns backslashes into slashes so that paths from either notation can be split and compared
// alike. The parameter is a copy, so the caller's text stays as it was.
std::string Native(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// The folder of the document file with a trailing "/", "" for a document that was never saved.
std::string FolderOf(const CString& documentPath) {
    const CSplitPath split(documentPath);
    std::string folder = Native((split.m_strDrive + split.m_strDir).str());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The path is brought to forward slashes before the split, and drive and folder are dropped:
// "C:\plans\a.jpg" leaves "a.jpg".
std::string NameAndExtension(const CString& path) {
    const CSplitPath split(CString(Native(path.str()).c_str()));
    return (split.m_strFName + split.m_strExt).str();
}

// Both paths are resolved first, so ".." steps and links are followed before the comparison and
// "/plans/../x/a.jpg" does not count as lying in "/plans". The slash added to the folder keeps a
// neighbour such as "/plans2/a.jpg" out. Files in subfolders count as inside.
bool InsideFolder(const std::string& file, const std::string& folder) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(fs::path(file), ec);
    const fs::path d = fs::weakly_canonical(fs::path(folder), ec);
    const std::string fs_ = f.string(), ds = d.string() + "/";
    return !ds.empty() && fs_.compare(0, ds.size(), ds) == 0;
}

// Formats the local time by strftime's rules.
CString FormatLocal(const char* format) {
    const CLocalDateTime t = CClock::LocalNow();
    std::tm tm{};
    // A tm counts years from 1900 and months from 0, so 5 March 2024 is stored as 124, 2 and 5,
    // and "%m/%d/%Y" then gives "03/05/2024".
    tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day;
    tm.tm_hour = t.hour, tm.tm_min = t.minute, tm.tm_sec = t.second, tm.tm_wday = t.dayOfWeek;
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return CString(buf);
}

// The kinds the page image input tells apart that matter here: 6 a JPEG picture, 10 a signature object;
// -1 for a file that cannot be opened at all, which is said as such rather than as a wrong kind.
int PictureKind(const std::string& file) {
    const CSplitPath split(CString(file.c_str()));
    // This kind is told by the extension alone and before the file is opened, so -1 is not
    // returned for a .dso name.
    if (EqualsNoCase(split.m_strExt.str(), ".dso")) return 10;
    std::ifstream in(file, std::ios::binary);
    if (!in) return -1;
    unsigned char magic[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(magic), 3);
    // A JPEG is known by its first three bytes and not by its name, so another kind of picture
    // renamed to .jpg gives 0. The count check covers files shorter than three bytes.
    if (in.gcount() == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return 6;
    return 0;
}

// Profile sizes are kept as text and read with atof, which gives 0 for text that does not start
// with a number. The fallback is text too and goes through the same conversion.
double ProfileNumber(const char* section, const char* key, const char* fallback) {
    return std::atof(GetProfileString(section, key, fallback).str().c_str());
}

}  // namespace

// Returns true when the click belongs to one of these tools, even if nothing could be placed, and
// false for any other tool.
bool CTW2View1::PlaceToolButtonDown(Qt::KeyboardModifiers, int x, int y) {
    CTW2Doc1* doc = GetDocument();
    switch (doc->GetCurrentTool()) {
        case 6:
        case 24:
            PlaceTextEntity(x, y);
            return true;
        case 28:
            AddNoteReply(x, y, CString());
            return true;
        case 41:
            PlaceAttachment(x, y);
            return true;
        case 25:
            return true;  // the count is placed on the release
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Notes: titled with the user's initials and the next number of the whole document

CEntity* CTW2View1::AddNoteReply(int x, int y, const CString& parent) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return nullptr;
    // An empty parent text means a new note, any other text a reply to the note it names. Only a
    // new note gets a text block, so x and y matter only for it.
    const bool reply = !parent.IsEmpty();
    const CString name = GetProfileString("User Info", "User Name", "");
    const CString initials = GetProfileString("User Info", "User Initials", "");
    const CString discipline = GetProfileString("User Info", "Discipline", "");
    const CDocumentModel* model = doc->GetDocumentModel();
    // Without a model the numbering starts at 1. With a highest number of 4 and the initials "AB",
    // the new note is titled "AB-5".
    const int n = model ? model->GetMaxNoteNumber() : 0;
    // The entity and its blocks are made within one group, so a single undo takes the whole note
    // away.
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(reply ? kNoteReply : kNote, layer);
    if (!reply) {
        auto* text = static_cast<CTextBlock*>(entity->NewBlock(kTextBlock));
        text->SetBoxFlag(true);
        text->SetJustification(3);
        text->SetForegroundColor(0);
        text->SetBackgroundColor(layer->GetColorAttribute(27));
        text->SetCharHeight(doc->GetDefaultTextHeight());
        text->SetText(FormatC("%s-%d", initials.str().c_str(), n + 1));
        text->SetAnchor(WindowToPage(x, y));
    }
    auto* action = static_cast<CActionBlock*>(entity->NewBlock(kActionBlock));
    action->SetProgramCommand(4);
    action->SetAuthorName(name.str().c_str());
    action->SetDiscipline(discipline.str().c_str());
    if (reply) action->SetReferenceText(parent.str());
    action->SetCommandText("");
    // For notes the sound file field carries the time of creation, in a form like "03/05/24,
    // 14:07". Code that reads this field must not take it for a file name here.
    action->SetSoundFile(FormatLocal("%m/%d/%y, %H:%M").str());
    action->SetActionValue(0);
    doc->EndUndoGroup();
    update();
    // The action of a new note runs only after the undo group is closed and the blocks are filled
    // in. A reply is just returned to the caller.
    if (!reply) doc->ExecuteHotspotAction(entity);
    doc->MarkModified(true);
    return entity;
}

// ---------------------------------------------------------------------------------------------------------
// Attachments: the file is brought into the document's folder before the attachment is made

CEntity* CTW2View1::PlaceAttachment(int x, int y) {
    CTW2Doc1* doc = GetDocument();
    IDocumentHost* host = GetDocumentHost();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    // The common way out for every failure: it drops the collected clicks, goes back to tool 0 and
    // gives nullptr. It is used only before the undo group opens, so a refused attachment leaves
    // neither an entity nor an undo step.
    auto giveUp = [&]() -> CEntity* {
        m_mouse.clickList.clear();
        doc->ShowToolbarsForTool(0);
        return nullptr;
    };
    CString path = m_mouse.attachmentFile;
    if (path.IsEmpty() || !layer) return giveUp();
    // A file the document already refers to is attached only after the user has chosen. Both
    // accepted choices go on with the path the dialog gives back, and an empty one gives up.
    if (doc->IsFileReferenced(path)) {
        CDuplicateFileReferenceDlg dlg(doc, path, true, this);
        dlg.m_strMessage = CString("The file\r\n") + NameAndExtension(path).c_str() + "\r\n" +
                           "is already included in this project.\r\n\r\n";
        if (dlg.DoModal() != IDOK || (dlg.m_nChoice != 0 && dlg.m_nChoice != 1) ||
            dlg.m_strCopyPath.IsEmpty())
            return giveUp();
        path = dlg.m_strCopyPath;
    }
    const std::string folder = FolderOf(doc->GetDocumentBasePath());
    // An empty folder means the document was never saved, so there is no place to copy the file
    // to.
    if (folder.empty()) {
        CUiService::Instance().MessageBox(CString("The file\r\n") + path +
                                              "\r\nwas not attached: the document has no folder to keep "
                                              "it in until it is saved.",
                                          MB_OK | MB_ICONEXCLAMATION);
        return giveUp();
    }
    // An existing file of the same name is only replaced once the user agrees.
    CString imported = path;
    doc->ImportFileIntoProject(imported, false, true);
    // Success is judged by the file itself and not by a result of the import: it must exist as a
    // regular file and lie within the document's folder. From here on the name comes from
    // imported, not from path.
    const std::string there = Native(doc->GetAbsolutePath(imported).str());
    std::error_code ec;
    if (!fs::is_regular_file(there, ec) || !InsideFolder(there, folder)) {
        // The import has said why the copy failed.
        if (host)
            host->SetStatusText(
                "The file could not be brought into the document's folder: nothing was attached.", 0, 256);
        return giveUp();
    }
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(kAttachment, layer);
    auto* block = static_cast<CAttachmentBlock*>(entity->NewBlock(kAttachmentBlock));
    block->SetPosition(WindowToPage(x, y));
    block->SetFileName(NameAndExtension(imported));
    block->SetAttachFlag(false);
    doc->EndUndoGroup();
    doc->MarkModified(true);
    update();
    m_mouse.clickList.clear();
    doc->ShowToolbarsForTool(0);
    m_mouse.hotspotUnderCursor = false;
    return entity;
}

// ---------------------------------------------------------------------------------------------------------
// Counting symbols: the selected symbol's text, centred on the point

CEntity* CTW2View1::PlaceSymbol(double x, double y, double z, Qt::KeyboardModifiers keys) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    if (!layer) return nullptr;
    CString symbol, label;
    // Symbol number 0 is asked for first; it stays in force unless the layer brings a symbol of
    // its own below.
    if (IDocumentHost* host = GetDocumentHost()) host->GetCountingSymbol(0, symbol, label);
    CString suffix;
    if (AltHeld(keys)) {
        // Cancel places the symbol without a quantity.
        CQuantityDlg dlg(this);
        // A quantity of 12 adds " <Qty=12>" to the symbol's text, so the count is kept in the text
        // itself.
        if (dlg.DoModal() == IDOK) suffix = CString(FormatC(" <Qty=%d>", dlg.m_nQuantity).c_str());
    }
    // These profile values apply only while the layer does not use its own attributes. Otherwise
    // symbol, automatic sizing, size and colour are all taken from the layer together.
    bool autoSize = GetProfileInt("Symbols", "Auto Size", 1) != 0;
    double size = ProfileNumber("Symbols", "Size", "0.25");
    int colour = GetProfileInt("Symbols", "Color", 0);
    if (layer->GetFlagAttribute(kAttrUseLayerAttributes)) {
        // The layer's own symbol, as the symbol bar and the properties dialog chose it.
        if (IDocumentHost* host = GetDocumentHost())
            host->GetCountingSymbol(layer->GetStyleAttribute(kAttrSymbol) + 1, symbol, label);
        autoSize = layer->GetFlagAttribute(2);
        size = layer->GetSizeAttribute(19);
        colour = layer->GetColorAttribute(11);
    }
    if (autoSize) {
        int w = 0, h = 0, res = 0;
        doc->GetCurrentPageImageSize(w, h, res);
        // The automatic size is 2.5 percent of the page height in page units. An image 7200 pixels
        // high at 300 per inch with a scale of 1 gives 24, and so a size of 0.6. The sign of the
        // scale is ignored, and without a resolution the size chosen above stays, which also
        // avoids a division by zero.
        size = res > 0 ? std::fabs(page->GetScale() * h / res) * 0.025 : size;
    }
    doc->BeginUndoGroup();
    CEntity* entity = doc->NewEntity(kSymbol, layer);
    auto* text = static_cast<CTextBlock*>(entity->NewBlock(kTextBlock));
    doc->EndUndoGroup();
    doc->ShowSelectionCount();
    text->SetText((symbol + suffix).str());
    text->SetCharHeight(size);
    text->SetCharWidth(0);
    text->SetForegroundColor(colour);
    text->SetFontName(GetProfileString("Symbols", "Font Name", "Symbol").str());
    const CVector3& up = text->GetUpVector();
    // The anchor is moved back by half the character height along the text's up direction, so that
    // the middle of the symbol and not its base falls on the point. For a size of 0.5 and an up
    // vector of (0, 1, 0), the point (10, 10) gives the anchor (10, 9.75). Following the up vector
    // keeps this right for turned text.
    text->SetAnchor(CVector3(x - size / 2 * up.x, y - size / 2 * up.y, z - size / 2 * up.z));
    text->SetJustification(3);
    text->SetDrawCode(-1);
    doc->MarkModified(true);
    update();
    return entity;
}

// ---------------------------------------------------------------------------------------------------------
// Seal and overlay pictures

bool CTW2View1::LoadDsoSeal(CImageBlock& block, const CString& file) {
    // The file name has to be in the block before the load, which is given only the block and the
    // document. A picture without width counts as not loaded.
    block.SetImageFile(file.str());
    return LoadImageBlockPicture(block, GetDocument()) && GetPictureWidth(block) > 0;
}

// Gives the seal's size in pixels of the page image. The height comes from the profile's size
// times the resolution, and the width follows from the picture's proportions.
CSize CTW2View1::SealSize(int w, int h, int resolution, int rotation) {
    // At rotation 1 or 3 the sides change places first. A 600 by 300 picture at resolution 200 and
    // size 1.5 becomes 600 wide and 300 high unrotated, but 150 wide and 300 high at rotation 1.
    if (rotation == 1 || rotation == 3) std::swap(w, h);
    const int height = int(std::trunc(resolution * ProfileNumber("Seals", "Size", "1.5")));
    // A picture without height gives a width of 0 instead of a division by zero.
    const int width = h > 0 ? int(std::trunc(double(height) * w / h)) : 0;
    return CSize(width, height);
}

namespace {

// Steps shared by seals and overlays: a fresh block naming the file as the document does.
std::shared_ptr<CImageBlock> NewPictureBlock(CTW2Doc1* doc, const CString& file, int& kind) {
    // The kind is read from the absolute path, while the block gets the name as the document keeps
    // it: the bare file name inside the document's folder, a relative path elsewhere. The picture
    // itself is not loaded here, which is left to the callers.
    const std::string native = Native(doc->GetAbsolutePath(file).str());
    kind = PictureKind(native);
    auto block = std::make_shared<CImageBlock>();
    const std::string folder = FolderOf(doc->GetDocumentBasePath());
    if (!folder.empty() && InsideFolder(native, folder))
        block->SetImageFile(NameAndExtension(file));
    else
        block->SetImageFile(doc->GetRelativePath(CString(native.c_str())).str());
    return block;
}

}  // namespace

// Readies a seal for placing: picture, date and size go into m_mouse, and PlaceSealOverlay uses
// them at the click. Returns false if the date dialog is cancelled or the picture cannot be
// loaded.
bool CTW2View1::PrepareSealImage(const CString& file) {
    CTW2Doc1* doc = GetDocument();
    // In a shared project the seal travels with the document when it is to be burnt in.
    CString chosen = file;
    if (GetProfileInt("Seals", "Burn", 0) != 0 && !doc->GetProjectId().IsEmpty())
        doc->ImportFileIntoProject(chosen, false, true);
    CString date = FormatLocal("%m/%d/%Y");
    // Mode 0 leaves the seal without a date, mode 2 lets the user edit today's date, and any other
    // value uses today's date as it is.
    const int dateMode = GetProfileInt("Seals", "Date", 1);
    if (dateMode == 0) date.Empty();
    if (dateMode == 2) {
        CEnterStringDlg dlg(date, "Enter the Date", this);
        // Cancelling here comes before the reset below, so a seal prepared earlier stays in
        // m_mouse while the tool goes back to 0.
        if (dlg.DoModal() != IDOK) {
            doc->ShowToolbarsForTool(0);
            update();
            return false;
        }
        date = dlg.m_strText;
    }
    // The old outline must go while m_mouse.shape still holds its rectangle. The old picture is
    // dropped before the new one is loaded, so a failed load leaves no seal chosen.
    HideSealOutline();
    m_mouse.pendingImage.reset();
    m_mouse.sealChosen = false;
    int kind = 0;
    std::shared_ptr<CImageBlock> block = NewPictureBlock(doc, chosen, kind);
    // Each kind has its own loading path, and both ask for a picture wider than 0. Kinds 0 and -1
    // match neither and end in the message below.
    const bool loaded = (kind == 6 && LoadImageBlockPicture(*block, doc) && GetPictureWidth(*block) > 0) ||
                        (kind == 10 && LoadDsoSeal(*block, CString(block->GetImageFile().c_str())));
    if (!loaded) {
        CUiService::Instance().MessageBox("Could not open image file. Please choose another image.", MB_OK);
        return false;
    }
    int iw = 0, ih = 0, res = 0;
    doc->GetCurrentPageImageSize(iw, ih, res);
    // The size is worked out for the rotation of the current page, or for 0 when the page has no
    // view data.
    const CSize seal = SealSize(GetPictureWidth(*block), GetPictureHeight(*block), res,
                                CurrentData() ? CurrentData()->GetRotation() : 0);
    const double size = ProfileNumber("Seals", "Size", "1.5");
    CPageNode* page = doc->GetCurrentPage();
    m_mouse.sealHeight = seal.cy;
    m_mouse.sealWidth = seal.cx;
    // The date is written at a twentieth of the seal's size, in page units: a size of 1.5 and a
    // scale of 1 give 0.075.
    m_mouse.sealTextHeight = (page ? page->GetScale() : 1.0) * size * 0.05;
    m_mouse.sealDate = date;
    m_mouse.pendingImage = block;
    m_mouse.sealChosen = true;
    doc->ShowToolbarsForTool(44);
    m_mouse.clickList.clear();
    const CPoint off = PositiveOffsets();
    // The last mouse place is relative to the visible window, while the outline is drawn in
    // scrolled coordinates, so the offsets are added. With this the outline shows at once, without
    // waiting for the next mouse move.
    MoveSealOutline(m_lastMouse.x + off.x, m_lastMouse.y + off.y);
    return true;
}

// Works from the rectangle and colour of the last drawing, so m_mouse.shape must not change while
// the outline is shown. The flag makes a repeated call do nothing.
void CTW2View1::HideSealOutline() {
    const CRect& r = m_mouse.shape;
    if (m_mouse.sealOutline)
        DrawHotspotRect(r.left, r.top, r.right, r.bottom, false, int(m_settings.measureColor), 0, false);
    m_mouse.sealOutline = false;
}

void CTW2View1::MoveSealOutline(int x, int y) {
    if (!HasSealChosen()) return;
    const int colour = int(m_settings.measureColor);
    HideSealOutline();
    CRect& r = m_mouse.shape;
    // The size is scaled anew on every move, so the outline follows a change of the display scale.
    // Only the size is set here; the place is passed on as x and y.
    const int w = GetMapper()->ScaleToDisplay(m_mouse.sealWidth);
    const int h = GetMapper()->ScaleToDisplay(m_mouse.sealHeight);
    r = CRect(0, 0, w, h);
    DrawRepeatHotspotRect(r, x, y, false, colour, 0, false);
    m_mouse.sealOutline = true;
}

bool CTW2View1::PrepareOverlayImage(const CString& file) {
    CTW2Doc1* doc = GetDocument();
    // Any seal in preparation is given up before the overlay is tried, so a failure below leaves
    // nothing pending.
    HideSealOutline();
    m_mouse.pendingImage.reset();
    m_mouse.sealChosen = false;
    // In a shared project the overlay's picture always travels with the document.
    CString chosen = file;
    if (!doc->GetProjectId().IsEmpty()) doc->ImportFileIntoProject(chosen, false, true);
    int kind = 0;
    std::shared_ptr<CImageBlock> block = NewPictureBlock(doc, chosen, kind);
    // The kind is tested first, so only a JPEG is ever loaded here. A .dso file, which a seal may
    // use, is refused.
    if (kind != 6 || !LoadImageBlockPicture(*block, doc) || GetPictureWidth(*block) <= 0) {
        // A file that cannot be opened and a JPEG that fails to load share the first message; the
        // second is for files of another kind.
        CUiService::Instance().MessageBox(kind == 6 || kind == -1
                                              ? "Could not open image file. Please choose another image."
                                              : "Only JPEG images may be inserted as image overlays.",
                                          MB_OK);
        return false;
    }
    // Unlike a seal, an overlay leaves sealChosen false, so no outline follows the mouse.
    m_mouse.pendingImage = block;
    doc->ShowToolbarsForTool(33);
    m_mouse.clickList.clear();
    return true;
}

bool CTW2View1::HasSealChosen() const {
    // Both are needed, because an overlay also sets pendingImage and only the flag marks it as a
    // seal.
    return m_mouse.sealChosen && m_mouse.pendingImage != nullptr;
}

// Asks for the pages, then finds the picture file, then hands over to PrepareSealImage. Nothing is
// put on a page here.
void CTW2View1::SetUpSeal() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // The pages the seal goes on are the page tree's selection by the time it is placed.
    IPageTreePane* tree = doc->GetPageTreeView();
    std::vector<CPageNode*> selected;
    if (auto* selection = dynamic_cast<IPageTreeSelection*>(tree)) selection->GetSelectedPages(selected);
    // The dialog is given the number of selected pages, which is 0 when the tree is missing or
    // offers no selection.
    CApplyToPagesDlg pages(int(selected.size()), this);
    pages.m_strCaption = "Apply seal to which pages?";
    pages.m_strLabel = "Apply seal to";
    pages.m_strCurrentPage = "Current Page";
    pages.m_strSelectedPages = "Selected Pages and Current Page";
    pages.m_strAllPages = "All Pages";
    if (pages.DoModal() != IDOK) {
        doc->ShowToolbarsForTool(0);
        update();
        return;
    }
    // The answer is kept only as the tree's selection, which PlaceSealOverlay reads later. Choice
    // 0 clears it, choice 2 selects every page, and choice 1 leaves it as it is. The current page
    // gets the seal in each case.
    if (tree && pages.m_nChoice == 0) tree->DeselectAll();
    if (tree && pages.m_nChoice == 2) tree->SelectAll();
    CString file = GetProfileString("Seals", "Default", "");
    // Without a stored value, the way to get the file depends on the default seal: 1 if there is
    // one, 0 if not.
    const int howToGet = GetProfileInt("Seals", "How To Get", file.IsEmpty() ? 0 : 1);
    // A default file with a value other than 0 is used without asking. With 0 the user picks a
    // file each time, and with another value but no default file the options sheet is opened so
    // that one can be set.
    if (file.IsEmpty() || howToGet == 0) {
        if (howToGet != 0) {
            CUiService::Instance().MessageBox("Please select the seal image file!", MB_OK);
            // The seal page of the options sheet; what the user sets there is read again.
            if (IDocumentHost* host = GetDocumentHost()) host->ShowOptionsSheet(3);
            file = GetProfileString("Seals", "Default", "");
        } else {
            file = CUiService::Instance().GetOpenFileName(
                "Select Seal Image",
                "JPEG Images (*.jpg)|*.jpg|DSO Files (*.dso)|*.dso|All Files (*.*)|*.*||", "*.jpg");
        }
    }
    // Still empty means that no file was picked or set, and the seal is quietly given up.
    if (file.IsEmpty()) return;
    PrepareSealImage(file);
}

void CTW2View1::PlaceSealOverlay(int x, int y) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc->GetCurrentPage();
    CLayer* layer = page ? GetTargetLayer(page) : nullptr;
    // Without a layer to draw on or a prepared picture the click has no effect, and the prepared
    // state stays for another try.
    if (!layer || !m_mouse.pendingImage) return;
    const int w = GetMapper()->ScaleToDisplay(m_mouse.sealWidth);
    const int h = GetMapper()->ScaleToDisplay(m_mouse.sealHeight);
    // The rectangle is centred on the click. The right and bottom edges are counted from the left
    // and top ones, so an odd size is not cut short by the halving: x = 100 and w = 51 give 75 and
    // 126.
    const CRect r(x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h);
    // Picture, date and the copies on other pages all belong to this one group, so it must stay
    // open until the loop below has finished.
    doc->BeginUndoGroup();
    CEntity* image = doc->NewEntity(kImageOverlay, layer);
    auto* list = static_cast<CPointListBlock*>(image->NewBlock(kPointListBlock));
    BuildRectFromWindow(*list, r.left, r.top, r.right, r.bottom,
                        [this](int wx, int wy) { return WindowToPage(wx, wy); });
    list->SetFilled(false);
    list->SetStyleWord(-1);
    // The entity gets a block of its own, with the picture handed over explicitly, because
    // pendingImage is released at the end of this method. AddBlock then takes over ownership.
    auto owned = std::make_unique<CImageBlock>(*m_mouse.pendingImage);
    owned->SetPicture(m_mouse.pendingImage->GetPicture());
    image->AddBlock(std::move(owned));
    // Stays null for a seal without a date, which the copying loop below tests for.
    CEntity* text = nullptr;
    if (!m_mouse.sealDate.IsEmpty()) {
        text = doc->NewEntity(kText, layer);
        auto* t = static_cast<CTextBlock*>(text->NewBlock(kTextBlock));
        t->SetText(m_mouse.sealDate.str());
        t->SetCharHeight(m_mouse.sealTextHeight);
        t->SetJustification(3);
        t->SetForegroundColor(0);
        t->SetBackgroundColor(0xFFFFFF);
        int iw = 0, ih = 0, res = 0;
        doc->GetCurrentPageImageSize(iw, ih, res);
        // A scale of 0 would divide by zero below, so 1 is used instead.
        const double scale = page->GetScale() != 0 ? page->GetScale() : 1.0;
        // The date is anchored two text heights below the seal. The height is turned from page
        // units into image pixels and then into display units: 0.075 at a scale of 1 and
        // resolution 200 gives 30 pixels before scaling.
        const int below = GetMapper()->ScaleToDisplay(int64_t(2 * m_mouse.sealTextHeight / scale * res));
        t->SetAnchor(WindowToPage((r.left + r.right) / 2, r.bottom + below));
    }
    // The same seal on every other page selected in the page tree, in the same undo step.
    CPageViewData* data = CurrentData();
    std::vector<CPageNode*> others;
    if (auto* selection = dynamic_cast<IPageTreeSelection*>(doc->GetPageTreeView()))
        selection->GetSelectedPages(others);
    for (CPageNode* other : others) {
        // The current page already has its seal and would get a second one. Without view data for
        // the current page no copies are made at all.
        if (!data || !other || other == page) continue;
        // Each page supplies its own target layer. The zero offset puts the copies at the same
        // page coordinates as the original.
        CLayer* target = GetTargetLayer(other);
        for (CEntity* made : {image, text})
            if (made) data->CopyEntityToPage(made, other, CVector3(0, 0, 0), target);
    }
    doc->EndUndoGroup();
    doc->MarkModified(true);
    m_mouse.clickList.clear();
    m_mouse.pendingImage.reset();
    m_mouse.sealChosen = false;
    // Hiding the outline needs only the stored rectangle and its flag, so it still works after the
    // picture has been released.
    HideSealOutline();
    doc->ShowToolbarsForTool(0);
    // The selection is cleared once the seal is in place, so the new entities are not left
    // selected on the current page.
    if (CPageViewData* data = CurrentData()) data->ClearSelection();
    update();
}
