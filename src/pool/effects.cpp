/*
 * Turns the environment zones found at a new sound's position, or else at the listener's, into
 * effects on the sound's host player. A table describes each kind of effect: which look-up to ask,
 * which class to create and which values to copy. One routine runs for each row in turn, storing a
 * new slot and effect on the item's handle, copying the values, then joining effect to slot and
 * slot to player. The rows share the handle's slot and effect attributes, so a later kind replaces
 * what an earlier one stored there.
 */
#include "pool/effects.hpp"

#include <utility>

#include "host/attr.hpp"
#include "host/module_names.hpp"
#include "item/handle_access.hpp"
#include "py/num.hpp"

namespace sp {
namespace {

// One step of the value copy in attach_kind. The rows of a table are applied from top to bottom,
// so their order is the order in which the host sees the properties being set.
struct Copy {
    Name from;  // attribute of the zone record
    Name to;    // property it is copied to
};

// Twelve rows. The high-frequency ratio is named hfratio here, while the EAX table calls its own
// decay_hfratio, so rows cannot be moved between the tables unchanged.
constexpr Copy kReverbValues[] = {
    {Name::_density, Name::density},
    {Name::_diffusion, Name::diffusion},
    {Name::_gain, Name::gain},
    {Name::_gainhf, Name::gainhf},
    {Name::_decay_time, Name::decay_time},
    {Name::_hfratio, Name::hfratio},
    {Name::_reflections_gain, Name::reflections_gain},
    {Name::_reflections_delay, Name::reflections_delay},
    {Name::_late_reverb_gain, Name::late_reverb_gain},
    {Name::_late_reverb_delay, Name::late_reverb_delay},
    {Name::_air_absorption_gainhf, Name::air_absorption_gainhf},
    {Name::_room_rolloff_factor, Name::room_rolloff_factor},
};

constexpr Copy kEchoValues[] = {
    {Name::_delay, Name::delay},
    {Name::_LRdelay, Name::LRdelay},
    {Name::_damping, Name::damping},
    {Name::_feedback, Name::feedback},
    {Name::_spread, Name::spread},
};

// Twenty-two rows. Each name read must exist on the zone record, since attach_kind reads all rows
// with no default for a missing one.
constexpr Copy kEaxReverbValues[] = {
    {Name::_density, Name::density},
    {Name::_diffusion, Name::diffusion},
    {Name::_gain, Name::gain},
    {Name::_gainhf, Name::gainhf},
    {Name::_gainlf, Name::gainlf},
    {Name::_decay_time, Name::decay_time},
    {Name::_decay_hfratio, Name::decay_hfratio},
    {Name::_decay_lfratio, Name::decay_lfratio},
    {Name::_reflections_gain, Name::reflections_gain},
    {Name::_reflections_delay, Name::reflections_delay},
    {Name::_reflections_pan, Name::reflections_pan},
    {Name::_late_reverb_gain, Name::late_reverb_gain},
    {Name::_late_reverb_delay, Name::late_reverb_delay},
    {Name::_late_reverb_pan, Name::late_reverb_pan},
    {Name::_echo_time, Name::echo_time},
    {Name::_echo_depth, Name::echo_depth},
    {Name::_modulation_time, Name::modulation_time},
    {Name::_modulation_depth, Name::modulation_depth},
    {Name::_air_absorption_gainhf, Name::air_absorption_gainhf},
    {Name::_hfreference, Name::hfreference},
    {Name::_lfreference, Name::lfreference},
    {Name::_room_rolloff_factor, Name::room_rolloff_factor},
};

// Everything that differs between the kinds is data here, so attach_kind needs no branch per kind
// beyond onto_sound. values points to a static table and count is its length, which the pointer
// alone does not carry.
struct EffectKind {
    Name look_up;       // on the game-state module `g`
    Name effect_class;  // module-level name taken from `oal`
    const Copy* values;
    int count;
    bool onto_sound;  // values go onto the host sound object, not the effect
};

// Gives the two initialisers values and count together, so the length always matches the table. It
// works only on a real array: for a pointer the sizeof division would give a wrong count. For
// kEchoValues it yields 5.
#define KIND_VALUES(table) table, static_cast<int>(sizeof(table) / sizeof(table[0]))
constexpr EffectKind kKinds[] = {
    {Name::get_reverb_at, Name::reverb, KIND_VALUES(kReverbValues), false},
    {Name::get_echo_at, Name::echo, KIND_VALUES(kEchoValues), true},
    {Name::get_eaxreverb_at, Name::EAXreverb, KIND_VALUES(kEaxReverbValues), false},
};

// The function is fetched from g on each call and not kept, so a replacement made on g while the
// program runs takes effect at the next look-up.
Ref look_up_zone(ModuleState& st, Name look_up, Position at) {
    Ref fn = module_attr(st, Name::g, look_up);
    return call(fn, at.x, at.y, at.z);
}

// Attaches one kind of effect, or returns with zone untouched if the item has no player or neither
// position has a zone. Otherwise zone ends up holding the record used, replacing that of an
// earlier kind. The source's zone wins over the listener's.
void attach_kind(ModuleState& st, Borrowed item, const EffectKind& kind, Position source, Position listener, Ref& zone) {
    if (player_of(st, item).is(Py_None)) return;
    // The listener is asked only if the source has no zone. Counting the repeat below, a zone at
    // the source costs two look-ups, a zone at the listener alone costs four, and no zone at all
    // costs two.
    if (look_up_zone(st, kind.look_up, source).is(Py_None) && look_up_zone(st, kind.look_up, listener).is(Py_None))
        return;
    // The look-ups are asked again for the record itself.
    zone = look_up_zone(st, kind.look_up, source);
    if (zone.is(Py_None)) zone = look_up_zone(st, kind.look_up, listener);

    // Each new object is handed over as it is stored, so that it has no
    // other holder while the one it replaces is released.
    Ref slot = call(lookup_module_name(st, Name::EFXslot));
    // The slot and the effect must both be on the handle before the copy loop, because the steps
    // below read them back from there and not from these locals, which were emptied by the move.
    set_attr(st, handle_of(st, item), Name::slot, std::move(slot));
    Ref effect = call(lookup_module_name(st, kind.effect_class));
    set_attr(st, handle_of(st, item), Name::effect, std::move(effect));

    for (int i = 0; i < kind.count; ++i) {
        Ref value = get_attr(st, zone, kind.values[i].from);
        if (kind.onto_sound) {
            set_attr(st, handle_of(st, item), kind.values[i].to, value);
        } else {
            // The effect is reached through the item again for each value, so every write goes to
            // whatever the handle holds at that moment.
            set_attr(st, get_path(st, item, Name::handle, Name::effect), kind.values[i].to, value);
        }
    }

    {
        // The method is taken from the slot before its argument is read, the order in which Python
        // evaluates such a call. The block lets go of the bound method before the player is
        // touched.
        HostMethod set_effect(st, get_path(st, item, Name::handle, Name::slot), Name::set_effect);
        set_effect(get_path(st, item, Name::handle, Name::effect));
    }
    // Last, so that the player receives a slot that already has its effect, with the values
    // copied.
    HostMethod add_effect(st, player_of(st, item), Name::add_effect);
    add_effect(get_path(st, item, Name::handle, Name::slot));
}

}  // namespace

void attach_environment_effects(ModuleState& st, Borrowed item, Position source, Position listener, Ref& zone) {
    // Runs in table order: reverb, echo, EAX reverb. If only the first two find a zone, the player
    // gets two add_effect calls, while the handle's slot and effect and the caller's zone are left
    // with those of the echo.
    for (const EffectKind& kind : kKinds) attach_kind(st, item, kind, source, listener, zone);
}

}  // namespace sp
