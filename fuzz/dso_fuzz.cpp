// Signature object files as the signature dialog reads them from the program folder. The first byte
// chooses what the rest is: odd, a ".dso" file as it is stored; even, its plain fields after the header,
// which are scrambled here under the identity so that the reader gets past its check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/security/DocScrambler.h"
#include "model/document/SignatureObjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char kIdentity[] = "0123456789ABCDEF";
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file.assign(data + 1, data + size);
    } else {
        file.assign({'Z', 'X', 'D', 'S', 'O'});
        file.insert(file.end(), kIdentity, kIdentity + 8);
        file.insert(file.end(), data + 1, data + size);
        CDocScrambler("2099", kIdentity).Apply(file.data() + 5, file.size() - 5);
    }
    CString name, other, why;
    std::vector<uint8_t> picture;
    ReadSignatureObjectBytes(file.data(), file.size(), kIdentity, name, other, picture, &why);
    return 0;
}
