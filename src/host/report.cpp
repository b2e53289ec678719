#include "host/report.hpp"

#include "host/attr.hpp"
#include "host/module_names.hpp"
#include "py/function.hpp"

namespace sp {
namespace {

// Restores the previously handled exception when the print is over.
class HandledException {
public:
    explicit HandledException(Borrowed exc) : previous_(Ref::steal(PyErr_GetHandledException())) {
        PyErr_SetHandledException(exc.get());
    }
    ~HandledException() { PyErr_SetHandledException(previous_.get()); }
    HandledException(const HandledException&) = delete;
    HandledException& operator=(const HandledException&) = delete;

private:
    Ref previous_;
};

}  // namespace

void print_caught_exception(ModuleState& st, const char* method_name) {
    add_traceback_entry(&st, method_name);
    Ref exc = Ref::steal(PyErr_GetRaisedException());
    HandledException handling(exc);
    Ref module = lookup_module_name(st, Name::traceback);
    Ref print_exc = get_attr(st, module, Name::print_exc);
    call(print_exc);
}

}  // namespace sp
