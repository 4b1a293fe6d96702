#pragma once

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/ui/UiService.h"

// The answerer that tests install: it records every message box, dialog and file question and answers them
// from a script without showing a window. Install it for a scope with CScopedAnswerer.
class CTestAnswerer : public IUiAnswerer {
public:
    struct Message {
        CString text;
        CString caption;
        UINT type = 0;
    };
    // Fills the dialog's controls by id and names the button that ends it (IDOK, IDCANCEL or any button id).
    using DialogScript = std::function<int(CDialog&)>;

    std::vector<Message> messages;
    std::vector<UINT> dialogs;  // template ids, in order
    int beeps = 0;

    // Answers for message boxes, taken in order; when none is left the box's default button answers.
    void QueueMessageAnswer(int result) { m_messageAnswers.push_back(result); }
    // A script for every run of the dialog with this template id; dialogs without one are cancelled.
    void AnswerDialog(UINT templateId, DialogScript script) { m_scripts[templateId] = std::move(script); }
    void QueueFileAnswer(const CString& path) { m_fileAnswers.push_back(path); }
    // How the user leaves one file dialog: types a name (empty keeps the box as it is), then picks the
    // file types in order (0-based), then chooses OK or Cancel.
    struct FileChoice {
        CString typed;
        std::vector<int> typeChanges;
        bool ok = true;
    };
    void QueueFileChoice(FileChoice choice) { m_fileChoices.push_back(std::move(choice)); }
    // The files picked, then OK, in the next dialog that lets several be chosen (before other answers).
    void QueueFileSelection(std::vector<CString> files) { m_fileSelections.push_back(std::move(files)); }
    // Every full file question asked, in order, and the name box after each type change.
    std::vector<CFileDialogRequest> fileDialogs;
    std::vector<CString> namesAfterTypeChange;
    // The folder each folder dialog opened in, in order.
    std::vector<CString> folderDialogStarts;

    int OnMessageBox(const CString& text, const CString& caption, UINT type) override;
    int OnModalDialog(CDialog& dialog) override;
    CString OnFileDialog(bool open, const CString& title, const CString& filter,
                         const CString& initial) override;
    CString OnFolderDialog(const CString& title, const CString& initial) override;
    bool OnFileDialogEx(const CFileDialogRequest& request, CFileDialogState& state) override;
    void OnBeep() override { ++beeps; }

private:
    std::deque<int> m_messageAnswers;
    std::deque<CString> m_fileAnswers;
    std::deque<FileChoice> m_fileChoices;
    std::deque<std::vector<CString>> m_fileSelections;
    std::map<UINT, DialogScript> m_scripts;
};

class CScopedAnswerer {
public:
    explicit CScopedAnswerer(IUiAnswerer& answerer) : m_previous(CUiService::Instance().Answerer()) {
        CUiService::Instance().InstallAnswerer(&answerer);
    }
    ~CScopedAnswerer() { CUiService::Instance().InstallAnswerer(m_previous); }
    CScopedAnswerer(const CScopedAnswerer&) = delete;
    CScopedAnswerer& operator=(const CScopedAnswerer&) = delete;

private:
    IUiAnswerer* m_previous;
};
