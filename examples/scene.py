"""A small world played through sound_pool and the simulated host.

The scene builds one pool, plays music, a river, a door, a radio, an arrow
and footsteps, walks the listener away from the river and back, and tells
what the pool did, one plain line per event, so that it reads well in a
screen reader. Numbers are rounded to 2 decimals and negative ones are
spoken as "minus".

Run it with the compiled module (the default) or with the pure-Python twin:

    .venv/bin/python examples/scene.py
    .venv/bin/python examples/scene.py --module twin

Both must print the same lines.
"""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "simhost"))

import _simhost  # noqa: E402

_simhost.recording = False

import globals as g  # noqa: E402


def load_module(kind):
    if kind == "twin":
        sys.path.insert(0, os.path.join(ROOT, "tests", "twin"))
        import sound_pool_twin as module
    else:
        import sound_pool as module
    return module


# -- words for numbers and lists ---------------------------------------------

def num(value):
    """A number rounded to 2 decimals, without trailing zeros, with "minus"
    in place of the sign."""
    rounded = round(float(value), 2) + 0.0  # + 0.0 turns minus zero into zero
    text = ("%.2f" % abs(rounded)).rstrip("0").rstrip(".")
    return "minus " + text if rounded < 0 else text


def join(words):
    words = list(words)
    if not words:
        return "nothing"
    if len(words) == 1:
        return words[0]
    return ", ".join(words[:-1]) + " and " + words[-1]


def counted(names, countable=("footstep",)):
    """("footstep", "footstep", "radio") -> "2 footsteps and the radio".

    Sounds that the scene plays many times are counted, the others named."""
    order = []
    counts = {}
    for name in names:
        if name not in counts:
            order.append(name)
            counts[name] = 0
        counts[name] += 1
    return join("the " + name if name not in countable
                else "1 " + name if counts[name] == 1
                else "%d %ss" % (counts[name], name)
                for name in order)


EFFECT_NAMES = {"reverb": "reverb", "echo": "echo", "EAXreverb": "EAX reverb"}


# -- the narrator ------------------------------------------------------------

class Scene:
    def __init__(self, pool):
        self.pool = pool
        self.listener = (0, 0, 0)
        self.names = {}        # id(item) -> name
        self.kept = []         # every item played, so that ids stay unique
        self.plays = 0
        self.unloads = 0
        self.reloads = 0

    # What the host says about one sound.
    def describe(self, name, item):
        if isinstance(item, int):
            return "%s: not played, result %s." % (name.capitalize(), num(item))
        handle = item.handle
        state = "unloaded" if handle.player is None else "loaded"
        return "%s: %s, pan %s, volume %s, pitch %s." % (
            name.capitalize(), state, num(handle.pan), num(handle.volume), num(handle.pitch))

    def say(self, what, *sounds):
        x, y, z = self.listener
        parts = ["At %s seconds, %s." % (num(_simhost.clock), what),
                 "Listener at x %s, y %s, z %s." % (num(x), num(y), num(z))]
        parts.extend(self.describe(name, item) for name, item in sounds)
        print(" ".join(parts))

    def distance(self, item):
        return num(item.get_total_distance(*self.listener))

    @staticmethod
    def effects(item):
        player = item.handle.player
        names = [] if player is None else [
            EFFECT_NAMES.get(type(slot.effect).__name__, type(slot.effect).__name__)
            for slot in player.effects]
        return join(names) if names else "no effects"

    @staticmethod
    def hrtf(item):
        player = item.handle.player
        return "on" if player is not None and player.alhrtf else "off"

    # A play operation, with the housekeeping that its countdown may run.
    def play(self, name, method, *args):
        before = list(self.pool.items)
        item = getattr(self.pool, method)(*args)
        self.plays += 1
        now = self.pool.items
        removed = [self.names[id(old)] for old in before if not any(old is it for it in now)]
        if removed:
            self.say("housekeeping before this play removed %s, %d items remain"
                     % (counted(removed), len(now) - (0 if isinstance(item, int) else 1)))
        if not isinstance(item, int):
            self.names[id(item)] = name
            self.kept.append(item)
        return item

    # Listener movement, with the loads and unloads it caused.
    def move_listener(self, x, y, z, rotation=0):
        loaded_before = {id(item): item.handle.player is not None for item in self.pool.items}
        self.listener = (x, y, z)
        g.me.x, g.me.y, g.me.z = x, y, z
        self.pool.update_listener_3d(x, y, z, rotation)
        for item in self.pool.items:
            was = loaded_before.get(id(item))
            now = item.handle.player is not None
            name = self.names[id(item)]
            if was and not now:
                self.unloads += 1
                self.say("the %s is %s units away, beyond the maximum distance, and was unloaded"
                         % (name, self.distance(item)), (name, item))
            elif was is False and now:
                self.reloads += 1
                self.say("the %s is back within range, %s units away, and was loaded again"
                         % (name, self.distance(item)), (name, item))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module", choices=("compiled", "twin"), default="compiled",
                        help="which implementation of the pool to run (default: compiled)")
    args = parser.parse_args(argv)
    sound_pool = load_module(args.module)

    # Sound lengths in seconds; looping sounds never end.
    _simhost.lengths.update({
        "music.ogg": 120.0, "river.ogg": 8.0, "door_creak.ogg": 1.5, "radio.ogg": 30.0,
        "arrow_whiz.ogg": 0.5, "arrow_hit.ogg": 0.25,
        "footstep_left.ogg": 0.25, "footstep_right.ogg": 0.25,
    })

    pool = sound_pool.SoundPool(30, 2.0, 1.0, 5.0)
    scene = Scene(pool)
    scene.say("a pool was made with a maximum distance of %s units, pan step %s, volume step %s"
              " and a pitch drop of %s behind the listener"
              % (num(pool.max_distance), num(pool.pan_step), num(pool.volume_step),
                 num(pool.behind_pitch_decrease)))

    _simhost.add_zone("reverb", (-5, 5, -5, 5, -3, 3))
    scene.say("a reverb zone covers the hall, from x minus 5 to 5 and y minus 5 to 5")
    _simhost.add_zone("echo", (8, 14, -3, 3, -3, 3))
    scene.say("an echo zone covers the canyon to the east, from x 8 to 14 and y minus 3 to 3")

    # -- sounds start ---------------------------------------------------------
    music = scene.play("music", "play_stationary", "music.ogg", True)
    scene.say("the music started, stationary and looping, with %s" % scene.effects(music),
              ("music", music))

    river = scene.play("river", "play_extended_3d", "river.ogg", 0, 0, 0, 0, 20, 0, 0,
                       10, 10, 2, 2, 1, 1, True, 0, 0, 0, 100, False)
    scene.say("the river started to the north, three-dimensional and looping, its banks from"
              " y 18 to 22, %s units away, with %s" % (scene.distance(river), scene.effects(river)),
              ("river", river))

    door = scene.play("door creak", "play_1d", "door_creak.ogg", 0, 4, False)
    scene.say("a door creaked on the line at x 4, one-dimensional, once, with %s"
              % scene.effects(door), ("door creak", door))

    radio = scene.play("radio", "play_3d", "radio.ogg", 0, 0, 0, 0, 3, 0)
    scene.say("the radio started at x 0, y 3, z 0, once, %s units away, with %s"
              % (scene.distance(radio), scene.effects(radio)), ("radio", radio))

    # -- the arrow ------------------------------------------------------------
    _simhost.tick(0.25)
    whiz = scene.play("arrow whiz", "play_3d", "arrow_whiz.ogg", 0, 0, 0, 12, 0, 0, 0,
                      False, False, True)
    scene.say("an arrow whizzed out of the canyon at x 12, HRTF asked for and now %s, with %s"
              % (scene.hrtf(whiz), scene.effects(whiz)),
              ("arrow whiz", whiz))
    for x in (6, 2, -4):
        _simhost.tick(0.1)
        moved = pool.update_sound_3d(whiz, x, 0, 0)
        scene.say("the arrow flew to x %s %s" % (
            num(x), "and the pool moved it" if moved else "but the pool could not move it"),
                  ("arrow whiz", whiz))
    hit = scene.play("arrow hit", "play_3d", "arrow_hit.ogg", 0, 0, 0, -4, 0, 0, 0,
                     False, False, True)
    scene.say("the arrow hit a post at x minus 4, HRTF asked for and now %s, as the file name"
              " has no whiz in it, with %s" % (scene.hrtf(hit), scene.effects(hit)),
              ("arrow hit", hit))

    # -- start values ---------------------------------------------------------
    _simhost.tick(0.25)
    pool.update_sound_start_values(music, 0, -10, 100)
    scene.say("the music was turned down to a start volume of minus 10", ("music", music))
    pool.update_sound_start_values(door, 0, 0, 90)
    scene.say("the door creak was given a start pitch of 90", ("door creak", door))

    # -- pause the radio, walk away ------------------------------------------
    _simhost.tick(0.25)
    paused = pool.pause_sound(radio)
    scene.say("the radio was %s" % ("paused" if paused else "not paused"), ("radio", radio))

    step = 0
    for y in range(-4, -33, -4):
        _simhost.tick(0.25)
        scene.move_listener(0, y, 0)
        side = -0.5 if step % 2 == 0 else 0.5
        name = "footstep_left.ogg" if step % 2 == 0 else "footstep_right.ogg"
        foot = scene.play("footstep", "play_2d", name, 0, y, side, y, False)
        scene.say("the listener stepped south and a footstep sounded, the river %s units away"
                  % scene.distance(river), ("footstep", foot), ("river", river))
        step += 1

    # -- far from home --------------------------------------------------------
    _simhost.tick(0.25)
    far = scene.distance(radio)
    resumed = pool.resume_sound(radio)
    scene.say("the radio was %s while %s units away, beyond the maximum distance, so it was %s"
              % ("resumed" if resumed else "not resumed", far,
                 "released" if radio.handle.player is None else "kept loaded"),
              ("radio", radio))
    scene.say("asked whether the radio is active: %s"
              % ("yes" if pool.sound_is_active(radio) else "no"), ("radio", radio))
    scene.say("asked whether the river is playing: %s"
              % ("yes" if pool.sound_is_playing(river) else "no"), ("river", river))
    distant = scene.play("footstep", "play_2d", "footstep_left.ogg", 0, -32, 0, 20, False)
    scene.say("a footstep on the far river bank, 52 units away, was not played, and asked"
              " whether it is active: %s" % ("yes" if pool.sound_is_active(distant) else "no"),
              ("distant footstep", distant))

    # -- walk back ------------------------------------------------------------
    for y in range(-28, 1, 4):
        _simhost.tick(0.25)
        scene.move_listener(0, y, 0)
        side = -0.5 if step % 2 == 0 else 0.5
        name = "footstep_left.ogg" if step % 2 == 0 else "footstep_right.ogg"
        foot = scene.play("footstep", "play_2d", name, 0, y, side, y, False)
        scene.say("the listener stepped north and a footstep sounded, the river %s units away"
                  % scene.distance(river), ("footstep", foot), ("river", river))
        step += 1

    # -- back home: ranges, queries, the whole pool ------------------------------
    _simhost.tick(0.5)
    pool.update_sound_range_3d(river, 10, 10, 8, 2, 1, 1, 0)
    scene.say("the river flooded, its bank now at y 12, %s units away" % scene.distance(river),
              ("river", river))
    scene.say("asked whether the river is active: %s, and whether the music is playing: %s"
              % ("yes" if pool.sound_is_active(river) else "no",
                 "yes" if pool.sound_is_playing(music) else "no"),
              ("river", river), ("music", music))

    _simhost.tick(0.5)
    pool.pause_all()
    paused = [scene.names[id(item)] for item in pool.items if item.paused]
    scene.say("the whole pool was paused, which paused %s" % counted(paused),
              ("music", music), ("river", river))
    scene.say("asked whether the paused river is active: %s"
              % ("yes" if pool.sound_is_active(river) else "no"), ("river", river))
    _simhost.tick(0.5)
    pool.resume_all()
    playing = [scene.names[id(item)] for item in pool.items if pool.sound_is_active(item)]
    scene.say("the whole pool was resumed, and %s %s playing again"
              % (counted(playing), "is" if len(playing) == 1 else "are"),
              ("music", music), ("river", river))

    _simhost.tick(0.5)
    pool.destroy_all()
    scene.say("every sound was destroyed, %d items wait in the pool for housekeeping"
              % len(pool.items), ("music", music), ("river", river))
    pool.clean_unused()
    scene.say("housekeeping swept the pool, %d items remain" % len(pool.items))

    print("Summary: %d plays, %d %s and %d %s by distance, %d items remain in the pool." % (
        scene.plays, scene.unloads, "unload" if scene.unloads == 1 else "unloads",
        scene.reloads, "reload" if scene.reloads == 1 else "reloads", len(pool.items)))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        # The reader stopped early (`| head`, a pager closed): end quietly,
        # with stdout pointed at nothing so that the final flush cannot fail.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(1)
