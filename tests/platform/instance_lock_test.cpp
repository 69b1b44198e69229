#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/process_launcher.h"
#include "platform/runtime_folder.h"
#include "support/forked_child.h"
#include "support/private_runtime_dir.h"

namespace kvelo {
namespace {

constexpr const char* kName = "KveloPlayerMainWndClass_Mutex_0123456789abcdef0123456789abcdef";

// A lock held by another process is reported as already held, and is free again as soon
// as that process ends (also when it is killed).
TEST(InstanceLockTest, HeldByAnotherProcessUntilItEnds) {
  test::PrivateRuntimeDir runtime;
  test::ForkedChild holder([](test::ForkedChild& self) {
    // Kept until the child is killed.
    auto* lock = new InstanceLock(InstanceLock::Take(kName));
    if (lock->Held()) self.Ready();
  });
  ASSERT_TRUE(holder.WaitReady());

  InstanceLock second = InstanceLock::Take(kName);
  ASSERT_TRUE(second.Valid());
  EXPECT_TRUE(second.AlreadyHeld());
  EXPECT_FALSE(second.Held());

  holder.Kill();
  InstanceLock third = InstanceLock::Take(kName);
  EXPECT_TRUE(third.Held());
  EXPECT_FALSE(third.AlreadyHeld());
}

// Within one process a second take of the same name also finds it held; releasing frees it;
// other names are independent.
TEST(InstanceLockTest, SameProcessAndRelease) {
  test::PrivateRuntimeDir runtime;
  InstanceLock first = InstanceLock::Take(kName);
  ASSERT_TRUE(first.Held());
  EXPECT_TRUE(InstanceLock::Take(kName).AlreadyHeld());
  EXPECT_TRUE(InstanceLock::Take("KveloPlayerAgentWndClass_Mutex_x").Held());
  InstanceLock moved = std::move(first);
  EXPECT_FALSE(first.Valid());
  EXPECT_TRUE(moved.Held());
  moved.Release();
  EXPECT_TRUE(InstanceLock::Take(kName).Held());
}

// A child started while the lock is held does not keep it after the holder lets go.
TEST(InstanceLockTest, NotInheritedByStartedChildren) {
  test::PrivateRuntimeDir runtime;
  InstanceLock lock = InstanceLock::Take(kName);
  ASSERT_TRUE(lock.Held());
  pid_t child = StartProcess("/bin/sleep", "30");
  ASSERT_GT(child, 0);
  lock.Release();
  EXPECT_TRUE(InstanceLock::Take(kName).Held());
  TerminateProcess(child);
  WaitForChild(child, 10000);
}

// The meeting folder is created private (0700); a folder open to others is refused, and so
// is a name that would leave the folder.
TEST(InstanceLockTest, PrivateFolderAndBadNames) {
  test::PrivateRuntimeDir runtime;
  std::string error;
  std::filesystem::path folder = IpcRuntimeFolder(&error);
  ASSERT_FALSE(folder.empty()) << error;
  EXPECT_EQ(folder, runtime.path() / "kvelo");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_FALSE(InstanceLock::Take("../escape", &error).Valid());
  EXPECT_FALSE(InstanceLock::Take("", &error).Valid());

  chmod(folder.c_str(), 0777);
  error.clear();
  EXPECT_TRUE(IpcRuntimeFolder(&error).empty());
  EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
  EXPECT_FALSE(InstanceLock::Take(kName).Valid());
}

}  // namespace
}  // namespace kvelo
