"""Pure-Python twin of the sound_pool extension module.

Pools of playing sounds, each placed relative to the listener through the
game's host modules. Behaves as the compiled module does, step for step.
"""
import sound
import sound_positioning
import traceback
from oal import *
import globals as g


class SoundPoolItem:
    def __init__(self, /, **kwargs):
        """Build a blank item; keywords name the attributes to set."""
        self.handle = sound.sound()
        self.filename = kwargs.get("filename", "")
        self.x = kwargs.get("x", 0)
        self.y = kwargs.get("y", 0)
        self.z = kwargs.get("z", 0)
        self.rotation = kwargs.get("rotation", 0)
        self.looping = kwargs.get("looping", False)
        self.pan_step = kwargs.get("pan_step", 3)
        self.volume_step = kwargs.get("volume_step", 3)
        self.behind_pitch_decrease = kwargs.get("behind_pitch_decrease", 5)
        self.start_pan = kwargs.get("start_pan", 0)
        self.start_volume = kwargs.get("start_volume", 0)
        self.start_pitch = kwargs.get("start_pitch", 0)
        self.start_offset = kwargs.get("start_offset", 0)
        self.upper_range = kwargs.get("upper_range", 0)
        self.lower_range = kwargs.get("lower_range", 0)
        self.left_range = kwargs.get("left_range", 0)
        self.right_range = kwargs.get("right_range", 0)
        self.backward_range = kwargs.get("backward_range", 0)
        self.forward_range = kwargs.get("forward_range", 0)
        self.is_3d = kwargs.get("is_3d", False)
        self.stationary = kwargs.get("stationary", False)
        self.persistent = kwargs.get("persistent", False)
        self.paused = kwargs.get("paused", False)

    def reset(self):
        """Release the host sound and turn the item back into a blank one."""
        self.handle.close()
        self.__init__()

    def update(self, listener_x, listener_y, listener_z, rotation, max_distance):
        """Refresh the item against the listener: special rolloff, unload or reload by distance, placement."""
        if self.handle is not None and max_distance == 2000 and self.handle.player is not None:
            self.handle.player.rolloff = 0.05
        if max_distance > 0 and self.looping:
            total_distance = self.get_total_distance(listener_x, listener_y, listener_z)
            if total_distance > max_distance and self.handle.player != None:
                self.handle.close()
                return
            if total_distance <= max_distance and self.handle.player == None:
                try:
                    self.handle.load(self.filename, False, issubclass(type(self.filename), bytes))
                    if not self.handle.source or not self.handle.player:
                        self.__init__()
                        return
                    self.handle.player.alhrtf = self.alhrtf
                except:
                    traceback.print_exc()
                self.update_listener_position(listener_x, listener_y, listener_z, rotation)
                if not self.paused:
                    self.handle.play_looped()
                return
        self.update_listener_position(listener_x, listener_y, listener_z, rotation)

    def update_listener_position(self, listener_x, listener_y, listener_z, rotation):
        """Place the sound at the point of its range box nearest the listener."""
        if self.handle.player == None:
            return
        if self.stationary:
            return
        delta_left = self.x - self.left_range
        delta_right = self.x + self.right_range
        delta_backward = self.y - self.backward_range
        delta_forward = self.y + self.forward_range
        delta_upper = self.z + self.upper_range
        delta_lower = self.z - self.lower_range
        True_x = listener_x
        True_y = listener_y
        True_z = listener_z
        if not self.is_3d:
            if listener_x >= delta_left and listener_x <= delta_right:
                sound_positioning.position_sound_custom_3d(
                    self.handle, listener_x, 0, 0, listener_x, 2, 0,
                    self.pan_step, self.volume_step, self.start_pan, self.start_volume)
                return
            if listener_x < delta_left:
                sound_positioning.position_sound_custom_3d(
                    self.handle, listener_x, 0, 0, delta_left, 2, 0,
                    self.pan_step, self.volume_step, self.start_pan, self.start_volume)
            if listener_x > delta_right:
                sound_positioning.position_sound_custom_3d(
                    self.handle, listener_x, 0, 0, delta_right, 2, 0,
                    self.pan_step, self.volume_step, self.start_pan, self.start_volume)
            return
        if listener_x < delta_left:
            True_x = delta_left
        elif listener_x > delta_right:
            True_x = delta_right
        if listener_y < delta_backward:
            True_y = delta_backward
        elif listener_y > delta_forward:
            True_y = delta_forward
        if listener_z < delta_lower:
            True_z = delta_lower
        elif listener_z > delta_upper:
            True_z = delta_upper
        sound_positioning.position_sound_custom_3d(
            self.handle, listener_x, listener_y, listener_z, True_x, True_y, True_z,
            rotation, self.pan_step, self.volume_step, self.behind_pitch_decrease,
            self.start_pan, self.start_volume, self.start_pitch, False)

    def get_total_distance(self, listener_x, listener_y, listener_z):
        """Distance from the listener to the item's range box, axis by axis."""
        if self.stationary:
            return 0
        delta_left = self.x - self.left_range
        delta_right = self.x + self.right_range
        delta_backward = self.y - self.backward_range
        delta_forward = self.y + self.forward_range
        delta_lower = self.z - self.lower_range
        delta_upper = self.z + self.upper_range
        True_x = listener_x
        True_y = listener_y
        True_z = listener_z
        distance = 0
        if not self.is_3d:
            if listener_x >= delta_left and listener_x <= delta_right:
                return distance
            if listener_x < delta_left:
                distance = delta_left - listener_x
            if listener_x > delta_right:
                distance = listener_x - delta_right
            return distance
        if listener_x < delta_left:
            True_x = delta_left
        elif listener_x > delta_right:
            True_x = delta_right
        if listener_y < delta_backward:
            True_y = delta_backward
        elif listener_y > delta_forward:
            True_y = delta_forward
        if listener_z < delta_lower:
            True_z = delta_lower
        elif listener_z > delta_upper:
            True_z = delta_upper
        if listener_x < True_x:
            distance = True_x - listener_x
        if listener_x > True_x:
            distance = listener_x - True_x
        if listener_y < True_y:
            distance += True_y - listener_y
        if listener_y > True_y:
            distance += listener_y - True_y
        if listener_z < True_z:
            distance += True_z - listener_z
        if listener_z > True_z:
            distance += listener_z - True_z
        return distance


class SoundPool:
    def __init__(self, max_distance=50, pan_step=20.0, volume_step=2.0, behind_pitch_decrease=5.0):
        """Build an empty pool with its maximum distance and steps."""
        self.max_distance = max_distance
        self.pan_step = pan_step
        self.volume_step = volume_step
        self.behind_pitch_decrease = behind_pitch_decrease
        self.items = []
        self.last_listener_x = 0
        self.last_listener_y = 0
        self.last_listener_z = 0
        self.last_rotation = 0
        self.clean_frequency = 8

    def play_stationary(self, filename, looping=False, persistent=False):
        """Play a sound that is not placed relative to the listener."""
        return self.play_stationary_extended(filename, looping, 0, 0, 0, 100, persistent=persistent)

    def play_stationary_extended(self, filename, looping, offset, start_pan, start_volume, start_pitch, memory=False, persistent=False):
        """Play a stationary sound with its offset and start values; -1 when it fails to load."""
        self.clean_frequency = self.clean_frequency - 1
        if self.clean_frequency <= 0 and not issubclass(type(filename), bytes):
            self.clean_unused()
        s = SoundPoolItem(
            filename=filename, looping=looping, start_offset=offset, start_pan=start_pan,
            start_volume=start_volume, start_pitch=start_pitch, persistent=persistent,
            stationary=True)
        failed = False
        try:
            s.handle.load(filename, False, issubclass(type(filename), bytes))
            if not s.handle.player or not s.handle.source:
                s.reset()
                return -1
        except:
            failed = True
        if failed:
            # Outside the handler: the load's error is discarded, not carried
            # along as the context of an error from this reset.
            s.reset()
            return -1
        if s.start_offset > 0:
            s.handle.position = s.start_offset
        if start_pan != 0.0:
            s.handle.pan = start_pan
        if start_volume < 0.0:
            s.handle.volume = start_volume
        s.handle.pitch = start_pitch
        x = g.me.x
        y = g.me.y
        z = g.me.z
        # Environment effects: the player's position is both the source and
        # the listener position.
        if s.handle.player is not None and (g.get_reverb_at(x, y, z) is not None or g.get_reverb_at(x, y, z) is not None):
            zone = g.get_reverb_at(x, y, z)
            if zone is None:
                zone = g.get_reverb_at(x, y, z)
            s.handle.slot = EFXslot()
            s.handle.effect = reverb()
            s.handle.effect.density = zone._density
            s.handle.effect.diffusion = zone._diffusion
            s.handle.effect.gain = zone._gain
            s.handle.effect.gainhf = zone._gainhf
            s.handle.effect.decay_time = zone._decay_time
            s.handle.effect.hfratio = zone._hfratio
            s.handle.effect.reflections_gain = zone._reflections_gain
            s.handle.effect.reflections_delay = zone._reflections_delay
            s.handle.effect.late_reverb_gain = zone._late_reverb_gain
            s.handle.effect.late_reverb_delay = zone._late_reverb_delay
            s.handle.effect.air_absorption_gainhf = zone._air_absorption_gainhf
            s.handle.effect.room_rolloff_factor = zone._room_rolloff_factor
            s.handle.slot.set_effect(s.handle.effect)
            s.handle.player.add_effect(s.handle.slot)
        if s.handle.player is not None and (g.get_echo_at(x, y, z) is not None or g.get_echo_at(x, y, z) is not None):
            zone = g.get_echo_at(x, y, z)
            if zone is None:
                zone = g.get_echo_at(x, y, z)
            s.handle.slot = EFXslot()
            s.handle.effect = echo()
            s.handle.delay = zone._delay
            s.handle.LRdelay = zone._LRdelay
            s.handle.damping = zone._damping
            s.handle.feedback = zone._feedback
            s.handle.spread = zone._spread
            s.handle.slot.set_effect(s.handle.effect)
            s.handle.player.add_effect(s.handle.slot)
        if s.handle.player is not None and (g.get_eaxreverb_at(x, y, z) is not None or g.get_eaxreverb_at(x, y, z) is not None):
            zone = g.get_eaxreverb_at(x, y, z)
            if zone is None:
                zone = g.get_eaxreverb_at(x, y, z)
            s.handle.slot = EFXslot()
            s.handle.effect = EAXreverb()
            s.handle.effect.density = zone._density
            s.handle.effect.diffusion = zone._diffusion
            s.handle.effect.gain = zone._gain
            s.handle.effect.gainhf = zone._gainhf
            s.handle.effect.gainlf = zone._gainlf
            s.handle.effect.decay_time = zone._decay_time
            s.handle.effect.decay_hfratio = zone._decay_hfratio
            s.handle.effect.decay_lfratio = zone._decay_lfratio
            s.handle.effect.reflections_gain = zone._reflections_gain
            s.handle.effect.reflections_delay = zone._reflections_delay
            s.handle.effect.reflections_pan = zone._reflections_pan
            s.handle.effect.late_reverb_gain = zone._late_reverb_gain
            s.handle.effect.late_reverb_delay = zone._late_reverb_delay
            s.handle.effect.late_reverb_pan = zone._late_reverb_pan
            s.handle.effect.echo_time = zone._echo_time
            s.handle.effect.echo_depth = zone._echo_depth
            s.handle.effect.modulation_time = zone._modulation_time
            s.handle.effect.modulation_depth = zone._modulation_depth
            s.handle.effect.air_absorption_gainhf = zone._air_absorption_gainhf
            s.handle.effect.hfreference = zone._hfreference
            s.handle.effect.lfreference = zone._lfreference
            s.handle.effect.room_rolloff_factor = zone._room_rolloff_factor
            s.handle.slot.set_effect(s.handle.effect)
            s.handle.player.add_effect(s.handle.slot)
        s.handle.player.stationary = True
        if looping == True:
            s.handle.play_looped()
        else:
            s.handle.play()
        self.items.append(s)
        return s

    def play_1d(self, filename, listener_x, sound_x, looping, persistent=False):
        """Play a sound on a line."""
        return self.play_extended_1d(filename, listener_x, sound_x, 0, 0, looping, 0, 0, 0, 100, persistent)

    def play_extended_1d(self, filename, listener_x, sound_x, left_range, right_range, looping, offset, start_pan, start_volume, start_pitch, persistent=False):
        """Play a sound on a line with its range and start values; -1 or -2 when it does not start."""
        self.clean_frequency = self.clean_frequency - 1
        if self.clean_frequency <= 0:
            self.clean_unused()
        s = SoundPoolItem(
            filename=filename, x=sound_x, looping=looping, start_pan=start_pan,
            start_volume=start_volume, start_pitch=start_pitch, persistent=persistent,
            pan_step=self.pan_step, volume_step=self.volume_step, behind_pitch_decrease=0.0,
            left_range=left_range, right_range=right_range, backward_range=0, forward_range=0,
            is_3d=False, start_offset=offset)
        if self.max_distance > 0 and s.get_total_distance(listener_x, 0, 0) > self.max_distance:
            if not looping:
                s.reset()
                return -2
            self.last_listener_x = listener_x
            s.handle.pitch = start_pitch
            s.update(listener_x, 0, 0, 0, self.max_distance)
            self.items.append(s)
            return s
        failed = False
        try:
            s.handle.load(filename, False, issubclass(type(filename), bytes))
            if not s.handle.player or not s.handle.source:
                s.reset()
                return -1
        except:
            failed = True
        if failed:
            # Outside the handler: the load's error is discarded, not carried
            # along as the context of an error from this reset.
            s.reset()
            return -1
        if s.start_offset > 0:
            s.handle.position = s.start_offset
        s.handle.pitch = start_pitch
        self.last_listener_x = listener_x
        s.update(listener_x, 0, 0, 0, self.max_distance)
        if looping:
            s.handle.play_looped()
        else:
            s.handle.play()
        self.items.append(s)
        return s

    def play_2d(self, filename, listener_x, listener_y, sound_x, sound_y, looping, persistent=False):
        """Play a sound on the ground plane."""
        return self.play_extended_2d(filename, listener_x, listener_y, sound_x, sound_y, 0, 0, 0, 0, looping, 0, 0, 0, 100, persistent)

    def play_extended_2d(self, filename, listener_x, listener_y, sound_x, sound_y, left_range, right_range, backward_range, forward_range, looping, offset, start_pan, start_volume, start_pitch, persistent=False):
        """Play a sound on the ground plane with its range box and start values; -1 or -2 when it does not start."""
        self.clean_frequency = self.clean_frequency - 1
        if self.clean_frequency <= 0:
            self.clean_unused()
        s = SoundPoolItem(
            filename=filename, x=sound_x, y=sound_y, looping=looping, start_pan=start_pan,
            start_volume=start_volume, start_pitch=start_pitch, persistent=persistent,
            pan_step=self.pan_step, volume_step=self.volume_step,
            behind_pitch_decrease=self.behind_pitch_decrease,
            left_range=left_range, right_range=right_range, backward_range=backward_range,
            forward_range=forward_range, is_3d=True, start_offset=offset)
        if self.max_distance > 0 and s.get_total_distance(listener_x, listener_y, 0) > self.max_distance:
            if looping == False:
                s.reset()
                return -2
            self.last_listener_x = listener_x
            self.last_listener_y = listener_y
            s.update(listener_x, listener_y, 0, 0, self.max_distance)
            self.items.append(s)
            return s
        failed = False
        try:
            s.handle.load(filename, False, issubclass(type(filename), bytes))
            if not s.handle.player or not s.handle.source:
                s.reset()
                return -1
        except:
            failed = True
        if failed:
            # Outside the handler: the load's error is discarded, not carried
            # along as the context of an error from this reset.
            s.reset()
            return -1
        if s.start_offset > 0:
            s.handle.position = s.start_offset
        self.last_listener_x = listener_x
        self.last_listener_y = listener_y
        s.update(listener_x, listener_y, 0, 0, self.max_distance)
        if looping:
            s.handle.play_looped()
        else:
            s.handle.play()
        self.items.append(s)
        return s

    def play_3d(self, filename, listener_x, listener_y, listener_z, sound_x, sound_y, sound_z, rotation=0, looping=False, persistent=False, alhrtf=False):
        """Play a sound in space."""
        return self.play_extended_3d(filename, listener_x, listener_y, listener_z, sound_x, sound_y, sound_z, rotation, 0, 0, 0, 0, 0, 0, looping, 0, 0, 0, 100, persistent, alhrtf)

    def play_extended_3d(self, filename, listener_x, listener_y, listener_z, sound_x, sound_y, sound_z, rotation, left_range, right_range, backward_range, forward_range, upper_range, lower_range, looping, offset, start_pan, start_volume, start_pitch, persistent, alhrtf=False):
        """Play a sound in space with its range box, start values and environment; -2 when it starts out of range."""
        if "whiz" not in filename:
            alhrtf = False
        listener_z += g.aim
        self.clean_frequency = self.clean_frequency - 1
        if self.clean_frequency <= 0:
            self.clean_unused()
        s = SoundPoolItem(
            filename=filename, x=sound_x, y=sound_y, z=sound_z, rotation=rotation,
            looping=looping, pan_step=self.pan_step, volume_step=self.volume_step,
            behind_pitch_decrease=self.behind_pitch_decrease, start_pan=start_pan,
            start_volume=start_volume, start_pitch=start_pitch, left_range=left_range,
            right_range=right_range, backward_range=backward_range, forward_range=forward_range,
            lower_range=lower_range, upper_range=upper_range, is_3d=True,
            persistent=persistent, start_offset=offset)
        if self.max_distance > 0 and s.get_total_distance(listener_x, listener_y, listener_z) > self.max_distance:
            if looping == False:
                s.reset()
                return -2
            self.last_listener_x = listener_x
            self.last_listener_y = listener_y
            self.last_listener_z = listener_z
            self.last_rotation = rotation
            s.alhrtf = alhrtf
            s.update(listener_x, listener_y, listener_z, rotation, self.max_distance)
            self.items.append(s)
            return s
        if listener_x == sound_x and listener_y == sound_y and listener_z == sound_z:
            apart = False
        else:
            apart = True
        s.handle.load(filename, apart, issubclass(type(filename), bytes))
        if s.start_offset > 0:
            s.handle.position = s.start_offset
        self.last_listener_x = listener_x
        self.last_listener_y = listener_y
        self.last_listener_z = listener_z
        s.alhrtf = alhrtf
        if s.handle.player is not None:
            s.handle.player.alhrtf = alhrtf
        s.update(listener_x, listener_y, listener_z, rotation, self.max_distance)
        # Environment effects: looked up at the source first, then at the
        # listener.
        if s.handle.player is not None and (g.get_reverb_at(sound_x, sound_y, sound_z) is not None or g.get_reverb_at(listener_x, listener_y, listener_z) is not None):
            zone = g.get_reverb_at(sound_x, sound_y, sound_z)
            if zone is None:
                zone = g.get_reverb_at(listener_x, listener_y, listener_z)
            s.handle.slot = EFXslot()
            s.handle.effect = reverb()
            s.handle.effect.density = zone._density
            s.handle.effect.diffusion = zone._diffusion
            s.handle.effect.gain = zone._gain
            s.handle.effect.gainhf = zone._gainhf
            s.handle.effect.decay_time = zone._decay_time
            s.handle.effect.hfratio = zone._hfratio
            s.handle.effect.reflections_gain = zone._reflections_gain
            s.handle.effect.reflections_delay = zone._reflections_delay
            s.handle.effect.late_reverb_gain = zone._late_reverb_gain
            s.handle.effect.late_reverb_delay = zone._late_reverb_delay
            s.handle.effect.air_absorption_gainhf = zone._air_absorption_gainhf
            s.handle.effect.room_rolloff_factor = zone._room_rolloff_factor
            s.handle.slot.set_effect(s.handle.effect)
            s.handle.player.add_effect(s.handle.slot)
        if s.handle.player is not None and (g.get_echo_at(sound_x, sound_y, sound_z) is not None or g.get_echo_at(listener_x, listener_y, listener_z) is not None):
            zone = g.get_echo_at(sound_x, sound_y, sound_z)
            if zone is None:
                zone = g.get_echo_at(listener_x, listener_y, listener_z)
            s.handle.slot = EFXslot()
            s.handle.effect = echo()
            s.handle.delay = zone._delay
            s.handle.LRdelay = zone._LRdelay
            s.handle.damping = zone._damping
            s.handle.feedback = zone._feedback
            s.handle.spread = zone._spread
            s.handle.slot.set_effect(s.handle.effect)
            s.handle.player.add_effect(s.handle.slot)
        if s.handle.player is not None and (g.get_eaxreverb_at(sound_x, sound_y, sound_z) is not None or g.get_eaxreverb_at(listener_x, listener_y, listener_z) is not None):
            zone = g.get_eaxreverb_at(sound_x, sound_y, sound_z)
            if zone is None:
                zone = g.get_eaxreverb_at(listener_x, listener_y, listener_z)
            s.handle.slot = EFXslot()
            s.handle.effect = EAXreverb()
            s.handle.effect.density = zone._density
            s.handle.effect.diffusion = zone._diffusion
            s.handle.effect.gain = zone._gain
            s.handle.effect.gainhf = zone._gainhf
            s.handle.effect.gainlf = zone._gainlf
            s.handle.effect.decay_time = zone._decay_time
            s.handle.effect.decay_hfratio = zone._decay_hfratio
            s.handle.effect.decay_lfratio = zone._decay_lfratio
            s.handle.effect.reflections_gain = zone._reflections_gain
            s.handle.effect.reflections_delay = zone._reflections_delay
            s.handle.effect.reflections_pan = zone._reflections_pan
            s.handle.effect.late_reverb_gain = zone._late_reverb_gain
            s.handle.effect.late_reverb_delay = zone._late_reverb_delay
            s.handle.effect.late_reverb_pan = zone._late_reverb_pan
            s.handle.effect.echo_time = zone._echo_time
            s.handle.effect.echo_depth = zone._echo_depth
            s.handle.effect.modulation_time = zone._modulation_time
            s.handle.effect.modulation_depth = zone._modulation_depth
            s.handle.effect.air_absorption_gainhf = zone._air_absorption_gainhf
            s.handle.effect.hfreference = zone._hfreference
            s.handle.effect.lfreference = zone._lfreference
            s.handle.effect.room_rolloff_factor = zone._room_rolloff_factor
            s.handle.slot.set_effect(s.handle.effect)
            s.handle.player.add_effect(s.handle.slot)
        if looping:
            s.handle.play_looped()
        else:
            s.handle.play()
        self.items.append(s)
        return s

    def sound_is_active(self, s):
        """Whether the host reports the sound audible."""
        if issubclass(type(s), int):
            return False
        if s.handle == None:
            return False
        if s.handle.player == None:
            return False
        if s.handle.player.playing():
            return True
        return False

    def sound_is_playing(self, s):
        """False, or what the host player's playing() answers."""
        if not self.sound_is_active(s):
            return False
        return s.handle.player.playing()

    def pause_sound(self, s):
        """Stop an audible sound and mark it paused."""
        if not self.sound_is_active(s):
            return False
        if s.paused:
            return False
        s.paused = True
        if s.handle.player.playing():
            s.handle.stop()
        return True

    def resume_sound(self, s):
        """Restart a paused sound, or release it when the listener is out of range."""
        if not s.paused:
            return False
        s.paused = False
        if self.max_distance > 0:
            total_distance = s.get_total_distance(self.last_listener_x, self.last_listener_y, self.last_listener_z)
            if total_distance > self.max_distance:
                if s.handle != None:
                    s.handle.close()
                return True
        s.update(self.last_listener_x, self.last_listener_y, self.last_listener_z, self.last_rotation, self.max_distance)
        if s.handle != None and not s.handle.player.playing():
            if s.looping:
                s.handle.play_looped()
            else:
                s.handle.play()
        return True

    def pause_all(self):
        """Pause every playing sound of the pool."""
        items = self.items
        i = 0
        while i < len(items):
            item = items[i]
            if self.sound_is_playing(item):
                self.pause_sound(item)
            i += 1

    def resume_all(self):
        """Resume every paused sound of the pool."""
        items = self.items
        i = 0
        while i < len(items):
            item = items[i]
            if item.handle.player != None:
                self.resume_sound(item)
            i += 1

    def destroy_all(self):
        """Reset every item; housekeeping removes them later."""
        items = self.items
        i = 0
        while i < len(items):
            item = items[i]
            item.reset()
            i += 1

    def update_listener_1d(self, listener_x):
        """Move the listener on the line."""
        self.update_listener_3d(listener_x, 0, 0, 0)

    def update_listener_2d(self, listener_x, listener_y):
        """Move the listener on the ground plane."""
        self.update_listener_3d(listener_x, listener_y, 0, 0)

    def update_listener_3d(self, listener_x, listener_y, listener_z, rotation):
        """Move or turn the listener and refresh every sound of the pool."""
        listener_z += g.aim
        if len(self.items) == 0:
            return
        self.last_listener_x = listener_x
        self.last_listener_y = listener_y
        self.last_listener_z = listener_z
        self.last_rotation = rotation
        items = self.items
        i = 0
        while i < len(items):
            item = items[i]
            max_distance = self.max_distance
            item.update(listener_x, listener_y, listener_z, rotation, max_distance)
            i += 1

    def update_sound_1d(self, s, x):
        """Move a sound on the line."""
        return self.update_sound_3d(s, x, 0, 0)

    def update_sound_2d(self, s, x, y):
        """Move a sound on the ground plane."""
        return self.update_sound_3d(s, x, y, 0)

    def update_sound_3d(self, s, x, y, z):
        """Move a sound in space and refresh it; False on any error."""
        try:
            s.x = x
            s.y = y
            s.z = z
            s.update(self.last_listener_x, self.last_listener_y, self.last_listener_z, self.last_rotation, self.max_distance)
            return True
        except:
            return False

    def update_sound_start_values(self, s, start_pan, start_volume, start_pitch):
        """Give a sound new start pan, volume and pitch."""
        s.start_pan = start_pan
        s.start_volume = start_volume
        s.start_pitch = start_pitch
        s.update(self.last_listener_x, self.last_listener_y, self.last_listener_z, self.last_rotation, self.max_distance)
        if s.stationary and s.handle != None:
            s.handle.pan = start_pan
            s.handle.volume = start_volume
            s.handle.pitch = start_pitch
        elif s.is_3d == False and s.handle != None and s.handle.pitch != start_pitch:
            s.handle.pitch = start_pitch
        return True

    def update_sound_range_1d(self, s, left_range, right_range):
        """Give a sound a new range on the line."""
        return self.update_sound_range_3d(s, left_range, right_range, 0, 0, 0, 0, 0)

    def update_sound_range_2d(self, s, left_range, right_range, backward_range, forward_range, rotation):
        """Give a sound a new range box on the ground plane."""
        return self.update_sound_range_3d(s, left_range, right_range, backward_range, forward_range, 0, 0, rotation)

    def update_sound_range_3d(self, s, left_range, right_range, backward_range, forward_range, lower_range, upper_range, rotation):
        """Give a sound a new range box and refresh it with the given rotation."""
        s.left_range = left_range
        s.right_range = right_range
        s.backward_range = backward_range
        s.forward_range = forward_range
        s.lower_range = lower_range
        s.upper_range = upper_range
        s.update(self.last_listener_x, self.last_listener_y, self.last_listener_z, rotation, self.max_distance)
        return True

    def destroy_sound(self, s):
        """Reset one item; False if that failed."""
        try:
            s.reset()
            return True
        except:
            return False

    def clean_unused(self):
        """Remove finished sounds from the pool."""
        if len(self.items) == 0:
            return
        for item in list(self.items):
            if item.looping:
                continue
            if item.handle == None or item.handle.player == None or not item.handle.player.playing():
                if item.paused:
                    continue
                try:
                    if item.handle is not None and item.handle.player is not None and not item.handle.player.playing():
                        item.handle.close()
                    self.items.remove(item)
                except:
                    pass
                self.clean_frequency = 8
