#include "foundation/security/DigitalSignature.h"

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

std::string CDigitalSignature::GetField(int number) const {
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
            return std::string();
    }
}

void CDigitalSignature::SetField(int number, const char* text) {
    std::string value = text ? text : "";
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

void CDigitalSignature::SetImage(const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes && length > 0)
        m_image.assign(bytes, bytes + length);
    else
        m_image.clear();
}

std::string CDigitalSignature::GetKey() const {
    std::size_t at = m_otherInformation.find("::");
    return at == std::string::npos ? std::string() : m_otherInformation.substr(at + 2);
}

std::string CDigitalSignature::GetCompactName() const {
    std::string name;
    for (char c : m_signatoryName)
        if (c != ' ' && c != '.') name += c;
    return (m_id + name + m_id).substr(0, 16);
}
