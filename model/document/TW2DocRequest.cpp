// Collaboration request files: a project document downloaded from the collaboration server after the
// user's role and the project's state have been asked for.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "formats/DocFormat.h"
#include "formats/TextHelpers.h"
#include "foundation/security/DocScrambler.h"
#include "model/document/CollabServices.h"
#include "model/document/IndirectFiles.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Turns a request file into an open document. OpenRequestFile reads and checks the request,
// settles the account, asks the server first for the user's role and then for the project's state,
// and finally hands the server's document or a local copy to OpenRequestedDocument. Requests
// travel through SendCollabRequest, and ReplyReader turns the answers into a CCollabReply. The
// functions held by CollabServices supply the login, the update question and the parser, and can
// be replaced. The account kept on the document lets ValidateOriginator ask for the role again
// later without a prompt.
bool IsHttpAddress(const CString& path) {
    const CString lower = CString(path).MakeLower();
    return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

std::string NativePath(const CString& path) {
    // Works on a copy; file calls here need forward slashes, while request files and settings may
    // hold backslashes.
    std::string p = path.str();
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// The name and extension of a path or address; "" when it names no file.
CString FileNameOf(const CString& path) {
    const std::string& p = path.str();
    const size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    // Matters when the path has no slash at all: "C:plan.x" is still whole here and becomes
    // "plan.x".
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);  // "C:name"
    // These would name a folder, and the result is appended to the path of the local copy.
    if (name.empty() || name == "." || name == "..") return CString();
    return name;
}

bool Exists(const CString& path) {
    // The error code overload keeps an unreadable path from throwing; it simply counts as not
    // existing. Folders do not count either.
    std::error_code ec;
    return !path.IsEmpty() && fs::is_regular_file(fs::path(NativePath(path)), ec);
}

// A host name, optionally with a port: nothing that could carry a path, a query or an account.
bool IsPlainHostName(const CString& name) {
    // The name is pasted between the scheme and the path of an address, so characters such as "/",
    // "?" and "@" would change where the request and the password go. "collab.example:8080"
    // passes, "user@host" does not.
    const std::string& s = name.str();
    return !s.empty() && s.front() != '.' && s.front() != '-' && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
    });
}

int Ask(const CString& text, UINT type) {
    return CUiService::Instance().MessageBox(text, type);
}

// One request to the collaboration server and its reply parsed; a request that cannot be sent gives a
// reply without an errorCode.
CCollabReply SendCollabRequest(IDocumentHost& host, CString url, bool localhostReplies) {
    // The url is taken by value, so the caller's string stays as it was. Query values are already
    // encoded; this catches blanks elsewhere in the address.
    url.Replace(" ", "%20");
    CString reply;
    CString reason;
    if (!host.SendHttpRequest(url, reply, reason)) {
        CCollabReply failed;
        // The reason travels in the description, so callers can treat a failed connection like a
        // refusal: without an errorCode, Succeeded is false.
        failed.errorDescription = reason;
        return failed;
    }
    if (localhostReplies) {
        // Keeps addresses in a local server's reply in line with CollabScheme, which speaks plain
        // http to that machine.
        reply.Replace("https://localhost", "http://localhost");
        reply.Replace("https://127.0.0.1", "http://127.0.0.1");
    }
    CCollabServices& services = CollabServices();
    // An unset parser falls back to the built-in one, since calling an empty std::function would
    // throw.
    return services.parseReply ? services.parseReply(reply) : ParseCollabReply(reply);
}

}  // namespace

// --- settings the host serves by default

CString IDocumentHost::GetCollabServerAddress() const {
    // Reads the same profile entry that SetCollabServerAddress writes, so a redirect accepted in
    // OpenRequestFile is seen by the next call. Without an entry the local machine is used.
    return GetProfileString("Collab Server", "Address", "localhost");
}

void IDocumentHost::SetCollabServerAddress(const CString& address) {
    WriteProfileString("Collab Server", "Address", address);
}

// --- reading a request

bool CTW2Doc1::ReadRequestFile(const CString& path, int type, std::string& text) {
    return ReadRequestFileText(path, type, text);
}

CTW2Doc1::RequestFields CTW2Doc1::ParseRequestFile(const std::string& text) {
    return ParseRequestFileText(text);
}

// Accepts 1 to 64 letters, digits, "-", "_" and ".". The id becomes a folder name below the
// collaboration root, so separators are out, and so is "..": "P-20.a" passes, while "a/b" and
// "a..b" do not.
bool CTW2Doc1::IsValidProjectId(const CString& id) {
    const std::string& s = id.str();
    if (s.empty() || s.size() > 64 || s.find("..") != std::string::npos) return false;
    // Two or more dots were refused above, so this catches the single ".", which would mean the
    // root folder itself.
    if (s.find_first_not_of('.') == std::string::npos) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

// Percent-encodes byte by byte, so "&" or "=" in a password cannot start a new query parameter.
// "a+b" becomes "a%2Bb"; a blank becomes "%20".
CString CTW2Doc1::EncodeQueryValue(const CString& value) {
    static const char* const hex = "0123456789ABCDEF";
    CString out;
    // Unsigned on purpose: with a signed char, bytes above 127 would be negative, which is out of
    // range for isalnum and for the index into hex.
    for (unsigned char c : value.str()) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '@') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

CString CTW2Doc1::CollabScheme(const CString& server) {
    // A port does not make the local server another one.
    CString host = server;
    // "localhost:8080" is compared as "localhost". Without a colon, Find gives a negative index
    // and the name stays whole.
    if (const int colon = host.Find(':'); colon >= 0) host = host.Left(colon);
    return host.CompareNoCase("localhost") == 0 || host.CompareNoCase("127.0.0.1") == 0 ? "http://"
                                                                                        : "https://";
}

CString CTW2Doc1::GetProjectId() const {
    // The model's own id wins. The one from the request file serves until a model with an id is
    // loaded, and also when there is no model.
    const std::string model = m_pModel ? m_pModel->GetProjectId() : std::string();
    return model.empty() ? m_strPointerProjectId : CString(model);
}

// Answers 3 for the originator, 2 for a co-originator, 1 for a reviewer and 0 for anything else.
// Zero also covers a missing host, an invalid id, no account and a failed request, so a caller
// cannot tell "no role" from "could not ask".
int CTW2Doc1::ValidateOriginator() {
    IDocumentHost* host = GetDocumentHost();
    const CString id = GetProjectId();
    if (!host || id.IsEmpty() || !IsValidProjectId(id)) return 0;
    CString user = m_strCollabUser;
    CString password = m_strCollabPassword;
    // User and password are replaced as a pair, so a name from this session is never combined with
    // a remembered password.
    if (user.IsEmpty() || password.IsEmpty()) {
        user = GetProfileString("Collab", "User", "");
        password = host->GetRememberedCollabPassword();
    }
    // Without an account there is nobody to ask about; a question for a login would be out of place here.
    if (user.IsEmpty() || password.IsEmpty()) return 0;
    const CString server = host->GetCollabServerAddress();
    const CCollabReply role = SendCollabRequest(
        *host,
        CollabScheme(server) + server + "/Collab/LoginZembrix.aspx?action=validateoriginator" +
            "&projectid=" + EncodeQueryValue(id) + "&version=cstrVersion" +
            "&emailaddr=" + EncodeQueryValue(user) + "&password=" + EncodeQueryValue(password),
        true);
    // A redirect to another server ends here as 0 as well; only OpenRequestFile follows one,
    // because that needs the user's consent.
    if (!role.Succeeded()) return 0;
    if (role.userType.CompareNoCase("Originator") == 0) return 3;
    if (role.userType.CompareNoCase("Co-Originator") == 0) return 2;
    if (role.userType.CompareNoCase("Reviewer") == 0) return 1;
    return 0;
}

// --- the collaboration client's stand-ins

bool CCollabReply::Succeeded() const {
    // An empty code means no usable reply arrived. It has to be tested separately, because
    // CollabFieldValue reads an empty field as 0, which would look like success.
    return !errorCode.IsEmpty() && CollabFieldValue(errorCode) == 0;
}

// Reads a leading number and ignores what follows it: " -38 x" gives -38, and a field without
// digits gives 0. Values too large for an int are held at its limits instead of wrapping round.
int CollabFieldValue(const CString& field) {
    const std::string& s = field.str();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Capped at 2^31 after each digit, so even a very long row of digits cannot overflow the long
    // long. The last line lowers the positive case to 2^31 - 1; the negative one may use the full
    // 2^31.
    long long value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        value = std::min<long long>(value * 10 + (s[i] - '0'), 1LL << 31);
    return static_cast<int>(negative ? -value : std::min<long long>(value, (1LL << 31) - 1));
}

namespace {

// A small reader of the reply's elements: start tags with attributes, end tags and empty elements;
// the prolog, comments and text between elements are skipped.
class ReplyReader {
public:
    // Keeps a reference, not a copy, so the text must outlive the reader.
    explicit ReplyReader(const std::string& text) : m_text(text) {}

    // Goes from one "<" to the next and is true only when a root was seen and each opened element
    // was closed. For a zemml element holding an empty CollabResponse, depth goes to 1, the
    // attributes are taken, depth stays 1, and the end tag brings it back to 0. On false, fields
    // may be partly filled; ParseCollabReply then drops them.
    bool Read(CCollabReply& fields) {
        int depth = 0;
        bool rootSeen = false;
        bool inRoot = false;
        for (;;) {
            const size_t open = m_text.find('<', m_at);
            if (open == std::string::npos) return rootSeen && depth == 0;
            m_at = open + 1;
            // The comment form must be tried before the plain "!" form, or a ">" inside a comment
            // would end it too early.
            if (Skip("?", "?>") || Skip("!--", "-->") || Skip("!", ">")) continue;
            if (m_at < m_text.size() && m_text[m_at] == '/') {
                ++m_at;
                const std::string name = Name();
                // The depth test has to come before back(), which is undefined on an empty vector.
                // End tags must match their start tags exactly, case included, though the known
                // element names are compared without regard to case.
                if (!Expect('>') || depth == 0 || m_names.back() != name) return false;
                m_names.pop_back();
                if (--depth == 0) inRoot = false;
                continue;
            }
            const std::string name = Name();
            if (name.empty()) return false;
            std::vector<std::pair<std::string, std::string>> attributes;
            bool empty = false;
            if (!Attributes(attributes, empty)) return false;
            if (depth == 0) {
                // Allows a single root and no other name for it, so an HTML error page is rejected
                // at its first element.
                if (rootSeen || CString(name).CompareNoCase("zemml") != 0) return false;
                rootSeen = true;
                inRoot = true;
            } else if (depth == 1 && inRoot && CString(name).CompareNoCase("CollabResponse") == 0) {
                // Taken only from direct children of the root. A second CollabResponse would
                // overwrite the fields it repeats.
                for (const auto& [key, value] : attributes) Assign(fields, key, XmlUnescape(CString(value)));
            }
            // An empty element has no end tag to come, so it must not be pushed or counted.
            if (!empty) {
                m_names.push_back(name);
                ++depth;
            } else if (depth == 0) {
                inRoot = false;
            }
        }
    }

private:
    // Attributes with other names are ignored, so a server may send more than is read here.
    static void Assign(CCollabReply& f, const std::string& key, const CString& value) {
        const CString k(key);
        if (k.CompareNoCase("errorCode") == 0)
            f.errorCode = value;
        else if (k.CompareNoCase("errorDescription") == 0)
            f.errorDescription = value;
        else if (k.CompareNoCase("domainName") == 0)
            f.domainName = value;
        else if (k.CompareNoCase("projectStatus") == 0)
            f.projectStatus = value;
        else if (k.CompareNoCase("userType") == 0)
            f.userType = value;
    }
    // Consumes a construct and returns true, or leaves the position alone and returns false. One
    // that is never closed swallows the rest of the text; Read then finds no further "<" and
    // judges by the depth reached.
    bool Skip(const char* start, const char* end) {
        if (m_text.compare(m_at, std::char_traits<char>::length(start), start) != 0) return false;
        const size_t close = m_text.find(end, m_at);
        m_at = close == std::string::npos ? m_text.size() : close + std::char_traits<char>::length(end);
        return true;
    }
    void Blanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    // Returns an empty string when no name starts here. Callers count that as malformed, which
    // also keeps empty names out of m_names.
    std::string Name() {
        const size_t from = m_at;
        while (m_at < m_text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
            if (!std::isalnum(c) && c != '_' && c != '-' && c != ':' && c != '.') break;
            ++m_at;
        }
        return m_text.substr(from, m_at - from);
    }
    // Skips blanks first, so "key = value" spacing and a blank before ">" are accepted. The
    // character is consumed only when it matches.
    bool Expect(char c) {
        Blanks();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    // Starts behind the element name and stops behind the closing ">" or "/>". False means broken
    // markup: the text ran out, a key has no "=", or a value has no quotes.
    bool Attributes(std::vector<std::pair<std::string, std::string>>& out, bool& empty) {
        for (;;) {
            Blanks();
            if (m_at >= m_text.size()) return false;
            if (m_text[m_at] == '>') {
                ++m_at;
                return true;
            }
            if (m_text.compare(m_at, 2, "/>") == 0) {
                m_at += 2;
                empty = true;
                return true;
            }
            const std::string key = Name();
            if (key.empty() || !Expect('=')) return false;
            Blanks();
            if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\'')) return false;
            const char quote = m_text[m_at++];
            // The search runs to the same kind of quote that opened the value, so the value may
            // hold ">" or the other quote.
            const size_t close = m_text.find(quote, m_at);
            if (close == std::string::npos) return false;
            out.emplace_back(key, m_text.substr(m_at, close - m_at));
            m_at = close + 1;
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
    // The elements still open, outermost first; its size equals depth in Read.
    std::vector<std::string> m_names;
};

}  // namespace

CCollabReply ParseCollabReply(const CString& reply) {
    CCollabReply fields;
    if (reply.IsEmpty()) return fields;
    // The reply may arrive with its markup escaped: "&lt;zemml&gt;" has to become a tag before the
    // reader looks for "<".
    CString text = XmlUnescape(reply);
    text.Replace("\r\n", " ");
    ReplyReader reader(text.str());
    // A fresh reply, not the partly filled one: an errorCode of 0 read before the text broke off
    // must not count as success.
    if (!reader.Read(fields)) return CCollabReply();
    return fields;
}

// With these defaults, a request that needs a login ends without opening, because askLogin returns
// false, and checkForUpdate finds an empty question and goes straight on.
CCollabServices DefaultCollabServices() {
    CCollabServices s;
    s.parseReply = ParseCollabReply;
    s.askLogin = [](const CString&, CString&, CString&) {
        CUiService::Instance().MessageBox("The collaboration login dialog is not available yet.", MB_OK);
        return false;
    };
    s.updateQuestion = [](CTW2Doc1&, const CString&, const CString&) { return CString(); };
    return s;
}

CCollabServices& CollabServices() {
    // Built on the first call and shared afterwards. Callers get a reference, so a function
    // replaced here takes effect for later requests.
    static CCollabServices services = DefaultCollabServices();
    return services;
}

// --- opening

BOOL CTW2Doc1::OpenRequestedDocument(const CString& path) {
    // A request that leads to another request file (or round a circle of them) ends here.
    if (m_nIndirectDepth >= 8) {
        // The counter stands at 8 when eight openings are nested inside one another on this
        // document; the ninth is refused before it can recurse further.
        ReportFailure("Unable to Open\n\n" + path + "\n\nThe request files lead round in a circle.");
        return FALSE;
    }
    // Raised only while OpenDocument runs, so requests opened one after another do not add up,
    // only nested ones.
    ++m_nIndirectDepth;
    const BOOL opened = OpenDocument(path);
    --m_nIndirectDepth;
    return opened;
}

// The order matters: the id is checked before it enters an address or a path, the role is settled
// before the project's state is asked, and another open copy is closed before the new one loads.
// Returning FALSE without a message means that the user declined or that the text was no
// collaboration request.
BOOL CTW2Doc1::OpenRequestFile(const CString& path, int type) {
    IDocumentHost* host = GetDocumentHost();
    CCollabServices& services = CollabServices();
    // Returns FALSE itself, so a failing step can report and leave in one statement.
    auto unableToOpen = [&](const CString& why) {
        ReportFailure("Unable to Open\n\n" + path + (why.IsEmpty() ? "" : "\n\n" + why));
        return FALSE;
    };

    std::string text;
    if (!ReadRequestFile(path, type, text)) return unableToOpen(WhyNotReadable(path));
    // These two types are used once: the text is in memory by now, and the file goes even if the
    // request is refused further down. A failed removal is ignored.
    if (type == DOC_TYPE_QUEST || type == DOC_TYPE_UPDATE) {
        std::error_code ec;
        fs::remove(fs::path(NativePath(path)), ec);
    }
    const RequestFields f = ParseRequestFile(text);
    if (!f.collab) return FALSE;
    // Stays set from here on, also when a later step fails; only the choice of the local copy
    // below clears it.
    m_bCollab = TRUE;
    // The id goes into addresses and into the local copy's path.
    if (!IsValidProjectId(f.projectId))
        return unableToOpen("The project identifier \"" + f.projectId + "\" is not valid.");
    if (!host) return unableToOpen("Requests to the collaboration server are not available yet.");
    // Lets GetProjectId answer before a model is loaded.
    m_strPointerProjectId = f.projectId;
    const CString& id = f.projectId;
    const CString display = host->GetCollabDisplayName();

    CString server = host->GetCollabServerAddress();
    CString user = f.user;
    CString password = f.password;
    // Replaced as a pair, as in ValidateOriginator, so the two always come from one source.
    if (user.IsEmpty() || password.IsEmpty()) {
        user = GetProfileString("Collab", "User", "");
        password = host->GetRememberedCollabPassword();
    }
    // A REQUEST file asks even when an account is known. Other types ask only when a part is
    // missing.
    if (user.IsEmpty() || password.IsEmpty() || type == DOC_TYPE_REQUEST) {
        CString prompt;
        prompt.Format(" project %s from %s\r\n", id.c_str(), server.c_str());
        prompt = "To download " + display + prompt + "Please enter your E-mail address and Password.";
        if (!services.askLogin || !services.askLogin(prompt, user, password)) return FALSE;
    }
    // Kept on the document before the server has confirmed them; ValidateOriginator tries these
    // first.
    m_strCollabUser = user;
    m_strCollabPassword = password;
    // Encoded once and reused for both requests, including the one to a server reached by a
    // redirect.
    const CString account =
        "&emailaddr=" + EncodeQueryValue(user) + "&password=" + EncodeQueryValue(password);

    // The role, following the server to another one only when the user agrees, and only once in a row.
    CCollabReply role;
    bool redirected = false;
    for (;;) {
        role = SendCollabRequest(*host,
                                 CollabScheme(server) + server +
                                     "/Collab/LoginZembrix.aspx?action=validateoriginator" +
                                     "&projectid=" + EncodeQueryValue(id) + "&version=cstrVersion" + account,
                                 true);
        if (role.Succeeded()) break;
        // Code -38 means that another server handles the project, named in domainName. If A names
        // B and the user agrees, the loop asks B; if B also answers -38, redirected is already
        // true and the opening ends. So at most two role requests are sent.
        if (!role.errorCode.IsEmpty() && CollabFieldValue(role.errorCode) == -38) {
            const CString next = role.domainName;
            if (!IsPlainHostName(next) || redirected) {
                Ask(display + " Error: " + role.errorCode + "\r\n" + "The server " + server +
                        (redirected ? " sent the request on again, to " + next + "."
                                    : CString(" sent the request on without naming a usable server.")) +
                        "\r\nThe project was not opened.",
                    MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
            const CString question =
                "The " + display + " server " + server + " sends this request on to " + next +
                ".\r\n\r\nDo you want to send your E-mail address and Password to " + next + "?";
            // No is the default button, so pressing Enter by habit does not send the password to
            // another server.
            if (Ask(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return FALSE;
            server = next;
            host->SetCollabServerAddress(server);
            redirected = true;
            continue;
        }
        CString description = role.errorDescription;
        // The server writes line breaks as a backslash and a letter; they become real control
        // characters for the message box.
        description.Replace("\\r", "\r");
        description.Replace("\\n", "\n");
        Ask(display + " Error: " + role.errorCode + "\r\n" + description, MB_OK);
        return FALSE;
    }

    const CCollabReply status = SendCollabRequest(*host,
                                                  CollabScheme(server) + server +
                                                      "/Collab/LoginZembrix.aspx?action=getprojectstatus" +
                                                      "&projectid=" + EncodeQueryValue(id) + account,
                                                  false);
    // Only a successful reply can stop the opening. If the state cannot be found out, the role
    // accepted above is enough to go on.
    if (status.Succeeded()) {
        const int state = CollabFieldValue(status.projectStatus);
        // State 1 is the active one; each other value gets its own wording or the general one and
        // ends the opening.
        if (state != 1) {
            CString text = "Project " + id;
            switch (state) {
                case 0:
                    text += " is closed!";
                    break;
                case 2:
                case 5:
                    text += " is not active!\r\n\r\nThe registration is not complete.";
                    break;
                case 3:
                    text += " is not active!\r\n\r\nThe fees have not been paid.";
                    break;
                case 4:
                    text += " is disabled!";
                    break;
                default:
                    text += " is not active! *";
                    break;
            }
            Ask(text, MB_OK);
            return FALSE;
        }
    }

    // Reached only after the server has accepted the account, so a mistyped password is not
    // remembered.
    host->RememberCollabCredentials(user, password);

    // A web address is used as it stands. Anything else is resolved against the request file, and
    // an empty result means that the target was refused.
    const CString documentPath = IsHttpAddress(f.target) ? f.target : ResolvePointerTarget(path, f.target);
    if (documentPath.IsEmpty())
        return unableToOpen("The document it names lies outside its folder: " + f.target);
    CString localCopy;
    // With the root "/data/Collab", the id "P7" and the target "docs/plan.x", the copy is
    // "/data/Collab/P7/plan.x". When the target names no file, localCopy stays empty and
    // checkForUpdate finds nothing to ask about.
    if (const CString name = FileNameOf(f.target); !name.IsEmpty()) {
        CString root = GetProfileString("Collab", "Collab Root Dir",
                                        CPlatformDirs::ProgramFolder() + host->GetCollabFolderName());
        if (root.Right(1) != "\\" && root.Right(1) != "/") root += "/";
        localCopy = root + id + "/" + name;
    }

    // The local copy may be updated or opened instead; a QUEST file never asks.
    CString chosen = documentPath;
    // False means that the user cancelled. True means go on with chosen, which is still the
    // server's document unless the local copy was picked here.
    auto checkForUpdate = [&]() -> bool {
        if (!Exists(localCopy) || !services.updateQuestion) return true;
        const CString question = services.updateQuestion(*this, documentPath, id);
        if (question.IsEmpty() || type == DOC_TYPE_QUEST) return true;
        if (Ask(question, MB_YESNO | MB_ICONQUESTION) == IDYES) return true;
        // The wording of the question decides: the local copy is offered only if the text contains
        // this phrase, so a replacement for updateQuestion has to keep it exactly.
        if (question.Find("OPEN YOUR COPY") < 0) return false;
        if (Ask("Do you want to open your LOCAL COPY of project " + id + " now?",
                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        chosen = localCopy;
        // The local copy is opened as an ordinary document, not as a collaboration download.
        m_bCollab = FALSE;
        return true;
    };

    const bool originator =
        role.userType.CompareNoCase("Co-Originator") == 0 || role.userType.CompareNoCase("Originator") == 0;
    // Reviewers and unknown roles take the short way: no other window is closed and the opening is
    // not counted.
    if (!originator) {
        if (!checkForUpdate()) return FALSE;
        return OpenRequestedDocument(chosen);
    }

    for (CTW2Doc1* other : host->GetOpenDocuments()) {
        // The document that is handling the request already carries the same id through
        // m_strPointerProjectId, so it must skip itself.
        if (!other || other == this || other->GetProjectId() != id) continue;
        if (other->IsModified()) {
            const CString warning =
                "WARNING!\r\n\r\n"
                "If you get an update of this project from the " +
                display +
                " website now,\r\n"
                "you will lose any changes you may have made!\r\n\r\n"
                "If you want to save your changes before proceeding with the update,\r\n"
                "you should click NO below, then Select File - Return to " +
                display +
                ".\r\n\r\n"
                "Do you want to continue with the Update\r\nand lose any changes you have made?";
            if (Ask(warning, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
        }
        other->OnCloseDocument();
        // Leaves at once, because closing may destroy the document and change the list being
        // walked. So one other copy at most is closed.
        break;
    }
    if (!checkForUpdate()) return FALSE;
    host->CountCollabOpening();
    if (!OpenRequestedDocument(chosen)) {
        Ask("Project " + id + "was not found!\r\n", MB_OK);
        return FALSE;
    }
    // The comparison ignores case, and the text appears only once the document is open.
    if (type == DOC_TYPE_REQUEST && f.action.CompareNoCase("co-originate") == 0)
        host->SetStatusText("Downloading " + display + " project " + id, 0, 256);
    return TRUE;
}
