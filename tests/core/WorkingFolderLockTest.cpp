#include "core/WorkingFolderLock.h"

#include "core/CommandFailure.h"
#include "support/ExpectFailure.h"
#include "support/TempDir.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ds::WorkingFolderLock;

TEST(WorkingFolderLock, OneHolderAtATimeAndTheFileStaysForTheNext) {
    ds::test::TempDir dir;
    auto first = WorkingFolderLock::tryTake("");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->held());
    EXPECT_TRUE(fs::is_regular_file(".depthsurvey.lock"));
    // Another open of the lock file counts as another scan, in this process as in any other.
    EXPECT_FALSE(WorkingFolderLock::tryTake(".").has_value());
    first->release();
    EXPECT_FALSE(first->held());
    auto second = WorkingFolderLock::tryTake(dir.path());
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->held());
    EXPECT_TRUE(fs::is_regular_file(".depthsurvey.lock"));
    // Whoever shares the folder can open it, whatever the umask of the scan that made it.
    EXPECT_EQ(fs::status(".depthsurvey.lock").permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// The window's wait: it says so once, then keeps the window alive between tries until the
// other scan lets go.
TEST(WorkingFolderLock, AWaitWithAKeepAliveSaysSoOnceAndKeepsTheWindowAlive) {
    ds::test::TempDir dir;
    auto other = WorkingFolderLock::tryTake(".");
    ASSERT_TRUE(other.has_value());
    int waitingCalls = 0;
    int keepAliveCalls = 0;
    const auto lock = WorkingFolderLock::take(
        ".", [&] { ++waitingCalls; },
        [&] {
            // The other scan ends while the window is kept alive.
            if (++keepAliveCalls == 3)
                other->release();
        });
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(waitingCalls, 1);
    EXPECT_GE(keepAliveCalls, 3);
    EXPECT_FALSE(WorkingFolderLock::tryTake(".").has_value());

    // A keep-alive that ends the command (the form was closed) ends the wait.
    struct Abandoned {};
    EXPECT_THROW(WorkingFolderLock::take(".", {}, [] { throw Abandoned(); }), Abandoned);
}

// The headless wait: it says so, then blocks until the other scan lets go.
TEST(WorkingFolderLock, AWaitWithoutAKeepAliveBlocksUntilTheOtherLetsGo) {
    ds::test::TempDir dir;
    auto other = WorkingFolderLock::tryTake(".");
    ASSERT_TRUE(other.has_value());
    std::promise<void> waiting;
    int waitingCalls = 0;
    auto taken = std::async(std::launch::async, [&] {
        return WorkingFolderLock::take(".",
                                       [&] {
                                           if (++waitingCalls == 1)
                                               waiting.set_value();
                                       },
                                       {})
            .held();
    });
    // Bounded, so that a take that does not wait fails here instead of hanging the test.
    const bool toldToWait =
        waiting.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(toldToWait);
    EXPECT_EQ(taken.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "taken while the other still held it";
    other->release();
    EXPECT_TRUE(taken.get());
    EXPECT_EQ(waitingCalls, toldToWait ? 1 : 0);
}

TEST(WorkingFolderLock, ALockFileNotOfOurMakingIsAClearFailure) {
    ds::test::TempDir dir;
    fs::create_directory("elsewhere");
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string message;
    };
    const Case cases[] = {
        {"a link to a file not there yet",
         [] { fs::create_symlink("elsewhere/planted", ".depthsurvey.lock"); },
         "The working folder cannot be locked: .depthsurvey.lock is a link — remove it"},
        {"a folder", [] { fs::create_directory(".depthsurvey.lock"); },
         "The working folder cannot be locked: .depthsurvey.lock is not a file — remove it"},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(".depthsurvey.lock", 0600), 0); },
         "The working folder cannot be locked: .depthsurvey.lock is not a file — remove it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        ds::test::expectFailure([] { WorkingFolderLock::tryTake("."); }, c.message);
        ds::test::expectFailure([] { WorkingFolderLock::take(".", {}, {}); }, c.message);
        EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere/planted")));
        fs::remove(".depthsurvey.lock");
    }
}

// Where no file can be made there is nothing to lock against: the table then fails on its own.
TEST(WorkingFolderLock, AFolderThatTakesNoFileHasNothingToLock) {
    ds::test::TempDir dir;
    const auto lock = WorkingFolderLock::tryTake("missing");
    ASSERT_TRUE(lock.has_value());
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(WorkingFolderLock::take("missing", {}, {}).held());
}

} // namespace
