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

TEST(TimerIds, AreAddressPlusPortButNeverTheWindowsOwn) {
    // 127.0.255.255 is 0xFFFF007F in memory order: these ports make the sum wrap to 10, 30, 0.
    const uint16_t toFinish = 65419, toDns = 65439, toZero = 65409;
    ASSERT_EQ(HIGH + toFinish, static_cast<uint32_t>(TIMER_FINISH));
    ASSERT_EQ(HIGH + toDns, static_cast<uint32_t>(TIMER_DNS));
    ASSERT_EQ(static_cast<uint32_t>(HIGH + toZero), 0u);

    std::vector<TimerUse> pending;
    auto send = [&pending](uint32_t address, uint16_t port) {
        const uint32_t id = ChooseTimerId(pending, address, port);
        pending.push_back({address, port, id});
        return id;
    };
    EXPECT_EQ(send(CENTER, 9001), CENTER + 9001);
    EXPECT_EQ(send(CENTER, 9001), CENTER + 9001); // register and query share their timer

    const uint32_t finishMoved = send(HIGH, toFinish);
    const uint32_t dnsMoved = send(HIGH, toDns);
    const uint32_t zeroMoved = send(HIGH, toZero);
    for (uint32_t id : {finishMoved, dnsMoved, zeroMoved}) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, static_cast<uint32_t>(TIMER_FINISH));
        EXPECT_NE(id, static_cast<uint32_t>(TIMER_DNS));
    }
    EXPECT_NE(finishMoved, dnsMoved);
    EXPECT_NE(dnsMoved, zeroMoved);
    EXPECT_NE(finishMoved, zeroMoved);
    EXPECT_EQ(send(HIGH, toFinish), finishMoved); // the moved id is still shared

    // A later server whose sum is a moved id must not share that timer.
    const uint16_t ontoMoved = static_cast<uint16_t>(finishMoved - HIGH);
    ASSERT_EQ(HIGH + ontoMoved, finishMoved);
    const uint32_t later = send(HIGH, ontoMoved);
    EXPECT_NE(later, finishMoved);
    EXPECT_NE(later, static_cast<uint32_t>(TIMER_FINISH));
}

// 127.0.0.2:8256 and 127.1.0.2:8000 add up to the same id: the second server must get a timer
// of its own, or the first server's time-out would mark it (and its reply kill the first's).
TEST(TimerIds, DistinctServersWhoseSumsAgreeNeverShareATimer) {
    constexpr uint32_t CENTER_2 = 0x0200007F; // 127.0.0.2
    constexpr uint32_t USER_2 = 0x0200017F;   // 127.1.0.2
    ASSERT_EQ(CENTER_2 + 8256, USER_2 + 8000);

    std::vector<TimerUse> pending;
    auto send = [&pending](uint32_t address, uint16_t port) {
        const uint32_t id = ChooseTimerId(pending, address, port);
        pending.push_back({address, port, id});
        return id;
    };
    const uint32_t center = send(CENTER_2, 8256);
    EXPECT_EQ(send(CENTER_2, 8256), center); // its query shares the register's timer
    const uint32_t user = send(USER_2, 8000);
    EXPECT_NE(user, center);
    EXPECT_NE(user, 0u);
    EXPECT_NE(user, static_cast<uint32_t>(TIMER_FINISH));
    EXPECT_NE(user, static_cast<uint32_t>(TIMER_DNS));
    EXPECT_EQ(send(USER_2, 8000), user); // the same server listed twice keeps its timer

    // A third server on that sum gets yet another; one whose sum is the id given to the
    // second does not take it either.
    constexpr uint32_t OTHER_2 = 0x0200027F; // 127.2.0.2
    const uint32_t third = send(OTHER_2, 8256 - 0x200);
    ASSERT_EQ(OTHER_2 + 8256 - 0x200, center);
    EXPECT_NE(third, center);
    EXPECT_NE(third, user);
    const uint32_t ontoUser = send(user - 9000, 9000);
    EXPECT_NE(ontoUser, user);
    EXPECT_NE(ontoUser, center);
    EXPECT_NE(ontoUser, third);
}
