/* Direct reads of an instance's own attribute storage (the inline values or
 * the attribute dictionary of a class instance), for attribute names on which
 * the instance's type has no descriptor. Written in C because the
 * interpreter's layout of that storage is described only in C headers. */
#ifndef SOUND_POOL_INSTANCE_VALUES_H
#define SOUND_POOL_INSTANCE_VALUES_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where a name was last found among a class's shared attribute keys, and in
 * an instance's own (not shared) attribute dictionary. */
typedef struct {
    void* keys;          /* the shared keys object it was found in (not owned) */
    Py_ssize_t index;    /* its entry, or -1 */
    Py_ssize_t nentries; /* how many entries the keys had when it was looked for */
    Py_ssize_t dict_index; /* its entry in the last own dictionary it was found in, or -1:
                              instances filled alike keep a name at the same entry */
} sp_slot_hint;

enum { SP_FOUND = 0, SP_ABSENT = 1, SP_UNKNOWN = 2 };

/* For an object whose type has a managed attribute dictionary: stores a
 * borrowed reference to the value of `name` in *value and returns SP_FOUND,
 * or returns SP_ABSENT when the instance holds no such attribute, or
 * SP_UNKNOWN when the caller must take the generic path. Sets no error. */
int sp_instance_value(PyObject* obj, PyObject* name, sp_slot_hint* hint, PyObject** value);

/* Whether looking a str up in the type (its MRO's class dicts) can run no
 * Python code: every one of those dicts holds only str keys, which compare
 * without calling __eq__. Sets no error. */
int sp_type_lookups_run_no_code(PyTypeObject* type);

/* Whether a type's instances keep their attributes where the above reads. */
int sp_has_managed_values(PyTypeObject* type);

/* Whether a type's instances have no attribute dictionary at all (a class
 * with __slots__ and no __dict__ among them), so that nothing on an instance
 * can shadow a method of its class. */
int sp_has_no_instance_dict(PyTypeObject* type);

/* Whether `sample` (an instance of a plain class that holds one attribute in
 * its inline values) has its storage where the inline reader in attr.hpp
 * looks: the tagged values pointer three words before the object, the
 * values array right at that pointer. */
int sp_inline_layout_matches(PyObject* sample);

/* Stores `value` at entry `ix` of the instance's inline values, as the
 * interpreter stores an attribute that has no data descriptor, taking over
 * the caller's reference: SP_STORED, or SP_STORED_RELEASED when an old value
 * was released and Python code may have run, or SP_NOT_STORED (nothing done,
 * the reference stays the caller's) when the instance keeps its attributes
 * in a dictionary. The old value is released while the instance is the only
 * holder the store added, as in the interpreter's own store of a value fresh
 * off its stack. */
enum { SP_NOT_STORED = 0, SP_STORED = 1, SP_STORED_RELEASED = 2 };
int sp_take_instance_value(PyObject* obj, Py_ssize_t ix, PyObject* value);

/* The values array of the attribute dictionary `obj` has been given (by
 * vars() or by reading __dict__) when that dictionary still shares the keys
 * of `obj`'s class, so that an entry of those keys indexes it as it indexes
 * inline values; else null. Read-only use: a store must go through the
 * dictionary. Sets no error. */
PyObject* const* sp_split_dict_values(PyObject* obj);

/* The entries of the attribute dictionary of `obj` when that is a table of
 * its own with str keys alone, as (key, value) pairs, `*count` of them (a
 * deleted entry has a null key); else null. Valid until Python code next
 * runs. Sets no error. */
PyObject* const* sp_own_dict_pairs(PyObject* obj, Py_ssize_t* count);

/* The entry of `name` among a class's shared keys, or -1. */
Py_ssize_t sp_key_index(void* keys, PyObject* name);

/* Where a shared keys object keeps its count of entries. */
size_t sp_keys_nentries_offset(void);

#ifdef __cplusplus
}
#endif

#endif
