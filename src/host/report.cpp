#include "host/report.hpp"

#include <utility>

#include "host/attr.hpp"
#include "host/module_names.hpp"
#include "py/function.hpp"

namespace sp {
namespace {

// Makes exc the exception being handled in the current frame's own stack item
// (a generator's, inside one), as an except block does, and puts the item's
// previous value back when the print is over. PyErr_SetHandledException would
// restore the topmost exception of the whole chain into this item instead,
// which leaves a caller's exception behind in a generator.
class HandledException {
public:
    explicit HandledException(Borrowed exc)
        : item_(PyThreadState_Get()->exc_info), previous_(Ref::steal(item_->exc_value)) {
        item_->exc_value = Ref::share(exc).release();
    }
    ~HandledException() { Ref printed = Ref::steal(std::exchange(item_->exc_value, previous_.release())); }
    HandledException(const HandledException&) = delete;
    HandledException& operator=(const HandledException&) = delete;

private:
    _PyErr_StackItem* item_;  // borrowed: the frame's item outlives the print
    Ref previous_;
};

}  // namespace

void print_caught_exception(ModuleState& st, const char* method_name) {
    add_traceback_entry(&st, method_name);
    Ref exc = Ref::steal(PyErr_GetRaisedException());
    HandledException handling(exc);
    Ref print_exc = module_attr(st, Name::traceback, Name::print_exc);
    call(print_exc);
}

}  // namespace sp
