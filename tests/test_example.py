"""The example scene: it runs with both implementations, they tell the same
story, and the story holds the events the scene is there to show."""
import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENE = os.path.join(ROOT, "examples", "scene.py")

# Runs the scene as a script and, at exit, tells on stderr which pool module
# it imported, so that a default which quietly ran the twin would show.
WRAPPER = """\
import atexit, runpy, sys
atexit.register(lambda: sys.stderr.write("modules: %s\\n" % sorted(
    name for name in sys.modules if name.startswith("sound_pool"))))
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
"""

RUNS = {
    "default": ([], "['sound_pool']"),
    "compiled": (["--module", "compiled"], "['sound_pool']"),
    "twin": (["--module", "twin"], "['sound_pool_twin']"),
}


@pytest.fixture(scope="module")
def outputs():
    results = {}
    for name, (args, _) in RUNS.items():
        results[name] = subprocess.run(
            [sys.executable, "-c", WRAPPER, SCENE, *args], cwd=ROOT,
            capture_output=True, text=True, timeout=60)
    return results


@pytest.fixture(scope="module")
def lines(outputs):
    return outputs["default"].stdout.splitlines()


def find(lines, *fragments):
    """Indexes of the lines that hold every fragment."""
    return [i for i, line in enumerate(lines) if all(f in line for f in fragments)]


def only(lines, *fragments):
    """The index of the one line that holds every fragment."""
    found = find(lines, *fragments)
    assert len(found) == 1, (fragments, [lines[i] for i in found])
    return found[0]


def test_every_run_succeeds_with_its_own_module(outputs):
    for name, (_, modules) in RUNS.items():
        run = outputs[name]
        assert run.returncode == 0, (name, run.stderr)
        # Nothing but the module report: no traceback from a reload or elsewhere.
        assert run.stderr == "modules: %s\n" % modules, (name, run.stderr)
        assert run.stdout.strip(), name


def test_compiled_and_twin_tell_the_same_story(outputs):
    assert outputs["default"].stdout == outputs["compiled"].stdout
    assert outputs["compiled"].stdout == outputs["twin"].stdout


def test_lines_read_well_in_a_screen_reader(lines):
    assert len(lines) > 20
    for line in lines[:-1]:
        assert re.match(r"At \d+(\.\d{1,2})? seconds, ", line), line
        assert "Listener at x " in line, line
    assert lines[-1].startswith("Summary: ")
    for line in lines:
        assert not re.search(r"-\d", line), line          # "minus", never a sign
        assert not re.search(r"\d\.\d{3}", line), line    # at most 2 decimals
        assert "\t" not in line and "\x1b" not in line and "|" not in line, line


def test_river_unloads_beyond_max_distance_and_reloads_on_return(lines):
    unload = only(lines, "the river is 34 units away, beyond the maximum distance,"
                         " and was unloaded", "River: unloaded")
    reload = only(lines, "the river is back within range, 30 units away, and was loaded"
                         " again", "River: loaded")
    assert unload < reload
    # While the listener is far away the river stays unloaded, in range it is loaded.
    stepped = find(lines, "the listener stepped")
    assert len(stepped) == 16
    for i in stepped:
        far = re.search(r"the river (\d+) units away", lines[i]).group(1)
        assert ("River: unloaded" in lines[i]) == (int(far) > 30), lines[i]


def test_effects_attach_from_the_zones(lines):
    assert find(lines, "the music started", "with reverb.", "Music: loaded")
    assert find(lines, "the river started", "with reverb.")       # the listener's hall
    assert find(lines, "a door creaked", "with no effects.")       # one-dimensional
    assert find(lines, "arrow whizzed", "HRTF asked for and now on", "with reverb and echo.")
    assert find(lines, "arrow hit", "HRTF asked for and now off")


def test_paused_radio_resumed_out_of_range_is_released_and_swept(lines):
    paused = only(lines, "the radio was paused", "Radio: loaded")
    resumed = only(lines, "the radio was resumed while 35 units away", "released",
                   "Radio: unloaded")
    asked = only(lines, "whether the radio is active: no")
    swept = only(lines, "housekeeping before this play removed the radio")
    assert paused < resumed < asked < swept


def test_moves_ranges_start_values_and_queries_are_heard(lines):
    assert find(lines, "the arrow flew to x minus 4 and the pool moved it", "pan minus 8")
    assert find(lines, "the music was turned down", "Music: loaded, pan 0, volume minus 10")
    assert find(lines, "door creak was given a start pitch of 90", "pitch 90.")
    assert find(lines, "the river flooded", "12 units away", "volume minus 12")
    assert find(lines, "a footstep on the far river bank", "result minus 2")
    assert find(lines, "whether the paused river is active: no")
    assert find(lines, "the whole pool was resumed", "the music and the river are playing")


def test_everything_is_swept_at_the_end(lines):
    assert find(lines, "every sound was destroyed", "wait in the pool for housekeeping",
                "Music: unloaded", "River: unloaded")
    assert lines[-2].endswith("housekeeping swept the pool, 0 items remain."
                              " Listener at x 0, y 0, z 0.")
    assert lines[-1].endswith(" 0 items remain in the pool.")
    assert "1 unload and 1 reload by distance" in lines[-1]
