#include <exception>

#include "app/frame/MainFrame.h"
#include "foundation/LogFile.h"
#include "platform/base/TextEncoding.h"
#include "platform/kits/HttpClient.h"
#include "platform/ui/UiService.h"

CString CMainFrame::SendHttpRequest(const CString& url, int /*flag*/) {
    m_strLastHttpError.Empty();
    const std::string& target = url.str();
    CHttpGetOptions options;
    options.maxBodyBytes = 5000;
    // An https request must be answered by the origin server, never by a cache on the way.
    options.noCache = CString(target.substr(0, 6)).CompareNoCase("https:") == 0;
    CString host(UrlHost(target));
    SetStatusText("Contacting " + host, 0, 256);

    CHttpReply reply;
    try {
        reply = HttpGet(target, options);
    } catch (const std::exception& e) {
        reply = CHttpReply();
        reply.error = e.what();
    } catch (...) {
        reply = CHttpReply();
        reply.error = "The request could not be sent.";
    }
    SetStatusText("", 0, 256);

    if (!reply.ok) {
        m_strLastHttpError = reply.error;
        // The query may carry credentials: the log gets the address without it.
        CLogFile::Printf("CMainFrame::SendHttpRequest SECOND Catch Error: %s (%s)", reply.error.c_str(),
                         UrlForLog(target).c_str());
        AfxMessageBox("The request to " + (host.IsEmpty() ? CString("the server") : host) + " failed:\n" +
                          CString(reply.error),
                      MB_OK | MB_ICONEXCLAMATION);
        return CString();
    }
    CString text(Utf8FromStoredText(reply.body));
    text.TrimRight(" \t\r\n\v\f");
    return text;
}
