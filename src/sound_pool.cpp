// The module's entry: multi-phase initialisation with per-module state.
// Importing binds the host modules and defines the two classes, in order.
#include "host/import_statement.hpp"
#include "host/instance_values.h"
#include "module_state.hpp"
#include "pool/play.hpp"
#include "py/function.hpp"
#include "sound_pool_classes.hpp"

#include <new>

namespace sp {
namespace {

// The dict takes its own references to key and value, so a caller may pass a temporary and keeps
// what it owns.
void bind(ModuleState& st, PyObject* key, Borrowed value) {
    check_status(PyDict_SetItem(st.module_dict, key, value.get()));
}

void init_constants(ModuleState& st) {
    // Slot i receives text i, so kNameTexts and the name indexes must stay in the same order.
    for (int i = 0; i < kNameCount; ++i) {
        st.names[i] = Ref::checked(PyUnicode_InternFromString(kNameTexts[i]));
    }
    st.int_0 = Ref::checked(PyLong_FromLong(0));
    st.int_1 = Ref::checked(PyLong_FromLong(1));
    st.int_2 = Ref::checked(PyLong_FromLong(2));
    st.int_3 = Ref::checked(PyLong_FromLong(3));
    st.int_5 = Ref::checked(PyLong_FromLong(5));
    st.int_8 = Ref::checked(PyLong_FromLong(8));
    st.int_100 = Ref::checked(PyLong_FromLong(100));
    st.int_2000 = Ref::checked(PyLong_FromLong(2000));
    st.int_minus_1 = Ref::checked(PyLong_FromLong(-1));
    st.int_minus_2 = Ref::checked(PyLong_FromLong(-2));
    st.empty_text = Ref::checked(PyUnicode_FromString(""));
    st.empty_tuple = Ref::checked(PyTuple_New(0));
    st.float_0_0 = Ref::checked(PyFloat_FromDouble(0.0));
    st.float_0_05 = Ref::checked(PyFloat_FromDouble(0.05));
}

// Checks, on a throwaway instance of a plain class, that instance storage is
// laid out as the inline attribute reader expects.
bool probe_inline_values() {
    // Calls type("probe", (), {}); the N format hands the new dict's reference over to the call,
    // so nothing here has to release it.
    Ref cls = Ref::checked(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s()N", "probe",
                                                 PyDict_New()));
    Ref obj = Ref::checked(PyObject_CallNoArgs(cls.get()));
    // One attribute is stored first, so that the layout check has a written value to look at.
    check_status(PyObject_SetAttrString(obj.get(), "value", Py_None));
    return sp_inline_layout_matches(obj.get()) != 0;
}

// Only the presence of this function in the probe class matters: it makes the type choose its
// __getattr__ slot. No instance is made, so the body does not run.
PyObject* probe_getattr(PyObject*, PyObject* const*, Py_ssize_t) { Py_RETURN_NONE; }

PyMethodDef probe_getattr_def = {"__getattr__", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(probe_getattr)),
                                 METH_FASTCALL, nullptr};

// The interpreter's attribute read for a class that defines __getattr__, taken
// from a throwaway class, and object's own __getattribute__.
void probe_getattr_hook(ModuleState& st) {
    st.getattribute_name = Ref::checked(PyUnicode_InternFromString("__getattribute__"));
    PyObject* found = _PyType_Lookup(&PyBaseObject_Type, st.getattribute_name.get());  // borrowed
    // _PyType_Lookup reports a missing name as null; the probe then ends early and getattr_hook
    // keeps its initial value.
    if (found == nullptr) return;
    st.object_getattribute = found;
    Ref hook = Ref::checked(PyCFunction_New(&probe_getattr_def, nullptr));
    Ref dict = Ref::checked(PyDict_New());
    check_status(PyDict_SetItemString(dict.get(), "__getattr__", hook.get()));
    Ref cls = Ref::checked(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s()O", "probe", dict.get()));
    getattrofunc read = reinterpret_cast<PyTypeObject*>(cls.get())->tp_getattro;
    // The generic reader would mean the type did not pick a __getattr__ slot, so it is not
    // recorded. The pointer is to the interpreter's own function and outlives the probe class.
    if (read != PyObject_GenericGetAttr) st.getattr_hook = read;
}

void exec_module(PyObject* module) {
    // The interpreter supplies raw storage of module_def's size, so the state is constructed in
    // place before anything uses it. The steps below depend on order: the constants supply the
    // names used for binding, and the function type is made before the classes whose methods are
    // functions.
    ModuleState& st = *new (PyModule_GetState(module)) ModuleState();
    st.module_dict = PyModule_GetDict(module);
    init_constants(st);
    // The builtins of the code importing us, which a module's own code would
    // run with; reaching them needs no import.
    st.builtins = Ref::checked(Py_XNewRef(PyEval_GetBuiltins()));
    st.function_type = make_function_type(module);
    st.inline_values = probe_inline_values();
    probe_getattr_hook(st);
    st.keys_nentries_offset = sp_keys_nentries_offset();
    make_play_keywords(st);

    bind(st, st.name(Name::sound), import_module(st, Name::sound));
    bind(st, st.name(Name::sound_positioning), import_module(st, Name::sound_positioning));
    bind(st, st.name(Name::traceback), import_module(st, Name::traceback));
    import_all_from(st, Name::oal);
    bind(st, st.name(Name::g), import_module(st, Name::globals));

    st.item_class = make_class(st, module, "SoundPoolItem", "One sound of a pool.", item_methods());
    bind(st, st.name(Name::SoundPoolItem), st.item_class);
    auto* item_type = reinterpret_cast<PyTypeObject*>(st.item_class.get());
    // The tag is taken once the class is complete, because changing a type invalidates its tag. If
    // no tag can be assigned, item_class_version keeps its initial value.
    if (PyUnstable_Type_AssignVersionTag(item_type)) st.item_class_version = item_type->tp_version_tag;
    st.pool_class = make_class(st, module, "SoundPool", "A pool of playing sounds placed relative to the listener.",
                               pool_methods());
    bind(st, st.name(Name::SoundPool), st.pool_class);
}

// The interpreter calls this from C, so no C++ exception may get past it. A PyError already has
// its Python error set and needs only the -1; anything else is translated into one first.
int module_exec(PyObject* module) {
    try {
        exec_module(module);
        return 0;
    } catch (const PyError&) {
    } catch (...) {
        translate_cpp_exception();
    }
    return -1;
}

int module_traverse(PyObject* module, visitproc visit, void* arg) {
    void* raw = PyModule_GetState(module);
    return raw ? static_cast<ModuleState*>(raw)->traverse(visit, arg) : 0;
}

int module_clear(PyObject* module) {
    void* raw = PyModule_GetState(module);
    if (raw) static_cast<ModuleState*>(raw)->clear();
    return 0;
}

// The interpreter frees the state block itself, so this only drops what the state holds. It may
// follow an earlier module_clear on the same module, so ModuleState::clear() must tolerate a
// second call.
void module_free(void* module) { module_clear(static_cast<PyObject*>(module)); }

// Per-interpreter GIL support rests on keeping Python objects in ModuleState: an object held in a
// static would be shared between interpreters that run at the same time.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "sound_pool",
    "Pools of playing sounds, each placed relative to the listener.",
    sizeof(ModuleState),
    nullptr,
    module_slots,
    module_traverse,
    module_clear,
    module_free,
};

}  // namespace
}  // namespace sp

// Returns only the definition; the interpreter then creates the module and runs module_exec
// through its slot.
PyMODINIT_FUNC PyInit_sound_pool(void) { return PyModuleDef_Init(&sp::module_def); }
