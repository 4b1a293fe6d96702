/*
 * Asks what Save As should do with page files outside the chosen folder, then carries out the
 * answer. AskAndCopyPages first compares the devices of the two paths, because the dialog
 * withdraws its "do not copy" button when they differ. Any copying is finished before the button's
 * id goes back to the caller.
 */
#include "model/document/CopyPagesDlg.h"

#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "model/document/TW2Doc1.h"
#include "model/util/SplitPath.h"
#include "platform/ui/UiService.h"

CCopyPagesDlg::CCopyPagesDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("Copy Pages ?");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        "Some page files may be located outside the folder where you have chosen to save your document!\n\n"
        "What do you want to do?",
        this));
    const struct {
        int id;
        const char* text;
    } buttons[] = {
        {kRetainStructure, "Copy the page files\nRETAINING THE DIRECTORY STRUCTURE."},
        {kConsolidate,
         "Copy the page files and  CONSOLIDATE  them\nin the directory with the Zembrix index file."},
        {kDoNotCopy, "DO NOT COPY the page files."},
        {kCancelSave, "CANCEL Save !  "},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        AddButton(b.id, button);
        layout->addWidget(button);
        // The handler runs after the constructor has returned, when the buttons array is gone, so
        // it captures a copy of the id and not the reference b.
        const int id = b.id;
        OnCommand(static_cast<UINT>(id), [this, id] { EndDialog(id); });
    }
}

bool CCopyPagesDlg::OnInitDialog() {
    if (!m_bCopyOptional) {
        SetDlgItemText(kDoNotCopy, "Save to different device REQUIRES copy!");
        EnableDlgItem(kDoNotCopy, false);
    }
    return true;
}

namespace {
// Two folders on one device: the "drive" of this system.
bool SameDevice(const CString& a, const CString& b) {
    auto folder = [](const CString& p) {
        // Backslashes become slashes first, since parent_path on a POSIX system would not split at
        // them. The folder may not exist yet, so the search climbs to the nearest one that does; a
        // bare file name has no parent and gives ".".
        std::string n = p.str();
        for (char& c : n)
            if (c == '\\') c = '/';
        std::filesystem::path f = std::filesystem::path(n).parent_path();
        std::error_code ec;
        while (!f.empty() && !std::filesystem::exists(f, ec)) f = f.parent_path();
        return f.empty() ? std::string(".") : f.string();
    };
    struct stat sa {
    }, sb{};
    // When either folder cannot be examined, the devices count as the same and the copy stays
    // optional.
    if (::stat(folder(a).c_str(), &sa) != 0 || ::stat(folder(b).c_str(), &sb) != 0) return true;
    return sa.st_dev == sb.st_dev;
}
}  // namespace

int AskAndCopyPages(CTW2Doc1& doc, const CString& newPath, const CString& oldPath) {
    CCopyPagesDlg dialog;
    // This must be set before DoModal, because OnInitDialog reads it to decide whether to disable
    // the button.
    dialog.m_bCopyOptional = SameDevice(newPath, oldPath);
    const int answer = dialog.DoModal();
    if (answer == CCopyPagesDlg::kRetainStructure) {
        // CopyPageFiles takes the old path first, the reverse of this function's own parameters.
        const CCopyPagesReport report = doc.CopyPageFiles(oldPath, newPath, false);
        if (!report.failed.empty() || !report.conflicts.empty()) {
            CString text =
                "Some page files were not copied; the document goes on naming them where they are:\n";
            for (const CString& f : report.failed) text += "\n" + f + " (could not be copied)";
            for (const CString& f : report.conflicts)
                text += "\n" + f + " (another file of that name is there)";
            CUiService::Instance().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
    } else if (answer == CCopyPagesDlg::kConsolidate) {
        // Drive and directory without the file name give the folder that receives the page files.
        const CSplitPath split(newPath);
        doc.CopyPageFilesToFolder(split.m_strDrive + split.m_strDir, false);
    }
    // The other answers, including 0, copy nothing, so the caller must tell a cancelled save from
    // "do not copy" by this value.
    return answer;
}
