#include "platform/win32/pipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/win32/last_error.h"
#include "testing/test_waits.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

HANDLE AsHandle(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(fd));
}

// A real pipe; both ends are closed with the object unless taken.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  HANDLE read_end() const { return AsHandle(fds_[0]); }
  HANDLE write_end() const { return AsHandle(fds_[1]); }
  // Bytes written and not yet read.
  int Queued() const {
    int queued = 0;
    return ioctl(fds_[0], FIONREAD, &queued) == 0 ? queued : -1;
  }
  void CloseRead() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }
  void CloseWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

struct IoResult {
  BOOL ok;
  DWORD error;
  DWORD bytes;
};

IoResult Read(HANDLE h, void* buffer, DWORD size) {
  DWORD bytes = 12345;
  BOOL ok = ReadFile(h, buffer, size, &bytes, nullptr);
  return {ok, ok ? 0 : GetLastError(), bytes};
}

IoResult Write(HANDLE h, const void* buffer, DWORD size) {
  DWORD bytes = 12345;
  BOOL ok = WriteFile(h, buffer, size, &bytes, nullptr);
  return {ok, ok ? 0 : GetLastError(), bytes};
}

// Cancels `thread` until it succeeds; returns when the cancel landed.
void CancelWhenPending(std::thread& thread) {
  while (!CancelSynchronousIo(thread.native_handle())) {
    ASSERT_EQ(GetLastError(), ERROR_NOT_FOUND);
    std::this_thread::sleep_for(milliseconds(1));
  }
}

TEST(PipeTest, EightMebibytesInOneWriteArriveWhole) {
  Pipe pipe;
  std::string sent(8 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) {
    sent[i] = static_cast<char>(i * 7 + (i >> 13));
  }
  std::string received(sent.size(), '\0');
  IoResult read_result{};
  std::thread reader([&] {
    read_result = Read(pipe.read_end(), received.data(),
                       static_cast<DWORD>(received.size()));
  });
  const IoResult write_result =
      Write(pipe.write_end(), sent.data(), static_cast<DWORD>(sent.size()));
  reader.join();
  EXPECT_TRUE(write_result.ok);
  EXPECT_EQ(write_result.bytes, sent.size());
  EXPECT_TRUE(read_result.ok);
  EXPECT_EQ(read_result.bytes, sent.size());
  EXPECT_TRUE(received == sent);
}

// A read that missed its cancel would block for good (no data ever comes);
// this bound also fails a cancel noticed only by a periodic timeout, and
// holds for a ThreadSanitizer build on two busy cores.
constexpr milliseconds kPromptly{5000};

TEST(PipeTest, CancelEndsAPendingReadQuickly) {
  Pipe pipe;
  char buffer[4];
  IoResult result{};
  steady_clock::time_point ended;
  std::thread reader([&] {
    result = Read(pipe.read_end(), buffer, sizeof(buffer));
    ended = steady_clock::now();
  });
  std::this_thread::sleep_for(milliseconds(50));
  const auto cancelled_at = steady_clock::now();
  CancelWhenPending(reader);
  reader.join();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, ERROR_OPERATION_ABORTED);
  EXPECT_LT(ended - cancelled_at, kPromptly);
}

TEST(PipeTest, CancelEndsAPendingWriteAndCountsWhatWasWritten) {
  Pipe pipe;
  std::string data(1 << 20, 'x');  // More than the pipe holds.
  IoResult result{};
  std::thread writer([&] {
    result =
        Write(pipe.write_end(), data.data(), static_cast<DWORD>(data.size()));
  });
  // Some bytes are in the pipe before the cancel, however slow the writer.
  const auto give_up =
      steady_clock::now() + orrendel::kestrune::testing::kHangTimeoutChrono;
  while (pipe.Queued() == 0 && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_GT(pipe.Queued(), 0) << "the writer wrote nothing";
  CancelWhenPending(writer);
  writer.join();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, ERROR_OPERATION_ABORTED);
  EXPECT_GT(result.bytes, 0u);
  EXPECT_LT(result.bytes, data.size());
}

TEST(PipeTest, CancelWithNothingPendingIsForgotten) {
  Pipe pipe;
  std::promise<void> go;
  std::promise<void> registered;
  std::atomic<bool> done{false};
  IoResult result{};
  char buffer[3];
  std::thread reader([&] {
    // One finished call registers the thread, so the miss below is the
    // "nothing pending" case rather than an unknown thread.
    Write(pipe.write_end(), "z", 1);
    Read(pipe.read_end(), buffer, 1);
    registered.set_value();
    go.get_future().wait();
    result = Read(pipe.read_end(), buffer, sizeof(buffer));
    done = true;
  });
  registered.get_future().wait();
  EXPECT_FALSE(CancelSynchronousIo(reader.native_handle()));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  go.set_value();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(done);  // The later read still blocks.
  ASSERT_TRUE(Write(pipe.write_end(), "abc", 3).ok);
  reader.join();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(PipeTest, ClosedPeerBreaksThePipe) {
  {
    Pipe pipe;
    ASSERT_TRUE(Write(pipe.write_end(), "ab", 2).ok);
    pipe.CloseWrite();
    char buffer[4];
    const IoResult result = Read(pipe.read_end(), buffer, sizeof(buffer));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ERROR_BROKEN_PIPE);
    EXPECT_EQ(result.bytes, 2u);  // What arrived before the end is counted.
  }
  {
    Pipe pipe;
    pipe.CloseRead();
    const IoResult result = Write(pipe.write_end(), "ab", 2);  // No SIGPIPE.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ERROR_BROKEN_PIPE);
  }
}

TEST(PipeTest, RejectsBadHandlesAndArguments) {
  char buffer[1];
  EXPECT_EQ(Read(AsHandle(987654), buffer, 1).error, ERROR_INVALID_HANDLE);
  EXPECT_EQ(Write(INVALID_HANDLE_VALUE, buffer, 1).error, ERROR_INVALID_HANDLE);
  Pipe pipe;
  EXPECT_EQ(Read(pipe.read_end(), nullptr, 1).error, ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(Read(pipe.read_end(), buffer, 0).ok);
}

TEST(PipeStressTest, CancelsRacingCompletionsNeverLeakIntoLaterCalls) {
  Pipe pipe;
  constexpr int kRounds = 300;
  std::atomic<int> round{0};
  std::atomic<int> aborted{0};
  std::atomic<bool> lost{false};
  std::thread reader([&] {
    char c;
    for (int i = 0; i < kRounds; ++i) {
      const IoResult r = Read(pipe.read_end(), &c, 1);
      if (!r.ok) {
        if (r.error != ERROR_OPERATION_ABORTED) lost = true;
        ++aborted;
      }
      round = i + 1;
    }
  });
  // Each round either completes (a byte) or is cancelled; a cancel must
  // never outlive its call and abort the next one silently.
  for (int i = 0; i < kRounds; ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(Write(pipe.write_end(), "x", 1).ok);
    } else {
      while (round.load() == i &&
             !CancelSynchronousIo(reader.native_handle())) {
        std::this_thread::yield();
      }
    }
    while (round.load() == i) std::this_thread::yield();
  }
  reader.join();
  EXPECT_FALSE(lost);
  EXPECT_EQ(aborted.load(), kRounds / 2);
}

}  // namespace
