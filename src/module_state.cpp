/*
 * Fills the table of name texts and handles the end of a module's state. The text table comes from
 * the same macro list as the Name enum, so a text and its enum value share one index. traverse
 * shows the garbage collector the classes the state holds, and clear drops the state's references
 * and marks it as torn down. state_of is how code that has only the module object reaches this
 * state.
 */
#include "module_state.hpp"

namespace sp {

// The helper macro keeps the text and drops the identifier, so entry i is the text of the Name
// whose value is i: kNameTexts[0] is "sound" and kNameTexts[3] is "g".
const char* const kNameTexts[kNameCount] = {
#define SOUND_POOL_NAME_TEXT(ident, text) text,
    SOUND_POOL_NAMES(SOUND_POOL_NAME_TEXT)
#undef SOUND_POOL_NAME_TEXT
};

// Py_VISIT skips a null reference and returns from this function at once when the visitor gives a
// nonzero result, so the final 0 is reached only if no visit asked to stop.
int ModuleState::traverse(visitproc visit, void* arg) {
    Py_VISIT(function_type.get());
    Py_VISIT(item_class.get());
    Py_VISIT(pool_class.get());
    return 0;
}

void ModuleState::clear() {
    // Set before any reference goes, because releasing an object can run Python code that calls
    // back into the module while the state is half empty.
    torn_down = true;
    item_class.reset();
    empty_tuple.reset();
    pool_class.reset();
    function_type.reset();
    builtins.reset();
    getattribute_name.reset();
    // Borrowed, so it is only forgotten and not released; the same holds for module_dict at the
    // end.
    object_getattribute = nullptr;
    for (Ref& k : play_keywords) k.reset();
    persistent_keyword.reset();
    for (Ref& n : names) n.reset();
    int_0.reset(), int_1.reset(), int_2.reset(), int_3.reset(), int_5.reset(), int_8.reset();
    int_100.reset(), int_2000.reset(), int_minus_1.reset(), int_minus_2.reset();
    empty_text.reset(), float_0_0.reset(), float_0_05.reset();
    module_dict = nullptr;
}

// The state sits in memory that belongs to the module object, so the reference is good only while
// the module lives. The pointer is dereferenced unchecked: the module must have been created with
// a state.
ModuleState& state_of(PyObject* module) { return *static_cast<ModuleState*>(PyModule_GetState(module)); }

}  // namespace sp
