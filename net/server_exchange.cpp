// Sends the requests of the server tests, one UDP socket each, and handles what comes back on
// the window thread: replies, data frames, socket errors and time-outs. Every outcome is
// logged on the server kind's row and kept in PendingRequests for the evaluation.
#include "net/server_exchange.h"

#include "app/ids.h"
#include "app/main_window.h"
#include "net/frame_codec.h"
#include "net/reply_receiver.h"
#include "net/request_frames.h"
#include "net/server_tests.h"
#include "results/result_sink.h"
#include "results/run_number.h"

#include <algorithm>
#include <cstdarg>

uint32_t ReplyCount;
std::mutex ServerTestLock;
std::vector<ServerRequest> PendingRequests;
std::vector<ServerAddr> ResolvedCenterAddrs;
std::vector<ServerAddr> AnnouncedUserAddrs;

namespace {

constexpr DWORD SEND_SPACING_MS = 100;
constexpr UINT REQUEST_TIMEOUT_MS = 3000;
constexpr uint16_t RESOLVED_CENTER_PORT = 8000;
constexpr size_t ANSWER_LINE_CHARS = 256; // an answer's line: an address and a few numbers

const uint8_t* Octets(const uint32_t& address) {
    return reinterpret_cast<const uint8_t*>(&address);
}

bool IsCenterCommand(int command) {
    return command == CMD_REGISTER || command == CMD_QUERY;
}

// Logs a line about one request on its server kind's row; the address is masked on screen.
void LogRequest(const ServerRequest& request, const wchar_t* centerFormat,
                const wchar_t* userFormat) {
    const bool center = IsCenterCommand(request.command);
    const uint8_t* o = Octets(request.address);
    WriteLog(LOG_MASK_IP, center ? ROW_CENTER : ROW_USER, center ? centerFormat : userFormat, o[0],
             o[1], o[2], o[3], request.port);
}

bool IsDnsLinked(uint32_t address) {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    return HoldsAddress(ResolvedCenterAddrs, address) || HoldsAddress(AnnouncedUserAddrs, address);
}

// The caller holds ServerTestLock.
uint32_t TimerIdFor(uint32_t address, uint16_t port) {
    std::vector<uint32_t> taken;
    for (const ServerRequest& r : PendingRequests)
        if (r.timerId != 0)
            taken.push_back(r.timerId);
    return ChooseTimerId(taken, address, port);
}

// Enters the request and arms its timer before the socket is registered, so that a reply
// already waiting finds the request and its timer is killed for good. Returns false, leaving
// no record, when the run is no longer current or the registration fails.
bool EnterRequest(ServerRequest request) {
    {
        std::lock_guard<std::mutex> hold(ServerTestLock);
        if (!RunIsCurrent())
            return false;
        request.timerId = TimerIdFor(request.address, request.port);
        PendingRequests.push_back(request);
    }
    SetTimer(MainWindow, request.timerId, REQUEST_TIMEOUT_MS, nullptr);
    if (WatchRequestSocket(request.socket))
        return true;
    KillTimer(MainWindow, request.timerId);
    std::lock_guard<std::mutex> hold(ServerTestLock);
    const auto entered =
        std::find_if(PendingRequests.begin(), PendingRequests.end(),
                     [&](const ServerRequest& r) { return r.socket == request.socket; });
    if (entered != PendingRequests.end())
        PendingRequests.erase(entered);
    return false;
}

// A request that could not be sent is kept, with no socket and no timer, so that the
// evaluation counts it as failed.
void EnterUnsentRequest(const ServerRequest& request) {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    if (RunIsCurrent())
        PendingRequests.push_back(request);
}

void SendRequest(int command, uint32_t address, uint16_t port, const uint8_t* datagram,
                 size_t length) {
    ServerRequest request = {command, address, port, REQUEST_SENT, INVALID_SOCKET, 0, 0, false,
                             0,       false,   {}};
    request.socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    request.dnsLinked = IsDnsLinked(address);
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(port);
    const int sent = request.socket == INVALID_SOCKET
                         ? SOCKET_ERROR
                         : sendto(request.socket, reinterpret_cast<const char*>(datagram),
                                  static_cast<int>(length), 0,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent <= 0) {
        LogRequest(request, L"[中心服务器][%u.%u.%u.%u:%u] 发送失败\r\n",
                   L"[用户服务器][%u.%u.%u.%u:%u] 发送失败\r\n");
        if (request.socket != INVALID_SOCKET)
            closesocket(request.socket);
        request.socket = INVALID_SOCKET;
        EnterUnsentRequest(request);
        return;
    }
    request.sendTick = GetTickCount();
    if (!EnterRequest(request))
        closesocket(request.socket);
}

// Builds, seals, wraps and sends one request, then waits for the next one's turn, 100 ms after
// this one's: the time a send takes does not add up over the list. False, having sent
// nothing, once the run is no longer current.
bool SendCommand(uint8_t* buffer, int command, const ServerAddr& server) {
    if (!RunIsCurrent())
        return false;
    const DWORD started = GetTickCount();
    std::fill(buffer, buffer + SEND_BUFFER_BYTES, 0);
    uint8_t* frame = buffer + FRAME_HEADROOM;
    const size_t frameLength = BuildRequestFrame(command, frame);
    SealCommandFrame(frame, frameLength);
    const size_t header = WrapDatagram(frame, frameLength);
    SendRequest(command, server.address, server.port, frame - header, header + frameLength);
    const DWORD spent = GetTickCount() - started; // unsigned: right across the wrap
    if (spent < SEND_SPACING_MS)
        Sleep(SEND_SPACING_MS - spent);
    return true;
}

// The entries this worker walks: a copy, taken only while its run is current, so that a newer
// run may empty the lists meanwhile.
std::vector<std::wstring> EntriesOfThisRun(const std::vector<std::wstring>& list) {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    if (!RunIsCurrent())
        return {};
    return list;
}

// What a request's answers wrote: each kind of answer is logged the first time it comes, and
// a server that sends it again and again only adds to its count, written when the exchange
// ends. A flood thus costs a fixed number of lines.
enum AnswerKind { ANSWER_SUCCESS, ANSWER_FAILURE, UNKNOWN_COMMAND, DATA_FRAME, BAD_DATA_FRAME };

// Writes the line of an answer the first time its kind comes for the request, keeping its
// text for the count, and returns true; a later one is only counted.
bool LogFirstOfKind(ServerRequest& request, int kind, unsigned flags, int row,
                    const wchar_t* format, ...) {
    for (AnswerTally& tally : request.tallies)
        if (tally.kind == kind) {
            ++tally.count;
            return false;
        }
    wchar_t line[ANSWER_LINE_CHARS] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, ANSWER_LINE_CHARS - 1, format, args);
    va_end(args);
    request.tallies.push_back({kind, 1, flags, row, line});
    WriteLog(flags, row, L"%s\r\n", line);
    return true;
}

// A data frame never answers a request. One that passes its checks ends the request's wait
// (its time-out is stopped); one too short for its fields is dropped as if it had never come,
// and one with a bad checksum is logged and otherwise dropped: the request keeps waiting for
// its answer, and its time-out writes its line on the server's row.
void OnDataFrame(ServerRequest& request, const uint8_t* frame, size_t frameLength) {
    DataFrameFields fields;
    if (!ReadDataFrameFields(frame, frameLength, &fields))
        return;
    const bool intact = CheckDataFrame(frame, frameLength);
    if (intact)
        KillTimer(MainWindow, request.timerId);
    if (!LogFirstOfKind(request, intact ? DATA_FRAME : BAD_DATA_FRAME, LOG_STAMP, ROW_NONE,
                        L"DATA: kid=%d, length=%d, r=%d", fields.kid, fields.length,
                        static_cast<int>(fields.payload)))
        return;
    if (!intact)
        WriteLog(LOG_STAMP, ROW_NONE, L"crc fail\r\n");
    WriteLog(LOG_STAMP, ROW_NONE, L"\r\n");
}

void OnAnnouncedUser(const ServerRequest& request, const ReplyFields& reply) {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    NoteAnnouncedUser(AnnouncedUserAddrs, ResolvedCenterAddrs, request.address,
                      {reply.userAddress, reply.userPort});
}

void MarkAnswered(ServerRequest& request, DWORD tick) {
    request.state = REQUEST_ANSWERED;
    request.replyTick = tick;
}

void CountReply(ServerRequest& request) {
    if (request.replyCounted)
        return;
    request.replyCounted = true;
    ++ReplyCount;
}

void LogReply(ServerRequest& request, const ReplyFields& reply, bool success) {
    const int kind = success ? ANSWER_SUCCESS : ANSWER_FAILURE;
    const uint8_t* o = Octets(request.address);
    switch (reply.command) {
    case CMD_REGISTER_REPLY:
        LogFirstOfKind(request, kind, LOG_MASK_IP, ROW_CENTER,
                       L"[中心服务器][%u.%u.%u.%u:%u]注册成功", o[0], o[1], o[2], o[3],
                       request.port);
        break;
    case CMD_QUERY_REPLY:
        LogFirstOfKind(request, kind, LOG_MASK_IP, ROW_CENTER,
                       L"[中心服务器][%u.%u.%u.%u:%u]%s(%d)", o[0], o[1], o[2], o[3], request.port,
                       success ? L"查询成功" : L"查询失败", reply.result);
        break;
    case CMD_LOGIN_REPLY:
        LogFirstOfKind(request, kind, LOG_MASK_IP, ROW_USER, L"[用户服务器][%u.%u.%u.%u:%u]%s(%d)",
                       o[0], o[1], o[2], o[3], request.port, success ? L"登陆成功" : L"登录失败",
                       reply.result);
        break;
    }
}

// A reply to a request that already timed out is logged, but the request has failed: the
// reply counts for nothing and changes no verdict.
void HandleReply(ServerRequest& request, const ReplyFields& reply, DWORD tick) {
    const bool inTime = request.state != REQUEST_TIMED_OUT;
    if (inTime)
        CountReply(request);
    const bool success = reply.command == CMD_REGISTER_REPLY || reply.result == 1;
    LogReply(request, reply, success);
    if (!inTime || !success)
        return;
    MarkAnswered(request, tick);
    if (reply.command == CMD_QUERY_REPLY)
        OnAnnouncedUser(request, reply);
}

// A command frame counts only when it is the reply to this request: another request's reply
// command, an unknown command, a bad checksum or a frame too short for its fields is dropped
// as if it had never come, and the request's timer keeps running.
void OnCommandFrame(ServerRequest& request, uint8_t* frame, size_t frameLength, DWORD tick) {
    ReplyFields reply;
    if (!OpenCommandFrame(frame, frameLength) || !ReadReplyFields(frame, frameLength, &reply))
        return;
    switch (MatchReply(request.command, reply.command)) {
    case ReplyMatch::ANSWERS:
        KillTimer(MainWindow, request.timerId);
        HandleReply(request, reply, tick);
        break;
    case ReplyMatch::UNKNOWN:
        LogFirstOfKind(request, UNKNOWN_COMMAND, 0, ROW_NONE, L"Unknown CMD=%d", reply.command);
        break;
    case ReplyMatch::OTHER: break;
    }
}

// Handles one datagram of the request's socket. Only its server's address may answer, from
// any port (a server may answer from another socket): a datagram from any other address is
// dropped as if it had never come (the request's timer keeps running). Datagrams too short
// for what they claim to be are dropped too, and
// their request's timer keeps running as well.
void ReceiveReply(ServerRequest& request, SocketNews& news) {
    if (news.sender != request.address)
        return;
    uint8_t* datagram = news.datagram.data();
    const size_t received = news.datagram.size();
    size_t frameOffset;
    if (!UnwrapDatagram(datagram, received, &frameOffset) || frameOffset == received)
        return;
    uint8_t* frame = datagram + frameOffset;
    const size_t frameLength = received - frameOffset;
    if (frame[0] == 1)
        OnCommandFrame(request, frame, frameLength, news.tick);
    else
        OnDataFrame(request, frame, frameLength);
}

// The request whose socket this is: a copy, so that no lock is held while it is handled.
bool CopyRequestOfSocket(SOCKET s, ServerRequest* request) {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    for (const ServerRequest& pending : PendingRequests)
        if (pending.socket == s) {
            *request = pending;
            return true;
        }
    return false;
}

void StoreRequestOfSocket(SOCKET s, const ServerRequest& request) {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    for (ServerRequest& pending : PendingRequests)
        if (pending.socket == s) {
            pending = request;
            return;
        }
}

void HandleSocketNews(SocketNews& news) {
    ServerRequest request;
    if (!CopyRequestOfSocket(news.socket, &request))
        return;
    if (news.error == 0 && news.event == FD_READ) {
        ReceiveReply(request, news); // kills the timer once the datagram proves to answer it
        StoreRequestOfSocket(news.socket, request);
        return;
    }
    KillTimer(MainWindow, request.timerId);
    if (news.error == 0 && news.event != FD_CLOSE)
        return;
    ForgetNewsOf(news.socket); // its handle may be given to a later request's socket
    closesocket(news.socket);
    // Nor may this record claim that later socket's notifications.
    request.socket = INVALID_SOCKET;
    StoreRequestOfSocket(news.socket, request);
}

} // namespace

void RunCenterServerTest() {
    if (!RunIsCurrent())
        return;
    WriteLog(LOG_STAMP, ROW_NONE, L"中心服务器 开始测试 ...\r\n");
    std::vector<uint8_t> buffer(SEND_BUFFER_BYTES);
    for (const std::wstring& entry : EntriesOfThisRun(CenterServerList)) {
        const ServerAddr server = DecodeServerEntry(entry);
        if (!SendCommand(buffer.data(), CMD_REGISTER, server) ||
            !SendCommand(buffer.data(), CMD_QUERY, server))
            return;
    }
}

void RunUserServerTest() {
    if (!RunIsCurrent())
        return;
    WriteLog(LOG_STAMP, ROW_NONE, L"用户服务器 开始测试...\r\n");
    std::vector<uint8_t> buffer(SEND_BUFFER_BYTES);
    for (const std::wstring& entry : EntriesOfThisRun(UserServerList))
        if (!SendCommand(buffer.data(), CMD_LOGIN, DecodeServerEntry(entry)))
            return;
}

void HandleWaitingReplies() {
    for (SocketNews& news : TakeSocketNews())
        HandleSocketNews(news);
}

void HandleRequestTimer(UINT_PTR timerId) {
    std::vector<ServerRequest> expired;
    {
        std::lock_guard<std::mutex> hold(ServerTestLock);
        for (ServerRequest& request : PendingRequests)
            if (request.timerId != 0 && request.timerId == timerId) {
                request.state = REQUEST_TIMED_OUT;
                expired.push_back(request);
            }
    }
    for (const ServerRequest& request : expired) {
        const wchar_t* centerFormat = request.command == CMD_REGISTER
                                          ? L"[中心服务器][%u.%u.%u.%u:%u] 注册超时\r\n"
                                          : L"[中心服务器][%u.%u.%u.%u:%u] 查询超时\r\n";
        LogRequest(request, centerFormat, L"[用户服务器][%u.%u.%u.%u:%u] 登录超时\r\n");
    }
    if (!expired.empty())
        KillTimer(MainWindow, timerId);
}

void EndServerExchange() {
    std::vector<AnswerTally> repeated;
    {
        std::lock_guard<std::mutex> hold(ServerTestLock);
        ForgetSocketNews();
        for (ServerRequest& request : PendingRequests) {
            if (request.timerId != 0)
                KillTimer(MainWindow, request.timerId);
            if (request.socket != INVALID_SOCKET)
                closesocket(request.socket);
            request.socket = INVALID_SOCKET;
            for (const AnswerTally& tally : request.tallies)
                if (tally.count > 1)
                    repeated.push_back(tally);
        }
    }
    for (const AnswerTally& tally : repeated)
        WriteLog(tally.flags, tally.row, L"%s(共%u次)\r\n", tally.line.c_str(), tally.count);
}

void ResetServerTests() {
    std::lock_guard<std::mutex> hold(ServerTestLock);
    ForgetSocketNews();
    for (const ServerRequest& request : PendingRequests) {
        if (request.timerId != 0)
            KillTimer(MainWindow, request.timerId);
        if (request.socket != INVALID_SOCKET)
            closesocket(request.socket);
    }
    PendingRequests.clear();
    ResolvedCenterAddrs.clear();
    AnnouncedUserAddrs.clear();
    CenterServerList.clear();
    UserServerList.clear();
    ServerListState = LIST_NOT_DOWNLOADED;
}

void NoteResolvedCenter(uint32_t address) {
    const std::wstring text = AddressText(address);
    std::lock_guard<std::mutex> hold(ServerTestLock);
    if (!RunIsCurrent())
        return;
    for (const std::wstring& entry : CenterServerList)
        if (entry.compare(0, text.size(), text) == 0) {
            AddAddressOnce(ResolvedCenterAddrs, {address, RESOLVED_CENTER_PORT});
            return;
        }
}
