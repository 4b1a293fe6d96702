#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "collab/UploadWorker.h"
#include "platform/ui/Dialog.h"

class QProgressBar;

// "Upload": sends one file to a directory of an FTP server on the program's one worker thread, with a bar,
// the bytes sent, the percentage and the times. The button's text is the state: "Upload Now", "Stop"
// (the worker runs), "Continue" (it ended). Automatic mode starts by itself and ends by itself. The result
// is IDOK when the whole file was sent, kNotSent otherwise. The dialog never ends while its worker runs.
class CUploadDlg : public CDialog {
public:
    static constexpr UINT IDD = 942;
    static constexpr int kNotSent = 1638;
    static constexpr int kStatus = 1474, kSent = 1774, kTotal = 1773, kBar = 1771, kElapsed = 1772,
                         kPercent = 1641, kRemaining = 637, kHint = 1777, kPointer = 1776, kButton = 1775,
                         kSingleThread = 1778;
    // The worker's refresh notification (no control sends it).
    static constexpr int kRefresh = 1774;

    CUploadDlg(const CString& localFile, const CString& server, const CString& userName,
               const CString& password, const CString& remoteDir, const CString& text, bool automatic,
               QWidget* parent = nullptr);
    ~CUploadDlg() override;

    // TLS, passive mode and the certificates to trust for the connection.
    CFtpOptions m_ftpOptions;

    CString m_strLocalFile, m_strServer, m_strUserName, m_strPassword, m_strRemoteDir;
    CString m_strElapsed, m_strPercent, m_strRemaining, m_strTotal, m_strSent, m_strStatus;
    bool m_bAutomatic = false;
    std::atomic<bool> m_bStop{false};
    std::uint64_t m_nSent = 0, m_nTotal = 0;
    int m_nPercent = 0, m_nBarPos = 0;

    void StartUpload();
    bool IsWorking() const { return m_worker.joinable() && !m_bWorkerDone; }

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnCancel() override;  // the close box and Esc

private:
    void OnUploadNow();
    void OnRefresh();
    void Finish();
    void Post(int command);

    std::mutex m_lock;
    CUploadProgress m_progress;  // under m_lock
    std::thread m_worker;
    std::atomic<bool> m_bWorkerDone{false};
    QProgressBar* m_bar = nullptr;
};
