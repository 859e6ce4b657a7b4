// The steps of a removal on Linux, through descriptors from the folder that
// was checked: open an entry as itself, delete it, remove an emptied
// folder, or move an entry whole into the FreeDesktop trash. The walk over
// the tree is above the seam.
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>  // types only: GIO is loaded when the trash is first used
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "file_system_linux.h"
#include "path_at_linux.h"
#include "process_posix.h"

namespace hardclone {

namespace {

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
  error.SetDetail(why);
  return error;
}

// The trash takes a path: it is used only while that path still names what
// was checked (`id`), and never falls back to deleting.
Error TrashPath(const Text& path, const FileId& id) {
  struct stat st;
  if (StatPath(path, st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(IdOf(st), id)) {
    return PosixError(ESTALE);
  }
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
  int fd = OpenPath(path, kDirFlags);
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
  int up = OpenPath(parent, kDirFlags);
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

// Only a folder whose ".." is itself is the root: a ".." that cannot be
// opened (descriptors short, a folder that may not be searched) leaves the
// answer unknown. A held folder that may be read but not searched has its
// ".." from the folder that holds its name, while that still does.
Within LinuxFileSystem::HeldWithin(HeldFolder& held, const FileId& outer) {
  if (held.handle < 0 || !outer.known) return Within::unknown;
  int fd = dup(static_cast<int>(held.handle));
  for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
    struct stat st;
    if (fstat(fd, &st) != 0) break;
    if (SameFile(IdOf(st), outer)) {
      close(fd);
      return Within::yes;
    }
    // Only searched, never read: a folder above may be closed to reading.
    int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0 && errno == EACCES && depth == 0 && held.parentHandle >= 0 && StillNamed(held)) {
      up = fcntl(static_cast<int>(held.parentHandle), F_DUPFD_CLOEXEC, 0);
    }
    close(fd);
    fd = up;
    struct stat upSt;
    if (up >= 0 && fstat(up, &upSt) == 0 && SameFile(IdOf(upSt), IdOf(st))) {
      close(up);
      return Within::no;
    }
  }
  if (fd >= 0) close(fd);
  return Within::unknown;  // could not climb to the root
}

// A symbolic link is never followed and a folder on another mount never
// entered: the unlink's own reason is kept (EPERM from an immutable file is
// not "not a directory").
RemovalStep LinuxFileSystem::TakeEntry(Folder& folder, const Text& name, bool deleting,
                                       Folder& child, FolderLease& lease,
                                       const FailureReporter& report) {
  // Built only for a report: a deep folder's path is long.
  const auto path = [&folder, &name] { return folder.Path() + name; };
  const int at = FdOf(folder);
  if (at < 0) {
    report(path(), PosixError(EBADF));
    return RemovalStep::left;
  }
  int number = 0;
  if (deleting) {
    MayWrite(&folder);
    if (unlinkat(at, name.c_str(), 0) == 0) return RemovalStep::deleted;
    number = errno;
  }
  struct stat st;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    if (!deleting) return RemovalStep::file;
    report(path(), PosixError(number));
    return RemovalStep::left;
  }
  int fd = OpenMakingRoom([&] { return openat(at, name.c_str(), kDirFlags | O_NOFOLLOW); });
  if (fd < 0) {
    // Only looking: a file or a link that took its place holds no mount.
    if (!deleting && (errno == ENOTDIR || errno == ELOOP)) return RemovalStep::file;
    report(path(), PosixError(errno));
    return RemovalStep::left;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !SameFile(IdOf(opened), IdOf(st)) || MountOf(fd) != MountOf(at)) {
    close(fd);
    report(path(), PosixError(EBUSY));  // another mount, or swapped meanwhile
    return RemovalStep::left;
  }
  auto node = std::make_unique<FolderNode>();
  node->folder = &child;
  node->id = IdOf(opened);
  node->idRead = true;
  node->fd = fd;
  node->holds = 1;
  child.id = node->id;
  child.node = node.release();
  std::lock_guard<std::mutex> lock(mutex_);
  Track(*child.node);
  lease = Grant(child);
  return RemovalStep::folder;
}

RemovalStep LinuxFileSystem::OpenHeld(HeldFolder& held, Folder& root, FolderLease& lease,
                                      const FailureReporter& report) {
  const int fd = held.handle >= 0 ? fcntl(static_cast<int>(held.handle), F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) {
    report(held.path, PosixError(held.handle >= 0 ? errno : EBADF));
    return RemovalStep::left;
  }
  auto node = std::make_unique<FolderNode>();
  node->folder = &root;
  node->id = held.id;
  node->fd = fd;
  node->holds = 1;
  root.id = held.id;
  root.node = node.release();
  std::lock_guard<std::mutex> lock(mutex_);
  Track(*root.node);
  lease = Grant(root);
  return RemovalStep::folder;
}

// A parked parent comes back through "..", checked by identity, which costs
// no path however deep the folder lies.
Error LinuxFileSystem::RemoveEmptied(Folder& folder) {
  if (folder.parent == nullptr || folder.parent->node == nullptr) return PosixError(EBADF);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    FolderNode* up = folder.parent->node;
    const int fd = FdOf(folder);
    if (up->fd < 0 && !up->lost && fd >= 0) {
      TakeBack(*up, openat(fd, "..", kDirFlags | O_NOFOLLOW));
    }
  }
  int at = -1;
  Error error = Borrow(*folder.parent, at);
  if (error.Failed()) return error;
  MayWrite(folder.parent);
  if (unlinkat(at, folder.name.c_str(), AT_REMOVEDIR) != 0) error = PosixError(errno);
  LetGo(*folder.parent);
  return error;
}

Error LinuxFileSystem::RemoveHeldFolder(HeldFolder& held, Folder&) {
  if (held.parentHandle < 0) return Success();  // reached through a link: its content only
  if (!StillNamed(held)) return PosixError(ESTALE);
  if (unlinkat(static_cast<int>(held.parentHandle), held.name.c_str(), AT_REMOVEDIR) != 0) {
    return PosixError(errno);
  }
  return Success();
}

Error LinuxFileSystem::Trash(Folder& folder, const Text& name) {
  struct stat st;
  if (FdOf(folder) < 0) return PosixError(EBADF);
  if (fstatat(FdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return PosixError(errno);
  MayWrite(&folder);
  return TrashPath(folder.Path() + name, IdOf(st));
}

Error LinuxFileSystem::TrashHeld(HeldFolder& held) {
  struct stat st;
  const Text real = StatPath(held.path, st, 0) == 0 ? held.path : Text();
  return TrashPath(real, held.id);
}

}  // namespace hardclone
