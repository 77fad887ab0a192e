// Reads what the server requests' sockets receive on a thread of its own and hands it to the
// window thread in batches (WM_REPLIES_PENDING), so that no flood of datagrams can keep the
// window from painting or taking input.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <vector>

// What one request's socket reported: a datagram, with its sender and when it was read, or
// an error, or its closing.
struct SocketNews {
    SOCKET socket;
    WORD event;      // FD_READ or FD_CLOSE
    WORD error;      // the Winsock error of the notification, 0 when none
    uint32_t sender; // network byte order; for a datagram only
    DWORD tick;      // GetTickCount when it was read
    std::vector<uint8_t> datagram;
};

// Has the receiving thread (started on first use) read what this socket receives, from now
// on. False when the socket could not be registered.
bool WatchRequestSocket(SOCKET socket);

// Window thread, for WM_REPLIES_PENDING: what came in since the last batch, in the order it
// came.
std::vector<SocketNews> TakeSocketNews();

// Window thread, before it closes every request socket: drops what was read and not yet taken,
// and whatever is being read at this moment, so that a later socket given the same handle
// inherits nothing.
void ForgetSocketNews();

// Window thread, before it closes one request socket: drops what that socket received and the
// window has not yet taken.
void ForgetNewsOf(SOCKET socket);
