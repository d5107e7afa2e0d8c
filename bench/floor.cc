// The least work the listing needs, for comparison: one readdir pass over each
// visible directory, one fstatat per reported file, the same rows. Lists the
// visible files below the current directory, depth first, a directory's files
// before its subdirectories; with an argument SUFFIX, only names that end in
// it (regardless of ASCII case).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* suffix = nullptr;
std::size_t suffixLength = 0;

bool wanted(const char* name) {
  if (suffix == nullptr) {
    return true;
  }
  const std::size_t length = std::strlen(name);
  return length >= suffixLength && strcasecmp(name + length - suffixLength, suffix) == 0;
}

void walk(int parent, const char* name, const std::string& shown) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  DIR* directory = fdopendir(fd);
  if (directory == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> subdirectories;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    bool isDirectory = entry->d_type == DT_DIR;
    const bool maybeFile =
        entry->d_type == DT_REG || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (maybeFile && (wanted(entry->d_name) || entry->d_type != DT_REG)) {
      struct stat status;
      if (fstatat(fd, entry->d_name, &status, 0) != 0) {
        continue;
      }
      isDirectory = S_ISDIR(status.st_mode);
      if (!isDirectory && wanted(entry->d_name)) {
        struct tm local;
        localtime_r(&status.st_mtim.tv_sec, &local);
        const std::string path = shown + entry->d_name;
        std::printf("%-32s %10lld \t%4d-%02d-%02d %2d:%02d:%02d.%03d\n", path.c_str(),
                    static_cast<long long>(status.st_size), local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(status.st_mtim.tv_nsec / 1000000));
      }
    }
    if (isDirectory) {
      subdirectories.push_back(entry->d_name);
    }
  }
  for (const std::string& sub : subdirectories) {
    walk(fd, sub.c_str(), shown + sub + "/");
  }
  closedir(directory);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    suffix = argv[1];
    suffixLength = std::strlen(suffix);
  }
  walk(AT_FDCWD, ".", "");
  return 0;
}
