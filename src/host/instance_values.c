#define Py_BUILD_CORE 1
#include "host/instance_values.h"

#include <stddef.h>

#include "internal/pycore_dict.h"
#include "internal/pycore_object.h"

#if PY_VERSION_HEX < 0x030C0000 || PY_VERSION_HEX >= 0x030D0000
#error "the instance storage layout read here is that of CPython 3.12"
#endif

static void find_in_keys(PyDictKeysObject* keys, PyObject* name, sp_slot_hint* hint) {
    hint->keys = keys;
    hint->nentries = keys->dk_nentries;
    hint->index = -1;
    if (keys->dk_kind != DICT_KEYS_UNICODE && keys->dk_kind != DICT_KEYS_SPLIT) return;
    PyDictUnicodeEntry* entries = DK_UNICODE_ENTRIES(keys);
    for (Py_ssize_t i = 0; i < keys->dk_nentries; ++i) {
        /* Names set through setattr are interned, so identity is the rule. */
        if (entries[i].me_key == name) {
            hint->index = i;
            return;
        }
    }
    /* A key stored through the attribute dictionary may be an equal string
       made at run time. The names looked for are interned, so their hashes
       are known; keys in a dict have theirs cached, and equal strings have
       equal hashes. */
    const Py_hash_t hash = ((PyASCIIObject*)name)->hash;
    for (Py_ssize_t i = 0; i < keys->dk_nentries; ++i) {
        PyObject* key = entries[i].me_key;
        if (key == NULL || !PyUnicode_CheckExact(key)) continue;
        const Py_hash_t key_hash = ((PyASCIIObject*)key)->hash;
        if (key_hash != -1 && hash != -1 && key_hash != hash) continue;
        if (PyUnicode_Compare(key, name) == 0) {
            hint->index = i;
            return;
        }
    }
}

/* `keys` are the object's class's own shared keys when `own` is set: those
 * live as long as the class, so a hint made on them stays true while their
 * count of entries is unchanged. Keys of another class (an instance given
 * another object's __dict__) may be freed and others made at the same
 * address, so a hint on them is checked entry by entry. */
static int read_split(PyDictKeysObject* keys, int own, PyObject** values, PyObject* name, sp_slot_hint* hint,
                      PyObject** value) {
    if (hint->keys != keys || (hint->index < 0 && (!own || hint->nentries != keys->dk_nentries)) ||
        (hint->index >= 0 && !own &&
         (hint->index >= keys->dk_nentries || DK_UNICODE_ENTRIES(keys)[hint->index].me_key != name))) {
        find_in_keys(keys, name, hint);
    }
    if (hint->index < 0) return SP_ABSENT;
    *value = values[hint->index];
    return *value ? SP_FOUND : SP_ABSENT;
}

int sp_instance_value(PyObject* obj, PyObject* name, sp_slot_hint* hint, PyObject** value) {
    PyDictOrValues dorv = *_PyObject_DictOrValuesPointer(obj);
    if (_PyDictOrValues_IsValues(dorv)) {
        PyDictKeysObject* keys = ((PyHeapTypeObject*)Py_TYPE(obj))->ht_cached_keys;
        if (keys == NULL) return SP_UNKNOWN;
        return read_split(keys, 1, _PyDictOrValues_GetValues(dorv)->values, name, hint, value);
    }
    PyDictObject* dict = (PyDictObject*)_PyDictOrValues_GetDict(dorv);
    if (dict == NULL) return SP_ABSENT;
    if (dict->ma_values != NULL) {
        PyDictKeysObject* own = ((PyHeapTypeObject*)Py_TYPE(obj))->ht_cached_keys;
        return read_split(dict->ma_keys, dict->ma_keys == own, dict->ma_values->values, name, hint, value);
    }
    /* Keys of other types than str can run their __eq__ during the look-up,
       and that code may replace or free this very dictionary: the
       interpreter's own access, which holds the dictionary and reports what
       __eq__ raises, is the one to take then. */
    PyDictKeysObject* keys = dict->ma_keys;
    if (keys->dk_kind == DICT_KEYS_GENERAL) return SP_UNKNOWN;
    /* A table of str keys alone: its entries are read here as the
       interpreter's own look-up with a hint reads them, the key compared by
       identity (names set through setattr are interned). */
    PyDictUnicodeEntry* entries = DK_UNICODE_ENTRIES(keys);
    const Py_ssize_t at = hint->dict_index;
    if (at >= 0 && at < keys->dk_nentries && entries[at].me_key == name && entries[at].me_value != NULL) {
        *value = entries[at].me_value;
        return SP_FOUND;
    }
    PyObject* found = PyDict_GetItemWithError((PyObject*)dict, name);
    if (found != NULL) {
        for (Py_ssize_t i = 0; i < keys->dk_nentries; ++i) {
            if (entries[i].me_key == name) {
                hint->dict_index = i;
                break;
            }
        }
        *value = found;
        return SP_FOUND;
    }
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return SP_UNKNOWN;
    }
    return SP_ABSENT;
}

int sp_type_lookups_run_no_code(PyTypeObject* type) {
    PyObject* mro = type->tp_mro;
    if (mro == NULL || !PyTuple_Check(mro)) return 0;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject* base = PyTuple_GET_ITEM(mro, i);
        if (!PyType_Check(base)) return 0;
        PyObject* dict = PyType_GetDict((PyTypeObject*)base);
        if (dict == NULL) {
            PyErr_Clear();
            return 0;
        }
        const int general = !PyDict_Check(dict) || ((PyDictObject*)dict)->ma_keys->dk_kind == DICT_KEYS_GENERAL;
        Py_DECREF(dict);
        if (general) return 0;
    }
    return 1;
}

int sp_has_managed_values(PyTypeObject* type) {
    return (type->tp_flags & Py_TPFLAGS_MANAGED_DICT) && (type->tp_flags & Py_TPFLAGS_HEAPTYPE);
}

int sp_has_no_instance_dict(PyTypeObject* type) {
    return type->tp_dictoffset == 0 && !(type->tp_flags & Py_TPFLAGS_MANAGED_DICT);
}

int sp_inline_layout_matches(PyObject* sample) {
    if (!sp_has_managed_values(Py_TYPE(sample))) return 0;
    PyDictOrValues* dorv = _PyObject_DictOrValuesPointer(sample);
    if ((char*)dorv != (char*)sample - 3 * sizeof(void*)) return 0;
    if (!_PyDictOrValues_IsValues(*dorv)) return 0;
    uintptr_t raw = *(uintptr_t*)dorv;
    return (PyObject**)(raw + 1) == _PyDictOrValues_GetValues(*dorv)->values;
}

size_t sp_keys_nentries_offset(void) { return offsetof(PyDictKeysObject, dk_nentries); }

PyObject* const* sp_split_dict_values(PyObject* obj) {
    PyDictOrValues dorv = *_PyObject_DictOrValuesPointer(obj);
    if (_PyDictOrValues_IsValues(dorv)) return NULL;
    PyDictObject* dict = (PyDictObject*)_PyDictOrValues_GetDict(dorv);
    if (dict == NULL || dict->ma_values == NULL) return NULL;
    if (dict->ma_keys != ((PyHeapTypeObject*)Py_TYPE(obj))->ht_cached_keys) return NULL;
    return dict->ma_values->values;
}

_Static_assert(sizeof(PyDictUnicodeEntry) == 2 * sizeof(PyObject*) &&
                   offsetof(PyDictUnicodeEntry, me_key) == 0 &&
                   offsetof(PyDictUnicodeEntry, me_value) == sizeof(PyObject*),
               "a str-keyed dict entry is read as a (key, value) pair");

PyObject* const* sp_own_dict_pairs(PyObject* obj, Py_ssize_t* count) {
    PyDictOrValues dorv = *_PyObject_DictOrValuesPointer(obj);
    if (_PyDictOrValues_IsValues(dorv)) return NULL;
    PyDictObject* dict = (PyDictObject*)_PyDictOrValues_GetDict(dorv);
    if (dict == NULL || dict->ma_values != NULL) return NULL;
    PyDictKeysObject* keys = dict->ma_keys;
    if (keys->dk_kind != DICT_KEYS_UNICODE) return NULL;
    *count = keys->dk_nentries;
    return (PyObject* const*)DK_UNICODE_ENTRIES(keys);
}

Py_ssize_t sp_key_index(void* keys, PyObject* name) {
    sp_slot_hint hint;
    find_in_keys((PyDictKeysObject*)keys, name, &hint);
    return hint.index;
}

int sp_take_instance_value(PyObject* obj, Py_ssize_t ix, PyObject* value) {
    PyDictOrValues dorv = *_PyObject_DictOrValuesPointer(obj);
    if (!_PyDictOrValues_IsValues(dorv)) return SP_NOT_STORED;
    PyDictValues* values = _PyDictOrValues_GetValues(dorv);
    PyObject* old = values->values[ix];
    values->values[ix] = value;
    if (old == NULL) {
        _PyDictValues_AddToInsertionOrder(values, ix);
        return SP_STORED;
    }
    if (Py_REFCNT(old) > 1) {
        Py_DECREF(old);
        return SP_STORED;
    }
    Py_DECREF(old);
    return SP_STORED_RELEASED;
}
