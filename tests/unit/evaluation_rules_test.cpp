// The evaluation's figures, repair flags and chosen servers; the place of the downloader's
// configuration file.
#include "net/evaluation_rules.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t A = 0x0B00007F; // 127.0.0.11
constexpr uint32_t B = 0x0C00007F; // 127.0.0.12
constexpr uint32_t C = 0x0D00007F; // 127.0.0.13
constexpr uint32_t U = 0x1500007F; // 127.0.0.21

RequestOutcome Center(uint32_t address, bool answered, uint32_t roundTrip = 0,
                      bool dnsLinked = false) {
    return {true, answered, dnsLinked, roundTrip, address, 9000, answered};
}

RequestOutcome User(uint32_t address, bool answered, uint32_t roundTrip = 0,
                    bool dnsLinked = false) {
    return {false, answered, dnsLinked, roundTrip, address, 9100, answered};
}

const std::vector<ServerEndpoint> THREE_CENTERS = {{A, 9000}, {B, 9000}, {C, 9000}};

} // namespace

TEST(Evaluation, EveryReplyInPassesAllAndChoosesTheFastest) {
    const std::vector<RequestOutcome> requests = {
        Center(A, true, 30), Center(A, true, 20), Center(B, true, 5), Center(B, true, 40),
        Center(C, true, 5),  Center(C, true, 9),  User(U, true, 7),   User(U, true, 3),
    };
    const Evaluation e = EvaluateOutcomes(requests, THREE_CENTERS, 2);
    EXPECT_EQ(e.centerFailures, 0);
    EXPECT_EQ(e.userFailures, 0);
    EXPECT_EQ(e.centerPassed, 3);
    EXPECT_EQ(e.userPassed, 2);
    EXPECT_EQ(e.chosenCenter, 2); // 5 ms, and the earlier of the two ties
    EXPECT_EQ(e.chosenUser, 7);
    EXPECT_FALSE(e.centerRepair);
    EXPECT_FALSE(e.userRepair);
    EXPECT_TRUE(e.centerPass);
    EXPECT_TRUE(e.userPass);
}

TEST(Evaluation, AnEmptyListVerifiesNothingAndPassesNothing) {
    // Nothing failed, but nothing was tested either: no list entries at all, then centers only.
    const Evaluation none = EvaluateOutcomes({}, {}, 0);
    EXPECT_EQ(none.centerFailures, 0);
    EXPECT_EQ(none.userFailures, 0);
    EXPECT_FALSE(none.centerPass);
    EXPECT_FALSE(none.userPass);
    const Evaluation centersOnly =
        EvaluateOutcomes({Center(A, true), Center(A, true)}, {{A, 9000}}, 0);
    EXPECT_TRUE(centersOnly.centerPass);
    EXPECT_FALSE(centersOnly.userPass);
    EXPECT_EQ(centersOnly.userPassed, 0);
}

TEST(Evaluation, AFailedRequestFailsItsRowHoweverTheWaitEnded) {
    // A query answered "failed" and a login never answered (or never sent): both are failed
    // requests, and the repair flag of the one on the name resolution's path is set.
    const std::vector<RequestOutcome> requests = {Center(A, true, 1), Center(A, false, 0, true),
                                                  User(U, false)};
    const Evaluation e = EvaluateOutcomes(requests, {{A, 9000}}, 1);
    EXPECT_EQ(e.centerFailures, 1);
    EXPECT_EQ(e.userFailures, 1);
    EXPECT_EQ(e.centerPassed, 0);
    EXPECT_EQ(e.userPassed, 0);
    EXPECT_TRUE(e.centerRepair);
    EXPECT_FALSE(e.userRepair);
    EXPECT_EQ(e.chosenCenter, 0);
    EXPECT_EQ(e.chosenUser, -1);
    EXPECT_FALSE(e.centerPass);
    EXPECT_FALSE(e.userPass);
}

TEST(Evaluation, CenterFigureCountsServersNotRequests) {
    // Two failed requests of one server out of three: 2 of 3 pass, never a figure below zero.
    const std::vector<RequestOutcome> oneSilent = {Center(A, true),  Center(A, true),
                                                   Center(B, false), Center(B, false),
                                                   Center(C, true),  Center(C, true)};
    EXPECT_EQ(EvaluateOutcomes(oneSilent, THREE_CENTERS, 0).centerPassed, 2);
    EXPECT_EQ(EvaluateOutcomes(oneSilent, THREE_CENTERS, 0).centerFailures, 2);

    // All silent: 0 of 3; a server whose requests could not even be sent does not pass.
    const std::vector<RequestOutcome> allSilent = {Center(A, false), Center(A, false)};
    EXPECT_EQ(EvaluateOutcomes(allSilent, THREE_CENTERS, 0).centerPassed, 0);

    // Two of five user servers failed: 3 of 5.
    const std::vector<RequestOutcome> users = {User(U, true), User(U, false), User(U, false),
                                               User(U, true), User(U, true)};
    EXPECT_EQ(EvaluateOutcomes(users, {}, 5).userPassed, 3);
}

// The cause of a failed server row: what the run found, not the row alone.
TEST(Evaluation, AFailedServerRowNamesItsCause) {
    RequestOutcome refused = Center(A, false); // a query answered "failed": heard, not answered
    refused.heard = true;
    struct Case {
        const char* name;
        std::vector<RequestOutcome> requests;
        bool listDownloaded;
        size_t centers;
        size_t users;
        RowCause center;
        RowCause user;
    } cases[] = {
        {"every server answered",
         {Center(A, true), Center(A, true), User(U, true)},
         true,
         1,
         1,
         CAUSE_NONE,
         CAUSE_NONE},
        {"the list was never downloaded",
         {},
         false,
         0,
         0,
         CAUSE_LIST_DOWNLOAD_FAILED,
         CAUSE_LIST_DOWNLOAD_FAILED},
        {"the list named no server", {}, true, 0, 0, CAUSE_LIST_EMPTY, CAUSE_LIST_EMPTY},
        {"the list named center servers only",
         {Center(A, true), Center(A, true)},
         true,
         1,
         0,
         CAUSE_NONE,
         CAUSE_LIST_EMPTY},
        {"nobody answered anything",
         {Center(A, false), Center(A, false), User(U, false)},
         true,
         1,
         1,
         CAUSE_CENTER_SILENT,
         CAUSE_USER_SILENT},
        {"a server that answered with a failure was heard",
         {Center(A, true), refused, User(U, true), User(U, false)},
         true,
         1,
         2,
         CAUSE_CENTER_FAILED,
         CAUSE_USER_FAILED},
    };
    for (const Case& c : cases) {
        std::vector<ServerEndpoint> centers;
        if (c.centers)
            centers.push_back({A, 9000});
        const Evaluation e = EvaluateOutcomes(c.requests, centers, c.users);
        EXPECT_EQ(ServerRowCause(e, true, c.listDownloaded, c.centers, c.requests), c.center)
            << c.name;
        EXPECT_EQ(ServerRowCause(e, false, c.listDownloaded, c.users, c.requests), c.user)
            << c.name;
    }
}

TEST(DownloaderConfig, FollowsTheWindowsVersion) {
    struct Case {
        std::u16string appData;
        unsigned osMajor;
        std::u16string expected;
    } cases[] = {
        {u"C:\\Documents and Settings\\u\\Application Data", 5,
         u"C:\\Documents and Settings\\u\\Application Data\\Orvane\\Common\\PelkorConfig.ini"},
        {u"C:\\Users\\u\\AppData\\Roaming", 6,
         u"C:\\Users\\u\\AppData\\LocalLow\\Orvane\\Common\\PelkorConfig.ini"},
        {u"C:\\Users\\u\\AppData\\Roaming", 10,
         u"C:\\Users\\u\\AppData\\LocalLow\\Orvane\\Common\\PelkorConfig.ini"},
        {u"D:\\Profiles\\u", 6, u"D:\\Profiles\\u\\PelkorConfig.ini"},
        {u"C:\\Users\\u\\AppData\\Roaming", 0,
         u"C:\\Users\\u\\AppData\\Roaming\\Orvane\\Common\\PelkorConfig.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloaderConfigCandidate(c.appData, c.osMajor), c.expected) << c.osMajor;
}
