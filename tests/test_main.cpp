// Runs every test in a scratch working directory of its own (the engine
// writes its log file into the working directory, and ctest runs test
// processes side by side), after the engine's start-up sequence.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontend/startup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string scratch = (std::filesystem::temp_directory_path() / "ombrelisk-test-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    return 2;
  }
  initializeModules();
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result;
}
