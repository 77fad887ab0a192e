// The address lists of the server exchange and the timer ids of requests.
#include "net/exchange_rules.h"

#include "app/ids.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t CENTER = 0x0B00007F; // 127.0.0.11
constexpr uint32_t OTHER_CENTER = 0x0C00007F;
constexpr uint32_t USER = 0x1500007F; // 127.0.0.21
constexpr uint32_t HIGH = 0xFFFF007F; // 127.0.255.255

} // namespace

TEST(ExchangeAddresses, AListRepeatingTheResolvedCenterKeepsOneRecordEach) {
    // What the name resolution and the query replies do with a list that names the resolved
    // center server a hundred thousand times.
    std::vector<ServerAddr> resolved, announced;
    for (int i = 0; i < 100000; ++i) {
        AddAddressOnce(resolved, {CENTER, 8000});
        NoteAnnouncedUser(announced, resolved, CENTER, {USER, 9101});
    }
    ASSERT_EQ(resolved.size(), 1u);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].port, 9101);
    EXPECT_TRUE(HoldsAddress(announced, USER));

    // Another port of a known address adds nothing; a center server the name resolution did
    // not lead to announces nothing.
    NoteAnnouncedUser(announced, resolved, CENTER, {USER, 1});
    NoteAnnouncedUser(announced, resolved, OTHER_CENTER, {OTHER_CENTER, 9102});
    EXPECT_EQ(announced.size(), 1u);
}

// Every request of a run gets a timer of its own: a time-out marks only its request, and a
// reply stops only its request's. A query that shared its register's timer was left without
// any when its register's reply came after it was sent, and failed without a line.
TEST(TimerIds, AreAddressPlusPortWhenFreeAndNeverShared) {
    // 127.0.255.255 is 0xFFFF007F in memory order: these ports make the sum wrap to 10, 30, 0.
    const uint16_t toFinish = 65419, toDns = 65439, toZero = 65409;
    ASSERT_EQ(HIGH + toFinish, static_cast<uint32_t>(TIMER_FINISH));
    ASSERT_EQ(HIGH + toDns, static_cast<uint32_t>(TIMER_DNS));
    ASSERT_EQ(static_cast<uint32_t>(HIGH + toZero), 0u);
    // 127.0.0.2:8256 and 127.1.0.2:8000 add up to the same id.
    constexpr uint32_t CENTER_2 = 0x0200007F; // 127.0.0.2
    constexpr uint32_t USER_2 = 0x0200017F;   // 127.1.0.2
    ASSERT_EQ(CENTER_2 + 8256, USER_2 + 8000);

    std::vector<uint32_t> taken;
    auto send = [&taken](uint32_t address, uint16_t port) {
        const uint32_t id = ChooseTimerId(taken, address, port);
        taken.push_back(id);
        return id;
    };
    EXPECT_EQ(send(CENTER, 9001), CENTER + 9001); // a register
    send(CENTER, 9001);                           // its query
    EXPECT_EQ(send(CENTER_2, 8256), CENTER_2 + 8256);
    send(CENTER_2, 8256);
    send(USER_2, 8000);
    send(USER_2, 8000); // the same server listed twice
    for (const uint16_t port : {toFinish, toDns, toZero, toFinish})
        send(HIGH, port);
    // A server whose sum is an id given to another request does not take it either.
    send(taken.back() - 9000, 9000);
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_NE(taken[i], 0u) << i;
        EXPECT_NE(taken[i], static_cast<uint32_t>(TIMER_FINISH)) << i;
        EXPECT_NE(taken[i], static_cast<uint32_t>(TIMER_DNS)) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(taken[i], taken[j]) << i << " and " << j;
    }
}
