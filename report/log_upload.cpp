// The report upload over a plain TCP connection, run on the upload's own thread. Connecting
// and sending share one time budget, and the answer has a budget of its own, so a server
// that drops connection attempts, never reads or never answers cannot hold the upload for
// longer than both together. Only a server that answers 2xx has the report.
#include "report/log_upload.h"

#include "base/settings.h"
#include "report/upload_answer.h"
#include "report/upload_request.h"

#include <winsock2.h>

namespace {

// Milliseconds left of the budget of `budgetMs` that began at `start`; 0 once it has run out.
DWORD RemainingMs(DWORD start, DWORD budgetMs = UPLOAD_SEND_BOUND_MS) {
    const DWORD elapsed = GetTickCount() - start; // unsigned: right across the wrap
    return elapsed < budgetMs ? budgetMs - elapsed : 0;
}

bool WaitReadable(SOCKET s, DWORD waitMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

bool ResolveServer(const HostPort& server, sockaddr_in* address) {
    const hostent* host = gethostbyname(server.host.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0])
        return false;
    address->sin_family = AF_INET;
    address->sin_port = htons(server.port);
    memcpy(&address->sin_addr, host->h_addr_list[0], sizeof address->sin_addr);
    return true;
}

// Connects without blocking and waits for the outcome at most `waitMs`; the socket is left
// blocking again.
bool ConnectWithin(SOCKET s, const sockaddr_in& address, DWORD waitMs) {
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        return false;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval wait = {static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000};
        if (select(0, nullptr, &writable, &failed, &wait) != 1 || !FD_ISSET(s, &writable))
            return false;
    }
    nonBlocking = 0;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

// One send of the whole request; a peer that stops reading makes it fail after `waitMs`.
bool SendWithin(SOCKET s, const std::string& request, DWORD waitMs) {
    const DWORD timeout = waitMs;
    if (setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout) != 0)
        return false;
    const int sent = send(s, request.data(), static_cast<int>(request.size()), 0);
    return sent == static_cast<int>(request.size());
}

// Reads the answer until its status is known, the server closes, or the wait runs out.
bool ServerAccepted(SOCKET s) {
    const DWORD start = GetTickCount();
    std::string received;
    char piece[512];
    for (;;) {
        const DWORD left = RemainingMs(start, UPLOAD_ANSWER_WAIT_MS);
        if (left == 0 || !WaitReadable(s, left))
            return false;
        const int got = recv(s, piece, sizeof piece, 0);
        if (got <= 0)
            return false;
        received.append(piece, got);
        const UploadAnswer answer = JudgeUploadAnswer(received);
        if (answer != UploadAnswer::Incomplete)
            return answer == UploadAnswer::Accepted;
    }
}

} // namespace

bool UploadReport(const uint8_t* report, size_t reportBytes) {
    const DWORD start = GetTickCount();
    const std::string hostText = ReadNarrowSetting(SETTING_REPORT_HOST);
    HostPort server;
    sockaddr_in address = {};
    if (!ParseHostPort(hostText, &server) || !ResolveServer(server, &address))
        return false;
    // A lookup that outlasted the budget has been given up by the window: send nothing.
    if (RemainingMs(start) == 0)
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    bool accepted = false;
    if (ConnectWithin(s, address, RemainingMs(start))) {
        const std::string request = BuildUploadRequest(hostText, report, reportBytes);
        const DWORD left = RemainingMs(start);
        // The request is complete: a server that reads to the end of the stream may answer.
        accepted = left > 0 && SendWithin(s, request, left) && shutdown(s, SD_SEND) == 0 &&
                   ServerAccepted(s);
    }
    closesocket(s);
    return accepted;
}
