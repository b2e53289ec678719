"""Stand-in for the game's placement function.

The arithmetic is deliberately simple but plausible: pan follows the source's
offset to the listener's right, volume falls with distance, and a source
behind the listener sounds lower. It works in floats, accepts any mix of
integers and floats (also integers too large for a float), never divides and
never fails on zero steps.
"""
import math

import _simhost
from _simhost import _state, enter, faults, hooks

_simhost.own_module(globals())


def _float(value):
    # float() of a huge integer overflows; such a number is as good as infinite.
    try:
        return float(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


def _scaled(amount, step):
    # A zero step means "no effect", even for an infinite amount (inf * 0 is nan).
    return amount * step if step else 0.0


# Quarter turns are exact, so a source straight ahead gets pan 0.0, not 1e-15.
_QUARTERS = {0: (1.0, 0.0), 90: (0.0, 1.0), 180: (-1.0, 0.0), 270: (0.0, -1.0)}


def _turn(rotation):
    degrees = _float(rotation)
    if not math.isfinite(degrees):
        degrees = 0.0
    degrees %= 360.0
    exact = _QUARTERS.get(degrees)
    if exact is not None:
        return exact
    radians = math.radians(degrees)
    return math.cos(radians), math.sin(radians)


def _apply(handle, pan, volume, pitch=None):
    # The host's own writes: not logged as writes from outside.
    handle.pan = pan
    handle.volume = volume
    if pitch is not None:
        handle.pitch = pitch


def position_sound_custom_3d(*args):
    """Set pan, volume and pitch of the sound object in ``args[0]``.

    Eleven arguments (the line): handle, listener_x, 0, 0, source_x, 2, 0,
    pan_step, volume_step, start_pan, start_volume; pitch is left as it is.

    Fifteen arguments (space): handle, listener x, y, z, source x, y, z,
    rotation (degrees clockwise from +y), pan_step, volume_step,
    behind_pitch_decrease, start_pan, start_volume, start_pitch, flag.
    """
    if _state.recording or faults or hooks:
        enter("position_sound_custom_3d", "sound_positioning", args)
    if len(args) == 11:
        handle, lx, _, _, sx, _, _, pan_step, volume_step, start_pan, start_volume = args
        offset = _float(sx) - _float(lx)
        _apply(handle,
               _float(start_pan) + _scaled(offset, _float(pan_step)),
               _float(start_volume) - _scaled(abs(offset), _float(volume_step)))
    elif len(args) == 15:
        (handle, lx, ly, lz, sx, sy, sz, rotation, pan_step, volume_step,
         behind, start_pan, start_volume, start_pitch, _) = args
        dx = _float(sx) - _float(lx)
        dy = _float(sy) - _float(ly)
        dz = _float(sz) - _float(lz)
        cos, sin = _turn(rotation)
        right = dx * cos - dy * sin
        ahead = dx * sin + dy * cos
        distance = math.sqrt(dx * dx + dy * dy + dz * dz)
        pitch = _float(start_pitch)
        if ahead < 0:
            pitch -= _float(behind)
        _apply(handle,
               _float(start_pan) + _scaled(right, _float(pan_step)),
               _float(start_volume) - _scaled(distance, _float(volume_step)),
               pitch)
    else:
        raise TypeError("position_sound_custom_3d() takes 11 or 15 arguments (%d given)" % len(args))
