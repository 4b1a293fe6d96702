#pragma once

#include <cstdint>
#include <vector>

#include <string>
#include "foundation/security/DigestRecord.h"

// What a signature is made from, passed by value.
struct CSignatureFields {
    std::string Id;
    std::string SignatoryName;
    std::string OtherInformation;
    std::string Notes;
    const std::uint8_t* Image = nullptr;
    std::uint32_t ImageLength = 0;
    std::int32_t Lock = 0;
    std::string Password;
};

// Text field numbers of GetField and SetField.
inline constexpr int SIG_FIELD_ID = 0;
inline constexpr int SIG_FIELD_SIGNATORY = 1;
inline constexpr int SIG_FIELD_OTHER_INFO = 2;
inline constexpr int SIG_FIELD_NOTES = 3;
inline constexpr int SIG_FIELD_PASSWORD = 4;

// Lock values of a signature.
inline constexpr std::int32_t SIG_UNLOCKED = 0;
inline constexpr std::int32_t SIG_LOCKED = 1;
inline constexpr std::int32_t SIG_NO_AUTHENTICATION = -1;

// One digital signature of a document or of a layer: texts, a picture, a time stamp, a lock and
// the digest record that the document's first signature seals the document with.
class CDigitalSignature {
public:
    explicit CDigitalSignature(const CSignatureFields& fields);
    CDigitalSignature(const CDigitalSignature&) = default;
    CDigitalSignature& operator=(const CDigitalSignature&) = default;
    virtual ~CDigitalSignature();

    std::string GetField(int number) const;
    void SetField(int number, const char* text);

    CDigestRecord& GetDigestRecord() { return m_digest; }
    const CDigestRecord& GetDigestRecord() const { return m_digest; }

    std::int32_t GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(std::int32_t seconds) { m_timeStamp = seconds; }
    void StampTime();

    std::int32_t GetLock() const { return m_lock; }
    void SetLock(std::int32_t value) { m_lock = value; }

    void SetImage(const std::uint8_t* bytes, std::uint32_t length);
    const std::uint8_t* GetImage() const { return m_image.empty() ? nullptr : m_image.data(); }
    std::uint32_t GetImageLength() const { return static_cast<std::uint32_t>(m_image.size()); }

    // The signature's key: the text of OtherInformation after its first "::", empty without one.
    std::string GetKey() const;
    // Id + the signatory's name without blanks and full stops + Id, cut to 16 characters.
    std::string GetCompactName() const;

private:
    CDigestRecord m_digest;
    std::string m_notes;
    std::string m_otherInformation;
    std::string m_signatoryName;
    std::string m_id;
    std::vector<std::uint8_t> m_image;
    std::int32_t m_timeStamp = 0;
    std::int32_t m_lock = 0;
    std::string m_password;
};
