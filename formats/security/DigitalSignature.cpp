/*
 * Keeps the text fields, image bytes and time stamp of one signature. Callers read and change the
 * texts by field number, while the key and the compact name are worked out from the current fields
 * at each call, so nothing has to be refreshed after SetField. The constructor hands its image to
 * SetImage, which keeps the rule for missing images in one place.
 */
#include "formats/security/DigitalSignature.h"

#include <ctime>

CDigitalSignature::CDigitalSignature(const CSignatureFields& fields)
    : m_notes(fields.Notes),
      m_otherInformation(fields.OtherInformation),
      m_signatoryName(fields.SignatoryName),
      m_id(fields.Id),
      m_lock(fields.Lock),
      m_password(fields.Password) {
    SetImage(fields.Image, fields.ImageLength);
}

CDigitalSignature::~CDigitalSignature() = default;

CString CDigitalSignature::GetField(int number) const {
    switch (number) {
        case SIG_FIELD_ID:
            return m_id;
        case SIG_FIELD_SIGNATORY:
            return m_signatoryName;
        case SIG_FIELD_OTHER_INFO:
            return m_otherInformation;
        case SIG_FIELD_NOTES:
            return m_notes;
        case SIG_FIELD_PASSWORD:
            return m_password;
        default:
            // An unknown number reads as an empty string; SetField ignores one.
            return CString();
    }
}

void CDigitalSignature::SetField(int number, const char* text) {
    CString value(text);
    switch (number) {
        case SIG_FIELD_ID:
            m_id = value;
            break;
        case SIG_FIELD_SIGNATORY:
            m_signatoryName = value;
            break;
        case SIG_FIELD_OTHER_INFO:
            m_otherInformation = value;
            break;
        case SIG_FIELD_NOTES:
            m_notes = value;
            break;
        case SIG_FIELD_PASSWORD:
            m_password = value;
            break;
        default:
            break;
    }
}

void CDigitalSignature::StampTime() {
    m_timeStamp = static_cast<std::int32_t>(std::time(nullptr));
}

// A null pointer or a zero length removes the image set before.
void CDigitalSignature::SetImage(const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes && length > 0)
        m_image.assign(bytes, bytes + length);
    else
        m_image.clear();
}

CString CDigitalSignature::GetKey() const {
    int at = m_otherInformation.Find("::");
    // "abc::k1" has the mark at 3, so Mid(5) gives "k1".
    return at < 0 ? CString() : m_otherInformation.Mid(at + 2);
}

CString CDigitalSignature::GetCompactName() const {
    CString name = m_signatoryName;
    name.Remove(' ');
    name.Remove('.');
    // Id "7" and name "J. Doe" give "7JDoe7"; with a long name the cut drops the closing id.
    return (m_id + name + m_id).Left(16);
}
