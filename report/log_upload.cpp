// The report upload over a plain TCP connection, run on the upload's own thread. Connecting
// and sending share one time budget, so a server that drops connection attempts or never
// reads cannot hold the upload for longer than that.
#include "report/log_upload.h"

#include "app/settings.h"
#include "report/upload_request.h"

#include <winsock2.h>

namespace {

// Milliseconds left of the budget that began at `start`; 0 once it has run out.
DWORD RemainingMs(DWORD start) {
    const DWORD elapsed = GetTickCount() - start; // unsigned: right across the wrap
    return elapsed < UPLOAD_BOUND_MS ? UPLOAD_BOUND_MS - elapsed : 0;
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
    bool sent = false;
    if (ConnectWithin(s, address, RemainingMs(start))) {
        const std::string request = BuildUploadRequest(hostText, report, reportBytes);
        const DWORD left = RemainingMs(start);
        sent = left > 0 && SendWithin(s, request, left);
    }
    closesocket(s);
    return sent;
}
