// Removing an existing Dest on Linux: into the FreeDesktop trash, or for good
// by a walk through descriptors from the folder that was checked. The walk
// never follows a symbolic link and never enters another mount.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>  // types only: GIO is loaded when the trash is first used
#include <sys/stat.h>
#include <unistd.h>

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

std::vector<std::string> NamesIn(int fd) {
  std::vector<std::string> names;
  int copy = dup(fd);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return names;
  }
  while (struct dirent* d = readdir(dir)) {
    const std::string entry = d->d_name;
    if (entry != "." && entry != "..") names.push_back(entry);
  }
  closedir(dir);
  return names;
}

// errno is kept as it was, for the caller's report.
bool IsFolderAt(int fd, const std::string& name) {
  const int number = errno;
  struct stat st;
  const bool folder =
      fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  errno = number;
  return folder;
}

// One removal walk below a held folder. With `remove` false it only looks
// for what a removal would have to leave: other mounts.
struct Removal {
  std::uint64_t mount;
  bool remove;
  const FailureReporter& report;
  bool clean = true;

  void Fail(const Text& path, int number) {
    report(path, PosixError(number));
    clean = false;
  }

  // Empties the open folder at `path`; true when nothing in it was left.
  bool Empty(int fd, const Text& path) {
    bool emptied = true;
    for (const std::string& name : NamesIn(fd)) {
      const Text inner = path + "/" + name;
      if (remove && unlinkat(fd, name.c_str(), 0) == 0) continue;
      // Linux refuses to unlink a folder with EISDIR, POSIX allows EPERM; an
      // immutable file also gives EPERM, and that error is the one to tell.
      if (remove && errno != EISDIR && (errno != EPERM || !IsFolderAt(fd, name))) {
        Fail(inner, errno);
        emptied = false;
        continue;
      }
      int child = openat(fd, name.c_str(), kDirFlags | O_NOFOLLOW);
      if (child < 0) {
        // Not a folder: nothing to look for in it when only looking.
        if (remove || errno != ENOTDIR) {
          if (remove || errno != ELOOP) Fail(inner, errno);
        }
        emptied = false;
        continue;
      }
      if (MountOfHandle(child) != mount) {
        Fail(inner, EBUSY);  // a mount point: left with what is mounted there
        close(child);
        emptied = false;
        continue;
      }
      bool childEmptied = Empty(child, inner);
      close(child);
      if (!remove) continue;
      if (!childEmptied) {
        emptied = false;
      } else if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
        Fail(inner, errno);
        emptied = false;
      }
    }
    return emptied;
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
  Removal removal{MountOfHandle(fd), mode == RemoveMode::permanent, report};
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
  if (dest.handle < 0) {
    report(path, dest.error.Failed() ? dest.error : PosixError(EBADF));
    return false;
  }
  struct stat st;
  if (fstatat(dest.handle, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    report(path, PosixError(errno));
    return false;
  }
  const std::uint64_t mount = MountOfHandle(dest.handle);
  Removal removal{mount, mode == RemoveMode::permanent, report};
  if (S_ISDIR(st.st_mode)) {
    int fd = openat(dest.handle, name.c_str(), kDirFlags | O_NOFOLLOW);
    if (fd < 0) {
      report(path, PosixError(errno));
      return false;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !SameFile(IdOf(opened), IdOf(st)) || MountOfHandle(fd) != mount) {
      close(fd);
      report(path, PosixError(EBUSY));  // another mount, or swapped meanwhile
      return false;
    }
    const bool emptied = removal.Empty(fd, path);
    close(fd);
    if (mode == RemoveMode::permanent) {
      if (!emptied) return false;
      if (unlinkat(dest.handle, name.c_str(), AT_REMOVEDIR) != 0) {
        report(path, PosixError(errno));
        return false;
      }
      return true;
    }
    if (!removal.clean) return false;
  } else if (mode == RemoveMode::permanent) {
    if (unlinkat(dest.handle, name.c_str(), 0) == 0) return true;
    report(path, PosixError(errno));
    return false;
  }
  Error error = Trash(path, IdOf(st));
  if (error.Failed()) report(path, error);
  return !error.Failed();
}

}  // namespace hardclone
