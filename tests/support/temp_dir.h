#pragma once
// A private temporary directory for one test, removed with everything in it at the end.

#include <filesystem>
#include <string>

namespace wexl::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to a file below the directory, creating parent folders.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file, or empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace wexl::testing
