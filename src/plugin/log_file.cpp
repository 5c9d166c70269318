#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "plugin/runtime.h"

namespace kovra {

namespace {

// Flushes one save file to the storage device; every failure is passed over.
void sync_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

void write_log_file(EngineRuntime& rt) {
  const std::filesystem::path save_root = rt.save_root;
  refresh_save_list(save_root, rt.save_files, rt.save_generation);
  for (const SaveFileEntry& entry : rt.save_files) sync_file(save_root / entry.name);
  if (!rt.cache_root) return;
  std::string text;
  for (const std::string& line : recent_log_lines(*rt.mailbox)) {
    text += line;
    text += '\n';
  }
  if (!text.empty()) text.pop_back();  // no newline after the last line
  std::ofstream out(std::filesystem::path(*rt.cache_root) / LOG_FILE_NAME, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace kovra
