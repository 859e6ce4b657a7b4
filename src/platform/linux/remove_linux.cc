// Removing an existing Dest on Linux: into the FreeDesktop trash, or for good
// by a walk through descriptors from the folder that was checked. The walk
// never follows a symbolic link and never enters another mount.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>  // types only: GIO is loaded when the trash is first used
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "file_system_linux.h"
#include "process_posix.h"

namespace hardclone {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino, true}; }

// The mount an open folder lies on: the mount id where statx gives it (a
// bind mount of the same file system has its own), else the device.
std::uint64_t MountOfHandle(int fd) {
#ifdef STATX_MNT_ID
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
    return sx.stx_mnt_id;
  }
#endif
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_dev : 0;
}

// The names in an open folder, "." and ".." left out.
Error NamesIn(int fd, std::vector<std::string>& names) {
  names.clear();
  int copy = dup(fd);
  if (copy < 0) return PosixError(errno);
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int number = errno;
    close(copy);
    return PosixError(number);
  }
  rewinddir(dir);
  errno = 0;
  while (struct dirent* d = readdir(dir)) {
    const std::string entry = d->d_name;
    if (entry != "." && entry != "..") names.push_back(entry);
    errno = 0;
  }
  const int number = errno;
  closedir(dir);
  return number == 0 ? Success() : PosixError(number);
}

// Folders of one removal held open at once, at most; deeper ones park the
// shallowest and come back through ".." on the way up, checked by identity.
constexpr std::size_t kMostOpenFolders = 32;

// One removal walk below a held folder, with a stack of its own: a chain of
// any depth costs memory, never the process's stack or a descriptor per
// level. With `remove` false it only looks for what a removal would have to
// leave: other mounts.
struct Removal {
  Removal(std::uint64_t on, bool removing, const FailureReporter& reporter, std::size_t budget)
      : mount(on),
        remove(removing),
        report(reporter),
        openFolders(std::min(kMostOpenFolders, std::max<std::size_t>(2, budget / 2))) {}

  std::uint64_t mount;
  bool remove;
  const FailureReporter& report;
  bool clean = true;
  // The path of the folder being emptied; each level knows its length, so
  // a deep chain keeps one path, not one a level.
  Text trail;
  // Levels from here down are open (level 0, the caller's, always is); those
  // above it are parked.
  std::size_t firstOpen = 1;
  std::size_t openFolders;  // within the walk's budget of descriptors

  struct Level {
    int fd = -1;  // -1 while parked
    FileId id;
    std::size_t length = 0;  // of its path on the trail
    std::vector<std::string> names;
    std::size_t next = 0;
    bool emptied = true;
  };

  // A failure line for the entry name of the level (the level itself
  // when name is null).
  void Fail(const Level& level, const std::string* name, const Error& error) {
    Text path = trail.substr(0, level.length);
    if (name != nullptr) path += "/" + *name;
    report(path, error);
    clean = false;
  }

  // The entry `name` of the level is a folder to go into: its descriptor,
  // or -1 when it is left (another mount, or not a folder).
  int Enter(const Level& level, const std::string& name) {
    int child = openat(level.fd, name.c_str(), kDirFlags | O_NOFOLLOW);
    if (child < 0) {
      // Only looking: a file or a link holds no mount.
      if (remove || (errno != ENOTDIR && errno != ELOOP)) Fail(level, &name, PosixError(errno));
      return -1;
    }
    if (MountOfHandle(child) != mount) {
      // A mount point: left with what is mounted there.
      Fail(level, &name, PosixError(EBUSY));
      close(child);
      return -1;
    }
    return child;
  }

  // Removes one entry that is not a folder; true when it went. A folder is
  // emptied first; anything else keeps the unlink's reason (EPERM from an
  // immutable file is not "not a directory").
  bool Unlink(const Level& level, const std::string& name) {
    if (unlinkat(level.fd, name.c_str(), 0) == 0) return true;
    const int number = errno;
    struct stat st;
    if (fstatat(level.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      return false;
    }
    Fail(level, &name, PosixError(number));
    return false;
  }

  // The level below is done: its folder comes off, then its parent goes on.
  void Up(std::vector<Level>& levels) {
    Level done = std::move(levels.back());
    levels.pop_back();
    Level& parent = levels.back();
    if (firstOpen >= levels.size()) firstOpen = std::max<std::size_t>(1, levels.size() - 1);
    if (parent.fd < 0) {
      const int up = openat(done.fd, "..", kDirFlags | O_NOFOLLOW);
      struct stat st;
      if (up >= 0 && fstat(up, &st) == 0 && SameFile(IdOf(st), parent.id)) {
        parent.fd = up;
      } else {
        if (up >= 0) close(up);
        Fail(parent, nullptr, PosixError(ESTALE));  // moved under the removal
      }
    }
    close(done.fd);
    if (parent.fd < 0) {
      parent.emptied = false;
      parent.next = parent.names.size();
      return;
    }
    const std::string& name = parent.names[parent.next - 1];
    if (!done.emptied) {
      parent.emptied = false;
    } else if (remove && unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) != 0) {
      Fail(parent, &name, PosixError(errno));
      parent.emptied = false;
    }
  }

  void Park(std::vector<Level>& levels) {
    while (levels.size() - firstOpen > openFolders && firstOpen + 1 < levels.size()) {
      close(levels[firstOpen].fd);
      levels[firstOpen++].fd = -1;
    }
  }

  // Empties the open folder fd at `path`; true when nothing in it was left.
  bool Empty(int fd, const Text& path) {
    trail = path;
    std::vector<Level> levels(1);
    levels[0].fd = fd;
    levels[0].length = trail.size();
    Error listed = NamesIn(fd, levels[0].names);
    if (listed.Failed()) {
      Fail(levels[0], nullptr, listed);
      return false;
    }
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.next == level.names.size()) {
        if (levels.size() == 1) break;
        Up(levels);
        continue;
      }
      const std::string& name = level.names[level.next++];
      if (remove && Unlink(level, name)) continue;
      struct stat st;
      if (fstatat(level.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        if (remove) level.emptied = false;
        continue;
      }
      const int child = Enter(level, name);
      if (child < 0) {
        level.emptied = false;
        continue;
      }
      Level below;
      below.fd = child;
      trail.resize(level.length);
      trail += "/";
      trail += name;
      below.length = trail.size();
      struct stat own;
      if (fstat(child, &own) == 0) below.id = IdOf(own);
      Error error = NamesIn(child, below.names);
      if (error.Failed()) {
        Fail(below, nullptr, error);
        close(child);
        level.emptied = false;
        continue;
      }
      levels.push_back(std::move(below));
      Park(levels);
    }
    return levels.front().emptied;
  }
};

// The held entry still stands under its name in its parent.
bool StillNamed(const HeldFolder& held) {
  struct stat st;
  return held.parentHandle >= 0 &&
         fstatat(static_cast<int>(held.parentHandle), held.name.c_str(), &st,
                 AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(IdOf(st), held.id);
}

// GIO's trash, loaded on demand: a run that never trashes anything does not
// pay for mapping GLib.
struct Gio {
  decltype(&g_file_new_for_path) newForPath = nullptr;
  decltype(&g_file_trash) trash = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_error_free) freeError = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

Gio Load() {
  Gio gio;
  void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return gio;
  if (!Bind(library, "g_file_new_for_path", gio.newForPath) ||
      !Bind(library, "g_file_trash", gio.trash) || !Bind(library, "g_object_unref", gio.unref) ||
      !Bind(library, "g_error_free", gio.freeError)) {
    gio.trash = nullptr;
  }
  return gio;
}

// Loaded once for the run: a worker that arrives while another loads waits
// for it (a function-local static is initialised once, under a lock).
const Gio* LoadGio() {
  static const Gio gio = Load();
  return gio.trash != nullptr ? &gio : nullptr;
}

Error TrashError(const Text& why) {
  Error error;
  error.kind = ErrorKind::other;
  error.domain = ErrorDomain::trash;
  error.detail = why;
  return error;
}

// The trash takes a path: it is used only while that path still names what
// was checked (`id`), and never falls back to deleting.
Error Trash(const Text& path, const FileId& id) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !SameFile(IdOf(st), id)) return PosixError(ESTALE);
  const Gio* gio = LoadGio();
  if (gio == nullptr) return TrashError("cannot load libgio-2.0.so.0");
  // One worker in GIO at a time: trashing is rare beside linking, and GLib's
  // slice allocator passes memory between threads by locks that
  // ThreadSanitizer cannot see.
  static std::mutex inGio;
  std::lock_guard<std::mutex> lock(inGio);
  GFile* file = gio->newForPath(path.c_str());
  GError* error = nullptr;
  gboolean done = gio->trash(file, nullptr, &error);
  gio->unref(file);
  if (done) return Success();
  const Text why = error != nullptr ? error->message : "trash failed";
  if (error != nullptr) gio->freeError(error);
  return TrashError(why);
}

}  // namespace

// The path above the folder is resolved as given (it may hold links of the
// user's own); the folder is opened once, and its name in the parent is
// kept only when that name is the folder itself, not a link to it.
Error LinuxFileSystem::Hold(const Text& path, HeldFolder& held) {
  held = HeldFolder();
  held.path = path;
  int fd = open(path.c_str(), kDirFlags);
  if (fd < 0) return PosixError(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int number = errno;
    close(fd);
    return PosixError(number);
  }
  held.handle = fd;
  held.id = IdOf(st);
  const Text folder = WithoutTrailingDelimiter(rules_, path);
  const Text parent = ParentPath(rules_, folder);
  if (parent == folder) return Success();  // the root has no parent to hold it
  int up = open(parent.c_str(), kDirFlags);
  if (up < 0) return Success();
  held.parentHandle = up;
  held.name = NamePart(rules_, folder);
  if (!StillNamed(held)) {
    close(up);
    held.parentHandle = -1;
  }
  return Success();
}

void LinuxFileSystem::Release(HeldFolder& held) {
  if (held.handle >= 0) close(static_cast<int>(held.handle));
  if (held.parentHandle >= 0) close(static_cast<int>(held.parentHandle));
  held.handle = held.parentHandle = -1;
}

bool LinuxFileSystem::HeldWithin(HeldFolder& held, const FileId& outer) {
  if (held.handle < 0 || !outer.known) return true;
  int fd = dup(static_cast<int>(held.handle));
  for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
    struct stat st;
    if (fstat(fd, &st) != 0) break;
    if (SameFile(IdOf(st), outer)) {
      close(fd);
      return true;
    }
    int up = openat(fd, "..", kDirFlags);
    struct stat upSt;
    if (up < 0 || fstat(up, &upSt) != 0 || SameFile(IdOf(upSt), IdOf(st))) {
      // The root: outer is not above.
      if (up >= 0) close(up);
      close(fd);
      return false;
    }
    close(fd);
    fd = up;
  }
  if (fd >= 0) close(fd);
  return true;  // could not climb to the root: assume the worst
}

bool LinuxFileSystem::RemoveHeld(HeldFolder& held, RemoveMode mode, const FailureReporter& report) {
  const int fd = static_cast<int>(held.handle);
  if (fd < 0) {
    report(held.path, PosixError(EBADF));
    return false;
  }
  const Text path = WithoutTrailingDelimiter(rules_, held.path);
  Removal removal{MountOfHandle(fd), mode == RemoveMode::permanent, report, maxOpenFolders_};
  if (mode == RemoveMode::recycleBin) {
    // A folder that holds another mount cannot go into the trash whole.
    removal.Empty(fd, path);
    if (!removal.clean) return false;
    struct stat st;
    const Text real = stat(held.path.c_str(), &st) == 0 ? held.path : Text();
    Error error = Trash(real, held.id);
    if (error.Failed()) report(held.path, error);
    return !error.Failed();
  }
  if (!removal.Empty(fd, path)) return false;
  if (held.parentHandle < 0) return true;  // reached through a link: its content only
  if (!StillNamed(held)) {
    report(held.path, PosixError(ESTALE));
    return false;
  }
  if (unlinkat(static_cast<int>(held.parentHandle), held.name.c_str(), AT_REMOVEDIR) != 0) {
    report(held.path, PosixError(errno));
    return false;
  }
  return true;
}

bool LinuxFileSystem::RemoveEntry(Folder& dest, const Text& name, RemoveMode mode,
                                  const FailureReporter& report) {
  const Text path = dest.Path() + name;
  const int at = FdOf(dest);
  if (at < 0) {
    report(path, PosixError(EBADF));
    return false;
  }
  struct stat st;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    report(path, PosixError(errno));
    return false;
  }
  const std::uint64_t mount = MountOfHandle(at);
  Removal removal{mount, mode == RemoveMode::permanent, report, maxOpenFolders_};
  if (S_ISDIR(st.st_mode)) {
    int fd = openat(at, name.c_str(), kDirFlags | O_NOFOLLOW);
    if (fd < 0) {
      report(path, PosixError(errno));
      return false;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !SameFile(IdOf(opened), IdOf(st)) ||
        MountOfHandle(fd) != mount) {
      close(fd);
      report(path, PosixError(EBUSY));  // another mount, or swapped meanwhile
      return false;
    }
    const bool emptied = removal.Empty(fd, path);
    close(fd);
    if (mode == RemoveMode::permanent) {
      if (!emptied) return false;
      if (unlinkat(at, name.c_str(), AT_REMOVEDIR) != 0) {
        report(path, PosixError(errno));
        return false;
      }
      return true;
    }
    if (!removal.clean) return false;
  } else if (mode == RemoveMode::permanent) {
    if (unlinkat(at, name.c_str(), 0) == 0) return true;
    report(path, PosixError(errno));
    return false;
  }
  Error error = Trash(path, IdOf(st));
  if (error.Failed()) report(path, error);
  return !error.Failed();
}

}  // namespace hardclone
