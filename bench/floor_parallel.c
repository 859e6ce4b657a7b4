/* floor_parallel: floor's calls spread over N threads, the yardstick for a
 * parallel walk.
 *
 *   floor_parallel [-j N] [--meta] SRC DST           make DST, mirror SRC
 *   floor_parallel [-j N] [--meta] --rerun SRC DST   DST was linked before
 *
 * Folders are the work items: one worker takes a folder pair whole, lists
 * the Source folder (raw getdents64, d_type trusted), makes its subfolders
 * and pushes each onto a shared last-in-first-out stack, then links its
 * files. A pushed item holds only its name; the worker that takes it opens
 * the pair relative to the parent's descriptors, and the parent's pair is
 * closed once its own entries are done and every child has been opened.
 * Taking the newest item first keeps the walk close to depth first, so the
 * open descriptors stay near two per level per worker, as with floor.
 * An outstanding-work counter tells the workers when the walk is over.
 *
 * --rerun lists an existing Dest folder once into a hash set (name ->
 * inode) and looks each Source entry up in it; names whose inode differs
 * are relinked through a spare name and a rename. A folder made by the run
 * is known to be empty and is not listed. With -j 1 this is the
 * single-thread hash reference.
 *
 * --meta gives each folder the run makes its Source folder's mode, owner
 * and times once its own entries are made: it is made under a cleared
 * umask with the Source's permission bits (plus the owner's rwx, so that it
 * can be filled), fchmod runs only when that is not already the mode,
 * fchown only when the owner is not the process's, futimens always.
 * A folder that already existed is left as it is.
 *
 * --ids reads each folder's own id as it is opened (fstat of the Source
 * folder and of a Dest folder that already existed), as a walk must that
 * never takes a folder's device from its parent: a folder may be another
 * mount or subvolume. It prices that check; the plain runs make none.
 *
 * --split N: a folder of N files or more has its files linked by all the
 * threads at once, in contiguous slices (its worker takes the first, and a
 * thread is started for each other slice). It prices the kernel's own limit
 * on linking into one folder from several threads. Fresh runs only: a
 * re-run replaces through one spare name per folder.
 *
 * --stats prints the largest number of folder pairs open at once to stderr.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "floor_common.h"

#define MAX_THREADS 64

/* What a made folder gets from its Source folder. */
struct meta {
    mode_t mode;  /* the Source's mode */
    mode_t made;  /* the mode mkdirat gave the new folder */
    uid_t uid;
    gid_t gid;
    struct timespec times[2];
};

/* One folder pair. Opened by the worker that takes it; kept open while its
 * own worker is busy with it or a pushed child still needs it. */
struct item {
    struct item *next;   /* on the stack */
    struct item *parent; /* holds a reference until this item is opened */
    atomic_int refs;
    int sfd, dfd;
    int made;        /* Dest folder made by this run: empty, gets meta */
    mode_t dst_mode; /* Dest folder's mode when known (setgid inherits) */
    struct meta m;
    char name[];
};

/* Dest names by hash, open addressing; slots hold entry index + 1. */
struct set {
    uint32_t *slot;
    size_t cap; /* a power of two, at least twice the entries */
};

struct worker {
    pthread_t thread;
    char *buf;
    struct list src, dst;
    struct set names;
};

static struct {
    pthread_mutex_t lock;
    pthread_cond_t more;
    struct item *top;
    long outstanding; /* pushed and not yet finished */
    int rerun, meta, ids, threads;
    size_t split;
    uid_t uid;
    gid_t gid;
    atomic_int open_pairs, peak_pairs;
} g = {.lock = PTHREAD_MUTEX_INITIALIZER, .more = PTHREAD_COND_INITIALIZER};

static void fail(const char *what, const char *name)
{
    fprintf(stderr, "floor_parallel: %s %s: %s\n", what, name,
            strerror(errno));
    exit(1);
}

static uint64_t hash_name(const char *s)
{
    uint64_t h = 14695981039346656037ull; /* FNV-1a */
    for (; *s; s++)
        h = (h ^ (unsigned char)*s) * 1099511628211ull;
    return h ^ (h >> 29);
}

static void fill_set(struct set *s, const struct list *l)
{
    size_t need = 16;
    while (need < 2 * l->n)
        need *= 2;
    if (need > s->cap) {
        free(s->slot);
        s->slot = malloc(need * sizeof *s->slot);
        if (!s->slot)
            fail("out of memory", "");
        s->cap = need;
    }
    memset(s->slot, 0, s->cap * sizeof *s->slot);
    for (size_t i = 0; i < l->n; i++) {
        size_t k = hash_name(name_of(l, i)) & (s->cap - 1);
        while (s->slot[k])
            k = (k + 1) & (s->cap - 1);
        s->slot[k] = (uint32_t)(i + 1);
    }
}

static const struct entry *find(const struct set *s, const struct list *l,
                                const char *name)
{
    size_t k = hash_name(name) & (s->cap - 1);
    for (; s->slot[k]; k = (k + 1) & (s->cap - 1)) {
        const struct entry *e = &l->e[s->slot[k] - 1];
        if (strcmp(l->pool + e->name, name) == 0)
            return e;
    }
    return NULL;
}

static struct item *new_item(struct item *parent, const char *name)
{
    size_t len = strlen(name) + 1;
    struct item *it = calloc(1, sizeof *it + len);
    if (!it)
        fail("out of memory", "");
    memcpy(it->name, name, len);
    it->parent = parent;
    atomic_init(&it->refs, 1);
    it->sfd = it->dfd = -1;
    return it;
}

static void count_open(int delta)
{
    int now = atomic_fetch_add(&g.open_pairs, delta) + delta;
    int peak = atomic_load(&g.peak_pairs);
    while (now > peak && !atomic_compare_exchange_weak(&g.peak_pairs, &peak,
                                                       now))
        ;
}

static void unref(struct item *it)
{
    if (atomic_fetch_sub(&it->refs, 1) != 1)
        return;
    close(it->sfd);
    close(it->dfd);
    count_open(-1);
    free(it);
}

/* Make the Dest folder for a Source subfolder (Dest already holds nothing
 * by that name) and return its item, not yet opened. */
static struct item *make_child(struct item *parent, const char *name)
{
    struct item *c = new_item(parent, name);
    mode_t mode = 0777;
    c->made = 1;
    if (g.meta) {
        struct stat st;
        if (fstatat(parent->sfd, name, &st, AT_SYMLINK_NOFOLLOW) < 0)
            fail("stat", name);
        if (!parent->dst_mode) {
            struct stat d;
            if (fstat(parent->dfd, &d) < 0)
                fail("stat", "dest folder");
            parent->dst_mode = d.st_mode;
        }
        /* The owner must be able to fill it; others never get more than
         * the Source gives them. */
        mode = (st.st_mode & 01777) | S_IRWXU;
        c->m = (struct meta){st.st_mode & 07777,
                             mode | (parent->dst_mode & S_ISGID),
                             st.st_uid, st.st_gid, {st.st_atim, st.st_mtim}};
        c->dst_mode = S_IFDIR | c->m.made;
    }
    if (mkdirat(parent->dfd, name, mode) < 0)
        fail("mkdir", name);
    return c;
}

static void push(struct item *parent, struct item *c)
{
    atomic_fetch_add(&parent->refs, 1);
    pthread_mutex_lock(&g.lock);
    c->next = g.top;
    g.top = c;
    g.outstanding++;
    pthread_cond_signal(&g.more);
    pthread_mutex_unlock(&g.lock);
}

static void set_meta(const struct item *it)
{
    const struct meta *m = &it->m;
    if ((m->uid != g.uid || m->gid != g.gid) &&
        fchown(it->dfd, m->uid, m->gid) < 0 && errno != EPERM)
        fail("chown", it->name);
    if (m->made != m->mode && fchmod(it->dfd, m->mode) < 0)
        fail("chmod", it->name);
    if (futimens(it->dfd, m->times) < 0)
        fail("set times of", it->name);
}

/* The files among entries [from, to) of a worker's listing. */
struct slice {
    struct worker *w;
    struct item *it;
    size_t from, to;
    int listed;
};

static void *link_files(void *arg)
{
    const struct slice *s = arg;
    const struct worker *w = s->w;
    for (size_t i = s->from; i < s->to; i++) {
        if (w->src.e[i].type == DT_DIR)
            continue;
        const char *name = name_of(&w->src, i);
        const struct entry *old = s->listed ? find(&w->names, &w->dst, name)
                                            : NULL;
        if (!old)
            link_name(s->it->sfd, s->it->dfd, name);
        else if (old->ino != w->src.e[i].ino)
            replace(s->it->sfd, s->it->dfd, name);
    }
    return NULL;
}

/* --split: every thread links a slice of the folder's entries. */
static void link_split(struct worker *w, struct item *it, int listed)
{
    struct slice s[MAX_THREADS];
    pthread_t t[MAX_THREADS];
    const size_t n = w->src.n, k = (size_t)g.threads;
    for (size_t j = 0; j < k; j++)
        s[j] = (struct slice){w, it, n * j / k, n * (j + 1) / k, listed};
    for (size_t j = 1; j < k; j++) {
        errno = pthread_create(&t[j], NULL, link_files, &s[j]);
        if (errno)
            fail("start thread", "");
    }
    link_files(&s[0]);
    for (size_t j = 1; j < k; j++)
        pthread_join(t[j], NULL);
}

/* Process one opened folder pair whole. */
static void process(struct worker *w, struct item *it)
{
    read_dir(it->sfd, &w->src, w->buf, "source folder");
    const int listed = g.rerun && !it->made;
    if (listed) {
        read_dir(it->dfd, &w->dst, w->buf, "dest folder");
        fill_set(&w->names, &w->dst);
    }
    /* Subfolders first, so that other workers can start on them. */
    for (size_t i = 0; i < w->src.n; i++) {
        if (w->src.e[i].type != DT_DIR)
            continue;
        const char *name = name_of(&w->src, i);
        const struct entry *old = listed ? find(&w->names, &w->dst, name)
                                         : NULL;
        struct item *c;
        if (old && old->type == DT_DIR) {
            c = new_item(it, name);
        } else {
            if (old && unlinkat(it->dfd, name, 0) < 0)
                fail("unlink", name);
            c = make_child(it, name);
        }
        push(it, c);
    }
    size_t files = 0;
    for (size_t i = 0; i < w->src.n; i++)
        files += w->src.e[i].type != DT_DIR;
    if (g.split && g.threads > 1 && files >= g.split) {
        link_split(w, it, listed);
    } else {
        link_files(&(struct slice){w, it, 0, w->src.n, listed});
    }
    if (g.meta && it->made)
        set_meta(it);
}

static struct item *take(void)
{
    pthread_mutex_lock(&g.lock);
    while (!g.top && g.outstanding > 0)
        pthread_cond_wait(&g.more, &g.lock);
    struct item *it = g.top;
    if (it)
        g.top = it->next;
    pthread_mutex_unlock(&g.lock);
    return it;
}

static void finish(void)
{
    pthread_mutex_lock(&g.lock);
    if (--g.outstanding == 0)
        pthread_cond_broadcast(&g.more);
    pthread_mutex_unlock(&g.lock);
}

static void *work(void *arg)
{
    struct worker *w = arg;
    struct item *it;
    while ((it = take())) {
        if (it->parent) {
            it->sfd = open_dir(it->parent->sfd, it->name);
            it->dfd = open_dir(it->parent->dfd, it->name);
            if (g.ids) {
                struct stat st;
                if (fstat(it->sfd, &st) < 0 ||
                    (!it->made && fstat(it->dfd, &st) < 0))
                    fail("stat", it->name);
            }
            count_open(1);
            unref(it->parent);
            it->parent = NULL;
        }
        process(w, it);
        unref(it);
        finish();
    }
    return NULL;
}

/* The item of the Dest root: made here unless re-running. */
static struct item *root_item(const char *src, const char *dst)
{
    struct item *it = new_item(NULL, dst);
    it->sfd = open_dir(AT_FDCWD, src);
    if (!g.rerun) {
        struct stat st = {0};
        if (g.meta && fstat(it->sfd, &st) < 0)
            fail("stat", src);
        mode_t mode = g.meta ? (st.st_mode & 01777) | S_IRWXU : 0777;
        if (mkdir(dst, mode) < 0)
            fail("mkdir", dst);
        it->made = 1;
        if (g.meta)
            it->m = (struct meta){st.st_mode & 07777, mode, st.st_uid,
                                  st.st_gid, {st.st_atim, st.st_mtim}};
    }
    it->dfd = open_dir(AT_FDCWD, dst);
    if (g.meta && it->made) {
        struct stat d; /* a setgid parent passes its bit on */
        if (fstat(it->dfd, &d) < 0)
            fail("stat", dst);
        it->m.made = d.st_mode & 07777;
        it->dst_mode = d.st_mode;
    }
    count_open(1);
    return it;
}

static int usage(void)
{
    fprintf(stderr, "usage: floor_parallel [-j N] [--meta] [--rerun] "
                    "[--ids] [--split N] [--stats] SRC DST\n");
    return 2;
}

int main(int argc, char **argv)
{
    int threads = 1, stats = 0, i = 1;
    for (; i < argc - 2; i++) {
        if (strcmp(argv[i], "-j") == 0 && i + 1 < argc - 2)
            threads = atoi(argv[++i]);
        else if (strcmp(argv[i], "--meta") == 0)
            g.meta = 1;
        else if (strcmp(argv[i], "--rerun") == 0)
            g.rerun = 1;
        else if (strcmp(argv[i], "--ids") == 0)
            g.ids = 1;
        else if (strcmp(argv[i], "--stats") == 0)
            stats = 1;
        else if (strcmp(argv[i], "--split") == 0 && i + 1 < argc - 2)
            g.split = (size_t)atol(argv[++i]);
        else
            return usage();
    }
    if (argc - i != 2 || threads < 1 || threads > MAX_THREADS ||
        (g.split && g.rerun))
        return usage();
    g.threads = threads;
    raise_fd_limit();
    if (g.meta)
        umask(0);
    g.uid = geteuid();
    g.gid = getegid();
    struct worker w[MAX_THREADS] = {0};
    for (int t = 0; t < threads; t++)
        if (!(w[t].buf = malloc(BUF_SIZE)))
            fail("out of memory", "");
    g.top = root_item(argv[i], argv[i + 1]);
    g.outstanding = 1;
    /* The main thread is worker 0, so -j 1 starts no thread at all. */
    for (int t = 1; t < threads; t++) {
        errno = pthread_create(&w[t].thread, NULL, work, &w[t]);
        if (errno)
            fail("start thread", "");
    }
    work(&w[0]);
    for (int t = 1; t < threads; t++)
        pthread_join(w[t].thread, NULL);
    if (stats)
        fprintf(stderr, "floor_parallel: at most %d folder pairs open\n",
                atomic_load(&g.peak_pairs));
    return 0;
}
