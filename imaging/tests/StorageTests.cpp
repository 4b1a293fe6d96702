/*
 * Exercises the table of image records in CImageStorage: lookup by name, ageing, eviction, the
 * memory estimate and deletion. Showing a name finds or creates its record and makes it the
 * youngest, and those ages later decide which record eviction removes. The recording host stands
 * between test and storage: tests set its page lists and read back its messages and release count.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ImagingTestSupport.h"
#include "imaging/storage/ImageStorage.h"

using namespace zem::imaging_test;

namespace {

class StorageTest : public ::testing::Test {
protected:
    StorageTest() : feb(&host), storage(&host, &feb) {
        // The probe reads the member at each call, so a test can lower the available memory after
        // set-up.
        storage.SetMemoryProbe([this] { return available; });
        EXPECT_TRUE(storage.init_storage());
    }

    IMAGE_POINTER* Show(const std::string& name) { return storage.GetImagePointer(name.c_str(), true); }

    RecordingHost host;
    CFeb feb;
    CImageStorage storage;
    int64_t available = int64_t(1) << 40;
};

TEST_F(StorageTest, SameNameSameRecordCaseMatters) {
    IMAGE_POINTER* a = Show("A.tif");
    EXPECT_EQ(Show("A.tif"), a);
    EXPECT_NE(Show("a.tif"), a);
    EXPECT_EQ(storage.CountImagePointers(), 2);
    EXPECT_STREQ(a->name, "A.tif");
    EXPECT_NE(a->lines, nullptr);
}

TEST_F(StorageTest, AgesFollowTheOrderOfShowing) {
    IMAGE_POINTER* a = Show("A");
    IMAGE_POINTER* b = Show("B");
    IMAGE_POINTER* c = Show("C");
    EXPECT_EQ(c->age, 0);
    EXPECT_EQ(b->age, 1);
    EXPECT_EQ(a->age, 2);
    // Only records younger than A was move up: C goes from 0 to 1 and B from 1 to 2, which keeps
    // the ages distinct.
    Show("A");
    EXPECT_EQ(a->age, 0);
    EXPECT_EQ(b->age, 2);
    EXPECT_EQ(c->age, 1);
    // -1 never takes part.
    b->age = -1;
    Show("C");
    EXPECT_EQ(b->age, -1);
}

TEST_F(StorageTest, FullTableUsesTheOverflowSlotOnceAndNeverLosesIt) {
    for (int i = 0; i < 100; ++i) {
        IMAGE_POINTER* r = Show("p" + std::to_string(i));
        host.onPage.push_back(r);  // nothing can be evicted
    }
    // The extra record is not listed on the page, yet the next new name neither evicts nor
    // replaces it and gets null instead.
    IMAGE_POINTER* extra = Show("extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(storage.SlotRecord(IMAGE_OVERFLOW_SLOT), extra);
    EXPECT_EQ(Show("one more"), nullptr);
    EXPECT_EQ(storage.SlotRecord(IMAGE_OVERFLOW_SLOT), extra);
}

TEST_F(StorageTest, EvictionSparesTheCurrentPageAndTheYoungest) {
    IMAGE_POINTER* a = Show("A");
    IMAGE_POINTER* b = Show("B");
    IMAGE_POINTER* c = Show("C");
    host.onPage = {a};
    storage.EvictImage();  // a is oldest but on the page; b (age 1) goes
    EXPECT_EQ(storage.CountImagePointers(), 2);
    // This lookup also changes the ages: A drops to 0 and C rises to 1, which makes C the next to
    // go.
    EXPECT_EQ(Show("A"), a);
    EXPECT_EQ(c->age, 1);
    storage.EvictImage();  // c has age 1 now and goes
    EXPECT_EQ(storage.CountImagePointers(), 1);
    storage.EvictImage();  // only a is left: on the page
    EXPECT_EQ(storage.CountImagePointers(), 1);
    host.onPage.clear();
    // Off the page, A is still spared because age 0 marks the record shown last.
    storage.EvictImage();  // a has age 0: kept
    EXPECT_EQ(storage.CountImagePointers(), 1);
    (void)b;
}

TEST_F(StorageTest, MemoryCheckEvictsWhenTheEstimateExceedsWhatIsAvailable) {
    IMAGE_POINTER* a = Show("A");
    a->loaded = 1;
    a->line_count = 1000;
    std::vector<uint8_t> bytes(30000, 1);
    feb.insert_FEB(a->lines, bytes.data(), 30000);
    // Showing B second leaves A at age 1, so A is the one that can be evicted.
    IMAGE_POINTER* b = Show("B");
    b->loaded = 1;
    // The estimate is the stored line bytes plus two line tables for each record, even one with no
    // lines yet.
    EXPECT_EQ(storage.GetMemoryUse(),
              30000 + 2 * int64_t(LineTableBytes(1000)) + 2 * int64_t(LineTableBytes(0)));
    available = 1000;
    storage.CheckMemory();
    EXPECT_EQ(storage.CountImagePointers(), 1);
    EXPECT_EQ(Show("B"), b);
}

TEST_F(StorageTest, DeletingARecordWithAnOpenFileClosesIt) {
    IMAGE_POINTER* a = Show("A");
    int fd = ::open("/dev/null", O_RDONLY);
    a->file = fd;
    storage.DeleteImagePointerByName("A");
    EXPECT_EQ(host.messages.back(), "Error: delete_ip is closing file");
    // fcntl fails on a closed descriptor, which proves that deleting the record closed the file
    // and did not just forget it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(storage.CountImagePointers(), 0);
}

TEST_F(StorageTest, LineTableAndCurrentPageRelease) {
    EXPECT_EQ(storage.AllocateLineTable(nullptr), nullptr);
    EXPECT_EQ(host.messages.back(), "Error: Get page called with null");
    IMAGE_POINTER* a = Show("A");
    EXPECT_EQ(storage.AllocateLineTable(a), nullptr);  // no line count yet
    a->line_count = 10;
    int32_t* table = storage.AllocateLineTable(a);
    ASSERT_NE(table, nullptr);
    // The new table is not attached by the call; the caller stores it in the record, and from then
    // on a second request is refused.
    a->line_table = table;
    EXPECT_EQ(storage.AllocateLineTable(a), nullptr);  // already has one
    host.current = a;
    storage.DeleteCurrentPageImage();
    EXPECT_EQ(storage.CountImagePointers(), 0);
    EXPECT_EQ(host.releases, 1);
}

TEST_F(StorageTest, FailedAllocationsRetryAfterEviction) {
    Show("old");
    Show("newer");
    int failures = 1;
    // Installed after the first two records exist, so it hits only the next one. The size test
    // comes first, so other allocations do not use up the single failure; the retry then finds the
    // count at 0 and succeeds.
    storage.SetAllocationFailure(
        [&](size_t bytes) { return bytes == sizeof(IMAGE_POINTER) && failures-- > 0; });
    IMAGE_POINTER* r = Show("fresh");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(storage.CountImagePointers(), 2);  // "old" made room
}

}  // namespace
