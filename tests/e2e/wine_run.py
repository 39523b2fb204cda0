"""What the end-to-end tests share for running Windows programs under Wine:
path conversion, the prefix's temporary directory, its registry of
deletions at restart, and a program run with a time limit.

Needs DISPLAY and WINEPREFIX (test.sh and tools/wine-env.sh set them).
"""
import contextlib
import os
import subprocess
import time

SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"


def windows_path(unix):
    return subprocess.run(["winepath", "-w", unix], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def unix_path(windows):
    return subprocess.run(["winepath", "-u", windows], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()


def working_directory_base():
    """Where the installer makes its working directory, as a Linux path: Wine
    runs every program elevated, and an elevated installer works in the
    system's temporary directory, %SystemRoot%\\Temp."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "temp")


@contextlib.contextmanager
def working_directory_base_at(path):
    """While the block runs, installers work under `path` (a folder on the
    prefix's drive C, so that Wine names it by C: and not through a mount on
    Z:): the system's temporary directory is a link there."""
    base = working_directory_base()
    os.rename(base, base + ".real")
    try:
        os.symlink(path, base)
        yield
    finally:
        if os.path.islink(base):
            os.remove(base)
        os.rename(base + ".real", base)


def working_directories():
    return {name for name in os.listdir(working_directory_base()) if name.lower().startswith("voi")}


def pending_deletions():
    # Paths beyond ASCII come in the console's code page: read as bytes.
    result = subprocess.run(["wine", "reg", "query", SESSION_MANAGER, "/v", "PendingFileRenameOperations"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, encoding="latin-1")
    return result.stdout


def start(program, *arguments, env=None):
    """Starts a Windows program; its output goes nowhere (Wine's services
    could keep a pipe open)."""
    return subprocess.Popen(["wine", program] + list(arguments), env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_logged(program, *arguments, log, seconds=120):
    """Runs a Windows program to its end with its output in the file `log`
    (Wine's services can hold a pipe open); its exit code and output."""
    with open(log, "w") as f:
        code = subprocess.run(["wine", program] + list(arguments), stdin=subprocess.DEVNULL, stdout=f,
                              stderr=subprocess.STDOUT, timeout=seconds).returncode
    return code, open(log, encoding="latin-1").read().replace("\r\n", "\n")


def wait(process, seconds):
    """The exit code, or None when the program had to be killed."""
    deadline = time.time() + seconds
    while process.poll() is None and time.time() < deadline:
        time.sleep(0.1)
    if process.poll() is None:
        process.kill()
        process.wait()
        return None
    return process.returncode


def wait_for_file(path, seconds, empty_too=False):
    """Whether the file appears within the time, with something in it unless
    `empty_too`."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(path) and (empty_too or os.path.getsize(path) > 0):
            return True
        time.sleep(0.1)
    return False


def wait_for_programs_to_end(name, seconds):
    """Waits until no running Windows program's command line holds `name`:
    a program that an installer started keeps its window up for a while,
    and a later test must not see it go."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if subprocess.run(["pgrep", "-f", name], stdout=subprocess.DEVNULL).returncode != 0:
            return True
        time.sleep(0.1)
    return False
