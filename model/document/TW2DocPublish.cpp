// Publishing a document to an FTP server that serves it over HTTP: the pointer file, the document, its
// sheets and their previews below the root directory, over TLS unless the user agreed to send the password
// in clear. The password lives in the desktop's secret store, never in the settings.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/LogFile.h"
#include "model/document/PackagingHost.h"
#include "model/document/PublishRules.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/NativePath.h"
#include "model/library/PageItem.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/kits/FtpClient.h"
#include "platform/kits/SecretStore.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Carries the publish command from the settings to the final report. ReadSettings fills the record
// handed to AskPublish; OnPublishFtp then writes the pointer file beside the document, logs in,
// and calls StoreSettings once the connection stands. The uploads share that one session and go
// through TransferFileToFtpConnection, which reports progress to the document host. A file that
// fails is noted and the run goes on, so the closing message can list what is missing.
// SessionPassword links storing and reading: it carries the password to the next publish when the
// secret store refuses it.
constexpr UINT ID_PUBLISH_FTP = 34167;
constexpr const char* kSection = "FTP Options";
constexpr const char* kSecretKey = "Zembrix/FTP Options/Password";

void Log(const std::string& text) {
    CLogFile::WriteLine(text.c_str());
}

// The password of this run when no secret service keeps it.
CString& SessionPassword() {
    // Returned by reference, so StoreSettings can fill or empty it; it lives in memory until the
    // process ends.
    static CString password;
    return password;
}

std::string Native(const CString& path) {
    // On a POSIX system a backslash is an ordinary character of a file name, so stored paths need
    // forward slashes before std::filesystem can split them.
    std::string p = path.str();
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The format must hold exactly two %d, minutes before seconds: 125 seconds give 2 and 5.
CString MinSec(const char* format, std::int64_t seconds) {
    char text[96];
    std::snprintf(text, sizeof text, format, static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

// Written under a temporary name beside the target and renamed over it.
bool WriteWhole(const fs::path& target, const std::string& bytes, std::string& why) {
    // "plan.x" is written as ".plan.x.part" in the same folder, so the rename stays on one file
    // system and a reader finds either the old file or the complete new one.
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail to reach the disk only now; without the flush the test below
        // could pass on a full disk.
        out.flush();
        if (!out) {
            why = temp.string() + " cannot be written";
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    // The block above has closed the stream, so the complete file is what gets renamed.
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) why = target.string() + ": " + ec.message();
    return !ec;
}

// The url is not among the saved settings, so it is still unset here as far as this function goes;
// OnPublishFtp uses it after AskPublish.
CPublishSettings ReadSettings() {
    CPublishSettings s;
    s.server = GetProfileString(kSection, "Server", "");
    s.port = GetProfileInt(kSection, "Port", 21);
    s.userName = GetProfileString(kSection, "Username", "");
    s.rootDirectory = GetProfileString(kSection, "Root Directory", "");
    s.passive = GetProfileInt(kSection, "Passive Mode", 0) != 0;
    s.openUrl = GetProfileInt(kSection, "Open URL", 0) != 0;
    // A password an earlier version kept in clear moves into the store first.
    const CProfile& profile = CProfile::Application();
    // Has to run before the lookup below, or a password just moved would not be found until the
    // next publish.
    MoveClearSecretToStore(profile.GetHive(), profile.SectionKey(kSection).c_str(), "Password", kSecretKey);
    std::string error;
    if (auto stored = SecretStore().Lookup(kSecretKey, &error)) s.password = *stored;
    // The fallback for a store that failed or holds nothing: the password StoreSettings kept
    // earlier in this run.
    if (s.password.IsEmpty()) s.password = SessionPassword();
    return s;
}

// Stored only after the server took the login; the password goes to the store, or is kept for this run.
void StoreSettings(const CPublishSettings& s) {
    WriteProfileString(kSection, "Server", s.server);
    WriteProfileInt(kSection, "Port", s.port);
    WriteProfileString(kSection, "Username", s.userName);
    WriteProfileString(kSection, "Root Directory", s.rootDirectory);
    WriteProfileInt(kSection, "Passive Mode", s.passive ? 1 : 0);
    WriteProfileInt(kSection, "Open URL", s.openUrl ? 1 : 0);
    // Overwrites whatever clear text the settings file still held, whether or not the store
    // accepts the password below.
    WriteProfileString(kSection, "Password", "");
    std::string error;
    if (SecretStore().Store(kSecretKey, s.password.str(), &error)) {
        // The store has the password now, so the copy in memory would only grow stale.
        SessionPassword().Empty();
        return;
    }
    // Must be worked out before the next line overwrites the old value. The user is told once per
    // password: publishing again with the same one stays quiet, a changed one brings the message
    // back.
    const bool told = !SessionPassword().IsEmpty() && SessionPassword() == s.password;
    SessionPassword() = s.password;
    if (!told)
        CUiService::Instance().MessageBox(
            "The FTP password cannot be kept in the desktop's password store (" + CString(error) +
                ").\r\n\r\nIt is remembered until Zembrix ends.",
            MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void CTW2Doc1::RegisterPublishCommands() {
    OnCommand(ID_PUBLISH_FTP, [this] { OnPublishFtp(); });
    OnUpdateCommand(ID_PUBLISH_FTP, [](CCmdUI* ui) { ui->Enable(true); });
}

// Sends one local file and returns FALSE when it cannot be measured or sent. An unreadable file is
// shown to the user at once; a failed upload goes to the log, and the caller collects both for its
// closing list. The directory on the server must exist already.
BOOL CTW2Doc1::TransferFileToFtpConnection(CFtpSession& connection, const CString& localPath,
                                           const CString& remoteDir, const CString& remoteName,
                                           const CString& prefix) {
    IDocumentHost* host = GetDocumentHost();
    std::error_code ec;
    const auto length = fs::file_size(Native(localPath), ec);
    if (ec) {
        CUiService::Instance().MessageBox(
            "Could not open " + localPath + "\nReason = " + CString(ec.message()), MB_OK);
        return FALSE;
    }
    // A first guess before anything is measured, counting 4096 bytes a second: 1,228,800 bytes
    // give 300 seconds, shown as 5 min 0 sec.
    CString estimate =
        MinSec(", Est. Rem. Time (at 56K baud): %d min %d sec", static_cast<std::int64_t>(length / 4096));
    if (host) {
        host->SetStatusProgress(0);
        host->SetStatusText(prefix + estimate, 0, 0x100);
    }
    const auto start = std::chrono::steady_clock::now();
    std::int64_t elapsed = 0;
    int bar = 0;
    const bool sent = connection.PutFile(
        Native(localPath), remoteDir.str(), remoteName.str(), FtpBlockSize(length), [&](std::uint64_t bytes) {
            elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                    .count();
            // Scales the time used so far to the bytes still to go. With 250,000 of 1,000,000
            // bytes sent in 10 seconds, 750,000 * 10 / 250,000 gives 30 seconds left. Adding 0.5
            // rounds to the nearest second, and zero bytes would divide by zero.
            const std::int64_t left =
                bytes ? static_cast<std::int64_t>(static_cast<double>(length - bytes) * elapsed / bytes + 0.5)
                      : 0;
            estimate = MinSec(", Est. Rem. Time: %d min %d sec", left);
            // An empty file counts as finished, which also keeps the division away from zero.
            const int percent = length ? static_cast<int>(bytes * 100 / length) : 100;
            if (host) {
                host->SetStatusText(prefix + estimate, 0, 0x100);
                // The bar moves only when the whole percentage has grown, so many small blocks do
                // not redraw it each time.
                if (percent > bar) host->SetStatusProgress(bar = percent);
            }
            return true;
        });
    if (host) {
        host->SetStatusText(prefix + MinSec(", Total Transfer Time: %d min %d sec", elapsed), 0, 0x100);
        host->SetStatusProgress(-1);
    }
    if (!sent) Log("Upload of " + localPath.str() + " failed: " + connection.GetError());
    return sent ? TRUE : FALSE;
}

// Nothing is written or sent until AskPublish returns true. After that, each early return sets the
// progress to -1 first, as the normal end does.
void CTW2Doc1::OnPublishFtp() {
    IPackagingHost* packaging = GetPackagingHost();
    IDocumentHost* host = GetDocumentHost();
    CUiService& ui = CUiService::Instance();
    if (!packaging) return;
    CPublishSettings s = ReadSettings();
    if (!packaging->AskPublish(m_strPath, s)) return;

    // Made absolute so that a bare file name still has a parent folder for the pointer file.
    const fs::path document = fs::absolute(Native(m_strPath));
    const fs::path pointer = document.parent_path() / PointerFileName(m_strPath).str();
    std::string why;
    const bool pointerWritten = WriteWhole(pointer, "ZEMPT " + PointerTarget(s.url).str(), why);
    // A missing pointer file does not stop the publishing; it is logged here and its upload is
    // skipped below.
    if (!pointerWritten) Log("The pointer file was not written: " + why);
    if (host) {
        host->SetStatusProgress(0);
        host->SetStatusText("Uploadinging pages...", 0, 0x100);
    }

    CFtpOptions options;
    options.server = s.server.str();
    options.port = s.port;
    options.user = s.userName.str();
    options.password = s.password.str();
    options.passive = s.passive;
    options.caBundle = packaging->GetFtpCertificates().str();
    CFtpSession ftp;
    bool connected = ftp.Connect(options);
    // The first attempt leaves allowPlain untouched. Only the NoTls failure leads to the question,
    // and only a Yes to a second attempt; another failure, such as a refused login, falls through
    // to the error message.
    if (!connected && ftp.GetFailure() == CFtpSession::Failure::NoTls) {
        // The password would cross the network readable by anyone on the way: only when the user says so.
        const int answer = ui.MessageBox(
            "The FTP server " + s.server +
                " does not offer an encrypted connection.\r\n\r\nYour user name and password would be sent "
                "unencrypted.\r\n\r\nDo you want to publish to this server without encryption?",
            MB_YESNO | MB_ICONEXCLAMATION);
        if (answer == IDYES) {
            options.allowPlain = true;
            connected = ftp.Connect(options);
        } else {
            if (host) host->SetStatusProgress(-1);
            return;
        }
    }
    if (!connected) {
        Log("Publishing to " + s.server.str() + " failed: " + ftp.GetError());
        if (host) host->SetStatusProgress(-1);
        ui.MessageBox(ftp.GetError().empty()
                          ? CString("An error occurred when attempting to create an FTP connection!")
                          : CString(ftp.GetError()),
                      MB_OK);
        return;
    }
    StoreSettings(s);

    std::vector<std::string> failed;
    // A root directory that RemoteParts cannot split counts as having no parts, so the loop below
    // creates nothing.
    const std::vector<std::string> root =
        RemoteParts(s.rootDirectory.str()).value_or(std::vector<std::string>{});
    // Each level is requested in turn, parents first: "a/b/c" asks for a, then a/b, then a/b/c.
    // The results are not looked at, since a directory may exist from an earlier publish.
    for (std::size_t i = 1; i <= root.size(); ++i) ftp.CreateDirectory(JoinParts(root, i));
    const std::string rootDir = JoinParts(root);
    // Gathers failures in one list instead of stopping, so one bad sheet does not hold back the
    // rest.
    auto put = [&](const fs::path& local, const std::string& dir, const std::string& name,
                   const CString& prefix) {
        if (!TransferFileToFtpConnection(ftp, local.string(), dir, name, prefix))
            failed.push_back(local.string() + ": " + ftp.GetError());
    };
    if (pointerWritten)
        put(pointer, rootDir, pointer.filename().string(),
            "Uploading: " + CString(pointer.filename().string()));
    put(document, rootDir, document.filename().string(),
        "Uploading: " + CString(document.filename().string()));

    const int count = m_pModel->GetPageCount();
    int n = 1;
    char text[1024];
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next(), ++n) {
        std::snprintf(text, sizeof text, "Page %d", n);
        if (host) host->SetStatusText(text, 0, 0x100);
        for (const auto& item : page->GetItems()) {
            auto* image = dynamic_cast<CPageImage*>(item.get());
            if (!image) continue;
            std::string t = image->GetImageFileName();
            const std::size_t suffix = t.find(";PG");
            if (suffix != std::string::npos) {
                // ";PG" is followed by the page number within a multi-page file. "scan.tif;PG1" is
                // cut to "scan.tif" and sent; "scan.tif;PG2" is passed over, so the file does not
                // travel once per page.
                if (std::atoi(t.c_str() + suffix + 3) > 1) continue;  // sent with its first page
                t.resize(suffix);
            }
            if (t.empty()) continue;
            // Uses the name with its folders but without the ";PG" suffix, looked up relative to
            // the document.
            const std::string local = ResolveNativeFile(t, document.string());
            // The stored folders become folders below the root; a name that climbs out is not sent.
            const std::size_t cut = t.find_last_of("/\\");
            const std::string name = cut == std::string::npos ? t : t.substr(cut + 1);
            // "sheets/a/scan.tif" splits into the name "scan.tif" and the parts "sheets" and "a";
            // a name without folders gives an empty string here and lands in the root directory.
            const auto parts = RemoteParts(cut == std::string::npos ? std::string() : t.substr(0, cut));
            if (!parts || name.empty() || name == "..") {
                failed.push_back(t + ": the name leads outside the root directory");
                continue;
            }
            // Starts from a copy of the root parts, so the folders of one image do not pile up on
            // those of the next.
            std::vector<std::string> dirs = root;
            for (const std::string& part : *parts) {
                dirs.push_back(part);
                std::snprintf(text, sizeof text, "Page %d Subdirectory: %s", n, part.c_str());
                if (host) host->SetStatusText(text, 0, 0x100);
                ftp.CreateDirectory(JoinParts(dirs));
            }
            const std::string dir = JoinParts(dirs);
            std::snprintf(text, sizeof text, "Page %d of %d Uploading: %s", n, count, t.c_str());
            put(local, dir, name, text);
            // The preview sits beside its sheet with "pv.gp4" in place of the extension:
            // "scan.tif" has "scanpv.gp4". The server name below is built the same way, so the
            // pair stays together.
            const fs::path preview = fs::path(local).replace_extension().string() + "pv.gp4";
            std::error_code ec;
            // A sheet without a preview is normal and is not counted as a failure.
            if (fs::is_regular_file(preview, ec)) {
                std::snprintf(text, sizeof text, "Page %d Uploading: %s", n, preview.c_str());
                put(preview, dir, fs::path(name).replace_extension().string() + "pv.gp4", text);
            }
        }
    }
    if (host) host->SetStatusProgress(-1);
    if (failed.empty()) {
        if (host) host->SetStatusText("Upload complete.", 0, 0x100);
    } else {
        CString list;
        // Keeps the message box to a readable height: with 12 failures, ten are listed and "..."
        // stands for the other two.
        for (std::size_t i = 0; i < failed.size() && i < 10; ++i) list += CString(failed[i]) + "\r\n";
        if (failed.size() > 10) list += "...\r\n";
        if (host) host->SetStatusText("Upload failed.", 0, 0x100);
        ui.MessageBox("These files were not uploaded:\r\n\r\n" + list, MB_OK);
    }
    ftp.Close();
    // Opened after the session is closed, and also when some files failed.
    if (s.openUrl && !s.url.IsEmpty()) packaging->OpenAddress(s.url);
}
