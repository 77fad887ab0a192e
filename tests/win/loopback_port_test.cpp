// The connection tests to the background service's loopback ports: accepted, refused, and a
// port whose queue is full, which drops the attempt without an answer, all tried together.
#include "install/local_service_check.h"
#include "report/log_upload.h"

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class LoopbackPort : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA wsa;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    }
    void TearDown() override {
        for (const SOCKET socket : sockets_)
            closesocket(socket);
        WSACleanup();
    }

    // A listener on 127.0.0.1 at a free port, never accepting; returns its port.
    unsigned short Listen(int backlog) {
        const SOCKET listener = Keep(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = Loopback(0);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener, backlog), 0);
        int length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    // Leaves connection attempts pending on the port until its queue is full.
    void FillQueue(unsigned short port) {
        for (int i = 0; i < 4; ++i) {
            const SOCKET client = Keep(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
            u_long nonBlocking = 1;
            ioctlsocket(client, FIONBIO, &nonBlocking);
            sockaddr_in address = Loopback(port);
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        Sleep(500);
    }

    static sockaddr_in Loopback(unsigned short port) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        address.sin_port = htons(port);
        return address;
    }

    SOCKET Keep(SOCKET socket) {
        sockets_.push_back(socket);
        return socket;
    }

    std::vector<SOCKET> sockets_;
};

// A port that takes the connection, one where nothing listens, and two whose queues are full,
// tried together: each gets its own answer, and the silent ones cost one time-out between
// them, not one each.
TEST_F(LoopbackPort, PortsAreTriedTogetherWithinOneTimeOut) {
    const unsigned short accepting = Listen(SOMAXCONN);
    const unsigned short refusing = Listen(SOMAXCONN);
    closesocket(sockets_.back());
    sockets_.pop_back();
    const unsigned short silent = Listen(0);
    FillQueue(silent);
    const unsigned short silentToo = Listen(0);
    FillQueue(silentToo);

    const DWORD started = GetTickCount();
    const std::vector<int> results = TestLoopbackPorts({accepting, refusing, silent, silentToo});
    const DWORD took = GetTickCount() - started;
    EXPECT_EQ(results, (std::vector<int>{0, WSAECONNREFUSED, WSAETIMEDOUT, WSAETIMEDOUT}));
    EXPECT_GE(took, LOOPBACK_CONNECT_TIMEOUT_MS - 500);
    EXPECT_LE(took, LOOPBACK_CONNECT_TIMEOUT_MS + 4000);
}

} // namespace

// The checks link the log sink, which can send a report; these tests never send one.
bool UploadReport(const uint8_t*, size_t) {
    return false;
}
