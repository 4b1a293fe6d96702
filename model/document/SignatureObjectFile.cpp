/*
 * Reads the name, a second text and the picture out of a signature object file. The file version
 * loads the bytes and passes them to the byte version, which checks the mark, then the identity,
 * and only then lets the document format reader parse the buffer.
 */
#include "model/document/SignatureObjectFile.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "foundation/ErrorCodes.h"
#include "foundation/security/DocScrambler.h"
#include "platform/base/File.h"

bool ReadSignatureObjectFile(const CString& path, const CString& key, CString& name, CString& other,
                             std::vector<std::uint8_t>& picture, CString* why) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(path.c_str());
    } catch (...) {
        if (why) *why = "The signature object file cannot be read.";
        return false;
    }
    return ReadSignatureObjectBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), key,
                                    name, other, picture, why);
}

bool ReadSignatureObjectBytes(const std::uint8_t* bytes, std::size_t size, const CString& key, CString& name,
                              CString& other, std::vector<std::uint8_t>& picture, CString* why) {
    auto fail = [why](const CString& text) {
        if (why) *why = text;
        return false;
    };
    // Thirteen bytes are the five of the mark and the eight of the identity, the least the checks
    // below read.
    if (!bytes || size < 13 || std::memcmp(bytes, "ZXDSO", 5) != 0)
        return fail("The file is not a signature object file.");
    // Its writers keep the identity it was made for in its first scrambled bytes.
    std::uint8_t identity[8];
    // Apply changes its buffer in place, so it works on a copy; the reader is given the original
    // bytes untouched.
    std::memcpy(identity, bytes + 5, 8);
    CDocScrambler("2099", key.c_str()).Apply(identity, 8);
    // The length is tested first because the comparison reads eight characters of the key.
    if (key.GetLength() < 8 || std::memcmp(identity, key.c_str(), 8) != 0)
        return fail(
            "This signature object was made for another installation's identity and cannot be read "
            "with this one.");
    try {
        std::unique_ptr<CDocFormat> format = CreateDocFormat(DOC_TYPE_ZX2000, 2099, key.c_str());
        auto* reader = dynamic_cast<CBinaryDocFormat*>(format.get());
        if (!reader) return fail("The signature object file cannot be read.");
        // Read into locals and handed over after success, so a failure part way leaves the
        // caller's values as they were.
        CString n, o;
        std::vector<std::uint8_t> p;
        reader->AttachBuffer(bytes, size);
        reader->ReadSignatureObjectLoaded(n, o, p);
        name = n;
        other = o;
        picture = std::move(p);
        return true;
    } catch (ZV_ERR code) {
        return fail(CString("The signature object file is damaged: ") + ErrorCodeText(code).c_str());
    } catch (const std::exception&) {
        return fail("The signature object file is damaged.");
    }
}
