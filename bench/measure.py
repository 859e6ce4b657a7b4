"""Run one program and measure it: wall time, peak RSS, system calls."""
import fcntl
import os
import struct
import subprocess
import tempfile
import termios
import threading


class RunFailed(Exception):
    pass


def spawn_wait(argv, out_fd, err_fd, env=None):
    """Run argv with stdout on out_fd, stderr on err_fd and env added to the
    environment; return its status."""
    actions = [(os.POSIX_SPAWN_DUP2, out_fd, 1),
               (os.POSIX_SPAWN_DUP2, err_fd, 2)]
    pid = os.posix_spawnp(argv[0], argv, with_env(env),
                          file_actions=actions)
    return os.wait4(pid, 0)[1]


def with_env(env):
    return {**os.environ, **env} if env else os.environ


def tail(f, limit=400):
    """The end of a captured stream, shortened: errors can be huge."""
    if f is None:
        return "(standard error was not kept)"
    f.seek(0)
    text = f.read().decode(errors="replace").strip()
    return text if len(text) <= limit else "..." + text[-limit:]


class Pty:
    """A pseudo-terminal, 80 columns wide, for a program's standard error.
    A thread reads what the program writes, so that it never blocks, and
    counts the bytes."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 24, 80, 0, 0))
        self.seen = 0
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        while True:
            try:
                got = os.read(self.master, 65536)
            except OSError:  # EIO: every writer is gone
                return
            if not got:
                return
            self.seen += len(got)

    def close_slave(self):
        if self.slave >= 0:
            os.close(self.slave)
            self.slave = -1

    def finish(self):
        """Wait for the last bytes; return how many were written."""
        self.close_slave()
        self.reader.join(timeout=10)
        os.close(self.master)
        return self.seen


def open_stderr(kind):
    """(fd, file or None to read errors from, Pty or None) for a stderr kind:
    "capture" (a temporary file), "null" (/dev/null) or "pty"."""
    if kind == "pty":
        pty = Pty()
        return pty.slave, None, pty
    if kind == "null":
        return os.open(os.devnull, os.O_WRONLY | os.O_CLOEXEC), None, None
    err = tempfile.TemporaryFile()
    return err.fileno(), err, None


def run_timed(argv, run_stats, stdout_path=None, env=None, stderr="capture",
              info=None):
    """Run argv once under the run_stats launcher (see run_stats.c for why);
    return (seconds, peak RSS in KiB) as it reports them.

    env is added to the environment; stderr is "capture", "null" or "pty"
    (then info["pty bytes"] receives how much the program wrote to it).
    Raises RunFailed on a nonzero exit, or on any output to stdout unless
    stdout_path is given (it then receives the output).
    """
    if stdout_path is None:
        out = tempfile.TemporaryFile()
        out_fd = out.fileno()
    else:
        out = None
        out_fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC
                         | os.O_CLOEXEC, 0o644)
    err_fd, err, pty = open_stderr(stderr)
    stats = tempfile.NamedTemporaryFile("r")
    try:
        status = spawn_wait([run_stats, stats.name] + argv, out_fd, err_fd,
                            env)
        if pty:
            info["pty bytes"] = pty.finish()
            pty = None
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            raise RunFailed(f"{' '.join(argv)}: exit code {code}\n"
                            + tail(err))
        if out is not None and os.fstat(out_fd).st_size:
            raise RunFailed(f"{' '.join(argv)}: wrote to stdout")
        seconds, kib = stats.read().split()
    finally:
        stats.close()
        if pty:
            pty.finish()
        elif err is not None:
            err.close()
        elif stderr == "null":
            os.close(err_fd)
        if out is not None:
            out.close()
        else:
            os.close(out_fd)
    return float(seconds), int(kib)


def syscall_count(argv, env=None):
    """Total system calls of argv and its threads, counted by strace -c."""
    with tempfile.NamedTemporaryFile("r") as log:
        cmd = ["strace", "-f", "-c", "-U", "calls,name", "-o", log.name]
        done = subprocess.run(cmd + argv, stdout=subprocess.DEVNULL,
                              env=with_env(env))
        if done.returncode != 0:
            raise RunFailed(f"strace {' '.join(argv)}: exit code "
                            f"{done.returncode}")
        for line in log:
            fields = line.split()
            if len(fields) == 2 and fields[1] == "total":
                return int(fields[0])
    raise RunFailed(f"strace {' '.join(argv)}: no total in its summary")
