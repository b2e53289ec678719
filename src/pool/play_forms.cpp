// The eight play operations: the extended forms feed the shared pipeline,
// the short forms call the extended ones by name on the pool.
#include "host/attr.hpp"
#include "pool/play.hpp"
#include "pool/pool.hpp"

namespace sp {
namespace {

// self.<name>(*args) with the module's own positional arguments.
template <size_t N>
Ref call_by_name(ModuleState& st, Name name, PyObject* (&argv)[N], PyObject* kwnames = nullptr) {
    const size_t nkw = kwnames ? static_cast<size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    return Ref::checked(PyObject_VectorcallMethod(st.name(name), argv + 1,
                                                  (N - 1 - nkw) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

PlayArgs with_self(const Args& a) {
    PlayArgs in;
    in.self = a[0];
    for (Borrowed& b : in.slot) b = Py_None;
    return in;
}

}  // namespace

// play_stationary(self, filename, looping=False, persistent=False)
Ref pool_play_stationary(ModuleState& st, const Args& a) {
    PyObject* argv[] = {nullptr, a[0].get(), a[1].get(), a[2].get(), st.int_0.get(), st.int_0.get(),
                        st.int_0.get(), st.int_100.get(), a[3].get()};
    return call_by_name(st, Name::play_stationary_extended, argv, st.persistent_keyword.get());
}

// play_stationary_extended(self, filename, looping, offset, start_pan, start_volume,
//                          start_pitch, memory=False, persistent=False)
Ref pool_play_stationary_extended(ModuleState& st, const Args& a) {
    PlayArgs in = with_self(a);
    in[Slot::filename] = a[1];
    in[Slot::looping] = a[2];
    in[Slot::offset] = a[3];
    in[Slot::start_pan] = a[4];
    in[Slot::start_volume] = a[5];
    in[Slot::start_pitch] = a[6];
    in[Slot::persistent] = a[8];  // memory (a[7]) changes nothing
    return play_extended(st, Dimension::stationary, in);
}

// play_1d(self, filename, listener_x, sound_x, looping, persistent=False)
Ref pool_play_1d(ModuleState& st, const Args& a) {
    PyObject* zero = st.int_0.get();
    PyObject* argv[] = {nullptr, a[0].get(), a[1].get(), a[2].get(), a[3].get(), zero, zero,
                        a[4].get(), zero,     zero,       zero,       st.int_100.get(), a[5].get()};
    return call_by_name(st, Name::play_extended_1d, argv);
}

// play_extended_1d(self, filename, listener_x, sound_x, left_range, right_range, looping,
//                  offset, start_pan, start_volume, start_pitch, persistent=False)
Ref pool_play_extended_1d(ModuleState& st, const Args& a) {
    PlayArgs in = with_self(a);
    in[Slot::filename] = a[1];
    in[Slot::listener_x] = a[2];
    in[Slot::sound_x] = a[3];
    in[Slot::left_range] = a[4];
    in[Slot::right_range] = a[5];
    in[Slot::looping] = a[6];
    in[Slot::offset] = a[7];
    in[Slot::start_pan] = a[8];
    in[Slot::start_volume] = a[9];
    in[Slot::start_pitch] = a[10];
    in[Slot::persistent] = a[11];
    return play_extended(st, Dimension::one, in);
}

// play_2d(self, filename, listener_x, listener_y, sound_x, sound_y, looping, persistent=False)
Ref pool_play_2d(ModuleState& st, const Args& a) {
    PyObject* zero = st.int_0.get();
    PyObject* argv[] = {nullptr,    a[0].get(), a[1].get(), a[2].get(), a[3].get(), a[4].get(),
                        a[5].get(), zero,       zero,       zero,       zero,       a[6].get(),
                        zero,       zero,       zero,       st.int_100.get(), a[7].get()};
    return call_by_name(st, Name::play_extended_2d, argv);
}

// play_extended_2d(self, filename, listener_x, listener_y, sound_x, sound_y, left_range,
//                  right_range, backward_range, forward_range, looping, offset, start_pan,
//                  start_volume, start_pitch, persistent=False)
Ref pool_play_extended_2d(ModuleState& st, const Args& a) {
    PlayArgs in = with_self(a);
    in[Slot::filename] = a[1];
    in[Slot::listener_x] = a[2];
    in[Slot::listener_y] = a[3];
    in[Slot::sound_x] = a[4];
    in[Slot::sound_y] = a[5];
    in[Slot::left_range] = a[6];
    in[Slot::right_range] = a[7];
    in[Slot::backward_range] = a[8];
    in[Slot::forward_range] = a[9];
    in[Slot::looping] = a[10];
    in[Slot::offset] = a[11];
    in[Slot::start_pan] = a[12];
    in[Slot::start_volume] = a[13];
    in[Slot::start_pitch] = a[14];
    in[Slot::persistent] = a[15];
    return play_extended(st, Dimension::two, in);
}

// play_3d(self, filename, listener_x, listener_y, listener_z, sound_x, sound_y, sound_z,
//         rotation=0, looping=False, persistent=False, alhrtf=False)
Ref pool_play_3d(ModuleState& st, const Args& a) {
    PyObject* zero = st.int_0.get();
    PyObject* argv[] = {nullptr,    a[0].get(), a[1].get(), a[2].get(), a[3].get(), a[4].get(), a[5].get(),
                        a[6].get(), a[7].get(), a[8].get(), zero,       zero,       zero,       zero,
                        zero,       zero,       a[9].get(), zero,       zero,       zero,       st.int_100.get(),
                        a[10].get(), a[11].get()};
    return call_by_name(st, Name::play_extended_3d, argv);
}

// play_extended_3d(self, filename, listener_x, listener_y, listener_z, sound_x, sound_y,
//                  sound_z, rotation, left_range, right_range, backward_range, forward_range,
//                  upper_range, lower_range, looping, offset, start_pan, start_volume,
//                  start_pitch, persistent, alhrtf=False)
Ref pool_play_extended_3d(ModuleState& st, const Args& a) {
    PlayArgs in = with_self(a);
    in[Slot::filename] = a[1];
    in[Slot::listener_x] = a[2];
    in[Slot::listener_y] = a[3];
    in[Slot::listener_z] = a[4];
    in[Slot::sound_x] = a[5];
    in[Slot::sound_y] = a[6];
    in[Slot::sound_z] = a[7];
    in[Slot::rotation] = a[8];
    in[Slot::left_range] = a[9];
    in[Slot::right_range] = a[10];
    in[Slot::backward_range] = a[11];
    in[Slot::forward_range] = a[12];
    in[Slot::upper_range] = a[13];
    in[Slot::lower_range] = a[14];
    in[Slot::looping] = a[15];
    in[Slot::offset] = a[16];
    in[Slot::start_pan] = a[17];
    in[Slot::start_volume] = a[18];
    in[Slot::start_pitch] = a[19];
    in[Slot::persistent] = a[20];
    in[Slot::alhrtf] = a[21];
    return play_extended(st, Dimension::three, in);
}

}  // namespace sp
