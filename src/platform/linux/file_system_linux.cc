#include "file_system_linux.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "path_at_linux.h"
#include "process_posix.h"
#include "worker_count.h"

// Older kernel headers lack exFAT's magic number.
#ifndef EXFAT_SUPER_MAGIC
#define EXFAT_SUPER_MAGIC 0x2011BAB0
#endif

namespace hardclone {

namespace {

std::size_t OpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 32;
  return limit.rlim_cur == RLIM_INFINITY ? 0 : static_cast<std::size_t>(limit.rlim_cur);
}

// The descriptor table grows now, while this is the only thread: once
// workers share it, Linux waits for an RCU grace period at each growth
// (milliseconds each), and a deep walk grows it towards its budget. Up to
// 4,096 descriptors the table takes 32 KiB of the kernel's memory.
void GrowDescriptorTable(std::size_t limit) {
  constexpr std::size_t kUpTo = 4096;
  const std::size_t top = limit == 0 ? kUpTo : std::min(limit, kUpTo);
  const int fd = open("/", O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(top - 1));
  if (high >= 0) close(high);
  close(fd);
}

}  // namespace

LinuxFileSystem::LinuxFileSystem(bool shiftJis)
    : rules_{PathStyle::posix, shiftJis ? IsCp932LeadByte : NoLeadBytes} {
  SetFolderBudget(FolderBudget(OpenFileLimit()));
  GrowDescriptorTable(OpenFileLimit());
  // The owner's bits are never taken away: a folder the run makes (01700 in
  // the walk, before its Source folder's mode) must stay usable by the run
  // under any umask, 0277 and 0777 too. Once, before any worker starts.
  umask(umask(022) & ~static_cast<mode_t>(S_IRWXU));
  user_ = geteuid();
  group_ = getegid();
}

Platform PlatformSystem(int argc, char** argv) {
  static PosixProcess process(argc, argv);
  static LinuxFileSystem files(process.ShiftJis());
  return Platform{process, files};
}

Text LinuxFileSystem::FullPath(const Text& path) {
  if (path.empty()) return Text();
  if (path[0] == '/') return LexicalFullPath(path, "/");
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return Text();
  Text full = LexicalFullPath(path, cwd);
  std::free(cwd);
  return full;
}

Text LinuxFileSystem::RealPath(const Text& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return Text();
  Text result = real;
  std::free(real);
  return result;
}

bool LinuxFileSystem::DirectoryExists(const Text& path) {
  struct stat st;
  return !HasWildcard(path) && StatPath(path, st, 0) == 0 && S_ISDIR(st.st_mode);
}

// A symbolic link counts as a file: it is linked itself, never followed.
bool LinuxFileSystem::FileExists(const Text& path) {
  struct stat st;
  return StatPath(path, st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
}

Error LinuxFileSystem::MakeDirectory(const Text& path, bool ownerOnly) {
  const mode_t mode = ownerOnly ? kUnfinishedMode : 0777;
  if (PathAt(path).Do([&](int at, const char* name) { return mkdirat(at, name, mode); }) != 0) {
    return PosixError(errno);
  }
  return Success();
}

FileId LinuxFileSystem::Identify(const Text& path) {
  struct stat st;
  FileId id;
  if (StatPath(path, st, 0) == 0) id = FileId{st.st_dev, st.st_ino, true};
  return id;
}

namespace {

// The mount a path lies on: the mount id where statx gives it (one file
// system mounted twice still refuses links across), else the device.
bool MountOf(const Text& path, std::uint64_t& mount) {
  const PathAt where(path);
#ifdef STATX_MNT_ID
  struct statx sx;
  if (where.Do([&](int at, const char* name) { return statx(at, name, 0, STATX_MNT_ID, &sx); }) ==
          0 &&
      (sx.stx_mask & STATX_MNT_ID)) {
    mount = sx.stx_mnt_id;
    return true;
  }
#endif
  struct stat st;
  if (where.Do([&](int at, const char* name) { return fstatat(at, name, &st, 0); }) != 0) {
    return false;
  }
  mount = st.st_dev;
  return true;
}

}  // namespace

bool LinuxFileSystem::SameVolume(const Text& sourceDir, const Text& destDir) {
  std::uint64_t source = 0;
  std::uint64_t dest = 0;
  if (!MountOf(sourceDir, source)) return false;
  // Dest may not exist yet: its nearest existing folder decides.
  Text path = destDir;
  while (!MountOf(path, dest)) {
    Text up = ParentPath(rules_, path);
    if (up.empty() || up == path) return false;
    path = up;
  }
  return source == dest;
}

namespace {

// File systems whose kind can give no file a second name: FAT and its
// kin, read-only images, and the kernel's own trees (sysfs, proc, cgroup
// and the like), where a walk would only fail once per file.
constexpr unsigned long kNoLinks[] = {
    MSDOS_SUPER_MAGIC,    EXFAT_SUPER_MAGIC,   ISOFS_SUPER_MAGIC,    SQUASHFS_MAGIC,
    CRAMFS_MAGIC,         HPFS_SUPER_MAGIC,    ADFS_SUPER_MAGIC,     AFFS_SUPER_MAGIC,
    QNX4_SUPER_MAGIC,     QNX6_SUPER_MAGIC,    EFS_SUPER_MAGIC,      OPENPROM_SUPER_MAGIC,
    SYSFS_MAGIC,          PROC_SUPER_MAGIC,    CGROUP_SUPER_MAGIC,   CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,        TRACEFS_MAGIC,       SECURITYFS_MAGIC,     SELINUX_MAGIC,
    SMACK_MAGIC,          PSTOREFS_MAGIC,      EFIVARFS_MAGIC,       BPF_FS_MAGIC,
    DEVPTS_SUPER_MAGIC,   BINFMTFS_MAGIC,      NSFS_MAGIC,           PIPEFS_MAGIC,
    SOCKFS_MAGIC,         ANON_INODE_FS_MAGIC, RDTGROUP_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC,
    AUTOFS_SUPER_MAGIC,   XENFS_SUPER_MAGIC,   BDEVFS_MAGIC,         DAXFS_MAGIC,
#ifdef EROFS_SUPER_MAGIC_V1
    EROFS_SUPER_MAGIC_V1,
#endif
#ifdef ZONEFS_MAGIC
    ZONEFS_MAGIC,
#endif
#ifdef AAFS_MAGIC
    AAFS_MAGIC,
#endif
#ifdef BINDERFS_SUPER_MAGIC
    BINDERFS_SUPER_MAGIC,
#endif
};

}  // namespace

bool LinuxFileSystem::CanHoldLinks(const Text& path) {
  struct statfs fs;
  const int fd = OpenPath(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  const int done = fstatfs(fd, &fs);
  close(fd);
  if (done != 0) return false;
  for (unsigned long magic : kNoLinks) {
    if (static_cast<unsigned long>(fs.f_type) == magic) return false;
  }
  return true;
}

}  // namespace hardclone
