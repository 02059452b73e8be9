#include "lib/core/single_instance.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstance : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavro-instance-" + std::to_string(g_random_int()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the default main context until `done` holds, at most `limit`.
  template <typename Done> bool iterate_until(Done done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
      g_main_context_iteration(nullptr, FALSE);
    return done();
  }

  fs::path dir_;
};

// The window's main loop may be busy for seconds (a large book opening): a later start still gets
// its answer at once, and its file arrives when the loop runs again.
TEST_F(SingleInstance, AHandOverIsAnsweredWhileTheMainLoopIsBusy) {
  std::optional<tavro::InstanceLock> lock = tavro::InstanceLock::take(dir_);
  ASSERT_TRUE(lock);
  std::vector<std::string> received;
  lock->serve([&](std::string path) { received.push_back(std::move(path)); });

  // Nothing iterates the main context while the start waits for its answer.
  const auto handed = tavro::hand_to_running_instance(dir_, "/books/a.epub", 1500ms);
  ASSERT_TRUE(handed.ok()) << handed.error();
  EXPECT_TRUE(received.empty()) << "delivered on the main context only";
  ASSERT_TRUE(iterate_until([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"/books/a.epub"});
}

// A start that tries again (its answer came too late) sends the same token: its file is delivered
// once; other starts' files come in the order they were handed over.
TEST_F(SingleInstance, EveryStartsFileIsDeliveredOnceInOrder) {
  std::optional<tavro::InstanceLock> lock = tavro::InstanceLock::take(dir_);
  ASSERT_TRUE(lock);
  std::vector<std::string> received;
  lock->serve([&](std::string path) { received.push_back(std::move(path)); });

  ASSERT_TRUE(tavro::hand_to_running_instance(dir_, "/books/a.epub", 1500ms, "start-1").ok());
  ASSERT_TRUE(tavro::hand_to_running_instance(dir_, "/books/a.epub", 1500ms, "start-1").ok());
  ASSERT_TRUE(
      tavro::hand_to_running_instance(dir_, "/books/b line\nwith a break.pdf", 1500ms, "start-2").ok());
  ASSERT_TRUE(tavro::hand_to_running_instance(dir_, "", 1500ms, "start-3").ok());
  ASSERT_TRUE(iterate_until([&] { return received.size() >= 3; }));
  // Anything late would have been queued by now.
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(received, (std::vector<std::string>{"/books/a.epub", "/books/b line\nwith a break.pdf", ""}));
}

// A connection that sends nothing holds no one else up: the next start is answered meanwhile.
TEST_F(SingleInstance, ASilentConnectionDoesNotHoldOthersUp) {
  std::optional<tavro::InstanceLock> lock = tavro::InstanceLock::take(dir_);
  ASSERT_TRUE(lock);
  std::vector<std::string> received;
  lock->serve([&](std::string path) { received.push_back(std::move(path)); });

  // A connection that stays open without a word.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "instance.sock").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(tavro::hand_to_running_instance(dir_, "/books/c.pdf", 1500ms, "start-4").ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  ASSERT_TRUE(iterate_until([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"/books/c.pdf"});
  ::close(silent);

  // After the window has closed nothing more is delivered, and no one is answered.
  lock->stop_serving();
  EXPECT_FALSE(tavro::hand_to_running_instance(dir_, "/books/d.pdf", 300ms, "start-5").ok());
}

} // namespace
