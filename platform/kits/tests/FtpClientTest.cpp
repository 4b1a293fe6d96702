/*
 * Drives CFtpSession against a local FtpPeer and compares what the client reports with the file
 * that lands under the peer's home folder and the commands in the peer's log. The session cases go
 * one way: set the peer's options, start it, derive the client's options from it with OptionsFor,
 * then Connect before directory or file calls. Uploads come from a fixture that Binary makes.
 * Failures are told apart by GetFailure and by the server's reply code inside GetError.
 */
#include "platform/kits/FtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/testing/FtpPeer.h"
#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::FtpPeer;
using zem::testing::FtpPeerOptions;
using zem::testing::ReadFile;
using zem::testing::WriteFile;

namespace {

// With position 0, rfind can match only at the start of a line, so "USER" finds "USER user" but
// not a line that has it further in.
bool Has(const std::vector<std::string>& log, const std::string& start) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The bytes of a fixture that ASCII mode would change: CR LF, a lone LF and NUL bytes.
std::string Binary(std::size_t size) {
    std::string bytes;
    // The length 3 is given because a plain literal would end at its NUL. Seven rounds add 3 + 6 *
    // 2 = 15 bytes, so the pattern repeats every 15.
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += i % 7 == 0 ? std::string("\r\n\0", 3) : "x\n";
    // The last piece can overshoot: for 1 << 20 bytes, 69905 repeats give 1048575, the next piece
    // makes it 1048578, and two bytes are cut off.
    bytes.resize(size);
    return bytes;
}

CFtpOptions OptionsFor(const FtpPeer& peer, bool tls) {
    CFtpOptions o;
    o.server = peer.Server();
    o.user = "user";
    o.password = "secret";
    // Plain FTP is allowed only when no TLS is wanted, so a TLS case cannot pass over an
    // unencrypted login. The peer's own certificate then serves as the trusted one.
    o.allowPlain = !tls;
    if (tls) o.caBundle = peer.Certificate().string();
    return o;
}

}  // namespace

TEST(FtpClient, BlockSizesAndServerPorts) {
    // The expected block is a tenth of the length, held between 1024 and 65536: 10239 gives 1023
    // and is raised, 15000 gives 1500, 655360 just reaches the top. The last length is beyond 32
    // bits.
    const std::pair<std::uint64_t, std::size_t> blocks[] = {
        {0, 1024}, {1, 1024}, {10239, 1024}, {15000, 1500}, {655360, 65536}, {5000000000ull, 65536}};
    for (const auto& [length, block] : blocks) EXPECT_EQ(FtpBlockSize(length), block) << length;
    // Only a usable port is split off. An empty one or 99999 leaves the text whole with the
    // default 21, and the colons of a bare "::1" are no port separator, while brackets make one
    // clear.
    const struct {
        const char* server;
        const char* host;
        int port;
    } servers[] = {{"ftp.example.com", "ftp.example.com", 21},
                   {"127.0.0.1:2121", "127.0.0.1", 2121},
                   {"host:", "host:", 21},
                   {"host:99999", "host:99999", 21},
                   {"[::1]:990", "[::1]", 990},
                   {"::1", "::1", 21}};
    for (const auto& s : servers) {
        std::string host;
        int port = 0;
        SplitFtpServer(s.server, 21, host, port);
        EXPECT_EQ(host, s.host) << s.server;
        EXPECT_EQ(port, s.port) << s.server;
    }
}

// The same session in plain FTP (passive and active) and over TLS: MKD of each level then CWD into it,
// TYPE I and the bytes as they were; with TLS the data connection is passive whatever was asked.
TEST(FtpClient, StoresFilesBinaryInEveryMode) {
    const struct {
        const char* what;
        bool tls;
        bool passive;
        const char* dataCommand;
    } cases[] = {{"plain passive", false, true, "EPSV"},
                 {"plain active", false, false, "EPRT"},
                 {"tls, active asked", true, false, "EPSV"}};
    const std::string bytes = Binary(15000);
    const fs::path local = WriteFile(zem::testing::TestEnvironment::Root() / "f.bin", bytes);
    for (const auto& c : cases) {
        // A new peer for each case keeps the log to the commands of that mode. The first
        // CreateDirectory must succeed each time, so the home folder has to start without "proj".
        FtpPeerOptions po;
        po.tls = c.tls;
        FtpPeer peer(po);
        ASSERT_TRUE(peer.Started()) << c.what;
        CFtpSession ftp;
        CFtpOptions o = OptionsFor(peer, c.tls);
        o.passive = c.passive;
        ASSERT_TRUE(ftp.Connect(o)) << c.what << ": " << ftp.GetError();
        EXPECT_EQ(ftp.IsTls(), c.tls);
        EXPECT_TRUE(ftp.CreateDirectory("proj"));
        EXPECT_TRUE(ftp.CreateDirectory("proj/2004"));
        EXPECT_FALSE(ftp.CreateDirectory("proj"));  // exists: the caller goes on
        std::vector<std::uint64_t> steps;
        ASSERT_TRUE(ftp.PutFile(local.string(), "proj/2004", "f.bin", FtpBlockSize(bytes.size()),
                                [&](std::uint64_t sent) {
                                    // The callback gets the running total, not the size of a
                                    // block, so the last value must equal the file's length.
                                    // Returning true lets the upload go on.
                                    steps.push_back(sent);
                                    return true;
                                }))
            << c.what << ": " << ftp.GetError();
        EXPECT_EQ(ftp.GetSent(), bytes.size());
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), bytes.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print 15000 binary bytes.
        EXPECT_TRUE(ReadFile(peer.Home() / "proj" / "2004" / "f.bin") == bytes) << c.what;
        const auto log = peer.Log();
        EXPECT_TRUE(Has(log, "MKD /proj")) << c.what;
        EXPECT_TRUE(Has(log, "MKD /proj/2004")) << c.what;
        EXPECT_TRUE(Has(log, "CWD 2004")) << c.what;
        EXPECT_TRUE(Has(log, "TYPE I")) << c.what;
        EXPECT_TRUE(Has(log, c.dataCommand)) << c.what;
        // Equality checks both directions: TLS sessions must send AUTH and PROT P, and plain ones
        // must not.
        EXPECT_EQ(Has(log, "AUTH"), c.tls) << c.what;
        EXPECT_EQ(Has(log, "PROT P"), c.tls) << c.what;
        // Here the whole line must match. One USER means the directory calls and the upload shared
        // the login made by Connect.
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("USER user")), 1)
            << "one control connection";
    }
}

TEST(FtpClient, FailuresSayWhatTheServerSaid) {
    const std::string bytes = Binary(5000);
    const fs::path local = WriteFile(zem::testing::TestEnvironment::Root() / "f.bin", bytes);
    {
        // A wrong password: refused at login, and the password appears in no trace line.
        FtpPeer peer;
        CFtpSession ftp;
        CFtpOptions o = OptionsFor(peer, false);
        // An unusual word, so that finding it in a trace line can only mean the password was
        // written there.
        o.password = "wrong-horse";
        EXPECT_FALSE(ftp.Connect(o));
        EXPECT_EQ(ftp.GetFailure(), CFtpSession::Failure::Login) << ftp.GetError();
        for (const std::string& line : ftp.GetTrace()) EXPECT_EQ(line.find("wrong-horse"), std::string::npos);
    }
    {
        // 550 on entering a directory, 552 after the data of a file.
        FtpPeerOptions po;
        po.failCwd = "locked";
        po.failStor = "full.bin";
        FtpPeer peer(po);
        // The folder really exists, so the 550 comes from failCwd and not from a missing
        // directory.
        fs::create_directories(peer.Home() / "locked");
        CFtpSession ftp;
        ASSERT_TRUE(ftp.Connect(OptionsFor(peer, false))) << ftp.GetError();
        EXPECT_FALSE(ftp.ChangeDirectory("locked"));
        EXPECT_NE(ftp.GetError().find("550"), std::string::npos) << ftp.GetError();
        EXPECT_FALSE(ftp.PutFile(local.string(), "locked", "f.bin"));
        EXPECT_FALSE(ftp.PutFile(local.string(), "", "full.bin"));
        EXPECT_NE(ftp.GetError().find("552"), std::string::npos) << ftp.GetError();
        // The same session is used again after the refusals: an upload that fails must leave the
        // control connection in step with the server's replies.
        EXPECT_TRUE(ftp.PutFile(local.string(), "", "fine.bin")) << ftp.GetError();
        // This file is never written, so the failure arises on the client's side: the kind is
        // Local and the error names the file.
        const fs::path gone = zem::testing::TestEnvironment::Root() / "gone.bin";
        EXPECT_FALSE(ftp.PutFile(gone.string(), "", "gone.bin"));
        EXPECT_EQ(ftp.GetFailure(), CFtpSession::Failure::Local);
        EXPECT_NE(ftp.GetError().find("gone.bin"), std::string::npos);
    }
}

// TLS is asked for: a server without it gets nothing but the question, and a certificate nobody vouches
// for gets no login either.
TEST(FtpClient, WithoutTrustedTlsNoLoginIsSent) {
    {
        FtpPeer plain;
        CFtpSession ftp;
        CFtpOptions o = OptionsFor(plain, false);
        // OptionsFor turned plain FTP on for this peer, which offers no TLS. Switching it off
        // leaves the client no permitted way to log in.
        o.allowPlain = false;
        EXPECT_FALSE(ftp.Connect(o));
        EXPECT_EQ(ftp.GetFailure(), CFtpSession::Failure::NoTls) << ftp.GetError();
        EXPECT_FALSE(Has(plain.Log(), "USER"));
        EXPECT_FALSE(Has(plain.Log(), "PASS"));
    }
    {
        FtpPeerOptions po;
        po.tls = true;
        FtpPeer peer(po);
        CFtpSession ftp;
        CFtpOptions o = OptionsFor(peer, true);
        // Without the bundle the peer's certificate has no trusted issuer. The server does offer
        // TLS, so the failure is Connect and not NoTls.
        o.caBundle.clear();
        EXPECT_FALSE(ftp.Connect(o));
        EXPECT_EQ(ftp.GetFailure(), CFtpSession::Failure::Connect) << ftp.GetError();
        EXPECT_FALSE(Has(peer.Log(), "USER"));
    }
}

// A slow data channel stopped midway: the upload ends cancelled with fewer bytes sent.
TEST(FtpClient, AStopMidwayEndsTheUpload) {
    FtpPeerOptions po;
    po.throttle = 64 * 1024;
    FtpPeer peer(po);
    const std::string bytes = Binary(1 << 20);
    const fs::path local = WriteFile(zem::testing::TestEnvironment::Root() / "big.bin", bytes);
    CFtpSession ftp;
    ASSERT_TRUE(ftp.Connect(OptionsFor(peer, false))) << ftp.GetError();
    // The callback refuses once 131072 of the 1048576 bytes are out, which is two full blocks of
    // 65536. The throttle keeps the transfer slow enough to be stopped on the way.
    EXPECT_FALSE(ftp.PutFile(local.string(), "", "big.bin", FtpBlockSize(bytes.size()),
                             [](std::uint64_t sent) { return sent < 128 * 1024; }));
    EXPECT_EQ(ftp.GetFailure(), CFtpSession::Failure::Cancelled);
    EXPECT_LT(ftp.GetSent(), bytes.size());
}
