#include "test_support/failing_file_system.h"

#include <cstdlib>

#ifdef __linux__

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "test_support/fixture.h"

namespace {

struct Node {
  std::string name;
  std::uint64_t parent;  // its node id
  bool directory;
  std::uint64_t size;
  int lookupError = 0;  // what looking it up in its parent gives
  bool link = false;    // listed as a symbolic link
  // Of a directory: the entries it lists before reading it fails with EIO.
  std::uint64_t listed = UINT64_MAX;
};

constexpr std::uint64_t kBad = 5;
constexpr std::uint64_t kDead = 6;

// Node ids are indices + 1; the root is FUSE_ROOT_ID.
std::vector<Node> makeTree() {
  std::vector<Node> nodes = {{"", 0, true, 0},       {"a.txt", 1, false, 1}, {"good", 1, true, 0},
                             {"g.txt", 3, false, 2}, {"bad", 1, true, 0},    {"dead", 1, true, 0},
                             {"z", 1, true, 0},      {"z.txt", 7, false, 4}};
  for (int i = 0; i < FailingFileSystem::kBadEntries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "b%03d.txt", i);
    nodes.push_back({name, 5, false, 3});
  }
  nodes.push_back({"sick", 1, true, 0});
  const auto sick = static_cast<std::uint64_t>(nodes.size());
  nodes.push_back({"s1.txt", sick, false, 5});
  nodes.push_back({"s2.txt", sick, false, 5, EIO});
  nodes.push_back({"s3.txt", sick, false, 5});
  const auto many = [&nodes](const char* directory, char letter, int count, std::uint64_t size,
                             int sickAt) {
    nodes.push_back({directory, 1, true, 0});
    const auto id = static_cast<std::uint64_t>(nodes.size());
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%c%04d.txt", letter, i);
      nodes.push_back({name, id, false, size, i == sickAt ? EIO : 0});
    }
    return id;
  };
  const std::uint64_t large = many("large", 'l', FailingFileSystem::kLargeEntries, 6, -1);
  many("crowd", 'c', FailingFileSystem::kCrowdEntries, 7, FailingFileSystem::kCrowdSick);
  nodes.push_back({"links", 1, true, 0});
  const auto links = static_cast<std::uint64_t>(nodes.size());
  nodes.push_back({"l.txt", links, false, 8});
  nodes.push_back({"broken", links, false, 0, EIO, true});
  nodes.push_back({"denied", 1, true, 0});
  const auto denied = static_cast<std::uint64_t>(nodes.size());
  nodes.push_back({"locked.txt", denied, false, 9, EACCES});
  nodes.push_back({"sub", denied, true, 0});
  nodes.push_back({"in.txt", static_cast<std::uint64_t>(nodes.size()), false, 9});
  nodes[kBad - 1].listed = FailingFileSystem::kBadEntriesRead;
  nodes[large - 1].listed = FailingFileSystem::kLargeEntriesRead;
  return nodes;
}

fuse_attr attributesOf(const std::vector<Node>& nodes, std::uint64_t id) {
  const Node& node = nodes[id - 1];
  fuse_attr attr{};
  attr.ino = id;
  attr.size = node.size;
  attr.mtime = attr.atime = attr.ctime = static_cast<std::uint64_t>(kDefaultSeconds);
  attr.mtimensec = attr.atimensec = attr.ctimensec =
      static_cast<std::uint32_t>(kDefaultNanoseconds);
  attr.mode = node.directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  attr.nlink = node.directory ? 2 : 1;
  attr.blksize = 4096;
  return attr;
}

void reply(int device, std::uint64_t unique, int error, const void* body, std::size_t length) {
  std::vector<char> message(sizeof(fuse_out_header) + (error == 0 ? length : 0));
  fuse_out_header header{static_cast<std::uint32_t>(message.size()), -error, unique};
  std::memcpy(message.data(), &header, sizeof header);
  if (error == 0 && length != 0) {
    std::memcpy(message.data() + sizeof header, body, length);
  }
  // An interrupted request may be gone; the kernel then refuses the reply.
  if (write(device, message.data(), message.size()) < 0) {
    return;
  }
}

// The entries of directory `id` from `offset`, as many as fit in `size`.
std::vector<char> listing(const std::vector<Node>& nodes, std::uint64_t id, std::uint64_t offset,
                          std::uint32_t size, int* error) {
  std::vector<std::uint64_t> children;
  for (std::uint64_t child = 2; child <= nodes.size(); ++child) {
    if (nodes[child - 1].parent == id) {
      children.push_back(child);
    }
  }
  std::vector<char> out;
  const std::uint64_t listed = nodes[id - 1].listed;
  if (offset >= listed) {
    *error = EIO;
    return out;
  }
  const std::uint64_t end = std::min<std::uint64_t>(children.size(), listed);
  for (std::uint64_t i = offset; i < end; ++i) {
    const Node& child = nodes[children[i] - 1];
    const std::size_t length = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + child.name.size());
    if (out.size() + length > size) {
      break;
    }
    const std::size_t at = out.size();
    out.resize(at + length, '\0');
    fuse_dirent entry{};
    entry.ino = children[i];
    entry.off = i + 1;
    entry.namelen = static_cast<std::uint32_t>(child.name.size());
    entry.type = child.directory ? DT_DIR : child.link ? DT_LNK : DT_REG;
    std::memcpy(out.data() + at, &entry, FUSE_NAME_OFFSET);
    std::memcpy(out.data() + at + FUSE_NAME_OFFSET, child.name.data(), child.name.size());
  }
  *error = 0;
  return out;
}

void serve(FailingFileSystem* fs) {
  const std::vector<Node> nodes = makeTree();
  std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 256 * 1024);
  while (!fs->stopping.load()) {
    pollfd ready{fs->device, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) {
      continue;
    }
    const ssize_t length = read(fs->device, buffer.data(), buffer.size());
    if (length < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ENOENT) {
        continue;
      }
      return;  // ENODEV: unmounted
    }
    if (static_cast<std::size_t>(length) < sizeof(fuse_in_header)) {
      continue;
    }
    fuse_in_header in;
    std::memcpy(&in, buffer.data(), sizeof in);
    const char* body = buffer.data() + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in init;
        std::memcpy(&init, body, sizeof(std::uint32_t) * 4);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = 31;
        out.max_readahead = init.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 64 * 1024;
        out.time_gran = 1;
        reply(fs->device, in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_LOOKUP: {
        int error = ENOENT;
        fuse_entry_out out{};
        for (std::uint64_t id = 2; id <= nodes.size(); ++id) {
          if (nodes[id - 1].parent == in.nodeid && nodes[id - 1].name == body) {
            out.nodeid = id;
            out.entry_valid = out.attr_valid = 60;
            out.attr = attributesOf(nodes, id);
            error = nodes[id - 1].lookupError;
            break;
          }
        }
        reply(fs->device, in.unique, error, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr_valid = 60;
        out.attr = attributesOf(nodes, in.nodeid);
        reply(fs->device, in.unique, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        reply(fs->device, in.unique, in.nodeid == kDead ? EIO : 0, &out, sizeof out);
        break;
      }
      case FUSE_READDIR: {
        fuse_read_in read;
        std::memcpy(&read, body, sizeof read);
        int error = 0;
        const std::vector<char> out = listing(nodes, in.nodeid, read.offset, read.size, &error);
        reply(fs->device, in.unique, error, out.data(), out.size());
        break;
      }
      case FUSE_RELEASEDIR:
        reply(fs->device, in.unique, 0, nullptr, 0);
        break;
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;  // no reply
      default:
        reply(fs->device, in.unique, ENOSYS, nullptr, 0);
    }
  }
}

}  // namespace

FailingFileSystem::FailingFileSystem(const std::string& point) : mountPoint(point) {
  device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device < 0) {
    why = std::string("no FUSE device: /dev/fuse: ") + std::strerror(errno);
    return;
  }
  const std::string options = "fd=" + std::to_string(device) +
                              ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                              ",group_id=" + std::to_string(getgid());
  if (mount("dirpeek-failing", mountPoint.c_str(), "fuse.dirpeek-failing", MS_NOSUID | MS_NODEV,
            options.c_str()) != 0) {
    why = std::string("a FUSE file system cannot be mounted here: ") + std::strerror(errno);
    close(device);
    device = -1;
    return;
  }
  mounted = true;
  server = std::thread(serve, this);
}

FailingFileSystem::~FailingFileSystem() {
  if (mounted) {
    umount2(mountPoint.c_str(), MNT_DETACH);
  }
  stopping.store(true);
  if (server.joinable()) {
    server.join();
  }
  if (device >= 0) {
    close(device);
  }
}

#else

FailingFileSystem::FailingFileSystem(const std::string& point)
    : mountPoint(point), why("FUSE is Linux's") {}
FailingFileSystem::~FailingFileSystem() = default;

#endif

bool FailingFileSystem::required() {
  const char* required = std::getenv("DIRPEEK_REQUIRE_FUSE");
  return required != nullptr && *required != '\0' && std::string(required) != "0";
}
