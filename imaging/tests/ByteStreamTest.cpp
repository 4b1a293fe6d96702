/*
 * Checks the ring buffer, the byte stream built over files, memory blocks and rings, and the small
 * decoder helpers for codes, rectangles and view points, by comparing results with values worked
 * out by hand or by a simpler reference. File and ring tests fill their source with a generated
 * byte pattern, so that a byte from the wrong offset usually shows as a mismatch. Stream tests
 * attach a source, then read, peek, seek or push limits, checking position and content after the
 * steps. Attached sources stay the test's own: the fixture, ring or byte vector is declared before
 * the stream using it and so outlives it. Helper tests run tables of cases, printing the input on
 * most failures.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/decoders/ByteStream.h"
#include "imaging/decoders/DecoderHelpers.h"
#include "imaging/decoders/ImageDecoder.h"
#include "imaging/decoders/RingBuffer.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Bytes that differ from their neighbours and do not repeat with a period near the buffer size.
std::vector<uint8_t> Pattern(size_t n) {
    // The step of 7 alone would repeat every 253 bytes; i / 251 adds one more at each 251 bytes,
    // so the byte 253 places on is higher by 1 or 2 (modulo 253). The values stay within 0 to 252:
    // i = 36 gives 252 and i = 37 gives 259 % 253 = 6.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7 + i / 251) % 253);
    return v;
}

std::string AsString(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// An open read-only handle on a fixture file; closed when the test ends.
class FileFixture {
public:
    // The name is fixed unless given, so two fixtures alive at once in one test would write the
    // same file; a test here makes only one. When the open fails, fd_ is -1 and the destructor
    // closes nothing.
    explicit FileFixture(const std::vector<uint8_t>& bytes, const char* name = "stream.bin") {
        path_ = zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / name, AsString(bytes));
        fd_ = ::open(path_.c_str(), O_RDONLY);
    }
    ~FileFixture() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// ---- ring buffer ----

TEST(RingBufferTest, FreeAndUsedSpaceFollowTheWrap) {
    CRingBuffer ring;
    // 8 bytes of ring and 2 spare ones behind it. Only 7 can be filled: with 8, the read and write
    // positions would be equal both when full and when empty.
    ASSERT_TRUE(ring.Allocate(8, 2));
    // Each step writes then consumes; the expected free and used space after it.
    struct Step {
        int32_t write, consume, written, freeSpace, used;
    };
    // Traced: after 5 and 2 bytes the write position is 7, and consuming 6 puts the read position
    // at 6. Writing 4 more fills 7, 0, 1 and 2, so the write position is 3 and (3 - 6) modulo 8 =
    // 5 bytes are used. Consuming those 5 brings the read position to 3 as well.
    const Step steps[] = {
        {0, 0, 0, 7, 0},  // empty: one byte always stays unused
        {5, 0, 5, 2, 5},  //
        {5, 0, 2, 0, 7},  // cut to the free space: full at 7
        {0, 6, 0, 6, 1},  //
        {4, 0, 4, 2, 5},  // write position wrapped past the end
        {0, 5, 0, 7, 0},  // read position wrapped too: empty again
    };
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& s : steps) {
        EXPECT_EQ(ring.Write(data, s.write), s.written);
        ring.Consume(s.consume);
        EXPECT_EQ(ring.FreeSpace(), s.freeSpace);
        EXPECT_EQ(ring.UsedSpace(), s.used);
    }
    // The total counts the bytes accepted, 5 + 2 + 4 = 11: the 3 that were cut off are not in it,
    // and consuming does not lower it.
    EXPECT_EQ(ring.Total(), 11);
}

TEST(RingBufferTest, WrappedWritesKeepTheSpareTailMirrored) {
    CRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(16, 4));
    auto bytes = Pattern(40);
    EXPECT_EQ(ring.Write(bytes.data(), 14), 14);
    EXPECT_EQ(ring.Consume(12), 12);
    // Lands on 14, 15 and then 0..7 of the ring.
    EXPECT_EQ(ring.Write(bytes.data() + 14, 10), 10);
    // (14 + 10) modulo 16 = 8, while the total goes on to 24 without wrapping.
    EXPECT_EQ(ring.WritePosition(), 8);
    EXPECT_EQ(ring.Total(), 24);
    const uint8_t* s = ring.Storage();
    EXPECT_EQ(0, std::memcmp(s + 16, s, 4));
    // From the read position a reader takes the spare size contiguously across the wrap.
    ASSERT_EQ(ring.ReadPosition(), 12);
    // Bytes 12 to 15 lie at their own places in the ring; bytes 16 to 19 lie at 0 to 3 and are
    // read here from their copies at 16 to 19. Without the copies a reader would have to join two
    // pieces at the wrap.
    EXPECT_EQ(0, std::memcmp(s + 12, bytes.data() + 12, 8));
    // With the read position at 14, 2 bytes of ring and the 4 spare ones make 6, which is as far
    // as one contiguous read may go from there.
    ring.Consume(2);
    EXPECT_EQ(0, std::memcmp(s + 14, bytes.data() + 14, 6));
}

TEST(RingBufferTest, RefusesUnusableSizesAndFreeEmptiesIt) {
    CRingBuffer ring;
    // A spare tail longer than the ring could not mirror it, and a ring of no bytes can hold
    // nothing. After a refusal the ring acts as a full one: no free space, and writes take 0
    // bytes.
    EXPECT_FALSE(ring.Allocate(8, 9));
    EXPECT_FALSE(ring.Allocate(0, 0));
    EXPECT_EQ(ring.FreeSpace(), 0);
    uint8_t b = 1;
    EXPECT_EQ(ring.Write(&b, 1), 0);
    // A spare size of 0 is allowed; such a ring simply has no mirrored bytes.
    ASSERT_TRUE(ring.Allocate(4, 0));
    EXPECT_EQ(ring.Write(&b, 1), 1);
    ring.Free();
    EXPECT_EQ(ring.Storage(), nullptr);
    EXPECT_EQ(ring.UsedSpace(), 0);
    EXPECT_EQ(ring.Total(), 0);
}

// ---- byte stream: bytes ----

TEST(ByteStreamTest, FileReadsAcrossRefillsMatchTheFile) {
    auto bytes = Pattern(30000);
    FileFixture file(bytes);
    CByteStream s;
    s.AttachFile(file.fd());
    EXPECT_EQ(s.Size(), 30000);
    std::vector<uint8_t> got;
    // An ASSERT in a lambda leaves only the lambda, so after a failed read nothing is added to got
    // and the test goes on; the position check further down then stops it.
    auto take = [&](int32_t n) {
        std::vector<uint8_t> chunk(size_t(n) + 1);
        ASSERT_EQ(s.Read(chunk.data(), n), n) << "at " << s.Position();
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    };
    take(100);
    for (int i = 0; i < 300; ++i) got.push_back(s.NextByte());
    take(8000);  // crosses the first buffer end
    take(9000);  // larger than the buffer: straight from the file
    take(8192);  // exactly one buffer
    take(3);
    // Here 100 + 300 + 8000 + 9000 + 8192 + 3 = 25595 bytes are taken. The check must precede the
    // subtraction below, which gives the 4405 left only if got is in step with the stream.
    ASSERT_EQ(s.Position(), int64_t(got.size()));
    take(int32_t(bytes.size() - got.size()));
    EXPECT_EQ(got, bytes);
    uint8_t spare[4];
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.Read(spare, 1), 0);
    // At the end NextByte gives 0, which looks like a real zero byte; AtEnd or the count from Read
    // tells the two apart.
    EXPECT_EQ(s.NextByte(), 0);
}

// Outside a limit Read is all or nothing, so a caller may treat a count of 0 as failure and still
// find the position where it was. The loop holds file and memory sources to the same rule.
TEST(ByteStreamTest, ReadOfMoreThanIsLeftGivesZeroAndConsumesNothing) {
    auto bytes = Pattern(20000);
    FileFixture file(bytes);
    CByteStream fromFile, fromMemory;
    fromFile.AttachFile(file.fd());
    fromMemory.AttachMemory(bytes.data(), int32_t(bytes.size()));
    for (CByteStream* s : {&fromFile, &fromMemory}) {
        std::vector<uint8_t> out(20000);
        ASSERT_EQ(s->Seek(6000, CByteStream::SEEK_FROM_START), 6000);
        // 14000 bytes are left after 6000, so this asks for one too many, as the 11 asked for at
        // 19990 do where 10 are left.
        EXPECT_EQ(s->Read(out.data(), 14001), 0);  // the large path
        EXPECT_EQ(s->Position(), 6000);
        ASSERT_EQ(s->Seek(19990, CByteStream::SEEK_FROM_START), 19990);
        EXPECT_EQ(s->Read(out.data(), 11), 0);  // through the buffer
        EXPECT_EQ(s->Position(), 19990);
        EXPECT_EQ(s->Read(out.data(), 10), 10);
        EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 19990, 10));
    }
}

TEST(ByteStreamTest, PeekCopiesWithoutConsumingEvenAcrossARefill) {
    auto bytes = Pattern(12000);
    FileFixture file(bytes);
    CByteStream s;
    s.AttachFile(file.fd());
    std::vector<uint8_t> skip(8190);
    ASSERT_EQ(s.Read(skip.data(), 8190), 8190);
    uint8_t a[10], b[10];
    // At 8190 only 2 bytes of the first 8192 are unread, so the peek must keep those 2 while it
    // fetches the other 8.
    ASSERT_EQ(s.Peek(a, 10), 10);
    EXPECT_EQ(0, std::memcmp(a, bytes.data() + 8190, 10));
    EXPECT_EQ(s.Position(), 8190);
    ASSERT_EQ(s.Read(b, 10), 10);
    EXPECT_EQ(0, std::memcmp(a, b, 10));
    // A whole buffer's worth can be peeked from any position.
    std::vector<uint8_t> big(CByteStream::BUFFER_SIZE);
    ASSERT_EQ(s.Seek(100, CByteStream::SEEK_FROM_CURRENT), 8300);
    // Unlike Read, Peek gives what there is when less is left than asked: 3700 bytes here.
    EXPECT_EQ(s.Peek(big.data(), CByteStream::BUFFER_SIZE), 12000 - 8300);
    EXPECT_EQ(0, std::memcmp(big.data(), bytes.data() + 8300, 12000 - 8300));
}

TEST(ByteStreamTest, OwnedFilesAreClosedAndAttachedHandlesAreNot) {
    auto bytes = Pattern(64);
    FileFixture file(bytes);
    {
        CByteStream s;
        s.AttachFile(file.fd());
        EXPECT_EQ(s.NextByte(), bytes[0]);
    }
    // F_GETFD succeeds only on an open descriptor, so this shows that destroying the stream left
    // the attached handle open.
    EXPECT_NE(::fcntl(file.fd(), F_GETFD), -1);
    CByteStream own;
    ASSERT_TRUE(own.OpenFile(file.path().c_str()));
    EXPECT_EQ(own.Size(), 64);
    // ReadDword without an argument takes the low byte first, as GetDword does.
    EXPECT_EQ(own.ReadDword(), GetDword(bytes.data()));
    // A failed open does not keep the file that was open before: the stream ends up closed and its
    // bytes read as 0.
    EXPECT_FALSE(own.OpenFile((file.path().string() + ".missing").c_str()));
    EXPECT_FALSE(own.IsOpen());
    EXPECT_EQ(own.NextByte(), 0);
}

TEST(ByteStreamTest, ByteOrderHelpers) {
    const uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(GetWord(b), 0x3412);
    EXPECT_EQ(GetWordSwapped(b), 0x1234);
    EXPECT_EQ(GetDword(b), 0x78563412u);
    EXPECT_EQ(GetDwordSwapped(b), 0x12345678u);
    // In the ordered forms, as in the stream's ReadWord and ReadDword, true means the most
    // significant byte comes first and false the least significant.
    EXPECT_EQ(GetWordOrdered(b, false), 0x3412);
    EXPECT_EQ(GetWordOrdered(b, true), 0x1234);
    EXPECT_EQ(GetDwordOrdered(b, false), 0x78563412u);
    EXPECT_EQ(GetDwordOrdered(b, true), 0x12345678u);
    const uint8_t data[7] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    CByteStream s;
    s.AttachMemory(data, 7);
    EXPECT_EQ(s.ReadWord(true), 0x1234);
    EXPECT_EQ(s.ReadDword(false), 0xBC9A7856u);
    EXPECT_EQ(s.ReadWord(), 0);  // one byte left: nothing read
    EXPECT_EQ(s.NextByte(), 0xDE);
}

// ---- byte stream: limits and seeks ----

TEST(ByteStreamTest, NestedLimitsBoundReadsAndPopRestoresTheOuterOne) {
    auto bytes = Pattern(100);
    CByteStream s;
    s.AttachMemory(bytes.data(), 100);
    s.Seek(10, CByteStream::SEEK_FROM_START);
    s.PushLimit(50);  // 10..60
    uint8_t out[100];
    EXPECT_EQ(s.Read(out, 20), 20);
    s.PushLimit(1000);  // cut to the outer end: 30..60
    EXPECT_EQ(s.LimitDepth(), 2);
    // A limit cuts a read to what it still holds, so asking for 100 gives the 30 bytes from 30 to
    // 60, where the end of the data itself would have given 0.
    EXPECT_EQ(s.Read(out, 100), 30);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 30, 30));
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.NextByte(), 0);
    ASSERT_TRUE(s.PopLimit());
    EXPECT_TRUE(s.AtEnd());  // still at the outer end
    ASSERT_TRUE(s.PopLimit());
    // Popping without a seek leaves the position at 60, and with both limits gone the byte there
    // can be read again.
    EXPECT_EQ(s.NextByte(), bytes[60]);

    // Popping with a seek skips the rest of the inner record.
    s.Seek(0, CByteStream::SEEK_FROM_START);
    s.PushLimit(40);
    s.PushLimit(5);
    EXPECT_EQ(s.NextByte(), bytes[0]);
    // One byte of the inner five was read; popping with true moves on to that limit's end at 5,
    // and the next pop to the outer end at 40. A further pop finds no limit and returns false.
    ASSERT_TRUE(s.PopLimit(true));
    EXPECT_EQ(s.Position(), 5);
    ASSERT_TRUE(s.PopLimit(true));
    EXPECT_EQ(s.Position(), 40);
    EXPECT_FALSE(s.PopLimit());
    EXPECT_EQ(s.LimitDepth(), 0);
}

TEST(ByteStreamTest, SeeksAreClamped) {
    auto bytes = Pattern(100);
    CByteStream s;
    s.AttachMemory(bytes.data(), 100);
    struct Case {
        int64_t start, offset;
        int from;
        int64_t expected;
    };
    // The returned position is the clamped one. In the last case, adding INT64_MAX to the size of
    // 100 would overflow a signed 64-bit value, so the clamp has to come before the sum or avoid
    // it.
    const Case cases[] = {
        {50, -60, CByteStream::SEEK_FROM_CURRENT, 0},  // before the start
        {50, 10, CByteStream::SEEK_FROM_CURRENT, 60},  //
        {0, 500, CByteStream::SEEK_FROM_START, 100},   // past a memory block
        {0, -10, CByteStream::SEEK_FROM_END, 90},      //
        {0, 5, CByteStream::SEEK_FROM_END, 100},       //
        {0, INT64_MAX, CByteStream::SEEK_FROM_END, 100},
    };
    for (const auto& c : cases) {
        s.Seek(c.start, CByteStream::SEEK_FROM_START);
        EXPECT_EQ(s.Seek(c.offset, c.from), c.expected) << c.start << " " << c.offset << " " << c.from;
        EXPECT_EQ(s.Position(), c.expected);
    }
    // Inside a limit a seek stays between its start and end.
    s.Seek(20, CByteStream::SEEK_FROM_START);
    s.PushLimit(30);
    // Positions remain those of the whole stream: the limit runs from 20 to 20 + 30 = 50, and 5
    // back from its end is 45.
    EXPECT_EQ(s.Seek(0, CByteStream::SEEK_FROM_START), 20);
    EXPECT_EQ(s.Seek(0, CByteStream::SEEK_FROM_END), 50);
    EXPECT_EQ(s.Seek(-5, CByteStream::SEEK_FROM_CURRENT), 45);
    EXPECT_EQ(s.NextByte(), bytes[45]);
}

TEST(ByteStreamTest, FileSeeksInsideAndOutsideTheBuffer) {
    auto bytes = Pattern(40000);
    FileFixture file(bytes);
    CByteStream s;
    s.AttachFile(file.fd());
    // The order mixes short and long moves, forwards and backwards, with offsets at multiples of
    // the buffer size; 39999 is the last byte, where a peek of 2 gives 1.
    const int64_t targets[] = {100, 8000, 25000, 3, 39999, 8192, 16384};
    for (int64_t t : targets) {
        ASSERT_EQ(s.Seek(t, CByteStream::SEEK_FROM_START), t);
        uint8_t b[2] = {0, 0};
        int32_t n = s.Peek(b, 2);
        EXPECT_EQ(n, t + 2 <= 40000 ? 2 : 1) << t;
        EXPECT_EQ(b[0], bytes[size_t(t)]) << t;
        EXPECT_EQ(s.NextByte(), bytes[size_t(t)]) << t;
    }
    // Past the end of a file the position is kept, and reads find nothing.
    EXPECT_EQ(s.Seek(100, CByteStream::SEEK_FROM_END), 40100);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.NextByte(), 0);
    EXPECT_EQ(s.Seek(-1, CByteStream::SEEK_FROM_END), 39999);
    EXPECT_EQ(s.NextByte(), bytes[39999]);
}

// ---- byte stream: bits ----

// The reference: the stream's bytes as a string of '0' and '1', most significant bit first.
std::string BitString(const std::vector<uint8_t>& bytes, bool reversed) {
    // Reversal mirrors the bits within a byte but keeps the order of the bytes: 0xB5 gives
    // 10110101, or 10101101 when reversed.
    std::string s;
    for (uint8_t b : bytes)
        for (int i = 0; i < 8; ++i) s += ((b >> (reversed ? i : 7 - i)) & 1) ? '1' : '0';
    return s;
}

TEST(ByteStreamTest, BitReadsKnownValues) {
    const uint8_t data[3] = {0xB5, 0x3C, 0x01};  // 10110101 00111100 00000001
    struct Case {
        bool reversed;
        std::vector<int> widths;
        std::vector<uint32_t> values;
    };
    // In the third case 1 and 0 are taken first; the next 20 bits are 110101 from the first byte,
    // 00111100 and then 000000 from the last, together 0xD4F00. Values are right-aligned, whatever
    // bit the read began at.
    const Case cases[] = {
        {false, {3, 5, 8, 8}, {0x5, 0x15, 0x3C, 0x01}}, {false, {4, 12, 8}, {0xB, 0x53C, 0x01}},
        {false, {1, 1, 20}, {1, 0, 0xD4F00}},           {false, {24}, {0xB53C01}},
        {true, {8, 8, 8}, {0xAD, 0x3C, 0x80}},  // each byte mirrored: 10101101 00111100 10000000
        {true, {3, 6, 15}, {0x5, 0x1A, 0x3C80}},
    };
    for (const auto& c : cases) {
        CByteStream s;
        s.AttachMemory(data, 3);
        s.SetBitReversal(c.reversed);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            // The same value is expected twice because PeekBits must not move the bit position; if
            // it did, the read after it would return later bits.
            EXPECT_EQ(s.PeekBits(c.widths[i]), c.values[i]) << "case " << &c - cases << " step " << i;
            EXPECT_EQ(s.ReadBits(c.widths[i]), c.values[i]) << "case " << &c - cases << " step " << i;
        }
    }
}

TEST(ByteStreamTest, BitReadsOfMixedWidthsMatchTheBitString) {
    auto bytes = Pattern(20000);
    FileFixture file(bytes);
    for (bool reversed : {false, true}) {
        std::string bits = BitString(bytes, reversed);
        CByteStream s;
        s.AttachFile(file.fd());
        s.SetBitReversal(reversed);
        // Fixed seeds give the same widths in each run, so a failure can be repeated from the bit
        // and width it prints.
        std::mt19937 rng(reversed ? 7 : 3);
        size_t at = 0;
        // Stopping when fewer than 32 bits remain keeps the widest read inside the data; bits past
        // the end have a test of their own.
        while (at + 32 <= bits.size()) {
            int n = int(rng() % 33);
            // A width of 0 is set apart because std::stoull throws on an empty string. Widths run
            // from 0 to 32, and a 32-bit read that starts inside a byte touches five bytes.
            uint32_t expected = n ? uint32_t(std::stoull(bits.substr(at, size_t(n)), nullptr, 2)) : 0;
            ASSERT_EQ(s.PeekBits(n), expected) << "bit " << at << " width " << n;
            ASSERT_EQ(s.ReadBits(n), expected) << "bit " << at << " width " << n;
            at += size_t(n);
        }
    }
}

TEST(ByteStreamTest, BitsPastTheEndReadAsZero) {
    const uint8_t data[2] = {0xFF, 0xFF};
    CByteStream s;
    s.AttachMemory(data, 2);
    EXPECT_EQ(s.ReadBits(4), 0xFu);
    // 12 one bits are left after the first 4. They come first, and 8 zeros fill the low end,
    // giving 0xFFF00; the missing bits do not shift the real ones down.
    EXPECT_EQ(s.PeekBits(20), 0xFFF00u);
    EXPECT_EQ(s.ReadBits(20), 0xFFF00u);
    EXPECT_EQ(s.ReadBits(8), 0u);
    // A limit stops bits as it stops bytes.
    CByteStream limited;
    limited.AttachMemory(data, 2);
    limited.PushLimit(1);
    // The second byte is there but lies outside the limit, so its 8 bits read as zeros.
    EXPECT_EQ(limited.ReadBits(16), 0xFF00u);
}

// ---- byte stream: patterns and the ring buffer ----

TEST(ByteStreamTest, FindPatternSearchesTheBufferedData) {
    auto bytes = Pattern(20000);
    const uint8_t mark[4] = {0xEE, 0xFF, 0xEE, 0xFF};  // the pattern never holds 0xFF
    std::memcpy(bytes.data() + 9000, mark, 4);
    FileFixture file(bytes);
    CByteStream s;
    s.AttachFile(file.fd());
    s.Seek(5000, CByteStream::SEEK_FROM_START);
    // The result is the distance from the current position, 9000 - 5000, not a position in the
    // file, and the search does not move the stream.
    EXPECT_EQ(s.FindPattern(mark, 4), 4000);
    EXPECT_EQ(s.Position(), 5000);
    // Starting one byte inside the mark leaves only its last three bytes, which are no match.
    s.Seek(9001, CByteStream::SEEK_FROM_START);
    EXPECT_EQ(s.FindPattern(mark, 4), -1);
    s.Seek(8990, CByteStream::SEEK_FROM_START);
    // 8990 + 13 = 9003 is the first byte outside the limit, and it holds the mark's last byte.
    // Without the limit the same search finds the mark 10 bytes on.
    s.PushLimit(13);  // ends one byte short of the pattern's end
    EXPECT_EQ(s.FindPattern(mark, 4), -1);
    s.PopLimit();
    EXPECT_EQ(s.FindPattern(mark, 4), 10);
}

TEST(ByteStreamTest, CopyToRingBufferMovesBytesAndTheRingReadsBack) {
    auto bytes = Pattern(20000);
    FileFixture file(bytes);
    CRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(10000, 64));
    CByteStream s;
    s.AttachFile(file.fd());
    s.LinkRingBuffer(&ring);
    EXPECT_EQ(s.CopyToRingBuffer(300), 300);
    // A count of -1 copies as much as one buffer and the ring's free space allow: 8192, then the
    // remaining 9999 - 300 - 8192 = 1507, then 0 once the ring is full. The stream moves on only
    // by what was copied.
    EXPECT_EQ(s.CopyToRingBuffer(-1), CByteStream::BUFFER_SIZE);
    EXPECT_EQ(s.CopyToRingBuffer(-1), 9999 - 300 - CByteStream::BUFFER_SIZE);  // the free space
    EXPECT_EQ(s.CopyToRingBuffer(-1), 0);
    EXPECT_EQ(s.Position(), 9999);
    EXPECT_EQ(ring.Total(), 9999);

    CByteStream reader;
    // The unread bytes of the ring become the data of a second stream. They start at 0 here and do
    // not wrap, so its size is the full 9999.
    reader.AttachRingBuffer(&ring);
    EXPECT_EQ(reader.Size(), 9999);
    std::vector<uint8_t> back(9999);
    ASSERT_EQ(reader.Read(back.data(), 9999), 9999);
    EXPECT_EQ(0, std::memcmp(back.data(), bytes.data(), 9999));
    EXPECT_EQ(reader.NextByte(), 0);
}

TEST(ByteStreamTest, RingBufferSourceStopsAtTheEndOfItsStorage) {
    CRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(16, 4));
    auto bytes = Pattern(30);
    ring.Write(bytes.data(), 14);
    ring.Consume(14);
    ring.Write(bytes.data() + 14, 10);  // at 14, 15, 0..7: wraps beyond the mirrored tail
    CByteStream s;
    s.AttachRingBuffer(&ring);
    // Storage ends 6 bytes after the read position; the rest lies at the ring's start.
    EXPECT_EQ(s.Size(), 6);
    uint8_t out[10];
    // The ring holds 10 unread bytes, but the source sees 2 at the end of the ring and 4 in the
    // spare tail. Asking for 10 therefore gives nothing, by the same all-or-nothing rule as for
    // files.
    EXPECT_EQ(s.Read(out, 10), 0);
    ASSERT_EQ(s.Read(out, 6), 6);
    EXPECT_EQ(0, std::memcmp(out, bytes.data() + 14, 6));
    EXPECT_TRUE(s.AtEnd());
}

// ---- helpers ----

TEST(DecoderHelpersTest, FormatBitsLowestBitFirstInGroupsOfFour) {
    struct Case {
        uint32_t value;
        int n;
        const char* text;
    };
    // A space follows a group once its four digits are complete, so 4 digits end in a space and 6
    // do not. Counts above 32 are cut to 32; 0 and negative ones give an empty text.
    const Case cases[] = {
        {0xB, 4, "1101 "},
        {0x5, 6, "1010 00"},
        {0x80000001u, 32, "1000 0000 0000 0000 0000 0000 0000 0001 "},
        {0xFF, 0, ""},
        {0xFFFFFFFFu, 99, "1111 1111 1111 1111 1111 1111 1111 1111 "},
        {0x3, -1, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(FormatBits(c.value, c.n), c.text) << c.value << " " << c.n;
}

TEST(DecoderHelpersTest, FindCodeMatchesTheMaskedValue) {
    // Codes aligned to the top of an 8-bit value: 00, 010, 011, 1.
    const IMG_CODE full[] = {
        {0x00, 0xC0, 2, 10}, {0x40, 0xE0, 3, 11}, {0x60, 0xE0, 3, 12}, {0x80, 0x80, 1, 13}};
    // The same table without 011: 0x70 masked with 0xE0 is 0x60, which equals no entry's code, so
    // the search fails. With 0x5A the masked value is 0x40, and the entry for 010 is found.
    const IMG_CODE gaps[] = {{0x00, 0xC0, 2, 10}, {0x40, 0xE0, 3, 11}, {0x80, 0x80, 1, 13}};
    struct Case {
        const IMG_CODE* table;
        int count;
        uint32_t value;
        int32_t found;  // -1: the end of the table
    };
    const Case cases[] = {
        {full, 4, 0x3F, 10}, {full, 4, 0x5A, 11}, {full, 4, 0x7F, 12}, {full, 4, 0xFF, 13},
        {full, 4, 0x80, 13}, {gaps, 3, 0x70, -1}, {gaps, 3, 0x41, 11}, {full, 0, 0x00, -1},
    };
    for (const auto& c : cases) {
        const IMG_CODE* e = FindCode(c.table, c.count, c.value);
        // Failure is the pointer just past the table, not null, so it must be compared with table
        // + count before it is read; an empty table gives its own start.
        if (c.found < 0) {
            EXPECT_EQ(e, c.table + c.count) << c.value;
            continue;
        }
        ASSERT_NE(e, c.table + c.count) << c.value;
        EXPECT_EQ(e->value, c.found) << c.value;
    }
}

// A rectangle is a corner and a size: dx and dy are lengths, not the far corner.
bool SameRect(const IMG_RECT& a, const IMG_RECT& b) {
    return a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy;
}

std::string Text(const IMG_RECT& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.dx) + "," +
           std::to_string(r.dy);
}

TEST(DecoderHelpersTest, CompleteRectsClipsAndDerivesTheSource) {
    struct Case {
        IMG_VIEW view;
        IMG_RECT destination;
        IMG_RECT clippedDestination, source;
    };
    // Zoom 2 with the raster at 10, 5; zoom 1/3 with it at 0, 0.
    const IMG_VIEW in{{0, 0, 100, 80}, 10, 5, {2, 1}, 30, 20};
    // At 1/3 the raster's 100 columns cover 33 view pixels and a third of another, so view column
    // 33 is still drawn, from column 99 alone.
    const IMG_VIEW out{{0, 0, 100, 80}, 0, 0, {1, 3}, 100, 100};
    // Second case: 15 to 25 lies 5 to 15 right of the raster's origin, which at zoom 2 is 2.5 to
    // 7.5, so the source runs from 2 to 8 and is 6 wide. Third: the raster ends at 10 + 30 x 2 =
    // 70 across and 5 + 20 x 2 = 45 down, which leaves 10 x 5.
    const Case cases[] = {
        {in, {0, 0, 0, 0}, {10, 5, 60, 40}, {0, 0, 30, 20}},       // empty: the clip, then the raster
        {in, {15, 7, 10, 10}, {15, 7, 10, 10}, {2, 1, 6, 5}},      // odd ends round outwards
        {in, {60, 40, 50, 50}, {60, 40, 10, 5}, {25, 17, 5, 3}},   // clipped by the raster's end
        {in, {200, 200, 5, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}},        // nothing left
        {out, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 30, 30}},     //
        {out, {33, 0, 5, 5}, {33, 0, 1, 5}, {99, 0, 1, 15}},       // the last partial view pixel
        {out, {-5, 70, 10, 50}, {0, 70, 5, 10}, {0, 210, 15, 0}},  // below the raster: emptied
    };
    for (const auto& c : cases) {
        // The source starts with values that are no expected result, so a source left unwritten
        // would fail.
        IMG_RECTS pair{{c.destination, {1, 2, 3, 4}}};
        int left = CompleteRects(&pair, 1, c.view);
        // A row whose expected source has no area is checked only for being emptied; the
        // rectangles listed in it are then not compared.
        bool copies = c.source.dx > 0 && c.source.dy > 0;
        if (!copies) {
            EXPECT_EQ(left, 0) << Text(c.destination);
            // All zeros means nothing left on the way out but the whole clip on the way in, as the
            // first case shows. The returned count, not the rectangle alone, tells the two apart.
            EXPECT_TRUE(SameRect(pair.r[0], IMG_RECT{0, 0, 0, 0})) << Text(pair.r[0]);
            EXPECT_TRUE(SameRect(pair.r[1], IMG_RECT{0, 0, 0, 0})) << Text(pair.r[1]);
            continue;
        }
        EXPECT_EQ(left, 1);
        EXPECT_TRUE(SameRect(pair.r[0], c.clippedDestination))
            << Text(c.destination) << " -> " << Text(pair.r[0]);
        EXPECT_TRUE(SameRect(pair.r[1], c.source)) << Text(c.destination) << " -> " << Text(pair.r[1]);
    }
    IMG_RECTS several[3] = {{{{0, 0, 0, 0}, {}}}, {{{200, 0, 5, 5}, {}}}, {{{12, 6, 4, 4}, {}}}};
    // The first pair, being empty, stands for the clip and counts; the one at 200 is dropped. A
    // scale with a numerator of 0 then leaves no pair at all.
    EXPECT_EQ(CompleteRects(several, 3, in), 2);
    IMG_VIEW broken = in;
    broken.scale = {0, 1};
    EXPECT_EQ(CompleteRects(several, 3, broken), 0);
}

TEST(DecoderHelpersTest, MapViewPointByOriginAndScale) {
    const IMG_VIEW v{{0, 0, 50, 50}, 10, 5, {2, 1}, 30, 20};
    struct Case {
        int32_t x, y, rx, ry;
    };
    // At 9 the distance from the origin is -1, and -1 / 2 is 0 in C++, so a plain division would
    // report raster column 0; the side has to be tested before dividing. The clip's end is
    // exclusive: 49 is still inside, 50 is not.
    const Case cases[] = {
        {10, 5, 0, 0},    {11, 6, 0, 0},  {12, 5, 1, 0},
        {49, 44, 19, 19}, {9, 5, -1, -1},  // left of the raster
        {50, 10, -1, -1},                  // outside the clip although on the raster
        {-3, -3, -1, -1},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that a miss writes both results: at 9, 5 only x is off the raster,
        // yet y becomes -1 too.
        int32_t rx = 7, ry = 7;
        MapViewPoint(v, c.x, c.y, &rx, &ry);
        EXPECT_EQ(rx, c.rx) << c.x << "," << c.y;
        EXPECT_EQ(ry, c.ry) << c.x << "," << c.y;
    }
}

TEST(DecoderHelpersTest, MapClippedRectAgreesWithTheDecoderMapping) {
    // At zoom 1 the mapping must turn a shown rectangle exactly as the decoders do.
    CDibDecoder decoder;
    decoder.m_nWidth = 40;
    decoder.m_nHeight = 24;
    // These fit within 24 x 24, so they lie on the image whether it is shown 40 x 24 or, after a
    // quarter turn, 24 x 40.
    const IMG_RECT shown[] = {{0, 0, 5, 7}, {3, 2, 10, 4}, {10, 11, 13, 9}};
    for (int degrees : {0, 90, 180, 270}) {
        decoder.m_nRotation = degrees;
        bool quarter = degrees == 90 || degrees == 270;
        IMG_VIEW v{{0, 0, 1000, 1000}, 0, 0, {1, 1}, quarter ? 24 : 40, quarter ? 40 : 24};
        for (const auto& r : shown) {
            IMG_RECT a = MapClippedRect(v, r, degrees);
            IMG_RECT b = MapRectToImage(&decoder, r);
            EXPECT_TRUE(SameRect(a, b)) << degrees << ": " << Text(a) << " vs " << Text(b);
            EXPECT_GE(a.x, 0);
            // The mapped rectangle is in the unturned image, so its bounds stay 40 x 24 for all
            // four angles.
            EXPECT_LE(a.x + a.dx, 40);
            EXPECT_LE(a.y + a.dy, 24);
        }
    }
    // Zoom 2, clipped on the right by the view: shown raster 10 x 6 at 4, 0.
    IMG_VIEW v{{0, 0, 20, 100}, 4, 0, {2, 1}, 10, 6};
    // The view ends at 20, so 8 to 20 remains across; less the origin of 4 and halved, that is 2
    // to 8, and 2 to 6 down becomes 1 to 3.
    EXPECT_TRUE(SameRect(MapClippedRect(v, {8, 2, 100, 4}, 0), IMG_RECT{2, 1, 6, 2}));
    // A quarter turn swaps the sides, 6 x 2 becoming 2 x 6. At 90 degrees x is counted from the
    // far edge, 6 - 3 = 3; at 270 it is the shown y, 1. At 180 both are counted back: 10 - 8 = 2
    // and 6 - 3 = 3.
    EXPECT_TRUE(SameRect(MapClippedRect(v, {8, 2, 100, 4}, 90), IMG_RECT{3, 2, 2, 6}));
    EXPECT_TRUE(SameRect(MapClippedRect(v, {8, 2, 100, 4}, 180), IMG_RECT{2, 3, 6, 2}));
    EXPECT_TRUE(SameRect(MapClippedRect(v, {8, 2, 100, 4}, 270), IMG_RECT{1, 2, 2, 6}));
    // A rectangle wholly outside the view gives zeros before any turning, not an empty rectangle
    // at a turned edge.
    EXPECT_TRUE(SameRect(MapClippedRect(v, {200, 2, 5, 4}, 90), IMG_RECT{0, 0, 0, 0}));
}

}  // namespace
