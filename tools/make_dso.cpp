// zembrix-make-dso: writes a signature object file (".dso") that the signature dialog lists from the
// program folder. The file is scrambled under the installation's signing identity ("Authentication"/
// "Signing Identity" in the settings) and can be read only with that identity; its first scrambled bytes
// hold the identity's first eight characters, so a reader with another identity can say why it fails.
//
//   zembrix-make-dso --identity HEX --name NAME [--company TEXT] [--address TEXT] [--info LINE]...
//                    [--picture FILE] OUT.dso
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "foundation/ErrorCodes.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "Usage: zembrix-make-dso --identity HEX --name NAME [--company TEXT] [--address TEXT]\n"
                 "                        [--info LINE]... [--picture FILE] OUT.dso\n");
    return 2;
}

bool IsHexIdentity(const std::string& text) {
    if (text.size() < 8) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string identity, out, picture;
    CBinaryDocFormat::SignatureObject object;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--identity" && hasValue) {
            identity = argv[++i];
        } else if (arg == "--name" && hasValue) {
            object.name = argv[++i];
            named = true;
        } else if (arg == "--company" && hasValue) {
            object.company = argv[++i];
        } else if (arg == "--address" && hasValue) {
            object.address = argv[++i];
        } else if (arg == "--info" && hasValue) {
            object.information.emplace_back(argv[++i]);
        } else if (arg == "--picture" && hasValue) {
            picture = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "zembrix-make-dso: unknown option %s\n", arg.c_str());
            return Usage();
        } else {
            out = arg;
        }
    }
    if (out.empty() || !named) return Usage();
    if (!IsHexIdentity(identity)) {
        std::fprintf(stderr, "zembrix-make-dso: the identity must be at least 8 hexadecimal digits\n");
        return 2;
    }
    if (!picture.empty()) {
        std::ifstream in(picture, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zembrix-make-dso: cannot read the picture %s\n", picture.c_str());
            return 1;
        }
        object.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    object.identity = identity.substr(0, 8);
    try {
        auto format = CreateDocFormat(DOC_TYPE_ZX2000, 2099, identity.c_str());
        auto* writer = dynamic_cast<CBinaryDocFormat*>(format.get());
        if (!writer) return 1;
        writer->WriteSignatureObject(out.c_str(), object);
    } catch (ZV_ERR code) {
        std::fprintf(stderr, "zembrix-make-dso: %s: %s\n", out.c_str(), ErrorCodeText(code).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrix-make-dso: %s: %s\n", out.c_str(), e.what());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
