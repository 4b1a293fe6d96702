/*
 * Checks CFeb, a byte buffer kept in a table of chunks with a current position, mostly by making
 * the same edits on a plain vector and comparing the two. FebTest gives each test a new buffer and
 * a RecordingHost that collects the messages misuse causes. Inserts, reads and removals work at
 * the current position, so a seek comes before an edit elsewhere. After edits, All compares the
 * contents, and CheckInvariants compares the chunk figures with the buffer's length and position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ImagingTestSupport.h"
#include "imaging/storage/Feb.h"

using namespace zem::imaging_test;

namespace {

class FebTest : public ::testing::Test {
protected:
    FebTest() : feb(&host), buf(feb.create_FEB()) {}
    ~FebTest() override {
        if (buf) feb.delete_FEB(buf);
    }

    // Reads the whole buffer without disturbing a test in progress: a seek to -2 returns the
    // position without moving, and the last seek goes back to it.
    std::vector<uint8_t> All() {
        std::vector<uint8_t> out(size_t(buf->length));
        int32_t keep = feb.seek_FEB(buf, -2);
        EXPECT_TRUE(feb.ReadAt(buf, 0, out.data(), buf->length));
        feb.seek_FEB(buf, keep);
        return out;
    }

    // Holds the buffer to three rules: no chunk uses more than its capacity, the used bytes add up
    // to the length, and the bytes before the current chunk plus the offset in it give the
    // position. For example, with 100 bytes before the current chunk and offset 20, the position
    // must be 120.
    void CheckInvariants() {
        int64_t sum = 0, before = 0;
        // lastChunk is an index, not a count, so the loop includes it.
        for (int i = 0; i <= buf->lastChunk; ++i) {
            ASSERT_LE(buf->chunks[i].used, buf->chunks[i].capacity);
            if (i < buf->currentChunk) before += buf->chunks[i].used;
            sum += buf->chunks[i].used;
        }
        ASSERT_EQ(sum, buf->length);
        ASSERT_EQ(before + buf->offset, buf->position);
    }

    // The order of these members matters: they are built from top to bottom, feb takes the address
    // of host, and buf is created by feb.
    RecordingHost host;
    CFeb feb;
    FEBUF* buf;
};

TEST_F(FebTest, NewBufferIsEmpty) {
    EXPECT_EQ(buf->length, 0);
    EXPECT_EQ(buf->guard, FEB_GUARD);
    uint8_t b[4];
    EXPECT_EQ(feb.read_FEB(buf, b, 4), 0);
    for (int32_t target : {0, 5, -1, 1000}) EXPECT_EQ(feb.seek_FEB(buf, target), 0);
}

// Random inserts, removals, seeks and reads, checked against a plain vector.
TEST_F(FebTest, BehavesLikeAByteVector) {
    // The seed is fixed and mt19937 gives the same numbers everywhere, so a step that fails will
    // fail again on the next run.
    std::mt19937 rng(7);
    std::vector<uint8_t> model;
    int32_t pos = 0;
    uint8_t counter = 0;
    for (int step = 0; step < 6000; ++step) {
        int op = int(rng() % 10);
        if (op < 4) {
            // About one insert in three may be large. Sizes end at 32000, because a transfer of
            // 33000 is refused.
            int n = int(rng() % 3) == 0 ? int(rng() % 32000) + 1 : int(rng() % 700) + 1;
            std::vector<uint8_t> bytes(static_cast<size_t>(n));
            for (auto& b : bytes) b = counter++;
            ASSERT_EQ(feb.insert_FEB(buf, bytes.data(), n), 0);
            model.insert(model.begin() + pos, bytes.begin(), bytes.end());
            pos += n;
        } else if (op < 6) {
            int n = int(rng() % 5000);
            // A removal stops at the end of the data. With 100 bytes and the position at 90,
            // asking for 50 removes 10 and the position stays at 90.
            int removed = std::min<int>(n, int(model.size()) - pos);
            int rc = feb.DeleteBytes(buf, n);
            model.erase(model.begin() + pos, model.begin() + pos + removed);
            ASSERT_EQ(buf->length, int32_t(model.size())) << "step " << step << " n " << n;
            ASSERT_EQ(buf->position, pos) << "step " << step;
            // The result is 1 when nothing was removed or when the position is now at the end, and
            // 0 when bytes remain behind it.
            ASSERT_EQ(rc, removed == 0 || pos == int(model.size()) ? 1 : 0);
        } else if (op < 8) {
            // Targets run up to 9 past the end, where the seek is expected to stop at the length.
            int32_t target = model.empty() ? 0 : int32_t(rng() % (model.size() + 10));
            int32_t got = feb.seek_FEB(buf, target);
            pos = std::min<int32_t>(target, int32_t(model.size()));
            ASSERT_EQ(got, pos);
        } else {
            int n = int(rng() % 3000);
            // The extra byte keeps the vector from being empty when n is 0, so data() is a real
            // address.
            std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
            int got = feb.read_FEB(buf, out.data(), n);
            int expect = std::min<int>(n, int(model.size()) - pos);
            ASSERT_EQ(got, expect);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin() + pos));
            pos += got;
        }
        ASSERT_EQ(buf->length, int32_t(model.size()));
        ASSERT_EQ(buf->position, pos);
        CheckInvariants();
        // Reading everything back costs a full copy, so it is done now and then, while the cheaper
        // checks above run at each step.
        if (step % 500 == 0) {
            ASSERT_EQ(All(), model);
        }
    }
    ASSERT_EQ(All(), model);
    // One message is tolerated here, and only the first one recorded is looked at.
    EXPECT_TRUE(host.messages.empty() || host.messages[0] == "stuck in read feb");
}

// Room made at the end and filled in place reads back as if inserted, after any contents and across
// chunks, and the buffer goes on working as before (inserts in the middle, removals).
TEST_F(FebTest, AppendRoomFilledInPlaceReadsBackAsInserted) {
    struct Case {
        int before;  // bytes inserted first
        std::vector<int> rooms;
    } cases[] = {
        {0, {1}}, {0, {8192, 1}}, {100, {65535}}, {8192, {200000, 7}}, {70000, {3, 131070, 65536}},
    };
    for (const Case& c : cases) {
        // The new buffer replaces the old one in buf, so the fixture's destructor frees the last
        // one.
        feb.delete_FEB(buf);
        buf = feb.create_FEB();
        std::vector<uint8_t> model;
        uint8_t counter = 1;
        std::vector<uint8_t> head(size_t(c.before));
        for (auto& b : head) b = counter++;
        // A single insert takes a limited number of bytes, so the head goes in piece by piece;
        // each insert leaves the position behind its bytes, ready for the next.
        for (size_t off = 0; off < head.size(); off += FEB_MAX_TRANSFER) {
            const int n = int(std::min<size_t>(head.size() - off, FEB_MAX_TRANSFER));
            ASSERT_EQ(feb.insert_FEB(buf, head.data() + off, n), 0);
        }
        model = head;
        for (int room : c.rooms) {
            // Each span is an address inside the buffer and a byte count. The spans are filled at
            // once, before another call can move the data.
            std::vector<std::pair<uint8_t*, int32_t>> spans;
            ASSERT_EQ(feb.AppendRoom(buf, room, spans), 0);
            int32_t total = 0;
            for (auto& [at, n] : spans) {
                for (int32_t i = 0; i < n; ++i) at[i] = counter++;
                model.insert(model.end(), at, at + n);
                total += n;
            }
            ASSERT_EQ(total, room) << c.before;
            EXPECT_EQ(buf->position, buf->length);
            CheckInvariants();
        }
        ASSERT_EQ(All(), model) << c.before;
        // Still an ordinary buffer: a byte in the middle, one at the end, some removed.
        const int32_t mid = int32_t(model.size() / 2);
        feb.seek_FEB(buf, mid);
        ASSERT_EQ(feb.insert_FEB(buf, "x", 1), 0);
        model.insert(model.begin() + mid, 'x');
        feb.seek_FEB(buf, -1);
        ASSERT_EQ(feb.insert_FEB(buf, "y", 1), 0);
        model.push_back('y');
        feb.seek_FEB(buf, 1);
        feb.DeleteBytes(buf, 3);
        // The smallest case has 3 bytes here: one of room, the x and the y. Only 2 follow position
        // 1, so the removal of 3 is cut short, and min does the same for the model.
        model.erase(model.begin() + 1, model.begin() + std::min<size_t>(4, model.size()));
        CheckInvariants();
        EXPECT_EQ(All(), model) << c.before;
    }
    EXPECT_TRUE(host.messages.empty());
}

// More room than the chunk table can hold is refused, and the buffer stays as it was.
TEST_F(FebTest, AppendRoomPastTheChunkTableChangesNothing) {
    std::vector<std::pair<uint8_t*, int32_t>> spans;
    std::vector<uint8_t> block(1000, 3);
    ASSERT_EQ(feb.insert_FEB(buf, block.data(), 1000), 0);
    // Even at 65535 bytes a chunk this would take the whole table, and the 1000 bytes already
    // occupy one entry.
    EXPECT_EQ(feb.AppendRoom(buf, 65535 * FEB_MAX_CHUNKS, spans), -1);
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(buf->length, 1000);
    EXPECT_EQ(buf->lastChunk, 0);
    EXPECT_EQ(feb.AppendRoom(buf, -1, spans), -1);
    EXPECT_EQ(All(), block);
    CheckInvariants();
}

TEST_F(FebTest, InsertInTheMiddleOfAFullChunk) {
    std::vector<uint8_t> data(65535);
    // Neighbouring bytes differ and the pattern repeats only after 256, so bytes shifted by the
    // insert would show.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    for (size_t at = 0; at < data.size(); at += 32000)
        ASSERT_EQ(feb.insert_FEB(buf, data.data() + at, int(std::min<size_t>(32000, data.size() - at))), 0);
    feb.seek_FEB(buf, 30000);
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(feb.insert_FEB(buf, ten, 10), 0);
    data.insert(data.begin() + 30000, ten, ten + 10);
    EXPECT_EQ(buf->length, 65545);
    EXPECT_EQ(All(), data);
}

TEST_F(FebTest, SeekEdges) {
    std::vector<uint8_t> data(500, 3);
    feb.insert_FEB(buf, data.data(), 500);
    feb.seek_FEB(buf, 123);
    // -2 asks for the position without moving, -1 goes to the end, and a target past the end stops
    // there.
    EXPECT_EQ(feb.seek_FEB(buf, -2), 123);
    EXPECT_EQ(buf->position, 123);
    EXPECT_EQ(feb.seek_FEB(buf, 1000000), 500);
    EXPECT_EQ(feb.seek_FEB(buf, -1), 500);
}

TEST_F(FebTest, MisuseIsReportedAndChangesNothing) {
    std::vector<uint8_t> big(33000);
    // The calls run while the array is being built, and a braced list is evaluated from left to
    // right. Message i therefore belongs to case i.
    struct Case {
        int16_t rc;
        const char* text;
    } const cases[] = {
        {feb.read_FEB(buf, big.data(), 33000),
         "Internal Error: Dudidizu buffer, attempt to read more than 8KB."},
        {feb.read_FEB(buf, nullptr, 600),
         "Internal Error: Dudidizu buffer, read_FEB function has been called with a NULL buffer with too "
         "large of a "
         "request."},
        {feb.insert_FEB(buf, big.data(), 33000),
         "Internal Error: Dudidizu buffer, attempt to transfer more than 8KB."},
        {feb.insert_FEB(buf, nullptr, 501),
         "Internal Error: Dudidizu buffer, insert_FEB function has been called with a NULL buffer with too "
         "large "
         "of a request."},
        {feb.read_FEB(nullptr, big.data(), 1),
         "Internal Error: Dudidizu buffer, read_FEB function has been called with a NULL."},
        {feb.insert_FEB(nullptr, big.data(), 1),
         "Internal Error: Dudidizu buffer, insert_FEB function has been called with a NULL."},
        {int16_t(feb.seek_FEB(nullptr, 0)),
         "Internal Error: Dudidizu buffer, seek_FEB function has been called with a NULL."},
    };
    ASSERT_EQ(host.messages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].rc, -1);
        EXPECT_EQ(host.messages[i], cases[i].text);
    }
    EXPECT_EQ(buf->length, 0);

    uint8_t abc[3] = {'a', 'b', 'c'};
    feb.insert_FEB(buf, abc, 3);
    // With a wrong guard value each call has to refuse the buffer before touching it.
    buf->guard = 1;
    host.messages.clear();
    EXPECT_EQ(feb.insert_FEB(buf, abc, 3), -1);
    EXPECT_EQ(feb.seek_FEB(buf, 0), -1);
    EXPECT_EQ(feb.read_FEB(buf, abc, 1), -1);
    EXPECT_EQ(feb.DeleteBytes(buf, 1), -1);
    feb.delete_FEB(buf);  // refused: nothing freed
    // The two texts differ in the word "already". The last message comes from delete_FEB, the
    // first from insert_FEB.
    EXPECT_EQ(host.messages.back(),
              "Internal Error: Dudidizu buffer has been written over 8KB or has already been deleted.");
    EXPECT_EQ(host.messages.front(),
              "Internal Error: Dudidizu buffer has been written over 8KB or has been deleted.");
    EXPECT_EQ(buf->length, 3);
    // Without the right guard the fixture's destructor would be refused too, and the buffer would
    // stay allocated.
    buf->guard = FEB_GUARD;
}

TEST_F(FebTest, ReadLine) {
    const char text[] = {'A', 'B', '\r', '\n', 'C', 'D'};
    feb.insert_FEB(buf, text, 6);
    feb.seek_FEB(buf, 0);
    char line[64];
    EXPECT_EQ(feb.ReadLine(buf, line, 64), 0);
    EXPECT_STREQ(line, "AB");
    // The result is the offset where the line starts: A, B, CR and LF fill 0 to 3, so CD starts at
    // 4.
    EXPECT_EQ(feb.ReadLine(buf, line, 64), 4);
    EXPECT_STREQ(line, "CD");
    EXPECT_EQ(feb.ReadLine(buf, line, 64), -1);

    // An empty line gives -1, the same result as the end of the data. The fixture knows only buf,
    // so this buffer is deleted here.
    FEBUF* other = feb.create_FEB();
    feb.insert_FEB(other, "\r\nAB", 4);
    feb.seek_FEB(other, 0);
    EXPECT_EQ(feb.ReadLine(other, line, 64), -1);
    feb.delete_FEB(other);
}

TEST_F(FebTest, TheChunkTableNeverOverflows) {
    // Each split in the middle of a full chunk needs a new table entry; once all 1280 are used, the next
    // insert fails and the data stays as it was.
    std::vector<uint8_t> block(32000, 9);
    int rc = 0;
    int64_t written = 0;
    while ((rc = feb.insert_FEB(buf, block.data(), 32000)) == 0) written += 32000;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(buf->lastChunk, FEB_MAX_CHUNKS - 1);
    EXPECT_EQ(buf->length, written);
    // A split in the middle fails as well and keeps the bytes.
    feb.seek_FEB(buf, 70001);
    uint8_t x = 1;
    // This insert may succeed if the chunk at the position has room, so the length is compared
    // only on failure. The byte is 1, not 9, so the count of nines below holds either way.
    int32_t before = buf->length;
    int rcMid = feb.insert_FEB(buf, &x, 1);
    if (rcMid != 0) {
        EXPECT_EQ(buf->length, before);
    }
    std::vector<uint8_t> all = All();
    EXPECT_EQ(std::count(all.begin(), all.end(), 9), written);
    CheckInvariants();
}

TEST_F(FebTest, SquishKeepsDataAndPosition) {
    std::vector<uint8_t> model;
    for (int i = 0; i < 40; ++i) {
        // Inserting in the middle each time leaves the data spread out for squish to work on. The
        // model uses the same middle, taken before it grows.
        feb.seek_FEB(buf, int32_t(model.size() / 2));
        std::vector<uint8_t> bytes(200, uint8_t(i));
        feb.insert_FEB(buf, bytes.data(), 200);
        model.insert(model.begin() + model.size() / 2, bytes.begin(), bytes.end());
    }
    feb.seek_FEB(buf, 1234);
    EXPECT_EQ(feb.squish(buf), 0);
    EXPECT_EQ(buf->position, 1234);
    EXPECT_EQ(All(), model);
}

}  // namespace
