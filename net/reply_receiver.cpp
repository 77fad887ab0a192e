// The receiving thread of the server tests. Winsock posts one message per datagram, and a
// window paints and takes input only while no posted message waits: a server flooding replies
// at the main window would freeze its picture for as long as it floods. So the sockets report
// to a message-only window of this thread, which reads each datagram as its message comes;
// the main window is told by one posted message per batch, and at most once per BATCH_GAP_MS,
// so that between two batches it paints, takes input and runs its timers.
#include "net/reply_receiver.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "net/frame_codec.h"

#include <process.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

constexpr DWORD BATCH_GAP_MS = 20;
// Datagrams kept for the window at most; a flood's beyond that are read and dropped.
constexpr size_t MAX_WAITING = 4096;
constexpr DWORD START_WAIT_MS = 10000;
constexpr wchar_t RECEIVER_CLASS[] = L"MENDURO_REPLIES";

std::once_flag Started;
std::atomic<HWND> ReceiverWindow;

// Guards everything below, which the two threads share.
std::mutex NewsLock;
std::vector<SocketNews> Waiting;
bool BatchPosted; // told the window of a batch it has not yet taken
DWORD LastPost;
unsigned Generation; // advanced by ForgetSocketNews: what was read before is dropped

unsigned CurrentGeneration() {
    std::lock_guard<std::mutex> hold(NewsLock);
    return Generation;
}

void Keep(SocketNews&& news, unsigned generation) {
    std::lock_guard<std::mutex> hold(NewsLock);
    if (generation == Generation && Waiting.size() < MAX_WAITING)
        Waiting.push_back(std::move(news));
}

// Reads one datagram per notification. Winsock posts another notification after each read
// while more datagrams wait, so reading many per notification multiplied them: a flooded
// socket filled this thread's message queue, the notifications of the other sockets were then
// lost, and those sockets never heard again (a server flooding its register's replies hid
// every reply to its query). A datagram longer than the buffer is dropped, as is a receive
// error (a port unreachable answer to an earlier send).
void ReadDatagram(SOCKET socket, unsigned generation) {
    uint8_t buffer[RECEIVE_BUFFER_BYTES];
    sockaddr_in sender = {};
    int senderLength = sizeof sender;
    const int received = recvfrom(socket, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                  reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received <= 0)
        return;
    Keep({socket, FD_READ, 0, sender.sin_addr.s_addr, GetTickCount(),
          std::vector<uint8_t>(buffer, buffer + received)},
         generation);
}

void OnSocketNotice(SOCKET socket, WORD event, WORD error) {
    const unsigned generation = CurrentGeneration();
    if (error == 0 && event == FD_READ)
        ReadDatagram(socket, generation);
    else
        Keep({socket, event, error, 0, GetTickCount(), {}}, generation);
}

// Tells the window of the waiting news unless it was told of a batch it has not taken, or
// was told less than BATCH_GAP_MS ago. Returns how long this thread may wait before it must
// try again (INFINITE when nothing needs telling).
DWORD TellWindow() {
    {
        std::lock_guard<std::mutex> hold(NewsLock);
        if (Waiting.empty() || BatchPosted)
            return INFINITE;
        const DWORD since = GetTickCount() - LastPost;
        if (since < BATCH_GAP_MS)
            return BATCH_GAP_MS - since;
        BatchPosted = true;
        LastPost = GetTickCount();
    }
    if (!PostMessageW(MainWindow, WM_REPLIES_PENDING, 0, 0)) {
        std::lock_guard<std::mutex> hold(NewsLock);
        BatchPosted = false;
        return BATCH_GAP_MS;
    }
    return INFINITE;
}

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SOCKET_EVENT)
        return DefWindowProcW(window, message, wParam, lParam);
    OnSocketNotice(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam),
                   WSAGETSELECTERROR(lParam));
    return 0;
}

// Notifications come as posted messages, as fast as a server sends: the window is told of
// the news between any two of them, not only when they stop.
unsigned __stdcall ReceiverThread(void* started) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = RECEIVER_CLASS;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, RECEIVER_CLASS, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    ReceiverWindow = window;
    SetEvent(static_cast<HANDLE>(started));
    if (!window)
        return 0;
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, TellWindow(), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
            TellWindow();
        }
    }
}

void StartReceiver() {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!started)
        return;
    const uintptr_t thread = _beginthreadex(nullptr, 0, ReceiverThread, started, 0, nullptr);
    if (thread) {
        WaitForSingleObject(started, START_WAIT_MS);
        CloseHandle(reinterpret_cast<HANDLE>(thread));
    }
    CloseHandle(started);
}

} // namespace

bool WatchRequestSocket(SOCKET socket) {
    std::call_once(Started, StartReceiver);
    HWND window = ReceiverWindow;
    return window && WSAAsyncSelect(socket, window, WM_SOCKET_EVENT, FD_READ | FD_CLOSE) == 0;
}

std::vector<SocketNews> TakeSocketNews() {
    std::lock_guard<std::mutex> hold(NewsLock);
    BatchPosted = false;
    std::vector<SocketNews> taken;
    taken.swap(Waiting);
    return taken;
}

void ForgetSocketNews() {
    std::lock_guard<std::mutex> hold(NewsLock);
    ++Generation;
    Waiting.clear();
}

void ForgetNewsOf(SOCKET socket) {
    std::lock_guard<std::mutex> hold(NewsLock);
    Waiting.erase(
        std::remove_if(Waiting.begin(), Waiting.end(),
                       [socket](const SocketNews& news) { return news.socket == socket; }),
        Waiting.end());
}
