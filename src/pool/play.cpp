#include "pool/play.hpp"

#include "host/attr.hpp"
#include "host/list_calls.hpp"
#include "host/module_names.hpp"
#include "host/report.hpp"
#include "item/handle_access.hpp"
#include "item/item.hpp"
#include "pool/effects.hpp"
#include "pool/pool.hpp"
#include "py/function.hpp"
#include "py/num.hpp"

namespace sp {
namespace {

// What a Python play keeps in its locals until it returns: the player's
// position of a stationary play and the zone record taken last. Members go in
// reverse order of declaration, so these go in the order a Python frame lets
// go of them: x, y, z, then the zone.
struct PlayLocals {
    Ref zone, z, y, x;
};

// Where one keyword of the new item takes its value from.
struct Keyword {
    enum class From : std::uint8_t { arg, pool, float_0, int_0, true_, false_ };
    Name name;
    From from;
    Slot arg = Slot::filename;  // for From::arg
    Name pool_attr = Name::self;  // for From::pool
};

using K = Keyword;
using F = Keyword::From;
constexpr K arg(Name n, Slot s) { return {n, F::arg, s, Name::self}; }
constexpr K pool(Name n) { return {n, F::pool, Slot::filename, n}; }
constexpr K fixed(Name n, F f) { return {n, f, Slot::filename, Name::self}; }

constexpr K kStationaryKeywords[] = {
    arg(Name::filename, Slot::filename),        arg(Name::looping, Slot::looping),
    arg(Name::start_offset, Slot::offset),      arg(Name::start_pan, Slot::start_pan),
    arg(Name::start_volume, Slot::start_volume), arg(Name::start_pitch, Slot::start_pitch),
    arg(Name::persistent, Slot::persistent),    fixed(Name::stationary, F::true_),
};

constexpr K kOneKeywords[] = {
    arg(Name::filename, Slot::filename),         arg(Name::x, Slot::sound_x),
    arg(Name::looping, Slot::looping),           arg(Name::start_pan, Slot::start_pan),
    arg(Name::start_volume, Slot::start_volume), arg(Name::start_pitch, Slot::start_pitch),
    arg(Name::persistent, Slot::persistent),     pool(Name::pan_step),
    pool(Name::volume_step),                     fixed(Name::behind_pitch_decrease, F::float_0),
    arg(Name::left_range, Slot::left_range),     arg(Name::right_range, Slot::right_range),
    fixed(Name::backward_range, F::int_0),       fixed(Name::forward_range, F::int_0),
    fixed(Name::is_3d, F::false_),               arg(Name::start_offset, Slot::offset),
};

constexpr K kTwoKeywords[] = {
    arg(Name::filename, Slot::filename),             arg(Name::x, Slot::sound_x),
    arg(Name::y, Slot::sound_y),                     arg(Name::looping, Slot::looping),
    arg(Name::start_pan, Slot::start_pan),           arg(Name::start_volume, Slot::start_volume),
    arg(Name::start_pitch, Slot::start_pitch),       arg(Name::persistent, Slot::persistent),
    pool(Name::pan_step),                            pool(Name::volume_step),
    pool(Name::behind_pitch_decrease),               arg(Name::left_range, Slot::left_range),
    arg(Name::right_range, Slot::right_range),       arg(Name::backward_range, Slot::backward_range),
    arg(Name::forward_range, Slot::forward_range),   fixed(Name::is_3d, F::true_),
    arg(Name::start_offset, Slot::offset),
};

constexpr K kThreeKeywords[] = {
    arg(Name::filename, Slot::filename),             arg(Name::x, Slot::sound_x),
    arg(Name::y, Slot::sound_y),                     arg(Name::z, Slot::sound_z),
    arg(Name::rotation, Slot::rotation),             arg(Name::looping, Slot::looping),
    pool(Name::pan_step),                            pool(Name::volume_step),
    pool(Name::behind_pitch_decrease),               arg(Name::start_pan, Slot::start_pan),
    arg(Name::start_volume, Slot::start_volume),     arg(Name::start_pitch, Slot::start_pitch),
    arg(Name::left_range, Slot::left_range),         arg(Name::right_range, Slot::right_range),
    arg(Name::backward_range, Slot::backward_range), arg(Name::forward_range, Slot::forward_range),
    arg(Name::lower_range, Slot::lower_range),       arg(Name::upper_range, Slot::upper_range),
    fixed(Name::is_3d, F::true_),                    arg(Name::persistent, Slot::persistent),
    arg(Name::start_offset, Slot::offset),
};

struct KeywordTable {
    const K* keys;
    int count;
};

#define TABLE(t) KeywordTable{t, static_cast<int>(sizeof(t) / sizeof(t[0]))}
constexpr KeywordTable kTables[] = {TABLE(kStationaryKeywords), TABLE(kOneKeywords), TABLE(kTwoKeywords),
                                    TABLE(kThreeKeywords)};
constexpr int kMaxKeywords = 21;

const KeywordTable& table_for(Dimension dim) { return kTables[static_cast<int>(dim)]; }

// The class made at import, its namespace untouched since (a change to the
// class gives it a new version tag).
bool is_unchanged_item_class(ModuleState& st, Borrowed cls) {
    if (!cls.is(st.item_class)) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(cls.get());
    return st.item_class_version != 0 && type->tp_version_tag == st.item_class_version;
}

Ref build_item(ModuleState& st, Dimension dim, PlayArgs& in) {
    const KeywordTable& table = table_for(dim);
    // The class is looked up before the keyword values are read, as a call
    // written `SoundPoolItem(key=value, ...)` evaluates it.
    Ref cls = lookup_module_name(st, Name::SoundPoolItem);
    Ref held[kMaxKeywords];  // values read from the pool
    PyObject* argv[kMaxKeywords + 1];
    PyObject** values = argv + 1;
    for (int i = 0; i < table.count; ++i) {
        const K& k = table.keys[i];
        switch (k.from) {
            case F::arg: values[i] = in[k.arg].get(); break;
            case F::pool:
                held[i] = get_attr(st, in.self, k.pool_attr);
                values[i] = held[i].get();
                break;
            case F::float_0: values[i] = st.float_0_0.get(); break;
            case F::int_0: values[i] = st.int_0.get(); break;
            case F::true_: values[i] = Py_True; break;
            case F::false_: values[i] = Py_False; break;
        }
    }
    // Reading the pool may have run code that changed the class; the check
    // below is made now.
    PyObject* keywords = st.play_keywords[static_cast<int>(dim)].get();
    if (is_unchanged_item_class(st, cls)) {
        // What calling the class does: object.__new__, then the module's own __init__.
        auto* type = reinterpret_cast<PyTypeObject*>(cls.get());
        Ref item = Ref::checked(type->tp_new(type, st.empty_tuple.get(), nullptr));
        try {
            init_item_record(st, item, &PyTuple_GET_ITEM(keywords, 0), values, table.count);
        } catch (const PyError&) {
            add_traceback_entry(&st, "__init__");
            throw;
        }
        return item;
    }
    return Ref::checked(PyObject_Vectorcall(cls.get(), values, PY_VECTORCALL_ARGUMENTS_OFFSET, keywords));
}

Borrowed bytes_flag(Borrowed filename) { return PyBytes_Check(filename.get()) ? Py_True : Py_False; }

// Runs housekeeping when the countdown is due (the stationary kind skips it
// for sound data handed over as bytes).
void countdown_step(ModuleState& st, Dimension dim, PlayArgs& in) {
    const bool due = count_down(st, in.self);
    if (!due) return;
    if (dim == Dimension::stationary && PyBytes_Check(in[Slot::filename].get())) return;
    call_own(st, in.self, Name::clean_unused, pool_clean_unused);
}

// The guarded load: false when the sound could not be loaded, whatever the
// host did (the item has then been reset).
bool guarded_load(ModuleState& st, Borrowed item, Borrowed filename) {
    bool loaded = false;
    const bool completed = run_discarding_errors([&] {
        // The arguments run no code, so the method may be looked up after
        // them; nothing of the handle is held past the call.
        // A host that raises for a file it cannot open fails here.
        if (!try_call_method(st, handle_of(st, item), Name::load, filename, Py_False, bytes_flag(filename))) return false;
        if (!truthy(player_of(st, item)) ||
            !truthy(get_path(st, item, Name::handle, Name::source))) {
            call_own(st, item, Name::reset, item_reset);
            return true;
        }
        loaded = true;
        return true;
    });
    // A load that raised (or whose reset raised) is reset once more, unguarded.
    if (!completed) call_own(st, item, Name::reset, item_reset);
    return loaded;
}

void apply_start_offset(ModuleState& st, Borrowed item) {
    // Each value read lives only for its use: the one compared is gone
    // before the one stored is read.
    if (!compare(get_attr(st, item, Name::start_offset), st.int_0, Cmp::gt)) return;
    Ref again = get_attr(st, item, Name::start_offset);
    set_attr(st, handle_of(st, item), Name::position, again);
}

void store_listener(ModuleState& st, Dimension dim, PlayArgs& in) {
    set_attr(st, in.self, Name::last_listener_x, in[Slot::listener_x]);
    if (dim == Dimension::one) return;
    set_attr(st, in.self, Name::last_listener_y, in[Slot::listener_y]);
    if (dim == Dimension::two) return;
    set_attr(st, in.self, Name::last_listener_z, in[Slot::listener_z]);
}

// s.update(listener, rotation, pool.max_distance), with the listener at
// height 0 facing 0 below three dimensions.
void refresh(ModuleState& st, Dimension dim, PlayArgs& in, Borrowed item) {
    Borrowed zero = st.int_0;
    Borrowed y = dim == Dimension::one ? zero : in[Slot::listener_y];
    Borrowed z = dim == Dimension::three ? in[Slot::listener_z] : zero;
    Borrowed rotation = dim == Dimension::three ? in[Slot::rotation] : zero;
    MethodRef update(st, item, Name::update, item_update);
    Ref max_distance = get_attr(st, in.self, Name::max_distance);
    update(in[Slot::listener_x], y, z, rotation, max_distance);
}

Ref register_item(ModuleState& st, Borrowed pool, Ref item) {
    list_append(st, get_attr(st, pool, Name::items), item);
    return item;
}

bool beyond_range(ModuleState& st, Dimension dim, PlayArgs& in, Borrowed item) {
    if (!compare(get_attr(st, in.self, Name::max_distance), st.int_0, Cmp::gt)) return false;
    Borrowed zero = st.int_0;
    Borrowed y = dim == Dimension::one ? zero : in[Slot::listener_y];
    Borrowed z = dim == Dimension::three ? in[Slot::listener_z] : zero;
    Ref distance = call_own(st, item, Name::get_total_distance, item_get_total_distance, in[Slot::listener_x], y, z);
    return compare(distance, get_attr(st, in.self, Name::max_distance), Cmp::gt);
}

// A sound that starts beyond the maximum distance: dropped with -2 when it
// is a one-shot, else kept unloaded for the refresh to load later.
Ref far_start(ModuleState& st, Dimension dim, PlayArgs& in, Borrowed item) {
    Borrowed looping = in[Slot::looping];
    const bool one_shot = dim == Dimension::one ? !truthy(looping) : compare(looping, Py_False, Cmp::eq);
    if (one_shot) {
        call_own(st, item, Name::reset, item_reset);
        return Ref::share(st.int_minus_2);
    }
    store_listener(st, dim, in);
    if (dim == Dimension::three) set_attr(st, in.self, Name::last_rotation, in[Slot::rotation]);
    if (dim == Dimension::one) set_attr(st, handle_of(st, item), Name::pitch, in[Slot::start_pitch]);
    if (dim == Dimension::three) set_attr(st, item, Name::alhrtf, in[Slot::alhrtf]);
    refresh(st, dim, in, item);
    return register_item(st, in.self, Ref::share(item));
}

void start(ModuleState& st, Dimension dim, PlayArgs& in, Borrowed item) {
    Borrowed looping = in[Slot::looping];
    // Stationary sounds loop only for values equal to True; the others by truth.
    const bool looped = dim == Dimension::stationary ? compare(looping, Py_True, Cmp::eq) : truthy(looping);
    call_method(st, handle_of(st, item), looped ? Name::play_looped : Name::play);
}

void stationary_start_values(ModuleState& st, PlayArgs& in, Borrowed item) {
    if (compare(in[Slot::start_pan], st.float_0_0, Cmp::ne))
        set_attr(st, handle_of(st, item), Name::pan, in[Slot::start_pan]);
    if (compare(in[Slot::start_volume], st.float_0_0, Cmp::lt))
        set_attr(st, handle_of(st, item), Name::volume, in[Slot::start_volume]);
    set_attr(st, handle_of(st, item), Name::pitch, in[Slot::start_pitch]);
}

// The player's own position, which stationary sounds take their environment from.
void stationary_environment(ModuleState& st, Borrowed item, PlayLocals& locals) {
    locals.x = get_attr(st, module_attr(st, Name::g, Name::me), Name::x);
    locals.y = get_attr(st, module_attr(st, Name::g, Name::me), Name::y);
    locals.z = get_attr(st, module_attr(st, Name::g, Name::me), Name::z);
    Position here{locals.x, locals.y, locals.z};
    attach_environment_effects(st, item, here, here, locals.zone);
    set_attr(st, player_of(st, item), Name::stationary, Py_True);
}

void load_3d(ModuleState& st, PlayArgs& in, Borrowed item) {
    bool together = compare(in[Slot::listener_x], in[Slot::sound_x], Cmp::eq) &&
                    compare(in[Slot::listener_y], in[Slot::sound_y], Cmp::eq) &&
                    compare(in[Slot::listener_z], in[Slot::sound_z], Cmp::eq);
    HostMethod load(st, handle_of(st, item), Name::load);
    Borrowed filename = in[Slot::filename];
    load(filename, together ? Py_False : Py_True, bytes_flag(filename));
}

void hand_hrtf_flag(ModuleState& st, PlayArgs& in, Borrowed item) {
    set_attr(st, item, Name::alhrtf, in[Slot::alhrtf]);
    if (player_of(st, item).is(Py_None)) return;
    set_attr(st, player_of(st, item), Name::alhrtf, in[Slot::alhrtf]);
}

}  // namespace

Ref play_extended(ModuleState& st, Dimension dim, PlayArgs& in) {
    PlayLocals locals;
    // Declared before the raised listener height so that, as in a Python
    // play, the height goes before an item the play drops.
    Ref item;
    Ref raised_z;
    if (dim == Dimension::three) {
        if (check_status(PySequence_Contains(in[Slot::filename].get(), st.name(Name::whiz))) == 0) {
            in[Slot::alhrtf] = Py_False;
        }
        Ref aim = module_attr(st, Name::g, Name::aim);
        raised_z = Ref::checked(PyNumber_InPlaceAdd(in[Slot::listener_z].get(), aim.get()));
        in[Slot::listener_z] = raised_z;
    }
    countdown_step(st, dim, in);
    item = build_item(st, dim, in);
    if (dim != Dimension::stationary && beyond_range(st, dim, in, item)) return far_start(st, dim, in, item);

    if (dim == Dimension::three) {
        load_3d(st, in, item);
    } else if (!guarded_load(st, item, in[Slot::filename])) {
        return Ref::share(st.int_minus_1);
    }
    apply_start_offset(st, item);
    if (dim == Dimension::stationary) {
        stationary_start_values(st, in, item);
        stationary_environment(st, item, locals);
    } else {
        if (dim == Dimension::one) set_attr(st, handle_of(st, item), Name::pitch, in[Slot::start_pitch]);
        store_listener(st, dim, in);
        if (dim == Dimension::three) hand_hrtf_flag(st, in, item);
        refresh(st, dim, in, item);
        if (dim == Dimension::three) {
            attach_environment_effects(st, item, {in[Slot::sound_x], in[Slot::sound_y], in[Slot::sound_z]},
                                       {in[Slot::listener_x], in[Slot::listener_y], in[Slot::listener_z]},
                                       locals.zone);
        }
    }
    start(st, dim, in, item);
    return register_item(st, in.self, std::move(item));
}

void make_play_keywords(ModuleState& st) {
    for (int d = 0; d < 4; ++d) {
        const KeywordTable& table = kTables[d];
        Ref names = Ref::checked(PyTuple_New(table.count));
        for (int i = 0; i < table.count; ++i) {
            PyTuple_SET_ITEM(names.get(), i, Ref::share(st.name(table.keys[i].name)).release());
        }
        st.play_keywords[d] = std::move(names);
    }
    Ref persistent = Ref::checked(PyTuple_New(1));
    PyTuple_SET_ITEM(persistent.get(), 0, Ref::share(st.name(Name::persistent)).release());
    st.persistent_keyword = std::move(persistent);
}

}  // namespace sp
