"""Runs a real vsftpd on 127.0.0.1 for the tests.

Usage: vsftpd_test_server.py FOLDER [MAX_SECONDS]
Writes FOLDER/vsftpd.conf (anonymous, read-only, 127.0.0.1 only, a free port)
and serves FOLDER/root. Prints "PORT <n>" once vsftpd accepts connections, or
"ERROR <why>" when it cannot start it. vsftpd runs as whoever runs this (root
or not) and dies with this program; this program ends, stopping vsftpd, when
its standard input closes (the test that started it has ended, however it
ended) or after MAX_SECONDS (default 120).
"""
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

PR_SET_PDEATHSIG = 1


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
    finally:
        probe.close()


def write_config(folder, port):
    root = os.path.join(folder, "root")
    empty = os.path.join(folder, "empty")
    os.makedirs(root, exist_ok=True)
    os.makedirs(empty, exist_ok=True)
    settings = [
        "listen=YES",
        "listen_ipv6=NO",
        "listen_address=127.0.0.1",
        "listen_port=%d" % port,
        "background=NO",
        "anonymous_enable=YES",
        "local_enable=NO",
        "write_enable=NO",
        # No switch to another user and no chroot: works as root in CI and
        # as a developer alike.
        "run_as_launching_user=YES",
        "anon_root=" + root,
        "secure_chroot_dir=" + empty,
        "seccomp_sandbox=NO",
        "isolate=NO",
        "isolate_network=NO",
        "xferlog_enable=NO",
        "connect_from_port_20=NO",
        "idle_session_timeout=60",
        "data_connection_timeout=60",
    ]
    path = os.path.join(folder, "vsftpd.conf")
    # vsftpd reads only a configuration file that the user running it owns.
    with open(path, "w") as conf:
        conf.write("\n".join(settings) + "\n")
    return path


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def accepts(port, process, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end and process.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


def start(folder, program):
    # vsftpd cannot be told to pick a port itself; a port found free can be
    # taken by someone else before vsftpd binds it, so a few are tried.
    log_path = os.path.join(folder, "vsftpd.out")
    for _ in range(5):
        port = free_port()
        conf = write_config(folder, port)
        # vsftpd writes start-up failures to its standard input, as under inetd.
        log = open(log_path, "w+")
        process = subprocess.Popen([program, conf], stdin=log, stdout=log, stderr=log,
                                   preexec_fn=die_with_parent, close_fds=True)
        log.close()
        if accepts(port, process, 5):
            return process, port
        if process.poll() is None:
            process.kill()
        process.wait()
    with open(log_path, errors="replace") as log:
        return None, log.read().strip().replace("\n", " ")


def main():
    folder = sys.argv[1]
    max_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
    program = shutil.which("vsftpd") or shutil.which("vsftpd", path="/usr/sbin:/sbin")
    if program is None:
        sys.stdout.write("ERROR vsftpd is not installed (scripts/install-deps.sh installs it)\n")
        sys.stdout.flush()
        return
    process, port = start(folder, program)
    if process is None:
        sys.stdout.write("ERROR vsftpd did not start: %s\n" % port)
        sys.stdout.flush()
        return
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()

    def stop():
        process.kill()
        process.wait()
        os._exit(0)

    def stop_when_parent_goes():
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            stop()

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    try:
        process.wait(timeout=max_seconds)
    except subprocess.TimeoutExpired:
        pass
    stop()


if __name__ == "__main__":
    main()
