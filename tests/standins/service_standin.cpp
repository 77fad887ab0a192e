// Stand-in for the player's background service. It creates one generation's shared-memory
// table with the slots it is given, listens on loopback ports, and prints the table on
// request so that tests see which slots the checker cleared.
//
//   service_standin.exe GENERATION [reserve] [slot:STATE:PORT:AGE]... [listen:PORT]...
//                       [drop:PORT]...
//
// GENERATION is 1 ("V1.0") or 2 ("V2.0"); "reserve" creates the mapping reserved only
// (SEC_RESERVE), as any program of the session could, and commits the table's page only when
// slots are given; slots fill the table from the first in order;
// AGE is the heartbeat's age in seconds (negative: in the future). A "listen" port accepts
// every connection; a "drop" port never answers: its queue is full and never accepted. Prints
// "ready" once set up; then reads commands from standard input: "dump" prints the 16 slots as
// "STATE PORT HEARTBEAT" lines followed by "end" (only "end" while the table is not
// committed). Ends at the end of its input.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int SLOT_COUNT = 16;
constexpr DWORD MAPPING_BYTES = 4096;

const wchar_t* MappingName(int generation) {
    return generation == 1 ? L"f182cd1a-751e-4a90-9153-cbf3eb0e2040-zxcORNet"
                           : L"AC17095B-89CB-49cd-B0BC-7E069E466A55-zxcORNet";
}

DWORD WINAPI AcceptForever(void* argument) {
    const SOCKET listener = reinterpret_cast<SOCKET>(argument);
    for (;;) {
        const SOCKET peer = accept(listener, nullptr, nullptr);
        if (peer == INVALID_SOCKET)
            return 0;
        closesocket(peer);
    }
}

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    return address;
}

SOCKET Listener(unsigned short port, int backlog) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(port);
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0)
        return INVALID_SOCKET;
    return listener;
}

bool Listen(unsigned short port) {
    const SOCKET listener = Listener(port, SOMAXCONN);
    return listener != INVALID_SOCKET &&
           CreateThread(nullptr, 0, AcceptForever, reinterpret_cast<void*>(listener), 0, nullptr) !=
               nullptr;
}

// A listener with the shortest queue, filled by connection attempts of its own that are
// never accepted: further attempts get no answer at all.
bool ListenAndDrop(unsigned short port) {
    if (Listener(port, 0) == INVALID_SOCKET)
        return false;
    for (int i = 0; i < 4; ++i) {
        const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(client, FIONBIO, &nonBlocking);
        sockaddr_in address = Loopback(port);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    Sleep(500);
    return true;
}

void Dump(const uint32_t* table, bool committed) {
    for (int slot = 0; committed && slot < SLOT_COUNT; ++slot)
        std::printf("%lu %lu %lu\n", static_cast<unsigned long>(table[3 * slot]),
                    static_cast<unsigned long>(table[3 * slot + 1]),
                    static_cast<unsigned long>(table[3 * slot + 2]));
    std::printf("end\n");
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    if (argc < 2)
        return 2;
    const int generation = _wtoi(argv[1]);
    const bool reserve = argc > 2 && std::wcscmp(argv[2], L"reserve") == 0;
    const int firstWord = reserve ? 3 : 2;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                        PAGE_READWRITE | (reserve ? SEC_RESERVE : 0), 0,
                                        MAPPING_BYTES, MappingName(generation));
    if (!mapping)
        return 3;
    auto* table = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (!table)
        return 3;
    bool committed = !reserve;
    const int64_t now = static_cast<int64_t>(time(nullptr));
    int slot = 0;
    for (int i = firstWord; i < argc; ++i) {
        unsigned long state = 0, port = 0;
        long long age = 0;
        if (swscanf(argv[i], L"slot:%lu:%lu:%lld", &state, &port, &age) == 3 && slot < SLOT_COUNT) {
            if (!committed && !VirtualAlloc(table, MAPPING_BYTES, MEM_COMMIT, PAGE_READWRITE))
                return 3;
            committed = true;
            table[3 * slot] = static_cast<uint32_t>(state);
            table[3 * slot + 1] = static_cast<uint32_t>(port);
            table[3 * slot + 2] = static_cast<uint32_t>(now - age);
            ++slot;
        } else if (swscanf(argv[i], L"listen:%lu", &port) == 1) {
            if (!Listen(static_cast<unsigned short>(port)))
                return 4;
        } else if (swscanf(argv[i], L"drop:%lu", &port) == 1) {
            if (!ListenAndDrop(static_cast<unsigned short>(port)))
                return 4;
        } else {
            return 2;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "dump", 4) == 0)
            Dump(table, committed);
    }
    return 0;
}
