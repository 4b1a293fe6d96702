// SHA-1 of document digests: CSha1 against libcrypto's own one-shot SHA-1 on the same bytes, checked to give
// the same digest. Two shapes: a 64 MiB page image fed in 8000-byte pieces (as files are hashed), and a
// document's records fed as many small 4- and 8-byte values with a few longer texts.

#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "foundation/security/Sha1.h"

using namespace zem::bench;

namespace {

void Peer(const std::vector<unsigned char>& bytes, unsigned char* digest) {
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1)
        Fail("libcrypto SHA-1");
}

}  // namespace

int main() {
    std::printf("sha1_bench, load average %s\n", LoadAverage().c_str());
    std::vector<unsigned char> image(size_t(64) << 20);
    std::mt19937 random(3);
    for (auto& b : image) b = static_cast<unsigned char>(random());
    const double megabytes = double(image.size()) / 1e6;  // MB: 10^6 bytes

    unsigned char ours[20], peer[20];
    auto oursWhole = [&] {
        CSha1 sha;
        for (size_t at = 0; at < image.size(); at += 8000)
            sha.Update(image.data() + at, std::min<size_t>(8000, image.size() - at));
        sha.Final();
        sha.CopyDigest(ours);
    };
    auto peerWhole = [&] { Peer(image, peer); };
    oursWhole();
    peerWhole();
    if (std::memcmp(ours, peer, 20) != 0) Fail("CSha1 and libcrypto give different digests of the image");
    const Stats o = Time(kRepetitions, oursWhole), p = Time(kRepetitions, peerWhole);
    Print("CSha1, 64 MiB in 8000-byte pieces", o);
    Print("libcrypto EVP_Digest, 64 MiB at once", p);
    std::printf("  throughput: ours %.0f MB/s, libcrypto %.0f MB/s\n", megabytes / o.median * 1e3,
                megabytes / p.median * 1e3);
    Row("SHA-1, 64 MiB image (MB/s)", Fixed(megabytes / o.median * 1e3, " MB/s", 0),
        Fixed(megabytes / p.median * 1e3, " MB/s", 0), Ratio(p.median, o.median), "ours >= peer / 1.2",
        o.median <= p.median * 1.2);

    // Records: per entity a few integers, a double, a short text; the peer hashes the same bytes laid end
    // to end, so both give one digest.
    std::vector<unsigned char> laid;
    std::vector<std::pair<size_t, size_t>> pieces;
    for (int e = 0; e < 400000; ++e) {
        const size_t sizes[] = {4, 4, 8, 8, size_t(6 + e % 20)};
        for (size_t n : sizes) {
            pieces.emplace_back(laid.size(), n);
            for (size_t i = 0; i < n; ++i) laid.push_back(static_cast<unsigned char>(e * 31 + i));
        }
    }
    auto oursRecords = [&] {
        CSha1 sha;
        for (const auto& [at, n] : pieces) sha.Update(laid.data() + at, n);
        sha.Final();
        sha.CopyDigest(ours);
    };
    auto peerRecords = [&] { Peer(laid, peer); };
    oursRecords();
    peerRecords();
    if (std::memcmp(ours, peer, 20) != 0) Fail("CSha1 and libcrypto give different digests of the records");
    const Stats ro = Time(kRepetitions, oursRecords), rp = Time(kRepetitions, peerRecords);
    char name[96];
    std::snprintf(name, sizeof name, "CSha1, %zu records (%.1f MB)", pieces.size(),
                  double(laid.size()) / 1e6);
    Print(name, ro);
    Print("libcrypto EVP_Digest, the same bytes at once", rp);
    std::printf(
        "  small records: ours %.2fx libcrypto's one call over the same bytes (no goal: the records'\n"
        "  pieces are the work of gathering them, which a one-shot digest does not do)\n",
        rp.median / ro.median);
    return 0;
}
