// Item queries: whether a pooled sound is active, and whether it is playing.
#include "host/attr.hpp"
#include "item/handle_access.hpp"
#include "pool/pool.hpp"

namespace sp {

// sound_is_active(self, s)
Ref pool_sound_is_active(ModuleState& st, const Args& a) {
    Borrowed s = a[1];
    // A play operation's failure results (and any integer) are never active.
    if (PyLong_Check(s.get())) return Ref::share(Py_False);
    if (attr_equals_none(st, s, Name::handle)) return Ref::share(Py_False);
    if (path_equals_none(st, s, Name::handle, Name::player)) return Ref::share(Py_False);
    return Ref::share(truthy(playing_of(st, s)) ? Py_True : Py_False);
}

// sound_is_playing(self, s)
Ref pool_sound_is_playing(ModuleState& st, const Args& a) {
    if (!truthy(call_own(st, a[0], Name::sound_is_active, pool_sound_is_active, a[1]))) return Ref::share(Py_False);
    return playing_of(st, a[1]);
}

}  // namespace sp
