"""The frame-time benchmark (benchmarks/bench_frame.py) keeps working: every
scenario still sets up and runs on both implementations, and one run does
exactly the host work that the benchmark reports it as measuring. Nothing
here is timed."""
import collections
import importlib.util
import os
import sys

import pytest

from conftest import IMPLS

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_found = importlib.util.spec_from_file_location(
    "bench_frame", os.path.join(ROOT, "benchmarks", "bench_frame.py"))
bench = importlib.util.module_from_spec(_found)
_found.loader.exec_module(bench)

# One row per scenario, on small pools (the play scenario keeps its cycle of 8).
SMOKE_ROWS = list({row.label: row for row in bench.ROWS}.values())
SMOKE_N = 24


@pytest.mark.parametrize("row", SMOKE_ROWS, ids=lambda row: row.label.replace(" ", "-"))
def test_scenario_run_does_the_work_it_claims(mod, row):
    n = min(row.n, SMOKE_N)
    with bench.quiet_host(), row.world():
        scenario = row.make(mod, n)
        bench._timed_sample(scenario, 2)
        trace = bench.capture(scenario)
        problems = scenario.check()
    assert scenario.ops >= n
    assert trace.counts == scenario.expect
    assert problems == []


def test_replay_makes_the_recorded_host_calls(mod, host):
    """The host-share column replays a recorded run; the replay must reach
    the host itself: every call, object made and attribute write again."""
    row = next(row for row in bench.ROWS if row.key == "d")
    with bench.quiet_host(), row.world():
        trace = bench.capture(row.make(mod, row.n))
        host.recording = True
        bench._replay_sample(trace.calls, 1)
        host.recording = False
        log = list(host.log)
    calls = collections.Counter(entry[2] for entry in log if entry[0] == "call")
    made = collections.Counter(entry[1].rstrip("0123456789") for entry in log if entry[0] == "new")
    writes = sum(1 for entry in log if entry[0] == "set")
    labels = {"sound": "sound", "EFXslot": "slot", "reverb": "reverb", "echo": "echo",
              "EAXreverb": "eaxreverb"}
    for kind, count in trace.counts.items():
        if kind == "setattr":
            assert writes == count
        elif kind in labels:
            assert made[labels[kind]] == count, kind
        elif not kind.startswith(bench.PLACEMENT):
            assert calls[kind] == count, kind
    # The no-op placement logs nothing; it was recorded with its arguments.
    placements = [args for function, args in trace.calls if function is bench.position_sound_custom_3d]
    assert len(placements) == trace.counts[bench.PLACEMENT + "/15"] == row.n
    assert all(len(args) == 15 for args in placements)


def test_memory_measure_counts_the_items_and_their_host_objects(mod):
    with bench.quiet_host():
        per_item = bench.traced_bytes_per_item(mod, 200)
        item = bench._build_pool(mod, 1).items[0]
        host_objects = sys.getsizeof(item.handle) + sys.getsizeof(item.handle.player)
    assert host_objects < per_item < 100_000


def test_scaling_of_scenario_a_compares_two_pools(mod):
    config = bench.Config(quick=True)
    config.reps, config.sample_ns = 1, 1
    with bench.quiet_host():
        growth = bench.measure_scaling(mod, config, small=4, large=16)
    assert 0 < growth < float("inf")


def test_resident_set_is_measured_in_a_fresh_process():
    assert bench.rss_in_fresh_process("twin", 2000) > 0


@pytest.mark.skipif(set(IMPLS) != {"compiled", "twin"}, reason="the report compares both implementations")
def test_report_names_every_row_and_the_targets(capsys):
    assert bench.main(["--quick", "--scenario", "f"]) == 0
    out = capsys.readouterr().out.splitlines()
    rows = [line for line in out if line.startswith("f ")]
    assert [line.split(" | ")[0].strip() for line in rows] == [
        "f update_sound_3d", "f update_sound_range_3d"]
    assert all(line.rstrip().endswith("ok") for line in rows)
    assert "Targets" in out
    assert not any(line.startswith("Notes") for line in out)
