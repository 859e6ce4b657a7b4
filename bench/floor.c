/* floor: the plainest rebuild of a folder tree through hard links, the
 * yardstick hardclone is measured against.
 *
 *   floor SRC DST           make DST, mirror SRC's folders, link the rest
 *   floor --rerun SRC DST   DST was linked before: relink only the names
 *                           whose inode differs from SRC's (or are absent)
 *
 * One thread, raw getdents64 into a large buffer, d_type trusted (stat only
 * for DT_UNKNOWN), and every call relative to an open folder descriptor, so
 * path length never matters. Symlinks are linked themselves: linkat without
 * AT_SYMLINK_FOLLOW, and folders are opened with O_NOFOLLOW.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "floor_common.h"

static char *buf; /* shared getdents buffer: each folder is read whole first */

static void fail(const char *what, const char *name)
{
    fprintf(stderr, "floor: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

static void release(struct list *l)
{
    free(l->e);
    free(l->pool);
}

static void make_dir(int dfd, const char *name)
{
    if (mkdirat(dfd, name, 0777) < 0)
        fail("mkdir", name);
}

static void clone_fresh(int sfd, int dfd)
{
    struct list l = {0};
    read_dir(sfd, &l, buf, "source folder");
    for (size_t i = 0; i < l.n; i++) {
        const char *name = name_of(&l, i);
        if (l.e[i].type != DT_DIR) {
            link_name(sfd, dfd, name);
            continue;
        }
        make_dir(dfd, name);
        int s = open_dir(sfd, name), d = open_dir(dfd, name);
        clone_fresh(s, d);
        close(s);
        close(d);
    }
    release(&l);
}

static int by_name(const void *a, const void *b, void *pool)
{
    const struct entry *x = a, *y = b;
    return strcmp((char *)pool + x->name, (char *)pool + y->name);
}

static const struct entry *find(const struct list *l, const char *name)
{
    size_t lo = 0, hi = l->n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = strcmp(name, name_of(l, mid));
        if (c == 0)
            return &l->e[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return NULL;
}

static void sync_dir(int sfd, int dfd);

static void sync_subdir(int sfd, int dfd, const char *name,
                        const struct entry *old)
{
    if (old && old->type != DT_DIR) {
        if (unlinkat(dfd, name, 0) < 0)
            fail("unlink", name);
        old = NULL;
    }
    if (!old)
        make_dir(dfd, name);
    int s = open_dir(sfd, name), d = open_dir(dfd, name);
    sync_dir(s, d);
    close(s);
    close(d);
}

static void sync_dir(int sfd, int dfd)
{
    struct list src = {0}, dst = {0};
    read_dir(sfd, &src, buf, "source folder");
    read_dir(dfd, &dst, buf, "dest folder");
    qsort_r(dst.e, dst.n, sizeof *dst.e, by_name, dst.pool);
    for (size_t i = 0; i < src.n; i++) {
        const char *name = name_of(&src, i);
        const struct entry *old = find(&dst, name);
        if (src.e[i].type == DT_DIR)
            sync_subdir(sfd, dfd, name, old);
        else if (!old)
            link_name(sfd, dfd, name);
        else if (old->ino != src.e[i].ino)
            replace(sfd, dfd, name);
    }
    release(&src);
    release(&dst);
}

int main(int argc, char **argv)
{
    int rerun = argc == 4 && strcmp(argv[1], "--rerun") == 0;
    if (argc != 3 && !rerun) {
        fprintf(stderr, "usage: floor [--rerun] SRC DST\n");
        return 2;
    }
    const char *src = argv[argc - 2], *dst = argv[argc - 1];
    buf = malloc(BUF_SIZE);
    if (!buf)
        fail("out of memory", "");
    raise_fd_limit();
    if (!rerun && mkdir(dst, 0777) < 0)
        fail("mkdir", dst);
    int s = open_dir(AT_FDCWD, src), d = open_dir(AT_FDCWD, dst);
    if (rerun)
        sync_dir(s, d);
    else
        clone_fresh(s, d);
    return 0;
}
