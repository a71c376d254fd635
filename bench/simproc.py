"""Starting and stopping veltrix-sim for the bench scripts."""

import subprocess


def start(argv, cwd, env=None):
    """Runs the simulator (argv: its path and options) until it says it is ready; (process,
    pty path)."""
    sim = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, text=True)
    pty = None
    for line in sim.stdout:
        if line.startswith("pty: "):
            pty = line[5:].strip()
        if line.strip() == "ready":
            break
    if not pty:
        stop(sim)
        raise RuntimeError("veltrix-sim did not start")
    return sim, pty


def stop(sim, timeout=10):
    """Ends the simulator: asked first, killed when it does not go within `timeout` s."""
    if sim.poll() is not None:
        return
    sim.terminate()
    try:
        sim.wait(timeout)
    except subprocess.TimeoutExpired:
        sim.kill()
        sim.wait()
