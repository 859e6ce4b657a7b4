/* What floor and floor_parallel share: a folder read whole with raw
 * getdents64 into a list whose names live in one pool, and the calls on open
 * folder descriptors that both make. Each program defines fail(). */
#ifndef FLOOR_COMMON_H
#define FLOOR_COMMON_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define BUF_SIZE (1 << 20)
#define TMP_NAME ".floor-relink.tmp"
#define DIR_FLAGS (O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)

struct dirent64_raw {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct entry {
    size_t name; /* offset into the list's name pool */
    unsigned long long ino;
    unsigned char type;
};

/* A folder's entries; names in one pool. Each worker reuses its own. */
struct list {
    struct entry *e;
    size_t n, cap;
    char *pool;
    size_t used, pool_cap;
};

static void fail(const char *what, const char *name);

static void *grow(void *p, size_t *cap, size_t need, size_t size)
{
    if (need <= *cap)
        return p;
    while (*cap < need)
        *cap = *cap ? *cap * 2 : 64;
    p = realloc(p, *cap * size);
    if (!p)
        fail("out of memory", "");
    return p;
}

static const char *name_of(const struct list *l, size_t i)
{
    return l->pool + l->e[i].name;
}

static void add(struct list *l, const char *name, unsigned long long ino,
                unsigned char type)
{
    size_t len = strlen(name) + 1;
    l->pool = grow(l->pool, &l->pool_cap, l->used + len, 1);
    memcpy(l->pool + l->used, name, len);
    l->e = grow(l->e, &l->cap, l->n + 1, sizeof *l->e);
    l->e[l->n++] = (struct entry){l->used, ino, type};
    l->used += len;
}

static unsigned char type_by_stat(int dfd, const char *name,
                                  unsigned long long *ino)
{
    struct stat st;
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) < 0)
        fail("stat", name);
    *ino = st.st_ino;
    return S_ISDIR(st.st_mode) ? DT_DIR : DT_REG; /* only dir-or-not matters */
}

static int is_dot(const char *n)
{
    return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]));
}

/* Read a whole folder into l, which is emptied first. */
static void read_dir(int dfd, struct list *l, char *buf, const char *what)
{
    l->n = l->used = 0;
    for (;;) {
        long got = syscall(SYS_getdents64, dfd, buf, BUF_SIZE);
        if (got < 0)
            fail("getdents64", what);
        if (got == 0)
            return;
        for (long off = 0; off < got;) {
            struct dirent64_raw *d = (struct dirent64_raw *)(buf + off);
            off += d->d_reclen;
            if (is_dot(d->d_name))
                continue;
            unsigned long long ino = d->d_ino;
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN)
                type = type_by_stat(dfd, d->d_name, &ino);
            add(l, d->d_name, ino, type);
        }
    }
}

static int open_dir(int dfd, const char *name)
{
    int fd = openat(dfd, name, DIR_FLAGS);
    if (fd < 0)
        fail("open", name);
    return fd;
}

static void link_name(int sfd, int dfd, const char *name)
{
    if (linkat(sfd, name, dfd, name, 0) < 0)
        fail("link", name);
}

/* A chain thousands of folders deep holds two descriptors per level. */
static void raise_fd_limit(void)
{
    struct rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

/* Link to a spare name, then rename it over the old one: the name is never
 * missing from DST. One thread owns a folder at a time, so one spare name
 * will do. */
static void replace(int sfd, int dfd, const char *name)
{
    if (linkat(sfd, name, dfd, TMP_NAME, 0) < 0) {
        if (errno != EEXIST || unlinkat(dfd, TMP_NAME, 0) < 0 ||
            linkat(sfd, name, dfd, TMP_NAME, 0) < 0)
            fail("link", name);
    }
    if (renameat(dfd, TMP_NAME, dfd, name) < 0)
        fail("rename", name);
}

#endif
