// core_oracle: the platform-free core behind a line protocol, so that the lab's independent
// Python code can be compared with it byte for byte. One request per input line, words
// separated by blanks, byte strings in hex; one answer line per request.
//   wrap SEED FRAME        seal FRAME when it is a command frame, wrap it (pads from SEED)
//   receive DATAGRAM       unwrap, then open a command frame or check a data frame
//   open FRAME             open a command frame on its own
//   request COMMAND        the plain request frame
//   rc4 KEY DATA           the RC4 transform
//   list TEXT              the server list's center and user entries
//   entry TEXT             an entry's address and port
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/rc4.h"
#include "net/frame_codec.h"
#include "net/request_frames.h"
#include "net/server_list_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex.empty() ? "-" : hex;
}

std::string Hex(const Bytes& bytes) {
    return Hex(bytes.data(), bytes.size());
}

// A hex word of the request; "-" stands for no bytes.
Bytes Arg(std::istringstream& words) {
    std::string word;
    words >> word;
    return word == "-" ? Bytes() : FromHex(word);
}

std::string Wrap(unsigned seed, Bytes frame) {
    Bytes buffer(FRAME_HEADROOM + frame.size());
    std::copy(frame.begin(), frame.end(), buffer.begin() + FRAME_HEADROOM);
    uint8_t* start = buffer.data() + FRAME_HEADROOM;
    if (!frame.empty() && frame[0] == 1)
        SealCommandFrame(start, frame.size());
    std::srand(seed);
    const size_t header = WrapDatagram(start, frame.size());
    return Hex(start - header, header + frame.size());
}

// "command RESULT ADDRESS PORT" of a reply, or "short".
std::string Reply(const uint8_t* frame, size_t length) {
    ReplyFields fields;
    if (!ReadReplyFields(frame, length, &fields))
        return "short";
    const uint8_t* address = reinterpret_cast<const uint8_t*>(&fields.userAddress);
    return std::to_string(fields.command) + " " + std::to_string(fields.result) + " " +
           Hex(address, 4) + " " + std::to_string(fields.userPort);
}

// "refused", or "unwrapped OFFSET PLAIN" followed by what the frame gave: "opened FRAME
// FIELDS", "closed", "data OK|BAD KID LENGTH PAYLOAD|short" or "empty".
std::string Receive(Bytes datagram) {
    size_t offset = 0;
    if (!UnwrapDatagram(datagram.data(), datagram.size(), &offset))
        return "refused";
    std::string answer = "unwrapped " + std::to_string(offset) + " " + Hex(datagram);
    uint8_t* frame = datagram.data() + offset;
    const size_t length = datagram.size() - offset;
    if (length == 0)
        return answer + " empty";
    if (frame[0] == 1) {
        if (!OpenCommandFrame(frame, length))
            return answer + " closed";
        return answer + " opened " + Hex(frame, length) + " " + Reply(frame, length);
    }
    answer += CheckDataFrame(frame, length) ? " data OK" : " data BAD";
    DataFrameFields fields;
    if (!ReadDataFrameFields(frame, length, &fields))
        return answer + " short";
    return answer + " " + std::to_string(fields.kid) + " " + std::to_string(fields.length) + " " +
           std::to_string(fields.payload);
}

std::string Open(Bytes frame) {
    return OpenCommandFrame(frame.data(), frame.size()) ? Hex(frame) : "closed";
}

std::string Request(int command) {
    uint8_t frame[LOGIN_FRAME_BYTES];
    return Hex(frame, BuildRequestFrame(command, frame));
}

std::string Rc4(const Bytes& key, Bytes data) {
    if (!Rc4Transform(std::string(key.begin(), key.end()), data.data(), data.size()))
        return "refused";
    return Hex(data);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string answer = std::to_string(lines.size());
    for (const std::string& line : lines)
        answer += " " + Hex(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    return answer;
}

std::string List(const Bytes& text) {
    const ServerListLines lines = SplitServerList(text.data(), text.size());
    return Lines(lines.center) + " " + Lines(lines.user);
}

// The entry's bytes as characters U+0000..U+00FF, as the lab writes them.
std::string Entry(const Bytes& text) {
    const ServerEntryParts parts = SplitServerEntry(std::u16string(text.begin(), text.end()));
    std::string address;
    for (char16_t unit : parts.address)
        address += static_cast<char>(unit);
    return Hex(reinterpret_cast<const uint8_t*>(address.data()), address.size()) + " " +
           std::to_string(parts.port);
}

std::string Answer(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "wrap") {
        unsigned seed = 0;
        words >> seed;
        return Wrap(seed, Arg(words));
    }
    if (verb == "receive")
        return Receive(Arg(words));
    if (verb == "open")
        return Open(Arg(words));
    if (verb == "request") {
        int command = 0;
        words >> command;
        return Request(command);
    }
    if (verb == "rc4") {
        const Bytes key = Arg(words);
        return Rc4(key, Arg(words));
    }
    if (verb == "list")
        return List(Arg(words));
    if (verb == "entry")
        return Entry(Arg(words));
    return "unknown " + verb;
}

} // namespace

int main() {
    PrepareFraming();
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << Answer(line) << '\n';
    return 0;
}
