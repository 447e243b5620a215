// A registry of its own for a test: a fresh temporary directory that
// KS_REGISTRY_DIR names while the object lives. Linked only into tests.
//
//   class MyTest : public ::testing::Test {
//    protected:
//     void SetUp() override { ASSERT_TRUE(registry_.ok()); }
//     platform_win32::TempRegistry registry_{"my_test"};
//   };
#ifndef PLATFORM_WIN32_TESTING_TEMP_REGISTRY_H_
#define PLATFORM_WIN32_TESTING_TEMP_REGISTRY_H_

#include <string>
#include <string_view>

namespace platform_win32 {

class TempRegistry {
 public:
  // Makes /tmp/<name>.XXXXXX and points KS_REGISTRY_DIR at it; ok() is false
  // when the directory could not be made (KS_REGISTRY_DIR is then unchanged).
  explicit TempRegistry(std::string_view name);
  // Unsets KS_REGISTRY_DIR and removes the directory with all below it.
  ~TempRegistry();
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  bool ok() const { return !root_.empty(); }
  // The directory's absolute path; empty when !ok().
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace platform_win32

#endif  // PLATFORM_WIN32_TESTING_TEMP_REGISTRY_H_
