/*
 * Writes test archives through libzip, reporting problems as gtest failures instead of throwing
 * them. Entries are queued first and their bytes are read when the archive is closed, so the
 * vector must stay unchanged until then. The path is returned even after a failure.
 */
#include "platform/testing/ZipFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace zem::testing {

std::filesystem::path WriteZip(const std::filesystem::path& path,
                               const std::vector<ZipFixtureEntry>& entries) {
    std::filesystem::create_directories(path.parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(archive, nullptr) << "libzip error " << code;
    if (!archive) return path;
    for (const ZipFixtureEntry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            EXPECT_GE(zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << e.name;
            continue;
        }
        // libzip frees the source once it is added; it copies nothing, so the bytes live in `entries`.
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        EXPECT_GE(index, 0) << e.name << ": " << zip_strerror(archive);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds; otherwise it is still
            // ours to free.
            if (source) zip_source_free(source);
            continue;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (e.stored) zip_set_file_compression(archive, i, ZIP_CM_STORE, 0);
        // The Unix mode sits in the upper 16 bits: 0xA1FF becomes 0xA1FF0000.
        if (e.link) zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    // A failed close leaves the archive open, so it must be discarded to free it.
    if (zip_close(archive) != 0) {
        ADD_FAILURE() << path << ": " << zip_strerror(archive);
        zip_discard(archive);
    }
    return path;
}

}  // namespace zem::testing
