#pragma once

#include <functional>

#include "platform/base/String.h"

class CTW2Doc1;

// The fields of a collaboration server's reply that opening a project reads; "" when missing.
struct CCollabReply {
    CString errorCode;
    CString errorDescription;
    CString domainName;
    CString projectStatus;
    CString userType;
    // errorCode is there and its value is 0.
    bool Succeeded() const;
};

// The number a reply field begins with: leading white space, an optional sign and decimal digits; 0 when
// it begins with none.
int CollabFieldValue(const CString& field);

// The reply of the server: one "zemml" element holding "CollabResponse" elements whose attributes carry
// the fields (names matched without case, a later one replacing an earlier). An empty or malformed reply
// leaves every field empty. It has no side effects: where a redirect leads is decided by the caller.
CCollabReply ParseCollabReply(const CString& reply);

// What opening a collaboration project asks of the collaboration client. The defaults stand in until the
// client brings its own: the reply parser above, a login that answers Cancel after saying the dialog is not
// available yet, and an update check that has nothing to ask.
struct CCollabServices {
    std::function<CCollabReply(const CString& reply)> parseReply;
    // The login dialog with its text; the e-mail address and password come in as known and go out as
    // entered. False for Cancel.
    std::function<bool(const CString& text, CString& user, CString& password)> askLogin;
    // The question for updating the local copy of a project (document path, project id); "" for none. A
    // question that offers the local copy contains "OPEN YOUR COPY".
    std::function<CString(CTW2Doc1& document, const CString& documentPath, const CString& projectId)>
        updateQuestion;
};

// The one set, filled with the defaults; an area that serves an entry puts its own in.
CCollabServices& CollabServices();
CCollabServices DefaultCollabServices();
