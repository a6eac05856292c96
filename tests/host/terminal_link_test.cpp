// The link to the terminal over a pipe that holds one page: frames go
// whole or not at all, the next only when the last was taken, the cap
// counts in the frames' own time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "host/terminal_link.h"
#include "host/terminal_view.h"
#include "pc/clock.h"

namespace host {
namespace {

class TerminalLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    capacity_ = ::fcntl(fds_[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity_, 0);
    ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(fds_[0], F_SETFL, ::fcntl(fds_[0], F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // What the terminal takes: up to n bytes.
  std::string take(size_t n = 1 << 20) {
    std::string out(n, '\0');
    const ssize_t got = ::read(fds_[0], out.data(), n);
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
  }
  int fds_[2] = {-1, -1};
  int capacity_ = 0;
};

TEST_F(TerminalLinkTest, AFrameGoesOnlyWhenTheLastWasTakenInFull) {
  TerminalLink link(fds_[1], 0);
  const std::string first(size_t(capacity_) * 3, 'a'), second(100, 'b'), third(100, 'c');
  ASSERT_TRUE(link.ready(0));
  link.send(first, 0);
  EXPECT_FALSE(link.drain(50)) << "the pipe holds a third of it";
  EXPECT_FALSE(link.ready(1));
  link.send(second, 1);  // not ready: skipped
  std::string received = take(size_t(capacity_));
  EXPECT_FALSE(link.drain(50)) << "a part taken is not the frame taken";
  while (received.size() < first.size()) received += take();
  ASSERT_TRUE(link.drain(1000));
  EXPECT_TRUE(link.ready(3));
  link.send(third, 3);
  ASSERT_TRUE(link.drain(1000));
  received += take();
  EXPECT_TRUE(received == first + third) << received.size() << " bytes";
  EXPECT_EQ(link.bytes_written(), first.size() + third.size());
}

TEST_F(TerminalLinkTest, TheCapCountsInTheFramesTime) {
  constexpr uint64_t MS = pc::NS_PER_SECOND / 1000;
  TerminalLink link(fds_[1], 1000);  // bytes a second
  link.send(std::string(100, 'x'), 0);
  ASSERT_TRUE(link.drain(1000));
  EXPECT_FALSE(link.ready(99 * MS));
  EXPECT_TRUE(link.ready(100 * MS));
  // Time with nothing to send is not saved up for a burst later.
  link.send(std::string(50, 'y'), 1000 * MS);
  ASSERT_TRUE(link.drain(1000));
  EXPECT_FALSE(link.ready(1049 * MS));
  EXPECT_TRUE(link.ready(1050 * MS));
}

TEST_F(TerminalLinkTest, DroppingTellsWhetherAFrameWasCut) {
  TerminalLink link(fds_[1], 0);
  link.send(std::string(size_t(capacity_) * 2, 'a'), 0);
  EXPECT_FALSE(link.drain(20)) << "nothing reads";
  EXPECT_TRUE(link.drop());
  EXPECT_TRUE(link.idle());
  EXPECT_EQ(take().size(), size_t(capacity_)) << "what the pipe took of it, no more";
  link.send("whole", 1);
  EXPECT_TRUE(link.drain(1000));
  EXPECT_FALSE(link.drop());
  EXPECT_EQ(take(), "whole");
}

// A remote shell's link takes everything and shows it late: capped by
// default there, and only there.
TEST(TerminalRate, CappedByDefaultOverARemoteShellOnly) {
  constexpr const char* REMOTE[] = {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"};
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : REMOTE)
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
  for (const char* name : REMOTE) ::unsetenv(name);
  EXPECT_EQ(default_terminal_rate(), 0u);
  for (const char* name : REMOTE) {
    ::setenv(name, "10.0.0.1 50000 10.0.0.2 22", 1);
    EXPECT_EQ(default_terminal_rate(), 500'000u) << name;
    ::setenv(name, "", 1);
    EXPECT_EQ(default_terminal_rate(), 0u) << name << " empty";
    ::unsetenv(name);
  }
  for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace host
