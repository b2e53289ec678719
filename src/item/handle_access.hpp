// An item's host sound object and its player, each a fresh read.
#pragma once

#include "host/attr.hpp"

namespace sp {

// item.handle
[[gnu::always_inline]] inline Ref handle_of(ModuleState& st, Borrowed item) { return get_attr(st, item, Name::handle); }

// item.handle.player
[[gnu::always_inline]] inline Ref player_of(ModuleState& st, Borrowed item) {
    return get_path(st, item, Name::handle, Name::player);
}

// item.handle.player.playing(): the player is let go of once the call has
// returned, before the caller tests the answer, as the interpreter does.
[[gnu::always_inline]] inline Ref playing_of(ModuleState& st, Borrowed item) {
    return call_method(st, player_of(st, item), Name::playing);
}

}  // namespace sp
