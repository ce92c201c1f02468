#include "core/FileDescriptor.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNewFile(const ds::test::TempDir& dir, const char* name) {
    return ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
}

// Whoever holds the descriptor closes it, once: a move hands it over, an assignment closes the
// one it replaces, and close() leaves nothing for the destructor.
TEST(FileDescriptor, EachDescriptorIsClosedOnceByItsLastOwner) {
    ds::test::TempDir dir;
    const int first = openNewFile(dir, "a");
    const int second = openNewFile(dir, "b");
    ASSERT_TRUE(isOpen(first) && isOpen(second));
    {
        ds::FileDescriptor a(first);
        ds::FileDescriptor moved(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(moved.get(), first);

        ds::FileDescriptor b(second);
        moved = std::move(b);
        EXPECT_FALSE(isOpen(first));
        EXPECT_TRUE(isOpen(second));
        EXPECT_FALSE(b.valid());

        EXPECT_EQ(moved.close(), 0);
        EXPECT_FALSE(moved.valid());
        EXPECT_FALSE(isOpen(second));
        EXPECT_EQ(moved.close(), EBADF); // nothing left to close
    }
    EXPECT_FALSE(ds::FileDescriptor(-1).valid());
}

} // namespace
